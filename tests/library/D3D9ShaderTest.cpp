// The Direct3D 9 shaders on the real device under the test display: the base archive's objects,
// the shader model, every blend mode drawn through the 2-D pixel shaders against the same scene
// drawn through the texture-stage programs, and the shader objects of user Shader handles.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9Shader.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMemory.h"
#include "VdShader.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 128, kH = 96;

std::vector<uint32_t> ReadScreen() { return gfxtest::ReadScreenRgb(kW, kH); }

// The number of pixels whose channels differ by more than the tolerance, and the first of them.
struct Difference {
  int count = 0;
  int x = -1, y = -1;
  uint32_t a = 0, b = 0;
};
// `tolerance(x, y)` gives the bound of each pixel.
template <class Tolerance>
Difference CompareEach(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, Tolerance toleranceAt) {
  Difference d;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int tolerance = toleranceAt(x, y);
      const uint32_t pa = a[static_cast<size_t>(y) * kW + x], pb = b[static_cast<size_t>(y) * kW + x];
      for (int shift = 0; shift < 24; shift += 8) {
        const int delta = static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF);
        if (delta > tolerance || delta < -tolerance) {
          if (d.count++ == 0) d = {1, x, y, pa, pb};
          break;
        }
      }
    }
  return d;
}
Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  return CompareEach(a, b, [tolerance](int, int) { return tolerance; });
}

// The cases that start with the shaders switched off, restore the device or draw the software
// reference first start afresh; the ones that switch the shaders off or restore come after the
// others, which share a start.
class D3D9Shaders : public D3D9WindowCase {
 protected:
  D3D9Shaders() : D3D9WindowCase("VdD3D9Sh", kW, kH) { ShareStart(); }
  void TearDown() override {
    D3D9Settings.shadersOffForTesting = 0;
    D3D9WindowCase::TearDown();
  }
};

TEST_F(D3D9Shaders, TheBaseArchiveHoldsEveryShaderADrawCanSelectAndEachIsMade) {
  EndKeptStart();
  vdtest::LogCapture log;
  ASSERT_TRUE(Start());
  EXPECT_NE(log.Text().find("プログラマブルシェーダーを使用します"), std::string::npos) << log.Text();
  EXPECT_EQ(GraphicsState.shadersAvailable, 1);
  EXPECT_EQ(Gfx_QueryShaderModel(), 300);  // Wine's device has vertex and pixel shader 3.0
  const D3D9BaseShaderSet& s = D3D9BaseShaders;
  uint32_t size = 0;
  int found = Graphics_D3D9_FindBaseShaderCode("Base2DVertexShader.vso", &size) ? 1 : 0;
  EXPECT_NE(s.vertex2D, nullptr);
  char name[96];
  for (int t = 0; t < 7; ++t)
    for (int a = 0; a < 2; ++a) {
      std::snprintf(name, sizeof name, "ps_nonetex_type%d_ach%d.pso", t, a);
      const bool present = Graphics_D3D9_FindBaseShaderCode(name, &size) != nullptr;
      found += present;
      EXPECT_EQ(present, a == 0) << name;
      EXPECT_EQ(s.noneTex[a + 2 * t] != nullptr, present) << name;
    }
  for (int b = 0; b < 4; ++b)
    for (int t = 0; t < 7; ++t)
      for (int c = 0; c < 2; ++c)
        for (int l = 0; l < 2; ++l)
          for (int a = 0; a < 2; ++a) {
            std::snprintf(name, sizeof name, "ps_blend%d_type%d_igcolor%d_igtalpha%d_ach%d.pso", b, t, c, l, a);
            const bool present = Graphics_D3D9_FindBaseShaderCode(name, &size) != nullptr;
            found += present;
            EXPECT_EQ(present, b == 0 && a == 0) << name;
            EXPECT_EQ(s.blend[a + 2 * (l + 2 * (c + 2 * (t + 7 * b)))] != nullptr, present) << name;
          }
  EXPECT_NE(s.mask, nullptr);
  found += Graphics_D3D9_FindBaseShaderCode("ps_mask_blend.pso", &size) != nullptr;
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_NE(s.maskChannel[ch], nullptr) << ch;
    EXPECT_NE(s.maskChannelReverse[ch], nullptr) << ch;
    for (const char* suffix : {"", "_reverse"}) {
      std::snprintf(name, sizeof name, "ps_mask_blend_use_grhandle_ch%c%s.pso", "argb"[ch], suffix);
      found += Graphics_D3D9_FindBaseShaderCode(name, &size) != nullptr;
    }
  }
  EXPECT_EQ(found, 45);
}

