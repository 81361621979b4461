// Plays a Theora movie into a graph on a software screen while the end-to-end check records the
// sound output:
//   movie_driver write <movie.ogv>      a 3-second 10-frame-per-second movie with a 440 Hz tone
//   movie_driver play <movie.ogv> <ms>  draws the movie graph until the once movie has ended, or
//                                       at most <ms> (a busy machine plays it late, not wrong)
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "Source/Library/Main/VdMovie.h"
#include "Source/Library/Main/VdSound.h"
#include "tests/sound/SoundModuleStart.h"
#include "tools/movie-writer/MovieWriter.h"

using namespace VaDed;

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  if (std::wcscmp(argv[1], L"write") == 0) {
    moviewriter::MoviePlan plan;
    plan.fpsNumerator = 10;
    plan.frames = 30;
    plan.sound = true;
    const auto movie = moviewriter::WriteTheoraMovie(plan);
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return 3;
    std::fwrite(movie.data(), 1, movie.size(), out);
    std::fclose(out);
    return 0;
  }
  if (argc < 4) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (vdtest::StartSoundModuleAlone() != 0) return 4;
  // The sound server drops what it misses while its stream starts: the output plays silence
  // for a while first, so the recording starts on a running stream.
  Sleep(500);
  InitBaseImageModule();
  InitMovieModule();
  Gfx_StartSoftwareForTesting(64, 48, 32);
  char path[MAX_PATH * 3];
  WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, path, sizeof(path), nullptr, nullptr);
  const int graph = Gfx_LoadGraphFile(path, 0);
  std::printf("graph: %s\n", graph > 0 ? "made" : "failed");
  Gfx_GraphMoviePlay(graph, 1, 0);
  const DWORD start = GetTickCount();
  int draws = 0;
  do {
    Gfx_DrawGraphAt(0, 0, graph, 0);
    ++draws;
    Sleep(16);
  } while (Gfx_GraphMovieIsPlaying(graph) == 1 && GetTickCount() - start < static_cast<DWORD>(_wtoi(argv[3])));
  std::printf("draws: %d\nplaying: %d\nplayed for: %lu ms\n", draws, Gfx_GraphMovieIsPlaying(graph),
              static_cast<unsigned long>(GetTickCount() - start));
  Gfx_EndSoftwareForTesting();
  TermMovieModule();
  EndSoundModule();
  CoUninitialize();
  return 0;
}
