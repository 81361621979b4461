// The Theora decoder on movies written by the test: the index, the pictures it hands out for any
// frame in any order (key frames are every 8 frames, so seeks land between them), the wrap of the
// decode-ahead past the last picture, granule jumps, and damaged files.
#include <functional>
#include <string>
#include <vector>

#include "KeptFixture.h"
#include "KeptFixture.h"
#include "MovieFixture.h"

namespace movietest {
namespace VD_UNITY_ID {

using namespace VaDed;

class TheoraDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitBaseImageModule(); }
};

TEST_F(TheoraDecoderTest, StreamInfoGivesThePictureSizeRateAndFrameCount) {
  MoviePlan plan;
  plan.width = 40;
  plan.height = 30;
  plan.fpsNumerator = 25;
  plan.frames = 12;
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  TheoraStreamInfo info{};
  ReadTheoraStreamInfo(movie.decoder, &info);
  EXPECT_EQ(info.Width, 40);
  EXPECT_EQ(info.Height, 30);
  EXPECT_DOUBLE_EQ(info.FramesPerSecond, 25.0);
  EXPECT_EQ(info.FrameCount, 12);
  // The image has the coded size; the movie reports the picture size.
  EXPECT_EQ(movie.decoder->FrameImage.width, 48);
  EXPECT_EQ(movie.decoder->FrameImage.height, 32);
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 0);
}

TEST_F(TheoraDecoderTest, EverySoughtFrameShowsItsOwnPicture) {
  MoviePlan plan;
  plan.frames = 24;
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  for (int frame : {0, 13, 5, 23, 8, 7, 16, 1, 15, 9, 0}) {
    SeekTheoraFrame(movie.decoder, frame);
    EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), frame);
    EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(frame, plan.frames)), kGreyTolerance) << "frame " << frame;
  }
}

TEST_F(TheoraDecoderTest, AdvancingPastTheEndWrapsToTheFirstPictures) {
  MoviePlan plan;
  plan.frames = 10;
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  SeekTheoraFrame(movie.decoder, 7);
  const int expected[] = {8, 9, 0, 1, 2};
  for (int frame : expected) {
    AdvanceTheoraFrame(movie.decoder, 1);
    ASSERT_EQ(GetTheoraCurrentFrame(movie.decoder), frame);
    EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(frame, plan.frames)), kGreyTolerance) << "frame " << frame;
  }
  // A long step wraps once.
  AdvanceTheoraFrame(movie.decoder, 13);
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 5);
  EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(5, plan.frames)), kGreyTolerance);
  AdvanceTheoraFrame(movie.decoder, 0);
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 5);
  // A step of more than two movies wraps once and then holds the last frame: the frame after one
  // wrap (20) would lie past the frame map.
  AdvanceTheoraFrame(movie.decoder, 25);
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 9);
  EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(9, plan.frames)), kGreyTolerance);
}

// Every picture of the movie is shown: a packet whose frame number lies ahead fills the frames it
// skipped, and a stream whose frame numbers start high shows its first picture until then.
TEST_F(TheoraDecoderTest, EveryPictureShowsAndAPacketAheadFillsTheFramesItSkipped) {
  struct Case {
    const char* name;
    std::function<int64_t(int, int64_t)> granule;
    int frameCount;
    std::function<int(int)> picture;  // the picture each frame shows
  } cases[] = {
      {"a jump of three frames after picture 4", [](int k, int64_t g) { return k >= 5 ? g + 3 : g; }, 15,
       [](int f) { return f < 5 ? f : f <= 8 ? 5 : f - 3; }},
      {"frame numbers starting at 40", [](int, int64_t g) { return g + 40; }, 52,
       [](int f) { return f <= 40 ? 0 : f - 40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoviePlan plan;
    plan.frames = 12;
    plan.pagePerFrame = true;
    plan.granule = c.granule;
    MemoryDecoder movie(WriteTheoraMovie(plan));
    ASSERT_NE(movie.decoder, nullptr);
    ASSERT_EQ(movie.decoder->FrameMapCount, c.frameCount);
    for (int frame = 0; frame < c.frameCount; ++frame) {
      SeekTheoraFrame(movie.decoder, frame);
      EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(c.picture(frame), plan.frames)), kGreyTolerance)
          << "frame " << frame;
    }
  }
}

