/*
 * Sends the library's file access through one replaceable table of functions and builds File
 * handles, path helpers and memory streams beside it. Table() supplies Installed, filling it with
 * the default set at first need; a caller's char table sits behind wide wrappers that convert
 * paths and results. Opening and reading a File handle happen at once or through a queued request,
 * whose run function unpacks the parameters in the order they were packed, stores its result in
 * the handle and then ends the pending operation.
 */
#include "VdFile.h"

#include <algorithm>
#include <cstring>

#include "VdASyncLoad.h"
#include "VdArchive_.h"
#include "VdChar.h"
#include "VdFileWin.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

// Archive settings.
int ArchiveLookupOn = 1;
int DiskFileFirst = 0;
wchar_t ArchiveSuffix[64];
// Length in units without the terminator; 0 makes GetArchiveSuffix fall back to its built-in
// suffix.
int ArchiveSuffixLength = 0;
char ArchiveKeyText[64];
// Tells whether a text is set; while it is 0, GetArchiveKeyText returns null whatever the buffer
// holds.
int ArchiveKeySet = 0;

int FileAccessStarted = 0;
// The functions in use, held as a copy. A null open slot means that nothing has been installed
// yet.
FileSystemFunctions Installed{};
// Target of the Char wrappers below; it matters only while Installed holds those wrappers.
FileSystemFunctionsChar CharTable{};

// The answer follows ArchiveLookupOn at the moment of the call, so code that compares against the
// default set must do so before it changes the flag.
const FileSystemFunctions* DefaultSet() {
  return ArchiveLookupOn ? GetArchiveOrDiskFileSystemFunctions() : GetDiskFileSystemFunctions();
}

// The table in use; the default set until one is installed, so that files can be read before
// the library has started.
const FileSystemFunctions& Table() {
  // The open slot alone decides whether a table counts as installed, so a caller's table must fill
  // it; otherwise the default set replaces that table here.
  if (!Installed.open) SetFileSystemFunctions(nullptr);
  return Installed;
}

// Converts between the library's code pages into a caller's buffer; false when it does not fit.
bool ConvertCodePage(const void* source, int fromCodePage, void* dest, size_t destBytes, int toCodePage) {
  if (!source) return false;
  // A first pass without a destination asks for the size in bytes, so a text that is too long is
  // refused as a whole instead of being cut.
  const int need = ConvertText(source, -1, fromCodePage, nullptr, 0, toCodePage);
  if (need <= 0 || static_cast<size_t>(need) > destBytes) return false;
  return ConvertText(source, -1, fromCodePage, dest, static_cast<int>(destBytes), toCodePage) > 0;
}

// ---- a caller's char table behind the wide slots -------------------------------------------

intptr_t CharOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead) {
  char converted[1536];
  // A path that cannot be converted or does not fit counts as a failed open, for which the stream
  // value is 0; the find and directory wrappers use -1 instead.
  if (!ConvertCodePage(path, GetWideCodePage(), converted, sizeof(converted), GetCharCodePage())) return 0;
  return CharTable.open(converted, useCache, blockRead, asyncRead);
}
int CharClose(intptr_t s) { return CharTable.close(s); }
int64_t CharTell(intptr_t s) { return CharTable.tell(s); }
int CharSeek(intptr_t s, int64_t offset, int origin) { return CharTable.seek(s, offset, origin); }
int64_t CharRead(void* buffer, size_t itemSize, size_t count, intptr_t s) {
  return CharTable.read(buffer, itemSize, count, s);
}
int CharEof(intptr_t s) { return CharTable.eof(s); }
// idleCheck is optional in a char table; without it the stream is reported as idle, so a caller
// that polls for the end of a read does not wait forever.
int CharIdle(intptr_t s) { return CharTable.idleCheck ? CharTable.idleCheck(s) : 1; }
// A char table cannot say where its streams read from.
int CharIsArchive(intptr_t) { return 0; }
int CharSetDirectory(const wchar_t* path) {
  char converted[1536];
  if (!ConvertCodePage(path, GetWideCodePage(), converted, sizeof(converted), GetCharCodePage())) return -1;
  return CharTable.setDirectory(converted);
}
int CharGetDirectoryBounded(wchar_t* buffer, size_t bufferBytes) {
  // Zeroed so that the conversion below finds a terminated text even if the callback writes
  // nothing.
  char directory[1536] = {};
  int result = CharTable.getDirectoryBounded ? CharTable.getDirectoryBounded(directory, sizeof(directory))
                                             : CharTable.getDirectory(directory);
  ConvertText(directory, -1, GetCharCodePage(), buffer, static_cast<int>(bufferBytes), GetWideCodePage());
  return result;
}
// This slot has no size argument, so the caller's buffer must hold 1536 wide units, the bound used
// for the conversion.
int CharGetDirectory(wchar_t* buffer) { return CharGetDirectoryBounded(buffer, 1536 * sizeof(wchar_t)); }
intptr_t CharFindFirst(const wchar_t* pattern, FileInfo* info) {
  char converted[1536];
  if (!ConvertCodePage(pattern, GetWideCodePage(), converted, sizeof(converted), GetCharCodePage())) return -1;
  FileInfoChar found{};
  intptr_t result = CharTable.findFirst(converted, &found);
  // The entry is converted only after a hit, so on failure the caller's info stays as it was; a
  // null info still starts the search.
  if (result != -1 && info) ConvertFileInfoToWide(&found, info);
  return result;
}
int CharFindNext(intptr_t find, FileInfo* info) {
  FileInfoChar found{};
  int result = CharTable.findNext(find, &found);
  // Here success is 0, unlike the find handle of CharFindFirst, where failure is -1.
  if (result == 0 && info) ConvertFileInfoToWide(&found, info);
  return result;
}
int CharFindClose(intptr_t find) { return CharTable.findClose(find); }

