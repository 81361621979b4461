// Encodes a 16-bit PCM WAVE file as Ogg Vorbis with the given comments, e.g. the loop tags
// "LOOPSTART=24000" "LOOPLENGTH=48000". The sample game's Ogg music is made with it once and kept.
//   encode_vorbis <in.wav> <out.ogg> [comment]...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sound/OggFixture.h"

namespace {

// The top byte is widened to unsigned before the shift, so a value of 0x80 or more does not run
// into the sign bit of an int.
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: encode_vorbis <in.wav> <out.ogg> [comment]...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int channels = 0, rate = 0;
  const uint8_t* pcm = nullptr;
  size_t pcmBytes = 0;
  // Walks the RIFF chunks after the 12-byte file header. The condition guarantees that the 8 bytes
  // of a chunk's name and size can be read.
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = Read32(&wave[at + 4]);
    if (std::memcmp(&wave[at], "fmt ", 4) == 0 && at + 24 <= wave.size()) {
      channels = Read16(&wave[at + 10]);
      rate = static_cast<int>(Read32(&wave[at + 12]));
    } else if (std::memcmp(&wave[at], "data", 4) == 0) {
      pcm = &wave[at + 8];
      // A data chunk that claims more bytes than the file holds is cut to what is there.
      pcmBytes = std::min<size_t>(size, wave.size() - at - 8);
    }
    // Chunks are padded to an even length and the size does not count the pad byte: a size of 5
    // moves on by 14.
    at += 8 + size + (size & 1);
  }
  if (!pcm || channels < 1 || rate < 1) {
    std::fprintf(stderr, "not a 16-bit PCM WAVE file\n");
    return 3;
  }
  std::vector<float> samples(pcmBytes / 2);
  // Scales to the range from -1 to just under 1: -32768 gives -1.0, 16384 gives 0.5.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(Read16(pcm + 2 * i)) / 32768.0f;
  const std::vector<uint8_t> ogg =
      vdtest::EncodeVorbis(samples, channels, rate, std::vector<std::string>(argv + 3, argv + argc), 0.4f);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || ogg.empty()) return 4;
  std::fwrite(ogg.data(), 1, ogg.size(), out);
  std::fclose(out);
  return 0;
}
