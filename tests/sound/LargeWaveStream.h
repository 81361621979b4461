// A stream of a 16-bit stereo PCM WAVE whose data chunk holds `dataBytes` of frames, for sizes past
// what 31 bits count. Only the header is ever written into a read: the frames' values play no part,
// and leaving their pages untouched keeps a test of gigabytes quick.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VdFile.h"
#include "WaveFixture.h"

namespace vdtest {

class LargeWaveStream {
 public:
  explicit LargeWaveStream(int64_t dataBytes)
      : dataBytes_(dataBytes), header_(WaveImage().Format(1, 2, 44100, 4, 16).Chunk("data", {}, dataBytes).Bytes()) {
    const auto riff = static_cast<uint32_t>(36 + dataBytes);
    std::memcpy(header_.data() + 4, &riff, 4);
  }
  size_t HeaderSize() const { return header_.size(); }
  VaDed::StreamSource Source() { return {{Tell, Seek, Read, Eof, Idle, Close}, this}; }

 private:
  static LargeWaveStream& Of(void* data) { return *static_cast<LargeWaveStream*>(data); }
  int64_t End() const { return static_cast<int64_t>(header_.size()) + dataBytes_; }
  static int64_t Tell(void* data) { return Of(data).position_; }
  static int Seek(void* data, int64_t offset, int origin) {
    LargeWaveStream& s = Of(data);
    s.position_ = (origin == SEEK_END ? s.End() : origin == SEEK_CUR ? s.position_ : 0) + offset;
    return 0;
  }
  static int64_t Read(void* out, size_t size, size_t count, void* data) {
    LargeWaveStream& s = Of(data);
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(size * count), s.End() - s.position_);
    if (n <= 0) return 0;
    const auto head = static_cast<int64_t>(s.header_.size());
    auto* bytes = static_cast<uint8_t*>(out);
    for (int64_t i = s.position_; i < head && i < s.position_ + n; ++i) bytes[i - s.position_] = s.header_[i];
    s.position_ += n;
    return n / static_cast<int64_t>(size);
  }
  static int Eof(void* data) { return Of(data).position_ >= Of(data).End(); }
  static int Idle(void*) { return 1; }
  static int Close(void*) { return 0; }

  int64_t dataBytes_;
  int64_t position_ = 0;
  std::vector<uint8_t> header_;
};

}  // namespace vdtest
