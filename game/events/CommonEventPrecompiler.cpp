#include "CommonEventPrecompiler.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "BoundOperand.h"
#include "CommandCodes.h"
#include "Source/Library/Main/VdSystem.h"
#include "Source/Library/Main/Windows/VdWindow.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/VariableStore.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

namespace Code = ::CommandCode;

// Common events between two pumps of the window messages.
constexpr size_t PumpInterval = 40;
using PrecompiledLayout::ConditionTargets;
using PrecompiledLayout::VariableTargets;
constexpr int MaxPrecompiledConditions = 4;
constexpr int MaxCases = 6;



bool IsLiteral(int32_t argument) { return argument < VariableId::MapSelf; }

// Codes that the precompiler turns back into the plain variable operation wherever it meets them,
// before it looks at the command afresh (the conditions' are the condition fast codes).
bool IsVariableFastFamily(int32_t code) {
  const int32_t form = code - FastCode::VariableOperation;
  return form >= 0 && form <= 43 && form % 10 <= 3;
}

// The plain code a fast code stands for; 0 for a code that is not a fast code.
int32_t PlainCode(const EventCommand& c) {
  const int32_t code = c.Code();
  switch (code) {
    case FastCode::CommentRun: return c.jumpTargets.size() > 1 ? c.jumpTargets[1] : Code::Comment;
    case FastCode::LoopBreak: return Code::LoopBreak;
    case FastCode::LoopContinue: return Code::LoopContinue;
    case FastCode::SkippedLoop: return Code::CountedLoop;
    case FastCode::DatabaseWrite:
    case FastCode::DatabaseRead: return Code::Database;
    case FastCode::Case: return Code::SecondCase;
    case FastCode::EndlessLoopEnd:
    case FastCode::CountedLoopEnd: return Code::LoopEnd;
    default: break;
  }
  if (IsConditionFastCode(code)) return Code::NumberCondition;
  if (IsVariableFastFamily(code)) return Code::VariableOperation;
  return 0;
}

// The next command after index at the same indent; -1 when the list has none.
int32_t NextAtIndent(const std::vector<EventCommand>& list, size_t index) {
  for (size_t i = index + 1; i < list.size(); ++i)
    if (list[i].indent == list[index].indent) return static_cast<int32_t>(i);
  return -1;
}

// The label jumps of one list, answered without a scan of the list per jump: the first label of
// each text, and the loops open at every command as nodes of one tree (a loop start opens a child
// of the loop open before it, a loop end goes back to the parent). The loop steps of a jump are
// then the tree path between the two places: the loops left, innermost first, then the loops
// entered, outermost first. A loop entered and left again on the way cancels out, so this is the
// same change of the loop stacks the scan's steps make, without their repeats.
class LabelJumpIndex {
 public:
  // A jump needing more steps than this is left to the jump command.
  static constexpr size_t MaxSteps = 64;

  explicit LabelJumpIndex(const std::vector<EventCommand>& list) : nodeAt_(list.size()), rootEndsBefore_(list.size()) {
    nodes_.push_back(Node{});
    int32_t node = 0;
    int32_t rootEnds = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const EventCommand& c = list[i];
      nodeAt_[i] = node;
      rootEndsBefore_[i] = rootEnds;
      const int32_t code = c.Code();
      if (code == Code::Label) {
        firstLabel_.try_emplace(c.textArguments.empty() ? std::string() : c.textArguments[0], static_cast<int32_t>(i));
      } else if (IsLoopStart(code)) {
        nodes_.push_back(Node{node, c.indent, code == Code::EndlessLoop, nodes_[static_cast<size_t>(node)].depth + 1});
        node = static_cast<int32_t>(nodes_.size() - 1);
      } else if (IsLoopEnd(code)) {
        if (node == 0) ++rootEnds;
        else node = nodes_[static_cast<size_t>(node)].parent;
      }
    }
  }

  // The jump at index jump to the first label with this text; not found when there is none or
  // the steps would be too many.
  LabelJump Find(size_t jump, const std::string& label) const {
    const auto found = firstLabel_.find(label);
    if (found == firstLabel_.end() || jump >= nodeAt_.size()) return {};
    const auto target = static_cast<size_t>(found->second);
    int32_t from = nodeAt_[jump], to = nodeAt_[target];
    // Going forward, a loop end with no loop open still pops the interpreter's stacks.
    int64_t pops = target > jump ? rootEndsBefore_[target] - rootEndsBefore_[jump] : 0;
    std::vector<int32_t> entered;
    while (from != to) {
      if (static_cast<size_t>(pops) + entered.size() > MaxSteps) return {};
      const Node& a = nodes_[static_cast<size_t>(from)];
      const Node& b = nodes_[static_cast<size_t>(to)];
      if (a.depth >= b.depth) {
        ++pops;
        from = a.parent;
      } else {
        entered.push_back(to);
        to = b.parent;
      }
    }
    if (static_cast<size_t>(pops) + entered.size() > MaxSteps) return {};
    LabelJump result;
    result.found = true;
    result.target = static_cast<int32_t>(target);
    result.steps.assign(static_cast<size_t>(pops), {-1, -1});
    for (auto at = entered.rbegin(); at != entered.rend(); ++at) {
      const Node& loop = nodes_[static_cast<size_t>(*at)];
      result.steps.emplace_back(loop.indent, loop.endless ? EndlessLoopCount : 0);
    }
    return result;
  }

 private:
  static constexpr int32_t EndlessLoopCount = 2000000000;
  struct Node {
    int32_t parent = -1;
    int32_t indent = 0;
    bool endless = false;
    int32_t depth = 0;
  };
  std::vector<Node> nodes_;
  std::vector<int32_t> nodeAt_;
  std::vector<int32_t> rootEndsBefore_;
  std::unordered_map<std::string, int32_t> firstLabel_;
};

