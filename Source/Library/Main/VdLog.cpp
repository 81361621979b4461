// The library log, portable layer: line building, indentation, the enable flag, the file name and
// the log folder. The file itself is created and appended to by the Windows layer (VdLogWin.cpp).
//
// Each outside service (formatter, code-page converter, tracked memory, lock record) is reached
// through one small helper at the top of this file, so a later change touches the helper and
// nothing else.
#include "VdLog.h"

#include "VdMemory.h"
#include "VdSystem.h"
#include "VdThread.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace VaDed {
namespace {

// UTF-16 texts and wide texts are the same code units on this platform.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide code page must be UTF-16");

// The char code page is UTF-8 once the library has started; Shift-JIS texts come from old call sites.
constexpr UINT kCharCodePage = CP_UTF8;
constexpr UINT kSjisCodePage = 932;

constexpr int kLogFolderBytes = 3072;
constexpr int kOpenPathBytes = 2048;
constexpr int kLinePathBytes = 3072;
constexpr int kLineStackBytes = 2048;
constexpr int kLineStackLimit = 1023;  // units a line may need before it goes to the heap
constexpr int kConvertStackBytes = 1024;
constexpr int kConvertStackMaxLength = 496;
constexpr int kFormatSjisBytes = 2048;
constexpr int kFormatUtf16Units = 1024;
constexpr int kFormatWideUnits = 2048;

const wchar_t kLogFileName[] = L"Log.txt";

int g_LogOpen = 0;
int g_LogDisabled = 0;
int g_LogIndent = 0;
int g_LogContinuation = 0;
int g_LogStartTime = 0;
wchar_t g_LogFolder[kLogFolderBytes / sizeof(wchar_t)] = {};

// ---- Outside services ----------------------------------------------------------------------------

LockRecord g_LogLock;
bool g_LogLockCreated = false;

void CreateLogLock() {
  if (!g_LogLockCreated) {
    InitializeLock(&g_LogLock);
    g_LogLockCreated = true;
  }
}

void DeleteLogLock() {
  if (g_LogLockCreated) {
    g_LogLockCreated = false;
    DeleteLock(&g_LogLock);
  }
}

void EnterLogLock() { EnterLock(&g_LogLock, __FILE__, __LINE__); }
void LeaveLogLock() { LeaveLock(&g_LogLock); }

void* AllocateLogBuffer(size_t bytes) { return TrackedAlloc(bytes, __FILE__, __LINE__); }
void FreeLogBuffer(void* block) { TrackedFree(block); }

// The current directory into a buffer of sizeBytes; an empty text when it does not fit.
void GetCurrentFolder(wchar_t* buffer, int sizeBytes) {
  const DWORD units = static_cast<DWORD>(sizeBytes / sizeof(wchar_t));
  if (units == 0) return;
  const DWORD got = GetCurrentDirectoryW(units, buffer);
  if (got == 0 || got >= units) buffer[0] = L'\0';
}

// Converts a text of the given code page into the wide code page; always terminates the result.
void ConvertToWide(UINT codePage, const char* text, int length, wchar_t* dest, int destUnits) {
  int written = 0;
  if (length > 0) {
    written = MultiByteToWideChar(codePage, 0, text, length, dest, destUnits - 1);
    if (written < 0) written = 0;
  }
  dest[written] = L'\0';
}

// printf-style formatting into a bounded buffer; a text that does not fit is cut, and the result is
// always terminated. In the wide form "%s" takes a wide text, in the char form a char text.
void FormatWideV(wchar_t* dest, int destUnits, const wchar_t* format, va_list args) {
  const int written = _vsnwprintf(dest, static_cast<size_t>(destUnits), format, args);
  if (written < 0 || written >= destUnits) dest[destUnits - 1] = L'\0';
}

void FormatCharV(char* dest, int destBytes, const char* format, va_list args) {
  const int written = _vsnprintf(dest, static_cast<size_t>(destBytes), format, args);
  if (written < 0 || written >= destBytes) dest[destBytes - 1] = '\0';
}

void FormatWide(wchar_t* dest, int destUnits, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatWideV(dest, destUnits, format, args);
  va_end(args);
}

// ---- Bounded text helpers -------------------------------------------------------------------------

void CopyBounded(wchar_t* dest, int destUnits, const wchar_t* source) {
  if (destUnits <= 0) return;
  int i = 0;
  for (; i < destUnits - 1 && source[i] != L'\0'; ++i) dest[i] = source[i];
  dest[i] = L'\0';
}

void AppendBounded(wchar_t* dest, int destUnits, const wchar_t* source) {
  const int used = static_cast<int>(wcslen(dest));
  if (used < destUnits) CopyBounded(dest + used, destUnits - used, source);
}

// A plain line call for texts not in the wide code page: short texts are converted on the stack.
int AddLineConverted(UINT codePage, const char* text) {
  const int length = static_cast<int>(strlen(text));
  wchar_t local[kConvertStackBytes / sizeof(wchar_t)];
  wchar_t* wide = local;
  int units = static_cast<int>(sizeof(local) / sizeof(wchar_t));
  if (length > kConvertStackMaxLength) {
    const size_t bytes = static_cast<size_t>(length) * 2 + 32;
    wide = static_cast<wchar_t*>(AllocateLogBuffer(bytes));
    if (wide == nullptr) return -1;
    units = static_cast<int>(bytes / sizeof(wchar_t));
  }
  ConvertToWide(codePage, text, length, wide, units);
  const int result = LogWriteLine(0, wide);
  if (wide != local) FreeLogBuffer(wide);
  return result;
}

// Formats into the buffer with room kept for the line feed, so a formatted call always ends its line.
void FormatWideLine(wchar_t* dest, int destUnits, const wchar_t* format, va_list args) {
  FormatWideV(dest, destUnits - 1, format, args);
  AppendBounded(dest, destUnits, L"\n");
}

void FormatCharLine(char* dest, int destBytes, const char* format, va_list args) {
  FormatCharV(dest, destBytes - 1, format, args);
  strcat(dest, "\n");
}

}  // namespace

