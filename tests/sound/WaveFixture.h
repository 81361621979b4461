// Builds RIFF WAVE images chunk by chunk, so a test can write well-formed files and every kind
// of damaged one.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vdtest {

// Calls append to one byte vector in call order and return the object, so they chain. The typed
// methods build a body and hand it to Chunk, while Raw bypasses chunk framing. Bytes patches the
// size into a copy, so building can continue afterwards.
class WaveImage {
 public:
  // Exactly four characters are read from riff, so a shorter string must not be passed.
  explicit WaveImage(const char* riff = "RIFF") : bytes_(riff, riff + 4) {
    Put32(0);
    bytes_.insert(bytes_.end(), {'W', 'A', 'V', 'E'});
  }
  // A chunk with a given body; the size field can claim something else.
  WaveImage& Chunk(const char* id, const std::vector<uint8_t>& body, int64_t claimedSize = -1) {
    bytes_.insert(bytes_.end(), id, id + 4);
    // Any claim from 0 up replaces the real size; the 64-bit parameter lets 0xF0000000 through
    // without turning negative.
    Put32(static_cast<uint32_t>(claimedSize >= 0 ? claimedSize : static_cast<int64_t>(body.size())));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    // The pad byte is not counted: a 5-byte body stores 5 but takes 6. An explicit claim
    // suppresses padding, even if it matches.
    if (body.size() & 1 && claimedSize < 0) bytes_.push_back(0);
    return *this;
  }
  WaveImage& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                    bool withExtraSize = false) {
    std::vector<uint8_t> f;
    Append16(f, tag);
    Append16(f, channels);
    Append32(f, rate);
    // Bytes per second, e.g. 44100 * 4 = 176400.
    Append32(f, rate * blockAlign);
    Append16(f, blockAlign);
    Append16(f, bits);
    if (withExtraSize) Append16(f, 0);
    return Chunk("fmt ", f);
  }
  WaveImage& Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> d(samples.size() * 2);
    std::memcpy(d.data(), samples.data(), d.size());
    return Chunk("data", d);
  }
  WaveImage& Floats(const std::vector<float>& samples) {
    std::vector<uint8_t> d(samples.size() * 4);
    std::memcpy(d.data(), samples.data(), d.size());
    return Chunk("data", d);
  }
  WaveImage& Smpl(uint32_t start, uint32_t end, size_t bodySize = 60) {
    std::vector<uint8_t> s(bodySize, 0);
    // The first loop's start and end sit at offsets 44 and 48; a body under 52 bytes stays all
    // zero.
    if (bodySize >= 52) {
      std::memcpy(&s[44], &start, 4);
      std::memcpy(&s[48], &end, 4);
    }
    return Chunk("smpl", s);
  }
  WaveImage& Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The image with the RIFF size filled in.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b = bytes_;
    // Counts bytes actually held after the id and size field, whatever the chunks claim: a
    // 4044-byte image stores 4036.
    const uint32_t size = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &size, 4);
    return b;
  }
  static void Append16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
  static void Append32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
  }

 private:
  void Put32(uint32_t x) { Append32(bytes_, x); }
  std::vector<uint8_t> bytes_;
};

}  // namespace vdtest