// ---- file StreamOps --------------------------------------------------------------------------

intptr_t AsValue(void* data) { return reinterpret_cast<intptr_t>(data); }
int64_t FileOpsTell(void* d) { return Table().tell(AsValue(d)); }
int FileOpsSeek(void* d, int64_t offset, int origin) { return Table().seek(AsValue(d), offset, origin); }
int64_t FileOpsRead(void* buffer, size_t itemSize, size_t count, void* d) {
  return Table().read(buffer, itemSize, count, AsValue(d));
}
int FileOpsEof(void* d) { return Table().eof(AsValue(d)); }
int FileOpsIdle(void* d) { return Table().idleCheck(AsValue(d)); }
int FileOpsClose(void* d) { return Table().close(AsValue(d)); }

// These functions look the table up at each call and do not remember the one that opened the
// stream. Replacing the table while streams are open therefore sends their later reads and closes
// to the new functions.
StreamOps FileOps{FileOpsTell, FileOpsSeek, FileOpsRead, FileOpsEof, FileOpsIdle, FileOpsClose};
StreamOps MemOps{MemStreamTell, MemStreamSeek, MemStreamRead, MemStreamEof, MemStreamIdleCheck, MemStreamClose};

// ---- File handles ----------------------------------------------------------------------------

FileHandleEntry* FileEntry(int handle) {
  // The type bits are checked before the lookup, so a handle of another type is never taken for a
  // FileHandleEntry. The cast relies on the header lying at the start of that record.
  if (((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_File) return nullptr;
  return reinterpret_cast<FileHandleEntry*>(FindHandleEntry(handle));
}

// Finishes a pending asynchronous operation of the handle on this thread.
void CompletePending(int handle) {
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (entry && entry->asyncLoadCount > 0) {
    // A request index of 0 or more names a recorded request, which is run now instead of waiting
    // for its turn; the wait after it covers an operation already under way. The handle may be
    // gone afterwards, since a failed open deletes it, so callers must look the entry up again.
    if (entry->asyncLoadRequest >= 0) RunAsyncLoadNow(entry->asyncLoadRequest);
    WaitHandleAsyncLoad(handle);
  }
}

// Opens the stream and ties it to an existing handle; it leaves the handle alive on failure, and
// the caller deletes it. Pass direct as false from a queued request: the handle still counts that
// request as pending, and CompletePending would wait for the very work that is calling.
int OpenHandleStream(int handle, const wchar_t* path, int asyncRead, bool direct) {
  if (direct) CompletePending(handle);
  FileHandleEntry* entry = FileEntry(handle);
  if (!entry || entry->kind != 0) return -1;
  intptr_t stream = Table().open(path, 0, 1, asyncRead ? 1 : 0);
  if (!stream) return -1;
  entry->stream = stream;
  // The handle gets its own copy of the operations, so readers can use entry->source without
  // knowing which kind of stream lies behind it.
  entry->source.ops = FileOps;
  entry->source.data = reinterpret_cast<void*>(stream);
  return 0;
}

// A request of a File handle passes through the File table's lock first: the thread that queued it
// holds that lock until the handle has recorded the request.
void WaitForQueueing() {
  LockRecord* lock = &HandleTables[HandleType_File].lock;
  EnterLock(lock, __FILE__, __LINE__);
  LeaveLock(lock);
}

// Queues a request for the handle and records it there, so that a wait for the handle can move the
// request to the dedicated thread and a delete can drop it before it runs. -1 when it cannot be
// queued (the request is then gone).
int QueueForFileHandle(int handle, AsyncLoadRequest* request) {
  LockRecord* lock = &HandleTables[HandleType_File].lock;
  EnterLock(lock, __FILE__, __LINE__);
  int index = -1;
  // Queueing and recording share one lock hold. Without it the request could run and call
  // EndHandleAsyncLoad before BeginHandleAsyncLoad had counted it.
  const int queued = QueueAsyncLoad(request, &index);
  if (queued == 0) BeginHandleAsyncLoad(handle, index);
  LeaveLock(lock);
  return queued == 0 ? 0 : -1;
}

// Runs a queued open. The parameters carry no types, so the reads must match the writes in
// OpenFileHandleWide: handle, path, asyncRead.
void OpenHandleRun(AsyncLoadRequest* request) {
  WaitForQueueing();
  int offset = 0;
  const int handle = AsyncParamGetInt(request->parameters, &offset);
  const wchar_t* path = AsyncParamGetString(request->parameters, &offset);
  const int asyncRead = AsyncParamGetInt(request->parameters, &offset);
  const int result = OpenHandleStream(handle, path, asyncRead, false);
  // The result is stored before the operation ends, so whoever waits for the handle finds it
  // there; the entry is looked up anew and may be null.
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) entry->asyncLoadResult = result;
  EndHandleAsyncLoad(handle);
  // Only after the operation has ended is the failed handle deleted. The opener already has its
  // number, so the failure shows as a handle that no longer exists.
  if (result < 0) DeleteHandle(handle);
}

// Runs a queued read into the caller's buffer, whose address travels as a 64-bit integer; that
// buffer must stay valid until the handle's operation has ended.
void ReadHandleRun(AsyncLoadRequest* request) {
  WaitForQueueing();
  int offset = 0;
  const int handle = AsyncParamGetInt(request->parameters, &offset);
  auto* buffer = reinterpret_cast<void*>(static_cast<intptr_t>(AsyncParamGetInt64(request->parameters, &offset)));
  const int64_t size = AsyncParamGetInt64(request->parameters, &offset);
  FileHandleEntry* entry = FileEntry(handle);
  // Stays -1 when the handle has gone or has no read function, which tells a failed read from one
  // of 0 bytes.
  int64_t result = -1;
  if (entry && entry->source.ops.read) result = entry->source.ops.read(buffer, 1, static_cast<size_t>(size), entry->source.data);
  if (entry) entry->header.asyncLoadResult = static_cast<int>(result);
  EndHandleAsyncLoad(handle);
}

// A path of the char code page as a wide one; short paths stay on the stack.
class WidePathBuffer {
 public:
  explicit WidePathBuffer(const char* path) {
    if (!path) return;
    const int charPage = GetCharCodePage();
    const int widePage = GetWideCodePage();
    const size_t length = std::strlen(path);
    // With equal code pages the caller's text is used in place, so it must outlive this object.
    if (charPage == widePage) {
      text_ = reinterpret_cast<const wchar_t*>(path);
      return;
    }
    wchar_t* target = local_;
    size_t bytes = sizeof(local_);
    // The margin of 16 units decides between stack and heap. With 2-byte units a path of 240 bytes
    // needs (240 + 16) * 2 = 512 bytes and stays in local_; one of 241 goes to the heap with 241 *
    // 4 + 32 = 996 bytes.
    if ((length + 16) * sizeof(wchar_t) > sizeof(local_)) {
      bytes = length * 2 * sizeof(wchar_t) + 32;
      heap_ = static_cast<wchar_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
      if (!heap_) {
        failed_ = true;
        return;
      }
      target = heap_;
    }
    ConvertText(path, -1, charPage, target, static_cast<int>(bytes), widePage);
    text_ = target;
  }
  ~WidePathBuffer() {
    if (heap_) TrackedFree(heap_);
  }
  WidePathBuffer(const WidePathBuffer&) = delete;
  WidePathBuffer& operator=(const WidePathBuffer&) = delete;
  const wchar_t* Get() const { return text_; }
  bool Failed() const { return failed_; }

 private:
  wchar_t local_[256];
  wchar_t* heap_ = nullptr;
  const wchar_t* text_ = nullptr;
  // Get() is null both for a null path and when memory runs out; this flag tells the two apart.
  bool failed_ = false;
};

// ---- full paths ------------------------------------------------------------------------------

template <typename C>
bool IsSeparator(C c) {
  return c == C('\\') || c == C('/');
}

// The output of the path builder: every copy is bounded by its size.
template <typename C>
struct PathOut {
  C* text;
  size_t capacity;  // units, terminator included
  size_t length = 0;
  // Text beyond the capacity is dropped without a signal and the result stays terminated: with a
  // capacity of 4, appending "abcdef" leaves "abc".
  void Append(const C* s, size_t n) {
    if (capacity == 0) return;
    for (size_t i = 0; i < n && length + 1 < capacity; ++i) text[length++] = s[i];
    text[length] = 0;
  }
  void Put(C c) { Append(&c, 1); }
  // Shortens only: n must not exceed the current length, as the units after it are not filled.
  void Cut(size_t n) {
    length = n;
    if (capacity) text[length] = 0;
  }
};

// Builds an absolute path in two steps: the root comes from the path or the current directory,
// then the components are added one at a time. With "C:\game\data" as current directory,
// "..\img\.\a.png" first drops "data", then adds "img", skips "." and ends as "C:\game\img\a.png".
// charLength gives the units of the character at a position, so that a multi-byte character is
// stepped over whole.
template <typename C, typename CharLength>
int BuildFullPathCore(const C* path, C* out, size_t outBytes, const C* current, CharLength charLength) {
  PathOut<C> o{out, outBytes / sizeof(C)};
  // Terminated at once, so that the output is a valid empty text even if nothing is appended.
  if (o.capacity) out[0] = 0;
  auto length = [](const C* s) {
    size_t n = 0;
    while (s && s[n]) ++n;
    return n;
  };
  // A character cut off by the terminator counts as single units, so the walk never passes the end.
  auto next = [&](const C* p) {
    const int n = charLength(p);
    for (int i = 1; i < n; ++i)
      if (!p[i]) return p + 1;
    return p + (n > 1 ? n : 1);
  };
  if (!path) {
    o.Append(current, length(current));
    return 0;
  }
  const C* p = path;
  // The root.
  const C* run = path;
  // Looks for a drive or device name ahead of a colon. A negative char becomes a large number in
  // the cast to uint32_t, so bytes from 0x80 up pass the last test.
  while (*run && ((*run >= C('A') && *run <= C('Z')) || (*run >= C('a') && *run <= C('z')) ||
                  (*run >= C('0') && *run <= C('9')) || charLength(run) > 1 || static_cast<uint32_t>(*run) >= 0x80))
    run = next(run);
  if (IsSeparator(p[0]) && p[1] == p[0]) {
    // Only one separator is written, as the first component brings the second: "//srv/x" becomes
    // "\\srv\x".
    o.Put(C('\\'));
    p += 2;
  } else if (run != path && *run == C(':')) {
    // The name is kept with its colon and one following separator is skipped, so "d:x" and "d:\x"
    // both give "d:\x".
    o.Append(path, static_cast<size_t>(run - path) + 1);
    p = run + 1;
    if (IsSeparator(*p)) ++p;
  } else if (IsSeparator(p[0])) {
    // A path from the root of the drive takes just the first two units of the current directory:
    // "\a" under "C:\game" becomes "C:\a".
    o.Append(current, std::min<size_t>(2, length(current)));
    ++p;
  } else {
    size_t n = length(current);
    // Each component brings its own separator, so one at the end of the current directory is
    // dropped; "C:\" and "a" then give "C:\a", not "C:\\a".
    if (n && IsSeparator(current[n - 1])) --n;
    o.Append(current, n);
  }
  // The components.
  for (;;) {
    const C* start = p;
    while (*p && !IsSeparator(*p)) p = next(p);
    const size_t n = static_cast<size_t>(p - start);
    if (!*p) {
      // An empty last component adds nothing, so "a\" and "a" end in the same result.
      if (n) {
        if (o.length) o.Put(C('\\'));
        o.Append(start, n);
      }
      break;
    }
    ++p;  // the separator
    // Doubled separators and "." leave the output unchanged.
    if (n == 0 || (n == 1 && start[0] == C('.'))) continue;
    if (n == 2 && start[0] == C('.') && start[1] == C('.')) {
      // Back to the previous separator (which goes) or colon (which stays).
      size_t cut = 0;
      // The output is walked from the start because the second byte of a multi-byte character can
      // equal a backslash, as in Shift-JIS, and a search from the end could stop there. "C:\game"
      // is cut to "C:", and a further ".." leaves "C:" since the colon stays.
      for (const C* q = o.text; q < o.text + o.length; q = next(q)) {
        if (IsSeparator(*q)) cut = static_cast<size_t>(q - o.text);
        else if (*q == C(':')) cut = static_cast<size_t>(q - o.text) + 1;
      }
      o.Cut(cut);
      continue;
    }
    if (o.length) o.Put(C('\\'));
    o.Append(start, n);
  }
  return 0;
}

// The count is an upper limit: copying also stops at the source's terminator and one unit before
// the end of dest, so callers may pass more than the text holds. A null dest is skipped, which
// makes outputs optional.
template <typename C>
void BoundedCopy(C* dest, size_t destBytes, const C* source, size_t count) {
  if (!dest || destBytes < sizeof(C)) return;
  const size_t max = destBytes / sizeof(C) - 1;
  size_t i = 0;
  for (; i < count && i < max && source[i]; ++i) dest[i] = source[i];
  dest[i] = 0;
}

}  // namespace

