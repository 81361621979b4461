// The plain disk set of file-system functions: read-only disk streams, read directly or through a
// file-access thread per stream that reads ahead into a cache and can run reads asynchronously.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdFile.h"

namespace VaDed {

intptr_t DiskStreamOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead);
int DiskStreamClose(intptr_t stream);
int64_t DiskStreamTell(intptr_t stream);
int DiskStreamSeek(intptr_t stream, int64_t offset, int origin);
int64_t DiskStreamRead(void* buffer, size_t itemSize, size_t count, intptr_t stream);
int DiskStreamEof(intptr_t stream);
int DiskStreamIdle(intptr_t stream);
int DiskStreamIsArchive(intptr_t stream);
int DiskSetDirectory(const wchar_t* path);
int DiskGetDirectory(wchar_t* buffer);
int DiskGetDirectoryBounded(wchar_t* buffer, size_t bufferBytes);
intptr_t DiskFindFirst(const wchar_t* pattern, FileInfo* info);
int DiskFindNext(intptr_t find, FileInfo* info);
int DiskFindClose(intptr_t find);

const FileSystemFunctions* GetDiskFileSystemFunctions();

// The size of a disk stream as taken at open.
uint64_t DiskStreamSize(intptr_t stream);

// A Windows file time (100 ns units since 1601, UTC) as a local date; a time the system cannot
// convert gives a zeroed date. One of the window module's queries, kept beside its file users.
void Win_FileTimeToLocalDate(uint64_t fileTime, FileDate* out);

}  // namespace VaDed
