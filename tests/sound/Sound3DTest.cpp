// 3-D buffers on the software path: the distance fade, the listener's cone and the side pan,
// their level in ApplyBufferVolume, and when a change is carried over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "VdSound.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// A software 3-D buffer and the module's listener at the origin looking along +z; the output
// state is put back afterwards for the other suites.
class Buffer3D : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals are saved before anything is changed, because TearDown restores from these
    // copies.
    savedMixing_ = SoundOutput.SoftwareMixing;
    savedModule_ = SoundModule;
    // Set ahead of CreateBuffer, so that the buffer is made on the software path.
    SoundOutput.SoftwareMixing = 1;
    // The cone holds the inner angle (5/6 pi), the outer angle (11/6 pi), then the volume inside
    // and the volume outside.
    const float front[3] = {0, 0, 1}, right[3] = {1, 0, 0}, cone[4] = {2.6179941f, 5.7595868f, 1.0f, 0.75f};
    std::memset(SoundModule.ListenerPosition, 0, sizeof SoundModule.ListenerPosition);
    std::memcpy(SoundModule.ListenerFront, front, sizeof front);
    std::memcpy(SoundModule.ListenerRight, right, sizeof right);
    std::memcpy(SoundModule.ListenerCone, cone, sizeof cone);
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    // The final 1 asks for a 3-D buffer; PlainAndInvalidBuffersAreRefused passes 0 there to get a
    // plain one.
    ASSERT_EQ(CreateBuffer(&buffer_, 400, &format, nullptr, 1, 0, 1), 0);
  }
  void TearDown() override {
    // One test raises this flag by hand without starting any output, so it is lowered again before
    // the buffer is destroyed.
    buffer_.Playing = 0;
    DestroyBuffer(&buffer_);
    SoundOutput.SoftwareMixing = savedMixing_;
    // Only the fields SetUp overwrote are put back; copying the whole snapshot would also undo any
    // other change to SoundModule since then.
    std::memcpy(SoundModule.ListenerPosition, savedModule_.ListenerPosition, sizeof savedModule_.ListenerPosition);
    std::memcpy(SoundModule.ListenerFront, savedModule_.ListenerFront, sizeof savedModule_.ListenerFront);
    std::memcpy(SoundModule.ListenerRight, savedModule_.ListenerRight, sizeof savedModule_.ListenerRight);
    std::memcpy(SoundModule.ListenerCone, savedModule_.ListenerCone, sizeof savedModule_.ListenerCone);
  }
  SoundBufferRecord buffer_{};
  int savedMixing_ = 0;
  SoundModuleState savedModule_;
};

TEST_F(Buffer3D, CreationGivesTheDefaultPlacement) {
  EXPECT_EQ(buffer_.Is3D, 1);
  EXPECT_FLOAT_EQ(buffer_.Radius3D, 14.0f);
  EXPECT_FLOAT_EQ(buffer_.InnerRadius3D, 2.0f);
  EXPECT_FLOAT_EQ(buffer_.Front3D[2], 1.0f);
  EXPECT_FLOAT_EQ(buffer_.Top3D[1], 1.0f);
  // A new buffer starts out marked, so its first refresh computes the placement even without a
  // move.
  EXPECT_EQ(buffer_.Params3DDirty, 1);
}

