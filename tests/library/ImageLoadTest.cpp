// Alpha images named after their image, and images handed out and taken in as Windows DIBs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "ImageFileSupport.h"
#include "ImageFixtures.h"
#include "VdImageLoad.h"
#include "VdMemory.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
using imagefile::OwnedImage;
namespace fx = imagefix;

// Builds small pictures in memory, passes them through the loading and DIB functions, and compares
// names, sizes and single pixels with values worked out by hand. Pictures go in as bytes, as files
// or through a replaced file system, and come out as image records, DIB bits or bitmap handles. In
// the DIB tests one info block is written by ImageToDib, sometimes edited, and then read by
// DibToImage, so the order of those steps matters. The large-file test depends on the state in
// bigfile: Head must be filled before the load, and Position moves with each call.
void WriteFile(const char* name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// bufferChars counts wchar_t units including the terminator, while the function under test takes
// bytes, so the test multiplies it by sizeof(wchar_t).
struct AlphaNameCase {
  const wchar_t* path;
  int bufferChars;
  const wchar_t* expected;
};

// The last dot counts wherever it stands, even in a folder name: "dir.x/file" becomes
// "dir_a.x/file". With 4 characters of room, "noext" is cut to "noe" plus its terminator.
TEST(ImageLoad, AlphaNamesTakeTheLastDotAndNeverOverrunTheBuffer) {
  const AlphaNameCase cases[] = {
      {L"pic/a.b.png", 64, L"pic/a.b_a.png"},
      {L"noext", 64, L"noext_a"},
      {L"dir.x/file", 64, L"dir_a.x/file"},
      {L"noext", 4, L"noe"},
      {L"\U0001F600.png", 64, L"\U0001F600_a.png"},
  };
  for (const AlphaNameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    wchar_t buffer[64];
    // The filler makes a write past the stated size visible.
    std::fill_n(buffer, 64, L'#');
    ASSERT_EQ(MakeAlphaFileName(c.path, buffer, c.bufferChars * static_cast<int>(sizeof(wchar_t))), 0);
    EXPECT_EQ(std::wstring(buffer), std::wstring(c.expected));
    // For the 4-character case buffer[4] must still be '#'. The guard keeps the 64-character cases
    // from indexing past the array.
    if (c.bufferChars < 64) EXPECT_EQ(buffer[c.bufferChars], L'#');
  }
}

// Three results are told apart: 0 when image and alpha both load, 1 when the image loads but has
// no alpha file, and -1 when the image itself is missing.
TEST(ImageLoad, AnAlphaFileBesideTheImageIsLoadedWhenThere) {
  imagefile::ScopedFolder folder;
  WriteFile("pic.png", fx::Png({2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6}}));
  // The leading 0 is the PNG row's filter byte, so the grey samples are 0x40 and 0xC0, and byte 1
  // of the loaded alpha is 0xC0.
  WriteFile("pic_a.png", fx::Png({2, 1, 8, 0, {0, 0x40, 0xC0}}));
  WriteFile("solo.png", fx::Png({1, 1, 8, 0, {0, 9}}));
  ImageLoadParams params;
  ImageLoadParams_Init(&params, 0);
  OwnedImage image, alpha;
  ASSERT_EQ(LoadImageWithAlphaFile(&params, L"pic.png", nullptr, 0, 0, nullptr, 0, 0, &image.image, &alpha.image, 0, 0),
            0);
  ASSERT_NE(alpha.image.pixels, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(alpha.image.pixels)[1], 0xC0);

  OwnedImage lone, noAlpha;
  EXPECT_EQ(LoadImageWithAlphaFile(&params, L"solo.png", nullptr, 0, 0, nullptr, 0, 0, &lone.image, &noAlpha.image, 0, 0),
            1);
  EXPECT_NE(lone.image.pixels, nullptr);
  EXPECT_EQ(noAlpha.image.pixels, nullptr);

  // The same pair is now passed as memory blocks, with no path from which an alpha name could be
  // made.
  const Bytes file = imagefile::ReadBytes("pic.png"), alphaFile = imagefile::ReadBytes("pic_a.png");
  OwnedImage fromMemory, alphaFromMemory;
  EXPECT_EQ(LoadImageWithAlphaFile(&params, nullptr, file.data(), static_cast<int>(file.size()), 1, alphaFile.data(),
                                   static_cast<int>(alphaFile.size()), 1, &fromMemory.image, &alphaFromMemory.image, 0,
                                   0),
            0);
  OwnedImage missing;
  EXPECT_EQ(LoadImageWithAlphaFile(&params, L"none.png", nullptr, 0, 0, nullptr, 0, 0, &missing.image, nullptr, 0, 0),
            -1);
}

