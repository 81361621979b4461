#include "VdMovie.h"

namespace VaDed {
int InitMovieModule() { return 0; }
int TermMovieModule() { return 0; }
}  // namespace VaDed
