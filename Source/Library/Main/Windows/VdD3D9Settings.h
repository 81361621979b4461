// Settings of the Direct3D 9 back end that the front end keeps no field for, and the test-only
// switches.
#pragma once

#include "VdASyncLoad.h"

namespace VaDed {

struct D3D9SettingsRecord {
  int failExDeviceForTesting;  // makes every Ex device creation fail
  int shadersOffForTesting;    // draws through the texture-stage programs only
};
extern D3D9SettingsRecord D3D9Settings;

// Runs a call on the main thread for a loading thread (async non-zero) and waits for its result;
// on the main thread or with async 0 it runs at once.
template <typename F>
int D3D9Api_RunOnMainThread(int async, F&& run) {
  if (!async) return run();
  struct Call {
    MainThreadCall base;
    F* run;
  } call{};
  call.run = &run;
  call.base.function = [](MainThreadCall* c) { return static_cast<int>((*reinterpret_cast<Call*>(c)->run)()); };
  return CallOnMainThread(&call.base);
}

}  // namespace VaDed
