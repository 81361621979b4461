#include "VdModel.h"

namespace VaDed {
int InitModelModule() { return 0; }
int TermModelModule() { return 0; }
}  // namespace VaDed
