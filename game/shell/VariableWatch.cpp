#include "VariableWatch.h"

#include <algorithm>
#include <string>

#include "DebugScreen.h"
#include "GameFont.h"
#include "GameInput.h"
#include "GraphicsCalls.h"
#include "ShellGlobals.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"

namespace {

// Polls decide or the left button must be held before a page turns by itself; the count runs on
// across pages, so a button held on turns every later page at once.
constexpr int WatchHeldPollsToTurn = 30;
constexpr int WatchPollMs = 16;

// The System DB types that name the lists.
constexpr int32_t FirstNumberSetNameType = 14;
constexpr int32_t StringNameType = 4;
constexpr int32_t SystemNameType = 6;
constexpr int32_t SystemStringNameType = 5;

void Darken() {
  Gfx_SetBlendMode(1, 190);
  Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight, MakeColorCode(0, 0, 0), 1);
  Gfx_SetBlendMode(0, 255);
}

class Watch {
 public:
  Watch() : cursor_(ScreenWidth, ScreenHeight, VariableWatchPageWidth(ScreenWidth, ScreenScale)) {}

  // False when the run is to end.
  bool Run() {
    Darken();
    const EventInterpreter& main = LiveSystemState().mainInterpreter;
    Font_DrawText(-VariableWatchShift, 0,
                  FormatDataMessage(MessageCatalog(L"Ev%d CommonEv%d %d行"), main.eventId, main.commonEventId,
                                    main.programCounter),
                  MakeColorCode(255, 255, 255));
    total_ = 0;
    for (int32_t k = 0; k < VariableStore::NumberSetCount; ++k) total_ += SystemDB.GetDataCount(FirstNumberSetNameType + k);
    for (int32_t type : {StringNameType, SystemNameType, SystemStringNameType}) total_ += SystemDB.GetDataCount(type);

    VariableStore& store = LiveVariableStore();
    if (!Heading(L"■通常変数-----")) return false;
    for (int32_t k = 0; k < VariableStore::NumberSetCount; ++k) {
      const int32_t type = FirstNumberSetNameType + k;
      for (int32_t i = 0; i < Count(type); ++i) {
        const int32_t value = store.ReadVariable(VariableId::NumberSet + 100000 * k + i);
        if (!Entry(FormatDataMessage(MessageCatalog(L"■V%d-%.2i:%5d(%s)"), k, i, value, Name(type, i).c_str())))
          return false;
      }
    }
    if (!Heading(L"■文字列変数---")) return false;
    for (int32_t i = 0; i < Count(StringNameType); ++i) {
      const std::string value = CutTextToBytes(store.ReadStringVariable(VariableId::String + i), VariableWatchTextBytes);
      if (!Entry(FormatDataMessage(MessageCatalog(L"●S%.2i:%s(%s)"), i, value.c_str(), Name(StringNameType, i).c_str())))
        return false;
    }
    if (!Heading(L"■ｼｽﾃﾑ変数-----")) return false;
    for (int32_t i = 0; i < Count(SystemNameType); ++i) {
      const int32_t value = store.ReadVariable(VariableId::System + i);
      if (!Entry(FormatDataMessage(MessageCatalog(L"★Sys%.2i:%5d(%s)"), i, value, Name(SystemNameType, i).c_str())))
        return false;
    }
    if (!Heading(L"■ｼｽﾃﾑ文字列(読み取り専用)---")) return false;
    for (int32_t i = 0; i < Count(SystemStringNameType); ++i) {
      const std::string value =
          CutTextToBytes(store.ReadStringVariable(VariableId::SystemString + i), VariableWatchTextBytes);
      if (!Entry(FormatDataMessage(MessageCatalog(L"※SysS%.2i:%s(%s)"), i, value.c_str(),
                                   Name(SystemStringNameType, i).c_str())))
        return false;
    }
    return ShowPage();
  }

