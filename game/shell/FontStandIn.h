// Stand-in for the library's default font: the real one comes with the fonts module. It keeps
// the settings so that they can be looked at, and measures a text by its display width.
#pragma once
#include <string>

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
