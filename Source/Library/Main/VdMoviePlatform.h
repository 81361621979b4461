// Inside the platform movie player: the Media Foundation state of a movie, the player's setting,
// and the DirectShow path the Media Foundation path falls back to.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdMovie.h"

struct IMFSourceReader;
struct IMFMediaType;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaSeeking;
struct IBasicAudio;

namespace VaDed {

struct PlatformMovieSettingsRecord {
  int32_t MediaFoundationOff;  // 1: movies go to DirectShow straight away; 0 by default
};
extern PlatformMovieSettingsRecord PlatformMovieSettings;

// 1 once Media Foundation was started for this process (shared with the sound decoder that starts
// it the same way); cleared by TermPlatformMovies, which shuts it down.
extern int MediaFoundationStarted;

// 1 when the file's first bytes carry the signature of a container the platform's players read
// (Ogg, RIFF, ASF, Matroska, MPEG, QuickTime/MP4, FLV, MPEG audio); 0 otherwise.
int IsMovieContainer(const uint8_t* head, size_t size);

class D_CMovieRender;

// A movie's platform objects and bookkeeping: the Media Foundation reader's, then the DirectShow
// graph's (Reader is null while DirectShow plays).
struct MediaFoundationMovie {
  IMFSourceReader* Reader;
  IMFMediaType* NativeType;
  IMFMediaType* OutputType;
  uint32_t Width, Height;
  uint32_t RateNum, RateDen;
  uint32_t AspectNum, AspectDen;
  int64_t LastSampleTime;  // 100-ns units; -1 none
  int32_t LastSampleFrame;  // -1 none
  int64_t Duration;         // 100-ns units
  int32_t FrameCount;
  uint8_t* Pixels;  // X8R8G8B8, lent to the record's FrameImage
  int32_t CurrentFrame;
  int64_t ClockStamp;
  int64_t ElapsedUs;
  int32_t SoundHandle;
  int32_t SoundFrequency;
  int32_t SoundTimeMs;
  double PlayRate;
  uint8_t* YPlane;
  uint8_t* UVPlane;  // U then V for each pair
  int32_t YWidth, YHeight, YPitch;
  int32_t UVWidth, UVHeight, UVPitch;
  int32_t ImageReady;
  int32_t PlanesReady;
  int64_t FrameTime100ns;
  IGraphBuilder* DsGraph;
  IMediaControl* DsControl;
  IMediaSeeking* DsSeeking;
  IBasicAudio* DsAudio;
  D_CMovieRender* DsRenderer;  // one reference held by the movie, dropped after the graph's
  int64_t DsFrameCount;        // stop position in frames; only the low 32 bits count
};

// Copies a movie's path into the record with backslashes for separators.
void CopyMoviePath(MovieHandleRecord* record, const wchar_t* path);
// Copies an open file stream into a temporary file (with the extension, none when null) whose
// path replaces the record's; closes the stream. False when the copy cannot be made whole: a
// partial copy is deleted.
bool MakeTemporaryMovieCopy(MovieHandleRecord* record, intptr_t stream, const wchar_t* extension);

int OpenMediaFoundationMovie(MovieHandleRecord* record, const wchar_t* path, int* width, int* height, int sizeOnly,
                             int onWorker);
int ReadPlatformMovieFrame(MovieHandleRecord* record, int wantImage, int wantPlanes, int onWorker);
int AdvancePlatformMovie(MovieHandleRecord* record, int frames);
int SeekPlatformMovieToFrame(MovieHandleRecord* record, int frame);

// The DirectShow path.
int OpenDirectShowMovie(MovieHandleRecord* record, const wchar_t* path, int* width, int* height, int mode,
                        int sizeOnly, int onWorker);
int UpdateDirectShowMovieFrame(MovieHandleRecord* record);
int PlayDirectShowMovie(MovieHandleRecord* record, int playType, int resume);
int PauseDirectShowMovie(MovieHandleRecord* record);
int SeekDirectShowMovie(MovieHandleRecord* record, int milliseconds);
int SeekDirectShowMovieToFrame(MovieHandleRecord* record, int frame);
int TellDirectShowMovie(MovieHandleRecord* record);
int SetDirectShowMovieVolume(MovieHandleRecord* record, int volume);
int SetDirectShowMovieRate(MovieHandleRecord* record, double rate);
int GetDirectShowMoviePlayState(MovieHandleRecord* record);
int CountDirectShowMovieFrames(MovieHandleRecord* record);
int ReleaseDirectShowMovie(MovieHandleRecord* record);

}  // namespace VaDed
