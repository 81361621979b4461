// The Direct3D 11 half of the model back end.
#pragma once
#include "VdModel.h"

namespace VaDed {

int ModelD3D11_BeginDraw(ModelEntry* model);
int ModelD3D11_EndDraw();

}  // namespace VaDed