// The frames a packet shows run from the frame after the previous packet's up to its own.
std::vector<int> PicturesInFrameOrder(const TheoraDecoder* d) {
  std::vector<int> pictures;
  for (int frame = 0; frame < d->FrameMapCount; ++frame)
    if (pictures.empty() || pictures.back() != d->FrameMap[frame]) pictures.push_back(d->FrameMap[frame]);
  return pictures;
}

// Granule positions far ahead (damaged or crafted) cannot grow the frame map without end: the
// packets together fill at most 2^20 frames beyond one each, however far one of them jumps (a still
// of 70000 frames holds all of them), and the pictures after the bound still show in order, one
// frame each.
TEST_F(TheoraDecoderTest, HugeGranuleJumpsFillEverySkippedFrame) {
  MoviePlan plan;
  plan.frames = 40;
  plan.pagePerFrame = true;
  // Frame 70000 k: the key-frame part of the granule (above its 6-bit shift) carries it.
  plan.granule = [](int k, int64_t) { return (int64_t{k} * 70000) << 6; };
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  // Packet 0 frame 0; packet k the frames up to 70000 k - 1 (its granule names the frame it ends),
  // so 2.73 million frames in all, each skipped frame showing the picture that follows it.
  EXPECT_EQ(movie.decoder->FrameMapCount, 39 * 70000);
  std::vector<int> all(40);
  for (int k = 0; k < 40; ++k) all[k] = k;
  EXPECT_EQ(PicturesInFrameOrder(movie.decoder), all);
  EXPECT_EQ(movie.decoder->FrameMap[0], 0);
  EXPECT_EQ(movie.decoder->FrameMap[1], 1);
  for (int k = 1; k < 40; ++k) {
    if (k > 1) EXPECT_EQ(movie.decoder->FrameMap[70000 * (k - 1)], k) << k;
    EXPECT_EQ(movie.decoder->FrameMap[70000 * k - 1], k) << k;
  }
  for (int frame : {0, 1, 69999, 70000, 20 * 70000 + 5, movie.decoder->FrameMapCount - 1}) {
    SeekTheoraFrame(movie.decoder, frame);
    EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(movie.decoder->FrameMap[frame], plan.frames)), kGreyTolerance)
        << "frame " << frame;
  }
}

TEST_F(TheoraDecoderTest, SeekingToTheFrameOfTheShownPictureChangesNothing) {
  MoviePlan plan;
  plan.frames = 8;
  plan.pagePerFrame = true;
  plan.granule = [](int k, int64_t granule) { return k >= 3 ? granule + 2 : granule; };
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  SeekTheoraFrame(movie.decoder, 3);
  SeekTheoraFrame(movie.decoder, 4);  // frames 3 to 5 show picture 3
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 3);
  SeekTheoraToTime(movie.decoder, 200000);  // 6 frames at 30 per second: picture 4
  EXPECT_EQ(GetTheoraCurrentFrame(movie.decoder), 6);
  EXPECT_NEAR(movie.ShownGrey(), GreyOf(FrameLuma(4, plan.frames)), kGreyTolerance);
}

std::vector<uint8_t> CutEnd(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, double share) {
  bytes.resize(static_cast<size_t>(bytes.size() * share));
  return bytes;
}

