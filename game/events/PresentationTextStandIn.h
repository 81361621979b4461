// Stand-in for the game presentation's text expansion and the shell's control-text search: the
// real ones come with the game presentation and the shell's text functions. Until then texts are
// taken as they stand.
#pragma once
#include <cstdint>
#include <string>

// The forms of the first-stage expansion.
enum class TextEscapeForm { Plain, Message, FileName };

inline std::string ExpandTextEscapes(const std::string& text, int32_t mapEventId, int32_t commonEventId,
                                     int32_t mapId, TextEscapeForm form) {
  return text;
}

inline std::string ExpandSecondStageCodes(const std::string& text) { return text; }

// The byte position of the first occurrence of search at or after start that does not begin
// inside an internal control sequence (byte 1, a length byte L, L - 1 further bytes); -1 when
// there is none, and for an empty search text.
inline int FindInControlText(const std::string& text, const std::string& search, int start) {
  if (search.empty() || start < 0) return -1;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x01' && i + 1 < text.size()) {
      const auto length = static_cast<unsigned char>(text[i + 1]);
      i += length < 2 ? 2 : length + 1;
      continue;
    }
    if (i >= static_cast<size_t>(start) && text.compare(i, search.size(), search) == 0) return static_cast<int>(i);
    ++i;
  }
  return -1;
}
