// Movies the Theora player does not take go to the platform: an uncompressed AVI is read by the
// Media Foundation source reader as IYUV frames, converted top-down into the graph, and driven
// by the movie's own clock.
#include <objbase.h>
#include <control.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "AviFixture.h"
#include "KeptFixture.h"
#include "library/LogCapture.h"
#include "MovieFixture.h"
#include "Source/Library/Main/VdArchive_.h"
#include "Source/Library/Main/VdChar.h"
#include "Source/Library/Main/VdMoviePlatform.h"
#include "Source/Library/Main/Windows/VdMovieRenderer.h"
#include "Source/Library/Main/Windows/VdSoundConvertPlatform.h"
#include "Source/Library/Main/Windows/VdWinAPI.h"
#include "VdYuvFrame.h"
#include "tools/archive-tool/ArchiveWriter.h"

namespace movietest {
namespace VD_UNITY_ID {

using namespace VaDed;

int AviGrey(int frame) { return 40 + frame * 20; }

class PlatformMovieTest : public MovieGraphTest {
 protected:
  // Whether Media Foundation plays the graph's movie: it takes only a video type that states its
  // pixel aspect and accepts the planar output type asked of it, which this platform's reader
  // does not do for the test AVIs (they then play through DirectShow).
  static bool PlayedByMediaFoundation(int graph) {
    MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
    return m && m->MfReader;
  }
  // The platform's media frameworks are COM objects: the thread enters an apartment first, as the
  // program's window thread does.
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MovieGraphTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    MovieGraphTest::TearDownTestSuite();
    EXPECT_EQ(MediaFoundationStarted, 0) << "the module end shuts Media Foundation down";
    CoUninitialize();
  }
  int LoadAvi(const std::string& name = "movie.avi") {
    return Gfx_LoadGraphFile(WriteFile(name, AviWriter::Write(64, 48, 10, 10, AviGrey)).c_str(), 0);
  }
  // Green of a pixel of the drawn graph.
  static int DrawnAt(int graph, int x, int y) {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    return (Gfx_ReadPixel(x, y) >> 8) & 0xFF;
  }
};

constexpr int kAviTolerance = 4;

// A Media Foundation whose start fails, and a count of the files read through its source reader.
struct MediaFoundationStubs {
  static HRESULT WINAPI FailingStartup(ULONG, DWORD) {
    ++starts;
    return E_FAIL;
  }
  static HRESULT WINAPI CountedReader(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader) {
    ++readers;
    return real(url, attributes, reader);
  }
  static HRESULT WINAPI CountedShutdown() {
    ++shutdowns;
    return E_FAIL;
  }
  static inline int starts = 0, readers = 0, shutdowns = 0;
  static inline decltype(WinApi.MFCreateSourceReaderFromURLFunc) real = nullptr;
};

// A disk that takes only half of each write.
struct HalfWrites {
  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    return real(file, data, bytes / 2, written, overlapped);
  }
  static inline decltype(WinApi.WriteFileFunc) real = nullptr;
};

TEST_F(PlatformMovieTest, AnAviPlaysThroughMediaFoundationTopDown) {
  const int graph = LoadAvi();
  ASSERT_GT(graph, 0);
  if (!PlayedByMediaFoundation(graph)) {
    Gfx_DeleteGraph(graph);
    GTEST_SKIP() << "Media Foundation does not take the AVI here";
  }
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->IsTheora, 0);
  EXPECT_EQ(MediaFoundationStarted, 1);
  EXPECT_EQ(Gfx_GraphMovieFrameCount(graph), 10);
  EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), 100000);
  int w = 0, h = 0;
  Gfx_GetGraphSize(graph, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_NEAR(DrawnAt(graph, 4, 4), AviGrey(0), kAviTolerance);
  EXPECT_NEAR(DrawnAt(graph, 4, 44), 255, kAviTolerance) << "the lower half stays below";
  for (int frame : {5, 2, 9}) {
    ASSERT_EQ(Gfx_GraphMovieSeek(graph, frame * 100), 0);
    EXPECT_NEAR(DrawnAt(graph, 4, 4), AviGrey(frame), kAviTolerance) << "frame " << frame;
    EXPECT_EQ(Gfx_GraphMovieTell(graph), frame * 100);
  }
  EXPECT_EQ(Gfx_GraphMovieSeek(graph, 1000), -1) << "at or past the frame count";
}

