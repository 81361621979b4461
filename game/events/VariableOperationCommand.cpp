/*
 * Runs one variable operation: a right side is computed from two operands, combined with the
 * target's current value and stored. A command that carries bound operands takes a short path and
 * ends there; any other is decoded from its flags word and run once for each target of a range.
 * Both paths share VariableArithmetic, but the plain one can switch to doubles, which carry a
 * fraction from the right side into the assignment. A target that does not hold a number turns the
 * command into a text operation, which decodes the same command again from the start.
 */
#include <cmath>
#include <cstdlib>

#include "game/shell/TextConvert.h"
#include "BoundOperand.h"
#include "CommonEventPrecompiler.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "VariableArithmetic.h"
#include "VariableOperationFlags.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/events/CommandArgument.h"

namespace {

namespace Flag = VariableOperationFlag;
using VariableOperationFlag::ClampBound;

const char* const ErrorText = "<<ERROR>>";

// Cuts toward zero and keeps within the bound: 2.9 gives 2, -2.9 gives -2. Both tests are written
// negated so that a NaN fails the first one and gives the upper bound instead of reaching the
// cast, which has no defined result for it.
int32_t SaturateReal(double value) {
  if (!(value < static_cast<double>(VariableArithmetic::Bound))) return static_cast<int32_t>(VariableArithmetic::Bound);
  if (!(value > -static_cast<double>(VariableArithmetic::Bound))) return static_cast<int32_t>(-VariableArithmetic::Bound);
  return static_cast<int32_t>(value);
}

// Sums and quotients stay unrounded and unbounded here; RealAssign limits the result at the end. 7
// / 2 gives 3.5, so multiplying a target of 10 by it stores 35, where the integer form stores 30.
double RealRightSide(int32_t b, int32_t o1, int32_t o2) {
  switch (b) {
    case 0: return static_cast<double>(o1) + o2;
    case 1: return static_cast<double>(o1) - o2;
    case 2: return VariableArithmetic::Saturate(int64_t{o1} * o2);
    case 3: return static_cast<double>(o1) / (o2 == 0 ? 1 : o2);
    case 4: return VariableArithmetic::Remainder(o1, o2);
    case 5: return o1 & o2;
    default: return 0;
  }
}

bool RealAssign(int32_t a, int32_t x, double v, int32_t o1, int32_t o2, int32_t& result) {
  double r = 0;
  switch (a) {
    case 0: r = v; break;
    case 1: r = x + v; break;
    case 2: r = x - v; break;
    case 3: r = x * v; break;
    case 4: r = x / (v == 0 ? 1 : v); break;
    case 5: {
      // The divisor loses its fraction first: 3.5 divides as 3, and 0.5 becomes 0, which Remainder
      // counts as 1.
      const int32_t divisor = SaturateReal(v);
      r = VariableArithmetic::Remainder(x, divisor);
      break;
    }
    // The bounds store only a value that wins: a target they leave alone keeps what it holds, even
    // beyond the clamp.
    case 6:
      if (!(v > x)) return false;
      r = v;
      break;
    case 7:
      if (!(v < x)) return false;
      r = v;
      break;
    case 8: r = std::fabs(v); break;
    case 9: r = VariableArithmetic::Angle(o1, o2); break;
    case 10: r = std::trunc(std::sin(v * VariableArithmetic::Pi / 1800) * 1000); break;
    case 11: r = std::trunc(std::cos(v * VariableArithmetic::Pi / 1800) * 1000); break;
    default: return false;
  }
  result = SaturateReal(r);
  return true;
}

}  // namespace

