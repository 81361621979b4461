// The shader-use indexes of Direct3D 9.
#include "VdD3D9ShaderUse.h"

#include <algorithm>

#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsLightCombination.h"
#include "VdShadowMap.h"

namespace VaDed {

// Packs the enabled light types, fog mode and shadow-map state into four shader numbers, each a
// mixed-radix sum, plus a flag for lights beyond the third. It only reads the state cache and
// ShadowMapUse, so both must be updated before it is called.
D3D9ShaderUseRecord D3D9ShaderUse;

void Graphics_D3D9_RefreshShaderUseIndex() {
  if (!GraphicsState.shadersAvailable) return;
  const D3D9StateCacheRecord& c = Graphics_D3D9_StateCache;
  int kinds[6] = {};
  int moreLights = 0;
  if (c.lighting) {
    for (int i = 0; i < 6; ++i) {
      kinds[i] = c.lightEnable[i] ? static_cast<int>(c.lights[i].Type) : 0;
      if (kinds[i] < 0 || kinds[i] > 3) kinds[i] = 0;
    }
    moreLights = c.lightEnable[3] || c.lightEnable[4] || c.lightEnable[5] ? 1 : 0;
  }
  int s = 0;
  for (int slot : ShadowMapUse.slots) {
    if (slot > 0) s = 1;
  }
  // h is 0 or 1 normally and 4 or 5 while a shadow map is being drawn. With l3 = 5, f = 1 and h =
  // 4, index 0 is 2 * (5 + 20 * 97) = 3890.
  const int h = ShadowMapUse.drawing ? s + 4 : s;
  const int f = c.fogEnable ? c.fogVertexMode : 0;
  // A rising sequence has no number; the lights reach the cache sorted, so it does not happen.
  const int l3 = std::max(Graphics_LightCombinationL3(kinds), 0);
  const int c3 = std::max(Graphics_LightCombinationC3(kinds), 0);
  const int l6 = std::max(Graphics_LightCombinationL6(kinds), 0);
  D3D9ShaderUse.index[0] = 2 * (l3 + 20 * (f + 24 * h));
  D3D9ShaderUse.index[1] = 2 * (c3 + 9600 * h);
  D3D9ShaderUse.index[2] = f + 24 * s;
  D3D9ShaderUse.index[3] = 2 * l6 + 80640 * s;
  D3D9ShaderUse.moreLights = moreLights;
}

}  // namespace VaDed
