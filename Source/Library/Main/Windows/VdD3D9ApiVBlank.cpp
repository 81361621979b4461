// The DirectDraw 7 object of the Direct3D 9 call layer and the v-blank wait paced by the measured
// refresh period: the thread sleeps through most of a frame and blocks in the platform's wait only
// for its last 3 ms.
#include <windows.h>
#include <ddraw.h>

#include "VdD3D9Api.h"
#include "VdLog.h"
#include "VdSystem.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

const D3D9VBlankHooks* D3D9Api_VBlankHooksForTesting = nullptr;
int D3D9Api_BindVBlankObjectForTesting = 0;

namespace {

constexpr uint64_t kNotMeasured = ~0ull;
// Spelt out here rather than taken from the platform's GUID library.
constexpr GUID kClsidDirectDraw7 = {0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
constexpr GUID kIidDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

IDirectDraw7* DirectDraw() { return static_cast<IDirectDraw7*>(static_cast<void*>(D3D9Api.directDraw)); }

uint64_t Now() { return D3D9Api_VBlankHooksForTesting ? D3D9Api_VBlankHooksForTesting->now() : GetPerfCount(); }
uint64_t Ticks(int64_t ms) {
  return D3D9Api_VBlankHooksForTesting ? D3D9Api_VBlankHooksForTesting->msToTicks(ms) : MillisecondsToPerfCount(ms);
}
void SleepFor(int ms) {
  if (D3D9Api_VBlankHooksForTesting) {
    D3D9Api_VBlankHooksForTesting->sleep(ms);
  } else if (WinApi.SleepFunc) {
    WinApi.SleepFunc(ms);
  }
}
bool HasObject() { return D3D9Api_VBlankHooksForTesting ? true : D3D9Api.directDraw != nullptr; }
void WaitBlank() {
  if (D3D9Api_VBlankHooksForTesting) {
    D3D9Api_VBlankHooksForTesting->waitVBlank();
  } else {
    DirectDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  }
}

}  // namespace

int DDraw7Api_Create() {
  EnsureWinApiBound();
  DDraw7Api_Release();
  LogAddLineUtf16(u"DirectDraw オブジェクトの取得を行います....  ");
  void* object = nullptr;
  HRESULT hr = WinApi.CoCreateInstanceFunc
                   ? WinApi.CoCreateInstanceFunc(kClsidDirectDraw7, nullptr, CLSCTX_ALL, kIidDirectDraw7, &object)
                   : E_FAIL;
  if (FAILED(hr) || !object) {
    LogAddLineUtf16WithError(0x1020001, u"オブジェクトの取得に失敗しました\n");
    return -1;
  }
  LogAddLineUtf16(u"成功\n");
  LogAddLineUtf16(u"引き続き初期化処理... ");
  auto* draw = static_cast<IDirectDraw7*>(object);
  if (FAILED(draw->Initialize(nullptr))) {
    LogAddLineUtf16WithError(0x1020002, u"DirectDrawオブジェクトの初期化に失敗しました\n");
    draw->Release();
    return -1;
  }
  LogAddLineUtf16(u"初期化に成功しました\n");
  // The object serves only the v-blank wait, which needs no window. Bound to the game window,
  // DirectDraw puts a presenter of its own on it under Wine, and every Direct3D 9 present into the
  // window then costs a frame's worth of copies: the graphics benchmark "d3d9 frames, v-blank
  // object bound to the window or not" drew 5.9 frames a second bound against 270.6 unbound.
  draw->SetCooperativeLevel(D3D9Api_BindVBlankObjectForTesting ? Win_GetMainWindow() : nullptr, DDSCL_NORMAL);
  D3D9Api.directDraw = draw;
  return 0;
}

int DDraw7Api_Release() {
  if (D3D9Api.directDraw) {
    D3D9Api.directDraw->Release();
    D3D9Api.directDraw = nullptr;
  }
  return 0;
}

void DDraw7Api_InitWaitVSync() {
  D3D9Api.vblankPeriod = kNotMeasured;
  if (HasObject()) {
    const uint64_t tolerance = Ticks(1);
    WaitBlank();
    uint64_t previousTime = Now();
    uint64_t previousInterval = 0;
    uint64_t sum = 0;
    uint64_t count = 0;
    for (int i = 0; i < 60; ++i) {
      WaitBlank();
      const uint64_t now = Now();
      const uint64_t interval = now - previousTime;
      const uint64_t difference = interval > previousInterval ? interval - previousInterval : previousInterval - interval;
      if (difference < tolerance) {
        sum += interval;
        ++count;
      } else {
        sum = 0;
        count = 0;
      }
      if (count >= 10) D3D9Api.vblankPeriod = sum / count;
      previousInterval = interval;
      previousTime = now;
      SleepFor(5);
      if (count >= 10) break;
    }
  }
  DDraw7Api_WaitVSync();
}

void DDraw7Api_WaitVSync() {
  if (!HasObject()) return;
  EnsureWinApiBound();
  const uint64_t budget = D3D9Api.vblankPeriod != kNotMeasured ? D3D9Api.vblankPeriod - Ticks(3) : Ticks(4);
  auto elapsed = [] { return Now() - D3D9Api.lastVBlank; };
  if (elapsed() >= budget) {
    WaitBlank();
    D3D9Api.lastVBlank = Now();
    SleepFor(0);
    return;
  }
  SleepFor(0);
  while (elapsed() < budget) SleepFor(1);
  WaitBlank();
  D3D9Api.lastVBlank = Now();
}

}  // namespace VaDed
