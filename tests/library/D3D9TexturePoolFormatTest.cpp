// Direct3D 9 graph textures made in an image's explicit format or kept as a managed copy: the
// texture has the format and pool asked for, images reach it whole and in part, and it draws them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;
constexpr int kSide = 16;

// The cases on the Ex device, the start's own choice, share a start; the plain device is a start
// of its own, ended after its case.
class D3D9TexturePoolFormat : public D3D9WindowCase {
 protected:
  D3D9TexturePoolFormat() : D3D9WindowCase("VdD3D9PoolFmt", kW, kH) { ShareStart(); }
  void TearDown() override {
    D3D9WindowCase::TearDown();
    D3D9Api.exDisabled = 0;
  }
  // exDevice false starts on a plain Direct3D 9 device, which has the managed pool.
  bool Start(bool exDevice) {
    if (!exDevice) {
      EndKeptStart();
      vdtest::SharedStart::EndAfterTheCase();
    }
    D3D9Api.exDisabled = exDevice ? 0 : 1;
    return D3D9WindowCase::Start();
  }
};

// Colours whose channels are 0 or 255 pass every format of the table unchanged.
uint32_t Whole(int x, int y) {
  const uint32_t r = (x + y) % 2 ? 0xFF0000u : 0, g = (x / 2 + y) % 3 ? 0x00FF00u : 0, b = (x * y) % 5 ? 0xFFu : 0;
  return 0xFF000000u | r | g | b;
}
uint32_t Part(int x, int y) { return Whole(x + 1, y + 3) ^ 0x00FFFFFFu; }

D3DSURFACE_DESC LevelDesc(int graph) {
  D3DSURFACE_DESC desc{};
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  IDirect3DTexture9* texture = entry ? Graphics_D3D9_TileTexture(&entry->origImage->tiles[0]) : nullptr;
  if (texture) texture->GetLevelDesc(0, &desc);
  return desc;
}

// A graph whose textures are made again with the explicit format and managed flag given, then
// filled whole from `whole` and at (5, 7) from a 6 x 4 part.
int MakeGraph(int explicitFormat, int managed) {
  gfxtest::Image whole(kSide, kSide);
  whole.Fill(Whole);
  const int graph = Gfx_CreateGraphFromImage(&whole.image, nullptr, 0, nullptr);
  if (graph <= 0) return -1;
  OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  Graphics_D3D9_ReleaseOrigTexture(orig);
  orig->explicitD3D9Format = static_cast<uint8_t>(explicitFormat);
  orig->managedCopy = static_cast<uint8_t>(managed);
  if (Graphics_D3D9_CreateOrigTexture(orig) != 0) return -1;
  const PixelRect all{0, 0, kSide, kSide};
  if (Gfx_BuildGraphFromImage(&all, 0, 0, graph, &whole.image, nullptr, 0, 0, 0, nullptr) != 0) return -1;
  gfxtest::Image part(6, 4);
  part.Fill(Part);
  const PixelRect partRect{0, 0, 6, 4};
  if (Gfx_BuildGraphFromImage(&partRect, 5, 7, graph, &part.image, nullptr, 0, 0, 0, nullptr) != 0) return -1;
  return graph;
}

uint32_t WithPart(int x, int y) {
  const bool inPart = x >= 5 && x < 11 && y >= 7 && y < 11;
  return inPart ? Part(x - 5, y - 7) : Whole(x, y);
}

// Draws the graph at (4, 4) and compares every pixel with the image written into it.
void ExpectDrawsItsImage(int graph, const char* what, uint32_t (*expected)(int, int) = WithPart) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawGraphAt(4, 4, graph, 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  int wrong = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t got = screen[static_cast<size_t>(y + 4) * kW + x + 4];
      const uint32_t want = expected(x, y) & 0xFFFFFFu;
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " not " << want;
    }
}

// Mend: a number past the table names no format rather than reading beyond it.
TEST(D3D9ExplicitFormatTable, ANumberPastTheTableNamesNoFormat) {
  OrigImage image{};
  image.textureColorFormat = -1;
  image.explicitD3D9Format = 13;
  EXPECT_EQ(Graphics_D3D9_OrigTextureFormat(&image), D3DFMT_A8B8G8R8);
  image.explicitD3D9Format = kD3D9ExplicitFormatCount;
  EXPECT_EQ(Graphics_D3D9_OrigTextureFormat(&image), 0);
}