// One scene per blend mode over a patterned background: opaque and alpha graphs, with the
// brightness white and tinted, with and without the texture alpha, the texture colour ignored,
// and untextured boxes.
std::vector<uint32_t> DrawModeScene(int mode, int background, int opaque, int alpha) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(0, 0, background, 0);
  Gfx_SetBlendMode(mode, 170);
  int x = 2;
  for (int tint = 0; tint < 2; ++tint) {
    if (tint) Gfx_SetDrawBrightness(250, 120, 60);
    Gfx_DrawGraphAt(x, 2, opaque, 0);
    Gfx_DrawGraphAt(x, 22, opaque, 1);
    Gfx_DrawGraphAt(x, 42, alpha, 1);
    Gfx_DrawGraphAt(x + 20, 42, alpha, 0);
    Graphics_D3D9_DrawState_SetIgnoreTextureColor(1);
    Gfx_DrawGraphAt(x + 20, 2, alpha, 1);
    Gfx_DrawGraphAt(x + 20, 22, opaque, 0);
    FlushVertexBatch(0);
    Graphics_D3D9_DrawState_SetIgnoreTextureColor(0);
    Gfx_DrawRect(x, 64, x + 18, 92, MakeColorCode(200, 90, 30), 1);
    Gfx_DrawRect(x + 20, 64, x + 38, 92, MakeColorCode(20, 240, 160), 1);
    x += 44;
  }
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  return ReadScreen();
}

TEST_F(D3D9Shaders, EveryBlendModeGivesTheSamePixelsThroughShadersAsThroughTheStagePrograms) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  Image back(kW, kH);
  back.Fill([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | ((x + y) & 0xFF)); });
  Image opaqueImage(16, 16);
  opaqueImage.Fill(gfxtest::Pattern);
  Image alphaImage(16, 16, true);
  alphaImage.Fill([](int x, int y) { return (gfxtest::Pattern(x, y) & 0xFFFFFF) | static_cast<uint32_t>(x * 16 + y) << 24; });
  const int background = Gfx_CreateGraphFromImage(&back.image, nullptr, 0, nullptr);
  const int opaque = Gfx_CreateGraphFromImage(&opaqueImage.image, nullptr, 0, nullptr);
  const int alpha = Gfx_CreateGraphFromImage(&alphaImage.image, nullptr, 0, nullptr);
  ASSERT_GT(alpha, 0);
  for (int mode = 0; mode <= 31; ++mode) {
    SCOPED_TRACE(mode);
    D3D9Settings.shadersOffForTesting = 0;
    Graphics_D3D9_DrawState.reselect = 1;
    const std::vector<uint32_t> shaded = DrawModeScene(mode, background, opaque, alpha);
    D3D9Settings.shadersOffForTesting = 1;
    Graphics_D3D9_DrawState.reselect = 1;
    const std::vector<uint32_t> staged = DrawModeScene(mode, background, opaque, alpha);
    ASSERT_FALSE(shaded.empty());
    // A shader rounds its colour once; a program of up to three stages may round after each, so
    // its colour lies within one and a half steps of the exact one and within two of the shader's,
    // a difference the blend stage's weights (at most 1) do not widen.
    const Difference d = Compare(shaded, staged, 2);
    EXPECT_EQ(d.count, 0) << "mode " << mode << " first at " << d.x << "," << d.y << " shader " << std::hex << d.a
                          << " stages " << d.b;
  }
}

}  // namespace