TEST_F(PlatformMovieTest, TheClockAdvancesWrapsAndEnds) {
  const int graph = LoadAvi();
  ASSERT_GT(graph, 0);
  if (!PlayedByMediaFoundation(graph)) {
    Gfx_DeleteGraph(graph);
    GTEST_SKIP() << "Media Foundation does not take the AVI here";
  }
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  Gfx_GraphMoviePlay(graph, 3, 0);
  m->MfElapsedUs = 350000;
  m->MfClockStamp = static_cast<int64_t>(GetMicrosecondCount());
  EXPECT_NEAR(DrawnAt(graph, 4, 4), AviGrey(3), kAviTolerance);
  m->MfElapsedUs = 1150000;  // a loop wraps back to frame 1 through a seek
  m->MfClockStamp = static_cast<int64_t>(GetMicrosecondCount());
  EXPECT_NEAR(DrawnAt(graph, 4, 4), AviGrey(1), kAviTolerance);
  EXPECT_EQ(m->MfCurrentFrame, 1);
  Gfx_GraphMoviePause(graph, 0);
  Gfx_GraphMoviePlay(graph, 1, 0);
  m->MfElapsedUs = 2500000;  // played once: the last frame, then the end
  m->MfClockStamp = static_cast<int64_t>(GetMicrosecondCount());
  EXPECT_NEAR(DrawnAt(graph, 4, 4), AviGrey(9), kAviTolerance);
  DrawnAt(graph, 4, 4);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
}

// Draws the graph until pixel (4, 4) shows the grey wanted (within the tolerance) or two seconds
// pass: the graph delivers its frames on its own threads. Returns the last grey seen.
int DrawnWhenDelivered(int graph, int wanted) {
  int grey = -1;
  for (int i = 0; i < 200; ++i) {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    grey = (Gfx_ReadPixel(4, 4) >> 8) & 0xFF;
    if (grey >= wanted - kAviTolerance && grey <= wanted + kAviTolerance) break;
    Sleep(10);
  }
  return grey;
}

// With Media Foundation switched off the file goes to a filter graph rendering into the library's
// renderer; the graph's own clock moves the picture and positions it.
TEST_F(PlatformMovieTest, WithMediaFoundationOffAnAviPlaysThroughDirectShow) {
  PlatformMovieSettings.MediaFoundationOff = 1;
  const int graph = LoadAvi();
  PlatformMovieSettings.MediaFoundationOff = 0;
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_NE(m, nullptr);
  auto* d = m;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->MfReader, nullptr);
  ASSERT_NE(d->DsGraph, nullptr);
  int w = 0, h = 0;
  Gfx_GetGraphSize(graph, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // A graph that cannot count in frames (as here) gives no count, and the frame time falls back to
  // 60 a second instead of dividing by 0.
  if (Gfx_GraphMovieFrameCount(graph) == 0) {
    EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), 16666);
  } else {
    EXPECT_EQ(Gfx_GraphMovieFrameCount(graph), 10);
    EXPECT_EQ(Gfx_GraphMovieFrameTime(graph), 100000);
  }
  Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(2)), AviGrey(2), kAviTolerance);
  EXPECT_NEAR(DrawnAt(graph, 4, 44), 255, kAviTolerance) << "frames come out top-down";
  // The graph's clock moves on by itself: later frames replace the first.
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(6)), AviGrey(6), kAviTolerance);
  EXPECT_GE(Gfx_GraphMovieTell(graph), 600);
  // A seek back while paused moves the graph's position; playing on shows the earlier frames.
  Gfx_GraphMoviePause(graph, 0);
  // Paused, the graph's position stands still: Tell gives it to the millisecond, not the start of
  // the picture on show.
  LONGLONG position = -1;
  ASSERT_EQ(d->DsSeeking->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(Gfx_GraphMovieTell(graph), static_cast<int>(position / 10000));
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 200), 0);
  EXPECT_EQ(Gfx_GraphMovieTell(graph), 200);
  Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(3)), AviGrey(3), kAviTolerance);
  // Played once to its stop position: the update pauses the graph and the movie stops.
  for (int i = 0; i < 300 && Gfx_GraphMovieIsPlaying(graph) == 1; ++i) {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    Sleep(10);
  }
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
  EXPECT_GE(Gfx_GraphMovieTell(graph), 1000);
  // A graph without a sound or a seeking interface takes a volume and a rate all the same.
  IBasicAudio* audio = d->DsAudio;
  IMediaSeeking* seeking = d->DsSeeking;
  d->DsAudio = nullptr;
  d->DsSeeking = nullptr;
  EXPECT_EQ(Gfx_GraphMovieSetVolume(5000, graph), 0);
  EXPECT_EQ(Gfx_GraphMovieSetRate(graph, 1.5), 0);
  d->DsAudio = audio;
  d->DsSeeking = seeking;
  Gfx_DeleteGraph(graph);
}

