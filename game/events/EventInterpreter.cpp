/*
 * Steps event command lists, frame by frame. Run first lets the first called child go on, then
 * checks the waits, then executes commands until one holds, the list ends or the game stops the
 * frame. Start points an interpreter at a list and EndList drops it; a null commandList is the
 * sign of being finished, for the parent, for PickNext and for the common event runners alike. The
 * main interpreter at depth 0 chooses its next event itself, while runners start common events of
 * kinds 2 and 3 over and over as long as their trigger holds.
 */
#include "EventInterpreter.h"
#include "NetDownload.h"

#include <algorithm>

#include "EventMapAccess.h"
#include "VariableArithmetic.h"
#include "Source/Library/Main/VdSystem.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Every wait counted in 1/60 seconds loses this much per frame.
int32_t FrameStep() { return FrameDivisor; }

}  // namespace

void EventInterpreter::Reset(bool main) {
  // A box the reset leaves behind would keep every later text input waiting.
  CloseTextInput();
  callDepth = 0;
  isMain = main;
  // Keeps copies of the common events of trigger kind 1 for PickNext, so later changes to
  // CommonEventList reach them only at the next main reset.
  if (main) {
    autoCommonEvents.clear();
    for (const CommonEvent& event : CommonEventList)
      if ((event.trigger & 0x0F) == 1) autoCommonEvents.push_back(event);
  }
  Clear();
}

// Start calls this first, so it must not touch ownCommands, which may be the very list being
// started. It also leaves callDepth, isMain, isParallel and parent to whoever made the
// interpreter.
void EventInterpreter::Clear() {
  ReleaseWindowHandOver(*this);
  mapId = 0;
  eventId = -1;
  commonEventId = -1;
  waitMessage = false;
  waitAllRoutes = false;
  waitKeyInput = false;
  keyInputWait = 0;
  waitFrames = 0;
  commandList = nullptr;
  commonListIndex = -1;
  children.clear();
  std::fill_n(branchTable.begin(), ClearedBranchEntries, 0);
  loopIndents.clear();
  lastKeyCode = 0;
  lastPadCode = 0;
  calledCommonEventId = 0;
  returnTarget = 0;
  returnSource = 0;
}

void EventInterpreter::Start(const std::vector<EventCommand>* list, int32_t mapNumber, int32_t mapEvent,
                             int32_t commonEvent) {
  Clear();
  mapId = mapNumber;
  eventId = mapEvent;
  commonEventId = commonEvent;
  commandList = list;
  // Compares addresses: only a common event's own list gets an index. A copy in ownCommands keeps
  // -1 even though commonEventId is set.
  const bool common = commonEvent >= 0 && static_cast<size_t>(commonEvent) < CommonEventList.size() &&
                      list == &CommonEventList[static_cast<size_t>(commonEvent)].commands;
  commonListIndex = common ? commonEvent : -1;
  programCounter = 0;
  std::fill_n(branchTable.begin(), ClearedBranchEntries, 0);
}

// Points the interpreter back at its common event's list when the pointer it holds is no longer
// current, keeping the program counter. If the entry is gone the list ends; if the counter lies
// outside the new list, there is no current command.
void EventInterpreter::FollowCommonList() {
  if (CommonListCurrent()) return;
  if (static_cast<size_t>(commonListIndex) >= CommonEventList.size()) {
    currentCommand = nullptr;
    EndList();
    return;
  }
  const std::vector<EventCommand>* list = &CommonEventList[static_cast<size_t>(commonListIndex)].commands;
  commandList = list;
  const bool inside = programCounter >= 0 && static_cast<size_t>(programCounter) < list->size();
  currentCommand = inside ? &(*list)[static_cast<size_t>(programCounter)] : nullptr;
}

void EventInterpreter::Run() {
  if (StopFrameFlag) return;
  RunState& run = LinkedRunState();
  FollowCommonList();
  CurrentExecutionPosition = {eventId, commonEventId, programCounter};
  for (;;) {
    if (++FrameCommandCount > FrameCommandLimit) ReportFrameGuard();

    if (!children.empty()) {
      children.front().Run();
      if (StopFrameFlag || run.RebuildPending || run.Scene <= 0) return;
      // A child without a list has finished. Once the last one is gone, the caller goes on with
      // its own commands in the same frame.
      if (!children.front().commandList) EndFirstChild();
      if (!children.empty()) return;
    }

    if (HoldByTextInput()) return;
    if (HoldByWaits()) return;
    if (run.Scene == 0) return;

    // Needed again inside the loop, since a child or a command may have run since the last check.
    FollowCommonList();
    if (!commandList) {
      if (isMain && callDepth == 0) PickNext();
      if (!commandList) return;
    }

    CurrentExecutionPosition = {eventId, commonEventId, programCounter};
    // Tells PickNext to refresh the map's events before it next looks for one; with no command run
    // in between, it skips that.
    EventsChanged = true;
    run.ReportedInterpreter = this;
    const bool stepEnded = ExecuteCommands();
    run.ReportedInterpreter = nullptr;
    // The counter is not advanced here, so a command that has not finished can be met again next
    // frame.
    if (!stepEnded) return;
    if (run.Scene <= 0) return;
    if (DbReadErrorFlag >= 1) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                            eventId, commonEventId, programCounter),
                          "", "");
      DbReadErrorFlag = 0;
    }
    if (StopFrameFlag) return;
    ++programCounter;
    // A load refused after the game had become the save's stops the interpreters as a load does:
    // the game waits for its rebuild, and no step runs before it.
    if (run.RebuildPending) return;
  }
}

