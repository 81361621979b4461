// The JPEG and PNG writers: the image is first turned into 8-bit RGB (or RGBA) rows through the
// per-pixel reader, so every format the base images know can be saved, then handed to the codec
// library, which writes through the library's write-only files.
//
// Both codec libraries report errors by jumping back to a recovery point set in the writer; the
// writers therefore keep no objects with destructors alive across the codec calls. A write the
// file system refuses (a full disk) does not stop the codec: it writes on to the end, so the file
// holds every byte the disk took, and the save then fails, so a damaged image is never reported
// as written.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "VdChar.h"
#include "VdFile.h"
#include "VdImageJpegError.h"
#include "VdImageWriter.h"
#include "VdMemory.h"

namespace VaDed {

namespace {

constexpr const char* kCodecWriterSource = "VdImageCodecWriter";
constexpr size_t kJpegBufferBytes = 4096;

// The wide path to open: the char path converted when one is given. A path that does not fit is
// refused rather than cut short, so no file of another name is written.
const wchar_t* ChoosePath(const char* path, const wchar_t* widePath, wchar_t* buffer, int bufferBytes) {
  if (!path) return widePath;
  const int needed = ConvertText(path, -1, GetCharCodePage(), nullptr, 0, GetWideCodePage());
  if (needed <= 0 || needed > bufferBytes) return nullptr;
  ConvertText(path, -1, GetCharCodePage(), buffer, bufferBytes, GetWideCodePage());
  return buffer;
}

void FreeRows(uint8_t** rows, int count) {
  if (!rows) return;
  for (int i = 0; i < count; ++i)
    if (rows[i]) TrackedFree(rows[i]);
  TrackedFree(rows);
}

// The whole image as rows of red, green, blue (and alpha) bytes; null when memory runs out.
uint8_t** BuildRows(BASEIMAGE* image, int channels) {
  const int height = image->height;
  const int width = image->width;
  auto** rows = static_cast<uint8_t**>(
      TrackedAllocZeroed(sizeof(uint8_t*) * static_cast<size_t>(height > 0 ? height : 1), kCodecWriterSource, __LINE__));
  if (!rows) return nullptr;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(width) * channels, kCodecWriterSource, __LINE__));
    if (!row) {
      FreeRows(rows, height);
      return nullptr;
    }
    rows[y] = row;
    for (int x = 0; x < width; ++x, row += channels) {
      int r = 0, g = 0, b = 0, a = 0;
      BaseImage_GetPixelRgba(image, x, y, &r, &g, &b, &a);
      row[0] = static_cast<uint8_t>(r);
      row[1] = static_cast<uint8_t>(g);
      row[2] = static_cast<uint8_t>(b);
      if (channels == 4) row[3] = static_cast<uint8_t>(a);
    }
  }
  return rows;
}

bool ImageReadable(const BASEIMAGE* image) { return image && image->pixels && image->width > 0 && image->height > 0; }

// ---- JPEG ----------------------------------------------------------------------------------------

struct JpegFileDestination {
  jpeg_destination_mgr base;
  void* file;
  JOCTET* buffer;
  int failed;
};

// False when the file took fewer bytes than given.
bool WriteAll(void* file, const void* data, uint32_t size) { return WriteFileWrite(file, data, size, nullptr) == 0; }

void JpegDest_Init(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegBufferBytes));
  dest->base.next_output_byte = dest->buffer;
  dest->base.free_in_buffer = kJpegBufferBytes;
}

boolean JpegDest_EmptyBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  if (!WriteAll(dest->file, dest->buffer, kJpegBufferBytes)) dest->failed = 1;
  dest->base.next_output_byte = dest->buffer;
  dest->base.free_in_buffer = kJpegBufferBytes;
  return TRUE;
}

void JpegDest_Term(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  const size_t filled = kJpegBufferBytes - dest->base.free_in_buffer;
  if (filled != 0 && !WriteAll(dest->file, dest->buffer, static_cast<uint32_t>(filled))) dest->failed = 1;
}

void InstallJpegDestination(j_compress_ptr info, void* file) {
  if (!info->dest) {
    info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegFileDestination)));
  }
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  dest->base.init_destination = JpegDest_Init;
  dest->base.empty_output_buffer = JpegDest_EmptyBuffer;
  dest->base.term_destination = JpegDest_Term;
  dest->file = file;
  dest->buffer = nullptr;
  dest->failed = 0;
}

// ---- PNG -----------------------------------------------------------------------------------------

// libpng's I/O pointer: the open file, and whether any write to it fell short.
struct PngFileTarget {
  void* file;
  int failed;
};

void PngWrite_ToFile(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<PngFileTarget*>(png_get_io_ptr(png));
  if (!WriteAll(target->file, data, static_cast<uint32_t>(length))) target->failed = 1;
}

void PngWrite_Flush(png_structp) {}

}  // namespace

int WriteJpegImage(const char* path, const wchar_t* widePath, BASEIMAGE* image, int quality, int extra) {
  wchar_t converted[2048];
  const wchar_t* target = ChoosePath(path, widePath, converted, sizeof(converted));
  if (!target || !ImageReadable(image)) return -1;
  void* file = WriteFileOpen(target);
  if (!file) return -1;

  jpeg_compress_struct info;
  JpegErrorRecord error;
  std::memset(&info, 0, sizeof(info));
  uint8_t** volatile rows = nullptr;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = Jpeg_ErrorExit;
  if (setjmp(error.recovery)) {
    FreeRows(rows, image->height);
    WriteFileClose(file);
    jpeg_destroy_compress(&info);
    return -1;
  }
  jpeg_create_compress(&info);
  InstallJpegDestination(&info, file);
  info.image_width = static_cast<JDIMENSION>(image->width);
  info.image_height = static_cast<JDIMENSION>(image->height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);

  rows = BuildRows(image, 3);
  if (!rows) {
    WriteFileClose(file);
    jpeg_destroy_compress(&info);
    return -1;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPARRAY from = reinterpret_cast<JSAMPARRAY>(rows) + info.next_scanline;
    jpeg_write_scanlines(&info, from, info.image_height - info.next_scanline);
  }
  jpeg_finish_compress(&info);
  const bool failed = reinterpret_cast<JpegFileDestination*>(info.dest)->failed != 0;
  jpeg_destroy_compress(&info);
  WriteFileClose(file);
  FreeRows(rows, image->height);
  return failed ? -1 : 0;
}

int WritePngImage(const char* path, const wchar_t* widePath, BASEIMAGE* image, int compressionLevel) {
  wchar_t converted[2048];
  const wchar_t* target = ChoosePath(path, widePath, converted, sizeof(converted));
  if (!target || !ImageReadable(image)) return -1;
  void* file = WriteFileOpen(target);
  if (!file) return -1;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    WriteFileClose(file);
    return -1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    WriteFileClose(file);
    return -1;
  }
  const bool alpha = image->colorFormat.alphaBits != 0;
  PngFileTarget io{file, 0};
  uint8_t** volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    FreeRows(rows, image->height);
    WriteFileClose(file);
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, &io, PngWrite_ToFile, PngWrite_Flush);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_compression_level(png, compressionLevel);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  rows = BuildRows(image, alpha ? 4 : 3);
  if (!rows) {
    png_destroy_write_struct(&png, &info);
    WriteFileClose(file);
    return -1;
  }
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  WriteFileClose(file);
  FreeRows(rows, image->height);
  return io.failed ? -1 : 0;
}

}  // namespace VaDed