// Gives 0xRRGGBB from a 24-bit DIB only, since x advances by 3 bytes. Rows are padded to 4 bytes:
// width 3 gives (72 + 31) / 32 * 4 = 12. The sign of the height is ignored, so y counts rows as
// stored.
uint32_t DibPixel(const BITMAPINFO* info, const void* bits, int x, int y) {
  const int pitch = ((info->bmiHeader.biWidth * info->bmiHeader.biBitCount + 31) / 32) * 4;
  const auto* p = static_cast<const uint8_t*>(bits) + y * pitch + x * 3;
  return p[2] << 16 | p[1] << 8 | p[0];
}

TEST(ImageLoad, ImagesAndDibsConvertBothWays) {
  // A 24-bit image of width 3 with its own rounded pitch is handed out as it is.
  OwnedImage rgb;
  ASSERT_EQ(BaseImage_CreateRgb8(3, 2, &rgb.image), 0);
  // Row 0 holds 0 to 8 and row 1 holds 16 to 24, so swapped rows cannot pass unnoticed.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) rgb.Row(y)[x] = static_cast<uint8_t>(y * 16 + x);
  alignas(4) uint8_t infoBlock[kDibInfoBytes];
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock);
  void* bits = nullptr;
  // A result of 0 means bits points into the image's own pixels: it must not be freed and is valid
  // only while the image lives. A result of 1 means a new buffer, which the caller releases with
  // TrackedFree.
  ASSERT_EQ(ImageToDib(&rgb.image, info, &bits, 0, 0), 0);
  EXPECT_EQ(bits, rgb.image.pixels);
  EXPECT_EQ(info->bmiHeader.biHeight, -2) << "top-down";

  OwnedImage back;
  ASSERT_EQ(DibToImage(info, bits, &back.image, 1), 1);
  EXPECT_EQ(back.image.pitch, 12);
  EXPECT_EQ(std::memcmp(back.image.pixels, rgb.image.pixels, 24), 0);

  // Bottom-up: drawn through GDI into a top-down copy.
  info->bmiHeader.biHeight = 2;
  OwnedImage flipped;
  ASSERT_EQ(DibToImage(info, bits, &flipped.image, 1), 1);
  EXPECT_EQ(flipped.image.colorFormat.bitsPerPixel, 24);
  // With a positive height the last stored row is the top one. Only the 9 colour bytes are
  // compared, not the 3 of padding.
  EXPECT_EQ(std::memcmp(flipped.Row(0), rgb.Row(1), 9), 0);

  // An image with alpha becomes a new 24-bit buffer.
  OwnedImage argb;
  ASSERT_EQ(BaseImage_CreateArgb8(2, 1, &argb.image), 0);
  // Alpha is dropped without blending: 0x80112233 must come out as 0x112233, not darkened by half.
  static_cast<uint32_t*>(argb.image.pixels)[0] = 0x80112233u;
  static_cast<uint32_t*>(argb.image.pixels)[1] = 0xFF445566u;
  void* converted = nullptr;
  ASSERT_EQ(ImageToDib(&argb.image, info, &converted, 0, 0), 1);
  EXPECT_EQ(DibPixel(info, converted, 0, 0), 0x112233u);
  EXPECT_EQ(DibPixel(info, converted, 1, 0), 0x445566u);

  // An 8-bit DIB carries the palette; taken back, GDI turns it into colours.
  OwnedImage pal;
  ASSERT_EQ(BaseImage_CreatePal8(3, 1, &pal.image, 0), 0);
  pal.image.colorFormat.palette[5] = {0x10, 0x20, 0x30, 0};
  static_cast<uint8_t*>(pal.image.pixels)[2] = 5;
  void* indices = nullptr;
  // info and indices stay in use until CreateDIBGraph below, so nothing in between may rewrite
  // info or release pal.
  ASSERT_EQ(ImageToDib(&pal.image, info, &indices, 0, 0), 0);
  EXPECT_EQ(info->bmiHeader.biBitCount, 8);
  OwnedImage colours;
  ASSERT_EQ(DibToImage(info, indices, &colours.image, 1), 1);
  // Pixel 2 starts at byte 2 * 3 = 6, stored blue, green, red; palette entry 5 therefore gives
  // 0x10 first and 0x30 last.
  EXPECT_EQ(colours.Row(0)[6], 0x10);
  EXPECT_EQ(colours.Row(0)[8], 0x30);

  // A top-down bit-field DIB is taken as its masks say; the X bits have no position or width.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } fields{};
  fields.header = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_BITFIELDS};
  fields.masks[0] = 0xFF0000;
  fields.masks[1] = 0xFF00;
  fields.masks[2] = 0xFF;
  const uint32_t pixel = 0x77123456u;
  OwnedImage masked;
  ASSERT_EQ(DibToImage(reinterpret_cast<const BITMAPINFO*>(&fields), &pixel, &masked.image, 1), 1);
  EXPECT_EQ(masked.image.colorFormat.redShift, 16);
  // The X mask is what the colour masks leave over, here the top byte. The pixel's 0x77 lies there
  // and must not show up in the colour read back.
  EXPECT_EQ(masked.image.colorFormat.xMask, 0xFF000000u);
  EXPECT_EQ(masked.image.colorFormat.xShift, 0);
  EXPECT_EQ(masked.image.colorFormat.xBits, 0);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&masked.image, 0, 0), 0x123456u);

  // A longer header holds its masks at the same place; the words behind it are no masks.
  struct {
    BITMAPV4HEADER header;
    DWORD after[3];
  } longer{};
  longer.header.bV4Size = sizeof(BITMAPV4HEADER);
  longer.header.bV4Width = 1;
  longer.header.bV4Height = -1;
  longer.header.bV4Planes = 1;
  longer.header.bV4BitCount = 16;
  longer.header.bV4V4Compression = BI_BITFIELDS;
  longer.header.bV4RedMask = 0xF800;
  longer.header.bV4GreenMask = 0x7E0;
  longer.header.bV4BlueMask = 0x1F;
  // These words form a valid 5-5-5 layout on purpose. Taken for masks, they would give red 0x7C00
  // and 5 green bits instead of 0xF800 and 6.
  longer.after[0] = 0x7C00;
  longer.after[1] = 0x3E0;
  longer.after[2] = 0x1F;
  const uint16_t red565 = 0xF800;
  OwnedImage fromLonger;
  ASSERT_EQ(DibToImage(reinterpret_cast<const BITMAPINFO*>(&longer), &red565, &fromLonger.image, 1), 1);
  EXPECT_EQ(fromLonger.image.colorFormat.redMask, 0xF800u);
  EXPECT_EQ(fromLonger.image.colorFormat.greenBits, 6);
  // Red 31 of 31 reads as 0xF8, which is 31 shifted left by 3, not stretched to 0xFF.
  EXPECT_EQ(BaseImage_GetPixelArgb8(&fromLonger.image, 0, 0), 0xF80000u);

  HBITMAP bitmap = CreateDIBGraph(info, indices, 0, nullptr);
  ASSERT_NE(bitmap, nullptr);
  BITMAP described{};
  GetObjectA(bitmap, sizeof(described), &described);
  EXPECT_EQ(described.bmWidth, 3);
  DeleteObject(bitmap);
  TrackedFree(converted);
}