// ---- table -----------------------------------------------------------------------------------

int SetFileSystemFunctions(const FileSystemFunctions* table) {
  // The table is copied, so the caller's record need not live on; later changes to it have no
  // effect.
  Installed = table ? *table : *DefaultSet();
  return 0;
}

int SetFileSystemFunctionsChar(const FileSystemFunctionsChar* table) {
  if (!table) return SetFileSystemFunctions(nullptr);
  // Filled before the wrappers are installed, as they forward to it.
  CharTable = *table;
  // The list is positional and must follow the member order of FileSystemFunctions.
  Installed = {CharOpen,     CharClose,        CharTell,         CharSeek,         CharRead,
               CharEof,      CharIdle,         CharIsArchive,    CharSetDirectory, CharGetDirectory,
               CharGetDirectoryBounded, CharFindFirst, CharFindNext, CharFindClose};
  return 0;
}

// Compares twelve slots with the present default set; idleCheck and isArchive do not count. It
// reads Installed directly, so it does not trigger the first installation that Table() would make.
int IsDefaultFileSystemFunctions() {
  const FileSystemFunctions& d = *DefaultSet();
  const FileSystemFunctions& t = Installed;
  return t.open == d.open && t.close == d.close && t.tell == d.tell && t.seek == d.seek && t.read == d.read &&
                 t.eof == d.eof && t.setDirectory == d.setDirectory && t.getDirectory == d.getDirectory &&
                 t.getDirectoryBounded == d.getDirectoryBounded && t.findFirst == d.findFirst &&
                 t.findNext == d.findNext && t.findClose == d.findClose
             ? 1
             : 0;
}

