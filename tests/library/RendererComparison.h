// The comparisons of what each renderer draws: the same screens drawn in software mode and then on
// a Direct3D back end in a window named after the case.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "SharedStart.h"
#include "VdGraphics.h"
#include "WindowTestTurn.h"

using RendererScreens = std::vector<std::vector<uint32_t>>;

// Channel values that run through all 256 in an order mixing odd and even, small and large.
inline int Spread(int x, int y, int a, int b) { return (x * a + y * b) & 255; }

// A width x height background and two side x side pictures, one opaque and one with alpha, whose
// channels spread over all values (every lowest bit, sums on both sides of 255) and whose alphas
// include 0, 1, 128, 254 and 255, so that each rounding rule of a blend shows.
struct SpreadGraphs {
  int background, opaque, translucent;
};

inline SpreadGraphs MakeSpreadGraphs(int width, int height, int side) {
  using namespace VaDed;
  BASEIMAGE back{}, opaque{}, translucent{};
  BaseImage_CreateXrgb8(width, height, &back);
  BaseImage_CreateXrgb8(side, side, &opaque);
  BaseImage_CreateArgb8(side, side, &translucent);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      BaseImage_SetPixelRgba(&back, x, y, Spread(x, y, 101, 29), Spread(x, y, 13, 71), Spread(x, y, 37, 11), 255);
  constexpr int kAlphas[8] = {0, 1, 77, 128, 200, 254, 255, 255};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      BaseImage_SetPixelRgba(&opaque, x, y, Spread(x, y, 59, 17) | 1, Spread(x, y, 23, 97), Spread(x, y, 151, 7), 255);
      BaseImage_SetPixelRgba(&translucent, x, y, Spread(x, y, 7, 131), Spread(x, y, 89, 3) | 1, Spread(x, y, 19, 43),
                             kAlphas[(x + 3 * y) % 8]);
    }
  SpreadGraphs g{};
  g.background = Gfx_CreateGraphFromImage(&back, nullptr, 0, nullptr);
  g.opaque = Gfx_CreateGraphFromImage(&opaque, nullptr, 0, nullptr);
  g.translucent = Gfx_CreateGraphFromImage(&translucent, nullptr, 0, nullptr);
  BaseImage_Release(&back);
  BaseImage_Release(&opaque);
  BaseImage_Release(&translucent);
  return g;
}

// The largest difference of a blue, green or red byte between two pixels.
inline int ChannelDifference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    most = d > most ? d : -d > most ? -d : most;
  }
  return most;
}

// How far Direct3D 11 may part from software mode in a channel of a pixel both draw once, with a
// texel (or a shape's colour) in blend mode `mode` (the library's code) over a destination. Counted
// in halves of a step, so that the device's half comes in whole:
// - the device works in floats and rounds once, to nearest, at the 8-bit target: a half;
// - software floors a texel scaled by the brightness, floor(c x b / 255): below 1; a shape's colour
//   floor(c x b / 256) against the device's c x b / 255: below 2;
// - where software mixes or weighs, it weighs by P / 256 or alpha / 256 where the device takes 255ths:
//   |s - d| x 255 x (1 / 255 - 1 / 256) below 1; by P x alpha / 65536 against P x alpha / 65025 with
//   both: 255 x 511 / 65536, below 2; and it truncates the weighed term once: 1;
// - adding and subtracting (2, 3) go through software's packed masks: a channel's own lowest bit
//   dropped (or forced, subtracting) and the carry or borrow of the channel below landing there: 2;
// - multiplying before the mix (11) takes software's s x d / 256 truncated against s x d / 255:
//   below 2.
constexpr int D3D11DrawBound(int mode, bool textureAlpha, bool shape = false) {
  int halves = 1 + (shape ? 4 : 2);
  const bool weighed = mode != 0 || textureAlpha;
  if (weighed) halves += (mode != 0 && textureAlpha ? 4 : 2) + 2;
  if (mode == 2 || mode == 3) halves += 4;
  if (mode == 11) halves += 4;
  return halves / 2;
}

// A software reference for a case to come: the case's name (or "Suite.Case", as a case of a suite
// joined to the running one must be named), the key its screens are kept under, and the draw.
struct SoftwareReference {
  std::string caseName;
  std::string key;
  std::function<RendererScreens()> draw;
};

// The software screens drawn in this process, by suite (the first of suites joined), size and key:
// a key names a draw and its inputs, so every case naming it takes the same screens.
inline std::map<std::string, RendererScreens>& SoftwareReferences() {
  static std::map<std::string, RendererScreens> references;
  return references;
}

// A comparison fixture that calls ShareStart() keeps its device start for the suite's next case
// where that case starts the same back end at the same size (SharedStart.h); software mode cannot
// run beside a device, so its cases take their software screens by key, drawn before the device
// started (DrawReferencesFirst).
class RendererComparison : public ::testing::Test {
 protected:
  void TearDown() override {
    vdtest::SharedStart::Finish(shareStart_, [] { VaDed::Gfx_SetUseDirect3D11(1); });
  }