int LogWriteLine(int errorCode, const wchar_t* text) {
  if (errorCode != 0) StoreLastError(errorCode, text);
  const int doneResult = errorCode != 0 ? -1 : 0;
  if (g_LogDisabled) return doneResult;
  if (!g_LogOpen && OpenLogFile() != 0) return -1;

  EnterLogLock();
  const int indent = g_LogIndent;
  const int length = static_cast<int>(wcslen(text));
  const long long needed = static_cast<long long>(indent) + 2LL * length + 16;
  wchar_t local[kLineStackBytes / sizeof(wchar_t)];
  wchar_t* line = local;
  // The need covers the longest stamp, every line feed doubled and the terminator.
  if (needed > kLineStackLimit) {
    line = static_cast<wchar_t*>(AllocateLogBuffer(static_cast<size_t>(needed) * 2));
    if (line == nullptr) {
      LeaveLogLock();
      return -1;
    }
  }

  long long pos = 0;
  if (!g_LogContinuation) {
    wchar_t stamp[16];
    const int elapsed = GetMillisecondCount() - g_LogStartTime;
    FormatWide(stamp, static_cast<int>(sizeof(stamp) / sizeof(wchar_t)), L"%d:", elapsed);
    for (int i = 0; stamp[i] != L'\0'; ++i) line[pos++] = stamp[i];
    for (int i = 0; i < indent; ++i) line[pos++] = L'\t';
  }
  // Bare line feeds become CR LF only up to the first one that already has its CR: a text that
  // brings its own CR LF is taken as already laid out.
  bool addCarriageReturns = true;
  for (int i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (addCarriageReturns && c == L'\n') {
      if (i == 0 || text[i - 1] != L'\r') {
        line[pos++] = L'\r';
      } else {
        addCarriageReturns = false;
      }
    }
    line[pos++] = c;
  }
  line[pos] = L'\0';
  g_LogContinuation = (pos == 0 || line[pos - 1] != L'\n') ? 1 : 0;

  wchar_t path[kLinePathBytes / sizeof(wchar_t)];
  GetLogFilePath(path, kLinePathBytes);
  const int appended = AppendLogFileLine(path, line);

  if (line != local) FreeLogBuffer(line);
  LeaveLogLock();
  if (appended != 0) return -1;
  return doneResult;
}

