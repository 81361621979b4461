// Starts the library in a window on Direct3D 9 for a device case; the window class and title are
// named after the case, so that cases running at once on one display do not find each other's windows.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDisplay.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"

inline bool StartD3D9InWindow(const char* titlePrefix, int width, int height) {
  using namespace VaDed;
  EndLibrary();
  if (Gfx_SetNoHardware(1) != 0) return false;
  Gfx_SetGraphMode(width, height, 32, 60);
  const std::string title = std::string(titlePrefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  WindowState.className[0] = 0;
  Win_SetTitle(title.c_str());
  ChangeWindowMode(1);
  return InitLibrary() == 0 && GraphicsBackendKind == kBackendD3D9;
}
