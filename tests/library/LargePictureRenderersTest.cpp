// Large pictures loaded into a graph on each Direct3D back end: a run-length picture that is mostly
// one index and a plain picture of many colours, each read back: every pixel as the reader gives the
// picture, and on Direct3D 9 again after a forced device reset. Either device makes a picture's
// textures only to be sampled (a texture is a render target only when its graph is drawn into), so
// every picture is sent whole. A file whose header reads but whose picture does not leaves no graph.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageFixtures.h"
#include "RendererComparison.h"
#include "VdColorFormat.h"
#include "VdD3D11Texture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Texture.h"
#include "VdGraphFilter.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdImageLoad.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"
#include "VdUniformFill.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
namespace fx = imagefix;

constexpr int kSide = 4096;
constexpr int kSq = kUniformFillSquare;

// A run of one index, `y` counted from the picture's top.
struct Run {
  int x, y, count;
  uint8_t index;
};

// Everything else is index 0, the unwritten pixels. Each run sits where a square sent to the
// wrong place, skipped or taken for the fill shows: the picture's first and last pixels, the two
// pixels beside a square's edge, a run across four squares, a whole square of another index, and
// a square whose only other pixel is its last.
std::vector<Run> Runs() {
  std::vector<Run> runs = {{0, 0, 1, 1},           {kSq - 1, 700, 1, 3}, {kSq, 700, 1, 4},
                           {1000, 1000, 601, 5},   {2 * kSq - 1, 3 * kSq - 1, 1, 7},
                           {kSide - 1, kSide - 1, 1, 2}};
  for (int y = 5 * kSq; y < 6 * kSq; ++y) runs.push_back({3 * kSq, y, kSq, 6});
  return runs;
}

// The runs as 8-bit run-length codes: rows are stored bottom-up, reached by ends of line and
// moved along by deltas.
Bytes RunLengthCodes(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.y != b.y ? a.y > b.y : a.x < b.x; });
  Bytes b;
  int row = 0, x = 0;  // the stored row and column the next code writes
  for (const Run& r : runs) {
    for (const int stored = kSide - 1 - r.y; row < stored; ++row, x = 0) b.insert(b.end(), {0, 0});
    for (; x < r.x; x += std::min(r.x - x, 255)) b.insert(b.end(), {0, 2, static_cast<uint8_t>(std::min(r.x - x, 255)), 0});
    for (int left = r.count; left > 0; left -= 255) b.insert(b.end(), {static_cast<uint8_t>(std::min(left, 255)), r.index});
    x += r.count;
  }
  b.insert(b.end(), {0, 1});
  return b;
}

// The key colour has an index of its own that no pixel uses (a palette without it keys index 0).
std::vector<uint32_t> Palette() {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = (i * 0x9E3779B1u) & 0xFFFFFFu;
  table[255] = 0xFF00FF;
  return table;
}

Bytes Picture() { return fx::Bmp({8, kSide, kSide, 1, Palette(), RunLengthCodes(Runs())}); }

// Rows of indices that repeat in no square, so that no fill is planned.
Bytes ManyColours() {
  const std::vector<uint32_t> table = Palette();
  Bytes rows(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) rows[static_cast<size_t>(y) * kSide + x] = static_cast<uint8_t>((x * 7 + y * 13 + x / 97) % 255);
  return fx::Bmp({8, kSide, kSide, 0, table, rows});
}

// Whether an image's pixels are 0xAARRGGBB already, as a graph reads back.
bool InArgb8(const BASEIMAGE& image) {
  ColorFormat argb{};
  ColorFormat_SetArgb8(&argb);
  const ColorFormat& f = image.colorFormat;
  return f.kind == 0 && !f.isFloat && f.bytesPerPixel == 4 && f.bitsPerPixel == 32 && f.alphaMask == argb.alphaMask &&
         f.redMask == argb.redMask && f.greenMask == argb.greenMask && f.blueMask == argb.blueMask &&
         image.width == kSide && image.height == kSide;
}

// An image's pixels as 0xAARRGGBB, row by row; empty when it cannot be converted. One already in
// that form is copied as it is: a conversion into its own form took as long as the read itself.
std::vector<uint32_t> Argb(BASEIMAGE* image) {
  if (InArgb8(*image)) {
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * kSide], static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(y) * image->pitch,
                  kSide * 4u);
    return out;
  }
  BASEIMAGE argb{};
  std::vector<uint32_t> out;
  if (BaseImage_CreateArgb8(kSide, kSide, &argb) == 0 && BaseImage_BltWhole(0, 0, image, &argb) == 0) {
    out.resize(static_cast<size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * kSide], static_cast<uint8_t*>(argb.pixels) + static_cast<size_t>(y) * argb.pitch,
                  kSide * 4u);
  }
  BaseImage_Release(&argb);
  return out;
}

