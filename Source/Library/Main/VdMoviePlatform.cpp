// Stand-in for the DirectShow movie path, which plays through the library's movie renderer filter
// once that arrives: until then a file that Media Foundation refuses cannot be opened, and the
// DirectShow branches of the movie operations have nothing to act on.
#include "VdMoviePlatform.h"

namespace VaDed {

PlatformMovieSettingsRecord PlatformMovieSettings{0};

int OpenDirectShowMovie(MovieHandleRecord*, const wchar_t*, int*, int*, int, int, int) { return -1; }
int UpdateDirectShowMovieFrame(MovieHandleRecord*) { return 0; }
int PlayDirectShowMovie(MovieHandleRecord*, int, int) { return 0; }
int PauseDirectShowMovie(MovieHandleRecord*) { return -1; }
int SeekDirectShowMovie(MovieHandleRecord*, int) { return -1; }
int SeekDirectShowMovieToFrame(MovieHandleRecord*, int) { return -1; }
int TellDirectShowMovie(MovieHandleRecord*) { return -1; }
int SetDirectShowMovieVolume(MovieHandleRecord*, int) { return -1; }
int SetDirectShowMovieRate(MovieHandleRecord*, double) { return -1; }
int GetDirectShowMoviePlayState(MovieHandleRecord* record) { return record->Playing; }
int CountDirectShowMovieFrames(MovieHandleRecord*) { return -1; }
int ReleaseDirectShowMovie(MovieHandleRecord*) { return 0; }

}  // namespace VaDed
