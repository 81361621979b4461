// One-colour shapes drawn through the front end on Direct3D 11, Direct3D 9 and the software
// renderer. Both devices and the software renderer walk circles and ellipses by the same midpoint
// steps into the same points and row runs, fill boxes over the same half-open rectangles and end
// lines before their last pixel: opaque, white on black, Direct3D 11 draws exactly the software
// renderer's pixels. Direct3D 9 does too, except where its own placement puts a line's end on a
// pixel centre's diamond, where the device's rule for line ends decides alone: the first pixel of
// a line, and the pixels at either end of a filled or ring row (its runs start at the measured
// offset before the first pixel, -0.5 here, and end half a pixel past the last). Where the
// renderers' own arithmetic parts them, each check holds them to the bound that arithmetic gives: a
// device scales a shape's colour by floor(c x b / 255), the software renderer by floor(c x b /
// 256); a device blends in its blend stage, the software renderer in 256ths; and an outline pixel
// that the walk gives twice is blended twice by both.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "RendererComparison.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDrawSettingsExtra.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;

struct ShapeCase {
  const char* name;
  std::function<int(uint32_t)> draw;
  int covered;  // pixels the software renderer draws; -1 when not counted
  int d3d11Answer, d3d9Answer;
  // Where Direct3D 9's rule for line ends decides: the runs' ends of each row, or the first
  // pixels of the lines given.
  bool d3d9RowEnds = false;
  std::vector<std::pair<int, int>> d3d9LineStarts = {};
};

int Covered(const std::vector<uint32_t>& screen) {
  int n = 0;
  for (uint32_t p : screen) n += p != 0;
  return n;
}

// Where two screens differ, the first few pixels as "x,y: a/b"; empty when equal.
std::string Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return "different sizes";
  std::string out;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (n++ < 8) {
      char text[64];
      std::snprintf(text, sizeof text, " %d,%d: %06x/%06x", static_cast<int>(i % kW), static_cast<int>(i / kW),
                    a[i], b[i]);
      out += text;
    }
  }
  return n == 0 ? "" : std::to_string(n) + " pixels differ:" + out;
}

// `device` with the pixels Direct3D 9's rule for line ends decides taken from `software`: the pixel
// at each end of every run of drawn pixels in a row, and the one just past it.
std::vector<uint32_t> WithRowEndsOf(std::vector<uint32_t> device, const std::vector<uint32_t>& software) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const auto drawn = [&](int at) { return at >= 0 && at < kW && software[y * kW + at] != 0; };
      const bool end = drawn(x) ? !drawn(x - 1) || !drawn(x + 1) : drawn(x - 1) || drawn(x + 1);
      if (end) device[y * kW + x] = software[y * kW + x];
    }
  return device;
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

// Each draw alone on a cleared screen, under `setting`: the screens, and after them one row of the
// draws' answers.
RendererScreens DrawAll(const std::vector<std::function<int()>>& draws, const std::function<void()>& setting) {
  RendererScreens screens;
  std::vector<uint32_t> answers;
  for (const auto& draw : draws) {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetBlendMode(0, 255);
    Gfx_SetDrawBrightness(255, 255, 255);
    Gfx_ClearDrawTarget(nullptr);
    setting();
    answers.push_back(static_cast<uint32_t>(draw()));
    Gfx_SetBlendMode(0, 255);
    Gfx_SetDrawBrightness(255, 255, 255);
    screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
  }
  screens.push_back(answers);
  return screens;
}

std::vector<ShapeCase> OpaqueCases();
std::vector<std::function<int()>> OpaqueDraws();
std::vector<std::function<int()>> BlendedDraws();
void HalfWeight();
std::vector<std::function<int()>> ScaledDraws();
void ScaledBrightness();

