/*
 * Passes messages and choices from an event interpreter to the windows through the MessageHandOver
 * record of the run state. A command fills in the texts, its own address and waitMessage; while
 * either text is still pending, a further message or choice command returns false and changes
 * nothing. A message directly followed by a choice command is handed over together with it.
 * Because the record holds plain pointers to interpreters, the free functions here redirect or
 * clear them when an interpreter is replaced or goes away.
 */
#include "game/events/MessageCommand.h"

#include "game/data/SystemState.h"
#include "game/display/MessageWindow.h"
#include "game/display/TextEscape.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/RunState.h"

namespace {

std::function<void(const std::string&)>& Copier() {
  static std::function<void(const std::string&)> copier;
  return copier;
}

// Reads index 1, not 0. A missing argument gives 0, which SetupChoices unpacks as no choices and a
// cancel value of -2.
int32_t FirstArgument(const EventCommand& c) { return c.intArguments.size() > 1 ? c.intArguments[1] : 0; }

}  // namespace

void RetargetWindowHandOver(const EventInterpreter& from, EventInterpreter& to) {
  MessageHandOver& windows = LinkedRunState().Windows;
  if (windows.messageInterpreter == &from) windows.messageInterpreter = &to;
  if (windows.choiceInterpreter == &from) windows.choiceInterpreter = &to;
}

// Closes both windows if the interpreter holds either of them, then clears whatever still refers
// to it. The texts must go too, or later message commands would find them pending and keep
// returning false.
void ReleaseWindowHandOver(EventInterpreter& interpreter) {
  MessageHandOver& windows = LinkedRunState().Windows;
  if (windows.messageInterpreter != &interpreter && windows.choiceInterpreter != &interpreter) return;
  if (TheMessageWindow) MessageWindow_Close(*TheMessageWindow);
  if (TheChoiceWindow) ChoiceWindow_Close(*TheChoiceWindow);
  // Without windows (or when they did not hold it) nothing may point at the interpreter any more.
  if (windows.messageInterpreter == &interpreter) {
    windows.messageInterpreter = nullptr;
    windows.messageOwnerKind = -1;
    windows.messageText.clear();
  }
  if (windows.choiceInterpreter == &interpreter) {
    windows.choiceInterpreter = nullptr;
    windows.choiceIndent = -1;
    windows.choiceText.clear();
  }
}

// Unlike ReleaseWindowHandOver, this drops only the pointers: the windows stay open and the texts
// stay in place.
void DetachWindowHandOver(const EventInterpreter& interpreter) {
  MessageHandOver& windows = LinkedRunState().Windows;
  if (windows.messageInterpreter == &interpreter) windows.messageInterpreter = nullptr;
  if (windows.choiceInterpreter == &interpreter) windows.choiceInterpreter = nullptr;
}

void SetMessageClipboardCopier(std::function<void(const std::string&)> copier) { Copier() = std::move(copier); }

bool EventInterpreter::ShowMessageCommand() {
  RunState& run = LinkedRunState();
  MessageHandOver& windows = run.Windows;
  if (!windows.messageText.empty() || !windows.choiceText.empty()) return false;
  const EventCommand& c = *currentCommand;
  const std::string expanded = ExpandTextEscapes(c.textArguments.empty() ? std::string() : c.textArguments[0], eventId,
                                                 commonEventId, mapId, TextEscapeForm::Message);
  waitMessage = true;
  windows.messageOwnerKind = 1;
  windows.messageInterpreter = this;
  // An empty message becomes one blank, since empty text here means that nothing is pending.
  // lastMessageText keeps the real, empty text.
  windows.messageText = expanded.empty() ? std::string(" ") : expanded;
  windows.lastMessageText = expanded;
  windows.secondMessageText.clear();
  if (Copier()) Copier()(windows.messageText);
  windows.messageCloseRequest = 0;
  const std::vector<EventCommand>& list = *commandList;
  const size_t next = static_cast<size_t>(programCounter) + 1;
  // The choice command is consumed here: the counter moves onto it so that it doesn't run again by
  // itself, and currentCommand follows because SetupChoices takes the indent from it.
  if (next < list.size() && list[next].Code() == 102) {
    ++programCounter;
    currentCommand = &list[next];
    run.MessageWindowValue = 0;
    windows.noKeyWait = 1;
    windows.closeNow = 0;
    const EventCommand choices = list[next];
    // With no choice to show, the message goes back to waiting for a key.
    if (!SetupChoices(choices)) windows.noKeyWait = 0;
  }
  return true;
}

bool EventInterpreter::ChoicesCommand() {
  RunState& run = LinkedRunState();
  if (!run.Windows.messageText.empty() || !run.Windows.choiceText.empty()) return false;
  run.MessageWindowValue = 0;
  run.Windows.noKeyWait = 0;
  const EventCommand choices = *currentCommand;
  SetupChoices(choices);
  return true;
}

// Returns false when every choice text is empty, and then no choice is left pending.
bool EventInterpreter::SetupChoices(const EventCommand& command) {
  MessageHandOver& windows = LinkedRunState().Windows;
  windows.choiceForcedClose = 0;
  // One number packs three fields. For 0x123 the count is 3, the cancel value 2 - 2 = 0 and the
  // exit flags 1.
  const int32_t packed = FirstArgument(command);
  windows.choiceCount = packed & 0xF;
  for (std::string& slot : windows.choiceSlots) slot.clear();
  bool allEmpty = true;
  for (size_t k = 0; k < command.textArguments.size(); ++k) {
    const std::string expanded = ExpandTextEscapes(command.textArguments[k], eventId, commonEventId, mapId, TextEscapeForm::Plain);
    // Each choice adds a line break even when empty, so choiceText can't show whether all were
    // empty; allEmpty records that. Choices beyond the slots still reach choiceText.
    windows.choiceText += expanded + "\n";
    if (k < windows.choiceSlots.size()) windows.choiceSlots[k] = expanded;
    if (!expanded.empty()) allEmpty = false;
  }
  waitMessage = true;
  windows.choiceCancelValue = (packed >> 4 & 0xF) - 2;
  windows.choiceExitFlags = packed >> 8 & 0xF;
  const int indent = currentCommand ? currentCommand->indent : command.indent;
  if (allEmpty) {
    windows.choiceForcedClose = 1;
    windows.messageCloseRequest = 0;
    windows.choiceText.clear();
    windows.choiceInterpreter = this;
    windows.choiceIndent = indent;
    // The branch is settled at once as if cancelled. Adding 2 undoes the subtraction above, so the
    // table gets the packed field itself, 2 in the example.
    if (indent >= 0 && indent < static_cast<int>(branchTable.size()))
      branchTable[static_cast<size_t>(indent)] = windows.choiceCancelValue + 2;
    waitMessage = false;
    return false;
  }
  windows.choiceIndent = indent;
  windows.choiceInterpreter = this;
  return true;
}
