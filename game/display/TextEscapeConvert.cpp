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

// Walks the control codes of a text, handing each whole code to `code` and copying the other
// bytes; a cut code and what follows it are copied unchanged.
template <typename F>
std::string MapControlCodes(const std::string& text, F code) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t p = 0; p < text.size();) {
    if (text[p] != '\x01') {
      out.push_back(text[p++]);
      continue;
    }
    const size_t size = ControlCodeSize(text, p);
    if (size == 0) {
      out.append(text, p, std::string::npos);
      break;
    }
    code(out, std::string_view(text).substr(p, size));
    p += size;
  }
  return out;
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

std::string ControlCodesToEscapes(const std::string& text) {
  return MapControlCodes(text, [](std::string& out, std::string_view code) {
    const uint8_t length = static_cast<uint8_t>(code[1]);
    const uint8_t kind = code.size() > 2 ? static_cast<uint8_t>(code[2]) : 0;
    if (length == 2 && EscapeTextOf(kind)) {
      out += EscapeTextOf(kind);
    } else if (!(length == 5 && DroppedSixByteCode(kind))) {
      out.append(code);
    }
  });
}

std::string RestoreLiteralBackslashes(const std::string& text) {
  return MapControlCodes(text, [](std::string& out, std::string_view code) {
    if (code.size() == 3 && code[1] == '\x02' && code[2] == '\x01') {
      out.push_back('\\');
    } else {
      out.append(code);
    }
  });
}
