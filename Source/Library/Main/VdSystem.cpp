#include "VdSystem.h"

#include <cwchar>

#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

SystemState System;

int InitLibrary() {
  if (System.started) return 0;
  Win_EnterLibraryLock();
  int result = InitLibraryCore();
  Win_LeaveLibraryLock();
  return result;
}

int PumpMessages() {
  Win_EnterLibraryLock();
  int result = PumpMessagesCore();
  Win_LeaveLibraryLock();
  return result;
}

int EndLibrary() {
  if (!System.started) return 0;
  Win_EnterLibraryLock();
  EndLibraryCore();
  Win_LeaveLibraryLock();
  Win_ReleaseLibraryLock();
  return 0;
}

int SetEndRequest() { System.endRequested = 1; return 0; }
int ClearEndRequest() { System.endRequested = 0; return 0; }
int GetEndRequest() { return System.endRequested; }
int SetLoadAsync(int value) { System.loadAsync = value; return 0; }
int GetLoadAsync() { return System.loadAsync != 0 ? 1 : 0; }

int StoreLastError(int code, const wchar_t* text) {
  System.lastErrorCode = code;
  constexpr size_t units = sizeof(System.lastErrorText) / sizeof(wchar_t);
  if (text) {
    wcsncpy(System.lastErrorText, text, units - 1);
    System.lastErrorText[units - 1] = 0;
  } else {
    System.lastErrorText[0] = 0;
  }
  return 0;
}
int GetLastErrorCode() { return System.lastErrorCode; }
const wchar_t* GetLastErrorText() { return System.lastErrorText; }

namespace {

// 64 x 64 -> 128-bit product as two halves; the 32-bit build has no wider integer type.
void Multiply128(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
  uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
  uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  low = (middle << 32) | (ll & 0xFFFFFFFFu);
  high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
}

// (high:low) / divisor, keeping the low 64 bits of the quotient; bit by bit, as this path is rare.
uint64_t Divide128(uint64_t high, uint64_t low, uint64_t divisor) {
  uint64_t remainder = 0, quotient = 0;
  for (int bit = 127; bit >= 0; --bit) {
    bool carry = remainder >> 63;
    remainder = (remainder << 1) | ((bit >= 64 ? high >> (bit - 64) : low >> bit) & 1);
    quotient <<= 1;
    if (carry || remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace

// count x multiplier / divisor without overflow: 64-bit while the product fits, else 128-bit.
uint64_t ScaleCount(uint64_t count, uint64_t multiplier, uint64_t divisor) {
  if (divisor == 0) return 0;
  uint64_t high, low;
  Multiply128(count, multiplier, high, low);
  if (high == 0) return low / divisor;
  return Divide128(high, low, divisor);
}

uint64_t MillisecondsToPerfCount(int64_t ms) {
  return ScaleCount(static_cast<uint64_t>(ms), System.perfFrequency, 1000);
}
uint64_t PerfCountToMicroseconds(uint64_t count) { return ScaleCount(count, 1000000, System.perfFrequency); }
uint64_t PerfCountToNanoseconds(uint64_t count) { return ScaleCount(count, 1000000000, System.perfFrequency); }

}  // namespace VaDed