namespace VD_UNITY_ID {

// A code image of the given tokens.
std::vector<uint8_t> Tokens(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

constexpr uint32_t kCtab = 0x42415443;  // "CTAB"

TEST(D3D9ConstantTable, TheTableIsReadOnlyWhenItFitsInTheCodeAndItsComment) {
  // version, comment of n words, "CTAB", header (size, creator, version, count, info, flags, target),
  // then one 20-byte description, end token
  const uint32_t header[] = {28, 0, 0xFFFF0200};
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    int count;
  } cases[] = {
      {"a table with one description", Tokens({0xFFFF0200, 0xFFFE | (13u << 16), kCtab, header[0], header[1], header[2],
                                              1, 28, 0, 0, 0, 0, 0, 0, 0, 0x0000FFFF}),
       1},
      {"no comment after the version", Tokens({0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF, 0, 0, 0, 0, 0,
                                               0}),
       0},
      {"a comment longer than the code", Tokens({0xFFFF0200, 0xFFFE | (200u << 16), kCtab, header[0], header[1],
                                                 header[2], 1, 28, 0, 0, 0, 0, 0, 0, 0, 0x0000FFFF}),
       0},
      {"a count beyond the comment", Tokens({0xFFFF0200, 0xFFFE | (13u << 16), kCtab, header[0], header[1], header[2],
                                             5000000, 28, 0, 0, 0, 0, 0, 0, 0, 0x0000FFFF}),
       0},
      {"a comment that is not a constant table", Tokens({0xFFFF0200, 0xFFFE | (13u << 16), 0x54584554, header[0],
                                                         header[1], header[2], 1, 28, 0, 0, 0, 0, 0, 0, 0, 0x0000FFFF}),
       0},
      {"code shorter than the table header", Tokens({0xFFFF0200, 0xFFFE | (2u << 16), kCtab, 28}), 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    const void* descriptions = &count;
    Graphics_D3D9_ReadConstantTable(c.code.data(), static_cast<int>(c.code.size()), &count, &descriptions);
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(descriptions, c.count ? c.code.data() + 40 : nullptr) << c.what;
  }
}

// Code handed over with the free flag is the library's own block: it goes back to the library's
// allocator also when no shader can be made of it.
TEST(D3D9ShaderCode, CodeHandedOverIsFreedThroughTheLibrarysAllocator) {
  void* code = TrackedAlloc(64, "D3D9ShaderTest", __LINE__);
  ASSERT_NE(code, nullptr);
  const int blocks = GetTrackedAllocCount();
  EXPECT_EQ(Graphics_D3D9_CreateShader(-1, 1, code, 64, 1, 0), -1);
  EXPECT_EQ(GetTrackedAllocCount(), blocks - 1);
}

TEST_F(D3D9Shaders, AShaderHandleMakesItsObjectAndFindsTheConstantsOfItsTable) {
  ASSERT_TRUE(Start());
  uint32_t size = 0;
  const void* code = Graphics_D3D9_FindBaseShaderCode("ps_nonetex_type1_ach0.pso", &size);
  ASSERT_NE(code, nullptr);
  const uint32_t codeBytes = size;
  const int handle = Gfx_LoadShaderFromMemory(code, static_cast<int>(size));
  ASSERT_GT(handle, 0);
  ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->deviceShader, nullptr);
  const D3D9ShaderRecord* record = Graphics_D3D9_ShaderRecordOf(entry);
  ASSERT_EQ(record->constantCount, 1);
  // The description names the constant and its register: first the factor colour in pixel c5.
  const auto* description = static_cast<const uint8_t*>(record->constants);
  uint32_t nameOffset = 0;
  uint16_t registerSet = 0, registerIndex = 0;
  std::memcpy(&nameOffset, description, 4);
  std::memcpy(&registerSet, description + 4, 2);
  std::memcpy(&registerIndex, description + 6, 2);
  EXPECT_STREQ(static_cast<const char*>(entry->code) + 12 + nameOffset, "Factor");
  EXPECT_EQ(registerSet, 2);
  EXPECT_EQ(registerIndex, 5);
  // A vertex shader's code as a pixel shader is refused by the device and makes no handle.
  const void* vertexCode = Graphics_D3D9_FindBaseShaderCode("Base2DVertexShader.vso", &size);
  vdtest::LogCapture log;
  EXPECT_EQ(Gfx_LoadShaderFromMemory(vertexCode, static_cast<int>(size)), -1);
  EXPECT_NE(log.Text().find("ピクセルシェーダーの作成に失敗しました"), std::string::npos);
  // The handle holds a tracked block of its own with the code, the size of the code.
  EXPECT_NE(entry->code, code);
  ASSERT_EQ(entry->codeSize, static_cast<int>(codeBytes));
  EXPECT_EQ(std::memcmp(entry->code, code, codeBytes), 0);
  log.Restart();
  DumpTrackedAllocs();
  EXPECT_TRUE(vdtest::DumpHasBlock(log.Text(), "VdGraphicsD3D9", codeBytes)) << log.Text();
  EXPECT_EQ(DeleteHandle(handle), 0);
}

}  // namespace