void EventInterpreter::ReportFrameGuard() {
  const auto now = static_cast<int64_t>(VaDed::GetMicrosecondCount());
  const int64_t milliseconds = (now - LinkedRunState().UpdateDurationsUs[0]) / 1000;
  std::string timing;
  // The time is added only if the frame took at least 17 ms per step. With a FrameStep of 2 the
  // limit is 34 ms and the message advises 32.
  if (milliseconds >= 17 * int64_t{FrameStep()})
    timing = FormatDataMessage(
        MessageCatalog(L"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
        static_cast<int>(milliseconds), 16 * FrameStep());
  ShowDataErrorWindow(MessageCatalog(L"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"), timing,
                      FormatErrorLocation());
  // This wait is what breaks an endless loop: HoldByWaits then ends the frame's run. With a
  // FrameStep of 2 it holds twice, going 3, 1, -1.
  waitFrames = 3;
  FrameCommandCount = 0;
}

// The first called event has ended: its return value goes to the caller's variable, then it goes.
void EventInterpreter::EndFirstChild() {
  if (returnTarget != 0) {
    // Self variables 5 to 9 hold text, the same places StartCommonEventCall writes its text
    // arguments to, so they are returned as strings.
    if (returnSource % 100 >= 5 && returnSource % 100 <= 9)
      WriteStringVariableWatched(returnTarget, ResolveStringArgument(returnSource));
    else
      WriteIntVariableWatched(returnTarget, ResolveIntArgument(returnSource));
  }
  returnTarget = 0;
  returnSource = 0;
  children.erase(children.begin());
}

// Tests the waits in a fixed order and returns true at the first that still holds. Finished
// download, route and scroll waits are cleared on the way, so several can end in one call. The
// message wait is only read here and must be cleared elsewhere.
bool EventInterpreter::HoldByWaits() {
  EventMapAccess& map = EventMap();
  // The wait holds the serial of the download it waits for; any other download, or none, ends it.
  if (downloadWait != 0) {
    if (NetDownloadHolds(downloadWait)) return true;
    downloadWait = 0;
  }
  if (waitMessage) return true;
  const RunState& run = LinkedRunState();
  if (run.TransitionRunning && (run.TransitionHolds[0] || run.TransitionHolds[1])) return true;
  if (routeWaitTarget != NoRouteWait) {
    Game_Character* character = nullptr;
    // The character is looked up anew each time from the current command, so the wait also ends
    // when the character no longer exists.
    if (currentCommand && currentCommand->intArguments.size() > 1)
      character = ResolveCharacterTarget(currentCommand->intArguments[1]);
    if (character && map.RouteRunning(*character)) return true;
    routeWaitTarget = NoRouteWait;
  }
  if (waitAllRoutes) {
    if (map.AnyRouteRunning()) return true;
    waitAllRoutes = false;
  }
  if (waitScroll) {
    if (map.Scrolling()) return true;
    waitScroll = false;
  }
  if (waitKeyInput || keyInputWait > 0) {
    WaitKeyInput();
    return true;
  }
  if (waitFrames > 0) {
    // Holds even when the count runs out now, so a wait of 1 still costs one frame.
    waitFrames -= FrameStep();
    return true;
  }
  return false;
}

// Starts at most one event, in order of rank: the reserved common event, then map events by index,
// then automatic common events.
void EventInterpreter::PickNext() {
  EventMapAccess& map = EventMap();
  if (EventsChanged) {
    map.RefreshEvents();
    EventsChanged = false;
  }

  if (ReservedCommonEvent >= 0) {
    const int32_t reserved = ReservedCommonEvent;
    // Cleared before the range check, so a number beyond the list is dropped and not tried again.
    ReservedCommonEvent = -1;
    if (reserved >= static_cast<int32_t>(CommonEventList.size())) return;
    ownCommands = CommonEventList[static_cast<size_t>(reserved)].commands;
    const int32_t keptEvent = eventId;
    Start(&ownCommands, map.CurrentMapId(), keptEvent, reserved);
    return;
  }

  for (int i = 0; i < map.EventCount(); ++i) {
    if (!map.StartRequested(i) || map.Erasing(i)) continue;
    // Kind 1 keeps its start request and so can start again; for other kinds the request is used
    // up. The old direction is saved only if the event is not already turned, or a second start
    // would save the turned one.
    if (map.TriggerKind(i) != 1) {
      map.SetStartRequest(i, false);
      if (!map.TurnedTowardPlayer(i)) {
        map.SetDirectionBeforeTurning(i, map.Direction(i));
        map.FacePlayer(i);
        map.SetTurnedTowardPlayer(i, true);
      }
    }
    // Runs from a copy, so the list stays whole if the event's page changes meanwhile.
    ownCommands = map.Commands(i);
    Start(&ownCommands, map.CurrentMapId(), map.EventId(i), -1);
    return;
  }

  VariableStore& store = LiveVariableStore();
  for (const CommonEvent& event : autoCommonEvents) {
    const int32_t value = store.ReadVariable(event.triggerVariable);
    // The upper bits of trigger select the comparison. The first event that passes wins, so one
    // whose condition stays true keeps those after it from starting.
    if (!VariableArithmetic::ConditionHolds(event.trigger >> 4, value, event.triggerValue)) continue;
    ownCommands = event.commands;
    Start(&ownCommands, map.CurrentMapId(), -1, event.id);
    return;
  }
}

void EventInterpreter::EndList() {
  commandList = nullptr;
  commonListIndex = -1;
  programCounter = -1;
  loopIndents.clear();
  if (LinkedRunState().RebuildPending) return;
  // Undoes the turn PickNext made, so only the main interpreter at depth 0 does it. A called child
  // ending must not turn the event back while its caller still runs.
  if (isMain && callDepth == 0 && eventId >= 0) {
    EventMapAccess& map = EventMap();
    const int index = map.FindEvent(eventId);
    if (index >= 0) {
      if (map.TurnedTowardPlayer(index)) {
        map.SetTurnedTowardPlayer(index, false);
        if (!map.DirectionFixed(index) && map.DirectionBeforeTurning(index) != 0)
          map.SetDirection(index, map.DirectionBeforeTurning(index));
      }
      eventId = -1;
    }
  }
}

bool EventInterpreter::SkipToIndentEnd() {
  const std::vector<EventCommand>& list = *commandList;
  size_t i = static_cast<size_t>(programCounter) + 1;
  while (i < list.size() && list[i].indent != currentCommand->indent) ++i;
  if (i >= list.size()) {
    EndList();
    return true;
  }
  // Stops one short because Run adds 1 after a finished step: a match at 9 sets 8 here.
  programCounter = static_cast<int32_t>(i) - 1;
  return true;
}

// Negative values are special: -1 is the running event, -2 the player, and -3 to -7 the followers
// 0 to 4, so -5 gives Follower(2). Callers must expect null, as for -1 without a map event.
Game_Character* EventInterpreter::ResolveCharacterTarget(int32_t argument) {
  const int32_t v = ResolveIntArgument(argument);
  EventMapAccess& map = EventMap();
  if (v <= -3) return v < -7 ? nullptr : map.Follower(-3 - v);
  if (v == -2) return map.Player();
  if (v == -1) return eventId == -1 ? nullptr : map.EventCharacter(eventId);
  return map.EventCharacter(v);
}

void TestCommonEventTrigger(CommonEventRunner& runner) {
  const bool holds =
      runner.index >= 0 && runner.index < static_cast<int32_t>(CommonEventList.size()) &&
      CommonEventTriggerHolds(CommonEventList[static_cast<size_t>(runner.index)], runner.index,
                              [](int32_t id) { return LiveVariableStore().ReadVariable(id); });
  if (holds && runner.interpreters.empty()) {
    EventInterpreter& interpreter = runner.interpreters.emplace_back();
    interpreter.isMain = false;
    interpreter.callDepth = 0;
    interpreter.textInputBox = 0;
    interpreter.Clear();
    interpreter.isParallel = 1;
  } else if (!holds && !runner.interpreters.empty()) {
    // Drops the interpreter even in the middle of its list; when the trigger holds again, the
    // event begins from the top.
    runner.interpreters.clear();
  }
}

void RunCommonEventRunner(CommonEventRunner& runner) {
  if (runner.interpreters.empty()) return;
  if (runner.index < 0 || runner.index >= static_cast<int32_t>(CommonEventList.size())) return;
  EventInterpreter& interpreter = runner.interpreters.front();
  // A finished list is started again on the next call, which makes the event repeat.
  // TestCommonEventTrigger has to run first, as it creates the interpreter.
  if (!interpreter.commandList)
    interpreter.Start(&CommonEventList[static_cast<size_t>(runner.index)].commands, EventMap().CurrentMapId(), -1,
                      runner.index);
  interpreter.Run();
}

std::vector<CommonEventRunner> MakeCommonEventRunners() {
  std::vector<CommonEventRunner> runners;
  for (size_t i = 0; i < CommonEventList.size(); ++i) {
    const int kind = CommonEventList[i].StartKind();
    // A runner remembers its event by index, so the runners must be made anew when CommonEventList
    // changes its order. They start without an interpreter.
    if (kind == 2 || kind == 3) runners.push_back({static_cast<int32_t>(i), {}});
  }
  return runners;
}