// One device start per back end serves the cases: each case draws first on the back end the case
// before left running, and the software screens of the cases to come are drawn before any start.
class ShapeRenderers : public RendererComparison {
 protected:
  ShapeRenderers() { ShareStart(); }
  void SetUp() override {
    DrawReferencesFirst(kW, kH,
                        {{"OpaqueShapesDrawTheSoftwareRenderersPixelsOnBothDevices", "opaque",
                          [] { return DrawAll(OpaqueDraws(), [] {}); }},
                         {"BlendedOutlinesComposeEachPointAsOftenAsTheWalkGivesIt", "blended",
                          [] { return DrawAll(BlendedDraws(), HalfWeight); }},
                         {"DevicesScaleTheShapeColourBy255ths", "scaled",
                          [] { return DrawAll(ScaledDraws(), ScaledBrightness); }}});
  }
  static int Backend(bool d3d11) { return d3d11 ? kBackendD3D11 : kBackendD3D9; }
  static const char* TitlePrefix(bool d3d11) { return d3d11 ? "VdShapes11" : "VdShapes9"; }
  static bool StartDevice(bool d3d11) { return RendererComparison::StartDevice(Backend(d3d11), TitlePrefix(d3d11), kW, kH); }
  // Direct3D 11 and Direct3D 9 (whether the device is Direct3D 11), the one kept running first.
  static std::vector<bool> Devices() {
    if (vdtest::SharedStart::Kept() && GraphicsBackendKind == kBackendD3D9) return {false, true};
    return {true, false};
  }
  // The draws of the software screens kept under `key`, on each device; `check`(device is
  // Direct3D 11, index, its answer, its screen, software's screen) for every draw on each device.
  using Check = std::function<void(bool, size_t, int, const std::vector<uint32_t>&, const std::vector<uint32_t>&)>;
  static void OnEveryRenderer(const std::string& key, const std::vector<std::function<int()>>& draws,
                              const std::function<void()>& setting, const Check& check) {
    for (const bool d3d11 : Devices()) {
      SCOPED_TRACE(d3d11 ? "Direct3D 11" : "Direct3D 9");
      RendererScreens software, device;
      ASSERT_TRUE(DrawOnBoth(key, Backend(d3d11), TitlePrefix(d3d11), kW, kH, [&] { return DrawAll(draws, setting); },
                             &software, &device));
      ASSERT_EQ(software.size(), draws.size() + 1);
      ASSERT_EQ(device.size(), draws.size() + 1);
      for (size_t i = 0; i < draws.size(); ++i)
        check(d3d11, i, static_cast<int>(device.back()[i]), device[i], software[i]);
    }
  }
};

