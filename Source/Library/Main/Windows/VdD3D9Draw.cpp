// The Direct3D 9 draw colour; the graph draw bodies live in VdD3D9GraphDraw.cpp and the shape
// bodies in VdD3D9Shape.cpp.
#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"

namespace VaDed {

void Graphics_D3D9_UpdateDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const uint32_t alpha = d.blendMode != 0 ? static_cast<uint32_t>(d.blendParam & 0xFF) : 255u;
  const uint32_t color = alpha << 24 | static_cast<uint32_t>(d.brightRed) << 16 |
                         static_cast<uint32_t>(d.brightGreen) << 8 | d.brightBlue;
  if (color != Graphics_D3D9_VertexBatch.drawColor) {
    FlushVertexBatch(0);
    Graphics_D3D9_VertexBatch.drawColor = color;
  }
}

}  // namespace VaDed
