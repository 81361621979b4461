// An uncompressed AVI written by the test: frame k's upper half is grey(k) and its lower half
// white. As 32-bit RGB it is stored bottom-up, as such files are; as YUY2 (Yuy2 set) the grey is
// the luma, 235 the white, the chroma neutral, stored top-down.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace movietest {

// Builds the whole file in one growing byte vector, appending tags and little-endian numbers in
// file order. Where a chunk's length is not known in advance, Reserve leaves a zero size field and
// Fill patches it once the contents are written. Fill measures to the current end of the vector,
// so it must run before anything outside that chunk is appended. Write drives this on a local
// instance and returns a copy of its bytes.
class AviWriter {
 public:
  static constexpr bool Yuy2 = true;
  static std::vector<uint8_t> Write(int width, int height, int frames, int fps, const std::function<int(int)>& grey,
                                    bool yuy2 = false) {
    AviWriter a;
    const uint32_t frameBytes = static_cast<uint32_t>(width * height * (yuy2 ? 2 : 4));
    a.Tag("RIFF");
    const size_t riffSize = a.Reserve();
    a.Tag("AVI ");
    a.Tag("LIST");
    const size_t hdrlSize = a.Reserve();
    a.Tag("hdrl");
    a.Tag("avih");
    a.U32(56);
    // The frame time is whole microseconds, so 30 fps gives 33333, and fps must not be zero. The
    // flag 0x10 announces the index written at the end.
    for (uint32_t v : {uint32_t(1000000 / fps), frameBytes * fps, 0u, 0x10u, uint32_t(frames), 0u, 1u, frameBytes,
                       uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
      a.U32(v);
    a.Tag("LIST");
    const size_t strlSize = a.Reserve();
    a.Tag("strl");
    a.Tag("strh");
    a.U32(56);
    a.Tag("vids");
    a.Tag(yuy2 ? "YUY2" : "DIB ");
    for (uint32_t v : {0u, 0u, 0u, 1u, uint32_t(fps), 0u, uint32_t(frames), frameBytes, 0xFFFFFFFFu, 0u}) a.U32(v);
    a.U16(0), a.U16(0), a.U16(static_cast<uint16_t>(width)), a.U16(static_cast<uint16_t>(height));
    a.Tag("strf");
    a.U32(40);
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) a.U32(v);
    a.U16(1), a.U16(yuy2 ? 16 : 32);
    if (yuy2) a.Tag("YUY2");
    else a.U32(0);
    for (uint32_t v : {frameBytes, 0u, 0u, 0u, 0u}) a.U32(v);
    a.Fill(strlSize);
    a.Fill(hdrlSize);
    a.Tag("LIST");
    const size_t moviSize = a.Reserve();
    const size_t moviStart = a.bytes.size();
    a.Tag("movi");
    std::vector<uint32_t> offsets;
    for (int k = 0; k < frames; ++k) {
      // Index offsets count from the "movi" tag, not from the file start, so the first frame's is
      // 4.
      offsets.push_back(static_cast<uint32_t>(a.bytes.size() - moviStart));
      a.Tag("00db");
      a.U32(frameBytes);
      for (int stored = 0; stored < height; ++stored) {
        // With height 4, the first RGB row stored is picture row 3, a white one.
        const int row = yuy2 ? stored : height - 1 - stored;
        if (yuy2) {
          const uint8_t y = static_cast<uint8_t>(row < height / 2 ? grey(k) : 235);
          // Two pixels share four bytes, so an odd width would write more than frameBytes
          // announces.
          for (int x = 0; x < width; x += 2) {
            const uint8_t pair[4] = {y, 128, y, 128};
            a.bytes.insert(a.bytes.end(), pair, pair + 4);
          }
          continue;
        }
        const int g = row < height / 2 ? grey(k) : 255;
        for (int x = 0; x < width; ++x) {
          const uint8_t px[4] = {uint8_t(g), uint8_t(g), uint8_t(g), 0};
          a.bytes.insert(a.bytes.end(), px, px + 4);
        }
      }
    }
    a.Fill(moviSize);
    a.Tag("idx1");
    a.U32(static_cast<uint32_t>(frames * 16));
    for (uint32_t offset : offsets) {
      a.Tag("00db");
      a.U32(0x10);
      a.U32(offset);
      a.U32(frameBytes);
    }
    a.Fill(riffSize);
    return a.bytes;
  }

 private:
  // Copies exactly four characters, hence the padding spaces in the shorter tags.
  void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U16(uint16_t v) { bytes.push_back(static_cast<uint8_t>(v)), bytes.push_back(static_cast<uint8_t>(v >> 8)); }
  size_t Reserve() {
    U32(0);
    return bytes.size() - 4;
  }
  // The size field at `at` covers everything written after it.
  void Fill(size_t at) {
    // The field's own four bytes are not counted: at 4 in a 100-byte vector gives 92.
    const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::vector<uint8_t> bytes;
};

}  // namespace movietest