TEST_F(Buffer3D, PlacementGivesFadeConeAndPan) {
  struct Case {
    float x, y, z;
    float volume, pan;
    const char* what;
  };
  // The cone runs from 1.0 inside 5/6 pi to 0.75 outside 11/6 pi; a source straight to the side
  // is at the angle pi, 1/6 of the way: 1 - 0.25 / 6.
  const float side = 1.0f - 0.25f / 6.0f;
  // The volume is (1 - distance / 14) times the cone factor, and the pan is the share of the
  // direction along the listener's right, held to 0.8 either way. For (3, 0, 4) the distance is 5,
  // which gives 1 - 5/14 and a pan of 3/5.
  const Case cases[] = {
      {0, 0, 0, side, 0.0f, "at the listener: full distance factor, no direction, angle pi"},
      {0, 0, 7, 0.5f, 0.0f, "half the radius straight ahead"},
      {0, 0, 14, 0.0f, 0.0f, "exactly at the radius"},
      {0, 0, 20, 0.0f, 0.0f, "beyond the radius"},
      {7, 0, 0, 0.5f * side, 0.8f, "to the right: the pan stops at 0.8"},
      {-7, 0, 0, 0.5f * side, -0.8f, "to the left"},
      {0, 0, -7, 0.5f * 0.75f, 0.0f, "behind: the outer cone volume"},
      {3, 0, 4, 1.0f - 5.0f / 14.0f, 0.6f, "ahead and to the right, inside the inner cone"},
  };
  for (const Case& c : cases) {
    const float position[3] = {c.x, c.y, c.z};
    // Written straight into the record, past Set3DBufferPosition and its dirty mark, so the
    // refresh is called with 1 to recompute regardless.
    std::memcpy(buffer_.Position3D, position, sizeof position);
    ASSERT_EQ(Refresh3DBuffer(&buffer_, 1), 0) << c.what;
    EXPECT_NEAR(buffer_.Volume3D, c.volume, 1e-5) << c.what;
    EXPECT_NEAR(buffer_.Pan3D, c.pan, 1e-6) << c.what;
  }
  // 1 - 13.99 / 14 is about 0.0007: the fade runs down to the radius without a step.
  const float inside[3] = {0, 0, 13.99f};
  std::memcpy(buffer_.Position3D, inside, sizeof inside);
  Refresh3DBuffer(&buffer_, 1);
  EXPECT_GT(buffer_.Volume3D, 0.0f) << "just inside the radius";
  EXPECT_LT(buffer_.Volume3D, 0.001f);
}

TEST_F(Buffer3D, LevelReachesTheMixerGain) {
  struct Case {
    int volumeDb;
    float volume3D, pan3D;
    int level;
    float gain;
  };
  // Levels are in hundredths of a decibel: a factor of 0.5 is 2000 * log10(0.5), about -602, and
  // is added to the buffer's own volume, so -1000 becomes -1602. A factor of 1e-7 would come to
  // -14000 and is held at -10000.
  const Case cases[] = {
      {0, 1.0f, 0.0f, 0, 1.0f},
      {0, 0.5f, 0.0f, -602, 0.5f},
      {0, 1.0f, -0.5f, -602, 0.5f},       // the left side lowers the level by 1 + pan
      {0, 1.0f, 0.5f, 0, 1.0f},           // the right side leaves it
      {-1000, 0.5f, 0.0f, -1602, 0.1585f},
      {0, 0.0f, 0.0f, -10000, 0.0f},      // silence, not minus infinity
      {0, 1e-7f, 0.0f, -10000, 0.0f},
  };
  for (const Case& c : cases) {
    // The placement results are set by hand, so this checks the level arithmetic apart from the
    // geometry.
    buffer_.VolumeDb[0] = c.volumeDb;
    buffer_.Volume3D = c.volume3D;
    buffer_.Pan3D = c.pan3D;
    EXPECT_EQ(Level3D(&buffer_), c.level) << c.volumeDb << " " << c.volume3D << " " << c.pan3D;
    ASSERT_EQ(ApplyBufferVolume(&buffer_), 0);
    EXPECT_NEAR(buffer_.Gain, c.gain, 2e-3) << c.volumeDb << " " << c.volume3D << " " << c.pan3D;
    // The 3-D pan acts through the level alone and must not show up in the buffer's own pan.
    EXPECT_FLOAT_EQ(buffer_.PanValue, 0.0f);
  }
  // The buffer's own pan still works on top of the 3-D level.
  buffer_.VolumeDb[0] = 0;
  buffer_.Volume3D = 1.0f;
  buffer_.Pan3D = 0.0f;
  ASSERT_EQ(SetBufferPan(&buffer_, 600), 0);
  // 600 is 6 dB, so the quieter side is at 10^(-600/2000), about 0.501, and the pan value is about
  // 0.499.
  EXPECT_NEAR(buffer_.PanValue, 1.0f - std::pow(10.0f, -0.3f), 1e-4);
}