// A thick outline thinner than two pixels draws nothing and answers 0 on both devices, as
// software mode does.
std::vector<ShapeCase> OpaqueCases() {
  return {
      {"filled circle of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 1, 1); }, 1, 0, 0,
       true},
      {"circle outline of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 0, 1); }, 1, 0, 0},
      {"negative radius", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, -3, c, 1, 1); }, 0, 0, 0},
      {"filled circle of radius 1", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 1, c, 1, 1); }, 5, 0, 0,
       true},
      {"filled circle of radius 2", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 2, c, 1, 1); }, 21, 0, 0,
       true},
      {"filled circle of radius 20", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 20, c, 1, 1); }, -1, 0, 0,
       true},
      {"circle outline of radius 1", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 1, c, 0, 1); }, 4, 0, 0},
      {"circle outline of radius 3", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 3, c, 0, 1); }, 16, 0, 0},
      {"circle outline of radius 17", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 17, c, 0, 1); }, -1, 0, 0},
      {"circle outline past the corner", [](uint32_t c) { return Gfx_DrawCircleShape(3, 2, 12, c, 0, 1); }, -1, 0, 0},
      {"filled ellipse of radii 5 and 3", [](uint32_t c) { return Gfx_DrawEllipse(12, 12, 5, 3, c, 1, 1); }, 61, 0, 0,
       true},
      {"filled ellipse of radii 30 and 12", [](uint32_t c) { return Gfx_DrawEllipse(32, 24, 30, 12, c, 1, 1); }, -1,
       0, 0, true},
      {"tall filled ellipse past the bottom", [](uint32_t c) { return Gfx_DrawEllipse(30, 40, 6, 19, c, 1, 1); }, -1,
       0, 0, true},
      {"wide ellipse outline", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 27, 9, c, 0, 1); }, -1, 0, 0},
      {"tall ellipse outline", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 7, 20, c, 0, 1); }, -1, 0, 0},
      {"thick circle of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 0, 3); }, -1, 0, 0,
       true},
      {"circle ring of thickness 0", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, 0); }, 0, 0, 0},
      {"circle ring of thickness -3", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, -3); }, 0, 0, 0},
      {"circle ring of thickness 2", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, 2); }, -1, 0, 0,
       true},
      // Rows whose left arm lies wholly left of the screen: their hole reaches the left edge, where
      // nothing may be drawn.
      {"circle ring past the left edge", [](uint32_t c) { return Gfx_DrawCircleShape(3, 24, 14, c, 0, 4); }, -1, 0,
       0, true},
      {"ellipse ring of thickness 0", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, 0); }, 0, 0, 0},
      {"ellipse ring of thickness -2", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, -2); }, 0, 0, 0},
      {"ellipse ring of thickness 3", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, 3); }, -1, 0, 0,
       true},
      {"boxes", [](uint32_t c) { return Gfx_DrawRect(3, 4, 20, 15, c, 1) | Gfx_DrawRect(40, 30, 25, 20, c, 1); }, -1,
       0, 0},
      {"box outlines", [](uint32_t c) { return Gfx_DrawRect(3, 4, 20, 15, c, 0) | Gfx_DrawRect(30, 20, 32, 40, c, 0); },
       -1, 0, 0},
      {"lines", [](uint32_t c) {
         return Gfx_DrawLineSegment(0, 5, 10, 5, c, 1) | Gfx_DrawLineSegment(30, 7, 12, 7, c, 1) |
                Gfx_DrawLineSegment(4, 9, 4, 30, c, 1) | Gfx_DrawLineSegment(9, 40, 9, 12, c, 1);
       }, 10 + 18 + 21 + 28, 0, 0, false, {{0, 5}, {30, 7}, {4, 9}, {9, 40}}},
  };
}

std::vector<std::function<int()>> OpaqueDraws() {
  const uint32_t white = MakeColorCode(255, 255, 255);
  std::vector<std::function<int()>> draws;
  for (const ShapeCase& c : OpaqueCases()) draws.push_back([draw = c.draw, white] { return draw(white); });
  return draws;
}

TEST_F(ShapeRenderers, OpaqueShapesDrawTheSoftwareRenderersPixelsOnBothDevices) {
  const std::vector<ShapeCase> cases = OpaqueCases();
  OnEveryRenderer("opaque", OpaqueDraws(), [] {}, [&](bool d3d11, size_t i, int result, const auto& screen, const auto& software) {
    SCOPED_TRACE(cases[i].name);
    if (d3d11 && cases[i].covered >= 0) EXPECT_EQ(Covered(software), cases[i].covered) << "software";
    if (d3d11 && cases[i].covered == 1) EXPECT_EQ(software[20 * kW + 20], 0xFFFFFFu) << "the centre";
    // The same pixels: the same walks and rectangles, and white at full weight on both.
    std::vector<uint32_t> drawn = screen;
    if (!d3d11 && cases[i].d3d9RowEnds) drawn = WithRowEndsOf(screen, software);
    if (!d3d11)
      for (const auto& [x, y] : cases[i].d3d9LineStarts) drawn[y * kW + x] = software[y * kW + x];
    EXPECT_EQ(Differences(drawn, software), "");
    EXPECT_EQ(result, d3d11 ? cases[i].d3d11Answer : cases[i].d3d9Answer);
  });
}