// Points at the live table, so its contents change with the next installation; copy it to keep the
// present functions.
const FileSystemFunctions* GetFileSystemFunctions() { return &Table(); }

int EnableArchiveLookup(int flag) {
  const int on = flag ? 1 : 0;
  if (on == ArchiveLookupOn) return 0;
  // Must be asked before the flag changes, since DefaultSet() then names the other set and the old
  // default would look like a caller's table. A caller's own table stays installed; only a default
  // one is swapped.
  const bool wasDefault = IsDefaultFileSystemFunctions() != 0;
  ArchiveLookupOn = on;
  if (wasDefault) SetFileSystemFunctions(nullptr);
  return 0;
}

int GetArchiveLookup() { return ArchiveLookupOn; }

int SetArchiveSuffix(const char* suffix) {
  wchar_t wide[1024];
  // A missing, empty or unconvertible suffix, or one too long for the buffer, goes back to the
  // default.
  if (!suffix || !suffix[0] || !ConvertCodePage(suffix, GetCharCodePage(), wide, sizeof(wide), GetWideCodePage())) {
    return SetArchiveSuffixWide(nullptr);
  }
  return SetArchiveSuffixWide(wide);
}

int SetArchiveSuffixWide(const wchar_t* suffix) {
  size_t n = 0;
  while (suffix && suffix[n]) ++n;
  // At most 63 units fit beside the terminator; a longer suffix is not cut but replaced by the
  // default.
  if (n == 0 || n >= 64) {
    ArchiveSuffix[0] = 0;
    ArchiveSuffixLength = 0;
    return 0;
  }
  std::memcpy(ArchiveSuffix, suffix, (n + 1) * sizeof(wchar_t));
  ArchiveSuffixLength = static_cast<int>(n);
  return 0;
}