 private:
  static int32_t Count(int32_t type) { return std::max(SystemDB.GetDataCount(type), 0); }
  static std::string Name(int32_t type, int32_t data) { return SystemDB.GetDataName(type, data); }

  bool Heading(const wchar_t* key) { return Line(cursor_.PlaceHeading(), MessageCatalog(key), MakeColorCode(255, 255, 111)); }

  bool Entry(const std::string& text) {
    if (!Line(cursor_.PlaceEntry(), text, MakeColorCode(255, 255, 255))) return false;
    ++drawn_;
    return true;
  }

  bool Line(const WatchPlacement& at, const std::string& text, int color) {
    if (at.newPage) {
      if (!ShowPage()) return false;
      Darken();
      drawnBefore_ = drawn_;
    }
    Font_DrawText(at.x - VariableWatchShift, at.y, text, color);
    return true;
  }

  bool ShowPage() {
    Gfx_SetBlendMode(1, 190);
    Gfx_DrawRect(5, ScreenHeight - 10, ScreenWidth - 5, ScreenHeight, MakeColorCode(225, 225, 255), 0);
    const WatchThumb thumb = VariableWatchThumb(ScreenWidth, drawnBefore_, drawn_, total_);
    Gfx_DrawRect(thumb.left, ScreenHeight - 10, thumb.right, ScreenHeight, MakeColorCode(125, 125, 255), 1);
    Gfx_SetBlendMode(1, 255);
    DebugScreenPlatform& platform = DebugScreen();
    platform.present();
    for (;;) {
      if (platform.pumpMessages()) {
        EndRunFromDebugScreen();
        return false;
      }
      platform.updateInput();
      const GameInput& input = TheGameInput;
      if (input.decideNew || input.mouseLeftNew) return true;
      if (input.decide || input.mouseLeft) {
        if (++held_ > WatchHeldPollsToTurn) return true;
      } else {
        held_ = 0;
      }
      platform.wait(WatchPollMs);
    }
  }

  VariableWatchCursor cursor_;
  int total_ = 0;
  int drawn_ = 0, drawnBefore_ = 0;
  int held_ = 0;
};

}  // namespace

int VariableWatchPageWidth(int screenWidth, int screenScale) {
  const int scale = std::max(screenScale, 1);
  return std::max(VariableWatchColumnWidth,
                  (screenWidth / scale * scale + 20) / VariableWatchColumnWidth * VariableWatchColumnWidth);
}

WatchPlacement VariableWatchCursor::Place(int limit, int newPageFrom) {
  if (y_ >= limit) {
    x_ += VariableWatchColumnWidth;
    y_ = 0;
  }
  WatchPlacement at{x_, y_, false};
  // A heading past the page's columns but still on the screen is shown there; one that would
  // stand beyond the screen, where nobody sees it, goes to the new page ahead of its entries.
  if (x_ >= std::max(newPageFrom, pageWidth_)) {
    at.newPage = true;
    at.x = x_ = 0;
  }
  y_ = at.y + VariableWatchLineHeight;
  return at;
}

WatchThumb VariableWatchThumb(int screenWidth, int drawnBefore, int drawnSoFar, int total) {
  const long long span = screenWidth - 10;
  // The total counts an empty list as -1, so it can fall below the entries drawn: the thumb then
  // reaches past the track's end (the screen clips it). A total of 0 or below has no place to
  // give, and the thumb fills the track.
  if (total <= 0) return {5, static_cast<int>(5 + span)};
  return {static_cast<int>(span * drawnBefore / total + 5), static_cast<int>(span * drawnSoFar / total + 5)};
}

void ShowVariableWatch(bool resetShift) {
  if (!TestPlayMode) return;
  if (resetShift) VariableWatchShift = 0;
  Gfx_SetDrawBrightness(255, 255, 255);
  SetDebugScreenFont();
  Watch watch;
  if (!watch.Run()) return;
  RestoreGameFontSize();
}
