// Stand-in for the library's default font: the real one comes with the fonts module. It keeps
// the settings so that they can be looked at, and measures a text by its display width.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TextConvert.h"

struct DefaultFontSettings {
  std::string face;
  int size = 16, type = 0, thickness = 6;
};
inline DefaultFontSettings StandInDefaultFont;

inline void Font_SetDefaultFace(const std::string& face) { StandInDefaultFont.face = face; }
inline void Font_SetDefaultSize(int size) { StandInDefaultFont.size = size == -1 ? 16 : size; }
inline void Font_SetDefaultType(int type) { StandInDefaultFont.type = type; }
inline void Font_SetDefaultThickness(int thickness) { StandInDefaultFont.thickness = thickness == -1 ? 6 : thickness; }
// Half the font size for every half-width column.
inline int Font_GetTextWidthDefault(const std::string& text) {
  return CountTextDisplayWidth(text.c_str()) * StandInDefaultFont.size / 2;
}

// What the screens drew, kept while StandInRecordTexts is set so that tests can read it.
struct DrawnText {
  int x = 0, y = 0;
  std::string text;
  uint32_t color = 0;
};
inline bool StandInRecordTexts = false;
inline std::vector<DrawnText> StandInDrawnTexts;

inline void Font_DrawText(int x, int y, const std::string& text, uint32_t color, uint32_t edgeColor = 0) {
  if (StandInRecordTexts) StandInDrawnTexts.push_back({x, y, text, color});
}
inline int Font_Create(const std::string& face, int size, int thickness, int type, int charSet = -1, int edgeSize = -1,
                       int italic = 0, int reuseHandle = -1) {
  return size > 0 ? size : 16;
}
inline void Font_Delete(int font) {}
inline void Font_DrawTextWithHandle(int x, int y, const std::string& text, uint32_t color, int font) {
  Font_DrawText(x, y, text, color);
}
inline int Font_GetTextWidth(const std::string& text, int font) { return CountTextDisplayWidth(text.c_str()) * font / 2; }
