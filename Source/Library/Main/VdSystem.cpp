#include "VdSystem.h"

#include <cstdarg>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFormat.h"
#include "VdMemory.h"
#include "VdString.h"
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
  if (text) {
    WideStrCopyBounded(System.lastErrorText, sizeof(System.lastErrorText), text);
  } else {
    System.lastErrorText[0] = 0;
  }
  return 0;
}
int GetClipboardText(wchar_t* buffer) { return GetClipboardTextPlatform(buffer); }
int SetClipboardText(const wchar_t* text) { return SetClipboardTextPlatform(text); }

int GetLastErrorCode() { return System.lastErrorCode; }
const wchar_t* GetLastErrorText() { return System.lastErrorText; }

[[noreturn]] void ErrorExitUtf16(const char16_t* message) {
  const int wideCodePage = GetWideCodePage();
  if (message == nullptr || wideCodePage == kCodePageUtf16Le) ErrorExit(reinterpret_cast<const wchar_t*>(message));
  constexpr int kLocalBytes = 1024;
  constexpr int kLocalMaxLength = 496;
  const int length = CodePageStrLen(kCodePageUtf16Le, message);
  wchar_t local[kLocalBytes / sizeof(wchar_t)];
  wchar_t* wide = local;
  int wideBytes = kLocalBytes;
  if (length > kLocalMaxLength) {
    const int bytes = length * 2 + 32;
    // Without a block the message is cut to what the local buffer holds: a fatal exit must not return.
    if (void* block = TrackedAlloc(static_cast<size_t>(bytes), __FILE__, __LINE__)) {
      wide = static_cast<wchar_t*>(block);
      wideBytes = bytes;
    }
  }
  wide[0] = 0;
  ConvertText(message, length, kCodePageUtf16Le, wide, wideBytes, wideCodePage);
  ErrorExit(wide);
}

[[noreturn]] void ErrorExitFormat(const char16_t* format, ...) {
  constexpr int kMessageUnits = 1024;
  char16_t message[kMessageUnits];
  message[0] = u'\0';
  va_list args;
  va_start(args, format);
  FormatTextCore(kCodePageUtf16Le, 1, GetCharCodePage(), kCodePageUtf16Le, message, kMessageUnits, format, args);
  va_end(args);
  ErrorExitUtf16(message);
}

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

namespace {

// The rate of the counts GetPerfCount gives: without the performance counter (before the start has
// read its frequency, when the platform has none, or when the multimedia timer ticks finer) they
// are milliseconds of the multimedia timer. A rate of 0 would make every timed wait end at once.
uint64_t CountsPerSecond() { return System.perfCounterAvailable ? System.perfFrequency : 1000; }

}  // namespace

uint64_t MillisecondsToPerfCount(int64_t ms) { return ScaleCount(static_cast<uint64_t>(ms), CountsPerSecond(), 1000); }
uint64_t PerfCountToMicroseconds(uint64_t count) { return ScaleCount(count, 1000000, CountsPerSecond()); }
uint64_t PerfCountToNanoseconds(uint64_t count) { return ScaleCount(count, 1000000000, CountsPerSecond()); }

}  // namespace VaDed
