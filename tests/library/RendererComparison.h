// The comparisons of what each renderer draws: the same screens drawn in software mode and then on
// a Direct3D back end in a window named after the case.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "D3D9WindowStart.h"
#include "VdGraphics.h"
#include "WindowTestTurn.h"

using RendererScreens = std::vector<std::vector<uint32_t>>;

class RendererComparison : public ::testing::Test {
 protected:
  void TearDown() override {
    VaDed::EndLibrary();
    VaDed::Gfx_SetUseDirect3D11(1);
  }
  // The screens `draw` returns in software mode and on `backend`; false, with the failure added,
  // where either did not start.
  template <class Draw>
  static bool DrawOnBoth(int backend, const char* titlePrefix, int width, int height, Draw draw,
                         RendererScreens* software, RendererScreens* device) {
    if (VaDed::Gfx_StartSoftwareForTesting(width, height, 32) != 0) {
      ADD_FAILURE() << "software mode did not start";
      return false;
    }
    *software = draw();
    VaDed::Gfx_EndSoftwareForTesting();
    if (!StartDeviceInWindow(backend, titlePrefix, width, height)) {
      ADD_FAILURE() << "the device did not start";
      return false;
    }
    *device = draw();
    return true;
  }

 private:
  // The library's window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
};
