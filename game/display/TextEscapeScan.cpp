/*
 * Walks a UTF-8 text once from left to right and lists where its escapes stand, without expanding
 * them. Control codes and multi-byte characters are stepped over whole, so that their inner bytes
 * are not taken for escapes. Each branch of the loop moves on by at least one byte or leaves it.
 */
#include "game/display/TextEscape.h"

#include <algorithm>
#include <cstring>

#include "Source/Library/Main/VdChar.h"
#include "game/display/TextEscapeForms.h"

namespace {

// The letters that begin escape forms: a backslash before one of them that starts no complete
// form stays a plain backslash.
constexpr std::string_view kFormLetters = "!-.<>AENabcfimprsuvw^";

}  // namespace

// The byte after the marker counts itself and what follows it, but not the marker: a count of 5
// gives 6 bytes in all. The result is 0 when no code starts at p or the text ends inside it.
size_t ControlCodeSize(std::string_view text, size_t p) {
  if (p + 1 >= text.size() || text[p] != '\x01') return 0;
  // Without the unsigned cast a count of 128 or more could turn negative where char is signed.
  const size_t size = static_cast<size_t>(static_cast<unsigned char>(text[p + 1])) + 1;
  return p + size <= text.size() ? size : 0;
}

const EscapeForm* MatchEscapeForm(std::string_view text, size_t p, bool variablesOnly) {
  for (const EscapeForm& form : EscapeForms()) {
    const std::string_view shape = form.text;
    const size_t needed = shape.size() + (form.extraByte ? 1 : 0);
    // The length test must come first, because compare throws when p lies past the end. "\v[" at
    // the very end of a text fails here, as it needs a fourth byte.
    if (p + needed > text.size() || text.compare(p, shape.size(), shape) != 0) continue;
    if (variablesOnly && !form.readsVariables) return nullptr;
    return &form;
  }
  return nullptr;
}

EscapeList FindEscapePositions(std::string_view text, bool variablesOnly) {
  EscapeList list;
  // The three lists grow together, so one index describes one escape in all of them.
  auto record = [&list](size_t p, EscapeKind kind, uint8_t digit = 0) {
    list.positions.push_back(p);
    list.kinds.push_back(kind);
    list.digits.push_back(digit);
  };
  size_t p = 0;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '\x01') {
      const size_t size = ControlCodeSize(text, p);
      if (size == 0) break;  // a cut code ends the text
      p += size;
    } else if (c == '\r') {
      if (!variablesOnly) record(p, EscapeKind::CarriageReturn);
      ++p;
    } else if (c == '<') {
      // strchr also finds the terminating zero of "LCR", so a zero byte between the brackets has
      // to be ruled out separately.
      if (p + 2 < text.size() && text[p + 2] == '>' && std::strchr("LCR", text[p + 1]) && text[p + 1] != '\0') {
        if (!variablesOnly)
          record(p, text[p + 1] == 'L' ? EscapeKind::AlignLeft
                    : text[p + 1] == 'C' ? EscapeKind::AlignCentre
                                         : EscapeKind::AlignRight);
        p += 3;
      } else {
        ++p;
      }
    } else if (c == '\\') {
      if (p + 1 < text.size() && text[p + 1] == '\\') {
        if (!variablesOnly) record(p, EscapeKind::LiteralBackslash);
        // Both backslashes are passed in either mode, so the second cannot begin a form.
        p += 2;
        continue;
      }
      const char next = p + 1 < text.size() ? text[p + 1] : '\0';
      if (const EscapeForm* form = MatchEscapeForm(text, p, variablesOnly)) {
        record(p, form->kind, form->digit);
      } else if (p + 1 >= text.size() || kFormLetters.find(next) == std::string_view::npos) {
        if (!variablesOnly) record(p, EscapeKind::Unlisted);
      }
      // Only the backslash is passed, so arguments are scanned too: "\c[\v[3]]" records positions
      // 0 and 3.
      ++p;
    } else {
      // At least one byte guarantees progress, and the cap below keeps p within a text cut inside
      // a character.
      const size_t bytes = static_cast<size_t>(std::max(1, VaDed::GetCharByteCount(65001, text.data() + p)));
      p += std::min(bytes, text.size() - p);
    }
  }
  return list;
}
