// Writes a short Ogg Theora movie with a Vorbis track: flat-colour frames whose brightness steps
// up frame by frame. The sample game's movie is made with it once and kept.
//   write_movie <out.ogv> [width height frames fps]
#include <cstdio>
#include <cstdlib>

#include "tools/movie-writer/MovieWriter.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: write_movie <out.ogv> [width height frames fps]\n");
    return 2;
  }
  moviewriter::MoviePlan plan;
  plan.sound = true;
  if (argc == 6) {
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
