// The library log, portable layer: line building, indentation, the enable flag, the file name and
// the log folder. The file itself is created and appended to by the Windows layer (VdLogWin.cpp).
//
// Each outside service (formatter, code-page converter, tracked memory, lock record) is reached
// through one small helper at the top of this file, so a later change touches the helper and
// nothing else.
#include "VdLog.h"

#include "VdBase.h"
#include "VdChar.h"
#include "VdFile.h"
#include "VdFormat.h"
#include "VdMemory.h"
#include "VdString.h"
#include "VdSystem.h"
#include "VdThread.h"

#include <windows.h>

#include <cstdarg>

namespace VaDed {
namespace {

// A UTF-16 text goes to the writer unconverted while the wide code page is UTF-16LE.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide texts must have UTF-16 sized units");

// Shift-JIS texts come from old call sites, whatever the char code page is.
constexpr int kSjisCodePage = kCodePageShiftJis;
constexpr int kUtf16CodePage = kCodePageUtf16Le;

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

// The current directory as the installed file-system functions see it, into a buffer of sizeBytes.
void GetCurrentFolder(wchar_t* buffer, int sizeBytes) {
  buffer[0] = L'\0';
  FileStreamGetDirectory(buffer, static_cast<size_t>(sizeBytes));
}

// Converts a text of the given code page into the wide code page; always terminates the result,
// also when the converter writes nothing.
void ConvertToWide(int codePage, const void* text, int length, wchar_t* dest, int destUnits) {
  dest[0] = L'\0';
  ConvertText(text, length, codePage, dest, destUnits * 2, GetWideCodePage());
}

// printf-style formatting into a bounded buffer of the wide code page; a text that does not fit is
// cut, and the result is always terminated. "%s" takes a wide text, "%S" a char text.
void FormatWideV(wchar_t* dest, int destUnits, const wchar_t* format, va_list args) {
  dest[0] = L'\0';
  FormatTextCore(GetWideCodePage(), 1, GetCharCodePage(), GetWideCodePage(), dest, destUnits, format, args);
}

int WideLength(const wchar_t* text) { return CodePageStrLen(GetWideCodePage(), text); }

// A line call for a text that may not be in the wide code page: short texts are converted on the
// stack, and a text already in the wide code page goes to the writer as it is.
int AddLineConverted(int errorCode, int codePage, const void* text) {
  if (codePage == GetWideCodePage()) return LogWriteLine(errorCode, static_cast<const wchar_t*>(text));
  const int length = CodePageStrLen(codePage, text);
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
  const int result = LogWriteLine(errorCode, wide);
  if (wide != local) FreeLogBuffer(wide);
  return result;
}

// The formatted calls keep room for the line feed, so a formatted call always ends its line. In the
// UTF-16 and wide forms "%s" takes a text of the call's own code page and "%S" a char text; in the
// Shift-JIS form "%s" takes a Shift-JIS text and "%S" a wide one.
void FormatUtf16Line(char16_t* dest, int destUnits, const char16_t* format, va_list args) {
  dest[0] = u'\0';
  FormatTextCore(kUtf16CodePage, 1, GetCharCodePage(), kUtf16CodePage, dest, destUnits - 1, format, args);
  CodePageStrCatBounded(kUtf16CodePage, dest, destUnits * 2, u"\n");
}

void FormatWideLine(wchar_t* dest, int destUnits, const wchar_t* format, va_list args) {
  FormatWideV(dest, destUnits - 1, format, args);
  WideStrCatBounded(dest, destUnits * 2, L"\n");
}

void FormatSjisLine(char* dest, int destBytes, const char* format, va_list args) {
  dest[0] = '\0';
  FormatTextCore(kSjisCodePage, 0, kSjisCodePage, GetWideCodePage(), dest, destBytes - 1, format, args);
  CodePageStrCatBounded(kSjisCodePage, dest, destBytes, "\n");
}

}  // namespace

int LogWriteLine(int errorCode, const wchar_t* text) {
  if (errorCode != 0) StoreLastError(errorCode, text);
  const int doneResult = errorCode != 0 ? -1 : 0;
  if (g_LogDisabled) return doneResult;
  if (!g_LogOpen && OpenLogFile() != 0) return -1;

  EnterLogLock();
  const int indent = g_LogIndent;
  const int length = WideLength(text);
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
    const int elapsed = MillisecondCountSince(GetMillisecondCount(), g_LogStartTime);
    stamp[0] = L'\0';
    FormatTextWithCodePages(GetWideCodePage(), 1, GetCharCodePage(), GetWideCodePage(), stamp,
                            static_cast<int>(sizeof(stamp) / sizeof(wchar_t)), L"%d:", elapsed);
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

int LogAddLineChar(const char* text) { return AddLineConverted(0, GetCharCodePage(), text); }

int LogAddLineCharFail(const char* text) {
  LogAddLineChar(text);
  return -1;
}

int LogAddLineSjis(const char* text) { return AddLineConverted(0, kSjisCodePage, text); }

int LogAddLineUtf16(const char16_t* text) { return AddLineConverted(0, kUtf16CodePage, text); }

int LogAddLineWide(const wchar_t* text) { return LogWriteLine(0, text); }

int LogAddLineUtf16WithError(int errorCode, const char16_t* text) {
  return AddLineConverted(errorCode, kUtf16CodePage, text);
}

int LogFormatSjis(const char* format, ...) {
  char buffer[kFormatSjisBytes];
  va_list args;
  va_start(args, format);
  FormatSjisLine(buffer, kFormatSjisBytes, format, args);
  va_end(args);
  return LogAddLineSjis(buffer);
}

int LogFormatUtf16(const char16_t* format, ...) {
  char16_t buffer[kFormatUtf16Units];
  va_list args;
  va_start(args, format);
  FormatUtf16Line(buffer, kFormatUtf16Units, format, args);
  va_end(args);
  return LogAddLineUtf16(buffer);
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
  char16_t buffer[kFormatUtf16Units];
  va_list args;
  va_start(args, format);
  FormatUtf16Line(buffer, kFormatUtf16Units, format, args);
  va_end(args);
  return LogAddLineUtf16WithError(errorCode, buffer);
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
    WideStrCopyBounded(g_LogFolder, static_cast<int>(sizeof(g_LogFolder)), buffer);
  } else {
    WideStrCopyBounded(buffer, units * static_cast<int>(sizeof(wchar_t)), g_LogFolder);
  }
  const int used = WideLength(buffer);
  if (used == 0 || (buffer[used - 1] != L'\\' && buffer[used - 1] != L'/')) {
    WideStrCatBounded(buffer, units * static_cast<int>(sizeof(wchar_t)), L"\\");
  }
  WideStrCatBounded(buffer, units * static_cast<int>(sizeof(wchar_t)), kLogFileName);
  return 0;
}

int ResetLogForTesting() {
  CloseLogFile();
  g_LogFolder[0] = L'\0';
  return 0;
}

}  // namespace VaDed