void EventInterpreter::VariableOperationCommand() {
  const EventCommand& c = *currentCommand;
  const std::vector<int32_t>& jt = c.jumpTargets;
  // Entry 1 of jumpTargets is the assignment operator and entry 2 the right-side operator, so a
  // list that is not empty must hold at least three. The bound operands lie in the order target,
  // left, right.
  if (!jt.empty() && c.variableReferences.size() >= 3 * BoundOperand::Size) {
    VariableStore& store = LiveVariableStore();
    const int32_t* op = c.variableReferences.data();
    const int32_t x = BoundOperand::Read(*this, store, op);
    const int32_t o1 = BoundOperand::Read(*this, store, op + BoundOperand::Size);
    const int32_t o2 = BoundOperand::Read(*this, store, op + 2 * BoundOperand::Size);
    int32_t result = 0;
    if (VariableArithmetic::AssignPrecompiled(jt[1], x, VariableArithmetic::RightSide(jt[2], o1, o2), o1, o2, result)) BoundOperand::Write(*this, store, op, result);
    return;
  }

  const int32_t flags = Argument(c, 4);
  const int32_t a = (flags >> 8) & 0xF, b = (flags >> 12) & 0xF;
  // The count is the number of further targets: 3 covers four variables, and a negative one counts
  // as 0.
  const int32_t count = (flags & Flag::Range) != 0 && Argument(c, 5) >= 0 ? Argument(c, 5) : 0;
  // A 64-bit counter lets the loop end even for the largest count.
  for (int64_t k = 0; k <= count; ++k) {
    int32_t t = static_cast<int32_t>(Argument(c, 1) + k);
    if (Argument(c, 1) == VariableId::VariantDbCell)
      t = static_cast<int32_t>(int64_t{VariableId::VariantDbCell} + int64_t{ResolveIntArgument(Argument(c, 5))} * 1000000 +
                               int64_t{ResolveIntArgument(Argument(c, 6))} * 100 + ResolveIntArgument(Argument(c, 7)));
    const int32_t named = (flags & Flag::IndirectTarget) != 0 ? ResolveIntArgument(t) : t;
    // A range passes over targets that hold no number; only a single target goes on to the text
    // form.
    if (!IsNumericVariableId(named)) {
      if (count == 0) VariableOperationText();
      continue;
    }

    // With an indirect target this is still the address, checked and followed further down.
    int32_t x = ResolveIntArgument(t);
    auto operand = [&](int32_t argument, int32_t literalFlag) {
      if ((flags & literalFlag) != 0) return argument;
      if (IsNumericVariableId(argument)) return ResolveIntArgument(argument);
      return LeadingNumber(ResolveStringArgument(argument));
    };
    int32_t o1 = operand(Argument(c, 2), Flag::Literal1);
    int32_t o2 = operand(Argument(c, 3), Flag::Literal2);
    auto follow = [&](int32_t& value, const wchar_t* message) {
      if (value < VariableId::MapSelf) {
        ShowDataErrorWindow(FormatDataMessage(MessageCatalog(message), value), FormatErrorLocation(), "");
        return false;
      }
      value = IsNumericVariableId(value) ? ResolveIntArgument(value) : LeadingNumber(ResolveStringArgument(value));
      return true;
    };
    // Leaving here drops the rest of the range as well, while targets already written keep their
    // new values.
    if ((flags & Flag::Indirect1) != 0 &&
        !follow(o1, L"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"))
      return;
    if ((flags & Flag::Indirect2) != 0 &&
        !follow(o2, L"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"))
      return;
    int32_t target = t;
    if ((flags & Flag::IndirectTarget) != 0) {
      if (x < VariableId::MapSelf) {
        ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), x),
                            FormatErrorLocation(), "");
        return;
      }
      target = x;
      x = ResolveIntArgument(x);
    }
    EventsChanged = true;

    int32_t result = 0;
    const bool stores = (flags & Flag::Real) == 0 ? VariableArithmetic::Assign(a, x, VariableArithmetic::RightSide(b, o1, o2), o1, o2, result)
                                                  : RealAssign(a, x, RealRightSide(b, o1, o2), o1, o2, result);
    if (!stores) continue;
    if ((flags & Flag::Clamp) != 0) result = std::clamp(result, -ClampBound, ClampBound);
    WriteIntVariableWatched(target, result);
  }
}

// The text form: the target holds a text, built from the texts of the right side.
void EventInterpreter::VariableOperationText() {
  const EventCommand& c = *currentCommand;
  const int32_t flags = Argument(c, 4);
  const int32_t a = (flags >> 8) & 0xF, b = (flags >> 12) & 0xF;
  int32_t target = Argument(c, 1);
  if (target == VariableId::VariantDbCell)
    target = static_cast<int32_t>(int64_t{VariableId::VariantDbCell} + int64_t{ResolveIntArgument(Argument(c, 5))} * 1000000 +
                                  int64_t{ResolveIntArgument(Argument(c, 6))} * 100 + ResolveIntArgument(Argument(c, 7)));
  if ((flags & Flag::IndirectTarget) != 0) target = ResolveIntArgument(target);

  // Only operator 1 builds on the current text; every other one starts empty, so with both parts 0
  // the target is given an empty text.
  std::string text = a == 1 ? ResolveStringArgument(target) : std::string();
  int32_t p1 = Argument(c, 2), p2 = Argument(c, 3);
  if ((flags & Flag::Indirect1) != 0) p1 = ResolveIntArgument(p1);
  if ((flags & Flag::Indirect2) != 0) p2 = ResolveIntArgument(p2);
  if (p1 != 0) {
    if (IsNumericVariableId(p1) || (flags & Flag::Literal1) != 0) {
      ShowDataErrorWindow(MessageCatalog(L"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                          MessageCatalog(L"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), FormatErrorLocation());
      return;
    }
    if (const std::string part = ResolveStringArgument(p1); part != ErrorText) text += part;
  }
  // The second part joins only under the + operator and, unlike the first, is not tested for being
  // a number.
  if (b == 0 && p2 != 0)
    if (const std::string part = ResolveStringArgument(p2); part != ErrorText) text += part;
  WriteStringVariableWatched(target, ExpandTextEscapes(text, eventId, commonEventId, mapId, TextEscapeForm::Plain));
}