  void ShareStart() { shareStart_ = true; }

  // Starts `backend` in a window named after the case, or takes over the start the case before
  // kept with the same back end and size.
  static bool StartDevice(int backend, const char* titlePrefix, int width, int height) {
    const vdtest::StartSettings settings{backend, width, height, "renderer-comparison"};
    const std::string title = std::string(titlePrefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (vdtest::SharedStart::TakeOver(settings, title.c_str())) return true;
    if (!StartDeviceInWindow(backend, titlePrefix, width, height)) return false;
    vdtest::SharedStart::Started(settings);
    return true;
  }

  // The screens `draw` returns in software mode and on `backend`; false, with the failure added,
  // where either did not start.
  template <class Draw>
  static bool DrawOnBoth(int backend, const char* titlePrefix, int width, int height, Draw draw,
                         RendererScreens* software, RendererScreens* device) {
    vdtest::SharedStart::EndKept();
    if (!DrawSoftware(width, height, draw, software)) return false;
    return DrawOnDevice(backend, titlePrefix, width, height, draw, device);
  }

  // As above, the software screens taken from those drawn under `key` in this process where there
  // are any (then a start kept for the case goes on).
  template <class Draw>
  static bool DrawOnBoth(const std::string& key, int backend, const char* titlePrefix, int width, int height,
                         Draw draw, RendererScreens* software, RendererScreens* device) {
    std::map<std::string, RendererScreens>& references = SoftwareReferences();
    const std::string name = ReferenceName(key, width, height);
    auto found = references.find(name);
    if (found == references.end()) {
      vdtest::SharedStart::EndKept();
      RendererScreens screens;
      if (!DrawSoftware(width, height, draw, &screens)) return false;
      found = references.emplace(name, std::move(screens)).first;
    }
    *software = found->second;
    return DrawOnDevice(backend, titlePrefix, width, height, draw, device);
  }

  // Draws the software screens of this case and the suite's cases after it that are to run in this
  // process, each under its key, where any is missing: with the library ended, before the device
  // starts, so that those cases can take over this case's start.
  static void DrawReferencesFirst(int width, int height, const std::vector<SoftwareReference>& wanted) {
    std::map<std::string, RendererScreens>& references = SoftwareReferences();
    std::vector<const SoftwareReference*> missing;
    for (const SoftwareReference& r : wanted)
      if (CaseToRunFromHere(r.caseName) && !references.count(ReferenceName(r.key, width, height)))
        missing.push_back(&r);
    if (missing.empty()) return;
    vdtest::SharedStart::EndKept();
    for (const SoftwareReference* r : missing) {
      RendererScreens screens;
      if (!DrawSoftware(width, height, r->draw, &screens)) return;
      references.emplace(ReferenceName(r->key, width, height), std::move(screens));
    }
  }

 private:
  template <class Draw>
  static bool DrawSoftware(int width, int height, Draw& draw, RendererScreens* software) {
    if (VaDed::Gfx_StartSoftwareForTesting(width, height, 32) != 0) {
      ADD_FAILURE() << "software mode did not start";
      return false;
    }
    *software = draw();
    VaDed::Gfx_EndSoftwareForTesting();
    return true;
  }

  template <class Draw>
  static bool DrawOnDevice(int backend, const char* titlePrefix, int width, int height, Draw& draw,
                           RendererScreens* device) {
    if (!StartDevice(backend, titlePrefix, width, height)) {
      ADD_FAILURE() << "the device did not start";
      return false;
    }
    *device = draw();
    return true;
  }

  static std::string ReferenceName(const std::string& key, int width, int height) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return vdtest::ShareGroupOf(info ? info->test_suite_name() : "") + "/" + std::to_string(width) + "x" +
           std::to_string(height) + "/" + key;
  }

  // Whether the case `name` (of the running suite, or "Suite.Case" of a suite joined to it) is the
  // running case or one after it that is to run.
  static bool CaseToRunFromHere(const std::string& name) {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestSuite* suite = unit->current_test_suite();
    const ::testing::TestInfo* current = unit->current_test_info();
    if (!suite || !current) return false;
    const std::string group = vdtest::ShareGroupOf(suite->name());
    bool from = false;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
      const ::testing::TestSuite* each = unit->GetTestSuite(i);
      if (!from && each != suite) continue;
      if (vdtest::ShareGroupOf(each->name()) != group) return false;
      for (int j = 0; j < each->total_test_count(); ++j) {
        const ::testing::TestInfo* info = each->GetTestInfo(j);
        from = from || info == current;
        if (!from || !info->should_run()) continue;
        if (name == std::string(each->name()) + "." + info->name() || (each == suite && name == info->name())) return true;
      }
    }
    return false;
  }

  // The library's window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  bool shareStart_ = false;
};
