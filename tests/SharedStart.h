// A library start kept from one device case to the next of the same fixture, where a case needs
// no fresh one: a Direct3D start in a window costs seconds of processor time under Wine, most of a
// window case's work. The next case takes the start over after a reset to what a fresh start
// gives: what the library's end deletes goes, and the start's own work after the device's
// creation runs again. Cases of one suite share; so do the cases of suites joined by JoinSuites(),
// where the last case of one and the first of the next ask for the same start. A case that failed, that ended, lost or made the device again, that changed
// the screen, or that waits for a load, leaves the library ended as before; so do the cases of
// fixtures that do not ask for sharing, and every case when VD_SHARED_START is 0.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "VdASyncLoad.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdInputString.h"
#include "VdLight.h"
#include "VdLive2D.h"
#include "VdMask.h"
#include "VdModel.h"
#include "VdSoftImage.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "VdD3D11Api.h"
#include "VdD3D11ModelShader.h"
#include "VdD3D11Normal3D.h"
#include "VdD3D9ModelShader.h"
#include "VdD3D9Api.h"
#include "VdSystemWin.h"

namespace vdtest {

// What a start was asked for; a kept start serves only a case asking for the same.
struct StartSettings {
  int backend = 0;
  int width = 0;
  int height = 0;
  std::string kind;  // the fixture's start: the modules and checks it starts with
  bool operator==(const StartSettings&) const = default;
};

// The suites joined to each suite named here, by the name of the first suite joined: a suite not
// joined is its own group.
inline std::map<std::string, std::string>& JoinedSuites() {
  static std::map<std::string, std::string> groups;
  return groups;
}

// Lets the cases of `suites` hand a start on across their suites' edges: their fixtures start and
// end the library alike, so a case of one may take over what a case of another kept. For a
// namespace-scope constant, so that it is in place before any case runs.
inline bool JoinSuites(std::initializer_list<const char*> suites) {
  if (suites.size() == 0) return false;
  for (const char* suite : suites) JoinedSuites()[suite] = *suites.begin();
  return true;
}

inline std::string ShareGroupOf(const std::string& suite) {
  const auto found = JoinedSuites().find(suite);
  return found == JoinedSuites().end() ? suite : found->second;
}

// Ends what a keeper (SharedStart, KeptBackEnd) kept before a case of another fixture, and at the
// program's end: the look-ahead ends it there already, this is the safety net.
template <class Keeper>
class EndKeptListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    if (Keeper::Get().kept && Keeper::Get().suite != ShareGroupOf(info.test_suite_name())) Keeper::EndKept();
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { Keeper::EndKept(); }
};

template <class Keeper>
bool AppendEndKeptListener() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndKeptListener<Keeper>);
  return true;
}

class SharedStart {
 public:
  static bool Enabled() {
    const char* value = std::getenv("VD_SHARED_START");
    return !value || std::strcmp(value, "0") != 0;
  }

  // A kept start with these settings, reset to what a fresh start gives, for the running case;
  // false (and the library ended) when there is none.
  static bool TakeOver(const StartSettings& settings, const char* title) {
    State& s = Get();
    if (!s.kept) return false;
    if (!(s.settings == settings) || s.suite != ShareGroupOf(CurrentSuite()) || !StillAsStarted()) {
      EndKept();
      return false;
    }
    s.kept = false;
    ResetToFreshStart();
    VaDed::Win_SetTitle(title);
    s.running = true;
    return true;
  }

  // After a fresh start for the running case: what the start left, to tell later what a case made.
  static void Started(const StartSettings& settings) {
    State& s = Get();
    s.kept = false;
    s.running = VaDed::System.started != 0;
    s.settings = settings;
    s.suite = ShareGroupOf(CurrentSuite());
    s.device = CurrentDevice();
    s.handlesAtStart.clear();
    for (int type = 0; type < VaDed::kHandleTypeCount; ++type) {
      VaDed::DeleteHandlesOfType(type, [](VaDed::HandleEntryHeader* entry) {
        Get().handlesAtStart.push_back(entry->handle);
        return 1;  // kept: the filter only looks
      });
    }
    std::sort(s.handlesAtStart.begin(), s.handlesAtStart.end());
  }

  // At the end of a case: keeps the running start for the next case when `shareable` (the fixture
  // asks for it), the case passed and the start is still the one it took; else ends the library.
  // `afterEnd` puts back what the fixture set for its start once the library has ended, now or
  // when the kept start goes.
  // Answers whether the library ended.
  static bool Finish(bool shareable, void (*afterEnd)()) {
    State& s = Get();
    const bool keep = Enabled() && shareable && s.running && !s.endAfterCase && NextCaseSharesTheStart() && !::testing::Test::HasFailure() && StillAsStarted() &&
                      VaDed::GetAsyncLoadRequestCount() == 0;
    s.running = false;
    s.endAfterCase = false;
    s.kept = keep;
    s.afterEnd = afterEnd;
    if (!keep) {
      VaDed::EndLibrary();
      if (afterEnd) afterEnd();
    }
    return !keep;
  }

  // Ends a kept start: before a case of another fixture, and at the program's end.
  static void EndKept() {
    State& s = Get();
    if (!s.kept) return;
    s.kept = false;
    VaDed::EndLibrary();
    if (s.afterEnd) s.afterEnd();
  }