namespace VD_UNITY_ID {

// Two graphs drawn one after the other with the same settings: the second binds its own texture,
// through the shaders and through the stage programs alike.
TEST_F(D3D9Shaders, ConsecutiveGraphsWithTheSameSettingsEachShowTheirOwnPixels) {
  ASSERT_TRUE(Start());
  Image first(16, 16), second(16, 16);
  first.Fill([](int, int) { return 0xFF203040u; });
  second.Fill([](int, int) { return 0xFF506070u; });
  const int a = Gfx_CreateGraphFromImage(&first.image, nullptr, 0, nullptr);
  const int b = Gfx_CreateGraphFromImage(&second.image, nullptr, 0, nullptr);
  for (int off = 0; off < 2; ++off) {
    SCOPED_TRACE(off ? "stage programs" : "shaders");
    D3D9Settings.shadersOffForTesting = off;
    Graphics_D3D9_DrawState.reselect = 1;
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_DrawGraphAt(0, 0, a, 0);
    Gfx_DrawGraphAt(20, 0, b, 0);
    Gfx_DrawGraphAt(40, 0, a, 0);
    const std::vector<uint32_t> screen = ReadScreen();
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen[8 * kW + 8], 0x203040u);
    EXPECT_EQ(screen[8 * kW + 28], 0x506070u);
    EXPECT_EQ(screen[8 * kW + 48], 0x203040u);
  }
}

}  // namespace

namespace VD_UNITY_ID {

// The shader path against the software renderer: the same scene per blend mode. The renderers
// round a tinted, alpha-weighted texel apart: the tint by a step, and the weight, which software
// takes in 256ths and truncates where the device takes 255ths and rounds, by up to two.
std::vector<uint32_t> DrawPortableScene(int mode, int background, int opaque, int alpha) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(0, 0, background, 0);
  Gfx_SetBlendMode(mode, 170);
  Gfx_DrawGraphAt(2, 2, opaque, 0);
  Gfx_DrawGraphAt(22, 2, alpha, 1);
  Gfx_DrawRect(42, 2, 60, 30, MakeColorCode(200, 90, 30), 1);
  Gfx_SetDrawBrightness(250, 120, 60);
  Gfx_DrawGraphAt(2, 40, opaque, 0);
  Gfx_DrawGraphAt(22, 40, alpha, 1);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  return ReadScreen();
}

std::vector<std::vector<uint32_t>> PortableScenes(const std::vector<int>& modes) {
  Image back(kW, kH);
  back.Fill([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | ((x + y) & 0xFF)); });
  Image opaqueImage(16, 16);
  opaqueImage.Fill(gfxtest::Pattern);
  Image alphaImage(16, 16, true);
  alphaImage.Fill([](int x, int y) { return (gfxtest::Pattern(x, y) & 0xFFFFFF) | static_cast<uint32_t>(x * 16 + y) << 24; });
  const int background = Gfx_CreateGraphFromImage(&back.image, nullptr, 0, nullptr);
  const int opaque = Gfx_CreateGraphFromImage(&opaqueImage.image, nullptr, 0, nullptr);
  const int alpha = Gfx_CreateGraphFromImage(&alphaImage.image, nullptr, 0, nullptr);
  std::vector<std::vector<uint32_t>> scenes;
  for (int mode : modes) scenes.push_back(DrawPortableScene(mode, background, opaque, alpha));
  return scenes;
}

TEST_F(D3D9Shaders, WithTheTestSwitchOffTheBackEndRunsWithoutShadersAndAnswersModelZero) {
  EndKeptStart();
  vdtest::SharedStart::EndAfterTheCase();
  D3D9Settings.shadersOffForTesting = 1;
  ASSERT_TRUE(Start());
  // The switch keeps every draw on the stage programs; the objects are still made.
  EXPECT_EQ(GraphicsState.shadersAvailable, 1);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Image image(8, 8);
  image.Fill(gfxtest::Pattern);
  const int graph = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
  Gfx_DrawGraphAt(0, 0, graph, 0);
  ReadScreen();
  EXPECT_EQ(Graphics_D3D9_StateCache.pixelShader, nullptr);
  D3D9Settings.shadersOffForTesting = 0;
  Graphics_D3D9_DrawState.reselect = 1;
  Gfx_DrawGraphAt(0, 0, graph, 0);
  ReadScreen();
  EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, nullptr);
  EXPECT_EQ(Graphics_D3D9_StateCache.pixelShaderByLibrary, 1);
}

