// Shaders of the Direct3D 9 back end. The library's shader archive for this back end is not part
// of the program yet: the set-up reports no usable shaders, so every draw takes the texture-stage
// programs, which give the same pixels. The constant manager still keeps its base registers, so
// the device copies are valid whenever shaders arrive.
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"

namespace VaDed {

int Graphics_D3D9_SetupShaders() {
  GraphicsState.shadersAvailable = 0;
  return -1;
}

int Graphics_D3D9_ReleaseShaders() { return 0; }

void Graphics_D3D9_ShaderConstant_Reset() {
  D3D9ShaderConstantManager* m = &Graphics_D3D9_ShaderConstantManager;
  Graphics_D3D9_ShaderConstant_ResetManager(m);
  Graphics_D3D9_ShaderConstant_SelectAreas(m, 1);
  const float vertexBase[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelBase[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  Graphics_D3D9_ShaderConstant_Set(m, 0, 0, 0, vertexBase, 1, 1);
  Graphics_D3D9_ShaderConstant_Set(m, 3, 0, 0, pixelBase, 1, 1);
}

}  // namespace VaDed
