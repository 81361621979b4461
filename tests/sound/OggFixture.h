// Makes Ogg Vorbis and Ogg Opus files in memory with the codec libraries' encoders.
#pragma once
#include <ogg/ogg.h>
#include <opus.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vdtest {

// libogg keeps a page's header and body in two separate buffers owned by the stream, so both are
// copied out at once, header first, before the next call on that stream can reuse them.
inline void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// A tone of the given length; each channel a little higher than the one before.
inline std::vector<float> Tone(int frames, int channels, int rate) {
  // The cast makes the product a size_t, so a long tone does not overflow int here. Frame i of
  // channel c sits at i * channels + c; channel 0 is 440 Hz, channel 1 is 550 Hz.
  std::vector<float> v(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v[i * channels + c] = 0.4f * std::sin(2 * 3.14159265f * (440.0f + 110 * c) * i / rate);
  return v;
}

// Interleaved samples (-1 to 1) as an Ogg Vorbis file with the given comments.
inline std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int channels, int rate,
                                         const std::vector<std::string>& comments, float quality = 0.3f) {
  std::vector<uint8_t> out;
  // Counts whole frames only: 5 samples in 2 channels give 2 frames and the odd sample is left
  // out. The channel count must not be 0.
  const int frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) return out;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& c : comments) vorbis_comment_add(&comment, c.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // The serial number is written into every page and ties the pages to one logical stream; with a
  // single stream any fixed value will do.
  ogg_stream_init(&stream, 7);
  ogg_packet header, headerComment, headerCode;
  // A Vorbis stream has to open with these three packets in this order: identification, comments,
  // codebooks.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushing, unlike pageout, ends the page even when it is not full, so the first audio packet
  // starts on a page of its own as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  ogg_packet packet;
  // Moves everything the encoder has ready into the file. Each finished block goes through the
  // bitrate manager, which is why vorbis_analysis gets no packet to fill, and pageout only hands
  // over pages that are full. It has to run after every vorbis_analysis_wrote, the closing one
  // included.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) AppendPage(out, page);
      }
    }
  };
  // Small pieces: the encoder's working space on the stack grows with what it holds at once.
  for (int at = 0; at < frames; at += 1024) {
    const int n = std::min(1024, frames - at);
    // The encoder lends one array per channel, with room for n values each, so the interleaved
    // input is split up here. The pointers are good only until vorbis_analysis_wrote.
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) buffer[c][i] = samples[static_cast<size_t>((at + i) * channels + c)];
    vorbis_analysis_wrote(&dsp, n);
    drain();
  }
  // A count of 0 marks the end of the input. Without it the last blocks would stay in the encoder
  // and no packet would carry the end-of-stream mark.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  // Torn down in the reverse order of setup, since the block refers to the dsp state and that
  // state to the info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

inline std::vector<uint8_t> MakeVorbis(int frames, int channels, int rate, const std::vector<std::string>& comments) {
  return EncodeVorbis(Tone(frames, channels, rate), channels, rate, comments);
}

