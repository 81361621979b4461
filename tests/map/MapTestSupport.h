// A small open map with its player and events, rebuilt for every test, and the live game values
// the map module reads put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include "game/data/BasicGameData.h"
#include "game/data/SystemState.h"
#include "game/map/MapObject.h"
#include "game/shell/ShellGlobals.h"

// Puts a global back as it was when the holder was made, when the holder goes.
template <typename T>
class Kept {
 public:
  explicit Kept(T& place) : place_(place), value_(place) {}
  ~Kept() { place_ = std::move(value_); }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

 private:
  T& place_;
  T value_;
};

// Chip numbers of the fixture's tile set: base-image tiles 0-8 have index chip + 32.
inline constexpr int32_t OpenChip = 0, BlockedChip = 1, RightWallChip = 2, QuarterChip = 3, LowerRuleChip = 4,
                         SeeThroughChip = 5, CounterChip = 6, DownWallChip = 7;

class MapFixture : public testing::Test {
 protected:
  void SetUp() override {
    savedBasic = GameBasicData;
    savedMap = std::move(TheMapObject);
    savedPlayer = std::move(ThePlayer);
    savedParty = TheParty;
    savedScreen[0] = ScreenWidth;
    savedScreen[1] = ScreenHeight;
    savedScreen[2] = ScreenScale;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    GameBasicData.optionBytes[OptionTileSize] = 32;
    GameBasicData.optionBytes[OptionEightDirectionCharacters] = 8;
    GameBasicData.optionBytes[OptionEightDirectionSteps] = 8;
    GameBasicData.optionBytes[OptionFrameRate] = 60;
    GameBasicData.optionBytes[OptionAnimationPatterns] = 3;
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = 0;
    GameBasicData.optionBytes[OptionMovementFlag] = 0;
    ResetAnimationWaitTable();
    TheParty = PartySettings();
    BuildMap(30, 20, {});
  }
  void TearDown() override {
    GameBasicData = savedBasic;
    TheMapObject = std::move(savedMap);
    ThePlayer = std::move(savedPlayer);
    TheParty = savedParty;
    ScreenWidth = savedScreen[0];
    ScreenHeight = savedScreen[1];
    ScreenScale = savedScreen[2];
    ResetAnimationWaitTable();
  }

  // A map of open floor with the fixture's tile flags; events as given.
  void BuildMap(int width, int height, std::vector<MapEventData> events) {
    MapData data;
    data.header.width = width;
    data.header.height = height;
    data.ResetLayers(width, height);
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) data.SetChip(0, x, y, OpenChip);
    data.events = std::move(events);
    MapObject_Build(TheMapObject, 1, std::move(data));
    TheMapObject.tileFlags.assign(64, 0);
    SetFlags(BlockedChip, 0xF);
    SetFlags(RightWallChip, 0x4);
    SetFlags(QuarterChip, 0x20 | 0x1);
    SetFlags(LowerRuleChip, 0x200);
    SetFlags(SeeThroughChip, 0x10);
    SetFlags(CounterChip, 0x80);
    SetFlags(DownWallChip, 0x1);
    ThePlayer = Game_Player();
  }
  void SetFlags(int32_t chip, int32_t flags) { TheMapObject.tileFlags[static_cast<size_t>(chip + 32)] = flags; }
  void SetTile(int layer, int x, int y, int32_t chip) { TheMapObject.data.SetChip(layer, x, y, chip); }

  static MapEventData EventAt(int32_t id, int x, int y, uint8_t trigger, bool withCommands, const std::string& graphic = "") {
    MapEventData data;
    data.id = id;
    data.x = x;
    data.y = y;
    data.pages.resize(1);
    MapEventPage& page = data.pages[0];
    page.graphicName = graphic;
    page.startKind = trigger;
    page.moveRoute.settings = {0, 2, 3, 3, 0, 0};
    if (withCommands) {
      page.commands.resize(2);
      page.commands[0].SetCode(101);
    }
    return data;
  }

  // Runs the map and the player for frames frames, as the frame body does.
  static void RunFrames(int frames) {
    for (int k = 0; k < frames; ++k) {
      MapObject_Update(TheMapObject);
      Game_Player_Update(ThePlayer, true, true);
    }
  }

  BasicGameData savedBasic;
  MapObject savedMap;
  Game_Player savedPlayer;
  PartySettings savedParty;
  int savedScreen[3] = {};
};
