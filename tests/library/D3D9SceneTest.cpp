// The Direct3D 9 back end in a real window under the test display: the start and its log lines,
// a scene drawn on Direct3D 9 against the same scene on the software renderer, and the complete
// restart after a device loss.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VdGraphicsBackend.h"
#include "D3D9WindowStart.h"
#include "Direct3D9Refused.h"
#include "GraphicsTestSupport.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "WindowTestTurn.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 160, kH = 120;

std::vector<uint32_t> ReadScreen() { return gfxtest::ReadScreenRgb(kW, kH); }

// Starts the library in a window on the first graphics back end that starts. The window class
// is named after the case: another test process may run a case of this file at the same time,
// and the library refuses to start beside a window of its own class.
bool StartFirstBackEnd() {
  EndLibrary();  // a case before may have left it running
  if (Gfx_SetNoHardware(1) != 0) return false;
  Gfx_SetGraphMode(kW, kH, 32, 60);
  const std::string title = std::string("VdD3D9") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  WindowState.className[0] = 0;
  Win_SetTitle(title.c_str());
  ChangeWindowMode(1);
  return InitLibrary() == 0;
}

// Graphics start takes Direct3D 9 when Direct3D 11 is switched off. The cases that draw on a
// running device share a start; those that look at the start, restore the device or draw the
// software reference first begin with the library ended.
class D3D9Backend : public D3D9WindowCase {
 protected:
  D3D9Backend() : D3D9WindowCase("VdD3D9", kW, kH) { ShareStart(); }
};

// Boxes, lines, an outline, circles, ellipses and a graph drawn plain, stretched and blended.
std::vector<uint32_t> DrawScene(int graph) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(4, 4, 40, 30, MakeColorCode(200, 40, 10), 1);
  Gfx_DrawRect(50, 4, 90, 30, MakeColorCode(10, 220, 90), 0);
  Gfx_DrawLineSegment(4, 40, 60, 40, MakeColorCode(255, 255, 0), 1);
  Gfx_DrawLineSegment(70, 36, 70, 60, MakeColorCode(0, 255, 255), 1);
  Gfx_DrawGraphAt(100, 10, graph, 0);
  Gfx_DrawGraphStretched(100, 50, 148, 82, graph, 0);
  Gfx_DrawCircleShape(125, 101, 12, MakeColorCode(240, 120, 30), 1, 1);
  Gfx_DrawCircleShape(125, 101, 16, MakeColorCode(90, 160, 250), 0, 1);
  Gfx_DrawEllipse(86, 96, 8, 14, MakeColorCode(200, 200, 255), 0, 1);
  Gfx_DrawEllipse(86, 96, 4, 9, MakeColorCode(255, 90, 160), 1, 1);
  Gfx_SetBlendMode(1, 128);
  Gfx_DrawGraphAt(10, 70, graph, 0);
  Gfx_DrawRect(20, 80, 60, 110, MakeColorCode(0, 0, 255), 1);
  Gfx_SetBlendMode(0, 255);
  return ReadScreen();
}

int MakeSceneGraph(Image& image) { return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr); }

TEST_F(D3D9Backend, StartsInAWindowAndMatchesTheSoftwareRendererWithinTwo) {
  EndKeptStart();
  vdtest::LogCapture log;
  // The reference: the same scene on the software renderer's own screen.
  ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  std::vector<uint32_t> software;
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    software = DrawScene(MakeSceneGraph(image));
  }
  Gfx_EndSoftwareForTesting();
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  EXPECT_EQ(GraphicsState.hardware, 1);
  std::vector<uint32_t> hardware;
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    const int graph = MakeSceneGraph(image);
    ASSERT_GT(graph, 0);
    hardware = DrawScene(graph);
  }
  EndLibrary();
  const std::string text = log.Text();
  EXPECT_NE(text.find("IDirect3D9Ex オブジェクトを取得します.... 成功"), std::string::npos) << text;
  EXPECT_NE(text.find("ハードウエア頂点演算を使用します"), std::string::npos);
  EXPECT_NE(text.find("画面のフォーマットは D3DFMT_X8R8G8B8 です"), std::string::npos) << text;
  EXPECT_NE(text.find("d3d9.dll の解放"), std::string::npos);

  ASSERT_EQ(hardware.size(), software.size());
  int wrong = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t a = hardware[static_cast<size_t>(y) * kW + x], b = software[static_cast<size_t>(y) * kW + x];
      bool close = true;
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        close = close && d >= -2 && d <= 2;
      }
      if (!close && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  int softwareDrawn = 0;
  for (uint32_t p : software) softwareDrawn += p != 0;
  EXPECT_GT(softwareDrawn, 1000);
  EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY << " d3d9 " << std::hex
                      << hardware[static_cast<size_t>(firstY) * kW + firstX] << " software "
                      << software[static_cast<size_t>(firstY) * kW + firstX];
}

}  // namespace