// The frame a drawn grey stands for (-1 for none).
int AviFrameOf(int grey) {
  for (int frame = 0; frame < 10; ++frame)
    if (grey >= AviGrey(frame) - kAviTolerance && grey <= AviGrey(frame) + kAviTolerance) return frame;
  return -1;
}

// A video stream whose type states no pixel aspect is not played through Media Foundation: the
// DirectShow graph takes the file and shows its frames.
TEST_F(PlatformMovieTest, AnAviWithoutAPixelAspectPlaysThroughDirectShow) {
  const int graph = LoadAvi();
  ASSERT_GT(graph, 0);
  auto* d = GetMovieRecord(MovieOf(graph));
  ASSERT_NE(d, nullptr);
  IMFMediaType* native = nullptr;
  bool statesAspect = false;
  if (d->MfReader && SUCCEEDED(d->MfReader->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0,
                                                            &native))) {
    UINT64 aspect = 0;
    statesAspect = SUCCEEDED(native->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect));
    native->Release();
  }
  if (d->MfReader) GTEST_SKIP() << "this platform's reader took the file" << (statesAspect ? " with a pixel aspect" : "");
  EXPECT_NE(d->DsGraph, nullptr);
  Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(2)), AviGrey(2), kAviTolerance);
  Gfx_DeleteGraph(graph);
}

// Draws the graph until the movie stops (at most three seconds), noting every frame shown in turn
// after the one on show at the call (that one stands before a seek), and how far Tell stood from
// the picture at each draw: at most `ahead` ms after the shown frame's time, `behind` ms before.
struct PlayedFrames {
  std::vector<int> shown;
  int ahead = 0, behind = 0;
};
PlayedFrames FramesUntilStopped(int graph) {
  PlayedFrames played;
  std::vector<int>& shown = played.shown;
  Gfx_DrawGraphAt(0, 0, graph, 0);
  const int before = AviFrameOf((Gfx_ReadPixel(4, 4) >> 8) & 0xFF);
  for (int i = 0; i < 600 && Gfx_GraphMovieIsPlaying(graph) == 1; ++i) {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    const int frame = AviFrameOf((Gfx_ReadPixel(4, 4) >> 8) & 0xFF);
    if (shown.empty() && frame == before) {
      Sleep(5);
      continue;
    }
    if (frame >= 0 && (shown.empty() || shown.back() != frame)) shown.push_back(frame);
    const int tell = Gfx_GraphMovieTell(graph);
    if (frame >= 0) {
      played.ahead = std::max(played.ahead, tell - frame * 100);
      played.behind = std::max(played.behind, frame * 100 - tell);
    }
    Sleep(5);
  }
  return played;
}

