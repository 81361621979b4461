// Movie graphs on a software screen: a graph loaded from a Theora file shows the frame of the
// movie's clock on every draw, loops or ends, pauses by the user and by the system, seeks and
// changes rate; the graph's movie operations forward to its movie.
#include "MovieFixture.h"
#include "Source/Library/Main/VdGraphFilter.h"
#include "Source/Library/Main/VdGraphicsStart.h"

namespace movietest {
namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int64_t kFrameUs = 100000;  // the movies here run at 10 frames per second

MoviePlan TenFrames() {
  MoviePlan plan;
  plan.fpsNumerator = 10;
  plan.frames = 10;
  return plan;
}

int ExpectedGrey(int frame) { return GreyOf(FrameLuma(frame, 10)); }

TEST_F(MovieGraphTest, AMovieFileBecomesAGraphOfItsPictureSize) {
  MoviePlan plan = TenFrames();
  plan.width = 40;
  plan.height = 30;
  const int graph = LoadMovie(plan);
  ASSERT_GT(graph, 0);
  int w = 0, h = 0;
  Gfx_GetGraphSize(graph, &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(Gfx_GraphMovieFrameCount(graph), 10);
  EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), 100000);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
  // Before it plays, a draw shows the first frame.
  EXPECT_NEAR(DrawnGrey(graph), ExpectedGrey(0), kGreyTolerance);
  EXPECT_EQ(GetMovieRecord(MovieOf(graph))->FrameShown, 1);
}

TEST_F(MovieGraphTest, FrameTimeOfThirtyFramesPerSecond) {
  MoviePlan plan;
  plan.frames = 3;
  const int graph = LoadMovie(plan);
  ASSERT_GT(graph, 0);
  EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), 33333);
  EXPECT_EQ(GetMovieRecord(MovieOf(graph))->TotalTimeMs, 100);
}

// Tell is the shown frame's time however long the movie: frame 3,000,000 at 10 frames a second
// (83 hours) is 300,000,000 ms, whose frame x 1000 no longer fits 32 bits.
TEST_F(MovieGraphTest, TellOfAVeryLongMovieIsItsFramesTime) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_EQ(m->Stopped, 1) << "the clock does not move a movie that was never played";
  const int32_t kept = m->Decoder->CurrentFrame;
  m->Decoder->CurrentFrame = 3000000;
  EXPECT_EQ(TellMovieHandle(MovieOf(graph)), 300000000);
  m->Decoder->CurrentFrame = kept;
  Gfx_DeleteGraph(graph);
}

TEST_F(MovieGraphTest, EachDrawShowsTheFrameOfTheClock) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_GraphMoviePlay(graph, 1, 0), 0);
  for (int frame : {0, 3, 4, 8, 2, 9}) {
    SetClock(graph, frame * kFrameUs + kFrameUs / 2);
    if (frame < GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder))
      Gfx_GraphMovieSeek(graph, frame * 100);  // a non-looping clock does not run back by itself
    SetClock(graph, frame * kFrameUs + kFrameUs / 2);
    EXPECT_NEAR(DrawnGrey(graph), ExpectedGrey(frame), kGreyTolerance) << "frame " << frame;
    EXPECT_EQ(Gfx_GraphMovieTell(graph), frame * 100);
  }
}

TEST_F(MovieGraphTest, OnTheRealClockADrawShowsTheFrameOfTheTimeWithinOneFrame) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  const uint64_t started = GetMicrosecondCount();
  Gfx_GraphMoviePlay(graph, 3, 0);
  const uint64_t playing = GetMicrosecondCount();
  for (int sleep : {130, 250, 380, 460}) {
    Sleep(static_cast<DWORD>(sleep));
    const uint64_t before = GetMicrosecondCount();
    const int grey = DrawnGrey(graph);
    const uint64_t after = GetMicrosecondCount();
    const int earliest = static_cast<int>((before - playing) / kFrameUs) % 10;
    const int latest = static_cast<int>((after - started) / kFrameUs) % 10;
    const int shown = GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder);
    EXPECT_TRUE(shown == earliest || shown == latest) << shown << " not in " << earliest << ".." << latest;
    EXPECT_NEAR(grey, ExpectedGrey(shown), kGreyTolerance);
  }
}

