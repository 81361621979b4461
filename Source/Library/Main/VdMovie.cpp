// The Movie handle type: module start and end, opening a movie (Theora first, the platform's
// player second) with its own sound, the queries, and the release of everything a handle holds.
#include "VdMovie.h"

#include <cstring>

#include "VdASyncLoad.h"
#include "VdFile.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"
#include "VdTheora.h"

namespace VaDed {

namespace {

constexpr char kMovieSource[] = "VdMovie.cpp";
constexpr int kMovieHandleMax = 100;
constexpr int kTheoraStockFrames = 20;

bool ModuleStarted = false;
const MovieOpenParams DefaultOpenParams{0, 0, 0};

// Clearing Stream makes a second call do nothing, which OnTermMovieHandle counts on: it calls this
// twice for a Theora movie. StreamIsMemory must still hold the value set when the stream was
// opened, since it picks the matching close.
void CloseMovieStream(MovieHandleRecord* m) {
  if (!m->Stream) return;
  if (m->StreamIsMemory) MemStreamClose(m->Stream);
  else FileStreamClose(reinterpret_cast<intptr_t>(m->Stream));
  m->Stream = nullptr;
}

const StreamOps* MovieStreamOps(const MovieHandleRecord* m) {
  return m->StreamIsMemory ? GetMemStreamOps() : GetFileStreamOps();
}

// The movie's Vorbis track as a sound of its own: streamed from the file, or kept compressed in
// memory for a movie held in memory.
int LoadMovieSound(const wchar_t* fileName, const void* image, int64_t imageSize, int onWorker) {
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  params.SurviveDeleteAll = 1;
  // A null fileName is what marks a movie held in memory, here and in the load call below.
  params.HoldMode = fileName ? 3 : 2;
  params.DecoderFlags = -3;
  params.OggReadMode = 1;
  if (fileName) return StartLoadSoundFile(&params, fileName, 1, -1, 0, onWorker);
  return StartLoadSoundFromImage(&params, 1, -1, image, imageSize, 1, -1, 0, onWorker);
}

// -1 when the Theora decoder gives nothing for the data (the platform may still play it).
int OpenTheoraMovie(MovieHandleRecord* m, const wchar_t* fileName, const void* image, int64_t imageSize, int* width,
                    int* height, int noSound, int onWorker) {
  m->Decoder = OpenTheoraDecoder(MovieStreamOps(m), m->Stream, kTheoraStockFrames, m->Params.NoPlaneGraphs,
                                 m->Params.NoPlaneGraphs, onWorker);
  // With no decoder the stream is closed at once and the caller goes on to the platform player,
  // which opens the file by its name and not through this stream.
  if (!m->Decoder) {
    m->FrameShown = 0;
    CloseMovieStream(m);
    return -1;
  }
  TheoraStreamInfo info;
  ReadTheoraStreamInfo(m->Decoder, &info);
  m->Width = info.Width;
  m->Height = info.Height;
  if (width) *width = info.Width;
  if (height) *height = info.Height;
  m->FrameCount = info.FrameCount;
  m->FramesPerSecond = info.FramesPerSecond;
  // Length of one frame in milliseconds times the frame count: 250 frames at 25 per second give 40
  // * 250 = 10000. A rate of 0 gives 0 instead of a division by zero.
  m->TotalTimeMs = info.FramesPerSecond > 0 ? static_cast<int32_t>((1000.0 / info.FramesPerSecond) * info.FrameCount) : 0;
  if (!noSound) {
    m->SoundHandle = LoadMovieSound(fileName, image, imageSize, onWorker);
    m->SoundTimeMs = static_cast<int32_t>(GetSoundHandleTotalTime(m->SoundHandle));
    m->SoundFrequency = GetSoundHandleFrequency(m->SoundHandle);
    // Equal lengths count as not longer. The flag decides who loops the sound: when set,
    // StartMovie hands the sound the movie's own play type; otherwise the sound plays once and
    // UpdateMovieFrame starts it again as the frames wrap round.
    m->SoundLonger = m->TotalTimeMs < m->SoundTimeMs ? 1 : 0;
  } else {
    // UpdateMovieFrame takes -1 as "no sound to wait for" and ends a movie that does not loop as
    // soon as its last frame is reached.
    m->SoundHandle = -1;
  }
  m->PlayRate = 1.0;
  m->IsTheora = 1;
  m->CurrentImage = GetTheoraFrameImage(m->Decoder);
  m->FrameMode = 0;
  return 0;
}

}  // namespace

int InitMovieModule() {
  if (ModuleStarted) return -1;
  if (RegisterHandleType(HandleType_Movie, static_cast<int>(sizeof(MovieHandleRecord)), kMovieHandleMax,
                         OnInitMovieHandle, OnTermMovieHandle, nullptr, L"Movie") < 0)
    return -1;
  // Set after the registration has succeeded, so a failed start can be tried again.
  ModuleStarted = true;
  return 0;
}

int TermMovieModule() {
  if (!ModuleStarted) return -1;
  // The platform side ends first; if it fails, the handle type stays registered and the module
  // still counts as started.
  if (TermPlatformMovies() < 0) return -1;
  UnregisterHandleType(HandleType_Movie);
  ModuleStarted = false;
  return 0;
}

bool MovieModuleStarted() { return ModuleStarted; }

int InitMovieOpenParams(MovieOpenParams* params) {
  *params = DefaultOpenParams;
  return 0;
}

MovieHandleRecord* GetMovieRecord(int handle) {
  // The type bits are checked before the lookup because the entry found is cast to a movie record
  // without a further test.
  if (handle < 0 || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Movie) return nullptr;
  auto* m = reinterpret_cast<MovieHandleRecord*>(FindHandleEntry(handle));
  if (!m) return nullptr;
  if (m->Header.asyncLoadCount > 0) {
    // A load that still has a request number is run here and now; the wait below then covers one
    // already under way.
    if (m->Header.asyncLoadRequest >= 0) RunAsyncLoadNow(m->Header.asyncLoadRequest);
    if (WaitHandleAsyncLoad(handle) < 0) return nullptr;
    // The entry is looked up again, as the handle may have gone during the wait. A load that ended
    // in failure also gives null.
    m = reinterpret_cast<MovieHandleRecord*>(FindHandleEntry(handle));
    if (!m || m->Header.asyncLoadResult < 0) return nullptr;
  }
  return m;
}

int OpenMovieHandle(int ownerGraph, const MovieOpenParams* params, const wchar_t* fileName, const void* image,
                    int64_t imageSize, int* width, int* height, int mode, int noSound, int onWorker) {
  const int handle = NewHandle(HandleType_Movie, onWorker, -1);
  if (handle < 0) return -1;
  auto* m = reinterpret_cast<MovieHandleRecord*>(FindHandleEntry(handle));
  m->OwnerGraph = ownerGraph;
  m->Params = *params;
  m->SoundHandle = -1;
  if (fileName) {
    m->Stream = reinterpret_cast<void*>(FileStreamOpen(fileName, 0, 1, 0));
    m->StreamIsMemory = 0;
  } else if (image && imageSize > 0) {
    // Callers free their image once the graph is made, so the movie reads a copy of its own.
    m->ImageCopy = TrackedAlloc(static_cast<size_t>(imageSize), kMovieSource, __LINE__);
    if (m->ImageCopy) {
      std::memcpy(m->ImageCopy, image, static_cast<size_t>(imageSize));
      // From here on the decoder's stream and the sound both read the copy, so it has to outlive
      // them; OnTermMovieHandle frees it last.
      image = m->ImageCopy;
      m->Stream = MemStreamOpen(image, static_cast<size_t>(imageSize));
    }
    m->StreamIsMemory = 1;
  }
  const int theora = m->Stream ? OpenTheoraMovie(m, fileName, image, imageSize, width, height, noSound, onWorker) : -1;
  if (theora < 0) {
    CloseMovieStream(m);
    // The platform player needs a file name, so a movie held in memory that Theora refuses fails
    // here.
    const bool platform = theora == -1 && fileName &&
                          OpenPlatformMovie(m, params, fileName, width, height, mode, noSound, onWorker) == 0;
    if (!platform) {
      LogAddLineUtf16(fileName ? u"ムービーファイルオープン処理時にエラーが発生しました"
                               : u"ムービーファイルオープン処理時に失敗しました");
      if (onWorker) EndHandleAsyncLoad(handle);
      DeleteHandle(handle);
      return -1;
    }
    m->Width = m->FrameImage.width;
    m->Height = m->FrameImage.height;
    m->CurrentImage = &m->FrameImage;
  }
  m->FrameUpdated = 0;
  // Stopped with Playing at 0 is a movie at rest. Stopped with Playing at 1 is one paused by the
  // system, which ResumeMoviesAfterActivation would start again.
  m->Stopped = 1;
  m->Playing = 0;
  m->PlayType = 1;
  // Ended after the record is filled in, because GetMovieRecord on another thread waits for the
  // load and then uses the fields.
  if (onWorker) EndHandleAsyncLoad(handle);
  return handle;
}

int GetMoviePlayState(int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  // A Theora movie paused by window deactivation still reports 1, since that pause leaves Playing
  // as it was.
  return m->IsTheora ? m->Playing : GetPlatformMoviePlayState(m);
}

int CountMovieFrames(int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  return m->IsTheora ? m->FrameCount : CountPlatformMovieFrames(m);
}

int64_t GetMovieFrameTime(int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (!m->IsTheora) return GetPlatformMovieFrameTime(m);
  // Microseconds per frame with the fraction cut off: 25 frames per second give 40000, 30 give
  // 33333.
  return m->FramesPerSecond > 0 ? static_cast<int64_t>(static_cast<int>(1000000.0 / m->FramesPerSecond)) : 0;
}

int SetMovieFrameCallback(int handle, MovieFrameCallback callback, int data) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  // For a Theora movie UpdateMovieFrame calls this on every update, even when the frame has not
  // changed or the movie is stopped; null turns it off.
  m->FrameCallback = callback;
  m->FrameCallbackData = data;
  return 0;
}