// Tell is the graph's position, which may run ahead of the picture but never falls behind it.
void ExpectTellFollowedThePicture(const PlayedFrames& played) {
  EXPECT_EQ(played.behind, 0) << "Tell fell behind the picture";
}

// The graph's own position runs ahead of the picture (its start delay, and after a seek the wait for
// the first frame from there): a movie sought forward still shows its last frames before it stops,
// and Tell, the graph's position, is never behind the picture.
TEST_F(PlatformMovieTest, WithMediaFoundationOffASoughtMovieShowsItsLastFramesBeforeItStops) {
  PlatformMovieSettings.MediaFoundationOff = 1;
  const int graph = LoadAvi();
  PlatformMovieSettings.MediaFoundationOff = 0;
  ASSERT_GT(graph, 0);
  Gfx_GraphMoviePlay(graph, 1, 0);
  ASSERT_NEAR(DrawnWhenDelivered(graph, AviGrey(0)), AviGrey(0), kAviTolerance);
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 700), 0);
  // The graph runs on from the sought position while the test reads it.
  const int tell = Gfx_GraphMovieTell(graph);
  EXPECT_GE(tell, 700) << "a seek moves Tell at once";
  EXPECT_LT(tell, 800) << "a seek moves Tell at once";
  const PlayedFrames played = FramesUntilStopped(graph);
  EXPECT_EQ(played.shown, (std::vector<int>{7, 8, 9}));
  ExpectTellFollowedThePicture(played);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
  EXPECT_NEAR(DrawnGrey(graph), AviGrey(9), kAviTolerance) << "the last frame stays";
  EXPECT_GE(Gfx_GraphMovieTell(graph), 1000) << "at the end the graph stands at or past its stop position";

  // A seek after the end plays on from there; Tell is what the graph reports.
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 800), 0);
  {
    auto* d = GetMovieRecord(MovieOf(graph));
    LONGLONG position = -1;
    ASSERT_EQ(d->DsSeeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(Gfx_GraphMovieTell(graph), static_cast<int>(position / 10000));
  }
  Gfx_GraphMoviePlay(graph, 1, 0);
  const PlayedFrames again = FramesUntilStopped(graph);
  EXPECT_EQ(again.shown, (std::vector<int>{8, 9}));
  ExpectTellFollowedThePicture(again);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);

  // A looping movie starts again from its first frame once the last one shows.
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 800), 0);
  Gfx_GraphMoviePlay(graph, 3, 0);
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(9)), AviGrey(9), kAviTolerance);
  EXPECT_NEAR(DrawnWhenDelivered(graph, AviGrey(1)), AviGrey(1), kAviTolerance);
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 1);
  Gfx_DeleteGraph(graph);
}

// The play state asks the graph: a graph stopped at or past its stop position has ended the
// movie, whatever picture its renderer showed last.
TEST_F(PlatformMovieTest, WithMediaFoundationOffAGraphStoppedAtItsEndEndsThePlayState) {
  PlatformMovieSettings.MediaFoundationOff = 1;
  const int graph = LoadAvi();
  PlatformMovieSettings.MediaFoundationOff = 0;
  ASSERT_GT(graph, 0);
  const int movie = MovieOf(graph);
  auto* d = GetMovieRecord(movie);
  ASSERT_NE(d->DsControl, nullptr);
  Gfx_GraphMoviePlay(graph, 1, 0);
  ASSERT_EQ(GetMoviePlayState(movie), 1);
  // Stopped from outside before any picture after the first, then put at its stop position.
  ASSERT_EQ(d->DsControl->Stop(), S_OK);
  LONGLONG stop = d->StopTime;
  ASSERT_EQ(d->DsSeeking->SetPositions(&stop, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  LONGLONG position = -1;
  ASSERT_EQ(d->DsSeeking->GetCurrentPosition(&position), S_OK);
  ASSERT_GE(position, d->StopTime);
  EXPECT_EQ(GetMoviePlayState(movie), 0);
  EXPECT_EQ(d->Stopped, 1);
  // Put back before the stop, the stopped graph is not at its end.
  Gfx_GraphMoviePlay(graph, 1, 0);
  ASSERT_EQ(d->DsControl->Stop(), S_OK);
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 300), 0);
  EXPECT_EQ(GetMoviePlayState(movie), 1);
  Gfx_DeleteGraph(graph);
}

