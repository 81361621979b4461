// PNG through libpng: what the in-memory decoder leaves (file streams, interlaced images) is read
// here. libpng reports errors by jumping back into the reader, so nothing with a destructor lives
// across its calls; blocks the reader owns are held in volatile pointers and freed on the way out.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "VdImageClaims.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

struct PngReadRecord {
  StreamSource* stream;
  int64_t dataSize;
};

void PngRead_FromStream(png_structp png, png_bytep data, png_size_t length) {
  auto* record = static_cast<PngReadRecord*>(png_get_io_ptr(png));
  const int64_t left = record->dataSize - Tell(record->stream);
  if (left < 0 || static_cast<uint64_t>(left) < length || !ReadExact(record->stream, data, length))
    png_error(png, "Read Error");
}

int PngRead_Install(png_structp png, PngReadRecord* record, StreamSource* stream) {
  record->stream = stream;
  record->dataSize = Remaining(stream) + Tell(stream);
  png_set_read_fn(png, record, PngRead_FromStream);
  return 0;
}

// A8R8G8B8 made from the 24-bit layout: the same bytes as ColorFormat_SetArgb8.
void WidenSample(ColorFormat* f) {
  ColorFormat_SetRgb8(f);
  f->bytesPerPixel = 4;
  f->bitsPerPixel = 32;
  f->alphaBits = 8;
  f->alphaShift = 24;
  f->alphaMask = 0xFF000000u;
}

// The rows of inBytes per pixel (pitch `from`) converted into a new block of 4 bytes a pixel by
// convert(in, out); the old block is freed. Null, with the old block kept, when memory runs out.
template <typename Convert>
uint8_t* WidenRows(uint8_t* pixels, int64_t from, int width, int height, int inBytes, Convert convert) {
  auto* wide = static_cast<uint8_t*>(Alloc(int64_t{4} * width * height, __LINE__));
  if (!wide) return nullptr;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + from * y;
    uint8_t* out = wide + int64_t{4} * width * y;
    for (int x = 0; x < width; ++x) convert(in + x * inBytes, out + 4 * x);
  }
  TrackedFree(pixels);
  return wide;
}

}  // namespace