class ListPrecompiler {
 public:
  ListPrecompiler(std::vector<EventCommand>& list, int32_t eventIndex, bool testPlay)
      : list_(list), eventIndex_(eventIndex), testPlay_(testPlay) {}

  void Run() {
    RestorePlainCommands(list_);
    CommentRuns();
    if (LoopsPairUp()) {
      LoopStarts();
      LoopEnds();
    }
    for (size_t i = 0; i < list_.size(); ++i) Command(i);
  }

 private:
  bool InCommentRun(const EventCommand& c) const {
    const int32_t code = c.Code();
    if (code == Code::Comment || code == FastCode::CommentRun) return true;
    if (testPlay_) return false;
    // A message-box comment acts, so a run of comments never jumps over it.
    if (code == Code::DebugComment) return c.textArguments.empty() || !c.textArguments[0].starts_with("MessageBox:");
    return code == Code::ClearDebugText;
  }

  void CommentRuns() {
    size_t start = 0, length = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
      if (InCommentRun(list_[i])) {
        if (length++ == 0) start = i;
        continue;
      }
      if (length >= 2) {
        EventCommand& first = list_[start];
        const int32_t original = first.Code();
        first.SetCode(FastCode::CommentRun);
        first.jumpTargets = {static_cast<int32_t>(i - 1), original};
      }
      length = 0;
    }
  }

  // The loop rewrites assume that every loop start has its loop end at the same indent, nested
  // properly; a list that breaks this keeps its plain loop commands.
  bool LoopsPairUp() const {
    std::vector<size_t> open;
    for (size_t i = 0; i < list_.size(); ++i) {
      const int32_t code = list_[i].Code();
      if (IsLoopStart(code)) {
        open.push_back(i);
      } else if (IsLoopEnd(code)) {
        if (open.empty() || list_[open.back()].indent != list_[i].indent) return false;
        open.pop_back();
      }
    }
    return open.empty();
  }

  void LoopStarts() {
    std::vector<int32_t> starts{-1};
    for (size_t i = 0; i < list_.size(); ++i) {
      EventCommand& c = list_[i];
      const int32_t code = c.Code();
      if (IsLoopStart(code)) {
        starts.push_back(static_cast<int32_t>(i));
      } else if (IsLoopEnd(code)) {
        if (starts.size() > 1) starts.pop_back();
      } else if (code == Code::LoopContinue && starts.back() != -1) {
        c.SetCode(FastCode::LoopContinue);
        c.jumpTargets = {starts.back(), 0};
      }
    }
  }

  void LoopEnds() {
    std::vector<int32_t> ends{-1};
    auto popEnd = [&ends]() {
      const int32_t end = ends.back();
      if (ends.size() > 1) ends.pop_back();
      return end;
    };
    for (size_t n = list_.size(); n-- > 0;) {
      EventCommand& c = list_[n];
      const auto i = static_cast<int32_t>(n);
      switch (c.Code()) {
        case Code::LoopEnd:
        case FastCode::EndlessLoopEnd:
        case FastCode::CountedLoopEnd:
          ends.push_back(i);
          break;
        case Code::LoopBreak:
          if (ends.back() != -1) {
            c.SetCode(FastCode::LoopBreak);
            c.jumpTargets = {ends.back()};
          }
          break;
        case Code::EndlessLoop:
          if (const int32_t end = popEnd(); end != -1) {
            list_[static_cast<size_t>(end)].SetCode(FastCode::EndlessLoopEnd);
            list_[static_cast<size_t>(end)].jumpTargets = {i};
          }
          break;
        case Code::CountedLoop:
        case FastCode::SkippedLoop:
          if (Argument(c, 1) == 0 && ends.back() != -1) {
            c.SetCode(FastCode::SkippedLoop);
            c.jumpTargets = {ends.back()};
          }
          if (const int32_t end = popEnd(); end != -1) {
            list_[static_cast<size_t>(end)].SetCode(FastCode::CountedLoopEnd);
            list_[static_cast<size_t>(end)].jumpTargets = {i};
          }
          break;
        case FastCode::LoopContinue:
          if (ends.back() != -1 && c.jumpTargets.size() >= 2) {
            c.jumpTargets[1] = ends.back();
          } else {
            c.SetCode(Code::LoopContinue);
            c.jumpTargets.clear();
          }
          break;
        default:
          break;
      }
    }
  }

  void Command(size_t i) {
    EventCommand& c = list_[i];
    switch (c.Code()) {
      case Code::DebugComment:
        if (!testPlay_ && !c.textArguments.empty() && !c.textArguments[0].starts_with("MessageBox:"))
          c.SetCode(Code::Comment);
        break;
      case Code::LabelJump: Label(i); break;
      case Code::Database: DatabaseCommand(c); break;
      case Code::Case:
      case Code::SecondCase:
        if (c.jumpTargets.empty()) {
          const int32_t next = NextAtIndent(list_, i);
          if (next < 0) break;
          c.jumpTargets = {1, next};
          if (c.Code() == Code::SecondCase) c.SetCode(FastCode::Case);
        }
        break;
      case Code::NumberCondition: Condition(i); break;
      case Code::VariableOperation: Variable(c); break;
      default:
        if (IsConditionFastCode(c.Code())) {
          c.SetCode(Code::NumberCondition);
          Condition(i);
        } else if (IsVariableFastFamily(c.Code())) {
          c.SetCode(Code::VariableOperation);
          Variable(c);
        }
        break;
    }
  }

  void Label(size_t i) {
    EventCommand& c = list_[i];
    const std::string label = c.textArguments.empty() ? std::string() : c.textArguments[0];
    // A label with escape codes is found at run time, once the codes are expanded.
    if (label.find('\\') != std::string::npos) return;
    if (!labels_) labels_.emplace(list_);
    const LabelJump jump = labels_->Find(i, label);
    if (!jump.found) return;
    c.jumpTargets = {1, jump.target, static_cast<int32_t>(jump.steps.size())};
    for (const auto& [value, counter] : jump.steps) {
      c.jumpTargets.push_back(value);
      c.jumpTargets.push_back(counter);
    }
  }

  // A name's number in a name index; -1 when the index does not hold it.
  static int32_t NumberOf(const std::unordered_map<std::string, int32_t>& names, const std::string& name) {
    const auto at = names.find(name);
    return at == names.end() ? -1 : at->second;
  }

  void DatabaseCommand(EventCommand& c) {
    if (c.intArguments.size() < 5) return;
    std::vector<int32_t>& a = c.intArguments;
    const int32_t selector = (a[4] >> 8) & 0xF;
    Database* db = DatabaseOfSelector(selector);
    if (!db) return;
    const DatabaseNames& names = DatabaseNameIndex[static_cast<size_t>(selector)];
    auto typeExists = [db](int32_t type) { return type >= 0 && type < static_cast<int32_t>(db->types.size()); };
    const std::vector<std::string>& texts = c.textArguments;
    if ((a[4] & 0xF0000) != 0 && texts.size() >= 2 && (a[4] & 0x10000) != 0) {
      if (const int32_t found = NumberOf(names.types, texts[1]); found >= 0) {
        a[1] = found;
        if (Argument(c, 2) != -3 && Argument(c, 3) != -3) a[4] &= ~0x10000;
      }
    }
    if (a[1] >= 0 && a[1] < VariableId::MapSelf && texts.size() >= 2) {
      const auto type = static_cast<size_t>(a[1]);
      if ((a[4] & 0x20000) != 0 && selector != 0 && typeExists(a[1]) && texts.size() > 2 && a.size() > 2 &&
          type < names.data.size()) {
        if (const int32_t found = NumberOf(names.data[type], texts[2]); found >= 0) {
          a[2] = found;
          if (Argument(c, 3) != -3) a[4] &= ~0x20000;
        }
      }
      if ((a[4] & 0x40000) != 0 && typeExists(a[1]) && texts.size() > 3 && a.size() > 3 && type < names.fields.size()) {
        if (const int32_t found = NumberOf(names.fields[type], texts[3]); found >= 0) {
          a[3] = found;
          if (Argument(c, 2) != -3) a[4] &= ~0x40000;
        }
      }
    }

    // The fast form only for a number cell given by literal type and field, with every name found.
    if (a.size() < 6) return;
    const int32_t direction = (a[4] >> 12) & 0xF;
    if (direction > 1 || (a[4] & 0xF) != 0 || (a[4] & 0xF0000) != 0) return;
    if (!IsNumericVariableId(a[5]) || a[5] >= VariableId::UserDbCell) return;
    if (a[1] < 0 || a[2] < 0 || a[3] < 0 || a[1] >= VariableId::MapSelf || a[3] >= VariableId::MapSelf) return;
    if (!typeExists(a[1])) return;
    const DatabaseTypeTable& table = db->types[static_cast<size_t>(a[1])];
    if (a[3] >= static_cast<int32_t>(table.valueCodes.size())) return;
    const int32_t code = table.valueCodes[static_cast<size_t>(a[3])];
    if (!IsNumberCode(code)) return;

    std::vector<int32_t> targets{1, code - 1000, (a[4] >> 4) & 0xF, direction,
                                 IsLiteral(a[2]) && a[2] < static_cast<int32_t>(table.entries.size()) && selector != 0};
    std::vector<int32_t> references;
    if (!Operand(references, a[2]) || !Operand(references, a[5])) return;
    c.jumpTargets = std::move(targets);
    c.variableReferences = std::move(references);
    c.SetCode(FastCode::DatabaseWrite + direction);
  }

  // A literal argument, or the cell its variable names.
  bool Operand(std::vector<int32_t>& targets, int32_t argument) const {
    if (IsLiteral(argument)) {
      BoundOperand::AppendLiteral(targets, argument);
      return true;
    }
    return BoundOperand::AppendVariable(targets, argument, eventIndex_);
  }

  // The cases of a precompiled condition must be exactly those the plain command enters: case 1
  // to n in order, then at most one else of branch 0, then the branch end.
  bool CasesFollow(size_t condition, int n, std::vector<int32_t>& cases, int32_t& elseOrEnd, int32_t& end) const {
    const uint8_t indent = list_[condition].indent;
    int32_t expected = 1;
    elseOrEnd = -1;
    for (size_t i = condition + 1; i < list_.size(); ++i) {
      const EventCommand& c = list_[i];
      if (c.indent != indent) continue;
      const int32_t code = c.Code();
      if (code == Code::BranchEnd) {
        end = static_cast<int32_t>(i);
        if (elseOrEnd < 0) elseOrEnd = end;
        return expected == n + 1;
      }
      if (code == Code::Case && elseOrEnd < 0 && Argument(c, 1) == expected && expected <= n) {
        cases.push_back(static_cast<int32_t>(i));
        ++expected;
      } else if (code == Code::SecondCase && elseOrEnd < 0 && Argument(c, 1) == 0) {
        elseOrEnd = static_cast<int32_t>(i);
      } else {
        return false;
      }
      if (cases.size() + (elseOrEnd >= 0) >= MaxCases) return false;
    }
    return false;
  }

  void Condition(size_t i) {
    EventCommand& c = list_[i];
    const int n = Argument(c, 1) & 0xF;
    if (n > MaxPrecompiledConditions || c.intArguments.size() < static_cast<size_t>(2 + 3 * n)) return;
    std::vector<int32_t> targets(ConditionTargets, 0);
    std::vector<int32_t> references;
    targets[1] = n;
    for (int k = 0; k < n; ++k) {
      const int32_t left = Argument(c, static_cast<size_t>(2 + 3 * k));
      const int32_t right = Argument(c, static_cast<size_t>(3 + 3 * k));
      const int32_t flags = Argument(c, static_cast<size_t>(4 + 3 * k));
      const int32_t op = flags & 0xF;
      // An operator above 6 never holds; the plain command then enters branch 0's case.
      if (op > 6 || left >= VariableId::VariantDbCell) return;
      if (!BoundOperand::AppendVariable(references, left, eventIndex_)) return;
      if ((flags & 0x10) != 0 || IsLiteral(right)) BoundOperand::AppendLiteral(references, right);
      else if (!BoundOperand::AppendVariable(references, right, eventIndex_)) return;
      targets[static_cast<size_t>(2 + k)] = op;
    }
    std::vector<int32_t> cases;
    int32_t elseOrEnd = -1, end = -1;
    if (!CasesFollow(i, n, cases, elseOrEnd, end)) return;
    for (size_t k = 0; k < cases.size(); ++k) targets[6 + k] = cases[k];
    targets[10] = elseOrEnd;
    targets[0] = 1;
    for (int32_t at : cases) list_[static_cast<size_t>(at)].jumpTargets = {2, end};
    if (elseOrEnd != end) list_[static_cast<size_t>(elseOrEnd)].jumpTargets = {2, end};
    c.jumpTargets = std::move(targets);
    c.variableReferences = std::move(references);
    if (n == 1) c.SetCode(FastCode::Condition + c.jumpTargets[2]);
  }

  void Variable(EventCommand& c) {
    if (c.intArguments.size() < 5) return;
    const int32_t target = c.intArguments[1], o1 = c.intArguments[2], o2 = c.intArguments[3];
    const int32_t flags = c.intArguments[4];
    if (target == VariableId::VariantDbCell || (flags & 0x100FF) != 0) return;
    if (!IsNumericVariableId(o1) || !IsNumericVariableId(o2)) return;
    if (o1 >= VariableId::UserDbCell || o2 >= VariableId::UserDbCell) return;
    std::vector<int32_t> targets(VariableTargets, 0);
    std::vector<int32_t> references;
    if (!BoundOperand::AppendVariable(references, target, eventIndex_)) return;
    if (!Operand(references, o1) || !Operand(references, o2)) return;
    const int32_t a = (flags >> 8) & 0xF, b = (flags >> 12) & 0xF;
    targets[1] = a;
    targets[2] = b;
    targets[0] = (b == 0 || b == 1) && o2 == 0 ? 2 : 1;
    c.jumpTargets = std::move(targets);
    c.variableReferences = std::move(references);
    if (a < 4 && b < 3) {
      c.SetCode(FastCode::VariableOperation + 10 * a + b);
    } else if (a == 4 && IsLiteral(o1) && IsLiteral(o2) &&
               ((b == 0 && int64_t{o1} + o2 != 0) || (b == 1 && int64_t{o1} - o2 != 0))) {
      c.SetCode(FastCode::VariableOperation + 40 + b);
    }
  }

  std::vector<EventCommand>& list_;
  int32_t eventIndex_;
  bool testPlay_;
  // Built when the list's first label jump is met; the passes before it are done by then.
  std::optional<LabelJumpIndex> labels_;
};

