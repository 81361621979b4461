// The 25 colour-format records of the Direct3D 9 formats, filled once on first use.
#include "VdD3D9Format.h"

#include <cstdint>

namespace VaDed {

namespace {

// Turns a Direct3D 9 format number into a colour description: the first lookup expands the whole
// constant table into static records through ColorFormat_Setup, and each lookup then scans the
// table's format numbers and hands back the record at the same index.
struct D3D9FormatRow {
  int format;
  int bits;
  uint32_t red, green, blue, alpha;
  // For example, format 113 gives 4 channels of 16 bits with isFloat 1, so 64 bits a pixel, and
  // its masks stay 0.
  int channels, channelBits, isFloat;
};

// Masked formats carry a bit count; channel formats leave it 0 and give channels x bits.
constexpr D3D9FormatRow kRows[] = {
    {20, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
    {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
    {22, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
    {27, 8, 0xE0, 0x1C, 0x03, 0, 0, 0, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00, 0, 0, 0},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0, 0, 0, 0},
    {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
    {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
    {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, 0, 0, 0},
    {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 0, 0, 0},
    {36, 0, 0, 0, 0, 0, 4, 16, 0},
    {113, 0, 0, 0, 0, 0, 4, 16, 1},
    {116, 0, 0, 0, 0, 0, 4, 32, 1},
    {50, 0, 0, 0, 0, 0, 1, 8, 0},
    {81, 0, 0, 0, 0, 0, 1, 16, 0},
    {111, 0, 0, 0, 0, 0, 1, 16, 1},
    {114, 0, 0, 0, 0, 0, 1, 32, 1},
    {51, 0, 0, 0, 0, 0, 2, 8, 0},  // A8L8, and V8U8 shares it
    {34, 0, 0, 0, 0, 0, 2, 16, 0},
    {112, 0, 0, 0, 0, 0, 2, 16, 1},
    {115, 0, 0, 0, 0, 0, 2, 32, 1},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);
constexpr int kV8U8 = 60;
constexpr int kA8L8 = 51;

// Parallel to kRows: Records[i] describes kRows[i].format, so both must be indexed alike. Callers
// get pointers into this static array and must not free them.
ColorFormat Records[kRowCount];
int Built = 0;

}  // namespace

const ColorFormat* Graphics_D3D9_ColorFormatOfD3DFormat(int format) {
  if (!Built) {
    Built = 1;
    for (int i = 0; i < kRowCount; ++i) {
      const D3D9FormatRow& r = kRows[i];
      ColorFormat_Setup(&Records[i], r.bits, r.red, r.green, r.blue, r.alpha, r.channels, r.channelBits, r.isFloat);
    }
  }
  // Format 60 has no row of its own; without this swap the scan would end in null. As 51 it finds
  // index 21, two channels of 8 bits.
  if (format == kV8U8) format = kA8L8;
  for (int i = 0; i < kRowCount; ++i) {
    if (kRows[i].format == format) return &Records[i];
  }
  // A number without a row, such as 28, ends here, so callers must check for null.
  return nullptr;
}

}  // namespace VaDed
