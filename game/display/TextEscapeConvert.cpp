#include <algorithm>
#include <array>
#include <cstring>

#include "game/display/TextEscape.h"

namespace {

// Kind byte of each old two-byte form and the length byte of its current form, in table order.
// The old kind 0x1F stood for the literal backslash.
struct OldForm {
  uint8_t oldKind, length, kind;
};
constexpr std::array<OldForm, 28> kOldForms = {{
    {0x01, 2, 0x01}, {0x02, 6, 0x02}, {0x11, 4, 0x11}, {0x03, 5, 0x03}, {0x04, 5, 0x04}, {0x05, 2, 0x05},
    {0x06, 2, 0x06}, {0x07, 3, 0x07}, {0x09, 2, 0x09}, {0x20, 2, 0x20}, {0x0B, 2, 0x0B}, {0x0C, 6, 0x0C},
    {0x0E, 2, 0x0E}, {0x0F, 2, 0x0F}, {0x10, 2, 0x10}, {0x12, 4, 0x12}, {0x13, 2, 0x13}, {0x14, 2, 0x14},
    {0x15, 2, 0x15}, {0x16, 5, 0x16}, {0x17, 2, 0x17}, {0x18, 5, 0x18}, {0x19, 5, 0x19}, {0x1A, 2, 0x1A},
    {0x1B, 2, 0x1B}, {0x1D, 5, 0x1D}, {0x1E, 5, 0x1E}, {0x1F, 2, 0x01},
}};

// The escape text of the argument-free codes that have one.
const char* EscapeTextOf(uint8_t kind) {
  switch (kind) {
    case ControlKind::LiteralBackslash: return "\\";
    case ControlKind::EdgeOn: return "\\E";
    case ControlKind::EdgeOff: return "\\N";
    case ControlKind::Ruby: return "\\r[";
    case ControlKind::InstantOff: return "\\<";
    case ControlKind::TimedWait: return "\\.";
    case ControlKind::Pause: return "\\!";
    case ControlKind::AlignLeft: return "<L>";
    case ControlKind::AlignCentre: return "<C>";
    case ControlKind::AlignRight: return "<R>";
    case ControlKind::Image: return "\\img[";
    case ControlKind::AntialiasOn: return "\\A+";
    case ControlKind::AntialiasOff: return "\\A-";
    case ControlKind::InstantOn: return "\\>";
    case ControlKind::SecondImage: return "\\imgS[";
    case ControlKind::ShadowOn: return "\\sh+";
    case ControlKind::ShadowOff: return "\\sh-";
    default: return nullptr;
  }
}

bool DroppedSixByteCode(uint8_t kind) {
  switch (kind) {
    case ControlKind::FontSize: case ControlKind::Icon: case ControlKind::XMove: case ControlKind::YMove:
    case ControlKind::XPosition: case ControlKind::YPosition: case ControlKind::SecondIcon:
    case ControlKind::EdgeColour: case ControlKind::EdgeWidth: case ControlKind::ShadowColour:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string ReplaceControlCodePairs(const std::string& text) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x01' || i + 1 >= out.size()) continue;
    const uint8_t old = static_cast<uint8_t>(out[i + 1]);
    for (const OldForm& form : kOldForms) {
      if (form.oldKind != old) continue;
      out.replace(i, 2, std::string{'\x01', static_cast<char>(form.length), static_cast<char>(form.kind)});
      i += form.length;
      break;
    }
  }
  return out;
}

// The pairs 01 02 and 01 05 are found wherever they stand, inside another code's bytes as well: a
// text built from raw bytes converts as its bytes read, not as its length bytes would walk it.
std::string ControlCodesToEscapes(const std::string& text) {
  if (text.find('\x01') == std::string::npos) return text;
  auto convertible = [](const std::string& t, size_t at) {
    return at + 2 < t.size() && t[at] == '\x01' && t[at + 1] == '\x02' && EscapeTextOf(static_cast<uint8_t>(t[at + 2]));
  };
  // Every argument-free code first, left to right (a replacement holds no byte 01, so it makes no
  // new pair).
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (convertible(text, i)) {
      plain += EscapeTextOf(static_cast<uint8_t>(text[i + 2]));
      i += 3;
    } else {
      plain.push_back(text[i++]);
    }
  }
  // Then the first six-byte value code goes, and the bytes that close up over it can make a new
  // argument-free code or a new value code, which go the same way; none can form further left.
  std::string out;
  out.reserve(plain.size());
  for (size_t j = 0; j < plain.size();) {
    if (!out.empty() && out.back() == '\x01' && j + 1 < plain.size()) {
      const uint8_t second = static_cast<uint8_t>(plain[j]), kind = static_cast<uint8_t>(plain[j + 1]);
      if (second == 0x02 && EscapeTextOf(kind)) {
        out.pop_back();
        out += EscapeTextOf(kind);
        j += 2;
        continue;
      }
      if (second == 0x05 && DroppedSixByteCode(kind) && j + 4 < plain.size()) {  // a cut code stays
        out.pop_back();
        j = std::min(j + 5, plain.size());
        continue;
      }
    }
    out.push_back(plain[j++]);
  }
  return out;
}

std::string RestoreLiteralBackslashes(const std::string& text) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (i + 2 < text.size() && text[i] == '\x01' && text[i + 1] == '\x02' && text[i + 2] == '\x01') {
      out.push_back('\\');
      i += 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}
