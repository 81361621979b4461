/*
 * Moves the program counter out of a loop or to a label, keeping the interpreter's loop stack in
 * step with the place it lands on.
 */
#include "CommonEventPrecompiler.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"

void EventInterpreter::LoopBreakCommand() {
  if (loopIndents.empty()) return;
  const std::vector<EventCommand>& list = *commandList;
  for (size_t i = static_cast<size_t>(programCounter) + 1; i + 1 < list.size(); ++i) {
    // Comparing the indent skips the ends of nested loops. Without a match, neither counter nor
    // loop stack changes.
    if (IsLoopEnd(list[i].Code()) && list[i].indent == loopIndents.back()) {
      PopLoop();
      programCounter = static_cast<int32_t>(i);
      return;
    }
  }
}

void EventInterpreter::JumpToLabelCommand() {
  const EventCommand& c = *currentCommand;
  const std::vector<int32_t>& jt = c.jumpTargets;
  LabelJump jump;
  // A prepared jump holds the target at index 1, the number of steps at 2 and the step pairs from
  // 3 on; otherwise the label is searched for by its expanded text.
  if (!jt.empty()) {
    jump.found = true;
    jump.target = jt[1];
    for (int32_t k = 0; k < jt[2]; ++k)
      jump.steps.emplace_back(jt[static_cast<size_t>(3 + 2 * k)], jt[static_cast<size_t>(4 + 2 * k)]);
  } else {
    auto expanded = [this](const EventCommand& command) {
      return ExpandTextEscapes(command.textArguments.empty() ? std::string() : command.textArguments[0], eventId,
                               commonEventId, mapId, TextEscapeForm::Plain);
    };
    jump = FindLabelJump(*commandList, static_cast<size_t>(programCounter), expanded(c), expanded);
    if (!jump.found) return;
  }
  // The steps run in order, leaving loops (-1) or entering them, before the counter moves.
  for (const auto& [value, counter] : jump.steps) {
    if (value == -1) PopLoop();
    else PushLoop(value, counter);
  }
  programCounter = jump.target;
}
