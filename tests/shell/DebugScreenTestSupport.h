// A scripted wait loop for the test-play screens that stop the game: the input each poll reads
// comes from a script, presents note how many texts had been drawn, and every global the screens
// touch is put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/SystemState.h"
#include "game/shell/DebugScreen.h"
#include "game/shell/GameFont.h"
#include "game/shell/GameInput.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"

namespace input {
inline GameInput Idle() { return GameInput(); }
// On the poll where a key goes down both its held state and its "new" flag are set; DecideHeld
// sets the held state alone, as on the polls that follow.
inline GameInput DecidePress() {
  GameInput in;
  in.decide = in.decideNew = 1;
  return in;
}
inline GameInput DecideHeld() {
  GameInput in;
  in.decide = 1;
  return in;
}
inline GameInput Click() {
  GameInput in;
  in.mouseLeft = in.mouseLeftNew = 1;
  return in;
}
// The two values are separate so that a script can hold a direction without a new press:
// Direction(0, d) after Direction(d, d).
inline GameInput Direction(int newly, int held) {
  GameInput in;
  in.dirNew = newly;
  in.dir4 = held;
  return in;
}
inline GameInput Wheel(int amount) {
  GameInput in;
  in.wheel = amount;
  return in;
}
inline GameInput CtrlPress() {
  GameInput in;
  in.ctrl = in.ctrlNew = 1;
  return in;
}
inline GameInput CancelHeld() {
  GameInput in;
  in.cancel = 1;
  return in;
}
inline GameInput RightButton() {
  GameInput in;
  in.mouseRight = 1;
  return in;
}
}  // namespace input

// A test fills the script, runs a screen, and then reads from polls, waits and presents what the
// screen did.
class DebugScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order must match the type of saved and the std::tie in TearDown. Most of the values are
    // plain integers, so two that changed places would still compile and be restored into each
    // other's globals.
    saved = {static_cast<RunStateValues&>(TheRunState), TheGameInput,  GameDefaultFont(), InterfaceLanguage, TestPlayMode,
             ScreenWidth, ScreenHeight,  ScreenScale,        TileSize,          LiveSystemState().defaultFontSize};
    TheRunState = RunState();
    TheRunState.Scene = 1;
    TheGameInput = GameInput();
    InterfaceLanguage = 0;
    TestPlayMode = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    TileSize = 32;
    LiveSystemState().defaultFontSize = 22;
    SetGameDefaultFont(DefaultFontSettings());
    DrawnTexts.clear();
    RecordDrawnTexts = true;

    DebugScreenPlatform platform;
    // Pumps are counted from 1, and an endAtPump of 0 never asks for the end. With 3, the third
    // pump and each later one return true.
    platform.pumpMessages = [this] {
      ++pumps;
      return endAtPump != 0 && pumps >= endAtPump;
    };
    platform.updateInput = [this] {
      ++polls;
      // Past the end of the script decide and Ctrl are pressed, so no screen waits forever.
      GameInput last = input::DecidePress();
      last.ctrlNew = 1;
      TheGameInput = script.empty() ? last : script.front();
      if (!script.empty()) script.pop_front();
    };
    platform.wait = [this](int ms) { waits.push_back(ms); };
    // The number of texts drawn so far is enough to tell later which ones belong to this present.
    // The font is copied now because a screen may change it again before it returns.
    platform.present = [this] {
      presents.push_back({DrawnTexts.size(), polls});
      fontWhilePresented = GameDefaultFont();
    };
    SetDebugScreenPlatform(platform);
  }

  void TearDown() override {
    // The platform's functions hold a pointer to this fixture, so they must be gone before it is
    // destroyed.
    SetDebugScreenPlatform({});
    RecordDrawnTexts = false;
    DrawnTexts.clear();
    // The default font is written through a setter, so its saved value passes through a local.
    DefaultFontSettings font;
    std::tie(static_cast<RunStateValues&>(TheRunState), TheGameInput, font, InterfaceLanguage, TestPlayMode, ScreenWidth, ScreenHeight,
             ScreenScale, TileSize, LiveSystemState().defaultFontSize) = saved;
    SetGameDefaultFont(font);
  }

  void Script(std::vector<GameInput> inputs) {
    script.assign(inputs.begin(), inputs.end());
  }

  // The texts drawn before present k and after the one before it.
  std::vector<DrawnText> TextsOfPresent(size_t k) const {
    // The counts are running totals: with 3 texts at present 0 and 5 at present 1,
    // TextsOfPresent(1) returns texts 3 and 4. k must be below presents.size().
    const size_t from = k == 0 ? 0 : presents[k - 1].texts, to = presents[k].texts;
    return {DrawnTexts.begin() + static_cast<std::ptrdiff_t>(from),
            DrawnTexts.begin() + static_cast<std::ptrdiff_t>(to)};
  }

  struct Present {
    size_t texts = 0;
    int polls = 0;
  };
  std::tuple<RunStateValues, GameInput, DefaultFontSettings, int, int, int, int, int, int, int32_t> saved;
  std::deque<GameInput> script;
  int pumps = 0, polls = 0, endAtPump = 0;
  std::vector<int> waits;
  std::vector<Present> presents;
  DefaultFontSettings fontWhilePresented;
};
