/*
 * Encodes generated pictures and an optional tone into one Ogg file held in memory. Theora and
 * Vorbis each fill their own Ogg stream with packets, and Drain moves finished pages from either
 * stream to the end of the same byte vector, so the order of the Drain calls is the order of the
 * file. All headers go out first, then each frame's pictures followed by its share of the sound.
 * The last frame and the final FeedSound call mark the ends of their streams, after which the
 * library states are released.
 */
#include "tools/movie-writer/MovieWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moviewriter {

namespace {

void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// With flush set, whatever is queued is forced out, even as a short page. Without it, pages come
// out only once libogg has gathered enough data, and the rest stays queued for a later call.
void Drain(std::vector<uint8_t>& out, ogg_stream_state* stream, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) Append(out, page);
}

// The library structures are left unset until WriteTheoraMovie initialises them, which it does
// only for a plan with sound. Both counters are in samples: written is how far the tone has been
// handed to the encoder, total where it ends.
struct VorbisTrack {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  int64_t written = 0;
  int64_t total = 0;
  int rate = 0;
};

// A 440 Hz tone whose loudness steps with the picture it plays under.
void FeedSound(VorbisTrack& t, int64_t upTo, bool last) {
  if (upTo > t.total) upTo = t.total;
  const int64_t count = upTo - t.written;
  // An empty chunk must not reach the encoder, because a count of 0 given to vorbis_analysis_wrote
  // means the end of the stream; only the last call below may send it.
  if (count > 0) {
    float** buffer = vorbis_analysis_buffer(&t.dsp, static_cast<int>(count));
    for (int64_t i = 0; i < count; ++i) {
      const double time = static_cast<double>(t.written + i) / t.rate;
      // The amplitude is a constant 0.3. Time is counted from the start of the track, not of this
      // chunk, so the wave runs on smoothly from one call to the next.
      buffer[0][i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 440 * time));
    }
    vorbis_analysis_wrote(&t.dsp, static_cast<int>(count));
    t.written = upTo;
  }
  if (last) vorbis_analysis_wrote(&t.dsp, 0);
  ogg_packet packet;
  while (vorbis_analysis_blockout(&t.dsp, &t.block) == 1) {
    vorbis_analysis(&t.block, nullptr);
    vorbis_bitrate_addblock(&t.block);
    while (vorbis_bitrate_flushpacket(&t.dsp, &packet)) ogg_stream_packetin(&t.stream, &packet);
  }
}

// One plane of the still pattern: plane 0 (Y) rises to the right from 0 to 255, plane 1 (U)
// rises downwards, plane 2 (V) falls to the right; the full byte range shows how values outside
// the nominal video range are converted.
void FillPattern(std::vector<uint8_t>& plane, int width, int height, int kind) {
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      // The divisor is kept at 1 or more so that a plane one pixel wide or high does not divide by
      // zero. At width 64, column 63 gives 255 and column 32 gives 129, or 126 in the falling
      // plane.
      const int along = kind == 1 ? row * 255 / std::max(height - 1, 1) : col * 255 / std::max(width - 1, 1);
      plane[static_cast<size_t>(row) * width + col] = static_cast<uint8_t>(kind == 2 ? 255 - along : along);
    }
}

}  // namespace

// For 10 frames, frame 0 gives 16, frame 1 gives 40 and frame 9 gives 235. A single frame gets 16,
// without dividing by zero.
int FrameLuma(int k, int n) { return 16 + (n > 1 ? k * 219 / (n - 1) : 0); }

