// The shader-use indexes of Direct3D 9: which standard 3-D shaders the model draw takes for the
// lights, the fog and the shadow maps now in effect.
#pragma once

namespace VaDed {

struct D3D9ShaderUseRecord {
  int index[4];    // per-vertex vertex, per-vertex pixel, lighting-off vertex, per-pixel
  int moreLights;  // lights beyond the third are on: more than the per-vertex shaders handle
};
extern D3D9ShaderUseRecord D3D9ShaderUse;

// Recomputed whenever lighting, a light, the fog or the shadow-map use changes; left alone while
// no shaders are used.
void Graphics_D3D9_RefreshShaderUseIndex();

}  // namespace VaDed
