// The library's movie operations on graphs as the pictures use them, and whether a graph shows a
// movie: a graph made from a movie file has frames, a graph made from an image has none.
#pragma once
#include "Source/Library/Main/VdGraphics.h"

using VaDed::Gfx_GraphMoviePause;
using VaDed::Gfx_GraphMoviePlay;
using VaDed::Gfx_GraphMovieSeek;
using VaDed::Gfx_GraphMovieSetRate;
using VaDed::Gfx_GraphMovieSetVolume;
using VaDed::Gfx_GraphMovieTell;

inline bool Gfx_GraphCarriesMovie(int graph) {
  return VaDed::Gfx_IsGraphValid(graph) && VaDed::Gfx_GraphMovieFrameCount(graph) != 0;
}
