// Direct3D 9 bodies of the platform operations of the graphics front end.
#pragma once
#include "VdGraphics.h"

namespace VaDed {

int Graphics_D3D9_SetDrawScreen(int target);
int Graphics_D3D9_SetDrawArea();
int Graphics_D3D9_ClearDrawTarget(const PixelRect* rect);
int Graphics_D3D9_ReadPixel(int x, int y);
int Graphics_D3D9_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, int target);
int Graphics_D3D9_UnlockDrawTarget();
int D3D9Api_Device_Present();

}  // namespace VaDed