const wchar_t* GetArchiveSuffix() { return ArchiveSuffixLength ? ArchiveSuffix : L"VDA"; }

int SetArchiveKeyText(const char* text) {
  if (!text) {
    ArchiveKeySet = 0;
    return 0;
  }
  ArchiveKeySet = 1;
  size_t n = 0;
  // A longer text is cut without an error: of 70 characters the first 63 are kept.
  while (text[n] && n < 63) {
    ArchiveKeyText[n] = text[n];
    ++n;
  }
  ArchiveKeyText[n] = 0;
  return 0;
}

const char* GetArchiveKeyText() { return ArchiveKeySet ? ArchiveKeyText : nullptr; }

int SetDiskFileFirst(int flag) {
  // Kept as given, not reduced to 0 or 1 as EnableArchiveLookup does with its flag.
  DiskFileFirst = flag;
  return 0;
}

int GetDiskFileFirst() { return DiskFileFirst; }

// ---- forwarders ------------------------------------------------------------------------------

intptr_t FileStreamOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead) {
  return Table().open(path, useCache, blockRead, asyncRead);
}
int FileStreamClose(intptr_t stream) { return Table().close(stream); }
int64_t FileStreamTell(intptr_t stream) { return Table().tell(stream); }
int FileStreamSeek(intptr_t stream, int64_t offset, int origin) { return Table().seek(stream, offset, origin); }
int64_t FileStreamRead(void* buffer, size_t itemSize, size_t count, intptr_t stream) {
  return Table().read(buffer, itemSize, count, stream);
}
int FileStreamEof(intptr_t stream) { return Table().eof(stream); }
int FileStreamIdleCheck(intptr_t stream) { return Table().idleCheck(stream); }
int FileStreamIsArchive(intptr_t stream) { return Table().isArchive(stream); }
int FileStreamSetDirectory(const wchar_t* path) { return Table().setDirectory(path); }
int FileStreamGetDirectory(wchar_t* buffer, size_t bufferBytes) {
  const FileSystemFunctions& t = Table();
  // getDirectory receives no size, so in a table without the bounded slot the caller's buffer must
  // be large enough for what that function writes.
  return t.getDirectoryBounded ? t.getDirectoryBounded(buffer, bufferBytes) : t.getDirectory(buffer);
}
intptr_t FileStreamFindFirst(const char* path, FileInfoChar* info) {
  wchar_t wide[1536];
  // -1 is also the table's own answer for a failed search, so callers need just one test.
  if (!ConvertCodePage(path, GetCharCodePage(), wide, sizeof(wide), GetWideCodePage())) return -1;
  FileInfo found{};
  intptr_t result = Table().findFirst(wide, &found);
  if (result != -1 && info) ConvertFileInfoToChar(&found, info);
  return result;
}
int FileStreamFindNext(intptr_t find, FileInfoChar* info) {
  FileInfo found{};
  int result = Table().findNext(find, &found);
  if (result == 0 && info) ConvertFileInfoToChar(&found, info);
  return result;
}
int FileStreamFindClose(intptr_t find) { return Table().findClose(find); }