int ReadPngImageLib(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t signature[8];
  if (!ReadExact(stream, signature, 8)) return -1;
  Seek(stream, 0, 0);
  if (png_sig_cmp(signature, 0, 8) != 0 || !PngClaimsFit(stream)) return -1;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  PngReadRecord record;
  png_bytep* volatile rowPointers = nullptr;
  png_bytep volatile decoded = nullptr;
  uint8_t* volatile pixels = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    if (rowPointers) TrackedFree(rowPointers);
    if (decoded) png_free(png, decoded);
    if (pixels) TrackedFree(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    image->pixels = nullptr;
    return -1;
  }
  PngRead_Install(png, &record, stream);
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  // No side limit of its own: the buffers below must fit what a BASEIMAGE can hold.
  if (width == 0 || height == 0 || !BytesFit(width) || !BytesFit(height)) png_error(png, "Size");
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_packswap(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(png, info));
  const int channels = png_get_channels(png, info);
  if (!BytesFit(CheckedProduct(rowBytes, height))) png_error(png, "Size");

  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_bytep trnsAlpha = nullptr;
  int trnsCount = 0;
  png_color_16p trnsColor = nullptr;
  if (hasTrns) png_get_tRNS(png, info, &trnsAlpha, &trnsCount, &trnsColor);
  // Grey with alpha or a key, and RGB with a key, become 4 bytes a pixel: their rows are converted
  // into a block of that size once they are read.
  const bool keyed = hasTrns && trnsColor && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB);
  const bool widened = keyed || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const int64_t pitch = widened ? int64_t{4} * width : rowBytes;
  // Only a layout that is widened needs its 4 bytes a pixel to fit; the others keep libpng's rows.
  if (!BytesFit(CheckedProduct(pitch, height))) png_error(png, "Size");

  if (!headerOnly) {
    // One pointer per row, whatever the pointer size.
    rowPointers = static_cast<png_bytep*>(Alloc(static_cast<int64_t>(sizeof(png_bytep)) * height, __LINE__));
    if (!rowPointers) png_error(png, "Memory");
    // libpng decodes into a block of its own, which is then copied into the picture's block.
    decoded = static_cast<png_bytep>(png_malloc(png, static_cast<png_alloc_size_t>(rowBytes * height)));
    for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = decoded + y * rowBytes;
    png_read_image(png, rowPointers);
    pixels = static_cast<uint8_t*>(Alloc(rowBytes * height, __LINE__));
    if (!pixels) png_error(png, "Memory");
    std::memcpy(pixels, decoded, static_cast<size_t>(rowBytes * height));
    png_free(png, decoded);
    decoded = nullptr;
    TrackedFree(rowPointers);
    rowPointers = nullptr;
    png_read_end(png, nullptr);
  }

  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  ColorFormat& f = image->colorFormat;
  // A conversion whose block cannot be had fails the image; both blocks are gone then.
  auto widen = [&](int inBytes, auto convert) {
    if (!pixels) return true;
    uint8_t* wide = WidenRows(pixels, rowBytes, static_cast<int>(width), static_cast<int>(height), inBytes, convert);
    if (!wide) {
      TrackedFree(pixels);
      pixels = nullptr;
      image->pixels = nullptr;
      return false;
    }
    pixels = wide;
    image->pixels = wide;
    return true;
  };
  bool converted = true;
  auto keyByte = [depth](png_uint_16 v) { return static_cast<uint8_t>(depth == 16 ? v >> 8 : v); };
  static const int kScale[9] = {0, 255, 85, 0, 17, 0, 0, 0, 1};
  const int scale = depth <= 8 ? kScale[depth] : 1;

  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    ColorFormat_SetPal8Plain(&f);
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    if (entries > 256) entries = 256;
    for (int i = 0; i < entries; ++i) f.palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    if (hasTrns) {
      for (int i = 0; i < entries; ++i) f.palette[i].alpha = i < trnsCount && trnsAlpha ? trnsAlpha[i] : 255;
      f.alphaBits = 8;
      f.alphaShift = 24;
      f.alphaMask = 0xFF000000u;
    }
  } else if (colorType == PNG_COLOR_TYPE_GRAY && keyed) {
    WidenSample(&f);
    const uint8_t key = keyByte(trnsColor->gray);
    converted = widen(1, [key, scale](const uint8_t* in, uint8_t* o) {
      const uint8_t v = in[0];
      o[0] = o[1] = o[2] = static_cast<uint8_t>(v * scale);
      o[3] = v == key ? 0 : 255;
    });
  } else if (colorType == PNG_COLOR_TYPE_GRAY) {
    ColorFormat_SetGray8(&f);
    if (pixels && scale != 1)
      for (int64_t i = 0; i < rowBytes * height; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] * scale);
  } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    ColorFormat_SetArgb8(&f);
    converted = widen(2, [](const uint8_t* in, uint8_t* o) {
      const uint8_t grey = in[0], alpha = in[1];
      o[0] = o[1] = o[2] = grey;
      o[3] = alpha;
    });
  } else if (channels == 4) {
    WidenSample(&f);
  } else if (keyed) {
    WidenSample(&f);
    const uint8_t r = keyByte(trnsColor->red), g = keyByte(trnsColor->green), b = keyByte(trnsColor->blue);
    converted = widen(3, [r, g, b](const uint8_t* in, uint8_t* o) {
      const uint8_t blue = in[0], green = in[1], red = in[2];
      o[0] = blue;
      o[1] = green;
      o[2] = red;
      o[3] = blue == b && green == g && red == r ? 0 : 255;
    });
  } else {
    ColorFormat_SetRgb8(&f);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return converted ? 0 : -1;
}

}  // namespace VaDed
