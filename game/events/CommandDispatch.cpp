#include <algorithm>
#include <array>
#include <set>

#include "BoundOperand.h"
#include "CommandCodes.h"
#include "CommonEventPrecompiler.h"
#include "DebugWatch.h"
#include "EventInterpreter.h"
#include "EventMapAccess.h"
#include "MapCommandHook.h"
#include "VariableArithmetic.h"
#include "VariableOperationFlags.h"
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
bool Precompiled(const EventCommand& c) {
  static_assert(PrecompiledTargets(Fast) != 0);
  return c.jumpTargets.size() >= PrecompiledTargets(Fast) && c.variableReferences.size() >= PrecompiledReferences(Fast);
}
// Cases that hold two fast codes ask with one of them.
static_assert(PrecompiledTargets(FastCode::DatabaseWrite) == PrecompiledTargets(FastCode::DatabaseRead));

// The plain codes the run of cell commands may take in one of their forms; the rest go straight to
// their handlers.
bool RunsAsCellCommand(int32_t code) {
  switch (code) {
    case Code::Comment:
    case Code::NumberCondition:
    case Code::VariableOperation:
    case Code::Label:
    case Code::Case:
    case Code::Else:
    case Code::SecondCase:
    case Code::SecondElse:
    case Code::LoopEnd:
    case Code::BranchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

void EventInterpreter::PushLoop(int32_t indent, int32_t count) {
  loopIndents.push_back(indent);
  loopCounters.push_back(count);
}

void EventInterpreter::PopLoop() {
  if (!loopIndents.empty()) loopIndents.pop_back();
  if (!loopCounters.empty()) loopCounters.pop_back();
}

bool EventInterpreter::TakeLoopPass() {
  if (loopCounters.empty() || loopCounters.back() <= 0) return false;
  --loopCounters.back();
  return true;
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

// The number variables' cells as a run of cell commands finds them: no command of the run can
// resize a set, so their places are read once for the whole run.
struct NumberCellViews {
  explicit NumberCellViews(VariableStore& s) : store(s) {
    // A store loaded from a save of fewer sets lacks the rest: they hold no cells.
    for (size_t k = 0; k < cells.size(); ++k) {
      const bool present = k < store.numberSets.size();
      cells[k] = present ? store.numberSets[k].data() : nullptr;
      sizes[k] = present ? static_cast<uint32_t>(store.numberSets[k].size()) : 0;
    }
  }
  VariableStore& store;
  std::array<int32_t*, VariableStore::NumberSetCount> cells;
  std::array<uint32_t, VariableStore::NumberSetCount> sizes;
  // The list the run walks, for the plain branches' and loop ends' searches by indent.
  const EventCommand* commands = nullptr;
  uint32_t commandCount = 0;
  // Whether a written variable may be watched: asked once, at the run's first plain write (the
  // log window neither opens nor closes within a run).
  int8_t watching = -1;
  // What the plain forms leave behind them, applied once when the run ends: a variable read or
  // written through its ID resets the store's map override, and a plain variable operation
  // raises the map's refresh request.
  bool variableTouched = false;
  bool variableChanged = false;
};

namespace {

// The cell an operand names now, number variables first: the operands most commands have.
[[gnu::always_inline]] inline int32_t* CellAt(NumberCellViews& views, const int32_t* operand) {
  if (operand[0] == BoundOperand::NumberSet) [[likely]] {
    const auto set = static_cast<size_t>(operand[1]);
    const auto slot = static_cast<uint32_t>(operand[2]);
    return slot < views.sizes[set] ? views.cells[set] + slot : nullptr;
  }
  return BoundOperand::CellOf(views.store, operand);
}

// Reads an operand of a precompiled command when that is all the read does: false for an operand
// whose cell is gone, which the interpreter resolves (and may report) as the plain command would.
[[gnu::always_inline]] inline bool ReadCell(NumberCellViews& views, const int32_t* operand, int32_t& value) {
  if (operand[0] == BoundOperand::Literal) {
    value = operand[1];
    return true;
  }
  const int32_t* cell = CellAt(views, operand);
  if (!cell) return false;
  value = *cell;
  return true;
}

// A variable operation on bound operands. The fast forms pass their operators as constants, so
// each form's case is compiled with its own arithmetic; a command bound without a fast form of its
// own passes the operators its data holds, as the command's handler reads them. A literal target
// drops the write, as BoundOperand::Write does.
[[gnu::always_inline]] inline bool VariableOfCells(NumberCellViews& views, const int32_t* op, int32_t assign, int32_t right) {
  using namespace VariableArithmetic;
  int32_t* target = nullptr;
  int32_t x = op[1];
  if (op[0] != BoundOperand::Literal) {
    target = CellAt(views, op);
    if (!target) return false;
    x = *target;
  }
  int32_t o1 = 0, o2 = 0;
  if (!ReadCell(views, op + BoundOperand::Size, o1) || !ReadCell(views, op + 2 * BoundOperand::Size, o2)) return false;
  int32_t result = 0;
  if (AssignPrecompiled(assign, x, RightSide(right, o1, o2), o1, o2, result) && target) *target = result;
  return true;
}

// The value of a plain command's argument as the interpreter resolves it, for the arguments that
// name no variable and for number variables: a number variable past its set's end reads 0. False
// for every other ID (self variables, texts, the database and the rest), which the handler reads.
[[gnu::always_inline]] inline bool PlainArgument(NumberCellViews& views, int32_t argument, int32_t& value) {
  if (argument < VariableId::MapSelf) {
    value = argument;
    return true;
  }
  const auto offset = static_cast<uint32_t>(argument - VariableId::NumberSet);
  if (offset >= static_cast<uint32_t>(VariableId::String - VariableId::NumberSet)) return false;
  const uint32_t set = offset / 100000, slot = offset % 100000;
  value = slot < views.sizes[set] ? views.cells[set][slot] : 0;
  views.variableTouched = true;
  return true;
}

// A plain variable operation in its common form: one number-variable target that exists, operands
// that are literals or number variables, integer arithmetic. False, changing nothing, for any
// other form (ranges, indirect names, real arithmetic, other variables, a watched target, a target
// past its set's end, which the handler reports): the handler runs those.
[[gnu::always_inline]] inline bool PlainVariableOfCells(NumberCellViews& views, const EventCommand& c) {
  namespace Flag = VariableOperationFlag;
  const std::vector<int32_t>& args = c.intArguments;
  if (args.size() < 5) return false;
  const int32_t flags = args[4];
  if ((flags & (Flag::Range | Flag::Real | Flag::IndirectTarget | Flag::Indirect1 | Flag::Indirect2)) != 0) return false;
  const auto offset = static_cast<uint32_t>(args[1] - VariableId::NumberSet);
  if (offset >= static_cast<uint32_t>(VariableId::String - VariableId::NumberSet)) return false;
  const uint32_t set = offset / 100000, slot = offset % 100000;
  if (slot >= views.sizes[set]) return false;
  int32_t o1 = args[2], o2 = args[3];
  if (((flags & Flag::Literal1) == 0 && !PlainArgument(views, o1, o1)) ||
      ((flags & Flag::Literal2) == 0 && !PlainArgument(views, o2, o2)))
    return false;
  if (views.watching < 0) views.watching = DebugLogOpen() && !ValWatchList.empty();
  if (views.watching != 0 && ValWatchList.count(args[1]) != 0) return false;
  int32_t* target = views.cells[set] + slot;
  views.variableTouched = true;
  views.variableChanged = true;
  int32_t result = 0;
  if (!VariableArithmetic::Assign((flags >> 8) & 0xF, *target, VariableArithmetic::RightSide((flags >> 12) & 0xF, o1, o2), o1, o2,
                                  result))
    return true;
  if ((flags & Flag::Clamp) != 0) result = std::clamp(result, -Flag::ClampBound, Flag::ClampBound);
  *target = result;
  return true;
}

// A plain number condition whose operands are all literals or number variables: the branch table
// takes the number of the first condition that holds, 0 for none.
[[gnu::always_inline]] inline bool PlainConditionOfCells(NumberCellViews& views, const EventCommand& c, int32_t& branch) {
  const int32_t n = Argument(c, 1) & 0xF;
  int32_t result = 0;
  for (int32_t k = 0; k < n; ++k) {
    const auto at = static_cast<size_t>(2 + 3 * k);
    const int32_t flags = Argument(c, at + 2);
    int32_t left = 0, right = Argument(c, at + 1);
    if (!PlainArgument(views, Argument(c, at), left) || ((flags & 0x10) == 0 && !PlainArgument(views, right, right)))
      return false;
    if (VariableArithmetic::ConditionHolds(flags & 0xF, left, right)) {
      result = k + 1;
      break;
    }
  }
  branch = result;
  return true;
}

template <int32_t Operator>
[[gnu::always_inline]] inline bool ConditionOfCells(NumberCellViews& views, const int32_t* op, bool& holds) {
  int32_t left = 0, right = 0;
  if (!ReadCell(views, op, left) || !ReadCell(views, op + BoundOperand::Size, right)) return false;
  holds = VariableArithmetic::ConditionHolds(Operator, left, right);
  return true;
}

}  // namespace

// Each case does what the dispatcher's case for the command does (a plain form what its handler
// does), and nothing else can happen in between: these commands raise no rebuild, load no game and touch no list of common events, so
// the dispatcher's checks between commands have nothing to find.
template <bool Plain>
[[gnu::always_inline]] inline bool EventInterpreter::RunCellCommand(const EventCommand& c, NumberCellViews& views, int32_t& pc) {
  const std::vector<int32_t>& jt = c.jumpTargets;
  switch (c.Code()) {
#define VD_VARIABLE_FORM(form)                                                                 \
  case FastCode::VariableOperation + form:                                                     \
    return Precompiled<FastCode::VariableOperation>(c) &&                                      \
           VariableOfCells(views, c.variableReferences.data(), form / 10, form % 10);
    VD_VARIABLE_FORM(0) VD_VARIABLE_FORM(1) VD_VARIABLE_FORM(2)
    VD_VARIABLE_FORM(10) VD_VARIABLE_FORM(11) VD_VARIABLE_FORM(12)
    VD_VARIABLE_FORM(20) VD_VARIABLE_FORM(21) VD_VARIABLE_FORM(22)
    VD_VARIABLE_FORM(30) VD_VARIABLE_FORM(31) VD_VARIABLE_FORM(32)
    VD_VARIABLE_FORM(40) VD_VARIABLE_FORM(41)
#undef VD_VARIABLE_FORM
#define VD_CONDITION(op)                                                                                         \
  case FastCode::Condition + op: {                                                                               \
    bool holds = false;                                                                                          \
    if (!Precompiled<FastCode::Condition>(c) ||                                                                 \
        !ConditionOfCells<op>(views, c.variableReferences.data(), holds))                                        \
      return false;                                                                                              \
    branchTable[IndentOf(c)] = BranchTaken;                                                                      \
    pc = holds ? jt[6] : jt[10];                                                                                 \
    return true;                                                                                                 \
  }
    VD_CONDITION(0) VD_CONDITION(1) VD_CONDITION(2) VD_CONDITION(3) VD_CONDITION(4) VD_CONDITION(5) VD_CONDITION(6)
#undef VD_CONDITION
    // An endless loop's end neither reads nor spends its counter: only a break leaves it.
    case FastCode::EndlessLoopEnd:
      if (!Precompiled<FastCode::EndlessLoopEnd>(c)) return false;
      pc = jt[0];
      return true;
    case FastCode::CountedLoopEnd:
      if (!Precompiled<FastCode::CountedLoopEnd>(c)) return false;
      if (TakeLoopPass()) pc = jt[0];
      else PopLoop();
      return true;
    case FastCode::LoopContinue:
      if (!Precompiled<FastCode::LoopContinue>(c)) return false;
      if (TakeLoopPass()) {
        pc = jt[0];
      } else {
        pc = jt[1];
        PopLoop();
      }
      return true;
    case FastCode::LoopBreak:
      if (!Precompiled<FastCode::LoopBreak>(c)) return false;
      pc = jt[0];
      PopLoop();
      return true;
    case FastCode::SkippedLoop:
      if (!Precompiled<FastCode::SkippedLoop>(c)) return false;
      pc = jt[0];
      return true;
    case FastCode::CommentRun:
      if (!Precompiled<FastCode::CommentRun>(c)) return false;
      pc = jt[0];
      return true;
    case FastCode::Case: {
      if (!Precompiled<FastCode::Case>(c)) return false;
      int32_t& branch = branchTable[IndentOf(c)];
      if (branch == Argument(c, 1)) branch = BranchTaken;
      else pc = jt[1] - 1;
      return true;
    }
    case Code::VariableOperation:
      if (jt.empty()) return Plain && PlainVariableOfCells(views, c);
      return Precompiled<FastCode::VariableOperation>(c) && VariableOfCells(views, c.variableReferences.data(), jt[1], jt[2]);
    case Code::NumberCondition:
      return Plain && jt.empty() && PlainConditionOfCells(views, c, branchTable[IndentOf(c)]);
    // The plain commands a precompiled branch passes through.
    case Code::Case:
    case Code::SecondCase:
      if (jt.empty()) return Plain && PlainBranchEntry(c, views, pc);
      if (jt.size() < 2 || jt[0] != 2) return false;
      pc = jt[1] - 1;
      return true;
    case Code::Else:
    case Code::SecondElse:
      return Plain && PlainBranchEntry(c, views, pc);
    case Code::LoopEnd: {
      if (!Plain) return false;
      if (!TakeLoopPass()) {
        PopLoop();
        return true;
      }
      int32_t i = pc - 1;
      while (i >= 0 && views.commands[i].indent != c.indent) --i;
      if (i >= 0) pc = i;
      else PopLoop();
      return true;
    }
    case Code::BranchEnd:
      branchTable[IndentOf(c)] = BranchTaken;
      return true;
    case Code::Comment:
    case Code::Label:
      return true;
    default:
      return false;
  }
}

// A plain branch entry: the branch chosen at its indent enters it; any other moves on to the next
// command at that indent. False, changing nothing, when none follows: the dispatcher ends the list.
bool EventInterpreter::PlainBranchEntry(const EventCommand& c, const NumberCellViews& views, int32_t& pc) {
  int32_t& branch = branchTable[IndentOf(c)];
  if (branch == Argument(c, 1)) {
    branch = BranchTaken;
    return true;
  }
  auto i = static_cast<uint32_t>(pc) + 1;
  while (i < views.commandCount && views.commands[i].indent != c.indent) ++i;
  if (i >= views.commandCount) return false;
  pc = static_cast<int32_t>(i) - 1;
  return true;
}

// Event lists, precompiled or plain, spend most of their time in runs of arithmetic and branches on
// number cells; running those here, with the program counter and the command count kept in registers,
// spares each of them the dispatcher's checks between commands.
template <bool Plain>
bool EventInterpreter::RunCellCommands(const std::vector<EventCommand>& list, VariableStore& store) {
  const EventCommand* const commands = list.data();
  const auto size = static_cast<uint32_t>(list.size());
  NumberCellViews views(store);
  views.commands = commands;
  views.commandCount = size;
  int32_t pc = programCounter;
  int32_t count = FrameCommandCount;
  // Where the last command run stands (-1 none yet) and the program counter as it left it.
  int32_t lastAt = -1, after = pc;
  for (;;) {
    int32_t next = pc;
    if (!RunCellCommand<Plain>(commands[pc], views, next)) break;
    lastAt = pc;
    after = next;
    if (++count >= FrameCommandLimit || static_cast<uint32_t>(next + 1) >= size) break;
    pc = next + 1;
  }
  if (Plain && views.variableTouched) store.VariableMapOverride = -1;
  if (lastAt < 0) return false;
  if (Plain && views.variableChanged) EventsChanged = true;
  programCounter = after;
  FrameCommandCount = count;
  currentCommand = commands + lastAt;
  CurrentExecutionPosition.line = lastAt;
  return true;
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
    const int32_t code = c.Code();
    const std::vector<int32_t>& jt = c.jumpTargets;
    // Plain commands of other codes pay one comparison here and a switch on their code.
    if (code >= FastCode::CommentRun ? RunCellCommands<false>(list, store)
                                     : RunsAsCellCommand(code) &&
                                           (jt.empty() ? RunCellCommands<true>(list, store) : RunCellCommands<false>(list, store))) {
      if (FrameCommandCount >= FrameCommandLimit) return true;
      continue;
    }
    currentCommand = &c;
    CurrentExecutionPosition.line = programCounter;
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
      case Code::VariableOperation:
        VariableOperationCommand();
        break;
      case Code::StringOperation:
        // Typed input ends the frame once its box is open (the box then holds the interpreter),
        // and tries again next frame while another box is open.
        if ((Argument(c, 2) & 0xF) == 3) return StringOperationTextInput();
        return StringOperationCommand();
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
      case Code::MapTile:
        MapTileCommand();
        return true;
      case Code::VariableOperationPlus: VariableOperationPlusCommand(); break;
      case Code::DatabaseCsv: DatabaseCsvCommand(); break;
      case Code::DatabaseEntries: DatabaseEntryCommand(); break;
      // These end the step: a database miss they follow is reported after them, and the event
      // a file insertion calls runs before the caller's next command.
      case Code::SaveLoad:
        SaveLoadCommand();
        return true;
      case Code::ReadSaveVariable:
        ReadSaveVariableCommand();
        return true;
      case Code::WriteSaveVariable:
        WriteSaveVariableCommand();
        return true;
      case Code::InsertCommonFile:
        InsertCommonFileCommand();
        return true;
      case Code::ExtendedSystem:
        ExtendedSystemCommand();
        return true;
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
        if (!TakeLoopPass()) {
          PopLoop();
        } else {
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

      case FastCode::Condition + 0:
      case FastCode::Condition + 1:
      case FastCode::Condition + 2:
      case FastCode::Condition + 3:
      case FastCode::Condition + 4:
      case FastCode::Condition + 5:
      case FastCode::Condition + 6: {
        if (!Precompiled<FastCode::Condition>(c)) break;
        branchTable[IndentOf(c)] = BranchTaken;
        const int32_t* op = c.variableReferences.data();
        const int32_t left = BoundOperand::Read(*this, store, op);
        const int32_t right = BoundOperand::Read(*this, store, op + BoundOperand::Size);
        programCounter = ConditionHolds(code - FastCode::Condition, left, right) ? jt[6] : jt[10];
        break;
      }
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
      case FastCode::VariableOperation + 41:
        // Here only when an operand's cell is gone: the handler's bound form resolves it through
        // the variable store (the precompiler keeps every form's operators in its data).
        if (Precompiled<FastCode::VariableOperation>(c)) VariableOperationCommand();
        break;
      case FastCode::DatabaseWrite:
      case FastCode::DatabaseRead:
        if (!Precompiled<FastCode::DatabaseWrite>(c)) break;
        DatabaseFastForm(code == FastCode::DatabaseRead);
        break;
      // Without the precompiler's data (a fast code read from a file) these are commands the
      // player does not know; with it the run of cell commands above has run them.
      case FastCode::CommentRun:
      case FastCode::LoopBreak:
      case FastCode::LoopContinue:
      case FastCode::SkippedLoop:
      case FastCode::Case:
      case FastCode::EndlessLoopEnd:
      case FastCode::CountedLoopEnd:
        break;

      default: {
        const MapCommandResult mapResult = RunMapCommand(*this, code);
        if (mapResult == MapCommandResult::Done) return true;
        if (mapResult != MapCommandResult::NotMapCommand) return false;
        break;
      }
    }
    // After a load the interpreters of the game that was left run nothing more.
    if (!commandList || StopFrameFlag) return true;
    if (++FrameCommandCount >= FrameCommandLimit) return true;
  }
}