bool HasValWatch(const std::vector<EventCommand>& list) {
  for (const EventCommand& c : list)
    if (c.Code() == 106 && !c.textArguments.empty() && c.textArguments[0].starts_with("ValWatch:")) return true;
  return false;
}

}  // namespace

bool IsLoopStart(int32_t code) {
  return code == Code::EndlessLoop || code == Code::CountedLoop || code == FastCode::SkippedLoop;
}

bool IsLoopEnd(int32_t code) {
  return code == Code::LoopEnd || code == FastCode::EndlessLoopEnd || code == FastCode::CountedLoopEnd;
}

void RestorePlainCommands(std::vector<EventCommand>& list) {
  for (EventCommand& c : list) {
    if (c.jumpTargets.empty()) continue;
    if (const int32_t plain = PlainCode(c)) c.SetCode(plain);
    c.jumpTargets.clear();
    c.variableReferences.clear();
  }
}

void PrecompileCommonEvents() {
  const bool testPlay = TestPlayMode != 0;
  if (testPlay) {
    for (const CommonEvent& event : CommonEventList) {
      if (!HasValWatch(event.commands)) continue;
      // The variable watch logs the writes of the plain commands only.
      for (CommonEvent& each : CommonEventList) RestorePlainCommands(each.commands);
      VaDed::Win_SetTitle(MessageCatalog(L"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      VaDed::PumpMessages();
      VaDed::WaitMilliseconds(400);
      return;
    }
  }
  for (size_t i = 0; i < CommonEventList.size(); ++i) {
    if (i % PumpInterval == 0) VaDed::PumpMessages();
    ListPrecompiler(CommonEventList[i].commands, static_cast<int32_t>(i), testPlay).Run();
  }
}
