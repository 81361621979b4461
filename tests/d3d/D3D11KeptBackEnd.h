// A Direct3D 11 back end, and the window its swap chain shows in, kept from one case to the next of
// the same fixture where a case needs no fresh one: the device's and the swap chain's creation are
// most of such a case's processor time under Wine. The next case takes the back end over after a
// reset to what a fresh start gives: everything the back end's end releases goes, save the device,
// its window's swap chain and the libraries, the context forgets every binding, the front end's
// graphics record is put back as the fresh start left it, and the start's steps after the device's
// creation run again. The device's counted objects and references must then be what they were
// right after the fresh start, or the back end ends and the case starts afresh.
// A case that failed, that lost or made the device again, or that asked to end after it, leaves the
// back end ended as before; so do the cases of fixtures that do not ask for sharing, and every case
// when VD_SHARED_START is 0.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "VdD3D11Api.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Device.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Mask.h"
#include "VdD3D11ModelShader.h"
#include "VdD3D11Normal3D.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdModel.h"
#include "VdMovie.h"
#include "VdWindow.h"
#include "SharedStart.h"

namespace vdtest {

class KeptBackEnd {
 public:
  // What the fixture had before its first case made the window: put back when the back end ends.
  struct Saved {
    VaDed::WindowModuleState window;
    VaDed::GraphicsStateRecord graphics;
    int backendKind = 0;
  };

  // The window kept for the running case's suite, or null (and a kept back end of another suite
  // ended) when there is none.
  static HWND KeptWindowForThisCase() {
    State& s = Get();
    if (!s.kept) return nullptr;
    if (s.suite != CurrentSuite()) {
      EndKept();
      return nullptr;
    }
    return s.window;
  }

  // Whether a back end is kept for the running case's suite.
  static bool KeptForThisSuite() { return Get().kept && Get().suite == CurrentSuite(); }

  // Before a fresh window: the records to put back at the back end's end.
  static void Opened(HWND window, const Saved& saved) {
    State& s = Get();
    s.window = window;
    s.saved = saved;
    s.started = false;
  }

  // Whether the next start is to be a fresh one, whatever is kept.
  static void StartFreshNext(bool fresh) { Get().freshNext = fresh; }

  // The back end for the running case: the kept one after its reset, else (and always when asked
  // for a fresh one) a fresh start; 0 when it runs. A case started fresh ends its back end after it.
  static int Start() {
    State& s = Get();
    const bool fresh = s.freshNext;
    s.freshNext = false;
    if (fresh) s.endAfterCase = true;
    if (s.kept) {
      s.kept = false;
      if (!fresh && ResetToFreshStart()) {
        s.started = true;
        return 0;
      }
      VaDed::Graphics_D3D11_Terminate();
      VaDed::GraphicsState = s.beforeStart;
    }
    s.beforeStart = VaDed::GraphicsState;
    const int result = VaDed::Graphics_D3D11_TryStart();
    s.started = result == 0;
    if (s.started) {
      s.afterStart = VaDed::GraphicsState;
      s.device = VaDed::D3D11Api.device;
      s.counts = Counts();
      s.suite = CurrentSuite();
    }
    return result;
  }

  // The running case ends the device itself, makes it again or changes what only a start sets: the
  // back end ends after it.
  static void EndAfterTheCase() { Get().endAfterCase = true; }

  // At the end of a case: keeps the back end and its window for the next case when `shareable`, the
  // case passed, the next case is of this suite and the device is still the one the start made;
  // else ends the back end. Answers whether the window and the records are the caller's to put back.
  static bool Finish(bool shareable) {
    State& s = Get();
    const bool keep = SharedStart::Enabled() && shareable && s.started && !s.endAfterCase &&
                      SharedStart::NextCaseIsOfThisSuite() && !::testing::Test::HasFailure() &&
                      VaDed::D3D11Api.device == s.device && s.device != nullptr && VaDed::D3D11OutputWindowCount == 1 &&
                      VaDed::D3D11OutputWindows[0].inUse && VaDed::D3D11OutputWindows[0].window == s.window &&
                      VaDed::D3D11OutputWindows[0].backBufferTargetView != nullptr;
    s.endAfterCase = false;
    s.started = false;
    s.kept = keep;
    if (keep) VaDed::D3D11Api_SetFailForTesting(nullptr);
    return !keep;
  }

