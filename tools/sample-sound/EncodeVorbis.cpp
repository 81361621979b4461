// Encodes a 16-bit PCM WAVE file as Ogg Vorbis with the given comments, e.g. the loop tags
// "LOOPSTART=24000" "LOOPLENGTH=48000". The sample game's Ogg music is made with it once and kept.
//   encode_vorbis <in.wav> <out.ogg> [comment]...
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WritePage(std::FILE* out, const ogg_page& page) {
  std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
  std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
}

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
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = Read32(&wave[at + 4]);
    if (std::memcmp(&wave[at], "fmt ", 4) == 0 && at + 24 <= wave.size()) {
      channels = Read16(&wave[at + 10]);
      rate = static_cast<int>(Read32(&wave[at + 12]));
    } else if (std::memcmp(&wave[at], "data", 4) == 0) {
      pcm = &wave[at + 8];
      pcmBytes = std::min<size_t>(size, wave.size() - at - 8);
    }
    at += 8 + size + (size & 1);
  }
  if (!pcm || channels < 1 || rate < 1) {
    std::fprintf(stderr, "not a 16-bit PCM WAVE file\n");
    return 3;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 4;

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) return 5;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (int i = 3; i < argc; ++i) vorbis_comment_add(&comment, argv[i]);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) WritePage(out, page);

  ogg_packet packet;
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) WritePage(out, page);
      }
    }
  };
  const size_t frames = pcmBytes / (2 * static_cast<size_t>(channels));
  for (size_t at = 0; at < frames; at += 1024) {
    const int n = static_cast<int>(std::min<size_t>(1024, frames - at));
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        buffer[c][i] = static_cast<int16_t>(Read16(pcm + ((at + i) * channels + c) * 2)) / 32768.0f;
    vorbis_analysis_wrote(&dsp, n);
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page)) WritePage(out, page);
  std::fclose(out);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return 0;
}
