// TIFF through libtiff, read strip by strip as RGBA from the loader's stream through client
// procedures.
#include <tiffio.h>

#include <cstring>

#include "VdImageClaims.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

namespace {

struct TiffClient {
  StreamSource* stream;
  int64_t end;
};

tmsize_t TiffProc_Read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<TiffClient*>(handle);
  const int64_t left = client->end - Tell(client->stream);
  if (size > left) size = static_cast<tmsize_t>(left > 0 ? left : 0);
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(client->stream->ops.read(buffer, 1, static_cast<size_t>(size), client->stream->data));
}

tmsize_t TiffProc_Nop(thandle_t, void*, tmsize_t size) { return size; }

toff_t TiffProc_Seek(thandle_t handle, toff_t offset, int origin) {
  auto* client = static_cast<TiffClient*>(handle);
  Seek(client->stream, static_cast<int64_t>(offset), origin == 1 ? 1 : origin == 2 ? 2 : 0);
  return static_cast<toff_t>(Tell(client->stream));
}

int TiffProc_Close(thandle_t) { return 0; }
toff_t TiffProc_Size(thandle_t handle) { return static_cast<toff_t>(static_cast<TiffClient*>(handle)->end); }
int TiffProc_Map(thandle_t, void**, toff_t*) { return 0; }
void TiffProc_Unmap(thandle_t, void*, toff_t) {}

}  // namespace

int ReadTiffImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  TiffClient client{stream, Remaining(stream) + Tell(stream)};
  uint8_t order[2];
  if (!ReadExact(stream, order, 2)) return -1;
  if (!((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M'))) return -1;
  Seek(stream, -2, 1);
  // libtiff estimates missing strip sizes from the picture's size: the strips the file names must
  // be there to fill it.
  if (!TiffClaimsFit(stream)) return -1;
  // libtiff reports through its own handlers; a hostile file is answered with -1 alone.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("Read", "r", &client, TiffProc_Read, TiffProc_Nop, TiffProc_Seek, TiffProc_Close,
                              TiffProc_Size, TiffProc_Map, TiffProc_Unmap);
  if (!tiff) return -1;
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  // Without its size the image cannot be read; its sides have no limit of their own.
  if (!TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      width == 0 || height == 0 || !BytesFit(CheckedProduct(int64_t{4} * width, height))) {
    TIFFClose(tiff);
    return -1;
  }
  // A missing or oversized strip height is the whole image, which the strip loop handles alike.
  if (!TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0 || rowsPerStrip > height)
    rowsPerStrip = height;
  uint8_t* strip = nullptr;
  if (!headerOnly) {
    strip = static_cast<uint8_t*>(Alloc(int64_t{4} * width * rowsPerStrip, __LINE__));
    image->pixels = Alloc(int64_t{4} * width * height, __LINE__);
    if (!strip || !image->pixels) {
      if (strip) TrackedFree(strip);
      TIFFClose(tiff);
      return Fail(image);
    }
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width) * 4;
  ColorFormat_SetArgb8(&image->colorFormat);
  if (headerOnly) {
    TIFFClose(tiff);
    return 0;
  }
  // libtiff gives each strip bottom-up with each pixel's bytes R, G, B, A: its rows are turned over
  // into their place in the picture and reordered there.
  auto* pixels = static_cast<uint8_t*>(image->pixels);
  const int64_t pitch = image->pitch;
  for (uint32_t row = 0; row < height; row += rowsPerStrip) {
    if (!TIFFReadRGBAStrip(tiff, row, reinterpret_cast<uint32_t*>(strip))) {
      TrackedFree(strip);
      TIFFClose(tiff);
      return Fail(image);
    }
    const uint32_t n = rowsPerStrip < height - row ? rowsPerStrip : height - row;
    for (uint32_t i = 0; i < n; ++i) {
      const auto* in = reinterpret_cast<const uint32_t*>(strip + i * pitch);
      auto* out = reinterpret_cast<uint32_t*>(pixels + (row + n - 1 - i) * pitch);
      for (uint32_t x = 0; x < width; ++x) out[x] = SwapRedBlue(in[x]);
    }
  }
  TrackedFree(strip);
  TIFFClose(tiff);
  return 0;
}

}  // namespace VaDed