  // Ends a kept back end, its window and puts the records back: before a case of another fixture,
  // and at the program's end.
  static void EndKept() {
    State& s = Get();
    if (!s.kept) return;
    s.kept = false;
    PutBack(s.window, s.saved);
  }

  // The back end's end as the fixture gives it: the end, the window gone, the records put back.
  static void PutBack(HWND window, const Saved& saved) {
    VaDed::Graphics_D3D11_Terminate();
    VaDed::GraphicsBackendKind = saved.backendKind;
    VaDed::D3D11Api_SetFailForTesting(nullptr);
    DestroyWindow(window);
    VaDed::WindowState = saved.window;
    VaDed::GraphicsState = saved.graphics;
  }

  static const Saved& SavedRecords() { return Get().saved; }

  // Resets a fresh start gave back over a kept one; for the tests of the reset itself.
  static int Takeovers() { return Get().takeovers; }

 private:
  using CountSet = std::array<int, VaDed::kD3D11CountedTypeCount + 1>;
  struct State {
    bool kept = false;     // the back end runs, waiting for the next case
    bool started = false;  // the running case's back end runs through here
    bool endAfterCase = false;
    bool freshNext = false;
    HWND window = nullptr;
    Saved saved;
    std::string suite;
    ID3D11Device* device = nullptr;
    CountSet counts{};
    VaDed::GraphicsStateRecord beforeStart{};
    VaDed::GraphicsStateRecord afterStart{};
    int takeovers = 0;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static std::string CurrentSuite() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->test_suite_name() : std::string();
  }

  // The counted objects of every type and the device's references: every object made on the
  // device holds one.
  static CountSet Counts() {
    CountSet counts{};
    std::copy(std::begin(VaDed::D3D11Api.liveCounts), std::end(VaDed::D3D11Api.liveCounts), counts.begin());
    if (VaDed::D3D11Api.device) {
      VaDed::D3D11Api.device->AddRef();
      counts.back() = static_cast<int>(VaDed::D3D11Api.device->Release());
    }
    return counts;
  }

  // The back end's end, short of the device, the swap chain of the window and the libraries; then
  // the start's work after the device's creation, in its order. True when the device holds what a
  // fresh start left on it.
  static bool ResetToFreshStart() {
    using namespace VaDed;
    State& s = Get();
    if (D3D11Api.device != s.device || D3D11Api.context == nullptr) return false;
    Graphics_D3D11_ReleaseDrawObjects();
    Graphics_D3D11_ReleaseDepthBuffer();
    Graphics_D3D11_ReleaseSubBackBuffer();
    Graphics_D3D11_ReleaseMaxBrightnessVolume();
    for (int slot = 1; slot < kD3D11OutputWindowSlots; ++slot) Graphics_D3D11_DetachOutputWindow(nullptr, slot);
    Graphics_D3D11_ReleaseBaseShaderPacks();
    Graphics_D3D11_ReleaseModelShaderPack();
    Graphics_D3D11_ReleaseNormal3DShaderPack();
    // A new device's context holds nothing: the bindings go, and the cache names none.
    D3D11Api.context->ClearState();
    D3D11Api.context->Flush();
    Graphics_D3D11_StateCache_Forget();
    D3D11MainOutputWindow = 0;
    GraphicsState = s.afterStart;

    if (Graphics_D3D11_VertexBatch_CreateBuffer() != 0 || Graphics_D3D11_CreateBaseShaders() != 0 ||
        Graphics_D3D11_ConstantBuffer_CreateBaseSet() != 0 || Graphics_D3D11_InputLayout_CreateBase() != 0) {
      return false;
    }
    Graphics_D3D11_MakeMaxBrightnessVolume();
    if (Graphics_D3D11_TransferRect_CreateObjects() != 0 || Graphics_D3D11_MakeDepthBuffer() != 0) return false;
    GraphicsState.hardware = 1;
    if (Counts() != s.counts) return false;
    ++s.takeovers;
    return true;
  }

  template <class> friend class EndKeptListener;

 public:
  static bool Listening() {
    static const bool listening = AppendEndKeptListener<KeptBackEnd>();
    return listening;
  }
};

inline const bool kKeptBackEndListening = KeptBackEnd::Listening();

}  // namespace vdtest
