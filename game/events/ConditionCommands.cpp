/*
 * Evaluates number and string conditions in order, stopping at the first that holds. The plain
 * paths record its number, counted from 1, in the branch table under the command's indent, or 0 if
 * none holds. The precompiled number form instead marks the branch as taken and moves the program
 * counter itself.
 */
#include "BoundOperand.h"
#include "CommonEventPrecompiler.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "game/shell/ControlText.h"
#include "VariableArithmetic.h"
#include "game/data/VariableStore.h"
#include "game/events/CommandArgument.h"

namespace {

// Operators 2 and 3 share one search: a hit anywhere means "contains", a hit at position 0 means
// "starts with".
bool TextHolds(int32_t op, const std::string& left, const std::string& right) {
  switch (op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return FindInControlText(left, right, 0) >= 0;
    case 3: return FindInControlText(left, right, 0) == 0;
    default: return false;
  }
}

}  // namespace

bool EventInterpreter::ConditionNumberCommand() {
  const EventCommand& c = *currentCommand;
  const std::vector<int32_t>& jt = c.jumpTargets;
  if (!jt.empty() && c.variableReferences.size() >= static_cast<size_t>(jt[1]) * 2 * BoundOperand::Size) {
    // Precompiled: straight into the body of the first condition that holds.
    branchTable[c.indent] = BranchTaken;
    VariableStore& store = LiveVariableStore();
    const int32_t* op = c.variableReferences.data();
    // Each condition uses two operands, so the pointer advances by both; operators start at jump
    // target 2 and body positions at 6.
    for (int32_t k = 0; k < jt[1]; ++k, op += 2 * BoundOperand::Size) {
      const int32_t left = BoundOperand::Read(*this, store, op);
      const int32_t right = BoundOperand::Read(*this, store, op + BoundOperand::Size);
      if (VariableArithmetic::ConditionHolds(jt[static_cast<size_t>(2 + k)], left, right)) {
        programCounter = jt[static_cast<size_t>(6 + k)];
        return true;
      }
    }
    // No condition held, so execution goes to the fallback position.
    programCounter = jt[10];
    return true;
  }
  const int32_t n = Argument(c, 1) & 0xF;
  int32_t result = 0;
  for (int32_t k = 0; k < n; ++k) {
    // Conditions are triples of left, right and flags: the second (k = 1) occupies arguments 5 to
    // 7.
    const auto at = static_cast<size_t>(2 + 3 * k);
    const int32_t left = ResolveIntArgument(Argument(c, at));
    const int32_t flags = Argument(c, at + 2);
    int32_t right = Argument(c, at + 1);
    // Flag 0x10 keeps the right side as a literal number.
    if ((flags & 0x10) == 0) right = ResolveIntArgument(right);
    if (VariableArithmetic::ConditionHolds(flags & 0xF, left, right)) {
      result = k + 1;
      break;
    }
  }
  branchTable[c.indent] = result;
  return true;
}

bool EventInterpreter::ConditionStringCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t n = Argument(c, 1) & 0xF;
  int32_t result = 0;
  for (int32_t k = 0; k < n; ++k) {
    const auto word = static_cast<uint32_t>(Argument(c, static_cast<size_t>(2 + k)));
    const std::string left = ResolveStringArgument(static_cast<int32_t>(word & 0xFFFFFF));
    std::string right;
    // References follow all n condition words: with n = 2, the second condition's is argument 5.
    if (((word >> 24) & 0xF) != 0) right = ResolveStringArgument(Argument(c, static_cast<size_t>(2 + n + k)));
    else if (static_cast<size_t>(k) < c.textArguments.size()) right = c.textArguments[static_cast<size_t>(k)];
    right = ExpandTextEscapes(right, eventId, commonEventId, mapId, TextEscapeForm::Plain);
    if (TextHolds(static_cast<int32_t>(word >> 28), left, right)) {
      result = k + 1;
      break;
    }
  }
  branchTable[c.indent] = result;
  return true;
}
