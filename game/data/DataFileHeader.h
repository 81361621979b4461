// The short header in front of every data file's body: where its scramble seeds, check byte,
// UTF-8 marker and plain-file marker stand, and the steps every loader takes around its parser.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "DataReadBuffer.h"
#include "DataScramble.h"

struct DataFileHeaderLayout {
  int32_t length;                         // the body starts here
  std::array<int32_t, 3> seedOffsets;     // seeds of passes 1, 2 and 3
  int32_t checkByteOffset;                // -1: the file carries no checksum
  int32_t utf8MarkerOffset;               // 'U' here: the texts are UTF-8
  std::array<int32_t, 5> plainMarkerOffsets;
  std::array<char, 5> plainMarker;        // present: the body is stored unscrambled
};

namespace DataFileHeaders {
inline constexpr DataFileHeaderLayout GameDat{10, {0, 8, 6}, -1, 9, {1, 4, 5, 7, 8}, {'Z', 'I', 'R', 'N', 'M'}};
inline constexpr DataFileHeaderLayout CommonEvents{10, {0, 3, 9}, 2, 6, {1, 4, 5, 7, 8}, {'Z', 'I', 'R', 'N', 'C'}};
inline constexpr DataFileHeaderLayout DatabaseValues{10, {0, 3, 9}, 2, 6, {1, 4, 5, 7, 8}, {'Z', 'I', 'R', 'N', 'M'}};
inline constexpr DataFileHeaderLayout TileSets{10, {0, 3, 9}, 2, 6, {1, 4, 5, 7, 8}, {'Z', 'I', 'R', 'N', 'M'}};
inline constexpr DataFileHeaderLayout MapFile{20, {0, 3, 9}, 2, 16, {10, 11, 12, 13, 14}, {'Z', 'I', 'R', 'N', 'M'}};
}  // namespace DataFileHeaders

// Header bytes; a file shorter than its header reads them as 0.
ScrambleSeeds HeaderSeeds(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout);
bool HasPlainFileMarker(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout);
bool HeaderMarksUtf8(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout);

// After the file has been read whole: unscrambles the body unless the file is marked plain, sets
// the UTF-8 flag and moves the cursor to the body. Nothing is checked yet. False when the file is
// shorter than its header (the loader then reports it as damaged).
bool BeginDataFileBody(DataReadBuffer& buffer, const DataFileHeaderLayout& layout, const std::string& path);

// After the body has been parsed: the checksum over the body up to the last byte parsed, as the
// check byte of the header demands. True for a file kind without checksum and for a file whose
// seeds are all 0, which is never checked.
bool DataFileBodyChecksumMatches(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout);
// What a loader does when the checksum does not match: the game moves the file aside and ends;
// the developer's data tool only looks.
enum class ChecksumFailure { EndProgram, Ignore };

// The same test; with EndProgram a mismatch moves the file aside and ends the process with exit
// code 1.
void CheckDataFileBody(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout, const std::string& path,
                       ChecksumFailure onFailure = ChecksumFailure::EndProgram);
