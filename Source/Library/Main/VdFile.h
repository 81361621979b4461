// The one gateway through which the library and the game read files: the table of file-system
// functions (by default the packed archives first, then the disk), streams over files and memory
// blocks, File handles, the archive settings, full paths, and the thin write-only file functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdHandle.h"

namespace VaDed {

// A date in local time, as find first and find next report it.
struct FileDate {
  int year, month, day, hour, minute, second;
};

// Paths and names of the wide functions are in WideCodePage, of the char ones in CharCodePage.
struct FileInfo {
  wchar_t name[260];
  int isDirectory;
  uint64_t size;
  FileDate creationTime;
  FileDate lastWriteTime;
};

struct FileInfoChar {
  char name[260];
  int isDirectory;
  uint64_t size;
  FileDate creationTime;
  FileDate lastWriteTime;
};

int ConvertFileInfoToWide(const FileInfoChar* source, FileInfo* dest);
int ConvertFileInfoToChar(const FileInfo* source, FileInfoChar* dest);

// Stream and find values are opaque, nonzero, and meaningful only to the set that made them.
// Seek origins: 0 start, 1 current, 2 end.
struct FileSystemFunctions {
  intptr_t (*open)(const wchar_t* path, int useCache, int blockRead, int asyncRead);  // 0 on failure
  int (*close)(intptr_t stream);
  int64_t (*tell)(intptr_t stream);
  int (*seek)(intptr_t stream, int64_t offset, int origin);
  int64_t (*read)(void* buffer, size_t itemSize, size_t count, intptr_t stream);  // whole items
  int (*eof)(intptr_t stream);        // -1 at the end, else 0
  int (*idleCheck)(intptr_t stream);  // 1 when no asynchronous operation is pending
  int (*isArchive)(intptr_t stream);  // 1 archive, 0 disk, -1 bad stream
  int (*setDirectory)(const wchar_t* path);
  int (*getDirectory)(wchar_t* buffer);
  int (*getDirectoryBounded)(wchar_t* buffer, size_t bufferBytes);
  intptr_t (*findFirst)(const wchar_t* pattern, FileInfo* info);  // -1 when nothing matches
  int (*findNext)(intptr_t find, FileInfo* info);                 // -1 at the end
  int (*findClose)(intptr_t find);
};

// A caller's table on char paths (no is-archive test).
struct FileSystemFunctionsChar {
  intptr_t (*open)(const char* path, int useCache, int blockRead, int asyncRead);
  int (*close)(intptr_t stream);
  int64_t (*tell)(intptr_t stream);
  int (*seek)(intptr_t stream, int64_t offset, int origin);
  int64_t (*read)(void* buffer, size_t itemSize, size_t count, intptr_t stream);
  int (*eof)(intptr_t stream);
  int (*idleCheck)(intptr_t stream);
  int (*setDirectory)(const char* path);
  int (*getDirectory)(char* buffer);
  int (*getDirectoryBounded)(char* buffer, size_t bufferBytes);
  intptr_t (*findFirst)(const char* pattern, FileInfoChar* info);
  int (*findNext)(intptr_t find, FileInfoChar* info);
  int (*findClose)(intptr_t find);
};

int SetFileSystemFunctions(const FileSystemFunctions* table);
int SetFileSystemFunctionsChar(const FileSystemFunctionsChar* table);
int IsDefaultFileSystemFunctions();
const FileSystemFunctions* GetFileSystemFunctions();

// Archive settings, read by the archive-or-disk layer.
int EnableArchiveLookup(int flag);
int SetArchiveSuffix(const char* suffix);
int SetArchiveSuffixWide(const wchar_t* suffix);
int SetArchiveKeyText(const char* text);
int SetDiskFileFirst(int flag);
int GetArchiveLookup();
// The suffix set, or the built-in "VDA" when none is.
const wchar_t* GetArchiveSuffix();
// Null when no key text is set.
const char* GetArchiveKeyText();
int GetDiskFileFirst();

// Forwarders through the installed table.
intptr_t FileStreamOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead);
int FileStreamClose(intptr_t stream);
int64_t FileStreamTell(intptr_t stream);
int FileStreamSeek(intptr_t stream, int64_t offset, int origin);
int64_t FileStreamRead(void* buffer, size_t itemSize, size_t count, intptr_t stream);
int FileStreamEof(intptr_t stream);
int FileStreamIdleCheck(intptr_t stream);
int FileStreamIsArchive(intptr_t stream);
int FileStreamSetDirectory(const wchar_t* path);
int FileStreamGetDirectory(wchar_t* buffer, size_t bufferBytes);
intptr_t FileStreamFindFirst(const char* path, FileInfoChar* info);
int FileStreamFindNext(intptr_t find, FileInfoChar* info);
int FileStreamFindClose(intptr_t find);

