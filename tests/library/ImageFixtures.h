// Small image files made in the tests: BMP, BGRA, DBIM, TGA, DDS with DXT blocks, PNG (chunks
// written here over zlib, interlaced ones through libpng), JPEG and TIFF through their codec
// libraries, and a GIF that only the platform reader knows.
#pragma once
#include <windows.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "ImageFileSupport.h"

namespace imagefix {

using imagefile::Bytes;

struct Out {
  Bytes b;
  Out& U8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Out& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Out& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Out& Be32(uint32_t v) { return U8(v >> 24).U8(v >> 16).U8(v >> 8).U8(v); }
  Out& Text(const char* t) {
    while (*t) U8(static_cast<uint8_t>(*t++));
    return *this;
  }
  Out& Raw(const Bytes& d) {
    b.insert(b.end(), d.begin(), d.end());
    return *this;
  }
  Out& Zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// ---- BMP ---------------------------------------------------------------------------------------

struct BmpLayout {
  int bitCount;
  int width, height;  // height as stored: positive rows bottom-up
  uint32_t compression = 0;
  std::vector<uint32_t> table;  // colour table entries (0x00RRGGBB) or the three masks
  Bytes pixels;                 // as stored
};

inline Bytes Bmp(const BmpLayout& s) {
  const uint32_t offset = 54 + static_cast<uint32_t>(s.table.size()) * 4;
  Out o;
  o.Text("BM").U32(offset + static_cast<uint32_t>(s.pixels.size())).U32(0).U32(offset);
  o.U32(40).U32(s.width).U32(s.height).U16(1).U16(s.bitCount).U32(s.compression).U32(0).U32(2835).U32(2835);
  o.U32(s.bitCount <= 8 ? static_cast<uint32_t>(s.table.size()) : 0).U32(0);
  for (uint32_t e : s.table) o.U32(e);
  return o.Raw(s.pixels).b;
}

// ---- BGRA, DBIM --------------------------------------------------------------------------------

inline Bytes Bgra(int depth, int width, int height, const Bytes& pixels) {
  Out o;
  o.Text("BGRA").U8(depth).U8(depth).U8(depth).U8(depth).U32(width).U32(height);
  return o.Raw(pixels).b;
}

// A DBIM of a 32-bit A8R8G8B8 image; dataSize may claim more than the bytes given.
inline Bytes Dbim(int width, int height, int pitch, const Bytes& pixels, uint32_t dataSize) {
  Out o;
  o.Text("DBIM").U32(width).U32(height).U32(pitch).U32(0).U32(0).U32(76 + 1024).U32(dataSize).U32(0);
  o.U8(0).U8(0).U8(0).U8(0).U8(4);
  o.U8(32).U8(0).U8(0).U8(8).U8(8).U8(8).U8(8).U8(16).U8(8).U8(0).U8(24);
  o.U32(0xff0000).U32(0xff00).U32(0xff).U32(0xff000000).U32(0);
  o.Zeros(76 + 1024 - o.b.size());
  return o.Raw(pixels).b;
}

// ---- TGA ---------------------------------------------------------------------------------------

struct TgaLayout {
  int type;
  int width, height;
  int depth;  // pixel depth
  int descriptor = 0x20;
  int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  Bytes map;
  Bytes data;
  bool footer = false;
  int xOrigin = 0;
};

inline Bytes Tga(const TgaLayout& s) {
  Out o;
  o.U8(0).U8(s.mapLength ? 1 : 0).U8(s.type).U16(s.mapFirst).U16(s.mapLength).U8(s.mapEntryBits);
  o.U16(s.xOrigin).U16(0).U16(s.width).U16(s.height).U8(s.depth).U8(s.descriptor);
  o.Raw(s.map).Raw(s.data);
  if (s.footer) o.U32(0).U32(0).Text("TRUEVISION-XFILE.").U8(0);
  return o.b;
}

// ---- DDS ---------------------------------------------------------------------------------------

struct DdsLayout {
  int width, height;
  uint32_t flags = 0x1007;
  uint32_t pitch = 0;
  uint32_t mipCount = 0;
  uint32_t pfFlags = 0x4;
  std::string fourCc;  // text code, or empty
  uint32_t code = 0;   // numeric code when fourCc is empty
  uint32_t rgbBits = 0;
  uint32_t masks[4] = {};
  uint32_t caps = 0x1000, caps2 = 0;
  uint32_t headerSize = 124;
  Bytes data;
};

inline Bytes Dds(const DdsLayout& s) {
  Out o;
  o.Text("DDS ").U32(s.headerSize).U32(s.flags).U32(s.height).U32(s.width).U32(s.pitch).U32(0).U32(s.mipCount);
  o.Zeros(44).U32(32).U32(s.pfFlags);
  if (!s.fourCc.empty()) {
    o.Text(s.fourCc.c_str());
  } else {
    o.U32(s.code);
  }
  o.U32(s.rgbBits);
  for (uint32_t m : s.masks) o.U32(m);
  o.U32(s.caps).U32(s.caps2).Zeros(12);
  return o.Raw(s.data).b;
}

// A DXT1 colour block: two 5:6:5 endpoints and sixteen 2-bit indices (pixel 0 first).
inline Bytes ColorBlock(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
  Out o;
  o.U16(c0).U16(c1).U32(bits);
  return o.b;
}

// A DXT4/DXT5 alpha block: two endpoints and sixteen 3-bit indices.
inline Bytes AlphaBlock(uint8_t a0, uint8_t a1, const int (&indices)[16]) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indices[i] & 7) << (3 * i);
  Out o;
  o.U8(a0).U8(a1);
  for (int i = 0; i < 6; ++i) o.U8(static_cast<uint32_t>(bits >> (8 * i)));
  return o.b;
}