// The two adjustments of a device circle or ellipse move its right half left and its lower half
// up by the amounts given, not by one pixel whatever they are. Outline points lie on pixel centres
// on both devices, so their columns and rows are exact; a filled shape's rows are exact too.
TEST_F(ShapeRenderers, DeviceCirclesAndEllipsesMoveTheirHalvesByTheAdjustmentsGiven) {
  const uint32_t white = MakeColorCode(255, 255, 255);
  struct Adjusted {
    const char* name;
    std::function<int()> draw;
    PixelRect bounds;  // the drawn pixels' columns left .. right - 1 and rows top .. bottom - 1
  };
  const std::vector<Adjusted> cases = {
      {"circle outline, right half 2 left", [=] { return GfxBackend_DrawCircle(20, 20, 5, white, 0, 2, 0); },
       {15, 15, 24, 26}},
      {"circle outline, lower half 3 up", [=] { return GfxBackend_DrawCircle(20, 20, 5, white, 0, 0, 3); },
       {15, 15, 26, 23}},
      {"filled circle, lower half 2 up", [=] { return GfxBackend_DrawCircle(20, 20, 5, white, 1, 0, 2); },
       {-1, 15, -1, 24}},
      {"wide ellipse outline, right half 2 left", [=] { return GfxBackend_DrawOval(30, 20, 8, 4, white, 0, 2, 0); },
       {22, 16, 37, 25}},
      {"tall filled ellipse, lower half 2 up", [=] { return GfxBackend_DrawOval(30, 24, 4, 9, white, 1, 0, 2); },
       {-1, 15, -1, 32}},
  };
  for (const bool d3d11 : Devices()) {
    SCOPED_TRACE(d3d11 ? "Direct3D 11" : "Direct3D 9");
    ASSERT_TRUE(StartDevice(d3d11));
    for (const Adjusted& c : cases) {
      SCOPED_TRACE(c.name);
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_ClearDrawTarget(nullptr);
      // The front end's draw calls set up the screen projection before they reach the device.
      Gfx_Ensure2DProjection();
      EXPECT_EQ(c.draw(), 0);
      const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
      ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
      PixelRect drawn{kW, kH, -1, -1};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (screen[y * kW + x] != 0) {
            drawn = {std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x + 1),
                     std::max(drawn.bottom, y + 1)};
          }
      // A filled row's ends are the device's rule on Direct3D 9: its columns are not held here.
      if (c.bounds.left >= 0) {
        EXPECT_EQ(drawn.left, c.bounds.left);
        EXPECT_EQ(drawn.right, c.bounds.right);
      }
      EXPECT_EQ(drawn.top, c.bounds.top);
      EXPECT_EQ(drawn.bottom, c.bounds.bottom);
    }
  }
}

// Outlines, a filled circle and a ring at half weight, white on black. Each composition parts the
// renderers by at most 2 (a device rounds round((c P + d (255 - P)) / 255), the software renderer
// floors (c P + d (256 - P)) / 256; the quotients lie below 1 apart). A composition over pixels that
// already part by e adds at most e (255 - P) / 255 to its own 2.5, so the bound grows with each
// time the walk gives the pixel: 2 once, 3 twice, 3 four times at P = 128. A renderer that drew a
// doubled pixel once would part by about 64 there.
constexpr int kParam = 128;

struct Blended {
  const char* name;
  std::function<int()> draw;
  std::function<int(int, int)> times;  // how often the walk gives pixel (x, y)
  bool rows = false;                    // drawn as row runs, whose ends Direct3D 9's rule decides
};

std::vector<Blended> BlendedCases() {
  const uint32_t white = MakeColorCode(255, 255, 255);
  const auto diagonal = [](int x, int y) { return std::abs(x - 20) == 2 && std::abs(y - 20) == 2 ? 2 : 1; };
  return {
      {"circle outline of radius 3", [=] { return Gfx_DrawCircleShape(20, 20, 3, white, 0, 1); }, diagonal},
      {"circle outline of radius 0", [=] { return Gfx_DrawCircleShape(20, 20, 0, white, 0, 1); },
       [](int, int) { return 4; }},
      {"filled circle of radius 9", [=] { return Gfx_DrawCircleShape(20, 20, 9, white, 1, 1); },
       [](int, int) { return 1; }, true},
      {"ellipse ring", [=] { return Gfx_DrawEllipse(30, 24, 20, 12, white, 0, 3); }, [](int, int) { return 1; },
       true},
  };
}

std::vector<std::function<int()>> BlendedDraws() {
  std::vector<std::function<int()>> draws;
  for (const Blended& c : BlendedCases()) draws.push_back(c.draw);
  return draws;
}