// A YUV output of the graph reaches the movie as plane graphs when the device can run the YUV
// filter: the renderer splits every frame into its planes, and the update hands them on.
TEST_F(PlatformMovieTest, WithMediaFoundationOffYuy2FramesArriveAsPlaneGraphs) {
  PlatformMovieSettings.MediaFoundationOff = 1;
  const int graph =
      Gfx_LoadGraphFile(WriteFile("yuy2.avi", AviWriter::Write(64, 48, 10, 10, AviGrey, AviWriter::Yuy2)).c_str(), 0);
  PlatformMovieSettings.MediaFoundationOff = 0;
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  auto* d = m;
  ASSERT_NE(d->DsRenderer, nullptr);
  MovieRenderFrame* r = MovieRendererFrame(d->DsRenderer);
  if (r->FormatCode != MovieRenderFormat_Yuy2) {
    Gfx_DeleteGraph(graph);
    GTEST_SKIP() << "the graph converts YUY2 before the renderer (format " << r->FormatCode << ")";
  }
  // The software screen has no shader model: the renderer is set as a device of shader model 2.0
  // or higher sets it, and makes its plane buffer with the next frame.
  LockMovieRendererFrame(d->DsRenderer);
  EXPECT_EQ(r->PlanesOff, 1);
  r->PlanesOff = 0;
  UnlockMovieRendererFrame(d->DsRenderer);
  Gfx_GraphMoviePlay(graph, 1, 0);
  for (int i = 0; i < 300 && Gfx_GraphMovieIsPlaying(graph) == 1; ++i) {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    Sleep(10);
  }
  EXPECT_EQ(Gfx_GraphMovieIsPlaying(graph), 0);
  ASSERT_NE(m->YPlaneGraph, -1);
  ASSERT_NE(m->UVPlaneGraph, -1);
  int w = 0, h = 0;
  Gfx_GetGraphSize(m->YPlaneGraph, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  Gfx_GetGraphSize(m->UVPlaneGraph, &w, &h);
  EXPECT_EQ(w, 32) << "one U/V pair for two pixels";
  EXPECT_EQ(h, 48);
  EXPECT_EQ(m->CallbackRan, 1);
  LockMovieRendererFrame(d->DsRenderer);
  ASSERT_NE(r->PlaneBuffer, nullptr);
  EXPECT_EQ(r->PlaneBuffer[4 * r->YPitch + 4], AviGrey(9)) << "the last frame's luma";
  EXPECT_EQ(r->PlaneBuffer[44 * r->YPitch + 4], 235);
  EXPECT_EQ(r->UVPlane[4 * r->UVPitch + 4], 128);
  // Only the first frame was also converted to RGB.
  const uint8_t firstPair[4] = {uint8_t(AviGrey(0)), 128, uint8_t(AviGrey(0)), 128};
  BASEIMAGE first{};
  ASSERT_EQ(BaseImage_CreateXrgb8(2, 1, &first), 0);
  Yuv_Yuy2ToXrgb(firstPair, 2, 1, &first);
  EXPECT_EQ(r->FrameBuffer[4 * r->FramePitch + 4 * 4 + 1], static_cast<const uint8_t*>(first.pixels)[1]);
  BaseImage_Release(&first);
  UnlockMovieRendererFrame(d->DsRenderer);
  // The graph shows the last frame, converted from the plane graphs (not the stale first frame).
  const uint8_t lastPair[4] = {uint8_t(AviGrey(9)), 128, uint8_t(AviGrey(9)), 128};
  BASEIMAGE last{};
  ASSERT_EQ(BaseImage_CreateXrgb8(2, 1, &last), 0);
  Yuv_Yuy2ToXrgb(lastPair, 2, 1, &last);
  const int lastGrey = static_cast<const uint8_t*>(last.pixels)[1];
  BaseImage_Release(&last);
  EXPECT_NEAR(DrawnAt(graph, 4, 4), lastGrey, kAviTolerance);
  Gfx_DeleteGraph(graph);
}

TEST_F(PlatformMovieTest, WithMediaFoundationOffAFileNoGraphRendersIsRefused) {
  PlatformMovieSettings.MediaFoundationOff = 1;
  std::vector<uint8_t> junk(4096, 0x5A);
  const int graph = Gfx_LoadGraphFile(WriteFile("junk.avi", junk).c_str(), 0);
  const int missing = Gfx_LoadGraphFile((folder / "missing.avi").string().c_str(), 0);
  PlatformMovieSettings.MediaFoundationOff = 0;
  EXPECT_EQ(graph, -1);
  EXPECT_EQ(missing, -1);
}

// A Media Foundation start that fails is not tried again: the movie that asked for it goes to the
// filter graph, and a later open goes on as if Media Foundation had started, asking its source
// reader for the file (which may play it or not; either way the movie plays). The end shuts Media
// Foundation down once, as it would after a start that worked.
TEST_F(PlatformMovieTest, AFailedMediaFoundationStartIsNotTriedAgainAndLaterOpensGoOn) {
  using Stubs = MediaFoundationStubs;
  ShutdownMediaFoundation();
  const auto savedStartup = WinApi.MFStartupFunc;
  Stubs::real = WinApi.MFCreateSourceReaderFromURLFunc;
  WinApi.MFStartupFunc = Stubs::FailingStartup;
  WinApi.MFCreateSourceReaderFromURLFunc = Stubs::CountedReader;
  Stubs::starts = Stubs::readers = 0;
  std::vector<int> graphs;
  for (const char* name : {"first.avi", "second.avi"}) graphs.push_back(LoadAvi(name));
  WinApi.MFStartupFunc = savedStartup;
  WinApi.MFCreateSourceReaderFromURLFunc = Stubs::real;
  EXPECT_EQ(Stubs::starts, 1) << "a failed start is not tried again";
  EXPECT_GE(Stubs::readers, 1) << "the second open asks the source reader";
  for (int graph : graphs) ASSERT_GT(graph, 0);
  auto* first = GetMovieRecord(MovieOf(graphs[0]));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->MfReader, nullptr);
  EXPECT_NE(first->DsGraph, nullptr);
  for (int graph : graphs) Gfx_DeleteGraph(graph);
  EXPECT_EQ(MediaFoundationStarted, 0);
  const auto savedShutdown = WinApi.MFShutdownFunc;
  WinApi.MFShutdownFunc = Stubs::CountedShutdown;
  Stubs::shutdowns = 0;
  TermPlatformMovies();
  TermPlatformMovies();
  WinApi.MFShutdownFunc = savedShutdown;
  EXPECT_EQ(Stubs::shutdowns, 1);
}

