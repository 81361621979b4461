// Helpers of the image-writer tests: a private current folder, files read back as bytes, and PNG
// and JPEG files decoded with the codec libraries themselves.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "RiZovuVuruz.h"

namespace imagefile {

using Bytes = std::vector<uint8_t>;

// A fresh folder that is the current directory while the object lives; removed with its files.
class ScopedFolder {
 public:
  ScopedFolder() {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vdimg_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    saved_ = saved;
    SetCurrentDirectoryW(folder_.c_str());
  }
  ~ScopedFolder() {
    SetCurrentDirectoryW(saved_.c_str());
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(folder_.c_str());
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

 private:
  std::wstring folder_;
  std::wstring saved_;
};

inline bool Exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

inline Bytes ReadBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t U32(const Bytes& b, size_t at) {
  return b.size() < at + 4 ? 0xDEADBEEFu : b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint32_t U16(const Bytes& b, size_t at) { return b.size() < at + 2 ? 0xDEADu : b[at] | b[at + 1] << 8; }

// A decoded file: 8-bit channels, 3 or 4 per pixel, rows top-down.
struct Decoded {
  int width = 0, height = 0, channels = 0;
  Bytes pixels;
  const uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
};

// The file's own channel count (3 or 4) and its pixels in that form; false when it does not decode.
inline bool ReadPng(const char* name, Decoded* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name)) return false;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->channels = alpha ? 4 : 3;
  out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

// libpng's colour type from the header (2 RGB, 6 RGBA, ...).
inline int PngColorType(const Bytes& file) { return file.size() > 25 ? file[25] : -1; }

inline bool ReadJpeg(const char* name, Decoded* out) {
  FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  if (ok) {
    info.out_color_space = JCS_RGB;
    // Plain replication of the chroma samples, so colour edges on block borders stay sharp.
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->channels = info.output_components;
    out->pixels.assign(static_cast<size_t>(out->width) * out->height * out->channels, 0);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out->pixels.data() + static_cast<size_t>(info.output_scanline) * out->width * out->channels;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return ok;
}

// A base image that frees its pixels.
struct OwnedImage {
  VaDed::BASEIMAGE image{};
  OwnedImage() = default;
  ~OwnedImage() { VaDed::BaseImage_Release(&image); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  uint8_t* Row(int y) { return static_cast<uint8_t*>(image.pixels) + y * image.pitch; }
};

}  // namespace imagefile