namespace VD_UNITY_ID {

TEST_F(D3D9Backend, ADeviceLossRestartsTheWholeBackEndAndTheSceneComesBackTheSame) {
  EndKeptStart();
  vdtest::LogCapture log;
  ASSERT_TRUE(Start());
  vdtest::SharedStart::EndAfterTheCase();
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  // Image memory belongs to the library, which frees it at its end.
  auto image = std::make_unique<Image>(24, 16);
  image->Fill(gfxtest::Pattern);
  const int graph = MakeSceneGraph(*image);
  image.reset();
  ASSERT_GT(graph, 0);
  const std::vector<uint32_t> before = DrawScene(graph);
  log.Restart();
  // Windowed Wine never reports a lost device: the device-lost handling is called directly.
  EXPECT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Direct3DDevice9 の解放"), std::string::npos) << text;
  EXPECT_NE(text.find("d3d9.dll の解放"), std::string::npos);
  EXPECT_NE(text.find("オブジェクトを取得します.... 成功"), std::string::npos);
  EXPECT_EQ(GraphicsState.hardware, 1);
  const std::vector<uint32_t> after = DrawScene(graph);
  EndLibrary();
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == after);
}

// A start after the software renderer ran in the same process finds the draw settings already
// at their defaults; graphs still draw in their own colours.
TEST_F(D3D9Backend, AGraphDrawsInItsColoursWhenTheSoftwareRendererRanFirst) {
  EndKeptStart();
  bool softwareStarted = false;
  {
    const Direct3D9Refused direct3D9Refused;
    softwareStarted = StartFirstBackEnd();
  }
  ASSERT_TRUE(softwareStarted);
  ASSERT_EQ(GraphicsBackendKind, kBackendSoftware);
  EndLibrary();
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  Image image(8, 8);
  image.Fill([](int, int) { return 0xFF60A0C0u; });
  const int graph = MakeSceneGraph(image);
  ASSERT_GT(graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_DrawGraphAt(10, 10, graph, 0);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(screen[static_cast<size_t>(12) * kW + 12], 0x60A0C0u);
}

TEST_F(D3D9Backend, AnExDeviceThatFailsTwiceLeavesTheNextStartOnPlainDirect3D9) {
  EndKeptStart();
  vdtest::LogCapture log;
  D3D9Settings.failExDeviceForTesting = 1;
  ASSERT_TRUE(StartFirstBackEnd());
  D3D9Settings.failExDeviceForTesting = 0;
  // Every attempt of this start used the Ex object, so the start fell back to the software renderer.
  EXPECT_EQ(GraphicsBackendKind, kBackendSoftware);
  EXPECT_NE(log.Text().find("Direct3DDevice9Ex の作成に失敗しました"), std::string::npos);
  EndLibrary();
  log.Restart();
  ASSERT_TRUE(StartFirstBackEnd());
  EXPECT_EQ(GraphicsBackendKind, kBackendD3D9);
  const std::string text = log.Text();
  EXPECT_EQ(text.find("IDirect3D9Ex"), std::string::npos) << text;
  EXPECT_NE(text.find("IDirect3D9 オブジェクトを取得します.... 成功"), std::string::npos);
  EXPECT_NE(text.find("IDirect3DDevice9 オブジェクトを取得します.... "), std::string::npos);
  EndLibrary();
  D3D9Api.exDisabled = 0;
}

}  // namespace

