// Inside the platform movie player: the Media Foundation state of a movie, the player's setting,
// and the DirectShow path the Media Foundation path falls back to.
#pragma once
#include <cstdint>

#include "VdMovie.h"

struct IMFSourceReader;
struct IMFMediaType;

namespace VaDed {

struct PlatformMovieSettingsRecord {
  int32_t MediaFoundationOff;  // 1: movies go to DirectShow straight away; 0 by default
};
extern PlatformMovieSettingsRecord PlatformMovieSettings;

// 1 once Media Foundation was started for this process (shared with the sound decoder that starts
// it the same way); cleared by TermPlatformMovies, which shuts it down.
extern int MediaFoundationStarted;

// A movie's Media Foundation objects and bookkeeping.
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
};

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