// A picture no image reader takes is tried as a movie; the platform's source reader waits forever
// on such a file, so a file without a movie container's signature never reaches it: the load
// fails at once (a hang here ends the test program at its time limit).
TEST_F(PlatformMovieTest, AFileThatIsNoMovieIsRefusedBeforeThePlatformReadsIt) {
  std::vector<uint8_t> damagedPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  damagedPng.resize(57, 0xEE);
  EXPECT_EQ(Gfx_LoadGraphFile(WriteFile("damaged.png", damagedPng).c_str(), 0), -1);
  EXPECT_EQ(Gfx_LoadGraphFile(WriteFile("empty.png", {}).c_str(), 0), -1);
}

// A Theora movie larger than 4K loads as a graph of its own size through the Theora decoder.
TEST_F(PlatformMovieTest, ATheoraMovieLargerThan4KLoadsAsAGraph) {
  MoviePlan plan;
  plan.width = 4112;
  plan.height = 2304;
  plan.frames = 2;
  const int graph = LoadMovie(plan, "large.ogv");
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->IsTheora, 1);
  int w = 0, h = 0;
  Gfx_GetGraphSize(graph, &w, &h);
  EXPECT_EQ(w, 4112);
  EXPECT_EQ(h, 2304);
  Gfx_DeleteGraph(graph);
}

