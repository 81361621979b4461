// The string operation command (code 122): a text from a literal, a string variable or an
// indirectly named one, put through one operation (set, append, cut lines or characters, search
// and replace, special values, files, folder lists, Base64) and stored in a variable.
#include <string>

#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "StringOperationFiles.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ControlText.h"
#include "game/shell/TextConvert.h"
#include "game/events/CommandArgument.h"

namespace {

constexpr int32_t IndirectTarget = 1 << 4;
// For Set this bit strips the control codes; for Append it cuts the last character off the source
// instead of appending.
constexpr int32_t SecondForm = 1 << 18;

enum StringOperationKind : int32_t {
  Set = 0, Append = 1, FirstLine = 2, CutFirstLine = 3, CutFirstCharacter = 4, Special = 5, Output = 6,
  FolderList = 7, Remove = 8, Replace = 9, Before = 10, After = 11, Base64 = 14, Append2 = 15
};

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Every occurrence of what in text replaced by with, searching on behind each inserted text and
// never inside a control sequence; an empty search changes nothing.
std::string ReplaceInControlText(const std::string& text, const std::string& what, const std::string& with) {
  std::string out;
  int from = 0;
  // The search runs over the unchanged text, so replacing X by XX in "aXbX" gives "aXXbXX" and
  // ends. An empty search text would not move from forward: the loop relies on FindInControlText
  // returning a negative position for it.
  for (int at = FindInControlText(text, what, 0); at >= 0; at = FindInControlText(text, what, from)) {
    out.append(text, static_cast<size_t>(from), static_cast<size_t>(at - from));
    out += with;
    from = at + static_cast<int>(what.size());
  }
  out.append(text, static_cast<size_t>(from), std::string::npos);
  return out;
}

}  // namespace

// The bytes taken by the character or control sequence at a position, which must lie inside the
// text. A sequence is byte 1, then a count that includes itself: 01 02 01 takes 2 + 1 = 3 bytes.
// Any other unmatched lead byte counts as 1, and the result is capped at the text's end, so a loop
// stepping by it advances and stays in range.
size_t TextCharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  if (lead == 1 && at + 1 < text.size()) length = static_cast<unsigned char>(text[at + 1]) + size_t{1};
  else if ((lead & 0xE0) == 0xC0) length = 2;
  else if ((lead & 0xF0) == 0xE0) length = 3;
  else if ((lead & 0xF8) == 0xF0) length = 4;
  else if ((lead & 0xFC) == 0xF8) length = 5;
  else if ((lead & 0xFE) == 0xFC) length = 6;
  return std::min(length, text.size() - at);
}

// Tells which operations need the target's old value as p. Output is among them because the target
// holds the text to write while the source names the file; the cutting form of Append is not,
// since its result replaces the target.
bool StringOperationKeepsTarget(int32_t word) {
  const int32_t op = (word >> 8) & 0xF;
  return (op == Append && (word & SecondForm) == 0) || op == Output || op == Remove || op == Replace || op == Before ||
         op == After || op == Append2;
}

bool EventInterpreter::StringOperationCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 2), sourceKind = word & 0xF;
  const int32_t operand = Argument(c, 3);
  const int32_t target = (word & IndirectTarget) != 0 ? ResolveIntArgument(Argument(c, 1)) : Argument(c, 1);
  std::string s;
  if (sourceKind == 0) s = ExpandTextEscapes(TextArgument(c, 0), eventId, commonEventId, mapId, TextEscapeForm::Plain);
  else if (sourceKind == 1 || !IsNumericVariableId(operand)) s = ResolveStringArgument(operand);
  else s = ResolveStringArgument(ResolveIntArgument(operand));

  std::string p;
  // A number joins in as decimal text: 12 with "3" appended becomes "123" before it is turned back
  // into an integer.
  if (StringOperationKeepsTarget(word))
    p = IsNumericVariableId(target) ? std::to_string(ResolveIntArgument(target)) : ResolveStringArgument(target);
  RunStringOperation(target, std::move(s), std::move(p));
  return true;
}

