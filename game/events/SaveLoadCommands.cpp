// The save commands: save, load and replay of a whole slot (220), and one variable of a slot read
// (221) or written (222) without loading it.
#include <string>

#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SaveFile.h"
#include "game/data/SaveSlot.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/events/CommandArgument.h"
#include "game/shell/RunState.h"

namespace {

const char* const DefaultSaveBase = "Save/SaveData";

// The main interpreter's chain as it was when it loaded a game. The load replaces the live chain
// while one of its interpreters is still inside its command, so the old chain is kept here, whole
// and unchanged, until the next load: the interpreter that loaded returns into storage that still
// exists, and stops because a load happened.
EventInterpreter& RetiredChain() {
  static EventInterpreter chain;
  return chain;
}

}  // namespace

void EventInterpreter::SaveSlotOf(int32_t argument, bool textFirst, std::string& base, int32_t& slot) {
  bool numbered = false;
  std::string text;
  if (textFirst) {
    text = ResolveStringArgument(argument);
    numbered = text == "<<ERROR>>";
  } else {
    numbered = IsNumericVariableId(argument);
    if (!numbered) text = ResolveStringArgument(argument);
  }
  if (numbered) {
    slot = ResolveIntArgument(argument);
    base = DefaultSaveBase;
  } else {
    slot = 0;
    base = CleanEventFileName(text);
  }
}

bool EventInterpreter::SaveBaseAllowed(const std::string& base) {
  // A text base names the whole file: it must stay in the game folder and never be the program,
  // a library or one of the game's own data files, which a save would replace and a load that
  // fails would rename out of the way.
  if (!IsEventPathSafe(base) || TouchesGameFiles(base)) {
    ShowDataErrorWindow(MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), base,
                        FormatErrorLocation());
    return false;
  }
  return true;
}

void EventInterpreter::SaveLoadCommand() {
  const EventCommand& c = *currentCommand;
  std::string base;
  int32_t slot = 0;
  SaveSlotOf(Argument(c, 2), true, base, slot);
  if (!SaveBaseAllowed(base)) return;
  switch (Argument(c, 1)) {
    case 0: WriteSaveFile(slot, true, base); return;
    case 1: {
      if (isParallel >= 1) {
        ShowDataErrorWindow(MessageCatalog(L"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                            FormatErrorLocation(), "");
        return;
      }
      EventInterpreter& live = LiveSystemState().mainInterpreter;
      EventInterpreter& retired = RetiredChain();
      retired = std::move(live);
      if (!ReadSaveFile(slot, true, false, base)) {
        // A load refused before it began leaves the game and its event as they were. A load that
        // made the game the save's and was then refused (no variant database) leaves the save's
        // game, which starts with no event running, and the event that asked for it ends here.
        if (!LinkedRunState().RebuildPending) LiveSystemState().mainInterpreter = std::move(retired);
        return;
      }
      TransitionCommand();  // once, as command 162 would; its result is not used
      StopFrameFlag = true;
      LiveSystemState().mainInterpreter.commandList = nullptr;
      return;
    }
    case 2:
      if (ReadSaveFile(slot, false, true, base)) StopFrameFlag = true;
      return;
    default: return;
  }
}

void EventInterpreter::ReadSaveVariableCommand() {
  std::string base;
  int32_t slot = 0, id = 0;
  if (!SaveVariableSlot(base, slot, id)) return;
  const int32_t target = Argument(*currentCommand, 1);
  if (IsNumericVariableId(target)) WriteIntVariableWatched(target, ReadVariableFromSave(slot, id, base));
  else WriteStringVariableWatched(target, ReadStringVariableFromSave(slot, id, base));
}

void EventInterpreter::WriteSaveVariableCommand() {
  std::string base;
  int32_t slot = 0, id = 0;
  if (!SaveVariableSlot(base, slot, id)) return;
  const int32_t source = Argument(*currentCommand, 1);
  if (IsNumericVariableId(source)) WriteVariableToSave(slot, id, ResolveIntArgument(source), base);
  else WriteStringVariableToSave(slot, id, ResolveStringArgument(source), base);
}

bool EventInterpreter::SaveVariableSlot(std::string& base, int32_t& slot, int32_t& id) {
  const EventCommand& c = *currentCommand;
  SaveSlotOf(Argument(c, 2), false, base, slot);
  // The ID inside the slot: integer 3, indirect when integer 4 says so.
  const bool indirect = c.intArguments.size() >= 5 && (Argument(c, 4) & 1) != 0;
  id = indirect ? ResolveIntArgument(Argument(c, 3)) : Argument(c, 3);
  return SaveBaseAllowed(base);
}
