// The library's fonts as the game layer calls them: UTF-8 texts (the game's char code page),
// the default font's settings, and a record of what the screens drew, which tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Source/Library/Main/VdFont.h"

// The default font's settings as the game sets them; face in UTF-8.
struct DefaultFontSettings {
  std::string face;
  int size = 16, type = 0, thickness = 6;
};
DefaultFontSettings GameDefaultFont();
void SetGameDefaultFont(const DefaultFontSettings& settings);

// What the screens drew, kept while RecordDrawnTexts is set.
struct DrawnText {
  int x = 0, y = 0;
  std::string text;
  uint32_t color = 0;
};
inline bool RecordDrawnTexts = false;
inline std::vector<DrawnText> DrawnTexts;

void Font_SetDefaultFace(const std::string& face);
void Font_SetDefaultSize(int size);
void Font_SetDefaultType(int type);
void Font_SetDefaultThickness(int thickness);
int Font_GetTextWidthDefault(const std::string& text);
void Font_DrawText(int x, int y, const std::string& text, uint32_t color, uint32_t edgeColor = 0);
int Font_Create(const std::string& face, int size, int thickness, int type, int charSet = -1, int edgeSize = -1,
                int italic = 0, int reuseHandle = -1);
void Font_Delete(int font);
void Font_DrawTextWithHandle(int x, int y, const std::string& text, uint32_t color, int font);
int Font_GetTextWidth(const std::string& text, int font);
