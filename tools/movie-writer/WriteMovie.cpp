// Writes a short Ogg Theora movie with a Vorbis track: flat-colour frames whose brightness steps
// up frame by frame, or with "pattern" one still colour pattern in every frame. The sample game's
// movie is made with it once and kept; the sample's picture checks write a pattern movie.
//   write_movie <out.ogv> [width height frames fps [pattern]]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/movie-writer/MovieWriter.h"

int main(int argc, char** argv) {
  const bool pattern = argc == 7 && std::strcmp(argv[6], "pattern") == 0;
  if (argc != 2 && argc != 6 && !pattern) {
    std::fprintf(stderr, "usage: write_movie <out.ogv> [width height frames fps [pattern]]\n");
    return 2;
  }
  moviewriter::MoviePlan plan;
  plan.sound = true;
  plan.pattern = pattern;
  if (argc >= 6) {
    plan.width = std::atoi(argv[2]);
    plan.height = std::atoi(argv[3]);
    plan.frames = std::atoi(argv[4]);
    plan.fpsNumerator = std::atoi(argv[5]);
  }
  const auto movie = moviewriter::WriteTheoraMovie(plan);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || movie.empty()) return 3;
  std::fwrite(movie.data(), 1, movie.size(), out);
  std::fclose(out);
  return 0;
}