TEST(MovieContainer, SignaturesOfMovieContainersAndOfPictures) {
  auto head = [](std::initializer_list<int> bytes, size_t size = 256) {
    std::vector<uint8_t> h(size, 0x20);
    size_t i = 0;
    for (int b : bytes) h[i++] = static_cast<uint8_t>(b);
    return h;
  };
  std::vector<uint8_t> transport = head({0x47, 0x40, 0x00, 0x10});
  transport[188] = 0x47;
  std::vector<uint8_t> timedTransport = head({0, 0, 0, 0, 0x47, 0x40, 0x00, 0x10});
  timedTransport[196] = 0x47;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int movie;
  } cases[] = {
      {"Ogg", head({'O', 'g', 'g', 'S'}), 1},
      {"AVI", head({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}), 1},
      {"ASF", head({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11}), 1},
      {"Matroska", head({0x1A, 0x45, 0xDF, 0xA3}), 1},
      {"MPEG program stream", head({0, 0, 1, 0xBA}), 1},
      {"MPEG video", head({0, 0, 1, 0xB3}), 1},
      {"MP4", head({0, 0, 0, 0x20, 'f', 't', 'y', 'p'}), 1},
      {"QuickTime", head({0, 0, 0, 8, 'm', 'd', 'a', 't'}), 1},
      {"MP4 segment", head({0, 0, 0, 0x18, 's', 't', 'y', 'p'}), 1},
      {"QuickTime starting with its own box", head({0, 0, 0, 0x20, 'u', 'u', 'i', 'd'}), 1},
      {"FLV", head({'F', 'L', 'V', 1}), 1},
      {"MPEG transport stream", transport, 1},
      {"MPEG transport stream with time codes", timedTransport, 1},
      {"MPEG audio", head({0xFF, 0xFB, 0x90}), 1},
      {"PNG", head({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), 0},
      {"JPEG", head({0xFF, 0xD8, 0xFF, 0xE0}), 0},
      {"BMP", head({'B', 'M'}), 0},
      {"GIF", head({'G', 'I', 'F', '8', '9', 'a'}), 0},
      {"TGA", head({0, 0, 2, 0, 0, 0, 0, 0}), 0},
      {"DDS", head({'D', 'D', 'S', ' '}), 0},
      {"a 'G' not followed by transport packets", head({0x47}), 0},
      {"shorter than a signature", head({'O', 'g', 'g'}, 3), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMovieContainer(c.bytes.data(), c.bytes.size()), c.movie) << c.what;
}

// Movies inside a packed archive: the Theora player reads them through the library's files, the
// platform player from a temporary copy that goes with the movie.
TEST_F(PlatformMovieTest, MoviesInAPackedArchivePlay) {
  const int savedCodePage = GetCharCodePage();
  SetCharCodePage(65001);
  EnableArchiveLookup(1);
  SetArchiveSuffix("zirn");
  SetArchiveKeyText("Key of the movies");
  archive_writer::Options options;
  options.keyText = "Key of the movies";
  MoviePlan theora;
  theora.frames = 4;
  const auto avi = AviWriter::Write(64, 48, 10, 10, AviGrey);
  const auto packed = archive_writer::BuildArchive(
      {{"movie.avi", archive_writer::Bytes(avi.begin(), avi.end()), archive_writer::Storage::Lz},
       {"movie.ogv", WriteTheoraMovie(theora), archive_writer::Storage::Plain}},
      options);
  WriteFile("Data.zirn", std::vector<uint8_t>(packed.begin(), packed.end()));
  const std::string inArchive = (folder / "Data").string() + "\\";
  const int theoraGraph = Gfx_LoadGraphFile((inArchive + "movie.ogv").c_str(), 0);
  EXPECT_GT(theoraGraph, 0);
  EXPECT_NEAR(DrawnAt(theoraGraph, 4, 4), GreyOf(FrameLuma(0, 4)), kGreyTolerance);
  const int graph = Gfx_LoadGraphFile((inArchive + "movie.avi").c_str(), 0);
  ASSERT_GT(graph, 0);
  MovieHandleRecord* m = GetMovieRecord(MovieOf(graph));
  ASSERT_EQ(m->TempFileMade, 1);
  const std::wstring copy(reinterpret_cast<const wchar_t*>(m->Path));
  EXPECT_TRUE(std::filesystem::exists(copy));
  ASSERT_EQ(Gfx_GraphMovieSeek(graph, 400), 0);
  // Media Foundation shows the sought frame at once; a DirectShow graph once it runs.
  if (!PlayedByMediaFoundation(graph)) Gfx_GraphMoviePlay(graph, 1, 0);
  EXPECT_NEAR(PlayedByMediaFoundation(graph) ? DrawnAt(graph, 4, 4) : DrawnWhenDelivered(graph, AviGrey(4)), AviGrey(4),
              kAviTolerance);
  Gfx_DeleteGraph(graph);
  Gfx_DeleteGraph(theoraGraph);
  EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy goes with the movie";
  // The filter graph renders its copy under the movie's extension, and lets go of it before the
  // copy is deleted.
  PlatformMovieSettings.MediaFoundationOff = 1;
  const int graphDs = Gfx_LoadGraphFile((inArchive + "movie.avi").c_str(), 0);
  PlatformMovieSettings.MediaFoundationOff = 0;
  ASSERT_GT(graphDs, 0);
  MovieHandleRecord* ds = GetMovieRecord(MovieOf(graphDs));
  ASSERT_EQ(ds->TempFileMade, 1);
  const std::wstring dsCopy(reinterpret_cast<const wchar_t*>(ds->Path));
  EXPECT_EQ(std::filesystem::path(dsCopy).extension(), ".avi");
  EXPECT_TRUE(std::filesystem::exists(dsCopy));
  Gfx_GraphMoviePlay(graphDs, 1, 0);
  EXPECT_NEAR(DrawnWhenDelivered(graphDs, AviGrey(1)), AviGrey(1), kAviTolerance);
  Gfx_DeleteGraph(graphDs);
  EXPECT_FALSE(std::filesystem::exists(dsCopy)) << "the copy goes with the movie";
  // A copy that could not be written whole is no movie: the load fails, and no partial copy stays.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const auto tempFiles = [&temp] {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<std::filesystem::path> before = tempFiles();
  HalfWrites::real = WinApi.WriteFileFunc;
  WinApi.WriteFileFunc = HalfWrites::Write;
  const int cut = Gfx_LoadGraphFile((inArchive + "movie.avi").c_str(), 0);
  WinApi.WriteFileFunc = HalfWrites::real;
  EXPECT_EQ(cut, -1) << "a movie was played from half a copy";
  if (cut > 0) Gfx_DeleteGraph(cut);
  // The temporary name's own empty placeholder may stay; no file with movie bytes does.
  for (const std::filesystem::path& file : tempFiles())
    if (!std::binary_search(before.begin(), before.end(), file) && std::filesystem::is_regular_file(file))
      EXPECT_EQ(std::filesystem::file_size(file), 0u) << "a partial copy was left behind: " << file.string();
  EndArchiveLayer();
  SetArchiveSuffix(nullptr);
  SetArchiveKeyText(nullptr);
  EnableArchiveLookup(0);
  SetCharCodePage(savedCodePage);
}

}  // namespace
}  // namespace movietest
