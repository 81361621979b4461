// Images and Windows device-independent bitmaps: images handed out as DIBs, DIBs taken in as
// images, bitmap handles made from them, and the GDI drawing that turns any DIB variant into a
// 24-bit image.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"
#include "VdLog.h"
#include "VdPixelConvert.h"
#include "VdWinAPI.h"

namespace VaDed {

using namespace ImageRead;

namespace {

// Rounds a byte count up to the next multiple of four, the row alignment of a DIB: 15 bytes (five
// 24-bit pixels) become 16, and 16 stays 16. The sum is 64-bit, so a width times its pixel size
// can be rounded first and checked for range afterwards.
int64_t Round4(int64_t bytes) { return (bytes + 3) & ~int64_t{3}; }

// Rows of pitch bytes for the picture's height make a block an image can describe (its pitch
// and size are 32-bit fields); a larger one is memory that cannot be had.
bool RowsFit(int64_t pitch, int height) { return BytesFit(CheckedProduct(pitch, height)); }

// Expects a positive height and stores it negated, which marks the rows as running from the top
// down, the order the images here use. The clearing leaves biClrUsed at 0, which for 8 bits means
// a full table of 256 colours. The colour table behind the header is left to the caller.
void FillHeader(BITMAPINFOHEADER* h, int width, int height, int bitCount) {
  std::memset(h, 0, sizeof(*h));
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = -height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bitCount);
  h->biCompression = BI_RGB;
}

// Rows of rowBytes copied out of the image at its pitch into a new buffer of pitch newPitch.
void* CopyRows(const BASEIMAGE* image, int rowBytes, int newPitch) {
  // Just rowBytes of each row are written below, so the zeroed buffer is what gives the padding a
  // defined value: a row of 5 bytes at a pitch of 8 ends in three zeros.
  auto* out = static_cast<uint8_t*>(AllocZeroed(static_cast<int64_t>(newPitch) * image->height, __LINE__));
  if (!out) return nullptr;
  for (int y = 0; y < image->height; ++y)
    std::memcpy(out + static_cast<int64_t>(y) * newPitch,
                static_cast<const uint8_t*>(image->pixels) + static_cast<int64_t>(y) * image->pitch,
                static_cast<size_t>(rowBytes));
  return out;
}

// True for the one 24-bit layout GDI itself uses, blue in the lowest byte and red in the highest.
// ImageToDib can share or copy such rows as they are; another layout has to be converted.
bool IsExactRgb8(const ColorFormat& f) {
  return f.kind == 0 && f.channelCount == 0 && f.bitsPerPixel == 24 && f.redMask == 0xff0000u &&
         f.greenMask == 0xff00u && f.blueMask == 0xffu;
}

}  // namespace

