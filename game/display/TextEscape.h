// Escapes in the texts of event commands ("\v[3]", "\c[2]", "<C>" ...) and the internal control
// codes they become: byte 01, a length byte L (the bytes after the 01), a kind byte, then L - 2
// argument bytes that are never 0, 1, 10 or 13. Expanded texts are stored in string variables and
// save files, so the byte layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The forms the interpreter's commands expand their texts in: plain (no flags), the message form
// (at-line, and wrapped in the message prefix and suffix, string system variables 26 and 27) and
// the file-name form (only the variable and database values).
enum class TextEscapeForm { Plain, Message, FileName };

struct TextEscapeOptions {
  bool variablesOnly = false;
  bool wrap = false;
  std::optional<std::string> prefix, suffix;
  bool atLine = false;
};

std::string ExpandTextEscapes(std::string text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                              const TextEscapeOptions& options);
std::string ExpandTextEscapes(const std::string& text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                              TextEscapeForm form);

// What a scan finds at a position.
enum class EscapeKind : uint8_t {
  CarriageReturn, LiteralBackslash, Unlisted, AlignLeft, AlignCentre, AlignRight,
  Pause, LetterAdjust, TimedWait, InstantOff, InstantOn, AntialiasOn, AntialiasOff, EdgeOn, EdgeOff,
  CloseRequest, XPosition, YPosition, LineStart, CommonSelf, Colour, EdgeColour, ShadowColour, VariantDb,
  FontSize, FontFace, SizeStep, Icon, Image, SecondIcon, SecondImage, IconSize, LineHeight, XMove, YMove,
  Picture, Ruby, StringVariable, SystemDb, MapSelf, ShadowOn, ShadowOff, TypingSpeed, LineSpacing,
  SystemNumber, SystemString, UserDb, NumberSet, Number, EdgeWidth,
};

struct EscapeList {
  std::vector<size_t> positions;
  std::vector<EscapeKind> kinds;
  // The digit of "\v1[" to "\v9[" per entry (0 for every other escape).
  std::vector<uint8_t> digits;
};
EscapeList FindEscapePositions(std::string_view text, bool variablesOnly);

// Texts saved before the control codes carried their length byte, brought to the current form.
std::string ReplaceControlCodePairs(const std::string& text);
// The second stage of the expansion alone: the image, shadow, ruby and alignment escapes of the
// text become their control codes; everything else, codes already there included, stays.
std::string ExpandSecondStageCodes(std::string text);
// The codes without arguments back as escape text, the literal backslash as "\", and the codes
// that only move or size things removed; other codes stay. For expanded texts used as file names
// or shown raw.
std::string ControlCodesToEscapes(const std::string& text);
// Literal-backslash codes back to backslashes, for the debug window and its log file.
std::string RestoreLiteralBackslashes(const std::string& text);

// The bytes of the control code at p (its length byte plus one), or 0 when p holds no 01 or the
// code does not lie wholly inside the text; a reader takes a cut code as the end of the text.
size_t ControlCodeSize(std::string_view text, size_t p);

// The file name of a picture by number, which "\pic[" inserts; the pictures hand it in ("<<NotFound>>"
// until then).
void SetTextEscapePictureNames(std::function<std::string(int32_t)> source);

// Argument encodings of the control codes.
inline void AppendTwoDigits(std::string& out, int v) {
  out.push_back(static_cast<char>(v / 64 + 14));
  out.push_back(static_cast<char>(v % 64 + 14));
}
inline void AppendThreeDigits(std::string& out, int v) {
  out.push_back(static_cast<char>(v / 4096 + 14));
  out.push_back(static_cast<char>(v / 64 % 64 + 14));
  out.push_back(static_cast<char>(v % 64 + 14));
}
inline int ReadTwoDigits(const unsigned char* b) { return (b[0] - 14) * 64 + (b[1] - 14); }
inline int ReadThreeDigits(const unsigned char* b) { return (b[0] - 14) * 4096 + (b[1] - 14) * 64 + (b[2] - 14); }

// Kind bytes of the control codes.
namespace ControlKind {
inline constexpr uint8_t LiteralBackslash = 1, Colour = 2, FontSize = 3, LineHeight = 4, EdgeOn = 5, EdgeOff = 6,
                         LetterAdjust = 7, Ruby = 9, InstantOff = 11, TypingSpeed = 12, TimedWait = 14, Pause = 15,
                         CloseRequest = 16, FontFace = 17, LineSpacing = 18, AlignLeft = 19, AlignCentre = 20,
                         AlignRight = 21, Icon = 22, Image = 23, XMove = 24, YMove = 25, AntialiasOn = 26,
                         AntialiasOff = 27, XPosition = 29, YPosition = 30, SecondIcon = 31, InstantOn = 32,
                         EdgeColour = 33, SecondImage = 34, EdgeWidth = 35, ShadowColour = 36, IconSize = 37,
                         LineStart = 38, SizeStep = 39, ShadowOn = 40, ShadowOff = 41;
}  // namespace ControlKind
