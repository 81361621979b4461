// A Theora movie's Vorbis track plays as the movie's own sound: loaded with the movie, started,
// stopped, moved and re-pitched with the pictures.
#include <objbase.h>

#include "MovieFixture.h"
#include "Source/Library/Main/VdSound.h"
#include "tests/sound/SoundModuleStart.h"

namespace movietest {
namespace VD_UNITY_ID {

using namespace VaDed;

// Fixture for movies with sound. The suite opens COM and the sound module once, and soundStarted
// carries the result of that start to each test and to the teardown.
class MovieSoundTest : public MovieGraphTest {
 protected:
  static void SetUpTestSuite() {
    MovieGraphTest::SetUpTestSuite();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    soundStarted = vdtest::StartSoundModuleAlone() == 0;
  }
  // Undoes the setup in reverse order, ending the sound module while COM is still initialized on
  // this thread.
  static void TearDownTestSuite() {
    if (soundStarted) EndSoundModule();
    CoUninitialize();
    MovieGraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    // A fatal failure here returns before the base SetUp, and gtest then skips the test body.
    ASSERT_TRUE(soundStarted) << "the sound output did not open";
    MovieGraphTest::SetUp();
  }
  // The pictures last 10 frames / 10 fps = 1 second, so seconds above or below 1 makes the sound
  // outlast them or end early.
  static MoviePlan WithSound(double seconds) {
    MoviePlan plan;
    plan.fpsNumerator = 10;
    plan.frames = 10;
    plan.sound = true;
    plan.soundSeconds = seconds;
    return plan;
  }
  static inline bool soundStarted = false;
};

TEST_F(MovieSoundTest, TheSoundTrackFollowsPlayPauseSeekAndRate) {
  const int graph = LoadMovie(WithSound(-1));
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_NE(m->SoundHandle, -1);
  EXPECT_NEAR(m->SoundTimeMs, 1000, 30);
  EXPECT_EQ(m->TotalTimeMs, 1000);
  EXPECT_EQ(m->SoundFrequency, 22050);
  EXPECT_EQ(IsSoundHandlePlaying(m->SoundHandle), 0);
  Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_EQ(IsSoundHandlePlaying(m->SoundHandle), 1);
  Gfx_GraphMovieSetRate(graph, 1.5);
  // 22050 Hz * 1.5 = 33075 Hz: the rate changes the pitch too.
  EXPECT_EQ(GetSoundHandleFrequency(m->SoundHandle), 33075);
  Gfx_GraphMovieSeek(graph, 500);
  EXPECT_EQ(IsSoundHandlePlaying(m->SoundHandle), 1);
  EXPECT_NEAR(GetSoundHandleCurrentTime(m->SoundHandle), 500, 60);
  Gfx_GraphMoviePause(graph, 0);
  EXPECT_EQ(IsSoundHandlePlaying(m->SoundHandle), 0);
  // Deleting the graph deletes the movie and its sound.
  const int sound = m->SoundHandle;
  Gfx_DeleteGraph(graph);
  // -1 tells a deleted sound from a merely stopped one, which gives 0.
  EXPECT_EQ(IsSoundHandlePlaying(sound), -1);
}

TEST_F(MovieSoundTest, AOnceMovieHoldsItsLastFrameUntilALongerSoundEnds) {
  const int graph = LoadMovie(WithSound(1.6));
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_EQ(m->SoundLonger, 1);
  Gfx_GraphMoviePlay(graph, 1, 0);
  // 1.2 s lies past the 1.0 s of pictures but within the 1.6 s of sound.
  SetClock(graph, 1200000);
  DrawnGrey(graph);
  DrawnGrey(graph);
  EXPECT_EQ(GetTheoraCurrentFrame(m->Decoder), 9);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 1) << "the sound still plays";
  // Stopping the sound by hand stands in for its end; the next draw then ends the movie.
  StopSoundHandle(m->SoundHandle, nullptr);
  DrawnGrey(graph);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
}

TEST_F(MovieSoundTest, AShorterSoundStartsAgainWhenALoopingMovieWraps) {
  const int graph = LoadMovie(WithSound(0.5));
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_EQ(m->SoundLonger, 0);
  Gfx_GraphMoviePlay(graph, 3, 0);
  SetClock(graph, 900000);
  DrawnGrey(graph);
  // Silenced before the wrap, so that a sound playing afterwards can only have been restarted by
  // it.
  StopSoundHandle(m->SoundHandle, nullptr);
  // 1.05 s is 0.05 s into the second pass, so frame 0 shows again.
  SetClock(graph, 1050000);
  EXPECT_NEAR(DrawnGrey(graph), GreyOf(FrameLuma(0, 10)), kGreyTolerance);
  EXPECT_EQ(IsSoundHandlePlaying(m->SoundHandle), 1);
  EXPECT_LT(GetSoundHandleCurrentTime(m->SoundHandle), 100);
}

}  // namespace
}  // namespace movietest