namespace VD_UNITY_ID {

// The pixels that differ by more than 2 in a channel, with the first of them described.
struct Difference {
  int count = 0;
  std::string first;
};

// With VD_SCENE_DUMP set to a folder, both pictures are written there as PPM files.
void Dump(const std::vector<uint32_t>& pixels, const char* name) {
  const char* folder = std::getenv("VD_SCENE_DUMP");
  if (!folder || pixels.size() < static_cast<size_t>(kW * kH)) return;
  const std::string path = std::string(folder) + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", kW, kH);
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(pixels[i] >> 16), static_cast<uint8_t>(pixels[i] >> 8),
                            static_cast<uint8_t>(pixels[i])};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

Difference Compare(const std::vector<uint32_t>& hardware, const std::vector<uint32_t>& software) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Dump(hardware, (name + "-d3d9").c_str());
  Dump(software, (name + "-software").c_str());
  Difference d;
  if (hardware.size() != software.size() || hardware.empty()) {
    d.count = -1;
    d.first = "no picture";
    return d;
  }
  for (size_t i = 0; i < hardware.size(); ++i) {
    const uint32_t a = hardware[i], b = software[i];
    bool close = true;
    for (int shift = 0; shift < 24; shift += 8) {
      const int c = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      close = close && c >= -2 && c <= 2;
    }
    if (close) continue;
    if (d.count++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "first at %d,%d: d3d9 %06x software %06x", static_cast<int>(i % kW),
                    static_cast<int>(i / kW), a, b);
      d.first = text;
    }
  }
  return d;
}

// The same scene drawn on the software renderer's own screen and on Direct3D 9, each given a graph
// of the test pattern.
struct ScenePair {
  std::vector<uint32_t> software, hardware;
};

ScenePair DrawOnBoth(const std::function<bool()>& startD3D9, const std::function<std::vector<uint32_t>(int)>& scene) {
  ScenePair pair;
  EXPECT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    pair.software = scene(MakeSceneGraph(image));
  }
  Gfx_EndSoftwareForTesting();
  if (!startD3D9() || GraphicsBackendKind != kBackendD3D9) {
    ADD_FAILURE() << "Direct3D 9 did not start";
    return pair;
  }
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    pair.hardware = scene(MakeSceneGraph(image));
  }
  return pair;
}

int MakeTargetGraph(int w, int h) {
  GraphCreateParams params;
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  params.drawable = 1;
  return Gfx_MakeGraphAsync(&params, w, h, 0, 0, 0, 0, nullptr);
}

// The graph handle of a vertex list drawn without texture.
constexpr int kUntextured = -5;

// Parts of the graph (window skins, icons and sprite sheets are drawn so), mirrored parts, parts in
// another brightness and blended, and parts that reach past the screen's edges.
std::vector<uint32_t> DrawParts(int graph) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawGraphPart(4, 4, 3, 2, 12, 9, graph, 0, 0, 0);
  Gfx_DrawGraphPart(24, 4, 0, 0, 8, 8, graph, 0, 1, 0);
  Gfx_DrawGraphPart(40, 4, 10, 6, 14, 10, graph, 0, 0, 1);
  Gfx_SetDrawBrightness(200, 150, 100);
  Gfx_DrawGraphPart(60, 4, 2, 2, 16, 12, graph, 0, 0, 0);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(1, 160);
  Gfx_DrawGraphPart(80, 4, 0, 0, 24, 16, graph, 0, 0, 0);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphPart(-5, 40, 2, 3, 20, 10, graph, 0, 0, 0);
  Gfx_DrawGraphPart(150, 112, 1, 1, 20, 12, graph, 0, 0, 0);
  // Whole graphs half outside the screen are cut at its edges.
  Gfx_DrawGraphAt(-7, 60, graph, 0);
  Gfx_DrawGraphStretched(140, 100, 188, 132, graph, 0);
  return ReadScreen();
}

TEST_F(D3D9Backend, PartsOfAGraphMatchTheSoftwareRendererWithinTwo) {
  EndKeptStart();
  const ScenePair pair = DrawOnBoth([this] { return Start(); }, DrawParts);
  int drawn = 0;
  for (uint32_t p : pair.software) drawn += p != 0;
  EXPECT_GT(drawn, 1200);
  const Difference d = Compare(pair.hardware, pair.software);
  EXPECT_EQ(d.count, 0) << d.first;
}

