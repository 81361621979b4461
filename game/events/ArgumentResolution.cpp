/*
 * Turns the numbers stored in event commands into variable reads and writes, and produces the
 * watch lines of the debug log. IDs in the "running" blocks are relative to the common event or
 * map event being executed, so they are first rebased with this interpreter's commonEventId or
 * eventId. Only then is the store's map override set and the store accessed. Writes are offered to
 * the log between rebasing and storing.
 */
#include "DebugWatch.h"
#include "EventInterpreter.h"
#include "SelfVariableIds.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"
#include "game/events/CommandArgument.h"

namespace {

constexpr int32_t RunningCommonSelfLast = 1699999;
constexpr int32_t RunningMapSelfFirst = 1100000, RunningMapSelfLast = 1199999;
constexpr int32_t RunningAttributeLast = 9199999;

// Expects the rebased ID, since the watch list is searched for exactly that number.
void LogWatchedWrite(int32_t id, const std::string& value) {
  if (!DebugLogOpen() || !ValWatchList.count(id)) return;
  AppendDebugLogLine(FormatDataMessage(MessageCatalog(L"# ValWatch=>  %d = %s"), id, value.c_str()) + "\r\n    " +
                     WatchLocationSuffix());
}

}  // namespace

// The hook may be unset, which counts as a closed window.
bool DebugLogOpen() { return DebugLogWindowIsOpen && DebugLogWindowIsOpen(); }

// An event number of -1 means there is none and leaves its part out; the line number is given in
// any case.
std::string WatchLocationSuffix() {
  std::string text = " -->[";
  if (CurrentExecutionPosition.mapEventId != -1) text += FormatDataMessage("MapEv%d/", CurrentExecutionPosition.mapEventId);
  if (CurrentExecutionPosition.commonEventId != -1)
    text += FormatDataMessage(MessageCatalog(L"ｺﾓﾝ%d/"), CurrentExecutionPosition.commonEventId);
  text += FormatDataMessage(MessageCatalog(L"%d行]"), CurrentExecutionPosition.line);
  return text;
}

// Writes one line for each watched number from lo to hi, both included. The ordered list lets
// lower_bound start at the first candidate: with 5, 12 and 30 watched, a range of 10 to 20 reports
// 12 alone.
void LogPictureWatch(int32_t lo, int32_t hi, const std::string& word) {
  if (!DebugLogOpen() || PictureWatchList.empty()) return;
  for (auto it = PictureWatchList.lower_bound(lo); it != PictureWatchList.end() && it->first <= hi; ++it)
    AppendDebugLogLine(FormatDataMessage(MessageCatalog(L"# PictureWatch=> %d <%s>"), it->first, word.c_str()) + "\r\n    " +
                       WatchLocationSuffix());
}

// The log is kept in the code page of the current locale, so callers pass UTF-8 and must not
// convert beforehand.
void AppendDebugLogLine(const std::string& utf8Line) {
  DebugLogText += Utf8ToCodePageText(utf8Line.c_str(), CurrentLocaleName());
  DebugLogText += "\r\n";
  DebugLogChanged = 1;
}

int32_t EventInterpreter::ResolveIntArgument(int32_t argument) {
  // Numbers below the first variable block, negative ones included, are literals and stand for
  // themselves.
  if (argument < VariableId::MapSelf) return argument;
  int32_t id = argument;
  if (InClosedRange(id, VariableId::RunningCommonSelf, RunningCommonSelfLast)) id = CommonSelfId(id, commonEventId);
  else if (InClosedRange(id, RunningMapSelfFirst, RunningMapSelfLast)) id = MapSelfId(id, eventId);
  else if (InClosedRange(id, VariableId::RunningEventAttribute, RunningAttributeLast)) id = AttributeId(id, eventId);
  VariableStore& store = LiveVariableStore();
  // Set anew before each access, because an access through an ID resets the override.
  store.VariableMapOverride = mapId;
  return store.ReadVariable(id);
}

// Has no shortcut for literals: even a small number goes to the store as an ID.
std::string EventInterpreter::ResolveStringArgument(int32_t argument) {
  int32_t id = argument;
  if (InClosedRange(id, VariableId::RunningCommonSelf, RunningCommonSelfLast)) id = CommonSelfId(id, commonEventId);
  else if (InClosedRange(id, VariableId::RunningEventAttribute, RunningAttributeLast)) id = AttributeId(id, eventId);
  VariableStore& store = LiveVariableStore();
  store.VariableMapOverride = mapId;
  return store.ReadStringVariable(id);
}

void EventInterpreter::WriteIntVariableWatched(int32_t id, int32_t value) {
  int32_t target = id;
  if (InClosedRange(id, VariableId::RunningCommonSelf, RunningCommonSelfLast)) {
    target = CommonSelfId(id, commonEventId);
  } else if (InClosedRange(id, RunningMapSelfFirst, RunningMapSelfLast)) {
    // Without a calling map event there is nothing to rebase on, so the write is reported and
    // dropped before it reaches the log or the store.
    if (eventId == -1) {
      ShowDataErrorWindow(
          FormatDataMessage(MessageCatalog(L"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"), id),
          FormatErrorLocation(), "");
      return;
    }
    target = MapSelfId(id, eventId);
  } else if (InClosedRange(id, VariableId::RunningEventAttribute, RunningAttributeLast)) {
    target = AttributeId(id, eventId);
  }
  // Logged ahead of the write, so the line shows the value requested, not one read back.
  LogWatchedWrite(target, std::to_string(value));
  VariableStore& store = LiveVariableStore();
  store.VariableMapOverride = mapId;
  store.WriteVariable(target, value);
}

void EventInterpreter::WriteStringVariableWatched(int32_t id, const std::string& value) {
  int32_t target = id;
  if (InClosedRange(id, VariableId::RunningCommonSelf, RunningCommonSelfLast)) target = CommonSelfId(id, commonEventId);
  else if (InClosedRange(id, VariableId::RunningEventAttribute, RunningAttributeLast)) target = AttributeId(id, eventId);
  LogWatchedWrite(target, value);
  VariableStore& store = LiveVariableStore();
  store.VariableMapOverride = mapId;
  store.WriteStringVariable(target, nullptr, value);
}
