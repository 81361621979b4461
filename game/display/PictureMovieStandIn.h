// Stand-in for the movie operations on graphs that the movie player will bring: until then no
// graph carries a movie, so each answers -1 for an invalid handle and otherwise does nothing and
// answers 0, as the library does for a graph without a movie.
#pragma once
#include "Source/Library/Main/VdGraphics.h"

inline int PictureMovieAnswer(int graph) { return VaDed::Gfx_IsGraphValid(graph) ? 0 : -1; }
inline int Gfx_GraphMoviePlay(int graph, int, int) { return PictureMovieAnswer(graph); }
inline int Gfx_GraphMoviePause(int graph, int) { return PictureMovieAnswer(graph); }
inline int Gfx_GraphMovieSeek(int graph, int) { return PictureMovieAnswer(graph); }
inline int Gfx_GraphMovieTell(int graph) { return PictureMovieAnswer(graph); }
inline int Gfx_GraphMovieSetVolume(int, int graph) { return PictureMovieAnswer(graph); }
inline int Gfx_GraphMovieSetRate(int graph, double) { return PictureMovieAnswer(graph); }
// Whether the graph was made from a movie file.
inline bool Gfx_GraphCarriesMovie(int) { return false; }