TEST_F(TheoraDecoderTest, DamagedFilesAreRefusedOrPlayWhatTheyHold) {
  MoviePlan tenFrames;
  tenFrames.frames = 10;
  MoviePlan noPicture;
  noPicture.frames = 0;
  tenFrames.pagePerFrame = true;
  MoviePlan backwards = tenFrames;
  backwards.granule = [](int k, int64_t granule) { return k == 6 ? 0 : granule; };
  std::vector<uint8_t> notOgg(4000, 0x55);
  std::vector<uint8_t> garbledHeader = WriteTheoraMovie(tenFrames);
  garbledHeader[40] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    int frames = 0;  // when not 0, the frames it must show
  } cases[] = {
      {"no picture packet", WriteTheoraMovie(noPicture), false},
      {"not Ogg", notOgg, false},
      {"empty", {}, false},
      {"cut inside the headers", Cut(WriteTheoraMovie(tenFrames), 0.02), false},
      {"garbled first page", garbledHeader, false},
      {"granule going back", WriteTheoraMovie(backwards), true},
      {"last page cut short", CutEnd(WriteTheoraMovie(tenFrames), 10), true, 9},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDecoder movie(c.bytes);
    ASSERT_EQ(movie.decoder != nullptr, c.opens);
    if (!movie.decoder) continue;
    // Every picture in the map can be shown.
    EXPECT_GE(movie.decoder->FrameMapCount, 1);
    if (c.frames) EXPECT_EQ(movie.decoder->FrameMapCount, c.frames);
    for (int frame = 0; frame < movie.decoder->FrameMapCount; ++frame) {
      if (frame > 0 && movie.decoder->FrameMap[frame] == movie.decoder->FrameMap[frame - 1]) continue;
      SeekTheoraFrame(movie.decoder, frame);
      PrepareTheoraFrame(movie.decoder, 1, 0, 0, 0);
      EXPECT_EQ(movie.decoder->ImageReady, 1) << "frame " << frame;
    }
  }
}

// A frame above 4096 x 2304 opens and decodes like any other.
TEST_F(TheoraDecoderTest, AFrameLargerThan4KOpensAndDecodes) {
  MoviePlan plan;
  plan.width = 4112;
  plan.height = 2304;
  plan.frames = 2;
  const std::vector<uint8_t> bytes = WriteTheoraMovie(plan);
  MemStream* stream = MemStreamOpen(bytes.data(), bytes.size());
  TheoraDecoder* decoder = OpenTheoraDecoder(GetMemStreamOps(), stream, 20, 1, 1, 0);
  ASSERT_NE(decoder, nullptr);
  TheoraStreamInfo info;
  ReadTheoraStreamInfo(decoder, &info);
  EXPECT_EQ(info.Width, 4112);
  EXPECT_EQ(info.Height, 2304);
  EXPECT_EQ(info.FrameCount, 2);
  CloseTheoraDecoder(decoder);
  MemStreamClose(stream);
}