int ConvertFileInfoToWide(const FileInfoChar* source, FileInfo* dest) {
  // Zeroed first, so nothing of an earlier, longer name remains behind the new one.
  std::memset(dest->name, 0, sizeof(dest->name));
  ConvertText(source->name, -1, GetCharCodePage(), dest->name, sizeof(dest->name), GetWideCodePage());
  dest->isDirectory = source->isDirectory;
  dest->size = source->size;
  dest->creationTime = source->creationTime;
  dest->lastWriteTime = source->lastWriteTime;
  return 0;
}

int ConvertFileInfoToChar(const FileInfo* source, FileInfoChar* dest) {
  std::memset(dest->name, 0, sizeof(dest->name));
  ConvertText(source->name, -1, GetWideCodePage(), dest->name, sizeof(dest->name), GetCharCodePage());
  dest->isDirectory = source->isDirectory;
  dest->size = source->size;
  dest->creationTime = source->creationTime;
  dest->lastWriteTime = source->lastWriteTime;
  return 0;
}

// ---- streams ---------------------------------------------------------------------------------

const StreamOps* GetFileStreamOps() { return &FileOps; }
const StreamOps* GetMemStreamOps() { return &MemOps; }

// The stream refers to the caller's bytes without copying them, so they must outlive it. The
// zeroed record starts at position 0 with the end flag clear.
MemStream* MemStreamOpen(const void* data, size_t size) {
  auto* s = static_cast<MemStream*>(TrackedAllocZeroed(sizeof(MemStream), __FILE__, __LINE__));
  if (!s) return nullptr;
  s->data = static_cast<const uint8_t*>(data);
  s->size = static_cast<uint32_t>(size);
  return s;
}

int64_t MemStreamTell(void* stream) { return static_cast<MemStream*>(stream)->position; }

// Moves from the start (0), the current position (1) or the end (2) and clamps the result to the
// data. With 100 bytes, 20 past the end gives 100, and -50 from position 30 gives 0. It returns 0
// even when clamped.
int MemStreamSeek(void* stream, int64_t offset, int origin) {
  auto* s = static_cast<MemStream*>(stream);
  int64_t target = 0;
  if (origin == 0) target = offset;
  else if (origin == 1) target = static_cast<int64_t>(s->position) + offset;
  else if (origin == 2) target = static_cast<int64_t>(s->size) + offset;
  if (target < 0) target = 0;
  if (target > static_cast<int64_t>(s->size)) target = s->size;
  s->position = static_cast<uint32_t>(target);
  // Even a seek to the end clears the flag; only a read that starts there sets it again.
  s->endFlag = 0;
  return 0;
}

// Reads whole items as far as they fit; a remainder shorter than one item is copied too and counts
// as 1. With 10 bytes, position 4 and items of 4, a request for 3 copies 4 bytes and returns 1;
// the next copies the last 2 and again returns 1. Only the read after that sets the end flag and
// returns 0.
int64_t MemStreamRead(void* buffer, size_t itemSize, size_t count, void* stream) {
  auto* s = static_cast<MemStream*>(stream);
  if (s->position >= s->size) {
    s->endFlag = 1;
    return 0;
  }
  if (count == 0) return 0;
  const size_t remaining = s->size - s->position;
  // Items of no bytes always fit: they are all "read" and nothing is copied.
  if (itemSize != 0 && count > remaining / itemSize) count = remaining / itemSize;
  size_t bytes;
  int64_t result;
  if (count != 0) {
    bytes = count * itemSize;
    result = static_cast<int64_t>(count);
  } else {
    // Reached when not even one item fits; the result of 1 then stands for fewer than itemSize
    // bytes.
    bytes = remaining;
    result = 1;
  }
  std::memcpy(buffer, s->data + s->position, bytes);
  s->position += static_cast<uint32_t>(bytes);
  s->endFlag = 0;
  return result;
}

int MemStreamEof(void* stream) { return static_cast<MemStream*>(stream)->endFlag; }
int MemStreamIdleCheck(void*) { return 1; }

int MemStreamClose(void* stream) {
  // Frees the stream record alone; the data belongs to whoever supplied it.
  TrackedFree(stream);
  return 0;
}

// ---- File handles ----------------------------------------------------------------------------

int StartFileAccess() {
  if (FileAccessStarted) return -1;
  LogAddLineUtf16(u"ファイルアクセス処理の初期化...");
  // Registers the callbacks for ending and dumping a handle, so cleanup of streams and buffers
  // belongs in TerminateFileHandle. It has to happen before the first NewHandle of this type,
  // which OpenFileHandleWide sees to.
  RegisterHandleType(HandleType_File, sizeof(FileHandleEntry), 0x8000, nullptr, TerminateFileHandle, DumpFileHandle,
                     L"File");
  LogAddLineUtf16(u"成功\n");
  FileAccessStarted = 1;
  return 0;
}