// The reader interface of image, sound, movie and font readers.
struct StreamOps {
  int64_t (*tell)(void* data);
  int (*seek)(void* data, int64_t offset, int origin);
  int64_t (*read)(void* buffer, size_t itemSize, size_t count, void* data);
  int (*eof)(void* data);
  int (*idleCheck)(void* data);
  int (*close)(void* data);
};

struct StreamSource {
  StreamOps ops;
  void* data;
};

const StreamOps* GetFileStreamOps();  // data = a stream value of the installed table
const StreamOps* GetMemStreamOps();   // data = a record of MemStreamOpen

struct MemStream {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
  int endFlag;
};

MemStream* MemStreamOpen(const void* data, size_t size);
int64_t MemStreamTell(void* stream);
int MemStreamSeek(void* stream, int64_t offset, int origin);
int64_t MemStreamRead(void* buffer, size_t itemSize, size_t count, void* stream);
int MemStreamEof(void* stream);
int MemStreamIdleCheck(void* stream);
int MemStreamClose(void* stream);

// File handles (handle type 17).
struct FileHandleEntry {
  HandleEntryHeader header;
  int kind;  // 0 a stream of the installed table, 1 a whole file in memory
  StreamSource source;
  intptr_t stream;
  int ownsBuffer;
  void* buffer;
  int64_t fileSize;
};

// 0 on failure; -1 only when the buffer for a long path cannot be had.
int OpenFileHandle(const char* path, int asyncRead);
int OpenFileHandleWide(const wchar_t* path, int asyncRead, int asynchronous);
// The bytes read; -1 for a bad handle. While asynchronous loading is on the read is queued and 0
// returned.
int64_t ReadFileHandle(void* buffer, int64_t size, int handle);
int64_t GetFileSizeByName(const char* path);
// Closes a File handle (a delete through the handle manager).
int DeleteFileHandle(int handle);
int TerminateFileHandle(HandleEntryHeader* entry);
int DumpFileHandle(HandleEntryHeader* entry);

int StartFileAccess();
int EndFileAccess();

// Full paths: "." and ".." resolved (".." never above a drive), separators made backslashes. A
// null current directory means the installed table's.
int BuildFullPath(const wchar_t* path, wchar_t* out, size_t outBytes, const wchar_t* currentDirectory);
int BuildFullPathChar(const char* path, char* out, size_t outBytes, const char* currentDirectory);
int SplitPathFileName(const wchar_t* path, wchar_t* nameOut, size_t nameBytes, wchar_t* folderOut,
                      size_t folderBytes);
int SplitFileNameExtension(const wchar_t* path, wchar_t* baseOut, size_t baseBytes, wchar_t* extensionOut,
                           size_t extensionBytes);

// Write-only files and other file functions (Windows layer). Handles are OS file handles.
void* WriteFileOpen(const wchar_t* path);
int WriteFileSeek(void* handle, int64_t offset, int origin);
int WriteFileWrite(void* handle, const void* data, uint32_t size, uint32_t* writtenOut);
int WriteFileClose(void* handle);
int DeleteFileByPath(const wchar_t* path);
void* OpenTempFile(wchar_t* pathOut, size_t pathOutSize, const wchar_t* extension);

}  // namespace VaDed
