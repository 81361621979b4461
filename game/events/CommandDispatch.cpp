#include <algorithm>
#include <set>

#include "BoundOperand.h"
#include "CommandAvailability.h"
#include "CommandCodes.h"
#include "CommonEventPrecompiler.h"
#include "DebugWatch.h"
#include "EventInterpreter.h"
#include "EventMapAccess.h"
#include "MapCommandHook.h"
#include "VariableArithmetic.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/data/VariableStore.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

size_t IndentOf(const EventCommand& c) { return c.indent; }

namespace Code = ::CommandCode;

// Whether a command of a fast code carries the precompiler's data for it. Without it (a fast code
// read from a file) the command is one the player does not know and does nothing. Each fast case
// asks with its own code, so the count is a constant there: plain commands pay nothing for the
// check and fast ones one comparison, in the loop that runs every command.
template <int32_t Fast>
bool Precompiled(const std::vector<int32_t>& jumpTargets) {
  static_assert(PrecompiledTargets(Fast) != 0);
  return jumpTargets.size() >= PrecompiledTargets(Fast);
}
// Cases that hold two fast codes ask with one of them.
static_assert(PrecompiledTargets(FastCode::DatabaseWrite) == PrecompiledTargets(FastCode::DatabaseRead));
static_assert(PrecompiledTargets(FastCode::EndlessLoopEnd) == PrecompiledTargets(FastCode::CountedLoopEnd));

}  // namespace

void EventInterpreter::PushLoop(int32_t indent, int32_t count) {
  loopIndents.push_back(indent);
  loopCounters.push_back(count);
}

void EventInterpreter::PopLoop() {
  if (!loopIndents.empty()) loopIndents.pop_back();
  if (!loopCounters.empty()) loopCounters.pop_back();
}

void EventInterpreter::NotYetAvailable(int32_t code) {
  if (!TestPlayMode || !UnavailableCommandsReported.insert(code).second) return;
  ShowDataErrorWindow(MessageCatalog(L"【テストプレイ専用エラー】"),
                      FormatDataMessage(MessageCatalog(L"コマンド %d はこのプレイヤーではまだ実行できません。"), code),
                      FormatErrorLocation());
}

void EventInterpreter::ReserveEvent() {
  const int32_t id = ResolveIntArgument(Argument(*currentCommand, 1));
  if (id < 500000) {
    EventMapAccess& map = EventMap();
    const int index = map.FindEvent(id);
    if (index < 0 || map.PageCount(index) <= ResolveIntArgument(Argument(*currentCommand, 2))) return;
    if (map.Commands(index).empty() || map.Erasing(index)) return;
    map.SetStartRequest(index, true);
  } else if (id < 600000) {
    ReservedCommonEvent = id - 500000;
  } else {
    const int64_t last = static_cast<int64_t>(CommonEventList.size()) - 1;
    const int64_t n = std::max<int64_t>(0, std::min(int64_t{id} - 600100 + commonEventId, last));
    ReservedCommonEvent = static_cast<int32_t>(n);
  }
}

