// The circle of the device back ends: one operation for Direct3D 9 and Direct3D 11, which draws
// with the shape device of the back end in use.
#pragma once
#include <cstdint>

namespace VaDed {

// A filled or outlined circle of the given radius around (x, y); adjustX and adjustY move its right
// half one pixel left and its lower half one pixel up. -1 without a device.
int G_D3D_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY);

}  // namespace VaDed
