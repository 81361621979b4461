// Ambient occlusion on Direct3D 11: the kernel table and the three passes (occlusion from a
// graph's depth buffer, its blur, the mix into the graph's colour).
#include <cmath>
#include <cstring>
#include <iterator>

#include "VdColorFormat.h"
#include "VdD3D11Api.h"
#include "VdD3D11Device.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdMatrix.h"

namespace VaDed {

namespace {

constexpr int kSamples = 64;

// Four vectors of the table are fixed; the others spread over the hemisphere on a golden-angle
// spiral, kept a little above the surface so that a flat surface never occludes itself.
struct SampleTable {
  float values[kSamples][4];
  SampleTable() {
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < kSamples; ++i) {
      const double t = static_cast<double>(i) / kSamples;
      const double length = 0.1 + 0.9 * t * t;
      const double z = 0.15 + 0.8 * (static_cast<double>(i) + 0.5) / kSamples;
      const double r = std::sqrt(1.0 - z * z), angle = golden * i;
      values[i][0] = static_cast<float>(length * r * std::cos(angle));
      values[i][1] = static_cast<float>(length * r * std::sin(angle));
      values[i][2] = static_cast<float>(length * z);
      values[i][3] = 1.0f;
    }
    const float fixed[4][4] = {{-0.079099f, 0.057714f, 0.020306f, 1.0f},
                               {-0.026312f, 0.096703f, 0.000505f, 1.0f},
                               {0.071966f, -0.070681f, 0.001288f, 1.0f},
                               {-0.230385f, 0.924516f, 0.19277f, 1.0f}};
    std::memcpy(values[0], fixed, 3 * sizeof(fixed[0]));
    std::memcpy(values[kSamples - 1], fixed[3], sizeof(fixed[3]));
  }
};

// The registers of a matrix as the shaders read it: register k holds column k.
void WriteColumns(float* out, const MatrixF& m) {
  MatrixF t;
  MatrixTransposeF(&t, &m);
  std::memcpy(out, t.m, sizeof(t.m));
}

}  // namespace

const float* Graphics_D3D11_Filter_SsaoSampleTable() {
  static const SampleTable table;
  return &table.values[0][0];
}

int Graphics_D3D11_Filter_Ssao(FilterWork* work, const FilterParams* params) {
  static const char* const kNames[3] = {"SSAO.pso", "SSAO_Blur.pso", "SSAO_MIX.pso"};
  if (D3D11Api.device == nullptr) return -1;
  const int pass = work->passIndex < 3 ? work->passIndex : 2;
  const int shader = Graphics_D3D11_Filter_FetchShader(kFilterSlotSsao + pass, kNames[pass]);
  if (shader < 0) return -1;
  int tw = 1, th = 1;
  Gfx_QueryGraphTexSize(work->passSource, &tw, &th);
  const int depthGraph = params->occlusionFirst;
  if (pass == 0) {
    const GraphicsDrawSettings& d = GraphicsState.draw;
    float c[(10 + kSamples) * 4] = {};
    std::memcpy(c, params->occlusionValues, 4 * sizeof(float));
    c[4] = static_cast<float>(d.nearZ);
    c[5] = static_cast<float>(d.farZ);
    c[6] = static_cast<float>(tw);
    c[7] = static_cast<float>(th);
    MatrixF projection, inverse;
    std::memcpy(projection.m, d.projectionMatrixF, sizeof(projection.m));
    // A projection without an inverse leaves the positions as the depth buffer holds them.
    MatrixIdentityF(&inverse);
    MatrixInverseF(&inverse, &projection);
    WriteColumns(c + 8, projection);
    WriteColumns(c + 24, inverse);
    std::memcpy(c + 40, Graphics_D3D11_Filter_SsaoSampleTable(), kSamples * 4 * sizeof(float));
    Graphics_D3D11_Filter_SetConstants(c, static_cast<int>(std::size(c)));
    Graphics_D3D11_Filter_DrawPass(shader, work, 0, 1, depthGraph, 1, nullptr, Gfx_GetNoiseGraph(), 1);
  } else if (pass == 1) {
    const float c[8] = {0.1f, 0.0f, 0.0f, 0.0f, static_cast<float>(tw), static_cast<float>(th), 0.0f, 0.0f};
    Graphics_D3D11_Filter_SetConstants(c, 8);
    Graphics_D3D11_Filter_DrawPass(shader, work, 0, 1, depthGraph, 1, nullptr, -1, 0);
  } else {
    int r = 0, g = 0, b = 0;
    SplitColorCode(static_cast<uint32_t>(params->occlusionInt), &r, &g, &b);
    // c1.y to c1.w are not the mix's: only c1.x is written.
    const float c[5] = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                        static_cast<float>(b) / 255.0f, 0.0f, params->occlusionLast};
    Graphics_D3D11_Filter_SetConstants(c, 5);
    Graphics_D3D11_Filter_DrawPass(shader, work, 0, 1, params->occlusionFirstAgain, 0, nullptr, -1, 0);
  }
  return 0;
}

}  // namespace VaDed