// The texture is made in the explicit format instead of the kind's, and the pooled twin and the
// lent surfaces that carry the image into it have that format too.
TEST_F(D3D9TexturePoolFormat, AnExplicitFormatMakesTheTextureInItAndItDrawsTheImage) {
  ASSERT_TRUE(Start(true));
  struct Case {
    int number;
    D3DFORMAT format;
  } cases[] = {{0, D3DFMT_UNKNOWN},      {13, D3DFMT_A8B8G8R8}, {7, D3DFMT_A4R4G4B4},
               {4, D3DFMT_R5G6B5},       {6, D3DFMT_A1R5G5B5},  {16, D3DFMT_A16B16G16R16}};
  int made = 0;
  for (const Case& c : cases) {
    if (c.number != 0 &&
        D3D9Api.direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.format) != D3D_OK)
      continue;
    const std::string what = "explicit format " + std::to_string(c.number);
    const int graph = MakeGraph(c.number, 0);
    ASSERT_GT(graph, 0) << what;
    if (c.number != 0) {
      EXPECT_EQ(LevelDesc(graph).Format, c.format) << what;
    }
    ExpectDrawsItsImage(graph, what.c_str());
    Gfx_DeleteGraph(graph);
    made += c.number != 0;
  }
  EXPECT_GE(made, 3) << "the device has most of these formats";
}

// A draw-target graph takes the explicit format for its texture and its multisample surface, and
// images still reach both.
TEST_F(D3D9TexturePoolFormat, ADrawTargetMakesItsTextureAndSamplesInTheExplicitFormat) {
  ASSERT_TRUE(Start(true));
  if (D3D9Api.direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                          D3DFMT_A8B8G8R8) != D3D_OK)
    GTEST_SKIP() << "no A8B8G8R8 draw targets here";
  for (const int samples : {0, 4}) {
    const std::string what = "draw target with " + std::to_string(samples) + " samples";
    const int graph = Gfx_MakeScreenGraph(kSide, kSide, 1);
    ASSERT_GT(graph, 0) << what;
    OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
    Graphics_D3D9_ReleaseOrigTexture(orig);
    orig->explicitD3D9Format = 13;
    orig->multisampleCount = static_cast<uint8_t>(samples);
    orig->multisampleQuality = 0;
    ASSERT_EQ(Graphics_D3D9_CreateOrigTexture(orig), 0) << what;
    EXPECT_EQ(LevelDesc(graph).Format, D3DFMT_A8B8G8R8) << what;
    const bool canSample =
        samples > 1 && D3D9Api.direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8B8G8R8, TRUE,
                                                                    D3DMULTISAMPLE_4_SAMPLES, nullptr) == D3D_OK;
    EXPECT_EQ(Graphics_D3D9_TileMultisampleSurface(&orig->tiles[0]) != nullptr, canSample) << what;
    if (IDirect3DSurface9* samplesSurface = Graphics_D3D9_TileMultisampleSurface(&orig->tiles[0])) {
      D3DSURFACE_DESC desc{};
      samplesSurface->GetDesc(&desc);
      EXPECT_EQ(desc.Format, D3DFMT_A8B8G8R8) << what;
    }
    gfxtest::Image whole(kSide, kSide);
    whole.Fill(Whole);
    const PixelRect all{0, 0, kSide, kSide};
    ASSERT_EQ(Gfx_BuildGraphFromImage(&all, 0, 0, graph, &whole.image, nullptr, 0, 0, 0, nullptr), 0) << what;
    ExpectDrawsItsImage(graph, what.c_str(), Whole);
    Gfx_DeleteGraph(graph);
  }
}

TEST_F(D3D9TexturePoolFormat, AnExDeviceClearsTheManagedCopyFlag) {
  ASSERT_TRUE(Start(true));
  if (!D3D9Api_IsDirect3DExCreated()) GTEST_SKIP() << "no Ex device here";
  const int graph = MakeGraph(0, 1);
  ASSERT_GT(graph, 0);
  EXPECT_EQ(Gfx_FindGraphEntry(graph, 0)->origImage->managedCopy, 0);
  EXPECT_EQ(LevelDesc(graph).Pool, D3DPOOL_DEFAULT);
  ExpectDrawsItsImage(graph, "managed asked on an Ex device");
}

// A managed copy lies in the managed pool on a plain device, is written in place, and is made
// there again by a restore; an Ex device has no managed pool, and a draw target never goes there.
TEST_F(D3D9TexturePoolFormat, AManagedCopyLiesInTheManagedPoolOnAPlainDevice) {
  ASSERT_TRUE(Start(false));
  ASSERT_EQ(D3D9Api_IsDirect3DExCreated(), 0);
  const int graph = MakeGraph(0, 1);
  ASSERT_GT(graph, 0);
  EXPECT_EQ(LevelDesc(graph).Pool, D3DPOOL_MANAGED);
  ExpectDrawsItsImage(graph, "managed");
  const int plain = MakeGraph(0, 0);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(LevelDesc(plain).Pool, D3DPOOL_DEFAULT);

  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  EXPECT_EQ(LevelDesc(graph).Pool, D3DPOOL_MANAGED) << "made again in the managed pool";
  // The restore fills it again from the image it was made from; the later part is not kept.
  ExpectDrawsItsImage(graph, "managed, after a restore", Whole);

  OrigImage target{};
  target.format.drawable = 1;
  target.managedCopy = 1;
  EXPECT_EQ(Graphics_D3D9_OrigTexturePool(&target), D3DPOOL_DEFAULT);
}

}  // namespace