// The result is p followed by s, so operations that edit p must clear s. An early return leaves
// the target unwritten.
void EventInterpreter::RunStringOperation(int32_t target, std::string s, std::string p) {
  const EventCommand& c = *currentCommand;
  const int32_t word = Argument(c, 2), sourceKind = word & 0xF, op = (word >> 8) & 0xF;
  const bool second = (word & SecondForm) != 0;
  const int32_t operand = Argument(c, 3);

  // The rest of a cut goes back to the source variable; literal and typed sources keep nothing.
  const auto writeBack = [&](const std::string& rest, bool byErrorText) {
    if (sourceKind != 1 && sourceKind != 2) return;
    int32_t id = operand;
    if (sourceKind == 2) {
      // The two tests differ by operation: one looks at the text the operand gives, the other at
      // the form of its ID.
      const bool holdsNumber = byErrorText ? ResolveStringArgument(operand) == "<<ERROR>>" : IsNumericVariableId(operand);
      if (holdsNumber) id = ResolveIntArgument(operand);
    }
    WriteStringVariableWatched(id, rest);
  };

  switch (op) {
    case Set:
      if (second) s = StripControlCodes(s);
      break;
    case Append:
      if (second) {
        size_t last = 0;
        // Characters differ in length, so the last one is found by walking from the front: "ab"
        // followed by 01 02 01 leaves "ab" as the rest and the whole sequence as s.
        for (size_t at = 0; at < s.size(); at += TextCharacterLength(s, at)) last = at;
        const std::string rest = s.substr(0, last);
        s = s.substr(last);
        writeBack(rest, true);
      }
      break;
    case FirstLine:
    case CutFirstLine: {
      s = WithoutCarriageReturns(std::move(s));
      const size_t lf = s.find('\n');
      // "a\nb\nc" gives "a" with "b\nc" left over. Without a line feed the whole text is the line
      // and CutFirstLine empties the source.
      const std::string rest = lf == std::string::npos ? std::string() : s.substr(lf + 1);
      if (lf != std::string::npos) s.resize(lf);
      if (op == CutFirstLine) writeBack(rest, false);
      break;
    }
    case CutFirstCharacter: {
      size_t length = 0;
      if (!s.empty()) {
        const auto lead = static_cast<unsigned char>(s[0]);
        // A continuation byte, 0xFE or 0xFF cannot start a character. One byte is cut all the
        // same, so repeated cuts still use up the text.
        if ((lead & 0xC0) == 0x80 || lead >= 0xFE) {
          ShowDataErrorWindow(
              MessageCatalog(L"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"), s,
              FormatErrorLocation());
          length = 1;
        } else {
          length = TextCharacterLength(s, 0);
        }
      }
      const std::string rest = s.substr(length);
      s.resize(length);
      writeBack(rest, true);
      break;
    }
    case Special: {
      std::optional<std::string> value = StringOperationSpecialOrFile(*this, s, c.intArguments.size() >= 5 ? Argument(c, 4) : 0);
      if (!value) return;
      s = std::move(*value);
      break;
    }
    case Output:
      WriteStringOperationFile(s, p, c.intArguments.size() >= 5 && Argument(c, 4) == 1);
      return;
    case FolderList: {
      std::optional<std::string> value = ListEventFolder(ControlCodesToEscapes(s));
      if (!value) return;
      s = std::move(*value);
      break;
    }
    case Remove:
      // Here s is the text searched for, and the outcome stays in p.
      p = ReplaceInControlText(p, s, "");
      s.clear();
      break;
    case Replace:
      p = ReplaceInControlText(p, s, ExpandTextEscapes(TextArgument(c, 1), eventId, commonEventId, mapId, TextEscapeForm::Plain));
      s.clear();
      break;
    case Before:
    case After: {
      s = WithoutCarriageReturns(std::move(s));
      // With p "a=b" and s "=", Before leaves "a" and After leaves "b". Carriage returns were
      // dropped from s only, not from p.
      const int at = FindInControlText(p, s, 0);
      if (at < 0) p = NotFoundText;
      else if (op == Before) p.resize(static_cast<size_t>(at));
      else p.erase(0, static_cast<size_t>(at) + s.size());
      s.clear();
      break;
    }
    case Base64: {
      std::optional<std::string> value = EventFileAsBase64(ControlCodesToEscapes(s));
      if (!value) return;
      s = std::move(*value);
      break;
    }
    default: break;  // 12 and 13 set, 15 appends
  }

  // Only s is expanded here, never the kept p. This write comes after any write-back, so if source
  // and target are the same variable, the cut piece is what remains.
  const std::string result = p + ExpandTextEscapes(s, eventId, commonEventId, mapId, TextEscapeForm::Plain);
  if (IsNumericVariableId(target)) WriteIntVariableWatched(target, LeadingNumber(result));
  else WriteStringVariableWatched(target, result);
}
