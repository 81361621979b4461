// Inside the platform movie player: the player's setting, the operations its Media Foundation
// path is made of, and the DirectShow path it falls back to.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdMovie.h"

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
