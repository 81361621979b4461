// State of the system module shared by its portable and Windows layers.
#pragma once
#include <cstdint>

namespace VaDed {

struct SystemState {
  int started = 0;
  int initialising = 0;
  int endRequested = 0;
  int loadAsync = 0;
  int lastErrorCode = 0;
  wchar_t lastErrorText[8192 / sizeof(wchar_t)] = {};
  uint64_t perfFrequency = 0;
  int perfCounterAvailable = 0;
  wchar_t savedDirectory[3072 / sizeof(wchar_t)] = {};
  int pumpReentryGuard = 0;
  int inPump = 0;  // the window's activation handler queues its events while set
};

extern SystemState System;

int InitLibraryCore();
int EndLibraryCore();
int PumpMessagesCore();
int GetClipboardTextPlatform(wchar_t* buffer);
int SetClipboardTextPlatform(const wchar_t* text);
// Makes the multimedia timer the source of the library's counts when it ticks finer than the
// performance counter: a count is then a millisecond, and the conversions use that rate.
void UseMillisecondTimerForCounts();
// The start's check of the full-screen setting against the chosen display's modes: logged, and a
// 640 x 480 16-bit setting that no mode serves moves to 32 bits.
void CheckFullScreenDisplayMode();

}  // namespace VaDed
