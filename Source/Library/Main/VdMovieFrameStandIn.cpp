// STAND-IN until the movie module lands: no movie plays, so there is no frame to advance.
#include "VdMovie.h"

namespace VaDed {
int UpdateMovieFrame(int, int) { return 0; }
}  // namespace VaDed
