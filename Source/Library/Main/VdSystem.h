// The library's system module: start, end and message pump, the clocks and the timed wait,
// the end request and the last error.
#pragma once
#include <cstdint>

namespace VaDed {

int InitLibrary();
int PumpMessages();
int EndLibrary();

[[noreturn]] void ErrorExit(const wchar_t* message);
[[noreturn]] void ErrorExitUtf16(const char16_t* message);
// The message is cut at 1,023 UTF-16 units.
[[noreturn]] void ErrorExitFormat(const char16_t* format, ...);

int SetEndRequest();
int ClearEndRequest();
int GetEndRequest();
int SetLoadAsync(int value);
int GetLoadAsync();
int StoreLastError(int code, const wchar_t* text);
int GetLastErrorCode();
const wchar_t* GetLastErrorText();

// Clocks. The millisecond count wraps to 0 after 2^31 - 1; -1 when the timer is missing.
int GetMillisecondCount();
// Every difference of two counts, and a count moved on, is taken modulo the count's range, so
// timing goes on across the wrap; unsigned arithmetic keeps it free of signed overflow.
inline constexpr uint32_t kMillisecondCountMask = 0x7FFFFFFFu;
inline constexpr int MillisecondCountSince(int now, int since) {
  return static_cast<int>((static_cast<uint32_t>(now) - static_cast<uint32_t>(since)) & kMillisecondCountMask);
}
inline constexpr int MillisecondCountAfter(int reading, int milliseconds) {
  return static_cast<int>((static_cast<uint32_t>(reading) + static_cast<uint32_t>(milliseconds)) & kMillisecondCountMask);
}
uint64_t GetPerfCount();
uint64_t GetMicrosecondCount();
uint64_t MillisecondsToPerfCount(int64_t ms);
uint64_t PerfCountToMicroseconds(uint64_t count);
uint64_t PerfCountToNanoseconds(uint64_t count);

struct LocalDateTime { int year, month, day, hour, minute, second; };
int GetLocalDateTime(LocalDateTime* out);

int WaitMilliseconds(int ms);
int WaitForKey();
int GetClipboardText(wchar_t* buffer);
int SetClipboardText(const wchar_t* text);

// Counter arithmetic behind the conversions, exposed so it can be checked with any frequency.
uint64_t ScaleCount(uint64_t count, uint64_t multiplier, uint64_t divisor);

}  // namespace VaDed