int EndFileAccess() {
  if (!FileAccessStarted) return -1;
  UnregisterHandleType(HandleType_File);
  FileAccessStarted = 0;
  return 0;
}

// Returns 0 for a null path and -1 when the path buffer cannot be had; otherwise the result is
// that of OpenFileHandleWide, where 0 means failure.
int OpenFileHandle(const char* path, int asyncRead) {
  WidePathBuffer wide(path);
  if (wide.Failed()) return -1;
  if (!wide.Get()) return 0;
  return OpenFileHandleWide(wide.Get(), asyncRead, GetLoadAsync());
}

int OpenFileHandleWide(const wchar_t* path, int asyncRead, int asynchronous) {
  if (!FileAccessStarted) StartFileAccess();
  const int handle = NewHandle(HandleType_File, 0, -1);
  if (handle == -1) return 0;
  FileHandleEntry* entry = FileEntry(handle);
  if (!entry) return 0;
  // OpenHandleStream accepts only kind 0, so this must be set before the open, direct or queued.
  entry->kind = 0;
  if (!asynchronous) {
    if (OpenHandleStream(handle, path, asyncRead, true) < 0) {
      DeleteHandle(handle);
      return 0;
    }
    return handle;
  }
  wchar_t full[1024];
  // The path is made absolute now, because the request runs later and the current directory may
  // have changed by then.
  BuildFullPath(path, full, sizeof(full), nullptr);
  int size = 0;
  // A first pass with a null buffer only adds up the size. Both passes and OpenHandleRun must keep
  // the same order and types.
  AsyncParamPutInt(nullptr, &size, handle);
  AsyncParamPutString(nullptr, &size, full);
  AsyncParamPutInt(nullptr, &size, asyncRead);
  AsyncLoadRequest* request = AllocAsyncLoadRequest(size);
  if (!request) {
    DeleteHandle(handle);
    return 0;
  }
  request->function = OpenHandleRun;
  int offset = 0;
  AsyncParamPutInt(request->parameters, &offset, handle);
  AsyncParamPutString(request->parameters, &offset, full);
  AsyncParamPutInt(request->parameters, &offset, asyncRead);
  // After a failed queueing the request is already gone, so just the handle is left to delete.
  if (QueueForFileHandle(handle, request) != 0) {
    DeleteHandle(handle);
    return 0;
  }
  return handle;
}

// Reads at once and returns the byte count, or queues the read and returns 0; the count then lands
// in the handle's asyncLoadResult. A failure gives -1, a negative size 0.
int64_t ReadFileHandle(void* buffer, int64_t size, int handle) {
  if (!FileEntry(handle)) return -1;
  // An earlier open or read must finish first, or this read would find no stream or a wrong
  // position.
  CompletePending(handle);
  // Looked up again because a pending open that failed has deleted the handle meanwhile.
  FileHandleEntry* entry = FileEntry(handle);
  if (!entry || !entry->source.ops.read) return -1;
  if (size < 0) return 0;
  if (!GetLoadAsync()) return entry->source.ops.read(buffer, 1, static_cast<size_t>(size), entry->source.data);
  int paramSize = 0;
  AsyncParamPutInt(nullptr, &paramSize, handle);
  // Only the size counts in this pass, so zeros do for the address and the length.
  AsyncParamPutInt64(nullptr, &paramSize, 0);
  AsyncParamPutInt64(nullptr, &paramSize, 0);
  AsyncLoadRequest* request = AllocAsyncLoadRequest(paramSize);
  if (!request) return -1;
  request->function = ReadHandleRun;
  int offset = 0;
  AsyncParamPutInt(request->parameters, &offset, handle);
  AsyncParamPutInt64(request->parameters, &offset, static_cast<int64_t>(reinterpret_cast<intptr_t>(buffer)));
  AsyncParamPutInt64(request->parameters, &offset, size);
  return QueueForFileHandle(handle, request);
}

int64_t GetFileSizeByName(const char* path) {
  WidePathBuffer wide(path);
  if (wide.Failed() || !wide.Get()) return -1;
  const FileSystemFunctions& t = Table();
  intptr_t stream = t.open(wide.Get(), 0, 1, 0);
  if (!stream) return -1;
  // The size is the position after a seek to the end; the stream is opened for this alone and
  // closed again, without a handle.
  t.seek(stream, 0, 2);
  const int64_t size = t.tell(stream);
  t.close(stream);
  return size;
}

int DeleteFileHandle(int handle) {
  // Refuses handles of other types, which DeleteHandle alone would not be asked to tell apart
  // here.
  if (!FileEntry(handle)) return -1;
  return DeleteHandle(handle);
}

// Releases what the handle holds, by kind: 0 owns a table stream, 1 a memory stream over a buffer.
// The fields are cleared so that nothing is released twice.
int TerminateFileHandle(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<FileHandleEntry*>(header);
  if (entry->kind == 0) {
    if (entry->stream) Table().close(entry->stream);
    entry->stream = 0;
  } else if (entry->kind == 1) {
    if (entry->source.data) MemStreamClose(entry->source.data);
    // The buffer goes after the stream that refers to it, and only if the handle owns it.
    if (entry->ownsBuffer && entry->buffer) TrackedFree(entry->buffer);
    entry->source.data = nullptr;
    entry->buffer = nullptr;
  }
  return 0;
}

