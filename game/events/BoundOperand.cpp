/*
 * Translates variable IDs into the four-number operands of precompiled commands and finds database
 * cells from them again. Operands hold positions instead of pointers, so the lookup is repeated at
 * each access.
 */
#include "BoundOperand.h"

#include "game/data/Database.h"

namespace BoundOperand {

namespace {

bool InHalfOpenRange(int32_t id, int32_t low, int64_t highExclusive) { return id >= low && id < highExclusive; }

void Append(std::vector<int32_t>& out, int32_t kind, int32_t a, int32_t b, int32_t id) {
  out.insert(out.end(), {kind, a, b, id});
}

Database* DatabaseOf(int32_t which) {
  switch (which) {
    case 0: return &UserDB;
    case 1: return &VariantDB;
    case 2: return &SystemDB;
    default: return nullptr;
  }
}

constexpr int32_t Million = 1000000;

}  // namespace

void AppendLiteral(std::vector<int32_t>& out, int32_t value) { Append(out, Literal, value, 0, value); }

bool AppendVariable(std::vector<int32_t>& out, int32_t id, int32_t commonEventIndex) {
  // An ID the store cannot resolve is refused before anything is appended, so out keeps whole
  // operands.
  if (!LiveVariableStore().ResolveVariableSlot(id, commonEventIndex)) return false;
  if (InHalfOpenRange(id, VariableId::NumberSet, VariableId::String)) {
    // Taking the slot from the whole ID relies on NumberSet being a multiple of 100,000.
    Append(out, NumberSet, (id - VariableId::NumberSet) / 100000, id % 100000, id);
  } else if (InHalfOpenRange(id, VariableId::RunningCommonSelf, VariableId::RunningCommonSelf + 100)) {
    // The relative ID is fixed to this common event: index 12 and self number 7 give CommonSelf +
    // 1207.
    const auto plain = static_cast<int32_t>(VariableId::CommonSelf + int64_t{commonEventIndex} * 100 + id % 100);
    Append(out, CommonSelf, commonEventIndex, id % 100, plain);
  } else if (InHalfOpenRange(id, VariableId::CommonSelf, 16000000)) {
    Append(out, CommonSelf, (id - VariableId::CommonSelf) / 100, id % 100, id);
  } else if (InHalfOpenRange(id, VariableId::UserDbCell, VariableId::VariantDbCell)) {
    Append(out, DatabaseCell, 0, 0, id);
  } else if (InHalfOpenRange(id, VariableId::VariantDbCell, 1200000000)) {
    Append(out, DatabaseCell, 1, 0, id);
  } else if (InHalfOpenRange(id, VariableId::SystemDbCell, 1400000000)) {
    Append(out, DatabaseCell, 2, 0, id);
  } else {
    // An ID may resolve in the store and still belong to none of these number blocks.
    return false;
  }
  return true;
}

int32_t* DatabaseCellOf(const int32_t* operand) {
  Database* db = DatabaseOf(operand[1]);
  // This test must precede the use of Bases, which has entries for 0 to 2 only.
  if (!db) return nullptr;
  static constexpr int32_t Bases[3] = {VariableId::UserDbCell, VariableId::VariantDbCell, VariableId::SystemDbCell};
  // An offset of 3,012,345 splits into 3, 123 and 45 for NumberSlot.
  const int32_t cell = operand[3] - Bases[operand[1]];
  return db->NumberSlot(cell / Million, cell % Million / 100, cell % 100);
}

}  // namespace BoundOperand
