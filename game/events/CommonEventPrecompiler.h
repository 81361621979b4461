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
namespace PrecompiledLayout {
inline constexpr size_t ConditionOperands = 12;
inline constexpr size_t VariableOperands = 8;
inline constexpr size_t DatabaseOperands = 5;
}  // namespace PrecompiledLayout

// Whether a code is one of the fast codes.
bool IsFastCode(int32_t code);
// Whether a command holds a fast code together with the data the precompiler wrote for it: the
// only form in which the dispatcher runs a fast code. A list read from a file never holds that
// data, so a fast code read from a file is a command the player does not know.
bool CarriesPrecompiledForm(const EventCommand& c);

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
