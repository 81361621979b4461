// Packed archives, format version 8: the reader (the three ways to open one, name lookup, folder
// walk and listing, streams on one file, per-file keying) and the archive-or-disk layer that lets
// archives stand in for folders.
//
// Archives come from outside. Every offset, size, count and name of an archive is checked against
// the archive's size when it is opened, and a file's stored form again when it is decoded, so a
// malformed archive is refused as not readable.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdFile.h"

namespace VaDed {

#pragma pack(push, 1)
struct ArchiveHeader {
  uint16_t magic;  // "VD"
  uint16_t version;
  uint32_t headerBlockSize;
  uint64_t dataStart;
  uint64_t headerBlockOffset;  // file offset of the stored header block
  uint64_t fileTableOffset;    // within the header block
  uint64_t dirTableOffset;     // within the header block
  uint32_t codePage;
  uint32_t flags;  // bit 0 nothing keyed, bit 1 header block stored plain, bits 16-31 kind
  uint8_t huffmanKb;
  uint8_t reserved[15];
};

struct ArchiveFileEntry {
  uint64_t nameOffset;  // within the header block
  uint64_t attributes;
  uint64_t creationTime;
  uint64_t accessTime;
  uint64_t writeTime;
  uint64_t dataOffset;  // folders: their ArchiveDirEntry within the directory table
  uint64_t size;
  uint64_t lzSize;       // all ones: not LZ-compressed
  uint64_t huffmanSize;  // all ones: not Huffman-coded
};

// The head of a name in the name table (4-byte aligned): the length of each of the two copies in
// 4-byte units and the 16-bit sum of the upper-case copy's bytes. The upper-case copy follows, then
// the name as stored, each units x 4 bytes, zero-padded.
struct ArchiveName {
  uint16_t units;
  uint16_t parity;
};

struct ArchiveDirEntry {
  uint64_t ownEntryOffset;  // within the file table
  uint64_t parentOffset;    // within the directory table; all ones for the root
  uint64_t entryCount;
  uint64_t firstEntryOffset;  // within the file table
};
#pragma pack(pop)

static_assert(sizeof(ArchiveHeader) == 64);
static_assert(sizeof(ArchiveFileEntry) == 72);
static_assert(sizeof(ArchiveDirEntry) == 32);
static_assert(sizeof(ArchiveName) == 4);

constexpr uint64_t ArchiveNone = ~static_cast<uint64_t>(0);
constexpr uint16_t ArchiveMagic = 0x4456;
constexpr uint16_t ArchiveVersion = 8;
constexpr uint32_t ArchiveFlagNotKeyed = 1;
constexpr uint32_t ArchiveFlagPlainHeaderBlock = 2;
extern const char ArchiveDefaultKeyText[9];

struct ArchiveRecord {
  ArchiveHeader header;
  int codePage;
  intptr_t diskStream;  // the archive file (open on a file)
  uint8_t* image;       // memory modes
  uint64_t imageSize;
  uint64_t archiveSize;  // of the file or the image
  uint8_t* headerBlock;
  const uint8_t* nameTable;
  const uint8_t* fileTable;
  const uint8_t* dirTable;
  const ArchiveDirEntry* currentDir;
  wchar_t path[1024];
  int notKeyed;
  uint8_t key[7];
  char keyText[64];
  int keyTextLength;
  int memoryMode;
  int callerMemory;
  int copied;
  const void* callerImage;  // the caller's block a copied image came from
  int readOnly;             // the image's file data stay keyed
  int loadPending;
  intptr_t pendingStream;
};

struct ArchiveStream {
  ArchiveRecord* archive;
  const ArchiveFileEntry* entry;
  uint8_t* decoded;  // LZ or Huffman files: the whole data
  uint8_t* work;
  uint64_t workBytes;
  intptr_t diskStream;  // archives on a file: this stream's own view of the archive file
  int notKeyed;
  uint8_t key[7];
  int endFlag;
  uint64_t position;
  int asynchronous;
  int pendingStep;  // 0 none, 1 decode the data read at open, 2 un-key the last read
  uint64_t pendingFilePosition;
  uint8_t* pendingDestination;
  uint64_t pendingLength;
  uint64_t pendingPhase;
  int failed;  // the data read at open could not be decoded: reads give nothing
};

// Opening and closing; each takes a zero-filled record.
void ClearArchiveRecord(ArchiveRecord* record);
int OpenArchiveOnFile(ArchiveRecord* record, const wchar_t* path, const char* keyText);
int OpenArchiveLoadedWhole(ArchiveRecord* record, const wchar_t* path, const char* keyText, int defer);
int OpenArchiveInMemory(ArchiveRecord* record, void* image, uint64_t size, int copy, int readOnly,
                        const char* keyText, const wchar_t* path);
int CloseArchiveRecord(ArchiveRecord* record);
int CompleteArchiveLoad(ArchiveRecord* record);
void* GetArchiveImage(ArchiveRecord* record);
int GetArchiveFileInfo(ArchiveRecord* record, int pathCodePage, const void* path, uint32_t* positionOut,
                       uint32_t* sizeOut);

// Folders and lookup. Paths are in the archive's code page.
struct ArchiveSearchName {
  uint16_t units;   // 4-byte units
  uint16_t parity;  // 16-bit sum of the name bytes
  uint8_t bytes[4096 + 8];
};
// The search name of the path component at component (up to a backslash, a slash or the end);
// returns where the component ends. A component longer than the name buffer gets 0 units and so
// matches no name.
const void* MakeArchiveSearchName(int codePage, const void* component, ArchiveSearchName* out);
// Splits a listing pattern at its last backslash, slash or colon into the folder part before it and
// the name pattern after it, each into a buffer of 1,536 bytes; without a divider the folder part
// is empty.
int SplitArchivePattern(int codePage, const void* pattern, void* folderOut, void* nameOut);
int ChangeArchiveDirectory(ArchiveRecord* record, const void* path, int restoreOnFailure,
                           ArchiveSearchName* lastNameOut);
const ArchiveFileEntry* FindArchiveFile(ArchiveRecord* record, const void* path, const ArchiveDirEntry** folderOut);
intptr_t ArchiveFindFirst(ArchiveRecord* record, const void* pattern, FileInfo* info);
int ArchiveFindNext(intptr_t find, FileInfo* info);
int ArchiveFindClose(intptr_t find);
int MatchArchiveWildcard(int codePage, const void* name, const void* pattern);

// Streams on one file.
int OpenArchiveStream(ArchiveStream* stream, ArchiveRecord* record, const void* path, int asynchronous);
int64_t ReadArchiveStream(ArchiveStream* stream, void* buffer, uint64_t length);
int SeekArchiveStream(ArchiveStream* stream, int64_t offset, int origin);
int PollArchiveStream(ArchiveStream* stream);
int CloseArchiveStream(ArchiveStream* stream);

// Keying and checksum.
int BuildFileKeyText(const ArchiveRecord* record, const ArchiveDirEntry* folder, const ArchiveFileEntry* fileEntry,
                     uint8_t* buffer2048);
void MakeArchiveKey(const void* text, size_t length, uint8_t keyOut[7]);
void ApplyArchiveKey(void* buffer, uint64_t length, uint64_t phase, const uint8_t key[7]);
uint32_t ComputeCrc32(const void* data, size_t length);
int ReapplyArchiveKeys(ArchiveRecord* record, const ArchiveDirEntry* folder);

// ---- the archive-or-disk layer ----------------------------------------------------------------

const FileSystemFunctions* GetArchiveOrDiskFileSystemFunctions();

intptr_t ArchiveOrDiskOpen(const wchar_t* path, int useCache, int blockRead, int asyncRead);
int ArchiveOrDiskClose(intptr_t stream);
int64_t ArchiveOrDiskTell(intptr_t stream);
int ArchiveOrDiskSeek(intptr_t stream, int64_t offset, int origin);
int64_t ArchiveOrDiskRead(void* buffer, size_t itemSize, size_t count, intptr_t stream);
int ArchiveOrDiskEof(intptr_t stream);
int ArchiveOrDiskIdle(intptr_t stream);
int ArchiveOrDiskIsArchive(intptr_t stream);
int ArchiveOrDiskSetDirectory(const wchar_t* path);
int ArchiveOrDiskGetDirectory(wchar_t* buffer);
int ArchiveOrDiskGetDirectoryBounded(wchar_t* buffer, size_t bufferBytes);
intptr_t ArchiveOrDiskFindFirst(const wchar_t* pattern, FileInfo* info);
int ArchiveOrDiskFindNext(intptr_t find, FileInfo* info);
int ArchiveOrDiskFindClose(intptr_t find);

int StartArchiveLayer();
int EndArchiveLayer();
// Loads the archive at path (char code page) whole into memory and keeps it open.
int PreloadArchiveFile(const char* path, int defer);
int ReleasePreloadedArchive(const char* path);
// The number of archives the layer holds open (for tests and dumps).
int GetOpenArchiveCount();

}  // namespace VaDed
