// The map drawing on a software screen: fixture images written as PNG files into a folder of
// their own, the map, its characters and the shell's values put back afterwards, and the error
// window's reports collected.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FixtureImage.h"
#include "MapTestSupport.h"
#include "VdGraphics.h"
#include "game/data/DataReports.h"
#include "game/map/CharacterSprite.h"
#include "game/display/GraphicList.h"
#include "game/map/MapDrawSettings.h"
#include "game/map/PanoramaLayer.h"
#include "game/map/TileLayerDraw.h"
#include "game/map/TileSetImages.h"

// The fixture's image folder, one per test process: the shards of this program run side by side.
inline const std::string& FixtureFolder() {
  static const std::string folder = "mapdraw_fixture_" + std::to_string(GetCurrentProcessId()) + "/";
  return folder;
}

class MapDrawFixture : public MapFixture {
 protected:
  static constexpr int W = 128, H = 96, T = 16;

  void SetUp() override {
    MapFixture::SetUp();
    savedFolder = DataFolderPath;
    savedSettings = TheMapDrawSettings;
    savedLayers = TheMapLayerSettings;
    savedState = LiveSystemState();
    CreateDirectoryA(FixtureFolder().c_str(), nullptr);
    DataFolderPath = FixtureFolder();
    ScreenWidth = W;
    ScreenHeight = H;
    GameBasicData.optionBytes[OptionTileSize] = T;
    GameBasicData.optionBytes[OptionEightDirectionCharacters] = 0;
    TheMapDrawSettings = MapDrawSettings();
    TheMapLayerSettings = MapLayerSettings();
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(W, H, 32), 0);
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
      reports.push_back(a + "|" + b + "|" + c);
    });
    TheSpriteCharacterLookup = [](int32_t code) -> Game_Character* {
      if (code >= 0) return size_t(code) < TheMapObject.events.size() ? &TheMapObject.events[size_t(code)] : nullptr;
      return code == -10 ? &ThePlayer : nullptr;
    };
  }
  void TearDown() override {
    DeleteCachedGraphics();
    VaDed::Gfx_EndSoftwareForTesting();
    SetDataErrorWindow(nullptr);
    SetCurrentTileSetImages(nullptr);
    TheSpriteCharacterLookup = nullptr;
    ClearSpriteRegistry();
    DataFolderPath = savedFolder;
    TheMapDrawSettings = savedSettings;
    TheMapLayerSettings = savedLayers;
    LiveSystemState() = savedState;
    MapFixture::TearDown();
  }

  uint32_t ScreenAt(int x, int y) const {
    const VaDed::MEMIMG& s = VaDed::GraphicsState.screenImage;
    return reinterpret_cast<const uint32_t*>(s.Pixels + y * s.Base->Pitch)[x] & 0xFFFFFF;
  }
  // The first pixel that differs, as text, or empty.
  std::string CompareScreen(const std::vector<uint32_t>& expected) const {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (ScreenAt(x, y) != expected[size_t(y * W + x)]) {
          char text[96];
          snprintf(text, sizeof text, "(%d, %d): drawn %06X, expected %06X", x, y, ScreenAt(x, y),
                   expected[size_t(y * W + x)]);
          return text;
        }
    return "";
  }

  std::vector<std::string> reports;
  std::string savedFolder;
  MapDrawSettings savedSettings;
  MapLayerSettings savedLayers;
  SystemState savedState;
};
