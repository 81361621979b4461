// Starts the library in a window on Direct3D 9 for a device case; the window class and title are
// named after the case, so that cases running at once on one display do not find each other's windows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDisplay.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "SharedStart.h"
#include "WindowTestTurn.h"

// Starts the library in a window and answers whether it came up on the back end named.
inline bool StartInWindowExpecting(int backend, const char* titlePrefix, int width, int height) {
  using namespace VaDed;
  EndLibrary();
  if (Gfx_SetNoHardware(1) != 0) return false;
  Gfx_SetGraphMode(width, height, 32, 60);
  const std::string title = std::string(titlePrefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  WindowState.className[0] = 0;
  Win_SetTitle(title.c_str());
  ChangeWindowMode(1);
  return InitLibrary() == 0 && GraphicsBackendKind == backend;
}

inline bool StartD3D9InWindow(const char* titlePrefix, int width, int height) {
  return StartInWindowExpecting(VaDed::kBackendD3D9, titlePrefix, width, height);
}

// Starts on Direct3D 11 or, with Direct3D 11 switched off, on Direct3D 9.
inline bool StartDeviceInWindow(int backend, const char* titlePrefix, int width, int height) {
  VaDed::EndLibrary();
  VaDed::Gfx_SetUseDirect3D11(backend == VaDed::kBackendD3D11 ? 1 : 0);
  return StartInWindowExpecting(backend, titlePrefix, width, height);
}

// Starts `backend` in a window named after the case, or takes over the start the case before kept
// with the same back end, size and `kind` (what the fixture starts with); the fixture's TearDown
// ends it through vdtest::SharedStart::Finish.
inline bool StartOrTakeOverInWindow(int backend, const char* titlePrefix, int width, int height, const char* kind) {
  const vdtest::StartSettings settings{backend, width, height, kind};
  const std::string title = std::string(titlePrefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  if (vdtest::SharedStart::TakeOver(settings, title.c_str())) return true;
  if (!StartDeviceInWindow(backend, titlePrefix, width, height)) return false;
  vdtest::SharedStart::Started(settings);
  return true;
}

// The graphics records as they were before a fixture's fresh start, for fixtures whose cases change
// records that outlive the library's end (the background colour, the draw target): PutBack() lays
// them over the records once the library has ended. A case that takes over a kept start finds the
// background colour of before the start, as a fresh start would.
class GraphicsRecordsBeforeStart {
 public:
  // Right before the case's start, fresh or taken over.
  static void BeforeStart() {
    Saved& s = Get();
    if (!vdtest::SharedStart::Kept()) {
      s.graphics = VaDed::GraphicsState;
    } else {
      std::copy(std::begin(s.graphics.clearColor), std::end(s.graphics.clearColor), VaDed::GraphicsState.clearColor);
      VaDed::GraphicsState.clearColorSet = s.graphics.clearColorSet;
    }
  }
  // Once the start is up: the library's end puts the records back.
  static void AfterStart() { Get().set = true; }
  static void PutBack() {
    Saved& s = Get();
    if (!s.set) return;
    VaDed::GraphicsState = s.graphics;
    s.set = false;
  }

 private:
  struct Saved {
    VaDed::GraphicsStateRecord graphics;
    bool set = false;
  };
  static Saved& Get() {
    static Saved saved;
    return saved;
  }
};

// A device case on Direct3D 9: Direct3D 11 is switched off for the case (so that the start falls
// back to Direct3D 9) and the library is ended after it. Start() starts it in a window of the
// given size, named after the case. A fixture whose cases leave the device as they found it, up to
// what a fresh start resets, calls ShareStart(): its cases then take over the start the case before
// kept (SharedStart.h).
class D3D9WindowCase : public ::testing::Test {
 protected:
  explicit D3D9WindowCase(const char* titlePrefix = "VdD3D9", int width = 96, int height = 64)
      : titlePrefix_(titlePrefix), width_(width), height_(height) {}
  void SetUp() override {
    if (!vdtest::SharedStart::Kept()) VaDed::Gfx_SetUseDirect3D11(0);
  }
  void TearDown() override { vdtest::SharedStart::Finish(shareStart_, afterEnd_); }
  bool Start() {
    const vdtest::StartSettings settings{VaDed::kBackendD3D9, width_, height_, "d3d9"};
    const std::string title = std::string(titlePrefix_) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (vdtest::SharedStart::TakeOver(settings, title.c_str())) return true;
    VaDed::Gfx_SetUseDirect3D11(0);
    if (!StartD3D9InWindow(titlePrefix_, width_, height_)) return false;
    vdtest::SharedStart::Started(settings);
    return true;
  }
  void ShareStart() { shareStart_ = true; }
  // What the fixture puts back once the library has ended (now, or when the start kept for the
  // next case goes); it switches Direct3D 11 back on as well.
  void PutBackAfterTheEnd(void (*afterEnd)()) { afterEnd_ = afterEnd; }
  // For a case of a sharing fixture that works with the library ended before its Start().
  void EndKeptStart() {
    vdtest::SharedStart::EndKept();
    VaDed::Gfx_SetUseDirect3D11(0);
  }

 private:
  // The library's window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  const char* titlePrefix_;
  int width_, height_;
  bool shareStart_ = false;
  void (*afterEnd_)() = [] { VaDed::Gfx_SetUseDirect3D11(1); };
};