  // The running case restores or loses the device, or changes what only a start sets: the library
  // ends after it.
  static void EndAfterTheCase() { Get().endAfterCase = true; }

  // Whether a start is kept for the next case.
  static bool Kept() { return Get().kept; }

 private:
  struct State {
    bool kept = false;     // the library runs, waiting for the next case
    bool running = false;  // the running case started the library through here
    bool endAfterCase = false;
    StartSettings settings;
    std::string suite;  // the group of suites the start serves
    void* device = nullptr;
    std::vector<int> handlesAtStart;
    void (*afterEnd)() = nullptr;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static std::string CurrentSuite() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->test_suite_name() : std::string();
  }
  // Whether the case after the running one, in the order they run, is of the same suite: the
  // last case of a run of them ends the library itself, with the checks its fixture makes after.
 public:
  // Whether the case to run after the running one is of its suite or of a suite joined to it.
  static bool NextCaseSharesTheStart() {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestSuite* suite = unit->current_test_suite();
    const ::testing::TestInfo* current = unit->current_test_info();
    if (!suite || !current) return false;
    const std::string group = ShareGroupOf(suite->name());
    bool after = false;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
      const ::testing::TestSuite* each = unit->GetTestSuite(i);
      if (!after && each != suite) continue;
      for (int j = 0; j < each->total_test_count(); ++j) {
        const ::testing::TestInfo* info = each->GetTestInfo(j);
        if (after && info->should_run()) return ShareGroupOf(each->name()) == group;
        if (info == current) after = true;
      }
    }
    return false;
  }

  static bool NextCaseIsOfThisSuite() {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestSuite* suite = unit->current_test_suite();
    const ::testing::TestInfo* current = unit->current_test_info();
    if (!suite || !current) return false;
    bool after = false;
    for (int i = 0; i < suite->total_test_count(); ++i) {
      const ::testing::TestInfo* info = suite->GetTestInfo(i);
      if (after && info->should_run()) return true;
      if (info == current) after = true;
    }
    return false;
  }

 private:
  static void* CurrentDevice() {
    return VaDed::GraphicsBackendKind == VaDed::kBackendD3D11 ? static_cast<void*>(VaDed::D3D11Api.device)
                                                              : static_cast<void*>(VaDed::D3D9Api.device);
  }

  // The library still runs on the device, screen and window mode the start made.
  static bool StillAsStarted() {
    const State& s = Get();
    return VaDed::System.started && !VaDed::GetEndRequest() && VaDed::GraphicsState.started &&
           VaDed::GraphicsBackendKind == s.settings.backend && CurrentDevice() == s.device &&
           VaDed::GraphicsState.screenWidth == s.settings.width &&
           VaDed::GraphicsState.screenHeight == s.settings.height && VaDed::WindowState.windowMode == 1;
  }

  static int MadeByTheCase(VaDed::HandleEntryHeader* entry) {
    const std::vector<int>& start = Get().handlesAtStart;
    return std::binary_search(start.begin(), start.end(), entry->handle) ? 1 : 0;
  }

  // The library's end, down to the graphics back end, then the start's work from the device's
  // creation on, in its order.
  static void ResetToFreshStart() {
    using namespace VaDed;
    GraphicsStateRecord& g = GraphicsState;
    ClearEndRequest();
    SoftImage_DeleteAll();
    TermLive2DModule();
    TermModelModule();
    // The shader objects a draw makes when it first needs them go with the device at the end.
    if (GraphicsBackendKind == kBackendD3D11) {
      Graphics_D3D11_ReleaseModelShaders();
      Graphics_D3D11_ReleaseModelShaderPack();
      Graphics_D3D11_ReleaseNormal3DShaders();
      Graphics_D3D11_ReleaseNormal3DShaderPack();
    } else {
      Graphics_D3D9_ReleaseModelShaders();
    }
    Font_TerminateModule();
    Mask_EndSystem();
    g.shuttingDown = 1;
    DeleteHandlesOfType(HandleType_Graph, MadeByTheCase);
    DeleteHandlesOfType(HandleType_ShadowMap, nullptr);
    GfxBackend_ReleaseTempResources();
    DeleteHandlesOfType(HandleType_VertexBuffer, MadeByTheCase);
    DeleteHandlesOfType(HandleType_IndexBuffer, MadeByTheCase);
    DeleteHandlesOfType(HandleType_ShaderConstantBuffer, MadeByTheCase);
    DeleteHandlesOfType(HandleType_Shader, MadeByTheCase);
    Gfx_DeleteAllLights();
    Gfx_DeleteLight(g.defaultLight);
    g.defaultLight = -1;
    g.shuttingDown = 0;
    KeyInput_TermCharBuffer();

    Gfx_SetUpStartedBackend();
    KeyInput_InitCharBuffer();
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetDrawTarget(kDrawTargetFront);
    InitModelModule();
    InitLive2DModule();
  }

  template <class> friend class EndKeptListener;

 public:
  static bool Listening() {
    static const bool listening = AppendEndKeptListener<SharedStart>();
    return listening;
  }
};

inline const bool kSharedStartListening = SharedStart::Listening();

}  // namespace vdtest