std::vector<uint8_t> WriteTheoraMovie(const MoviePlan& plan) {
  std::vector<uint8_t> out;
  th_info info;
  th_info_init(&info);
  // Theora codes whole 16-pixel blocks, so the frame size is rounded up while the picture size
  // keeps the plan's values: a width of 50 is coded as 64, and 48 stays 48.
  info.frame_width = static_cast<ogg_uint32_t>((plan.width + 15) & ~15);
  info.frame_height = static_cast<ogg_uint32_t>((plan.height + 15) & ~15);
  info.pic_width = static_cast<ogg_uint32_t>(plan.width);
  info.pic_height = static_cast<ogg_uint32_t>(plan.height);
  info.fps_numerator = static_cast<ogg_uint32_t>(plan.fpsNumerator);
  info.fps_denominator = static_cast<ogg_uint32_t>(plan.fpsDenominator);
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = TH_PF_420;
  info.quality = 63;
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!encoder) return out;
  // The control call takes a writable pointer and may store the value it settled on, so it gets a
  // copy rather than the constant plan.
  int keyEvery = plan.keyFrameEvery;
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyEvery, sizeof(keyEvery));

  ogg_stream_state video;
  // The serial number must differ from the sound stream's, since it is what tells a reader which
  // stream an interleaved page belongs to.
  ogg_stream_init(&video, 0x7A01);
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  // The first header packet alone on the first page, then the sound's, then the other headers.
  th_encode_flushheader(encoder, &comment, &packet);
  ogg_stream_packetin(&video, &packet);
  Drain(out, &video, true);
  VorbisTrack sound;
  const double seconds = static_cast<double>(plan.frames) * plan.fpsDenominator / plan.fpsNumerator;
  if (plan.sound) {
    sound.rate = plan.sampleRate;
    sound.total = static_cast<int64_t>((plan.soundSeconds < 0 ? seconds : plan.soundSeconds) * plan.sampleRate);
    vorbis_info_init(&sound.info);
    vorbis_encode_init_vbr(&sound.info, 1, plan.sampleRate, 0.3f);
    vorbis_comment_init(&sound.comment);
    vorbis_analysis_init(&sound.dsp, &sound.info);
    vorbis_block_init(&sound.dsp, &sound.block);
    ogg_stream_init(&sound.stream, 0x7A02);
    ogg_packet id, commentPacket, codebooks;
    vorbis_analysis_headerout(&sound.dsp, &sound.comment, &id, &commentPacket, &codebooks);
    ogg_stream_packetin(&sound.stream, &id);
    Drain(out, &sound.stream, true);
    // These two packets are only queued here; they are written after the remaining Theora headers,
    // by the flush further down.
    ogg_stream_packetin(&sound.stream, &commentPacket);
    ogg_stream_packetin(&sound.stream, &codebooks);
  }
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) ogg_stream_packetin(&video, &packet);
  Drain(out, &video, true);
  if (plan.sound) Drain(out, &sound.stream, true);
  th_comment_clear(&comment);

  const int codedWidth = (plan.width + 15) & ~15;
  const int codedHeight = (plan.height + 15) & ~15;
  std::vector<uint8_t> y(static_cast<size_t>(codedWidth) * codedHeight);
  std::vector<uint8_t> u(y.size() / 4), v(y.size() / 4);
  for (int k = 0; k < plan.frames; ++k) {
    const std::array<uint8_t, 3> c =
        plan.color ? plan.color(k) : std::array<uint8_t, 3>{static_cast<uint8_t>(FrameLuma(k, plan.frames)), 128, 128};
    if (plan.pattern) {
      FillPattern(y, codedWidth, codedHeight, 0);
      FillPattern(u, codedWidth / 2, codedHeight / 2, 1);
      FillPattern(v, codedWidth / 2, codedHeight / 2, 2);
    } else {
      std::memset(y.data(), c[0], y.size());
      std::memset(u.data(), c[1], u.size());
      std::memset(v.data(), c[2], v.size());
    }
    th_ycbcr_buffer planes = {{codedWidth, codedHeight, codedWidth, y.data()},
                              {codedWidth / 2, codedHeight / 2, codedWidth / 2, u.data()},
                              {codedWidth / 2, codedHeight / 2, codedWidth / 2, v.data()}};
    th_encode_ycbcr_in(encoder, planes);
    // The flag for the last frame lets the encoder mark its final packet as the end of the stream.
    while (th_encode_packetout(encoder, k == plan.frames - 1, &packet) > 0) {
      if (plan.granule) packet.granulepos = plan.granule(k, packet.granulepos);
      ogg_stream_packetin(&video, &packet);
    }
    Drain(out, &video, plan.pagePerFrame);
    if (plan.sound) {
      // The target is worked out from the start of the movie each time, so rounding does not add
      // up. At 24 frames a second and 22050 Hz, the first two targets are 918 and 1837 samples.
      const int64_t upTo = static_cast<int64_t>((k + 1) * static_cast<double>(plan.fpsDenominator) /
                                                plan.fpsNumerator * plan.sampleRate);
      // The sound of each frame goes out with it, as players expect of an interleaved file.
      FeedSound(sound, upTo, false);
      Drain(out, &sound.stream, true);
    }
  }
  Drain(out, &video, true);
  if (plan.sound) {
    // Feeds what is left when the sound outlasts the pictures, and ends the stream even if nothing
    // is left.
    FeedSound(sound, sound.total, true);
    Drain(out, &sound.stream, true);
    // Released in the reverse order of the setup, because the block refers to the dsp state and
    // that to the info.
    ogg_stream_clear(&sound.stream);
    vorbis_block_clear(&sound.block);
    vorbis_dsp_clear(&sound.dsp);
    vorbis_comment_clear(&sound.comment);
    vorbis_info_clear(&sound.info);
  }
  ogg_stream_clear(&video);
  th_encode_free(encoder);
  return out;
}

}  // namespace moviewriter
