// The debug comment (code 106): a message box, the start or stop of a picture or variable watch,
// or a line echoed into the debug log window.
#include <windows.h>

#include <string>

#include "DebugWatch.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "SelfVariableIds.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ControlText.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TextConvert.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace {

// The rest of a watch comment after its keyword: "ON=" starts, "OFF=" stops, anything else stops.
std::string WatchOperand(std::string rest, bool& start) {
  start = rest.starts_with("ON=");
  if (start) rest.erase(0, 3);
  else if (rest.starts_with("OFF=")) rest.erase(0, 4);
  return rest;
}

// The number a watch comment names (its leading digits; 0 when none).
int32_t LeadingDigits(const std::string& text) {
  int64_t n = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min<int64_t>(n * 10 + (text[i] - '0'), INT32_MAX);
  return static_cast<int32_t>(n);
}

// The box belongs to the game's window: it stays above it, also in full screen, and when it closes
// the activation goes back to the game's window. The game reads keys only while its window is
// active; left to the system's choice of the next window, the activation could be lost, and an
// error window raised after the box then waited for a key the game never read.
void ShowMessageBoxOverGame(const std::wstring& text) {
  HWND game = VaDed::Win_GetMainWindow();
  MessageBoxW(game, text.c_str(), L"Message", MB_OK);
  if (game && GetForegroundWindow() != game) SetForegroundWindow(game);
}

void LogWatchLine(const std::string& line) {
  if (DebugLogOpen()) AppendDebugLogLine(line);
}

}  // namespace

void EventInterpreter::DebugCommentCommand() {
  const EventCommand& c = *currentCommand;
  const std::string t = c.textArguments.empty() ? std::string() : c.textArguments[0];
  const auto expand = [&](const std::string& text) {
    return ExpandTextEscapes(text, eventId, commonEventId, mapId, TextEscapeForm::Plain);
  };
  static constexpr std::string_view MessageBoxWord = "MessageBox:", PictureWord = "PictureWatch:", ValueWord = "ValWatch:";
  if (t.starts_with(MessageBoxWord)) {
    const std::wstring text = Utf8ToWideString(expand(t.substr(MessageBoxWord.size())));
    if (DebugCommentMessageBox) DebugCommentMessageBox(text);
    else ShowMessageBoxOverGame(text);
  } else if (t.starts_with(PictureWord)) {
    bool start = false;
    const int32_t n = LeadingDigits(expand(WatchOperand(t.substr(PictureWord.size()), start)));
    if (start) PictureWatchList[n] = 1;
    else PictureWatchList.erase(n);
    LogWatchLine(FormatDataMessage(MessageCatalog(start ? L"# 開始 ﾋﾟｸﾁｬ番号監視 %d" : L"# 終了 ﾋﾟｸﾁｬ番号監視 %d"), n));
    return;
  } else if (t.starts_with(ValueWord)) {
    bool start = false;
    const int32_t n = LeadingDigits(expand(WatchOperand(t.substr(ValueWord.size()), start)));
    int32_t id = n;
    if (n >= 1600000 && n <= 1699999) {
      id = CommonSelfId(n, commonEventId);
    } else if (n >= 1100000 && n <= 1199999) {
      if (eventId == -1) {
        ShowDataErrorWindow(
            FormatDataMessage(MessageCatalog(L"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"), n),
            FormatErrorLocation(), "");
        return;
      }
      id = MapSelfId(n, eventId);
    } else if (n >= 9190000 && n <= 9199999) {
      id = AttributeId(n, eventId);
    }
    if (start) ValWatchList.insert(id);
    else ValWatchList.erase(id);
    LogWatchLine(FormatDataMessage(MessageCatalog(start ? L"# 開始 変数監視=> %d" : L"# 停止 変数監視=> %d"), id));
    return;
  }
  if (!DebugLogOpen()) return;
  const std::string text = StripControlCodes(ReplaceAll(expand(t), "\n", "\r\n"));
  AppendDebugLogLine(text + WatchLocationSuffix());
}
