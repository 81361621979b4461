/*
 * Opens, reads, seeks and closes read-only disk files through integer handles that are DiskStream
 * pointers, and adds directory listing, write-only files and temporary files. A stream without
 * cache or asynchronous reading calls the system directly. Otherwise a thread of its own holds the
 * file handle: the caller waits for the done event, fills in the request in DiskShared, sends a
 * command and, where it needs the answer, waits again. Position and end flag stay on the caller's
 * side. Entry points that can come first bind the Win32 function table themselves.
 */
#include "VdFileWin.h"

#include <algorithm>
#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {

constexpr uint32_t CacheBytes = 0x20000;
// ReadFile takes a 32-bit count, so longer reads are split into pieces of at most 1 GiB.
constexpr DWORD MaxReadChunk = 0x40000000;

enum DiskCommand { CommandOpen = 0, CommandRead = 2, CommandSeek = 3, CommandEnd = 4 };

// What the caller and the file-access thread share. The done event orders every access: the
// caller writes the request only while it is signalled, the thread only between reset and set.
struct DiskShared {
  HANDLE file;
  HANDLE commandEvent;
  HANDLE doneEvent;
  int command;
  int threadEnded;
  int openFailed;
  wchar_t path[1536];
  uint8_t* readDestination;
  uint64_t readPosition;
  uint64_t readCount;  // after the read: the bytes the system delivered
  uint64_t seekPosition;
  uint8_t* cache;
  // File offset of cache[0]. The valid bytes run without a gap from here for cacheValid bytes.
  uint64_t cacheOffset;
  uint64_t cacheValid;
};

struct DiskStream {
  // Set by a read that finds no whole item left, cleared by a successful seek. Reading exactly up
  // to the end leaves it clear until the next read.
  int endFlag;
  // The logical position as the caller sees it. In threaded mode the system's file pointer may be
  // elsewhere, because read-ahead moves it.
  uint64_t position;
  uint64_t fileSize;
  int asyncRead;
  // Used by direct streams only; a threaded stream keeps its handle in shared.file.
  HANDLE file;
  int threaded;
  int useCache;
  DWORD threadId;
  HANDLE thread;
  // Embedded, and the thread holds a pointer to it, so the stream must not be freed before the
  // thread has ended.
  DiskShared shared;
};

struct DiskFind {
  HANDLE find;
};

DiskStream* AsStream(intptr_t value) { return reinterpret_cast<DiskStream*>(value); }