bool EventInterpreter::ExecuteCommands() {
  using namespace VariableArithmetic;
  RunState& run = LinkedRunState();
  VariableStore& store = LiveVariableStore();
  --programCounter;
  if (FrameCommandCount >= FrameCommandLimit) return true;
  for (;;) {
    if (run.RebuildPending) return true;
    ++programCounter;
    if (!CommonListCurrent()) FollowCommonList();
    if (!commandList) return true;
    const std::vector<EventCommand>& list = *commandList;
    if (programCounter < 0 || programCounter >= static_cast<int32_t>(list.size())) {
      // A list that does not end with an end code ends where it ends.
      EndList();
      return true;
    }
    const EventCommand& c = list[static_cast<size_t>(programCounter)];
    currentCommand = &c;
    CurrentExecutionPosition.line = programCounter;
    const std::vector<int32_t>& jt = c.jumpTargets;
    const int32_t code = c.Code();
    switch (code) {
      case Code::End:
      case Code::EndOfList:
        EndList();
        return true;
      case Code::Comment:
      case Code::Label:
        break;
      case Code::ClearDebugText:
        if (DebugLogOpen()) {
          DebugLogText.clear();
          DebugLogChanged = 1;
        }
        break;
      case Code::NumberCondition: ConditionNumberCommand(); break;
      case Code::StringCondition: ConditionStringCommand(); break;
      case Code::VariableOperation: VariableOperationCommand(); break;
      case Code::StringOperation:
        // Typed input ends the frame once its box is open (the box then holds the interpreter),
        // and tries again next frame while another box is open.
        if ((Argument(c, 2) & 0xF) == 3) return StringOperationTextInput();
        if (!StringOperationCommand()) return false;
        break;
      case Code::DebugComment: DebugCommentCommand(); break;
      case Code::SynthesisedVoice:
        ShowDataErrorWindow(
            MessageCatalog(L"【合成音声】＜エラー＞ ZIRN RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
            MessageCatalog(L"この処理は実行されません。"), FormatErrorLocation());
        break;
      case Code::Sound: SoundCommand(); break;
      case Code::Picture: PictureCommand(); break;
      case Code::ColorTone: return ColorToneCommand();
      case Code::SystemGraphic:
        SystemGraphicCommand();
        return true;
      case Code::TransitionCapture: return TransitionCaptureCommand();
      case Code::Transition: return TransitionCommand();
      case Code::FreezeScreen:
      case Code::UnfreezeScreen:
        FreezeScreenCommand(code == Code::FreezeScreen);
        return true;
      case Code::Message: return ShowMessageCommand();
      case Code::Choices: return ChoicesCommand();
      case Code::ChoiceCloseRequest:
        run.Windows.choiceForcedClose = 1;
        return true;
      case Code::MessageCloseRequest:
        run.Windows.messageCloseRequest = 1;
        return true;
      case Code::EndlessLoop: PushLoop(c.indent, EndlessLoopCount); break;
      case Code::LoopBreak: LoopBreakCommand(); break;
      case Code::BackToTitle:
        run.Scene = 0;
        ResetCause = 2;
        EndList();
        return true;
      case Code::Quit:
        run.Scene = -1;
        EndList();
        return true;
      case Code::LoopContinue:
        if (!loopCounters.empty() && loopCounters.back() <= 0) {
          LoopBreakCommand();
        } else if (!loopIndents.empty()) {
          --loopCounters.back();
          for (int32_t i = programCounter - 1; i >= 0; --i)
            if (list[static_cast<size_t>(i)].indent == loopIndents.back()) {
              programCounter = i;
              break;
            }
        }
        break;
      case Code::CountedLoop: {
        const int64_t count = ResolveIntArgument(Argument(c, 1));
        PushLoop(c.indent, static_cast<int32_t>(std::max<int64_t>(count - 1, INT32_MIN)));
        if (ResolveIntArgument(Argument(c, 1)) <= 0) LoopBreakCommand();
        break;
      }
      case Code::Wait:
        waitFrames = ResolveIntArgument(Argument(c, 1)) < 0 ? 0 : ResolveIntArgument(Argument(c, 1));
        return true;
      case Code::WaitForRoutes:
        waitAllRoutes = true;
        return true;
      case Code::CallEvent:
        return CommonEventCallCommand();
      case Code::ReserveEvent:
        ReserveEvent();
        return true;
      case Code::LabelJump: JumpToLabelCommand(); break;
      case Code::Database: DatabaseCommand(); break;
      case Code::MapTile: MapTileCommand(); break;
      case Code::VariableOperationPlus: VariableOperationPlusCommand(); break;
      case Code::DatabaseCsv: DatabaseCsvCommand(); break;
      case Code::DatabaseEntries: DatabaseEntryCommand(); break;
      case Code::SaveLoad: SaveLoadCommand(); break;
      case Code::ReadSaveVariable: ReadSaveVariableCommand(); break;
      case Code::WriteSaveVariable: WriteSaveVariableCommand(); break;
      case Code::InsertCommonFile: InsertCommonFileCommand(); break;
      case Code::ExtendedSystem: ExtendedSystemCommand(); break;
      case Code::Download:
        DownloadCommand();
        return true;
      case Code::KeyInput: return KeyInputCommand();
      case Code::VirtualKeyInput: VirtualKeyInputCommand(); break;
      case Code::KeyGroupEnable: KeyGroupEnableCommand(); break;
      case Code::Case:
      case Code::SecondCase: {
        if (!jt.empty() && jt[0] == 2) {
          programCounter = jt[1] - 1;
          break;
        }
        int32_t& branch = branchTable[IndentOf(c)];
        if (branch == Argument(c, 1)) branch = BranchTaken;
        else if (!jt.empty()) programCounter = jt[1] - 1;
        else SkipToIndentEnd();
        break;
      }
      case Code::Else:
      case Code::SecondElse: {
        int32_t& branch = branchTable[IndentOf(c)];
        if (branch == Argument(c, 1)) branch = BranchTaken;
        else SkipToIndentEnd();
        break;
      }
      case Code::LoopEnd:
        if (loopCounters.empty() || loopCounters.back() <= 0) {
          PopLoop();
        } else {
          --loopCounters.back();
          int32_t i = programCounter - 1;
          while (i >= 0 && list[static_cast<size_t>(i)].indent != c.indent) --i;
          if (i >= 0) programCounter = i;
          else PopLoop();
        }
        break;
      case Code::BranchEnd:
        branchTable[IndentOf(c)] = BranchTaken;
        break;
      case Code::EndStep:
        return true;

      case FastCode::CommentRun:
        if (!Precompiled<FastCode::CommentRun>(jt)) break;
        programCounter = jt[0];
        break;
      case FastCode::Condition + 0:
      case FastCode::Condition + 1:
      case FastCode::Condition + 2:
      case FastCode::Condition + 3:
      case FastCode::Condition + 4:
      case FastCode::Condition + 5:
      case FastCode::Condition + 6: {
        if (!Precompiled<FastCode::Condition>(jt)) break;
        branchTable[IndentOf(c)] = BranchTaken;
        const int32_t* op = jt.data() + PrecompiledLayout::ConditionOperands;
        const int32_t left = BoundOperand::Read(*this, store, op);
        const int32_t right = BoundOperand::Read(*this, store, op + BoundOperand::Size);
        programCounter = ConditionHolds(code - FastCode::Condition, left, right) ? jt[6] : jt[10];
        break;
      }
      case FastCode::LoopBreak:
        if (!Precompiled<FastCode::LoopBreak>(jt)) break;
        programCounter = jt[0];
        PopLoop();
        break;
      case FastCode::LoopContinue:
        if (!Precompiled<FastCode::LoopContinue>(jt)) break;
        if (!loopCounters.empty() && loopCounters.back() > 0) {
          --loopCounters.back();
          programCounter = jt[0];
        } else {
          programCounter = jt[1];
          PopLoop();
        }
        break;
      case FastCode::SkippedLoop:
        if (!Precompiled<FastCode::SkippedLoop>(jt)) break;
        programCounter = jt[0];
        break;
      case FastCode::VariableOperation + 0:
      case FastCode::VariableOperation + 1:
      case FastCode::VariableOperation + 2:
      case FastCode::VariableOperation + 10:
      case FastCode::VariableOperation + 11:
      case FastCode::VariableOperation + 12:
      case FastCode::VariableOperation + 20:
      case FastCode::VariableOperation + 21:
      case FastCode::VariableOperation + 22:
      case FastCode::VariableOperation + 30:
      case FastCode::VariableOperation + 31:
      case FastCode::VariableOperation + 32:
      case FastCode::VariableOperation + 40:
      case FastCode::VariableOperation + 41: {
        if (!Precompiled<FastCode::VariableOperation>(jt)) break;
        const int32_t* op = jt.data() + PrecompiledLayout::VariableOperands;
        const int32_t x = BoundOperand::Read(*this, store, op);
        const int32_t o1 = BoundOperand::Read(*this, store, op + BoundOperand::Size);
        const int32_t o2 = BoundOperand::Read(*this, store, op + 2 * BoundOperand::Size);
        const int32_t form = code - FastCode::VariableOperation;
        int32_t result = 0;
        if (AssignPrecompiled(form / 10, x, RightSide(form % 10, o1, o2), o1, o2, result))
          BoundOperand::Write(*this, store, op, result);
        break;
      }
      case FastCode::DatabaseWrite:
      case FastCode::DatabaseRead:
        if (!Precompiled<FastCode::DatabaseWrite>(jt)) break;
        DatabaseFastForm(code == FastCode::DatabaseRead);
        break;
      case FastCode::Case: {
        if (!Precompiled<FastCode::Case>(jt)) break;
        int32_t& branch = branchTable[IndentOf(c)];
        if (branch == Argument(c, 1)) branch = BranchTaken;
        else programCounter = jt[1] - 1;
        break;
      }
      case FastCode::EndlessLoopEnd:
      case FastCode::CountedLoopEnd:
        if (!Precompiled<FastCode::CountedLoopEnd>(jt)) break;
        if (!loopCounters.empty() && loopCounters.back() > 0) {
          --loopCounters.back();
          programCounter = jt[0];
        } else {
          PopLoop();
        }
        break;

      default: {
        const MapCommandResult mapResult = RunMapCommand(*this, code);
        if (mapResult == MapCommandResult::Done) return true;
        if (mapResult != MapCommandResult::NotMapCommand) return false;
        if (IsAwaitedCommand(code)) NotYetAvailable(code);
        break;
      }
    }
    // After a load the interpreters of the game that was left run nothing more.
    if (!commandList || GameLoadedFlag) return true;
    if (++FrameCommandCount >= FrameCommandLimit) return true;
  }
}
