/*
 * Prepares a data file's body for its parser and checks it afterwards. BeginDataFileBody
 * unscrambles the body unless the header carries the plain marker, notes the text encoding and
 * puts the cursor behind the header. Once the parser has read the body, CheckDataFileBody compares
 * its checksum.
 */
#include "DataFileHeader.h"

#include <algorithm>

namespace {

uint8_t HeaderByte(const DataReadBuffer& buffer, int32_t offset) {
  uint8_t value = 0;
  buffer.ByteAt(offset, value);
  return value;
}

}  // namespace

ScrambleSeeds HeaderSeeds(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout) {
  return {HeaderByte(buffer, layout.seedOffsets[0]), HeaderByte(buffer, layout.seedOffsets[1]),
          HeaderByte(buffer, layout.seedOffsets[2])};
}

bool HasPlainFileMarker(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout) {
  for (size_t i = 0; i < layout.plainMarkerOffsets.size(); ++i) {
    if (HeaderByte(buffer, layout.plainMarkerOffsets[i]) != static_cast<uint8_t>(layout.plainMarker[i])) return false;
  }
  return true;
}

bool HeaderMarksUtf8(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout) {
  return HeaderByte(buffer, layout.utf8MarkerOffset) == 'U';
}

bool BeginDataFileBody(DataReadBuffer& buffer, const DataFileHeaderLayout& layout, const std::string& path) {
  // Comes first because the marker, seeds and encoding are all read from the header.
  if (buffer.Size() < layout.length) return false;
  if (!HasPlainFileMarker(buffer, layout)) {
    uint8_t unusedCheckByte = 0;
    UnscrambleDataFile(buffer.Bytes(), layout.length, buffer.Size(), 3, HeaderSeeds(buffer, layout), 0,
                       unusedCheckByte, path);
  }
  buffer.SetUtf8(HeaderMarksUtf8(buffer, layout) ? 1 : 0);
  buffer.SetCursor(layout.length);
  return true;
}

bool DataFileBodyChecksumMatches(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout) {
  if (layout.checkByteOffset < 0) return true;
  const ScrambleSeeds seeds = HeaderSeeds(buffer, layout);
  // Three zero seeds count as a file without a checksum, so it passes.
  if (std::all_of(seeds.begin(), seeds.end(), [](uint8_t s) { return s == 0; })) return true;
  // The sum runs from the header's end to the cursor, so call this only when the parser has read
  // the whole body.
  return DataChecksum(buffer.Bytes(), layout.length, buffer.Cursor()) == HeaderByte(buffer, layout.checkByteOffset);
}

void CheckDataFileBody(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout, const std::string& path,
                       ChecksumFailure onFailure) {
  if (onFailure == ChecksumFailure::EndProgram && !DataFileBodyChecksumMatches(buffer, layout)) HandleDamagedDataFile(path);
}
