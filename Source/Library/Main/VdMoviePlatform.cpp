// Stand-in for the platform movie player (Media Foundation and DirectShow): until it arrives, a
// file that the Theora player does not take cannot be opened, and the platform branches of the
// movie operations have nothing to act on.
#include "VdMovie.h"

namespace VaDed {

int OpenPlatformMovie(MovieHandleRecord*, const MovieOpenParams*, const wchar_t*, int*, int*, int, int, int) {
  return -1;
}
int UpdatePlatformMovieFrame(MovieHandleRecord*) { return 0; }
int PlayPlatformMovie(MovieHandleRecord*, int, int) { return 0; }
int PausePlatformMovie(MovieHandleRecord*) { return -1; }
int SeekPlatformMovie(MovieHandleRecord*, int) { return -1; }
int TellPlatformMovie(MovieHandleRecord*) { return -1; }
int SetPlatformMovieVolume(MovieHandleRecord*, int) { return -1; }
int SetPlatformMovieRate(MovieHandleRecord*, double) { return -1; }
int GetPlatformMoviePlayState(MovieHandleRecord* record) { return record->Playing; }
int CountPlatformMovieFrames(MovieHandleRecord*) { return -1; }
int64_t GetPlatformMovieFrameTime(MovieHandleRecord* record) { return record->FrameTime100ns / 10; }
int ReleasePlatformMovie(MovieHandleRecord*) { return 0; }
int TermPlatformMovies() { return 0; }

}  // namespace VaDed
