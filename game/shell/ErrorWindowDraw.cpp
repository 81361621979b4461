#include "ErrorWindow.h"
#include "GameFont.h"
#include "GraphicsCalls.h"

// A dark box across the screen, then the lines in white; the default font is already the one the
// window chose.
void DrawErrorWindow(const ErrorWindowLayout& layout) {
  Gfx_SetBlendMode(1, layout.alpha);
  Gfx_DrawRect(layout.left, layout.top, layout.right, layout.bottom,
               MakeColorCode(layout.red, layout.green, layout.blue), 1);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  for (const ErrorWindowText& text : layout.texts)
    Font_DrawText(text.x, text.y, text.text, static_cast<uint32_t>(MakeColorCode(255, 255, 255)), 0);
}
