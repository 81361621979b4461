// Starts the library in a window on Direct3D 9 for a model case (Direct3D 11 switched off for the
// case), with the model module running; the window is named after the case so that cases running
// at once on one display do not find each other's windows.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ModelCube.h"
#include "VdD3D9Backend.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdModel.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "SharedStart.h"
#include "WindowTestTurn.h"

// A fixture whose cases leave the device as they found it, up to what a fresh start resets, calls
// ShareStart(): its cases then take over the start the case before kept (SharedStart.h).
class ModelD3D9Case : public ::testing::Test {
 protected:
  // `shaderModel3`: the case needs the model shaders, which are shader model 3.
  explicit ModelD3D9Case(const char* titlePrefix, bool shaderModel3) : titlePrefix_(titlePrefix), shaderModel3_(shaderModel3) {}
  void SetUp() override {
    using namespace VaDed;
    const vdtest::StartSettings settings{kBackendD3D9, modelcube::kW, modelcube::kH, "d3d9-model"};
    const std::string title = std::string(titlePrefix_) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!vdtest::SharedStart::TakeOver(settings, title.c_str())) {
      Gfx_SetUseDirect3D11(0);
      EndLibrary();
      Gfx_SetGraphMode(modelcube::kW, modelcube::kH, 32, 60);
      WindowState.className[0] = 0;
      Win_SetTitle(title.c_str());
      ChangeWindowMode(1);
      ASSERT_EQ(InitLibrary(), 0);
      ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
      vdtest::SharedStart::Started(settings);
    }
    ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
    ASSERT_EQ(ModelModule.started, 1);
    if (shaderModel3_) {
      ASSERT_TRUE(D3D9Backend.shader30) << "the model shaders are shader model 3";
    }
  }
  void TearDown() override { vdtest::SharedStart::Finish(shareStart_, afterEnd_); }
  void ShareStart() { shareStart_ = true; }
  // What the fixture puts back once the library has ended (now, or when the start kept for the
  // next case goes); it switches Direct3D 11 back on as well.
  void PutBackAfterTheEnd(void (*afterEnd)()) { afterEnd_ = afterEnd; }

 private:
  // The library's window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  const char* titlePrefix_;
  bool shaderModel3_;
  bool shareStart_ = false;
  void (*afterEnd_)() = [] { VaDed::Gfx_SetUseDirect3D11(1); };
};
