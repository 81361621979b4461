// The container signatures of the files the platform's players take as movies. A file that shows
// none is not handed to them: their readers have been seen to wait forever on a damaged picture.
#include <cstring>
#include <initializer_list>

#include "VdMoviePlatform.h"

namespace VaDed {

int IsMovieContainer(const uint8_t* head, size_t size) {
  auto starts = [&](const char* text, size_t at = 0) {
    const size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(head + at, text, n) == 0;
  };
  static const uint8_t kAsf[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  static const uint8_t kMatroska[4] = {0x1A, 0x45, 0xDF, 0xA3};
  static const uint8_t kMpegPack[4] = {0x00, 0x00, 0x01, 0xBA};
  static const uint8_t kMpegVideo[4] = {0x00, 0x00, 0x01, 0xB3};
  auto bytes = [&](const uint8_t* sig, size_t n) { return size >= n && std::memcmp(head, sig, n) == 0; };
  if (starts("OggS") || starts("RIFF") || starts("FLV") || starts("ID3")) return 1;
  if (bytes(kAsf, 8) || bytes(kMatroska, 4) || bytes(kMpegPack, 4) || bytes(kMpegVideo, 4)) return 1;
  // QuickTime and MP4 (a streamed MP4 segment among them): the first box's type follows its 32-bit
  // size.
  for (const char* box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "styp", "uuid"})
    if (starts(box, 4)) return 1;
  // An MPEG transport stream (its 188-byte packets each begin with 0x47), the same with a 4-byte
  // time code before each packet (192 bytes, as camcorders record it), and MPEG audio that starts
  // with a frame.
  if (size > 188 && head[0] == 0x47 && head[188] == 0x47) return 1;
  if (size > 196 && head[4] == 0x47 && head[196] == 0x47) return 1;
  if (size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) return 1;
  return 0;
}

}  // namespace VaDed