TEST_F(MovieGraphTest, ALoopingMovieWrapsAndAOnceMovieEndsOnItsLastFrame) {
  struct Case {
    int playType;
    int64_t clockUs;
    int frame;
    int playing;
  } cases[] = {
      {3, 13 * kFrameUs + kFrameUs / 2, 3, 1},
      {3, 29 * kFrameUs + kFrameUs / 2, 9, 1},
      {1, 13 * kFrameUs + kFrameUs / 2, 9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.playType);
    const int graph = LoadMovie(TenFrames(), "loop" + std::to_string(c.clockUs) + ".ogv");
    ASSERT_GT(graph, 0);
    Gfx_GraphMoviePlay(graph, c.playType, 0);
    SetClock(graph, c.clockUs);
    EXPECT_NEAR(DrawnGrey(graph), ExpectedGrey(c.frame), kGreyTolerance);
    // The end is seen once the last frame is shown and the clock steps again.
    DrawnGrey(graph);
    EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), c.playing);
    Gfx_DeleteGraph(graph);
  }
}

TEST_F(MovieGraphTest, AFilterRunOnAMovieGraphTakesTheFrameOfTheClock) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  GraphCreateParams params;
  Gfx_FillCreateParamsFromDefaults(&params);
  const int copy = Gfx_MakeGraphAsync(&params, 64, 48, 0, 0, 0, 0, nullptr);
  ASSERT_GT(copy, 0);
  Gfx_GraphMoviePlay(graph, 1, 0);
  SetClock(graph, 6 * kFrameUs + kFrameUs / 2);
  // Inverting the movie graph into another: the source is the frame of the present time.
  ASSERT_EQ(ApplyGraphFilterTo(graph, copy, 6, 0), 0);
  EXPECT_EQ(GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder), 6);
  EXPECT_NEAR(DrawnGrey(copy), 255 - ExpectedGrey(6), kGreyTolerance);
  // As the blend graph of a blend run: normal at full ratio over a black graph gives the frame of
  // the present time (254/255 of it).
  const int black = Gfx_MakeGraphAsync(&params, 64, 48, 0, 0, 0, 0, nullptr);
  ASSERT_GT(black, 0);
  Gfx_FillGraph(black, 0, 0, 0, 255);
  SetClock(graph, 8 * kFrameUs + kFrameUs / 2);
  ASSERT_EQ(RunGraphFilter(1, black, graph, copy, 255, 0, 0, 0, 64, 48, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder), 8);
  EXPECT_NEAR(DrawnGrey(copy), ExpectedGrey(8) * 254 / 255, kGreyTolerance);
}

// A polygon list textured with a movie graph takes the frame of the clock too, even where
// nothing of it can be drawn.
TEST_F(MovieGraphTest, APolygonListOnAMovieGraphTakesTheFrameOfTheClock) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  Gfx_GraphMoviePlay(graph, 1, 0);
  SetClock(graph, 5 * kFrameUs + kFrameUs / 2);
  GfxVertex2D triangle[3] = {};
  EXPECT_EQ(Gfx_DrawPolygonList2D(triangle, 1, 0, graph, 0), 0);
  EXPECT_EQ(GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder), 5);
}

TEST_F(MovieGraphTest, PlayRateScalesTheClock) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  Gfx_GraphMoviePlay(graph, 1, 0);
  for (double rate : {2.0, 0.5, 1.0}) {
    SCOPED_TRACE(rate);
    Gfx_GraphMovieSetRate(graph, rate);
    m->ElapsedUs = 0;
    m->ClockStamp = static_cast<int64_t>(GetMicrosecondCount()) - 100000;
    UpdateMovieFrame(MovieOf(graph), 0);
    const double real = 100000;
    EXPECT_GE(m->ElapsedUs, static_cast<int64_t>(real * rate));
    EXPECT_LT(m->ElapsedUs, static_cast<int64_t>((real + 50000) * rate));
  }
}

TEST_F(MovieGraphTest, UserAndSystemPausesAndTheResumeFlag) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  const int movie = MovieOf(graph);
  MovieHandleRecord* m = GetMovieRecord(movie);
  Gfx_GraphMoviePlay(graph, 3, 0);
  EXPECT_EQ(m->Stopped, 0);
  // Playing again while running changes nothing, not even the play type.
  Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_EQ(m->PlayType, 3);

  Gfx_GraphMoviePause(graph, 0);
  EXPECT_EQ(m->Stopped, 1);
  EXPECT_EQ(m->Playing, 0);
  Gfx_GraphMoviePlay(graph, -1, 1);  // a resume after a user pause does nothing
  EXPECT_EQ(m->Stopped, 1);

  Gfx_GraphMoviePlay(graph, -1, 0);
  Gfx_GraphMoviePause(graph, 1);  // a system pause keeps Playing
  EXPECT_EQ(m->Stopped, 1);
  EXPECT_EQ(m->Playing, 1);
  Gfx_GraphMoviePlay(graph, -1, 1);
  EXPECT_EQ(m->Stopped, 0);
  EXPECT_EQ(m->PlayType, 3);

  // Deactivation stops every running movie and activation restarts it; a user-paused one stays.
  const int other = LoadMovie(TenFrames(), "other.ogv");
  MovieHandleRecord* o = GetMovieRecord(MovieOf(other));
  EXPECT_EQ(PauseAllMoviesForDeactivation(), 0);
  EXPECT_EQ(m->Stopped, 1);
  EXPECT_EQ(m->Playing, 1);
  EXPECT_EQ(o->Stopped, 1);
  EXPECT_EQ(ResumeMoviesAfterActivation(), 0);
  EXPECT_EQ(m->Stopped, 0);
  EXPECT_EQ(o->Stopped, 1);
  EXPECT_EQ(o->Playing, 0);
}

