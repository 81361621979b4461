// The game's own archive object, with which the start-up reads an archive file's header, and the
// game's own copies of the key routines that its release needs: for an archive image held in a
// caller's memory, the release puts every file's keying back, so that the caller gets its bytes as
// they were.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Source/Library/Main/VdArchive_.h"

struct ArchiveProbe {
  ArchiveProbe() = default;
  ~ArchiveProbe() { Close(); }
  ArchiveProbe(const ArchiveProbe&) = delete;
  ArchiveProbe& operator=(const ArchiveProbe&) = delete;

  // Opens the file for reading, reads its 64-byte header (a shorter file leaves the rest zero) and
  // keeps the file open until Release or Close. -1 when the file cannot be opened.
  int ReadHeader(const std::string& utf8Path);
  const VaDed::ArchiveHeader& Header() const { return header; }
  // The upper half of the header's flags word.
  uint16_t KindCode() const { return static_cast<uint16_t>(header.flags >> 16); }
  // Lets go of the file or the image (an image in the caller's memory gets its keying back when
  // the archive is keyed) and of the header block; everything but the work buffer is then as in a
  // probe that holds nothing, the header too. Nothing happens while neither is held. 0.
  int Release();
  // Release, then the work buffer goes too. 0.
  int Close();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file;
  uint8_t* image = nullptr;  // the caller's memory, or ownImage
  uint64_t imageSize = 0;
  std::vector<uint8_t> ownImage;
  std::vector<uint8_t> headerBlock;  // decoded
  // Where the three tables start in the header block (the name table at its start).
  uint64_t nameTable = 0, fileTable = 0, directoryTable = 0;
  std::vector<uint8_t> workBuffer;
  uint8_t memoryMode = 0;
  uint8_t callerMemory = 0;
  uint8_t notKeyed = 0;
  std::array<uint8_t, 7> key{};
  std::array<char, 64> keyText{};
  int32_t keyTextLength = 0;
  VaDed::ArchiveHeader header{};
};

// Bytes per character unit of a code page: 1, 2 (UTF-16) or 4 (UTF-32); -1 for one it does not know.
int ProbeUnitSize(int codePage);
// A zero-terminated string of one-byte units.
void ProbeStrCopy(char* destination, const char* source);
// At most destinationBytes less one unit of source, in the code page's units, always terminated.
void ProbeStrCopyBounded(int codePage, void* destination, size_t destinationBytes, const void* source);
// source appended within destinationBytes, terminated; nothing when the destination fills them.
void ProbeStrCatBounded(int codePage, void* destination, size_t destinationBytes, const void* source);
// The per-file key text into buffer (2048 bytes): the archive's key text, the file's upper-case
// name, then the upper-case names of its folders up to the root, within 2040 bytes. Its length in
// bytes.
int ProbeBuildFileKeyText(int codePage, const char* keyText, int32_t keyTextLength, const VaDed::ArchiveDirEntry* folder,
                          const VaDed::ArchiveFileEntry* fileEntry, const uint8_t* fileTable, const uint8_t* directoryTable,
                          const uint8_t* nameTable, uint8_t* buffer);
// The 7-byte key of a text (length 0: up to its terminator).
void ProbeMakeKey(const void* text, size_t length, uint8_t keyOut[7]);
// Byte i of the buffer XORed with key[(phase + i) mod 7]; nothing without a key.
void ProbeApplyKey(void* buffer, const uint8_t* key, uint64_t length, uint64_t phase);
uint32_t ProbeCrc32(const void* data, size_t length);
// Puts every file's keying back into (or takes it out of) the probe's memory image, from folder
// down. -1 unless the probe holds a keyed image; 0.
int ProbeReapplyKeys(ArchiveProbe& probe, const VaDed::ArchiveDirEntry* folder, uint8_t* buffer);