GfxVertex2D ListVertex(float x, float y, uint32_t rgb, float u = 0, float v = 0) {
  GfxVertex2D out{};
  out.x = x;
  out.y = y;
  out.rhw = 1.0f;
  out.red = static_cast<uint8_t>(rgb >> 16);
  out.green = static_cast<uint8_t>(rgb >> 8);
  out.blue = static_cast<uint8_t>(rgb);
  out.alpha = 255;
  out.u = u;
  out.v = v;
  return out;
}

// Vertex lists have no software body: on Direct3D 9 they draw with their own colours, untextured
// or textured by the graph.
TEST_F(D3D9Backend, VertexListsDrawWithTheirOwnColoursAndTheGraph) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  // Image memory belongs to the library, which frees it at its end: the image goes first.
  int graph = 0;
  {
    Image image(24, 16);
    image.Fill([](int, int) { return 0xFF20C040u; });
    graph = MakeSceneGraph(image);
  }
  ASSERT_GT(graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  // One colour per triangle keeps the check free of interpolation between colours.
  const GfxVertex2D flat[6] = {ListVertex(10, 40, 0xC03010), ListVertex(50, 40, 0xC03010),
                               ListVertex(10, 70, 0xC03010), ListVertex(50, 40, 0x10A0E0),
                               ListVertex(50, 70, 0x10A0E0), ListVertex(10, 70, 0x10A0E0)};
  ASSERT_EQ(Gfx_DrawPolygonList2D(flat, 2, 0, kUntextured, 0), 0);
  // The graph's 24 x 16 pixels lie at the top-left of a 32 x 16 texture.
  const float u = 24.0f / 32.0f;
  const GfxVertex2D textured[6] = {ListVertex(60, 40, 0xFFFFFF, 0, 0), ListVertex(84, 40, 0xFFFFFF, u, 0),
                                   ListVertex(60, 56, 0xFFFFFF, 0, 1), ListVertex(84, 40, 0xFFFFFF, u, 0),
                                   ListVertex(84, 56, 0xFFFFFF, u, 1), ListVertex(60, 56, 0xFFFFFF, 0, 1)};
  const int before = GraphicsState.DrawCallCount;
  ASSERT_EQ(Gfx_DrawPolygonList2D(textured, 2, 0, graph, 0), 0);
  // A vertex list is drawn at once, not kept in the batch.
  EXPECT_EQ(GraphicsState.DrawCallCount, before + 1);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_FALSE(screen.empty());
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kW + x]; };
  EXPECT_EQ(at(15, 45), 0xC03010u);
  EXPECT_EQ(at(45, 65), 0x10A0E0u);
  EXPECT_EQ(at(9, 45), 0u);
  EXPECT_EQ(at(70, 48), 0x20C040u);
  EXPECT_EQ(at(85, 48), 0u);
}

// A graph made as a draw target takes draws and is drawn itself; parts of the screen are copied
// into graphs (as transitions capture the screen) and drawn back elsewhere.
std::vector<uint32_t> DrawThroughTargetsAndCopies(int graph) {
  const int target = MakeTargetGraph(40, 30);
  const int capture = MakeTargetGraph(30, 20);
  Gfx_SetDrawTarget(target);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(2, 2, 30, 20, MakeColorCode(250, 120, 30), 1);
  Gfx_DrawGraphAt(10, 8, graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(0, 60, 160, 120, MakeColorCode(20, 60, 200), 1);
  Gfx_DrawGraphAt(4, 4, target, 0);
  Gfx_DrawGraphAt(60, 4, graph, 0);
  EXPECT_EQ(Gfx_CopyScreenToGraph(50, 0, 80, 20, capture), 0);
  Gfx_DrawGraphAt(100, 70, capture, 0);
  // A part of one graph into another at an offset.
  EXPECT_EQ(Gfx_BlitGraphToGraph(target, 0, 0, 8, 6, 28, 20, 2, 2, capture), 0);
  Gfx_DrawGraphAt(100, 30, capture, 0);
  std::vector<uint32_t> pixels = ReadScreen();
  // The target graph itself read back, appended to the screen's pixels.
  const PixelRect all{0, 0, 40, 30};
  BASEIMAGE image{};
  EXPECT_EQ(Gfx_LockScreenForRead(&all, &image, target, 0, 0, 1, 0), 0);
  if (image.pixels) {
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                    image.colorFormat.bytesPerPixel);
        int r = 0, g = 0, b = 0, a = 0;
        ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
        pixels.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
      }
    Gfx_UnlockScreenForRead();
  }
  return pixels;
}

