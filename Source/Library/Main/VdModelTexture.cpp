// The small default textures of the model draw: plain white and black, a four-step ramp and a
// smooth grey ramp. Each is made on first use; its handle is the graph's lost flag, so a deleted
// graph is made again at the next use.
#include <array>
#include <cstddef>
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdModel.h"

namespace VaDed {

namespace {

// A complete run-length TGA file (image type 10, with its footer) whose rows are `Bands` runs of
// equal width; colours are 0xAARRGGBB, the alpha byte written only for 32 bits.
template <int Width, int Height, int Bits, int Bands>
constexpr auto RleTga(const std::array<uint32_t, Bands>& colours) {
  constexpr int pixelBytes = Bits / 8;
  std::array<uint8_t, 18 + Height * Bands * (1 + pixelBytes) + 26> t{};
  t[2] = 10;
  t[12] = Width & 0xFF;
  t[13] = Width >> 8;
  t[14] = Height & 0xFF;
  t[15] = Height >> 8;
  t[16] = Bits;
  t[17] = (Bits == 32 ? 8 : 0) | 0x20;  // alpha bits; rows top to bottom
  size_t at = 18;
  for (int row = 0; row < Height; ++row) {
    for (int band = 0; band < Bands; ++band) {
      t[at++] = static_cast<uint8_t>(0x80 | (Width / Bands - 1));
      for (int byte = 0; byte < pixelBytes; ++byte) t[at++] = static_cast<uint8_t>(colours[band] >> (8 * byte));
    }
  }
  at += 8;  // no extension area, no developer directory
  const char signature[] = "TRUEVISION-XFILE.";
  for (char c : signature) t[at++] = static_cast<uint8_t>(c);
  return t;
}

constexpr auto WhiteTga = RleTga<8, 8, 32, 1>({0xFFFFFFFF});
constexpr auto BlackTga = RleTga<8, 8, 24, 1>({0x000000});
constexpr auto StepRampTga = RleTga<256, 8, 24, 4>({0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF});
static_assert(WhiteTga.size() == 84 && BlackTga.size() == 76 && StepRampTga.size() == 172);

// Load parameters of the ramps: no colour keying, 32-bit graphs with alpha.
void RampParams(GraphLoadParams* params) {
  Gfx_InitGraphLoadParams(params);
  params->noColorKeying = 1;
  Gfx_InitGraphCreateParams(&params->create, 32, 1, 0);
}

int KeepTexture(int graph, int* cache) {
  SetHandleLostFlag(graph, cache);
  Gfx_SetDeleteOnDeviceReset(graph, 1);
  *cache = graph;
  return graph;
}

}  // namespace

int CreateGreyRampGraph() {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(256, 8, &image) < 0) return -1;
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
    for (uint32_t x = 0; x < 256; ++x) row[x] = x << 16 | x << 8 | x;
  }
  GraphLoadParams params;
  RampParams(&params);
  const int graph = Gfx_CreateGraphFromImageParams(&params, -1, 0, &image, nullptr, 1, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

int GetDefaultRampTexture(int kind) {
  if (kind == -1) {
    if (ModelModule.stepRampTexture < 0) {
      GraphLoadParams params;
      RampParams(&params);
      const int graph = Gfx_CreateGraphFromMemoryParams(&params, 0, -1, StepRampTga.data(),
                                                        static_cast<int>(StepRampTga.size()), nullptr, 0, 1, 0, 0);
      if (graph < 0) return -1;
      KeepTexture(graph, &ModelModule.stepRampTexture);
    }
    return ModelModule.stepRampTexture;
  }
  if (kind == -2) {
    if (ModelModule.greyRampTexture < 0) {
      const int graph = CreateGreyRampGraph();
      if (graph < 0) return -1;
      KeepTexture(graph, &ModelModule.greyRampTexture);
    }
    return ModelModule.greyRampTexture;
  }
  return -1;
}

int CreatePlainModelTextures() {
  GraphLoadParams params;
  Gfx_InitGraphLoadParams(&params);
  params.noColorKeying = 0;
  params.edgeBleeding = 0;
  Gfx_InitGraphCreateParams(&params.create, 32, 1, 0);
  params.create.transparentColor = 0xFF00FF;
  ModelModule.whiteTexture = Gfx_CreateGraphFromMemoryParams(&params, 0, -1, WhiteTga.data(),
                                                             static_cast<int>(WhiteTga.size()), nullptr, 0, 1, 0, 0);
  ModelModule.blackTexture = Gfx_CreateGraphFromMemoryParams(&params, 0, -1, BlackTga.data(),
                                                             static_cast<int>(BlackTga.size()), nullptr, 0, 1, 0, 0);
  SetHandleLostFlag(ModelModule.whiteTexture, &ModelModule.whiteTexture);
  SetHandleLostFlag(ModelModule.blackTexture, &ModelModule.blackTexture);
  Gfx_SetDeleteOnDeviceReset(ModelModule.whiteTexture, 1);
  return Gfx_SetDeleteOnDeviceReset(ModelModule.blackTexture, 1);
}

}  // namespace VaDed