// ---- PNG ---------------------------------------------------------------------------------------

inline Out& Chunk(Out& o, const char* type, const Bytes& data) {
  o.Be32(static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  o.Raw(typed).Be32(static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  return o;
}

inline Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

struct PngLayout {
  int width, height, depth, colorType;
  Bytes rows;  // filtered rows, each with its filter byte
  Bytes plte, trns;
  int idatParts = 1;     // the compressed data split over this many IDAT chunks
  bool cutShort = false;  // drop the end of the zlib stream
};

inline Bytes Png(const PngLayout& s) {
  Out o;
  o.Raw({137, 80, 78, 71, 13, 10, 26, 10});
  Out ihdr;
  ihdr.Be32(s.width).Be32(s.height).U8(s.depth).U8(s.colorType).U8(0).U8(0).U8(0);
  Chunk(o, "IHDR", ihdr.b);
  if (!s.plte.empty()) Chunk(o, "PLTE", s.plte);
  if (!s.trns.empty()) Chunk(o, "tRNS", s.trns);
  Bytes z = Deflate(s.rows);
  if (s.cutShort) z.resize(z.size() / 2);
  const size_t part = (z.size() + s.idatParts - 1) / s.idatParts;
  for (size_t at = 0; at < z.size(); at += part)
    Chunk(o, "IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + part)));
  Chunk(o, "IEND", {});
  return o.b;
}

// What libpng writes, appended to a byte vector.
inline void WritePngInto(png_structp png, std::vector<uint8_t>& out) {
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + length);
      },
      nullptr);
}

// An 8-bit RGBA image through libpng, interlaced or not.
inline Bytes PngThroughLib(int width, int height, bool interlaced, const std::function<uint32_t(int, int)>& argb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  WritePngInto(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<Bytes> rows(height, Bytes(static_cast<size_t>(width) * 4));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb(x, y);
      rows[y][4 * x] = static_cast<uint8_t>(p >> 16);
      rows[y][4 * x + 1] = static_cast<uint8_t>(p >> 8);
      rows[y][4 * x + 2] = static_cast<uint8_t>(p);
      rows[y][4 * x + 3] = static_cast<uint8_t>(p >> 24);
    }
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG, TIFF --------------------------------------------------------------------------------

// components 1 (grey), 3 (RGB), 4 (CMYK) or any other count of plain samples; given per pixel.
inline Bytes Jpeg(int width, int height, int components, const std::function<void(int, int, uint8_t*)>& sample,
                  const Bytes& app1 = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1   ? JCS_GRAYSCALE
                        : components == 3 ? JCS_RGB
                        : components == 4 ? JCS_CMYK
                                          : JCS_UNKNOWN;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  Bytes row(static_cast<size_t>(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) sample(x, y, row.data() + x * components);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// An RGBA TIFF written by libtiff into a file of the current folder and read back; `big` writes a
// big TIFF (64-bit offsets).
inline Bytes Tiff(int width, int height, int rowsPerStrip, const std::function<uint32_t(int, int)>& argb,
                  uint16_t compression = COMPRESSION_NONE, bool big = false) {
  TIFF* t = TIFFOpen("fixture.tif", big ? "w8" : "w");
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  Bytes row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb(x, y);
      row[4 * x] = static_cast<uint8_t>(p >> 16);
      row[4 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(p);
      row[4 * x + 3] = static_cast<uint8_t>(p >> 24);
    }
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  Bytes out = imagefile::ReadBytes("fixture.tif");
  DeleteFileA("fixture.tif");
  return out;
}

// ---- GIF ---------------------------------------------------------------------------------------

// A GIF of palette indices (up to 4 colours): every code is 3 bits wide, since a clear code goes
// before each pixel and the code table never grows.
inline Bytes Gif(int width, int height, const uint32_t (&palette)[4], const std::vector<int>& indices) {
  Out o;
  o.Text("GIF89a").U16(width).U16(height).U8(0x81).U8(0).U8(0);
  for (uint32_t c : palette) o.U8(c >> 16).U8(c >> 8).U8(c);
  o.U8(0x2C).U16(0).U16(0).U16(width).U16(height).U8(0).U8(2);
  Bytes packed;
  uint32_t acc = 0;
  int bits = 0;
  auto code = [&](int c) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      packed.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i : indices) {
    code(4);
    code(i);
  }
  code(5);
  if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    o.U8(static_cast<uint32_t>(n)).Raw(Bytes(packed.begin() + at, packed.begin() + at + n));
  }
  o.U8(0).U8(0x3B);
  return o.b;
}

}  // namespace imagefix