TEST_F(TheoraDecoderTest, AnOggFileWithOnlySoundIsNoTheoraMovie) {
  std::vector<uint8_t> movie = WriteTheoraMovie([] {
    MoviePlan plan;
    plan.frames = 3;
    plan.sound = true;
    return plan;
  }());
  // Keep only the sound's pages: drop every page of the picture stream's serial number.
  std::vector<uint8_t> soundOnly;
  for (size_t at = 0; at + 27 <= movie.size();) {
    const int segments = movie[at + 26];
    size_t body = 0;
    for (int i = 0; i < segments; ++i) body += movie[at + 27 + static_cast<size_t>(i)];
    const size_t length = 27 + static_cast<size_t>(segments) + body;
    const uint32_t serial = movie[at + 14] | movie[at + 15] << 8 | movie[at + 16] << 16 | uint32_t{movie[at + 17]} << 24;
    if (serial != 0x7A01) soundOnly.insert(soundOnly.end(), movie.begin() + static_cast<ptrdiff_t>(at),
                                           movie.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  ASSERT_GT(soundOnly.size(), 100u);
  MemoryDecoder decoder(soundOnly);
  EXPECT_EQ(decoder.decoder, nullptr);
}

TEST_F(TheoraDecoderTest, PreparingWithNothingStaleReturnsAtOnce) {
  MoviePlan plan;
  plan.frames = 4;
  MemoryDecoder movie(WriteTheoraMovie(plan));
  ASSERT_NE(movie.decoder, nullptr);
  ASSERT_EQ(movie.decoder->ImageReady, 1);
  EXPECT_EQ(PrepareTheoraFrame(movie.decoder, 1, 0, 0, 0), 0);
  // No plane graphs without shaders, and no surface on these back ends.
  EXPECT_EQ(PrepareTheoraFrame(movie.decoder, 0, 1, 1, 0), 0);
  EXPECT_EQ(GetTheoraYPlaneGraph(movie.decoder), -1);
  EXPECT_EQ(GetTheoraFrameSurface(movie.decoder), nullptr);
}

// ---- the YUV to X8R8G8B8 conversion ---------------------------------------------------------------

struct YuvCase {
  int y, u, v;
  int red, green, blue;
};

// Both forms of the conversion on one flat picture: 2 x 2 blocks for half-size chroma, per pixel
// for chroma of the luma's size.
void ExpectFlatConversion(const YuvCase& c, int tolerance) {
  for (const bool halfChroma : {true, false}) {
    const int w = 4, h = 4, cw = halfChroma ? 2 : 4, ch = halfChroma ? 2 : 4;
    std::vector<uint8_t> y(static_cast<size_t>(w * h), static_cast<uint8_t>(c.y));
    std::vector<uint8_t> uv(static_cast<size_t>(cw * ch * 2));
    for (size_t i = 0; i < uv.size(); i += 2) {
      uv[i] = static_cast<uint8_t>(c.u);
      uv[i + 1] = static_cast<uint8_t>(c.v);
    }
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(w, h, &image), 0);
    ConvertYuvPlanesToXrgb(y.data(), w, h, w, uv.data(), cw, ch, cw * 2, &image);
    const auto* p = static_cast<const uint8_t*>(image.pixels);
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* px = p + (i / w) * image.pitch + (i % w) * 4;
      EXPECT_NEAR(px[2], c.red, tolerance) << "y=" << c.y << " half=" << halfChroma;
      EXPECT_NEAR(px[1], c.green, tolerance) << "y=" << c.y << " half=" << halfChroma;
      EXPECT_NEAR(px[0], c.blue, tolerance) << "y=" << c.y << " half=" << halfChroma;
      EXPECT_EQ(px[3], 255);
    }
    BaseImage_Release(&image);
  }
}

TEST(YuvConversionTest, LimitedRangeGreysAndClampsInBothForms) {
  InitBaseImageModule();
  const YuvCase greys[] = {
      {235, 128, 128, 254, 254, 254}, {16, 128, 128, 0, 0, 0},  {255, 128, 128, 255, 255, 255},
      {0, 128, 128, 0, 0, 0},         {126, 128, 128, 128, 128, 128},
  };
  for (const auto& c : greys) ExpectFlatConversion(c, 0);
  // Colours: both forms agree with the BT.601 constants within a step of rounding.
  const YuvCase colours[] = {{81, 90, 240, 255, 0, 0}, {145, 54, 34, 0, 255, 0}, {41, 240, 110, 0, 0, 255}};
  for (const auto& c : colours) ExpectFlatConversion(c, 2);
}

TEST(YuvConversionTest, PerPixelFormTakesTheChromaPairAtHalfTheCoordinates) {
  InitBaseImageModule();
  // Chroma of 3 x 2 pairs under a 5 x 3 picture: not half size, so every pixel looks up (x/2, y/2).
  const int w = 5, h = 3, cw = 3, ch = 2;
  std::vector<uint8_t> y(static_cast<size_t>(w * h), 126);
  std::vector<uint8_t> uv(static_cast<size_t>(cw * ch * 2), 128);
  uv[(1 * cw + 2) * 2 + 1] = 255;  // V of pair (2, 1): pixel (4, 2) turns red
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXrgb8(w, h, &image), 0);
  ConvertYuvPlanesToXrgb(y.data(), w, h, w, uv.data(), cw, ch, cw * 2, &image);
  const auto* p = static_cast<const uint8_t*>(image.pixels);
  EXPECT_EQ(p[2 * image.pitch + 4 * 4 + 2], 255);
  EXPECT_EQ(p[2 * image.pitch + 3 * 4 + 2], 128);
  EXPECT_EQ(p[1 * image.pitch + 4 * 4 + 2], 128);
  BaseImage_Release(&image);
}

}  // namespace
}  // namespace movietest
