// The common-file insertion command (code 300): calls a common event by name, or appends the
// common events of a ".common" file once and calls the first of them.
#include <string>

#include "CommonEventPrecompiler.h"
#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

constexpr int32_t ExpandName = 0x100;

// Appends the file's events; the number of the first, or -1 when nothing was added.
int32_t InsertFile(const std::string& name) {
  const auto first = static_cast<int32_t>(CommonEventList.size());
  const int count = InsertCommonEventFile(name, first);
  // Even a file that broke off may have added events: the store and the bound operands follow
  // whatever the list now holds.
  if (CommonEventList.size() != static_cast<size_t>(first)) {
    LiveVariableStore().GrowToGame();
    PrecompileCommonEvents();
  }
  if (count <= 0) return -1;
  InsertedCommonFileIndex[name] = first;
  for (size_t i = static_cast<size_t>(first); i < CommonEventList.size(); ++i)
    CommonEventNameIndex[CommonEventList[i].name] = static_cast<int32_t>(i);
  return first;
}

}  // namespace

void EventInterpreter::InsertCommonFileCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 2);
  std::string name = c.textArguments.empty() ? std::string() : c.textArguments[0];
  if ((word & ExpandName) != 0) name = ExpandTextEscapes(name, eventId, commonEventId, mapId, TextEscapeForm::Plain);
  int32_t number = -1;
  if (name.find(".common") != std::string::npos) {
    if (!isMain) {
      ShowDataErrorWindow(MessageCatalog(L"【エラー】並列イベント中では.commonファイルの読み込みはできません。"), "", "");
      return;
    }
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                          MessageCatalog(L"正常動作は保証できませんのでご了承ください"), "");
    const auto known = InsertedCommonFileIndex.find(name);
    if (known != InsertedCommonFileIndex.end() && static_cast<size_t>(known->second) < CommonEventList.size()) {
      number = known->second;
      // Every use prepares the common events again, as the first one did.
      PrecompileCommonEvents();
      FollowCommonList();
    } else {
      // Event code is read only from inside the game folder; any name inside it is read.
      if (LeavesGameFolder(name)) {
        ShowDataErrorWindow(MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
                            FormatErrorLocation());
        return;
      }
      number = InsertFile(name);
      // The list of common events may have moved: this interpreter's list and command follow it.
      FollowCommonList();
      if (number < 0) return;
    }
  } else {
    const auto found = CommonEventNameIndex.find(name);
    if (found == CommonEventNameIndex.end()) return;
    number = found->second;
  }
  if (number < 0 || static_cast<size_t>(number) >= CommonEventList.size()) return;
  if (callDepth > MaxCallDepth) {
    ShowDataErrorWindow(MessageCatalog(L"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                        FormatErrorLocation(), "");
    return;
  }
  StartCommonEventCall(number, word);
}
