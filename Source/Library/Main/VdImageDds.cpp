// The DDS reader: block-compressed images stay compressed, plain, 16-bit integer and float
// formats are read as stored, with their mip chains and the six faces of cube maps.
#include <algorithm>
#include <climits>
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

struct DdsFormatRow {
  int number;
  int isFloat;
  int channels;
  int bits;
  uint32_t red, green, blue, alpha;
};

const DdsFormatRow DdsFormatTable[] = {
    {20, 0, 0, 24, 0xff0000, 0xff00, 0xff, 0},
    {21, 0, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {22, 0, 0, 32, 0xff0000, 0xff00, 0xff, 0},
    {23, 0, 0, 16, 0xf800, 0x7e0, 0x1f, 0},
    {24, 0, 0, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {25, 0, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {26, 0, 0, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {27, 0, 0, 8, 0xe0, 0x1c, 0x3, 0},
    {29, 0, 0, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {30, 0, 0, 16, 0xf00, 0xf0, 0xf, 0},
    {31, 0, 0, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {32, 0, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {33, 0, 0, 32, 0xff, 0xff00, 0xff0000, 0},
    {34, 0, 2, 16, 0, 0, 0, 0},
    {35, 0, 0, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {36, 0, 4, 16, 0, 0, 0, 0},
    {81, 0, 1, 16, 0, 0, 0, 0},
    {111, 1, 1, 16, 0, 0, 0, 0},
    {112, 1, 2, 16, 0, 0, 0, 0},
    {113, 1, 4, 16, 0, 0, 0, 0},
    {114, 1, 1, 32, 0, 0, 0, 0},
    {115, 1, 2, 32, 0, 0, 0, 0},
    {116, 1, 4, 32, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0, 0},
};

const DdsFormatRow* FindFormat(uint32_t code) {
  for (const DdsFormatRow* row = DdsFormatTable; row->number != -1; ++row)
    if (static_cast<uint32_t>(row->number) == code) return row;
  return nullptr;
}

void SetChannelForm(ColorFormat* f, int channels, int bits, int isFloat) {
  std::memset(f, 0, sizeof(*f));
  ColorFormat_Setup(f, 0, 0, 0, 0, 0, channels, bits, isFloat);
}

uint32_t FourCc(const char* text) { return Le32(reinterpret_cast<const uint8_t*>(text)); }

// The format of the header's pixel-format fields: the block kind (0 none), or -1 when refused.
int ChooseFormat(StreamSource* stream, const uint8_t* h, ColorFormat* f) {
  const uint32_t flags = Le32(h + 80), code = Le32(h + 84), bits = Le32(h + 88);
  const uint32_t r = Le32(h + 92), g = Le32(h + 96), b = Le32(h + 100), a = Le32(h + 104);
  if (flags == 0x4) {
    if (const DdsFormatRow* row = FindFormat(code)) {
      if (row->channels != 0) {
        SetChannelForm(f, row->channels, row->bits, row->isFloat);
      } else {
        ColorFormat_Setup(f, row->bits, row->red, row->green, row->blue, row->alpha, 0, 0, 0);
      }
      return 0;
    }
  }
  if (flags & 0x4) {
    std::memset(f, 0, sizeof(*f));
    int kind = 0;
    if (code == FourCc("DX10")) {
      uint8_t extension[20];
      if (!ReadExact(stream, extension, sizeof(extension))) return -1;
      const uint32_t dxgi = Le32(extension);
      kind = dxgi == 98 ? 6 : dxgi == 99 ? 7 : 0;
    } else {
      static const char* const kCodes[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
      for (int i = 0; i < 5; ++i)
        if (code == FourCc(kCodes[i])) kind = i + 1;
    }
    if (kind != 0) {
      ColorFormat_SetArgb8(f);
      f->kind = static_cast<uint8_t>(kind);
      f->channelCount = f->channelBits = f->isFloat = 0;
      f->bitsPerPixel = kind == 1 ? 4 : 8;
      return kind;
    }
  }
  if (!(flags & 0x40)) return -1;
  if (bits == 8 && r == 0xff) {
    SetChannelForm(f, 1, 8, 0);
  } else if (bits == 16 && r == 0xff00 && g == 0xff) {
    SetChannelForm(f, 2, 8, 0);
  } else {
    // A pixel size no reader of the pixels can walk is refused.
    if (bits == 0 || bits > 32 || bits % 8 != 0) return -1;
    ColorFormat_Setup(f, static_cast<int>(bits), r, g, b, a, 0, 0, 0);
  }
  return 0;
}

}  // namespace

int ReadDdsImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t magic[8];
  if (!ReadExact(stream, magic, 8) || std::memcmp(magic, "DDS ", 4) != 0) return -1;
  // A shorter header leaves the fields it does not reach zero, and the pixels follow it at once;
  // a longer one would overrun the record.
  const uint32_t headerSize = Le32(magic + 4);
  if (headerSize < 4 || headerSize > 124) return -1;
  uint8_t file[128] = {};
  if (!ReadExact(stream, file + 8, headerSize - 4)) return -1;
  const uint8_t* h = file;  // indexed by file offset
  const uint32_t flags = Le32(h + 8), caps = Le32(h + 108), caps2 = Le32(h + 112);
  const int64_t height = Le32(h + 12), width = Le32(h + 16);
  // The image's sides are signed 32-bit fields; a picture without pixels is no picture.
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return -1;
  ColorFormat& f = image->colorFormat;
  const int kind = ChooseFormat(stream, h, &f);
  if (kind < 0 || (kind == 0 && f.bytesPerPixel == 0)) return -1;
  const uint32_t mipField = (flags & 0x20000) && (caps & 0x400008) == 0x400008 ? Le32(h + 28) : 0;
  // The image's count is a signed 32-bit field: a longer declared chain counts as the longest it
  // can hold. No file holds that many levels; the levels it does hold are counted below.
  const int mips = mipField > INT32_MAX ? INT32_MAX : static_cast<int>(mipField);
  const int faces = (caps2 & 0x200) && (caps2 & 0xfc00) == 0xfc00 ? 6 : 1;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->mipmapCount = mips;
  image->faceCount = faces == 6 ? 6 : 0;
  if (headerOnly) {
    image->pixels = nullptr;
    image->pitch = 0;
    return 0;
  }

  if (kind != 0) {
    const int64_t size = CheckedProduct(BaseImage_FaceBytes(image), faces);
    image->pitch = 0;
    // Nothing is allocated for data the file does not hold.
    if (size < 0 || Remaining(stream) < size) return -1;
    image->pixels = Alloc(size, __LINE__);
    if (!image->pixels) return -1;
    return ReadExact(stream, image->pixels, static_cast<size_t>(size)) ? 0 : Fail(image);
  }
  const int64_t rowBytes = width * f.bytesPerPixel;
  const int64_t pitch = (flags & 0x8) ? static_cast<int64_t>(Le32(h + 20)) : rowBytes;
  // Rows must hold their pixels; a chain is stored without row padding. The pitch must fit the
  // image's 32-bit field.
  if (pitch < rowBytes || (mips >= 2 && pitch != rowBytes) || pitch > INT32_MAX) return -1;
  image->pitch = static_cast<int>(pitch);
  if (mips < 2) {
    const int64_t size = CheckedProduct(CheckedProduct(pitch, height), faces);
    if (size < 0 || Remaining(stream) < size) return -1;
    image->pixels = Alloc(size, __LINE__);
    if (!image->pixels) return -1;
    return ReadExact(stream, image->pixels, static_cast<size_t>(size)) ? 0 : Fail(image);
  }
  // The levels the data holds, counted before anything is allocated: a header may declare a chain
  // far longer than its file (half a billion 1 x 1 levels in a few bytes), and levels past the
  // data's end are dropped from the count anyway.
  const int64_t remaining = Remaining(stream);
  int64_t lw = width, lh = height, total = 0;
  int64_t levels = 0;
  while (levels < mips) {
    // A level whose size leaves 64 bits is past any data.
    const int64_t bytes = CheckedProduct(CheckedProduct(lw, lh), int64_t{f.bytesPerPixel} * faces);
    if (bytes < 0 || bytes > remaining - total) break;
    total += bytes;
    ++levels;
    if (lw == 1 && lh == 1) {
      // Every further level is another 1 x 1 one.
      const int64_t more = std::min<int64_t>(mips - levels, (remaining - total) / bytes);
      total += more * bytes;
      levels += more;
      break;
    }
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  // Every level holds at least a byte, so a chain whose bytes fit an image has a count that does.
  if (levels == 0 || !BytesFit(total)) return -1;
  image->mipmapCount = static_cast<int>(levels);
  auto* pixels = static_cast<uint8_t*>(Alloc(total, __LINE__));
  if (!pixels) return -1;
  image->pixels = pixels;
  return ReadExact(stream, pixels, static_cast<size_t>(total)) ? 0 : Fail(image);
}

}  // namespace VaDed
