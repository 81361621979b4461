// The library log, Windows layer: creating "Log.txt" and appending one line to it.
//
// The file is opened and closed for every line, so another program can read it while the game
// runs. The platform calls, the UTF-8 conversion and the buffer allocation each sit behind one
// helper below.
#include "VdLog.h"
#include "VdChar.h"
#include "VdMemory.h"
#include "VdString.h"
#include "VdWinAPI.h"

#include <windows.h>

namespace VaDed {
namespace {

void DeleteLogPath(const wchar_t* path) { CallDeleteFileW(path); }

HANDLE OpenLogPath(const wchar_t* path, DWORD disposition) {
  return CallCreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void SeekLogEnd(HANDLE file) { WinApi.SetFilePointerFunc(file, 0, nullptr, FILE_END); }

void WriteLogBytes(HANDLE file, const void* bytes, DWORD count) {
  DWORD written = 0;
  WinApi.WriteFileFunc(file, bytes, count, &written, nullptr);
}

void CloseLogPath(HANDLE file) { WinApi.CloseHandleFunc(file); }

void SendToDebugger(const wchar_t* line) { CallOutputDebugStringW(line); }

void* AllocateWinLogBuffer(size_t bytes) { return TrackedAlloc(bytes, __FILE__, __LINE__); }
void FreeWinLogBuffer(void* block) { TrackedFree(block); }

// Wide text to UTF-8; the number of bytes written, terminator included.
int WideToUtf8(const wchar_t* text, char* dest, int destBytes) {
  return ConvertText(text, -1, GetWideCodePage(), dest, destBytes, kCodePageUtf8);
}

}  // namespace

int CreateLogFile(const wchar_t* path) {
  EnsureWinApiBound();
  static const unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
  // One file holds one run: whatever an earlier run left is removed first.
  DeleteLogPath(path);
  HANDLE file = OpenLogPath(path, CREATE_NEW);
  if (file != INVALID_HANDLE_VALUE) {
    WriteLogBytes(file, kByteOrderMark, sizeof(kByteOrderMark));
    CloseLogPath(file);
  }
  return 0;
}

int AppendLogFileLine(const wchar_t* path, const wchar_t* line) {
  EnsureWinApiBound();
  HANDLE file = OpenLogPath(path, OPEN_ALWAYS);
  const bool opened = file != INVALID_HANDLE_VALUE;
  if (opened) {
    SeekLogEnd(file);
    const size_t length = static_cast<size_t>(CodePageStrLen(GetWideCodePage(), line));
    // A UTF-16 unit never needs more than three UTF-8 bytes; eight leave room for any converter.
    const size_t bytes = (length + 1) * 8;
    char* utf8 = static_cast<char*>(AllocateWinLogBuffer(bytes));
    if (utf8 == nullptr) {
      CloseLogPath(file);
      return -1;
    }
    const int converted = WideToUtf8(line, utf8, static_cast<int>(bytes));
    if (converted > 1) WriteLogBytes(file, utf8, static_cast<DWORD>(converted - 1));
    FreeWinLogBuffer(utf8);
  }
  // The debugger still sees the line when the file is locked or the folder is not writable.
  SendToDebugger(line);
  if (opened) CloseLogPath(file);
  return 0;
}

}  // namespace VaDed