HANDLE OpenForRead(const wchar_t* path) {
  return CallCreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SetPosition(HANDLE file, uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  DWORD low = WinApi.SetFilePointerFunc(file, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
  // 0xFFFFFFFF is also a valid low half, for instance of position 0x1FFFFFFFF, so only the last
  // error tells failure from success.
  return !(low == INVALID_SET_FILE_POINTER && WinApi.GetLastErrorFunc() != NO_ERROR);
}

// Reads until count bytes arrived or the system delivers no more; the bytes delivered.
uint64_t ReadFully(HANDLE file, uint8_t* destination, uint64_t count) {
  uint64_t total = 0;
  while (total < count) {
    DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(count - total, MaxReadChunk));
    DWORD got = 0;
    // End of file shows up as a successful read of 0 bytes. It and an error both end the loop, and
    // the caller sees just the shorter total.
    if (!WinApi.ReadFileFunc(file, destination + total, chunk, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

bool TakeFileSize(HANDLE file, uint64_t& size) {
  DWORD high = 0;
  DWORD low = WinApi.GetFileSizeFunc(file, &high);
  if (low == INVALID_FILE_SIZE && WinApi.GetLastErrorFunc() != NO_ERROR) return false;
  size = static_cast<uint64_t>(high) << 32 | low;
  return true;
}

void FillFileInfo(const WIN32_FIND_DATAW& found, FileInfo* info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  size_t n = 0;
  // The loop copies no terminator; the zeroing above supplies it.
  while (n < 259 && found.cFileName[n]) {
    info->name[n] = found.cFileName[n];
    ++n;
  }
  info->isDirectory = (found.dwFileAttributes >> 4) & 1;
  info->size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  Win_FileTimeToLocalDate(static_cast<uint64_t>(found.ftCreationTime.dwHighDateTime) << 32 | found.ftCreationTime.dwLowDateTime,
                      &info->creationTime);
  Win_FileTimeToLocalDate(static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime,
                      &info->lastWriteTime);
}

// Serves a request from the cache first and the file second. Suppose the cache holds 300 bytes
// from offset 1000 and 500 are wanted at 1000: 300 are copied, the remaining 200 are read from the
// file at 1300, and the cache is left empty at 1500. A request that does not start exactly at
// cacheOffset goes to the file entirely.
void ReadCommand(DiskShared& s) {
  uint64_t delivered = 0;
  if (s.cache && s.readPosition == s.cacheOffset && s.cacheValid > 0) {
    const uint64_t n = std::min(s.readCount, s.cacheValid);
    std::memcpy(s.readDestination, s.cache, static_cast<size_t>(n));
    s.readDestination += n;
    s.readPosition += n;
    s.cacheOffset += n;
    s.readCount -= n;
    s.cacheValid -= n;
    // The unread rest moves to the front, so that cache[0] still matches the advanced cacheOffset.
    std::memmove(s.cache, s.cache + n, static_cast<size_t>(s.cacheValid));
    delivered = n;
  }
  if (s.readCount > 0) {
    SetPosition(s.file, s.readPosition);
    const uint64_t got = ReadFully(s.file, s.readDestination, s.readCount);
    delivered += got;
    if (s.cache) {
      s.cacheOffset = s.readPosition + got;
      s.cacheValid = 0;
    }
  }
  s.readCount = delivered;
}

// Runs one command at a time until the end command or a failed open. With a cache it wakes every
// 100 ms without a command and uses that time to read ahead; without one it sleeps until a command
// arrives. Read-ahead touches only the file and the cache fields, which the caller leaves alone
// while the thread runs.
DWORD WINAPI FileAccessThread(void* parameter) {
  DiskShared& s = *static_cast<DiskShared*>(parameter);
  for (;;) {
    if (s.cache) {
      if (WinApi.WaitForSingleObjectFunc(s.commandEvent, 100) == WAIT_TIMEOUT) {
        // Idle: read ahead behind the valid bytes.
        if (s.file != INVALID_HANDLE_VALUE && s.cacheValid < CacheBytes) {
          // Reads and seeks move the shared file pointer, so it is set again before each
          // read-ahead. Once the cache is full, no further read is made until a command takes
          // bytes out or empties it.
          SetPosition(s.file, s.cacheOffset + s.cacheValid);
          DWORD got = 0;
          if (WinApi.ReadFileFunc(s.file, s.cache + s.cacheValid, static_cast<DWORD>(CacheBytes - s.cacheValid), &got, nullptr))
            s.cacheValid += got;
        }
        continue;
      }
    } else {
      WinApi.WaitForSingleObjectFunc(s.commandEvent, INFINITE);
    }
    // The event is manual-reset. Left signalled, it would make the loop run the same command
    // again.
    WinApi.ResetEventFunc(s.commandEvent);
    WinApi.ResetEventFunc(s.doneEvent);
    switch (s.command) {
      case CommandOpen:
        s.file = OpenForRead(s.path);
        if (s.file == INVALID_HANDLE_VALUE) {
          s.openFailed = 1;
          WinApi.SetEventFunc(s.doneEvent);
          s.threadEnded = 1;
          return 1;
        }
        break;
      case CommandRead:
        ReadCommand(s);
        break;
      case CommandSeek:
        SetPosition(s.file, s.seekPosition);
        if (s.cache) {
          // The old contents belong to another offset, so they are dropped and read-ahead restarts
          // at the new position.
          s.cacheOffset = s.seekPosition;
          s.cacheValid = 0;
        }
        break;
      case CommandEnd:
        if (s.file != INVALID_HANDLE_VALUE) WinApi.CloseHandleFunc(s.file);
        s.file = INVALID_HANDLE_VALUE;
        // The caller may wake here while the thread still writes threadEnded. That is why it also
        // waits for the thread to exit before it frees the stream.
        WinApi.SetEventFunc(s.doneEvent);
        s.threadEnded = 1;
        return 1;
    }
    WinApi.SetEventFunc(s.doneEvent);
  }
}

void WaitDone(DiskStream* d) { WinApi.WaitForSingleObjectFunc(d->shared.doneEvent, INFINITE); }

// The caller fills the request fields between WaitDone and this.
void SendCommand(DiskStream* d, int command) {
  d->shared.command = command;
  // The done event is cleared before the command is signalled. In the other order a fast thread
  // could finish first and its signal would be wiped out, leaving the next WaitDone waiting
  // forever.
  WinApi.ResetEventFunc(d->shared.doneEvent);
  WinApi.SetEventFunc(d->shared.commandEvent);
}

// Also called when only some of the parts were created, so each is tested before it is released.
void ReleaseThreadParts(DiskStream* d) {
  if (d->shared.cache) TrackedFree(d->shared.cache);
  d->shared.cache = nullptr;
  if (d->shared.commandEvent) WinApi.CloseHandleFunc(d->shared.commandEvent);
  if (d->shared.doneEvent) WinApi.CloseHandleFunc(d->shared.doneEvent);
  d->shared.commandEvent = d->shared.doneEvent = nullptr;
}

void WaitThreadGone(DiskStream* d) {
  // Polling by exit code works because FileAccessThread returns 1, which differs from
  // STILL_ACTIVE.
  DWORD code = STILL_ACTIVE;
  while (WinApi.GetExitCodeThreadFunc(d->thread, &code) && code == STILL_ACTIVE) WinApi.SleepFunc(1);
  WinApi.CloseHandleFunc(d->thread);
  d->thread = nullptr;
}

// Returns 0 or -1 and relies on the stream being zeroed and asyncRead being set already. On
// failure it releases what it acquired, while the DiskStream itself is left to DiskStreamOpen.
int PlatformOpen(DiskStream* d, const wchar_t* path, int useCache) {
  d->useCache = useCache;
  d->threaded = (useCache || d->asyncRead) ? 1 : 0;
  d->file = INVALID_HANDLE_VALUE;
  if (!d->threaded) {
    d->file = OpenForRead(path);
    if (d->file == INVALID_HANDLE_VALUE) return -1;
    if (!TakeFileSize(d->file, d->fileSize)) {
      WinApi.CloseHandleFunc(d->file);
      return -1;
    }
    return 0;
  }
  // A short-lived handle on the caller's thread yields the size and reports a missing file at
  // once. The thread later opens a handle of its own.
  HANDLE probe = OpenForRead(path);
  if (probe == INVALID_HANDLE_VALUE) return -1;
  bool sized = TakeFileSize(probe, d->fileSize);
  WinApi.CloseHandleFunc(probe);
  if (!sized) return -1;
  DiskShared& s = d->shared;
  s.file = INVALID_HANDLE_VALUE;
  if (useCache) {
    s.cache = static_cast<uint8_t*>(TrackedAlloc(CacheBytes, __FILE__, __LINE__));
    if (!s.cache) {
      LogAddLineUtf16(u"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      return -1;
    }
  }
  s.commandEvent = WinApi.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr);
  // Created signalled, so the first WaitDone passes although no command has run yet.
  s.doneEvent = WinApi.CreateEventAFunc(nullptr, TRUE, TRUE, nullptr);
  if (s.commandEvent && s.doneEvent)
    d->thread = WinApi.CreateThreadFunc(nullptr, 0, FileAccessThread, &s, 0, &d->threadId);
  if (!d->thread) {
    ReleaseThreadParts(d);
    LogAddLineUtf16(u"ファイルアクセス専用スレッドの作成に失敗しました\n");
    return -1;
  }
  WinApi.SetThreadPriorityFunc(d->thread, THREAD_PRIORITY_LOWEST);
  WaitDone(d);
  size_t n = 0;
  while (path[n] && n < 1535) {
    s.path[n] = path[n];
    ++n;
  }
  s.path[n] = 0;
  SendCommand(d, CommandOpen);
  WaitDone(d);
  // After a failed open the thread has already left its loop, so no end command is sent; it would
  // never be answered.
  if (s.openFailed) {
    ReleaseThreadParts(d);
    WaitThreadGone(d);
    LogAddLineUtf16(u"ファイルのオープンに失敗しました\n");
    return -1;
  }
  return 0;
}

int PlatformClose(DiskStream* d) {
  if (!d->threaded) return WinApi.CloseHandleFunc(d->file) ? 0 : -1;
  // Lets a running asynchronous read finish first, since it is still writing into the caller's
  // buffer.
  WaitDone(d);
  SendCommand(d, CommandEnd);
  WaitDone(d);
  WaitThreadGone(d);
  ReleaseThreadParts(d);
  return 0;
}

// The entries are matched to the table's fields by position, so their order has to follow
// FileSystemFunctions.
const FileSystemFunctions DiskSet = {
    DiskStreamOpen, DiskStreamClose,    DiskStreamTell, DiskStreamSeek,          DiskStreamRead,
    DiskStreamEof,  DiskStreamIdle,     DiskStreamIsArchive, DiskSetDirectory,   DiskGetDirectory,
    DiskGetDirectoryBounded, DiskFindFirst, DiskFindNext, DiskFindClose,
};

}  // namespace

const FileSystemFunctions* GetDiskFileSystemFunctions() { return &DiskSet; }

intptr_t DiskStreamOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead) {
  EnsureWinApiBound();
  if (!path) return 0;
  auto* d = static_cast<DiskStream*>(TrackedAllocZeroed(sizeof(DiskStream), __FILE__, __LINE__));
  if (!d) return 0;
  // Set before PlatformOpen, which derives from it whether the stream needs a thread.
  d->asyncRead = asyncRead ? 1 : 0;
  if (PlatformOpen(d, path, useCache ? 1 : 0) != 0) {
    TrackedFree(d);
    return 0;
  }
  return reinterpret_cast<intptr_t>(d);
}

int DiskStreamClose(intptr_t stream) {
  DiskStream* d = AsStream(stream);
  if (!d) return -1;
  if (PlatformClose(d) != 0) return -1;
  TrackedFree(d);
  return 0;
}

int64_t DiskStreamTell(intptr_t stream) {
  DiskStream* d = AsStream(stream);
  return d ? static_cast<int64_t>(d->position) : -1;
}

uint64_t DiskStreamSize(intptr_t stream) {
  DiskStream* d = AsStream(stream);
  return d ? d->fileSize : 0;
}

// The target is clamped to the range from 0 to the file size instead of being refused. In a file
// of 1000 bytes, origin 2 with offset -100 gives 900, and origin 1 with offset 50 from position
// 980 gives 1000. A threaded seek is only queued, so it returns 0 without knowing the system's
// result.
int DiskStreamSeek(intptr_t stream, int64_t offset, int origin) {
  DiskStream* d = AsStream(stream);
  if (!d) return -1;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(d->position) + offset; break;
    case 2: target = static_cast<int64_t>(d->fileSize) + offset; break;
    default: return -1;
  }
  if (target < 0) target = 0;
  if (static_cast<uint64_t>(target) > d->fileSize) target = static_cast<int64_t>(d->fileSize);
  if (!d->threaded) {
    if (!SetPosition(d->file, static_cast<uint64_t>(target))) return -1;
  } else {
    WaitDone(d);
    d->shared.seekPosition = static_cast<uint64_t>(target);
    SendCommand(d, CommandSeek);
  }
  d->position = static_cast<uint64_t>(target);
  d->endFlag = 0;
  return 0;
}

// Delivers whole items only. With 10 bytes in the file, position 4 and items of 4 bytes, 6 bytes
// remain, so a request for 3 items is cut to 1.
int64_t DiskStreamRead(void* buffer, size_t itemSize, size_t count, intptr_t stream) {
  DiskStream* d = AsStream(stream);
  if (!d) return -1;
  if (itemSize == 0) return 0;
  if (d->position >= d->fileSize) {
    d->endFlag = 1;
    return 0;
  }
  const uint64_t remaining = d->fileSize - d->position;
  // Comparing by division avoids the overflow that itemSize times count could cause.
  if (count > remaining / itemSize) count = static_cast<size_t>(remaining / itemSize);
  if (count == 0) {
    d->endFlag = 1;
    return 0;
  }
  const uint64_t bytes = static_cast<uint64_t>(itemSize) * count;
  uint64_t result;
  if (!d->threaded) {
    result = ReadFully(d->file, static_cast<uint8_t*>(buffer), bytes);
  } else {
    WaitDone(d);
    d->shared.readDestination = static_cast<uint8_t*>(buffer);
    d->shared.readPosition = d->position;
    d->shared.readCount = bytes;
    SendCommand(d, CommandRead);
    // The position advances as if the whole read had succeeded, and the buffer has to stay alive
    // until DiskStreamIdle returns 1.
    if (d->asyncRead) {
      result = bytes;  // the read runs on; the caller polls the idle test
    } else {
      WaitDone(d);
      result = d->shared.readCount;
    }
  }
  d->position += result;
  return static_cast<int64_t>(result / itemSize);
}

int DiskStreamEof(intptr_t stream) {
  DiskStream* d = AsStream(stream);
  if (!d) return -1;
  return d->endFlag ? -1 : 0;
}

int DiskStreamIdle(intptr_t stream) {
  DiskStream* d = AsStream(stream);
  if (!d) return -1;
  if (!d->threaded) return 1;
  // A wait of zero length only tests the event. Direct streams report idle because their reads are
  // complete on return.
  return WinApi.WaitForSingleObjectFunc(d->shared.doneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

int DiskStreamIsArchive(intptr_t) { return 0; }

int DiskSetDirectory(const wchar_t* path) {
  EnsureWinApiBound();
  return WinApi.SetCurrentDirectoryWFunc(path) ? 0 : -1;
}

int DiskGetDirectory(wchar_t* buffer) { return DiskGetDirectoryBounded(buffer, 0x7FFFFFFF); }

int DiskGetDirectoryBounded(wchar_t* buffer, size_t bufferBytes) {
  EnsureWinApiBound();
  // The limit arrives in bytes and the system wants characters, so 520 bytes become 260.
  CallGetCurrentDirectoryW(static_cast<DWORD>(std::min<size_t>(bufferBytes, 0x7FFFFFFF) / 2), buffer);
  return 0;
}

// Failure is -1 here, while the stream functions use 0 for an invalid handle. A successful search
// must be ended with DiskFindClose, which closes the system handle and frees the block.
intptr_t DiskFindFirst(const wchar_t* pattern, FileInfo* info) {
  EnsureWinApiBound();
  auto* f = static_cast<DiskFind*>(TrackedAllocZeroed(sizeof(DiskFind), __FILE__, __LINE__));
  if (!f) return -1;
  WIN32_FIND_DATAW found;
  f->find = CallFindFirstFileW(pattern, &found);
  if (f->find == INVALID_HANDLE_VALUE) {
    TrackedFree(f);
    return -1;
  }
  FillFileInfo(found, info);
  return reinterpret_cast<intptr_t>(f);
}

int DiskFindNext(intptr_t find, FileInfo* info) {
  auto* f = reinterpret_cast<DiskFind*>(find);
  if (!f || find == -1) return -1;
  WIN32_FIND_DATAW found;
  if (!CallFindNextFileW(f->find, &found)) return -1;
  FillFileInfo(found, info);
  return 0;
}

int DiskFindClose(intptr_t find) {
  auto* f = reinterpret_cast<DiskFind*>(find);
  if (!f || find == -1) return -1;
  if (!WinApi.FindCloseFunc(f->find)) return -1;
  TrackedFree(f);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Write-only files

void* WriteFileOpen(const wchar_t* path) {
  EnsureWinApiBound();
  CallDeleteFileW(path);
  // CREATE_NEW fails if the old file could not be deleted, and share mode 0 keeps others from
  // opening the file while it is being written.
  HANDLE h = CallCreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int WriteFileSeek(void* handle, int64_t offset, int origin) {
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  // The high half goes along: without it an offset past 2 GiB would land at its low 32 bits and the
  // writer would overwrite data at the start of the file.
  LONG high = static_cast<LONG>(offset >> 32);
  WinApi.SetFilePointerFunc(handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  return 0;
}

int WriteFileWrite(void* handle, const void* data, uint32_t size, uint32_t* writtenOut) {
  DWORD written = 0;
  const BOOL ok = WinApi.WriteFileFunc(handle, data, size, &written, nullptr);
  if (writtenOut) *writtenOut = written;
  // 0 only when every byte went through: a full disk takes part of the data or none, and either
  // is a failed write.
  return ok && written == size ? 0 : -1;
}

// Passes on the result of CloseHandle, so nonzero means success here, unlike in WriteFileWrite.
int WriteFileClose(void* handle) { return WinApi.CloseHandleFunc(handle); }

int DeleteFileByPath(const wchar_t* path) {
  EnsureWinApiBound();
  CallDeleteFileW(path);
  return 0;
}

// Takes a unique name from the system, appends the extension behind it and opens that file for
// writing. A name tmp1A.tmp with extension wav becomes tmp1A.tmp.wav.
void* OpenTempFile(wchar_t* pathOut, size_t pathOutSize, const wchar_t* extension) {
  EnsureWinApiBound();
  wchar_t folder[1536];
  DWORD n = CallGetTempPathW(1536, folder);
  if (n == 0 || n >= 1536) return nullptr;
  if (folder[n - 1] != L'\\' && n + 1 < 1536) {
    folder[n++] = L'\\';
    folder[n] = 0;
  }
  wchar_t name[1536 + 16];
  if (!CallGetTempFileNameW(folder, L"tmp", 0, name)) return nullptr;
  wchar_t full[2048];
  BuildFullPath(name, full, sizeof(full), nullptr);
  if (extension && extension[0]) {
    size_t len = 0;
    while (full[len]) ++len;
    if (len + 1 < 2047) full[len++] = L'.';
    for (size_t i = 0; extension[i] && len < 2047; ++i) full[len++] = extension[i];
    full[len] = 0;
  }
  // GetTempFileName has already created a file under its name. Without an extension that is this
  // very path, and CREATE_NEW would fail if it stayed.
  CallDeleteFileW(full);
  HANDLE h = CallCreateFileW(full, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (pathOut && pathOutSize >= sizeof(wchar_t)) {
    // pathOutSize is in bytes: 520 leaves room for 259 characters and the terminator. A longer
    // path is cut.
    size_t max = pathOutSize / sizeof(wchar_t) - 1;
    size_t i = 0;
    for (; full[i] && i < max; ++i) pathOut[i] = full[i];
    pathOut[i] = 0;
  }
  return h;
}

}  // namespace VaDed