// DIBs have no side limit of their own: a picture 40000 pixels wide goes out as a DIB and a bitmap
// handle, and comes back as an image, by every path (handed out, converted, taken in directly and
// drawn through GDI).
TEST(ImageLoad, PicturesWiderThan32768PixelsConvertToAndFromDibs) {
  constexpr int kWide = 40000;
  fx::BmpLayout wide{24, kWide, 1};
  // A row is 120000 bytes, already a multiple of 4, so there is no padding and the last pixel's
  // red is the final byte, 119999.
  wide.pixels.assign(kWide * 3, 0);
  wide.pixels[(kWide - 1) * 3 + 2] = 0xC0;  // red of the last pixel
  const Bytes bmp = fx::Bmp(wide);
  HBITMAP bitmap = LoadImageAsDib(nullptr, bmp.data(), static_cast<int>(bmp.size()), 1, 0, nullptr);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section, so this size also shows that bmBits
  // can be read. Those bits belong to the bitmap, hence the checks before DeleteObject.
  ASSERT_EQ(GetObjectA(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
  EXPECT_EQ(section.dsBm.bmWidth, kWide);
  EXPECT_EQ(static_cast<const uint8_t*>(section.dsBm.bmBits)[(kWide - 1) * 3 + 2], 0xC0);
  DeleteObject(bitmap);

  alignas(4) uint8_t infoBlock[kDibInfoBytes];
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock);
  OwnedImage argb;
  ASSERT_EQ(BaseImage_CreateArgb8(kWide, 1, &argb.image), 0);
  static_cast<uint32_t*>(argb.image.pixels)[kWide - 1] = 0xFF123456u;
  void* converted = nullptr;
  ASSERT_EQ(ImageToDib(&argb.image, info, &converted, 0, 0), 1);
  EXPECT_EQ(info->bmiHeader.biWidth, kWide);
  EXPECT_EQ(DibPixel(info, converted, kWide - 1, 0), 0x123456u);

  OwnedImage direct;
  ASSERT_EQ(DibToImage(info, converted, &direct.image, 1), 1);
  EXPECT_EQ(direct.image.width, kWide);
  EXPECT_EQ(direct.image.pitch, kWide * 3);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&direct.image, kWide - 1, 0) & 0xFFFFFFu, 0x123456u);

  // With a single row, changing the sign leaves the picture the same and only switches the path
  // taken.
  info->bmiHeader.biHeight = 1;  // bottom-up: drawn through GDI
  OwnedImage drawn;
  ASSERT_EQ(DibToImage(info, converted, &drawn.image, 1), 1);
  EXPECT_EQ(drawn.image.width, kWide);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&drawn.image, kWide - 1, 0) & 0xFFFFFFu, 0x123456u);
  TrackedFree(converted);
}