int LogAddLineChar(const char* text) { return AddLineConverted(kCharCodePage, text); }

int LogAddLineCharFail(const char* text) {
  LogAddLineChar(text);
  return -1;
}

int LogAddLineSjis(const char* text) { return AddLineConverted(kSjisCodePage, text); }

int LogAddLineUtf16(const char16_t* text) {
  return LogWriteLine(0, reinterpret_cast<const wchar_t*>(text));
}

int LogAddLineWide(const wchar_t* text) { return LogWriteLine(0, text); }

int LogAddLineUtf16WithError(int errorCode, const char16_t* text) {
  return LogWriteLine(errorCode, reinterpret_cast<const wchar_t*>(text));
}

int LogFormatSjis(const char* format, ...) {
  char buffer[kFormatSjisBytes];
  va_list args;
  va_start(args, format);
  FormatCharLine(buffer, kFormatSjisBytes, format, args);
  va_end(args);
  return LogAddLineSjis(buffer);
}

int LogFormatUtf16(const char16_t* format, ...) {
  wchar_t buffer[kFormatUtf16Units];
  va_list args;
  va_start(args, format);
  FormatWideLine(buffer, kFormatUtf16Units, reinterpret_cast<const wchar_t*>(format), args);
  va_end(args);
  return LogAddLineUtf16(reinterpret_cast<const char16_t*>(buffer));
}

int LogFormatWide(const wchar_t* format, ...) {
  wchar_t buffer[kFormatWideUnits];
  va_list args;
  va_start(args, format);
  FormatWideLine(buffer, kFormatWideUnits, format, args);
  va_end(args);
  return LogAddLineWide(buffer);
}

int LogFormatUtf16WithError(int errorCode, const char16_t* format, ...) {
  wchar_t buffer[kFormatUtf16Units];
  va_list args;
  va_start(args, format);
  FormatWideLine(buffer, kFormatUtf16Units, reinterpret_cast<const wchar_t*>(format), args);
  va_end(args);
  return LogAddLineUtf16WithError(errorCode, reinterpret_cast<const char16_t*>(buffer));
}

int LogIndentIn() {
  ++g_LogIndent;
  return 0;
}

int LogIndentOut() {
  if (g_LogIndent > 0) --g_LogIndent;
  return 0;
}

int SetLogEnable(int flag) {
  g_LogDisabled = flag == 0 ? 1 : 0;
  return 0;
}

int OpenLogFile() {
  if (g_LogOpen || g_LogDisabled) return 0;
  wchar_t path[kOpenPathBytes / sizeof(wchar_t)];
  GetLogFilePath(path, kOpenPathBytes);
  CreateLogLock();
  CreateLogFile(path);
  g_LogIndent = 0;
  g_LogContinuation = 0;
  g_LogStartTime = GetMillisecondCount();
  g_LogOpen = 1;
  return 0;
}

int CloseLogFile() {
  DeleteLogLock();
  g_LogOpen = 0;
  return 0;
}

int GetLogFilePath(wchar_t* buffer, int sizeBytes) {
  const int units = sizeBytes / static_cast<int>(sizeof(wchar_t));
  if (units <= 0) return 0;
  if (g_LogFolder[0] == L'\0') {
    GetCurrentFolder(buffer, sizeBytes);
    CopyBounded(g_LogFolder, static_cast<int>(sizeof(g_LogFolder) / sizeof(wchar_t)), buffer);
  } else {
    CopyBounded(buffer, units, g_LogFolder);
  }
  const size_t used = wcslen(buffer);
  if (used == 0 || (buffer[used - 1] != L'\\' && buffer[used - 1] != L'/')) {
    AppendBounded(buffer, units, L"\\");
  }
  AppendBounded(buffer, units, kLogFileName);
  return 0;
}

int ResetLogForTesting() {
  CloseLogFile();
  g_LogFolder[0] = L'\0';
  return 0;
}

}  // namespace VaDed
