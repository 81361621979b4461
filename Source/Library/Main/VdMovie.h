// Start and end hooks of the Movie module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitMovieModule();
int TermMovieModule();
}  // namespace VaDed
