// Movie handles (type 6): a movie plays into a graph. The built-in Ogg Theora player is tried
// first, the platform's player second; every draw of the graph first moves the movie's clock on
// and hands the frame of the present time to the graph's frame callback.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdHandle.h"

// The platform players' interfaces, held by the movie record.
struct IMFSourceReader;
struct IMFMediaType;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaSeeking;
struct IBasicAudio;

namespace VaDed {

struct TheoraDecoder;
class D_CMovieRender;

struct MovieOpenParams {
  int32_t RightHalfAlpha;  // the right half of every frame is the alpha of its left half
  int32_t UseAlpha;        // a platform movie's 32-bit frames keep their alpha
  int32_t NoPlaneGraphs;   // frames are always converted to an RGB image in software
};

struct MovieHandleRecord;
using MovieFrameCallback = int (*)(MovieHandleRecord* record, int data);

constexpr int kMoviePathUnits = 1536;

struct MovieHandleRecord {
  HandleEntryHeader Header;
  int32_t OwnerGraph;
  int32_t PlayType;  // 1 once, 3 loop: the bit of value 2 loops
  int32_t IsTheora;
  TheoraDecoder* Decoder;
  int64_t ClockStamp;
  int64_t ElapsedUs;
  int32_t TotalTimeMs;
  int32_t FrameCount;
  void* Stream;
  int32_t StreamIsMemory;
  void* ImageCopy;  // a movie held in memory plays from its own copy of the image
  double FramesPerSecond;
  int32_t SoundLonger;
  int32_t FrameShown;
  int32_t SoundHandle;
  int32_t SoundFrequency;
  int32_t SoundTimeMs;
  double PlayRate;
  int64_t FrameChangeStamp;
  int64_t StopTime;
  int32_t Width, Height;
  MovieOpenParams Params;
  int32_t Playing;
  int32_t Stopped;
  int32_t CallbackRan;
  int32_t FrameMode;
  BASEIMAGE FrameImage;
  int32_t FrameImageBorrowed;
  int32_t FrameUpdated;
  BASEIMAGE* CurrentImage;
  int32_t YPlaneGraph;
  int32_t UVPlaneGraph;
  MovieFrameCallback FrameCallback;
  int32_t FrameCallbackData;
  // The Media Foundation reader's objects and bookkeeping; MfReader is null while the Theora
  // player or the DirectShow graph plays.
  IMFSourceReader* MfReader;
  IMFMediaType* MfNativeType;
  IMFMediaType* MfOutputType;
  uint32_t MfWidth, MfHeight;
  uint32_t MfRateNum, MfRateDen;
  uint32_t MfAspectNum, MfAspectDen;
  int64_t MfLastSampleTime;   // 100-ns units; -1 none
  int32_t MfLastSampleFrame;  // -1 none
  int64_t MfDuration;         // the duration's 64-bit value as read, in 100-ns units
  int32_t MfFrameCount;
  uint8_t* MfPixels;  // X8R8G8B8, lent to FrameImage
  int32_t MfCurrentFrame;
  int64_t MfClockStamp;
  int64_t MfElapsedUs;
  int32_t MfSoundHandle;
  int32_t MfSoundFrequency;
  int32_t MfSoundTimeMs;
  double MfPlayRate;
  uint8_t* MfYPlane;
  uint8_t* MfUVPlane;  // U then V for each pair
  int32_t MfYWidth, MfYHeight, MfYPitch;
  int32_t MfUVWidth, MfUVHeight, MfUVPitch;
  int32_t MfImageReady;
  int32_t MfPlanesReady;
  // The DirectShow graph's; DsGraph is null while Media Foundation or the Theora player plays.
  IGraphBuilder* DsGraph;
  IMediaControl* DsControl;
  IMediaSeeking* DsSeeking;
  IBasicAudio* DsAudio;
  D_CMovieRender* DsRenderer;  // one reference held by the movie, dropped after the graph's
  int64_t FrameTime100ns;      // shared by both platform paths
  int64_t DsFrameCount;        // stop position in frames; only the low 32 bits count
  int32_t TempFileMade;
  char16_t Path[kMoviePathUnits];
};

int InitMovieModule();
int TermMovieModule();
int InitMovieOpenParams(MovieOpenParams* params);
int OpenMovieHandle(int ownerGraph, const MovieOpenParams* params, const wchar_t* fileName, const void* image,
                    int64_t imageSize, int* width, int* height, int mode, int noSound, int onWorker);
MovieHandleRecord* GetMovieRecord(int handle);
int GetMoviePlayState(int handle);
int CountMovieFrames(int handle);
int64_t GetMovieFrameTime(int handle);
int PlayMovieHandle(int handle, int playType, int resume);
int PauseMovieHandle(int handle, int system);
int SeekMovieHandle(int handle, int milliseconds);
int TellMovieHandle(int handle);
int SetMovieHandleVolume(int volume, int handle);
int SetMoviePlayRate(int handle, double rate);
int SetMovieFrameCallback(int handle, MovieFrameCallback callback, int data);
int ReleaseMovieSurface(int handle);
// Every movie's decode surface goes with a released device.
int ReleaseAllMovieSurfaces();
int PauseAllMoviesForDeactivation();
int ResumeMoviesAfterActivation();
int UpdateMovieFrame(int handle, int passThrough);
int OnInitMovieHandle(HandleEntryHeader* entry);
int OnTermMovieHandle(HandleEntryHeader* entry);

// Visits every live movie handle: visit(handle, record).
template <class Visit>
void ForEachMovie(Visit visit) {
  HandleTypeTable& table = HandleTables[HandleType_Movie];
  if (!table.registered || !table.entries) return;
  for (int i = table.lowestIndex; i <= table.highestIndex && i < table.maxCount; ++i) {
    auto* m = reinterpret_cast<MovieHandleRecord*>(table.entries[i]);
    if (m) visit(m->Header.handle, m);
  }
}

// The play type of a looping movie has the bit of value 2.
inline bool MovieLoops(const MovieHandleRecord* record) { return (record->PlayType & 2) != 0; }

// Moves a movie clock on by the time since its last step, scaled by the play rate in 16.16 fixed
// point; returns the microsecond counter it stepped to.
int64_t StepMovieClock(int64_t* stamp, int64_t* elapsed, double rate);

// The platform player, for files the Theora player does not take.
int OpenPlatformMovie(MovieHandleRecord* record, const MovieOpenParams* params, const wchar_t* path, int* width,
                      int* height, int mode, int sizeOnly, int onWorker);
int UpdatePlatformMovieFrame(MovieHandleRecord* record);
int PlayPlatformMovie(MovieHandleRecord* record, int playType, int resume);
int PausePlatformMovie(MovieHandleRecord* record);
int SeekPlatformMovie(MovieHandleRecord* record, int milliseconds);
int TellPlatformMovie(MovieHandleRecord* record);
int SetPlatformMovieVolume(MovieHandleRecord* record, int volume);
int SetPlatformMovieRate(MovieHandleRecord* record, double rate);
int GetPlatformMoviePlayState(MovieHandleRecord* record);
int CountPlatformMovieFrames(MovieHandleRecord* record);
int64_t GetPlatformMovieFrameTime(MovieHandleRecord* record);
int ReleasePlatformMovie(MovieHandleRecord* record);
int TermPlatformMovies();

}  // namespace VaDed