// GDI does the decoding here: a 24-bit top-down section is selected into a memory DC, the source
// is drawn into it, and the section's bytes are copied to a buffer the image then owns. Returns 0
// on success. On -1 the image has not been touched, because its fields are set after the copy
// exists. Neither the header nor the image is tested for null, so callers do that first, as
// DibToImage does for the header.
int DrawDibAsRgb8(const tagBITMAPINFO* bitmapInfo, const void* bits, BASEIMAGE* image) {
  EnsureWinApiBound();
  const BITMAPINFOHEADER& source = bitmapInfo->bmiHeader;
  const int width = source.biWidth;
  // INT32_MIN has no positive counterpart, so std::abs on it would be undefined. It becomes 0 and
  // is refused by the size test below.
  const int height = source.biHeight == INT32_MIN ? 0 : std::abs(source.biHeight);
  // A picture of any size whose 24-bit rows make a block the image can describe.
  if (width <= 0 || height <= 0 || !BytesFit(CheckedProduct((int64_t{width} * 24 + 31) / 32 * 4, height)) ||
      !WinApi.CreateDIBSectionFunc)
    return -1;
  HDC dc = WinApi.CreateCompatibleDCFunc(nullptr);
  if (!dc) return -1;
  BITMAPINFO target;
  FillHeader(&target.bmiHeader, width, height, 24);
  void* sectionBits = nullptr;
  HBITMAP section = WinApi.CreateDIBSectionFunc(dc, &target, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  if (!section || !sectionBits) {
    LogAddLineUtf16(u"ＤＩＢの作成に失敗しました3\n");
    if (section) WinApi.DeleteObjectFunc(section);
    WinApi.DeleteDCFunc(dc);
    return -1;
  }
  // What is drawn on the DC lands in the selected bitmap. The earlier object is kept because it
  // has to be put back before the section can be deleted.
  HGDIOBJ previous = WinApi.SelectObjectFunc(dc, section);
  // The result is the number of scan lines drawn, which must later equal the height for the
  // picture to count as complete.
  const int lines = WinApi.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0,
                                                 0, 0, static_cast<UINT>(height), bits, bitmapInfo, DIB_RGB_COLORS);
  BITMAP described;
  std::memset(&described, 0, sizeof(described));
  // The pitch comes from the section itself. If this query fails, the cleared structure gives a
  // pitch of 0, which the test against width * 3 turns away.
  WinApi.GetObjectAFunc(section, sizeof(described), &described);
  const int pitch = static_cast<int>(Round4(described.bmWidthBytes));
  int result = -1;
  // A variant GDI cannot draw (or draws in part) leaves the section black; that is no image.
  if (lines == height && pitch >= width * 3) {
    auto* out = static_cast<uint8_t*>(Alloc(static_cast<int64_t>(pitch) * height, __LINE__));
    if (out) {
      std::memcpy(out, sectionBits, static_cast<size_t>(pitch) * height);
      ColorFormat_SetRgb8(&image->colorFormat);
      image->width = width;
      image->height = height;
      image->pitch = pitch;
      image->pixels = out;
      result = 0;
    } else {
      LogAddLineUtf16(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
  }
  // Reached on success and failure alike. The order matters: deselect the section, delete it, then
  // delete the DC.
  WinApi.SelectObjectFunc(dc, previous);
  WinApi.DeleteObjectFunc(section);
  WinApi.DeleteDCFunc(dc);
  return result;
}

// Returns 0 when *bits points at the image's own pixels, 1 when it is a new buffer the caller must
// release, and -1 on failure, by which time the header may already be filled in. A paletted 8-bit
// image stays 8-bit unless force24 is set, and then bitmapInfo needs room for the whole palette
// behind its header. Other formats come out as 24-bit.
int ImageToDib(BASEIMAGE* image, tagBITMAPINFO* bitmapInfo, void** bits, int copy, int force24) {
  if (!image->pixels || image->width <= 0 || image->height <= 0 || image->colorFormat.kind != 0) return -1;
  const ColorFormat& f = image->colorFormat;
  if (f.bitsPerPixel == 8 && f.channelCount == 0 && !force24) {
    FillHeader(&bitmapInfo->bmiHeader, image->width, image->height, 8);
    std::memcpy(bitmapInfo->bmiColors, f.palette, sizeof(f.palette));
    const int64_t rowBytes = Round4(image->width);
    if (!RowsFit(rowBytes, image->height)) return -1;
    const int pitch = static_cast<int>(rowBytes);
    // The pixels can be shared if the image's rows already have DIB alignment. A width of 6 needs
    // a pitch of 8: an image with pitch 8 is shared, one with pitch 6 is copied.
    if (pitch == image->pitch && !copy) {
      *bits = image->pixels;
      return 0;
    }
    *bits = CopyRows(image, image->width, pitch);
    return *bits ? 1 : -1;
  }
  FillHeader(&bitmapInfo->bmiHeader, image->width, image->height, 24);
  const int64_t rowBytes = Round4(static_cast<int64_t>(image->width) * 3);
  if (!RowsFit(rowBytes, image->height)) return -1;
  const int pitch = static_cast<int>(rowBytes);
  // Any other layout is converted into a fresh buffer, so this branch returns 1 whatever copy
  // says. On failure the buffer is released here, since the caller gets no pointer to it.
  if (!IsExactRgb8(f)) {
    void* out = AllocZeroed(static_cast<int64_t>(pitch) * image->height, __LINE__);
    if (!out) return -1;
    ColorFormat rgb;
    std::memset(&rgb, 0, sizeof(rgb));
    ColorFormat_SetRgb8(&rgb);
    const PixelRect all{0, 0, image->width, image->height};
    if (ConvertPixelRect(out, pitch, &rgb, image->pixels, image->pitch, &f, nullptr, 0, nullptr, 0, 0, &all, 0, 0,
                         0, 0, 0) < 0) {
      TrackedFree(out);
      return -1;
    }
    *bits = out;
    return 1;
  }
  if (pitch == image->pitch && !copy) {
    *bits = image->pixels;
    return 0;
  }
  *bits = CopyRows(image, image->width * 3, pitch);
  return *bits ? 1 : -1;
}

// Returns 1 or -1. The pixels end up in a new buffer on every successful path, so the caller may
// free bits afterwards. Top-down 16-bit and 24-bit rows, and top-down rows with channel masks, are
// copied in their own format. The rest, such as bottom-up, paletted or plain 32-bit DIBs, goes
// through DrawDibAsRgb8 and arrives as 24-bit.
int DibToImage(const tagBITMAPINFO* bitmapInfo, const void* bits, BASEIMAGE* image, int /*copy*/) {
  std::memset(image, 0, sizeof(*image));
  if (!bitmapInfo || !bits) return -1;
  const BITMAPINFOHEADER& h = bitmapInfo->bmiHeader;
  const int width = h.biWidth;
  const int height = h.biHeight == INT32_MIN ? 0 : std::abs(h.biHeight);
  if (width <= 0 || height <= 0) return -1;
  // A negative height means the first row in memory is the top one. A bottom-up DIB cannot be
  // copied as one block, because its rows would come out upside down.
  const bool topDown = h.biHeight < 0;
  const int bitCount = h.biBitCount;
  ColorFormat& f = image->colorFormat;
  bool direct = false;
  if (topDown && h.biCompression == BI_BITFIELDS && (bitCount == 16 || bitCount == 24 || bitCount == 32)) {
    // The three words right after the 40-byte header: a longer header keeps its own masks at that
    // same place, and nothing of them lies behind it.
    uint32_t masks[3];
    std::memcpy(masks, reinterpret_cast<const uint8_t*>(bitmapInfo) + sizeof(BITMAPINFOHEADER), sizeof(masks));
    ColorFormat_Setup(&f, bitCount, masks[0], masks[1], masks[2], 0, 0, 0, 0);
    // The channels as the masks give them; the bits outside them as UpdateXMask counts them,
    // without a position or width of their own.
    f.xShift = f.xBits = 0;
    ColorFormat_UpdateXMask(&f);
    direct = true;
  } else if (topDown && h.biCompression == BI_RGB && bitCount == 16) {
    ColorFormat_SetX1R5G5B5(&f);
    direct = true;
  } else if (topDown && h.biCompression == BI_RGB && bitCount == 24) {
    ColorFormat_SetRgb8(&f);
    direct = true;
  }
  if (!direct) {
    std::memset(image, 0, sizeof(*image));
    return DrawDibAsRgb8(bitmapInfo, bits, image) == 0 ? 1 : -1;
  }
  // bitCount is 16, 24 or 32 on this path, so the division is exact. Five pixels take 10 bytes at
  // 16 bits, rounded to 12, and 15 bytes at 24 bits, rounded to 16.
  const int64_t rowBytes = Round4(static_cast<int64_t>(width) * (bitCount / 8));
  void* out = RowsFit(rowBytes, height) ? Alloc(rowBytes * height, __LINE__) : nullptr;
  const int pitch = static_cast<int>(rowBytes);
  if (!out) {
    // The colour format was already set above, so the image is cleared again to leave nothing half
    // described.
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  std::memcpy(out, bits, static_cast<size_t>(pitch) * height);
  image->width = width;
  image->height = height;
  image->pitch = pitch;
  image->pixels = out;
  return 1;
}

// Makes a section bitmap and lets GDI draw the source DIB into it. An 8-bit source keeps its depth
// and colours; any other depth becomes 24-bit. The caller owns the returned handle and frees it
// with DeleteObject; null means failure. The last two parameters are unnamed and have no effect.
HBITMAP CreateDIBGraph(const tagBITMAPINFO* bitmapInfo, const void* bits, int /*mirror*/,
                       const ColorFormat* /*format*/) {
  EnsureWinApiBound();
  if (!bitmapInfo || !bits || !WinApi.CreateDIBSectionFunc) return nullptr;
  const BITMAPINFOHEADER& source = bitmapInfo->bmiHeader;
  const bool palette = source.biBitCount <= 8;
  // Four bytes for each of the 2^biBitCount colours: 8 bits give 4 << 8 = 1024 bytes, 1 bit gives
  // 8. BITMAPINFO itself has room for a single colour, hence the separate allocation.
  const int64_t tableBytes = palette ? int64_t{4} << source.biBitCount : 0;
  auto* header = static_cast<BITMAPINFO*>(AllocZeroed(sizeof(BITMAPINFOHEADER) + tableBytes, __LINE__));
  if (!header) {
    LogAddLineUtf16(u"メモリの確保に失敗しました in CreateDIBGraph \n");
    return nullptr;
  }
  const int height = source.biHeight == INT32_MIN ? 0 : std::abs(source.biHeight);
  FillHeader(&header->bmiHeader, source.biWidth, height, source.biBitCount == 8 ? 8 : 24);
  if (source.biBitCount == 8) {
    header->bmiHeader.biCompression = source.biCompression;
    // The table is found through biSize rather than a fixed 40 bytes, so that the extra fields of
    // a longer header are not taken for colours.
    std::memcpy(header->bmiColors, reinterpret_cast<const uint8_t*>(bitmapInfo) + source.biSize, 1024);
  }
  HDC dc = WinApi.CreateCompatibleDCFunc(nullptr);
  void* sectionBits = nullptr;
  HBITMAP section = dc ? WinApi.CreateDIBSectionFunc(dc, header, DIB_RGB_COLORS, &sectionBits, nullptr, 0) : nullptr;
  if (!section) {
    LogAddLineUtf16(u"ＤＩＢの作成に失敗しました3\n");
  } else if (!sectionBits) {
    LogAddLineUtf16(u"ＤＩＢの作成に失敗しました2\n");
    WinApi.DeleteObjectFunc(section);
    section = nullptr;
  } else {
    // The section is selected just for the drawing and deselected before the DC is deleted, so the
    // returned handle is free to be selected elsewhere.
    HGDIOBJ previous = WinApi.SelectObjectFunc(dc, section);
    WinApi.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(source.biWidth), static_cast<DWORD>(height), 0, 0, 0,
                                 static_cast<UINT>(height), bits, bitmapInfo, DIB_RGB_COLORS);
    WinApi.SelectObjectFunc(dc, previous);
  }
  if (dc) WinApi.DeleteDCFunc(dc);
  TrackedFree(header);
  return section;
}

// Loads the picture as a header and pixels, then has CreateDIBGraph draw them into a bitmap of its
// own. That is why both blocks can be released before returning, even when no bitmap was made.
HBITMAP LoadImageAsDib(const wchar_t* path, const void* memory, int memorySize, int fromMemory, int mirror,
                       const ColorFormat* format) {
  BASEIMAGE image;
  std::memset(&image, 0, sizeof(image));
  BITMAPINFO* info = nullptr;
  void* bits = nullptr;
  if (LoadImageDefault(path, memory, memorySize, fromMemory, 1, mirror, 0, &image, &info, &bits) != 0) return nullptr;
  HBITMAP bitmap = CreateDIBGraph(info, bits, mirror, format);
  TrackedFree(bits);
  TrackedFree(info);
  return bitmap;
}

HBITMAP LoadFileAsDib(const wchar_t* path, int mirror, const ColorFormat* format) {
  return LoadImageAsDib(path, nullptr, 0, 0, mirror, format);
}

}  // namespace VaDed