// Opus always codes at 48 kHz; the header's input rate is only a note of the original rate.
inline std::vector<uint8_t> MakeOpus(int frames, int channels, uint32_t inputRate) {
  std::vector<uint8_t> out;
  int error = 0;
  // The frame count is therefore in 48 kHz frames whatever inputRate says. A refused channel count
  // gives an empty vector.
  OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
  if (!encoder) return out;
  int preSkip = 0;
  // The encoder's delay in samples. The header tells the decoder to drop that many from the start,
  // so the loop below has to code that many more at the end.
  opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&preSkip));
  ogg_stream_state stream;
  ogg_stream_init(&stream, 9);
  // Numbers are stored low byte first: a rate of 44100 (0xAC44) becomes 44 AC 00 00. The closing
  // zeros are a gain of 0 and channel mapping 0, which covers mono and stereo only.
  std::vector<uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<uint8_t>(channels),
                               static_cast<uint8_t>(preSkip), static_cast<uint8_t>(preSkip >> 8),
                               static_cast<uint8_t>(inputRate), static_cast<uint8_t>(inputRate >> 8),
                               static_cast<uint8_t>(inputRate >> 16), static_cast<uint8_t>(inputRate >> 24), 0, 0, 0};
  // A vendor string of length 4, "test", followed by a comment count of 0.
  std::vector<uint8_t> tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0};
  ogg_packet packet{};
  ogg_page page;
  packet.packet = head.data();
  packet.bytes = static_cast<long>(head.size());
  packet.b_o_s = 1;
  ogg_stream_packetin(&stream, &packet);
  while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  // Resetting the packet also clears b_o_s, which only the first packet may carry.
  packet = ogg_packet{};
  packet.packet = tags.data();
  packet.bytes = static_cast<long>(tags.size());
  packet.packetno = 1;
  ogg_stream_packetin(&stream, &packet);
  while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  const std::vector<float> tone = Tone(frames, channels, 48000);
  const int step = 960;
  std::vector<float> frame(static_cast<size_t>(step) * channels);
  unsigned char coded[4000];
  int64_t packetNumber = 2;
  // With 1000 frames and a pre-skip of 312 the total is 1312, so two packets of 960 are coded. The
  // last granule position is 1312 rather than 1920, which lets a decoder trim the padding and end
  // up with exactly 1000 frames.
  for (int at = 0; at < frames + preSkip; at += step) {
    // Opus takes only full frames, so whatever the tone does not cover must be silence and not
    // left over from the previous step.
    std::fill(frame.begin(), frame.end(), 0.0f);
    for (int i = 0; i < step && at + i < frames; ++i)
      for (int c = 0; c < channels; ++c) frame[i * channels + c] = tone[(at + i) * channels + c];
    const int bytes = opus_encode_float(encoder, frame.data(), step, coded, sizeof coded);
    if (bytes < 0) break;
    const bool last = at + step >= frames + preSkip;
    packet = ogg_packet{};
    // One buffer can serve every packet because ogg_stream_packetin copies the payload.
    packet.packet = coded;
    packet.bytes = bytes;
    packet.packetno = packetNumber++;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = last ? frames + preSkip : at + step;
    ogg_stream_packetin(&stream, &packet);
    while (ogg_stream_pageout(&stream, &page)) AppendPage(out, page);
  }
  while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  ogg_stream_clear(&stream);
  opus_encoder_destroy(encoder);
  return out;
}

// The plain read loop of the codec library over bytes in memory: the reference a decoder run is
// compared with.
struct MemoryReader {
  // Borrowed, so the vector must outlive the reader.
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
  static size_t Read(void* out, size_t size, size_t count, void* data) {
    auto* m = static_cast<MemoryReader*>(data);
    // The subtraction cannot wrap: Seek clamps the position to the size, and a read advances by no
    // more than what is left.
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    // Counts items, as fread does; 0 at the end of the data.
    return size ? n / size : 0;
  }
  static int Seek(void* data, ogg_int64_t offset, int origin) {
    auto* m = static_cast<MemoryReader*>(data);
    const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<int64_t>(m->at)
                                                                      : static_cast<int64_t>(m->bytes->size());
    // A target outside the data lands on the nearest end and still counts as success.
    m->at = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(m->bytes->size())));
    return 0;
  }
  static long Tell(void* data) { return static_cast<long>(static_cast<MemoryReader*>(data)->at); }
};

inline std::vector<uint8_t> PlainVorbisDecode(const std::vector<uint8_t>& file) {
  MemoryReader reader{&file};
  OggVorbis_File vf;
  std::vector<uint8_t> out;
  if (ov_open_callbacks(&reader, &vf, nullptr, 0,
                        ov_callbacks{MemoryReader::Read, MemoryReader::Seek, nullptr, MemoryReader::Tell}) != 0)
    return out;
  char buffer[4096];
  int section = 0;
  // The arguments ask for little-endian, 16-bit, signed samples. A return of 0 is the end; a
  // negative one reports a gap or damaged data and is passed over, so reading goes on behind it.
  for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;)
    if (got > 0) out.insert(out.end(), buffer, buffer + got);
  ov_clear(&vf);
  return out;
}

}  // namespace vdtest