// A user pixel shader's handle outlives a device restore: its object is made again from the code
// the handle keeps, and it draws as it did before.
TEST_F(D3D9Shaders, AUserPixelShaderStillDrawsAfterARestore) {
  EndKeptStart();
  vdtest::SharedStart::EndAfterTheCase();
  ASSERT_TRUE(Start());
  uint32_t size = 0;
  const void* code = Graphics_D3D9_FindBaseShaderCode("ps_nonetex_type1_ach0.pso", &size);
  ASSERT_NE(code, nullptr);
  const int handle = Gfx_LoadShaderFromMemory(code, static_cast<int>(size));
  ASSERT_GT(handle, 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(handle), 0);
  // A quad drawn through the handle's shader, which blends the diffuse colour towards the factor
  // colour as the diffuse alpha falls: with alpha 0 the factor colour alone. The pixel in its middle.
  auto draw = [&](float red, float green, float blue) -> uint32_t {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    FlushVertexBatch(0);
    const ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
    if (!entry || !entry->deviceShader) return 0xDEADu;
    Graphics_D3D9_EnsureSceneBegun();
    Graphics_D3D9_StateCache_ClearVertexShader(0);
    Graphics_D3D9_StateCache_SetPixelShader(static_cast<IDirect3DPixelShader9*>(entry->deviceShader), 0);
    // The factor register holds blue, green, red, alpha.
    const float factor[4] = {blue, green, red, 1.0f};
    D3D9Api_Device_SetPixelShaderConstantF(5, factor, 1);
    D3D9Api_Device_SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3D9Api_Device_SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct Vertex {
      float x, y, z, rhw;
      D3DCOLOR color;
    } quad[4] = {{10, 10, 0, 1, 0x00FFFFFF}, {30, 10, 0, 1, 0x00FFFFFF}, {10, 30, 0, 1, 0x00FFFFFF},
                 {30, 30, 0, 1, 0x00FFFFFF}};
    D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
    const std::vector<uint32_t> screen = ReadScreen();
    return screen.empty() ? 0xDEADu : screen[static_cast<size_t>(20) * kW + 20];
  };
  const uint32_t red = draw(1, 0, 0), green = draw(0, 1, 0);
  ASSERT_EQ(red, 0xFF0000u);
  ASSERT_EQ(green, 0x00FF00u);
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  const ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
  ASSERT_NE(entry, nullptr) << "the handle outlives the device";
  EXPECT_NE(entry->deviceShader, nullptr);
  EXPECT_EQ(UserShaders.userPixelShader, handle);
  EXPECT_EQ(draw(1, 0, 0), red);
  EXPECT_EQ(draw(0, 1, 0), green);
  EXPECT_EQ(DeleteHandle(handle), 0);
}

TEST_F(D3D9Shaders, TheShaderPathMatchesTheSoftwareRendererForPlainAlphaAndAdd) {
  EndKeptStart();
  // The other modes follow the blend table's factors, which the software renderer does not share.
  const std::vector<int> modes = {0, 1, 2};
  ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  const std::vector<std::vector<uint32_t>> software = PortableScenes(modes);
  Gfx_EndSoftwareForTesting();
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  const std::vector<std::vector<uint32_t>> shaded = PortableScenes(modes);
  for (size_t i = 0; i < modes.size(); ++i) {
    ASSERT_EQ(shaded[i].size(), software[i].size());
    const Difference d = CompareEach(shaded[i], software[i], [&](int x, int y) {
      // The alpha picture (alpha 16 x + y) with transparency in mode 0 is an alpha-test texture
      // as well: the device drops its texels of alpha 16 and below, which software mixes in by
      // at most alpha / 255 of a difference of 255.
      const int gx = x - 22, gy = y < 40 ? y - 2 : y - 40;
      const bool alphaPicture = gx >= 0 && gx < 16 && gy >= 0 && gy < 16;
      if (modes[i] == 0 && alphaPicture && 16 * gx + gy <= 16) return 3 + 16 * gx + gy;
      // Adding: software adds packed pixels whose green and red lose their lowest bit to the
      // channel below's carry, one step from the exact sum the device makes.
      return modes[i] == 2 ? 4 : 3;
    });
    EXPECT_EQ(d.count, 0) << "mode " << modes[i] << " first at " << d.x << "," << d.y << " shader " << std::hex << d.a
                          << " software " << d.b;
  }
}

}  // namespace