// A file system that holds one file of 2.25 GiB: a 1 x 1 PNG, then bytes nobody asks for. Reads
// give the PNG's bytes and leave the rest of the reader's buffer as it is.
namespace bigfile {
Bytes Head;
int64_t Position = 0;
// That is 2,415,919,104 bytes, above the 2,147,483,647 a signed 32-bit size can hold.
constexpr int64_t kLength = 0x90000000;
intptr_t Open(const wchar_t*, int, int, int) {
  Position = 0;
  return 1;
}
int Close(intptr_t) { return 0; }
int64_t Tell(intptr_t) { return Position; }
int Seek(intptr_t, int64_t offset, int origin) {
  // Origin 2 counts from the end, 1 from the current position, and anything else from the start.
  // Seeking to the end and calling Tell thus reports kLength.
  Position = (origin == 2 ? kLength : origin == 1 ? Position : 0) + offset;
  return 0;
}
// Copies only the part of the request that overlaps Head, yet advances by the full request and
// reports every item as read. Nothing stops it at kLength.
int64_t Read(void* buffer, size_t itemSize, size_t count, intptr_t) {
  const int64_t bytes = static_cast<int64_t>(itemSize * count);
  if (Position < static_cast<int64_t>(Head.size()))
    std::memcpy(buffer, Head.data() + Position, static_cast<size_t>(std::min<int64_t>(bytes, Head.size() - Position)));
  Position += bytes;
  return static_cast<int64_t>(count);
}
}  // namespace bigfile

// A file is read whole whatever its size: a picture in a file of more than 2 GiB loads.
TEST(ImageLoad, AFileLargerThan2GiBIsReadWhole) {
  bigfile::Head = fx::Png({1, 1, 8, 2, {0, 0x12, 0x34, 0x56}});
  ImageLoadParams params;
  ImageLoadParams_Init(&params, 0);
  // All five calls are replaced together, so the name "big.png" reaches only bigfile::Open, which
  // ignores it.
  params.fileSystem.open = bigfile::Open;
  params.fileSystem.close = bigfile::Close;
  params.fileSystem.tell = bigfile::Tell;
  params.fileSystem.seek = bigfile::Seek;
  params.fileSystem.read = bigfile::Read;
  OwnedImage image;
  ASSERT_EQ(LoadImageWithParams(&params, L"big.png", nullptr, 0, 0, 0, 0, 0, &image.image, nullptr, nullptr), 0);
  EXPECT_EQ(image.image.width, 1);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&image.image, 0, 0) & 0xFFFFFFu, 0x123456u);
}

TEST(ImageLoad, AFileLoadsAsABitmapHandle) {
  const Bytes png = fx::Png({2, 2, 8, 2, {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}});
  HBITMAP bitmap = LoadImageAsDib(nullptr, png.data(), static_cast<int>(png.size()), 1, 0, nullptr);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
  EXPECT_EQ(section.dsBm.bmWidth, 2);
  EXPECT_EQ(section.dsBm.bmHeight, 2);
  const auto* p = static_cast<const uint8_t*>(section.dsBm.bmBits) + section.dsBm.bmWidthBytes;  // row 1, top-down
  // Row 1 holds 7 to 12 after its filter byte, so pixel (1, 1) is red 10, green 11, blue 12; its
  // red sits at byte 3 + 2 in blue-first order.
  EXPECT_EQ(p[3 + 2], 10) << "red of pixel (1, 1)";
  DeleteObject(bitmap);
  EXPECT_EQ(LoadFileAsDib(L"no such file.png", 0, nullptr), nullptr);
}

}  // namespace