void HalfWeight() { Gfx_SetBlendMode(1, kParam); }

TEST_F(ShapeRenderers, BlendedOutlinesComposeEachPointAsOftenAsTheWalkGivesIt) {
  const std::vector<Blended> cases = BlendedCases();
  const auto bound = [](int times) {
    double e = 0;
    for (int k = 0; k < times; ++k) e = std::floor(e * (255 - kParam) / 255.0 + 2.5 - 1e-9);
    return static_cast<int>(e);
  };
  EXPECT_EQ(bound(1), 2);
  OnEveryRenderer("blended", BlendedDraws(), HalfWeight,
                  [&](bool d3d11, size_t i, int result, const auto& drawn, const auto& software) {
                    SCOPED_TRACE(cases[i].name);
                    EXPECT_EQ(result, 0);
                    const std::vector<uint32_t> screen =
                        !d3d11 && cases[i].rows ? WithRowEndsOf(drawn, software) : drawn;
                    int parted = 0;
                    for (int y = 0; y < kH; ++y)
                      for (int x = 0; x < kW; ++x) {
                        const uint32_t d = screen[y * kW + x], s = software[y * kW + x];
                        if ((s == 0) != (d == 0)) {
                          if (parted++ < 5) ADD_FAILURE() << "drawn by one renderer only at " << x << "," << y;
                          continue;
                        }
                        if (s == 0) continue;
                        const int most = bound(cases[i].times(x, y));
                        for (int shift : {0, 8, 16})
                          if (std::abs(Channel(d, shift) - Channel(s, shift)) > most && parted++ < 5)
                            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << d << ", software " << s
                                          << std::dec << ", bound " << most;
                      }
                    if (i == 0) {
                      // Twice at half weight is about three quarters of white, once about half.
                      EXPECT_GT(Channel(screen[18 * kW + 18], 0), 180) << "a diagonal pixel";
                      EXPECT_LT(Channel(screen[20 * kW + 17], 0), 140) << "a pixel drawn once";
                    }
                  });
}

// The shape colour under a brightness: a device draws floor(c x b / 255) of each channel, the
// software renderer floor(c x b / 256). The two quotients lie c b / 65280 < 1 apart, so a device's
// channel is the software renderer's or one more; here blue, 50 at full brightness, shows the one.
std::vector<std::function<int()>> ScaledDraws() {
  const uint32_t colour = MakeColorCode(200, 100, 50);
  return {
      [=] { return Gfx_DrawRect(2, 2, 30, 20, colour, 1); },
      [=] { return Gfx_DrawCircleShape(40, 24, 10, colour, 1, 1); },
      [=] { return Gfx_DrawCircleShape(40, 24, 10, colour, 0, 1); },
      [=] { return Gfx_DrawLineSegment(2, 30, 40, 30, colour, 1) | Gfx_DrawTriangleShape(2, 32, 30, 32, 2, 46, colour, 1); },
  };
}

void ScaledBrightness() { Gfx_SetDrawBrightness(128, 64, 255); }

TEST_F(ShapeRenderers, DevicesScaleTheShapeColourBy255ths) {
  // 200 x 128 / 255 = 100.4, 100 x 64 / 255 = 25.1, 50 x 255 / 255 = 50.
  const uint32_t want = 100u << 16 | 25u << 8 | 50u;
  OnEveryRenderer("scaled", ScaledDraws(), ScaledBrightness,
                  [&](bool, size_t i, int result, const auto& screen, const auto& software) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(result, 0);
                    int drawn = 0;
                    for (size_t p = 0; p < screen.size(); ++p) {
                      if (screen[p] == 0) continue;
                      ++drawn;
                      ASSERT_EQ(screen[p], want) << "pixel " << p;
                      if (software[p] == 0) continue;
                      for (int shift : {0, 8, 16}) {
                        const int d = Channel(screen[p], shift) - Channel(software[p], shift);
                        EXPECT_TRUE(d == 0 || d == 1) << "pixel " << p << " channel " << shift;
                      }
                    }
                    EXPECT_GT(drawn, 10);
                  });
}

}  // namespace