TEST_F(Buffer3D, SmallMovesAreIgnoredAndPlayingBuffersFollowAtOnce) {
  // Clears the mark left by creation; otherwise the check after the tiny move could not tell
  // whether that move had set it.
  ASSERT_EQ(Refresh3DBuffer(&buffer_, 0), 0);
  EXPECT_EQ(buffer_.Params3DDirty, 0);
  const float tiny[3] = {0.0009f, -0.0009f, 0.0005f};
  EXPECT_EQ(Set3DBufferPosition(&buffer_, tiny), 0);
  EXPECT_EQ(buffer_.Params3DDirty, 0) << "a move below 0.001 in every axis changes nothing";
  EXPECT_FLOAT_EQ(buffer_.Position3D[0], 0.0f);

  const float ahead[3] = {0, 0, 7};
  EXPECT_EQ(Set3DBufferPosition(&buffer_, ahead), 0);
  EXPECT_EQ(buffer_.Params3DDirty, 1) << "a stopped buffer waits for its refresh";
  EXPECT_NEAR(buffer_.Volume3D, 1.0f - 0.25f / 6.0f, 1e-5) << "still the old placement";

  // Only the flag is raised, which is enough for the setters to refresh at once instead of leaving
  // the mark.
  buffer_.Playing = 1;
  const float close[3] = {0, 0, 3.5f};
  EXPECT_EQ(Set3DBufferPosition(&buffer_, close), 0);
  EXPECT_EQ(buffer_.Params3DDirty, 0);
  // 3.5 of a radius of 14 leaves 0.75; with the radius cut to 7 the same distance leaves 0.5.
  EXPECT_NEAR(buffer_.Volume3D, 0.75f, 1e-5);
  EXPECT_EQ(Set3DBufferRadius(&buffer_, 7.0f), 0);
  EXPECT_NEAR(buffer_.Volume3D, 0.5f, 1e-5) << "the radius change is applied while playing";
  const float velocity[3] = {1, 2, 3};
  EXPECT_EQ(Set3DBufferVelocity(&buffer_, velocity), 0);
  EXPECT_FLOAT_EQ(buffer_.Velocity3D[2], 3.0f);
}

TEST_F(Buffer3D, PlainAndInvalidBuffersAreRefused) {
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  SoundBufferRecord plain{};
  ASSERT_EQ(CreateBuffer(&plain, 400, &format, nullptr, 1, 0, 0), 0);
  const float v[3] = {1, 1, 1};
  EXPECT_EQ(Set3DBufferPosition(&plain, v), -1);
  EXPECT_EQ(Set3DBufferVelocity(&plain, v), -1);
  EXPECT_EQ(Set3DBufferRadius(&plain, 3.0f), -1);
  EXPECT_EQ(Refresh3DBuffer(&plain, 1), -1);
  // This buffer is local to the test, so TearDown does not destroy it.
  DestroyBuffer(&plain);

  SoundBufferRecord unmade{};
  // With the 3-D flag set, the refresh below is refused because the buffer was never created, not
  // because it is plain.
  unmade.Is3D = 1;
  EXPECT_EQ(Set3DBufferPosition(&unmade, v), 0) << "a record not made yet is only stored into";
  EXPECT_FLOAT_EQ(unmade.Position3D[1], 1.0f);
  EXPECT_EQ(Refresh3DBuffer(&unmade, 1), -1);
}

}  // namespace
