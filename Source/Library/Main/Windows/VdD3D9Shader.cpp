// Shaders of the Direct3D 9 back end. The library's shader archive for this back end is not part
// of the program yet: the set-up reports no usable shaders, so every draw takes the texture-stage
// programs, which give the same pixels.
#include "VdD3D9State.h"
#include "VdGraphics.h"

namespace VaDed {

int Graphics_D3D9_SetupShaders() {
  GraphicsState.shadersAvailable = 0;
  return -1;
}

int Graphics_D3D9_ReleaseShaders() { return 0; }

void Graphics_D3D9_ShaderConstant_Reset() {}

}  // namespace VaDed
