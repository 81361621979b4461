// Start and end hooks of the Movie module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitMovieModule();
int TermMovieModule();
// Advances the movie and refreshes its frame in the graph that shows it.
int UpdateMovieFrame(int movie, int flag);
}  // namespace VaDed