TEST_F(MovieGraphTest, SeekSelectsTheFrameOfTheTimeAndRefusesTheEnd) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  struct Case {
    int ms, result, frame;
  } cases[] = {{450, 0, 4}, {0, 0, 0}, {999, 0, 9}, {1000, -1, 9}, {5000, -1, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(Gfx_GraphMovieSeek(graph, c.ms), c.result);
    EXPECT_EQ(GetTheoraCurrentFrame(GetMovieRecord(MovieOf(graph))->Decoder), c.frame);
    EXPECT_NEAR(DrawnGrey(graph), ExpectedGrey(c.frame), kGreyTolerance);
  }
}

TEST_F(MovieGraphTest, GraphOperationsOnGraphsWithoutAMovieAndOnDeletedGraphs) {
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXrgb8(8, 8, &image), 0);
  const int plain = Gfx_CreateGraphFromImageDefault(&image);
  BaseImage_Release(&image);
  ASSERT_GT(plain, 0);
  const int movie = LoadMovie(TenFrames());
  ASSERT_GT(movie, 0);
  const int movieHandle = MovieOf(movie);
  Gfx_DeleteGraph(movie);
  EXPECT_EQ(GetMovieRecord(movieHandle), nullptr) << "the movie goes with its graph";
  for (const auto& [graph, expected] : {std::pair{plain, 0}, std::pair{movie, -1}}) {
    SCOPED_TRACE(graph);
    EXPECT_EQ(Gfx_GraphMoviePlay(graph, 1, 0), expected);
    EXPECT_EQ(Gfx_GraphMoviePause(graph, 0), expected);
    EXPECT_EQ(Gfx_GraphMovieSeek(graph, 10), expected);
    EXPECT_EQ(Gfx_GraphMovieTell(graph), expected);
    EXPECT_EQ(Gfx_GraphMovieSetVolume(5000, graph), expected);
    EXPECT_EQ(Gfx_GraphMovieSetRate(graph, 2.0), expected);
    EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), expected);
    EXPECT_EQ(Gfx_GraphMovieFrameCount(graph), expected);
    EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), expected);
  }
}

TEST_F(MovieGraphTest, AMovieFromMemoryPlaysAfterTheCallerFreedItsImage) {
  auto bytes = std::make_unique<std::vector<uint8_t>>(WriteTheoraMovie(TenFrames()));
  const int graph = Gfx_CreateGraphFromMemory(bytes->data(), static_cast<int>(bytes->size()), nullptr, 0, 1, 0);
  std::fill(bytes->begin(), bytes->end(), 0);
  bytes.reset();
  ASSERT_GT(graph, 0);
  Gfx_GraphMovieSeek(graph, 600);
  EXPECT_NEAR(DrawnGrey(graph), ExpectedGrey(6), kGreyTolerance);
  // Data that is neither an image nor a Theora movie makes no graph.
  std::vector<uint8_t> junk(64, 7);
  EXPECT_EQ(Gfx_CreateGraphFromMemory(junk.data(), 64, nullptr, 0, 1, 0), -1);
  EXPECT_EQ(Gfx_LoadGraphFile(WriteFile("junk.ogv", junk).c_str(), 0), -1);
}

TEST_F(MovieGraphTest, MovieHandlesRefuseBadHandles) {
  const int graph = LoadMovie(TenFrames());
  ASSERT_GT(graph, 0);
  const int bad[] = {-1, 0, graph, MovieOf(graph) + 1};
  for (int handle : bad) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(GetMovieRecord(handle), nullptr);
    EXPECT_EQ(PlayMovieHandle(handle, 1, 0), -1);
    EXPECT_EQ(UpdateMovieFrame(handle, 0), -1);
    EXPECT_EQ(CountMovieFrames(handle), -1);
  }
}

}  // namespace
}  // namespace movietest
