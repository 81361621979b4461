/*
 * Passes the game's font calls on to the library and keeps an optional record of drawn texts.
 * Drawing, measuring, creating and deleting are skipped while the font module is not initialised,
 * whereas the default font's settings are passed on regardless. Recording comes before that check,
 * so texts can be read back even when nothing reaches the screen.
 */
#include "GameFont.h"

#include "Source/Library/Main/VdChar.h"

namespace {

// Draws and measures need the font module, which runs while the graphics system does.
bool FontsRunning() { return VaDed::FontModule.initialised != 0; }

void Record(int x, int y, const std::string& text, uint32_t color) {
  if (RecordDrawnTexts) DrawnTexts.push_back({x, y, text, color});
}

}  // namespace

// The library holds the face as wide text, so it is converted to UTF-8 here. The result can be
// handed to SetGameDefaultFont later to put the same face, size, type and thickness back.
DefaultFontSettings GameDefaultFont() {
  DefaultFontSettings settings;
  char face[1024] = {};
  VaDed::ConvertText(VaDed::FontDefaults.face, -1, VaDed::GetWideCodePage(), face, sizeof(face), VaDed::kCodePageUtf8);
  settings.face = face;
  settings.size = VaDed::FontDefaults.size;
  settings.type = VaDed::FontDefaults.type;
  settings.thickness = VaDed::FontDefaults.thickness;
  return settings;
}

void SetGameDefaultFont(const DefaultFontSettings& settings) {
  Font_SetDefaultFace(settings.face);
  Font_SetDefaultSize(settings.size);
  Font_SetDefaultType(settings.type);
  Font_SetDefaultThickness(settings.thickness);
}

// The face is set in the character set the default font already has, so that only the face
// decides whether the font is made again.
void Font_SetDefaultFace(const std::string& face) {
  VaDed::Font_SetDefaultFace(face.c_str(), VaDed::FontDefaults.charSet);
}
void Font_SetDefaultSize(int size) { VaDed::Font_SetDefaultSize(size); }
void Font_SetDefaultType(int type) { VaDed::Font_SetDefaultType(type); }
void Font_SetDefaultThickness(int thickness) { VaDed::Font_SetDefaultThickness(thickness); }

// A width of 0 means the fonts are not running as well as an empty result, so a layout made then
// has no real measurements.
int Font_GetTextWidthDefault(const std::string& text) {
  return FontsRunning() ? VaDed::Font_GetTextWidthDefault(text.c_str(), -1, 0) : 0;
}

void Font_DrawText(int x, int y, const std::string& text, uint32_t color, uint32_t edgeColor) {
  Record(x, y, text, color);
  if (FontsRunning()) VaDed::Font_DrawText(x, y, text.c_str(), color, edgeColor);
}

int Font_Create(const std::string& face, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                int reuseHandle) {
  // No font was made, so -1 is returned in place of a handle.
  if (!FontsRunning()) return -1;
  return VaDed::Font_Create(face.c_str(), size, thickness, type, charSet, edgeSize, italic, reuseHandle);
}

void Font_Delete(int font) {
  if (FontsRunning()) VaDed::Font_Delete(font);
}

void Font_DrawTextWithHandle(int x, int y, const std::string& text, uint32_t color, int font) {
  Record(x, y, text, color);
  if (FontsRunning()) VaDed::Font_DrawTextWithHandle(x, y, text.c_str(), color, font, 0, 0);
}

int Font_GetTextWidth(const std::string& text, int font) {
  return FontsRunning() ? VaDed::Font_GetTextWidth(text.c_str(), -1, font, 0) : 0;
}
