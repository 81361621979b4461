// Operands of precompiled commands. A precompiled command keeps what each operand names, never
// its address: four numbers in the command's jump targets (the kind, two numbers that locate the
// cell, the plain variable ID), and every access finds the cell in the live store again. So no
// storage move can leave a precompiled command behind: a database type that grows, a CSV import,
// entries inserted or removed, a loaded save or a store reset change nothing for the command, and
// copies of commands (an interpreter's own list, a saved game state) stay valid. An operand whose
// cell no longer exists is read and written through the variable store, as the plain command would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EventInterpreter.h"
#include "game/data/VariableStore.h"

namespace BoundOperand {

inline constexpr int Size = 4;

enum Kind : int32_t {
  Literal = 0,       // value
  NumberSet = 1,     // set, slot
  CommonSelf = 2,    // common event, self number
  DatabaseCell = 3,  // database (0 user, 1 variant, 2 system)
};

// Appends the operand of a literal.
void AppendLiteral(std::vector<int32_t>& out, int32_t value);
// Appends the operand of a variable ID as the precompiled commands of the common event at index
// see it. False, appending nothing, when the ID names no number cell.
bool AppendVariable(std::vector<int32_t>& out, int32_t id, int32_t commonEventIndex);

// The cell of a database operand, or none.
int32_t* DatabaseCellOf(const int32_t* operand);

// The cell an operand names now, or none.
inline int32_t* CellOf(VariableStore& store, const int32_t* operand) {
  switch (operand[0]) {
    case NumberSet: {
      if (static_cast<uint32_t>(operand[1]) >= store.numberSets.size()) return nullptr;
      std::vector<int32_t>& set = store.numberSets[static_cast<size_t>(operand[1])];
      return static_cast<uint32_t>(operand[2]) < set.size() ? &set[static_cast<size_t>(operand[2])] : nullptr;
    }
    case CommonSelf: {
      std::vector<std::vector<int32_t>>& events = store.commonSelfNumbers;
      if (static_cast<uint32_t>(operand[1]) >= events.size()) return nullptr;
      std::vector<int32_t>& numbers = events[static_cast<size_t>(operand[1])];
      return static_cast<uint32_t>(operand[2]) < numbers.size() ? &numbers[static_cast<size_t>(operand[2])] : nullptr;
    }
    case DatabaseCell:
      return DatabaseCellOf(operand);
    default:
      return nullptr;
  }
}

inline int32_t Read(EventInterpreter& interpreter, VariableStore& store, const int32_t* operand) {
  if (operand[0] == Literal) return operand[1];
  if (const int32_t* cell = CellOf(store, operand)) return *cell;
  return interpreter.ResolveIntArgument(operand[3]);
}

// A literal cannot be written: the write is dropped, as the variable store drops a write to an ID
// below 1,000,000.
inline void Write(EventInterpreter& interpreter, VariableStore& store, const int32_t* operand, int32_t value) {
  if (operand[0] == Literal) return;
  if (int32_t* cell = CellOf(store, operand)) *cell = value;
  else interpreter.WriteIntVariableWatched(operand[3], value);
}

}  // namespace BoundOperand