int DumpFileHandle(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<FileHandleEntry*>(header);
  if (entry->kind == 0) {
    const FileSystemFunctions& t = Table();
    const int64_t position = entry->stream ? t.tell(entry->stream) : 0;
    int64_t size = 0;
    if (entry->stream) {
      // Finding the size moves the stream to its end, so the saved position is restored; otherwise
      // a dump would disturb the next read.
      t.seek(entry->stream, 0, 2);
      size = t.tell(entry->stream);
      t.seek(entry->stream, position, 0);
    }
    LogFormatWide(L"Handle:0x%08x Type:Normal    FileSize:%lld CurrentPos:%lld", header->handle,
                  static_cast<long long>(size), static_cast<long long>(position));
  } else {
    const int64_t position = entry->source.data ? MemStreamTell(entry->source.data) : 0;
    LogFormatWide(L"Handle:0x%08x Type:FullyLoad FileSize:%lld CurrentPos:%lld", header->handle,
                  static_cast<long long>(entry->fileSize), static_cast<long long>(position));
  }
  return 0;
}

// ---- paths -----------------------------------------------------------------------------------

int BuildFullPath(const wchar_t* path, wchar_t* out, size_t outBytes, const wchar_t* currentDirectory) {
  wchar_t current[1536];
  if (!currentDirectory) {
    current[0] = 0;
    FileStreamGetDirectory(current, sizeof(current));
    // Terminated by force, in case the directory function filled the whole buffer.
    current[1535] = 0;
    currentDirectory = current;
  }
  // Wide text can be walked unit by unit, since neither half of a UTF-16 pair equals a separator,
  // dot or colon.
  return BuildFullPathCore(path, out, outBytes, currentDirectory, [](const wchar_t*) { return 1; });
}

int BuildFullPathChar(const char* path, char* out, size_t outBytes, const char* currentDirectory) {
  char current[1536];
  if (!currentDirectory) {
    wchar_t wide[1536] = {};
    FileStreamGetDirectory(wide, sizeof(wide));
    // The directory is fetched in wide form and converted, as the table has only wide slots; the
    // last unit is forced to 0 before ConvertText looks for the end.
    wide[1535] = 0;
    current[0] = 0;
    ConvertText(wide, -1, GetWideCodePage(), current, sizeof(current), GetCharCodePage());
    currentDirectory = current;
  }
  const int codePage = GetCharCodePage();
  return BuildFullPathCore(path, out, outBytes, currentDirectory, [codePage](const char* p) {
    // A count of 0 or less is taken as one byte, so the walk moves on.
    const int n = GetCharByteCount(codePage, p);
    return n > 0 ? n : 1;
  });
}

// Splits at the last separator or colon, which goes into neither part: "C:\img\a.png" gives
// "a.png" and "C:\img". Without a divider the whole path is the name and the folder is empty.
int SplitPathFileName(const wchar_t* path, wchar_t* nameOut, size_t nameBytes, wchar_t* folderOut,
                      size_t folderBytes) {
  size_t length = 0;
  const wchar_t* divider = nullptr;
  for (const wchar_t* p = path; *p; ++p, ++length)
    if (*p == L'\\' || *p == L'/' || *p == L':') divider = p;
  if (!divider) {
    BoundedCopy(nameOut, nameBytes, path, length);
    BoundedCopy(folderOut, folderBytes, L"", 0);
    return 0;
  }
  // The length is that of the whole path and serves as a limit; the copy ends at the terminator.
  BoundedCopy(nameOut, nameBytes, divider + 1, length);
  BoundedCopy(folderOut, folderBytes, path, static_cast<size_t>(divider - path));
  return 0;
}

// Splits the file name at its last dot, which is dropped: "x\a.tar.gz" gives "a.tar" and "gz". The
// folder is removed first, so a dot in a folder name does not count. Names are cut to 255 units
// and each part to 127.
int SplitFileNameExtension(const wchar_t* path, wchar_t* baseOut, size_t baseBytes, wchar_t* extensionOut,
                           size_t extensionBytes) {
  wchar_t name[256];
  SplitPathFileName(path, name, sizeof(name), nullptr, 0);
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = name; *p; ++p)
    if (*p == L'.') dot = p;
  wchar_t base[128];
  wchar_t extension[128];
  if (dot) {
    BoundedCopy(base, sizeof(base), name, static_cast<size_t>(dot - name));
    BoundedCopy(extension, sizeof(extension), dot + 1, 256);
  } else {
    BoundedCopy(base, sizeof(base), name, 256);
    extension[0] = 0;
  }
  // The outputs are written last, from local copies, so either may be the same buffer as the path.
  BoundedCopy(baseOut, baseBytes, base, 128);
  BoundedCopy(extensionOut, extensionBytes, extension, 128);
  return 0;
}

}  // namespace VaDed
