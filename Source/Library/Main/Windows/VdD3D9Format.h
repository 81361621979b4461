// The colour-format descriptions of the Direct3D 9 surface formats the back end reads or writes
// through the library's image code.
#pragma once
#include "VdColorFormat.h"

namespace VaDed {

// The record of a D3DFORMAT value, or null for a format the back end never converts. The
// records are filled by the first call and never change afterwards.
const ColorFormat* Graphics_D3D9_ColorFormatOfD3DFormat(int format);

}  // namespace VaDed
