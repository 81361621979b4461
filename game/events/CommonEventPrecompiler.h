// The common-event precompiler: rewrites the command lists of all common events in place so that
// their most frequent commands run as fast codes, without decoding variable IDs, searching for
// matching indents or looking names up at run time. Map event lists are never precompiled.
//
// Every rewrite keeps the plain command's result: a command whose fast form could behave
// differently (a branch whose cases do not follow the conditions, loops that do not pair up, a
// name that was not found) stays plain. Operands are kept by what they name (BoundOperand.h), so
// the rewritten lists stay valid whatever later moves the storage of variables and databases.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BoundOperand.h"
#include "game/data/EventCommand.h"

// Fast codes.
namespace FastCode {
inline constexpr int32_t CommentRun = 103000;
inline constexpr int32_t Condition = 111000;  // + operator 0 to 6
inline constexpr int32_t LoopBreak = 171000;
inline constexpr int32_t LoopContinue = 176000;
inline constexpr int32_t SkippedLoop = 179000;
inline constexpr int32_t VariableOperation = 210000;  // + 10 x assignment + right side
inline constexpr int32_t DatabaseWrite = 250100;
inline constexpr int32_t DatabaseRead = 250101;
inline constexpr int32_t Case = 420000;
inline constexpr int32_t EndlessLoopEnd = 498000;
inline constexpr int32_t CountedLoopEnd = 498001;
}  // namespace FastCode

// Where the operands of the precompiled forms start in the jump targets.
// The jump targets of the forms whose operands are variable references: the condition's, the
// variable operation's and the fast database access's.
namespace PrecompiledLayout {
inline constexpr size_t ConditionTargets = 12;
inline constexpr size_t VariableTargets = 8;
inline constexpr size_t DatabaseTargets = 5;
}  // namespace PrecompiledLayout

constexpr bool IsConditionFastCode(int32_t code) { return code >= FastCode::Condition && code <= FastCode::Condition + 6; }

// The variable operation's fast forms, 10 x assignment + right side: the assignments 0 to 3 with
// the right sides 0 to 2, and the division 4 with 0 and 1.
constexpr bool IsVariableFastCode(int32_t code) {
  const int32_t form = code - FastCode::VariableOperation, a = form / 10, b = form % 10;
  return form >= 0 && (a < 4 ? b <= 2 : a == 4 && b <= 1);
}

// The fewest jump targets each fast form carries as the precompiler writes it; 0 for a code that
// is no fast code. The dispatcher runs a fast code only together with that data; a list read from
// a file never holds it, so a fast code read from a file is a command the player does not know.
constexpr size_t PrecompiledTargets(int32_t code) {
  switch (code) {
    case FastCode::CommentRun:
    case FastCode::LoopBreak:
    case FastCode::SkippedLoop:
    case FastCode::EndlessLoopEnd:
    case FastCode::CountedLoopEnd: return 1;
    case FastCode::LoopContinue:
    case FastCode::Case: return 2;
    case FastCode::DatabaseWrite:
    case FastCode::DatabaseRead: return PrecompiledLayout::DatabaseTargets;
    default: break;
  }
  if (IsConditionFastCode(code)) return PrecompiledLayout::ConditionTargets;
  if (IsVariableFastCode(code)) return PrecompiledLayout::VariableTargets;
  return 0;
}

// The fewest numbers of variable references each fast form carries (four per operand); 0 for the
// forms without operands.
constexpr size_t PrecompiledReferences(int32_t code) {
  if (code == FastCode::DatabaseWrite || code == FastCode::DatabaseRead || IsConditionFastCode(code))
    return 2 * BoundOperand::Size;
  if (IsVariableFastCode(code)) return 3 * BoundOperand::Size;
  return 0;
}

// Rewrites every common event of the global list; in test play a "ValWatch:" comment in any of
// them keeps all lists plain for the run. Running it again starts each list from its plain form.
void PrecompileCommonEvents();

// Puts a list back to its plain commands: those the precompiler rewrote, which carry its data.
void RestorePlainCommands(std::vector<EventCommand>& list);

// A jump to a label: its target and the steps that bring the loop stacks there (-1 pops a loop;
// otherwise the indent of a loop entered, with its counter).
struct LabelJump {
  bool found = false;
  int32_t target = 0;
  std::vector<std::pair<int32_t, int32_t>> steps;
};
// Finds the label of a jump at index jump: the first label with the text before the jump, else the
// first after it. labelText gives a label command's text as it is compared.
template <typename LabelText>
LabelJump FindLabelJump(const std::vector<EventCommand>& list, size_t jump, const std::string& label,
                        LabelText labelText);
// The loop commands, in every form.
bool IsLoopStart(int32_t code);
bool IsLoopEnd(int32_t code);

#include "CommonEventPrecompiler.inl"