TEST_F(D3D9Backend, DrawTargetGraphsAndScreenCopiesMatchTheSoftwareRendererWithinTwo) {
  EndKeptStart();
  const ScenePair pair = DrawOnBoth([this] { return Start(); }, DrawThroughTargetsAndCopies);
  ASSERT_EQ(pair.software.size(), static_cast<size_t>(kW * kH + 40 * 30));
  const Difference d = Compare(pair.hardware, pair.software);
  EXPECT_EQ(d.count, 0) << d.first;
}

// A graph on four corners covers the quadrangle software mode covers (its two triangles, row by
// row, with the corners cut to whole pixels), a rectangle and a trapezoid alike.
TEST_F(D3D9Backend, AGraphOnFourCornersCoversTheQuadrangle) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  int graph = 0;
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    graph = MakeSceneGraph(image);
  }
  ASSERT_GT(graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  // Corners clockwise from the top-left.
  ASSERT_EQ(Gfx_DrawGraphQuad(20, 20, 44, 20, 44, 36, 20, 36, graph, 0), 0);
  ASSERT_EQ(Gfx_DrawGraphQuad(90, 60, 110, 60, 130, 100, 70, 100, graph, 0), 0);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_FALSE(screen.empty());
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kW + x]; };
  struct Probe {
    int x, y;
    bool drawn;
  };
  const Probe probes[] = {{20, 20, true},  {43, 35, true},  {19, 20, false}, {44, 20, false}, {20, 36, false},
                          {100, 80, true}, {72, 98, true},  {128, 98, true}, {72, 62, false}, {128, 62, false},
                          {100, 101, false}};
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y) != 0, p.drawn) << p.x << "," << p.y;
}

// A quadrangle that is no parallelogram is drawn as a grid, and drawn also while the program is
// asked to end (a frame drawn before the end is still shown); each strip counts as a draw call.
TEST_F(D3D9Backend, AGridQuadrangleIsDrawnAlsoWhileAnEndIsRequested) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  int graph = 0;
  {
    Image image(24, 16);  // its memory goes before the library ends
    image.Fill(gfxtest::Pattern);
    graph = MakeSceneGraph(image);
  }
  ASSERT_GT(graph, 0);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  FlushVertexBatch(0);
  SetEndRequest();
  const int before = GraphicsState.DrawCallCount;
  const int drawn = Gfx_DrawGraphQuad(90, 60, 110, 60, 130, 100, 70, 100, graph, 0);
  const int calls = GraphicsState.DrawCallCount - before;
  ClearEndRequest();
  ASSERT_EQ(drawn, 0);
  EXPECT_GE(calls, 1);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_FALSE(screen.empty());
  EXPECT_NE(screen[80 * kW + 100], 0u);
}

TEST_F(D3D9Backend, TheScreenLivesInTheSubBackBufferFromTheFirstPresentOn) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(10, 10, 50, 40, MakeColorCode(30, 200, 90), 1);
  const std::vector<uint32_t> before = ReadScreen();
  EXPECT_EQ(Gfx_Flip(), 0);
  ASSERT_NE(VaDed::D3D9Backend.subBackBufferSurface, nullptr);
  EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], VaDed::D3D9Backend.subBackBufferSurface);
  // The picture drawn before the first present was carried over, and draws after it add to it.
  EXPECT_TRUE(ReadScreen() == before);
  Gfx_DrawRect(60, 10, 70, 20, MakeColorCode(255, 255, 255), 1);
  EXPECT_EQ(Gfx_Flip(), 0);
  const std::vector<uint32_t> after = ReadScreen();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[static_cast<size_t>(15) * kW + 65], 0xFFFFFFu);
  EXPECT_EQ(after[static_cast<size_t>(20) * kW + 20], before[static_cast<size_t>(20) * kW + 20]);
}

}  // namespace
