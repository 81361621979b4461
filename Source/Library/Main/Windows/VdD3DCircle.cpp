/*
 * Passes a circle, arguments unchanged, to the Direct3D 11 or Direct3D 9 drawing function that
 * GraphicsBackendKind selects, and answers -1 for other kinds.
 */
#include "VdD3DCircle.h"

#include "VdD3D11Draw2D.h"
#include "VdD3D9Draw.h"
#include "VdGraphicsBackend.h"

namespace VaDed {

int G_D3D_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_DrawCircle(x, y, radius, color, fill, adjustX, adjustY);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawCircle(x, y, radius, color, fill, adjustX, adjustY);
  return -1;
}

}  // namespace VaDed