int ReleaseMovieSurface(int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (m->IsTheora && m->Decoder) MarkTheoraSurfaceLost(m->Decoder);
  return 0;
}

int ReleaseAllMovieSurfaces() {
  // ReleaseMovieSurface fetches the record through GetMovieRecord, so a movie still loading is
  // waited for.
  ForEachMovie([](int handle, MovieHandleRecord*) { ReleaseMovieSurface(handle); });
  return 0;
}

int OnInitMovieHandle(HandleEntryHeader* entry) {
  auto* m = reinterpret_cast<MovieHandleRecord*>(entry);
  // OnTermMovieHandle deletes a plane graph whose handle is not negative, so "none" has to be -1
  // and not 0.
  m->YPlaneGraph = -1;
  m->UVPlaneGraph = -1;
  return 0;
}

int OnTermMovieHandle(HandleEntryHeader* entry) {
  auto* m = reinterpret_cast<MovieHandleRecord*>(entry);
  if (m->YPlaneGraph >= 0) DeleteHandle(m->YPlaneGraph);
  if (m->UVPlaneGraph >= 0) DeleteHandle(m->UVPlaneGraph);
  m->YPlaneGraph = m->UVPlaneGraph = -1;
  ReleasePlatformMovie(m);
  if (m->IsTheora) {
    // The decoder goes before the stream it reads from, and the sound before the memory copy freed
    // at the end.
    CloseTheoraDecoder(m->Decoder);
    CloseMovieStream(m);
    DeleteHandle(m->SoundHandle);
    m->Decoder = nullptr;
    m->IsTheora = 0;
  }
  if (m->FrameImage.pixels) {
    // Borrowed pixels belong to the platform player's side, so for them just the pointer is
    // dropped.
    if (!m->FrameImageBorrowed) BaseImage_Release(&m->FrameImage);
    m->FrameImage.pixels = nullptr;
  }
  CloseMovieStream(m);
  TrackedFree(m->ImageCopy);
  m->ImageCopy = nullptr;
  return 0;
}

}  // namespace VaDed