// The picture as the reader gives it.
std::vector<uint32_t> Decoded(const Bytes& file) {
  BASEIMAGE picture{};
  if (LoadImageDefault(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, 0, 0, &picture, nullptr, nullptr) != 0)
    return {};
  std::vector<uint32_t> out = Argb(&picture);
  BaseImage_Release(&picture);
  return out;
}

std::vector<uint32_t> ReadBack(int graph) {
  BASEIMAGE read{};
  std::vector<uint32_t> out;
  if (ReadGraphToBaseImage(graph, &read, nullptr) == 0) out = Argb(&read);
  BaseImage_Release(&read);
  return out;
}

// Whether the graph's texture was made a render target, as a fill on the device would need.
bool MadeToBeFilled(int graph) {
  const TextureTile& tile = Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0];
  if (GraphicsBackendKind == kBackendD3D11) {
    D3D11_TEXTURE2D_DESC desc{};
    D3D11Api_Texture2D_GetDesc(D3D11Tile(&tile)->texture, &desc);
    return (desc.BindFlags & D3D11_BIND_RENDER_TARGET) != 0;
  }
  D3DSURFACE_DESC desc{};
  return D3D9Api_Surface_GetDesc(Graphics_D3D9_TileSurface(&tile), &desc) == D3D_OK &&
         (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
}

void ExpectSame(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, const char* when) {
  ASSERT_EQ(got.size(), want.size()) << when;
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == got[i]) continue;
    if (differ++ == 0) first = i;
  }
  EXPECT_EQ(differ, 0u) << when << ": first at x " << first % kSide << ", y " << first / kSide << ": "
                        << std::hex << got[first] << " for " << want[first];
}

// A picture's file and what the reader gives for it.
struct LargePicture {
  const char* name;
  Bytes file;
  std::vector<uint32_t> decoded;
};

// The pictures are made and read once for both cases: at this size their making and reading is
// most of a case's time. They go after the suite's last case.
std::vector<LargePicture>& Pictures() {
  static std::vector<LargePicture> pictures;
  if (pictures.empty()) {
    pictures.push_back({"mostly one index", Picture(), {}});
    pictures.push_back({"many colours", ManyColours(), {}});
    for (LargePicture& picture : pictures) picture.decoded = Decoded(picture.file);
  }
  return pictures;
}

// The last case of the Direct3D 9 part draws runs on a screen of this size: this suite's first case
// takes its start over.
const bool kLargePictureJoined = vdtest::JoinSuites({"GraphPartDrawRenderers/D3D9", "LargePictureRenderers"});

class LargePictureRenderers : public RendererComparison {
 protected:
  LargePictureRenderers() { ShareStart(); }
  void TearDown() override {
    if (!vdtest::SharedStart::NextCaseIsOfThisSuite()) std::vector<LargePicture>().swap(Pictures());
    RendererComparison::TearDown();
  }
  void CompareOn(int backend) {
    ASSERT_TRUE(StartDevice(backend, "VdLargePicture", 64, 48));
    // Direct3D 9 makes its device again below.
    if (backend == kBackendD3D9) vdtest::SharedStart::EndAfterTheCase();
    for (const LargePicture& picture : Pictures()) {
      SCOPED_TRACE(picture.name);
      const Bytes& file = picture.file;
      const std::vector<uint32_t>& want = picture.decoded;
      ASSERT_EQ(want.size(), size_t{kSide} * kSide);
      const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 0);
      ASSERT_GE(graph, 0);
      EXPECT_FALSE(MadeToBeFilled(graph));
      ExpectSame(want, ReadBack(graph), "loaded");
      // Direct3D 9 loses the texture with its device: the graph is loaded again from its file.
      if (backend == kBackendD3D9) {
        ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
        EXPECT_FALSE(MadeToBeFilled(graph));
        ExpectSame(want, ReadBack(graph), "after a device reset");
      }
      Gfx_DeleteGraph(graph);
    }
    // The header promises a large picture; the data ends halfway.
    Bytes rows(static_cast<size_t>(kSide) * (kSide + 1), 0x40);
    for (int y = 0; y < kSide; ++y) rows[static_cast<size_t>(y) * (kSide + 1)] = 0;
    const Bytes cut = fx::Png({kSide, kSide, 8, 0, rows, {}, {}, 1, true});
    const size_t live = GetTrackedAllocTotal();
    EXPECT_EQ(Gfx_CreateGraphFromMemory(cut.data(), static_cast<int>(cut.size()), nullptr, 0, 1, 0), -1);
    EXPECT_EQ(GetTrackedAllocTotal(), live);
  }
};

// Direct3D 9 makes only draw-target textures render targets: a picture goes to a plain texture whole.
TEST_F(LargePictureRenderers, Direct3D9SendsEveryPictureWholeIntoAPlainTexture) { CompareOn(kBackendD3D9); }

TEST_F(LargePictureRenderers, Direct3D11LoadsLargePicturesWholeIntoTexturesMadeOnlyToBeSampled) { CompareOn(kBackendD3D11); }

}  // namespace
