// Fonts from font data images ("FNTF"), image glyphs drawn in place of characters, and the
// built-in 8 x 16 fallback font made of both.
#include <cstdint>
#include <cstring>

#include "VdASyncLoad.h"
#include "VdArchiveDecoder.h"
#include "VdBase.h"
#include "VdBaseImage.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// Turns a packed "FNTF" image into a ready font record, registers graphs as glyphs of single
// characters, and builds 128 small graphs from an embedded one-bit picture. Creation takes a
// handle first, then fills its record in one setup routine, called directly or from the async
// queue. Setup copies the image into a single block that also holds the unpacked header, lookup
// tables and decode buffer, so the record's pointers stay inside it. The embedded picture has to
// be unpacked before the graphs can be made from it; the release drops both.
constexpr int kPrefixSize = 24;
constexpr int kGlyphRecordsAt = 412;
constexpr int kGlyphRecordSize = 32;
// Version 0 headers lack 44 bytes at offset 300. Their glyph records therefore start at 368, and
// opening the gap brings them to 412, where the rest of the code reads them.
constexpr int kVersion0Gap = 44;
constexpr int kPictureSize = 128 * 128 / 8;

uint32_t LoadFont32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t LoadFont16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Bytes one bitmap row of a glyph needs in each bitmap format code.
uint64_t RowBytes(int bitmapFormat, uint32_t width) {
  // A row 10 pixels wide takes 2 bytes at one bit per pixel, 5 at four bits and 10 at eight.
  return bitmapFormat == 0 ? (width + 7) / 8 : bitmapFormat == 4 ? (width + 1) / 2 : width;
}

}  // namespace

// Reads the parameters in the exact order in which the creating call put them; a change to one
// side needs the same change to the other.
void Font_CreateFromFontFileImageAsync(AsyncLoadRequest* request) {
  const unsigned char* block = request->parameters;
  int offset = 0;
  FontCreateParams params;
  std::memcpy(&params, AsyncParamGetBlock(block, &offset, nullptr), sizeof(params));
  const int handle = AsyncParamGetInt(block, &offset);
  const auto* image = reinterpret_cast<const void*>(AsyncParamGetInt64(block, &offset));
  const int size = AsyncParamGetInt(block, &offset);
  const int edgeSize = AsyncParamGetInt(block, &offset);
  Font_FinishAsyncCreation(handle, Font_SetupFromFontFile(&params, handle, image, size, edgeSize, 1));
}

// When async is set the handle comes back before the record is filled, and a later setup failure
// reaches only the finishing call. Without it, a failed setup deletes the new handle again.
int Font_CreateFromFontFileImage(const FontCreateParams* params, const void* image, int imageSize, int edgeSize,
                                 int reuseHandle, int async) {
  if (!Win_GetRunWhenInactive()) Win_WaitWhileInactive();
  const int handle = NewHandle(HandleType_Font, 0, reuseHandle);
  if (handle < 0) return -1;
  if (!async) {
    if (Font_SetupFromFontFile(params, handle, image, imageSize, edgeSize, 0) == 0) return handle;
    DeleteHandle(handle);
    return -1;
  }
  const int queued = Font_QueueCreation(handle, Font_CreateFromFontFileImageAsync, [&](unsigned char* block) {
    int offset = 0;
    AsyncParamPutBlock(block, &offset, params, static_cast<int>(sizeof(*params)));
    AsyncParamPutInt(block, &offset, handle);
    // Only the image's address is queued, so the caller's buffer has to stay valid until the
    // worker has made its copy.
    AsyncParamPutInt64(block, &offset, reinterpret_cast<intptr_t>(image));
    AsyncParamPutInt(block, &offset, imageSize);
    AsyncParamPutInt(block, &offset, edgeSize);
    return offset;
  });
  return queued < 0 ? -1 : handle;
}

// Works in three stages: the sizes are checked against the image, one block is allocated and the
// header decoded into it, then each glyph record is checked and entered in the lookup tables. The
// caller's image is not needed after the return, since the record points only into the copy.
int Font_SetupFromFontFile(const FontCreateParams* params, int handle, const void* image, int imageSize, int edgeSize,
                           int worker) {
  if (edgeSize < 0) edgeSize = 0;
  const auto* src = static_cast<const uint8_t*>(image);
  if (!src || imageSize < kPrefixSize || std::memcmp(src, "FNTF", 4) != 0) return -1;
  const int version = LoadFont16(src + 4);
  if (version > 1) return -1;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry) return -1;
  FontRecord* font = reinterpret_cast<FontRecord*>(entry);
  // A load still pending on this handle is completed first. The worker skips this, because it is
  // itself running as such a load.
  if (entry->asyncLoadCount > 0 && entry->asyncLoadRequest >= 0 && !worker) RunAsyncLoadNow(entry->asyncLoadRequest);
  const uint32_t dataOffset = LoadFont32(src + 8);
  const uint32_t decodeSize = LoadFont32(src + 12);
  const uint32_t glyphCount = LoadFont32(src + 16);
  const uint32_t extendedCount = LoadFont32(src + 20);
  const uint64_t packedBytes = static_cast<uint64_t>(imageSize) - kPrefixSize;
  // The header's size is what its codes produce, not what its head claims.
  const int64_t unpacked = MeasureLzBlock(src + kPrefixSize, packedBytes);
  // Every count and size is checked against the image before anything is allocated or read. The
  // decode buffer holds one glyph's bitmap, which its packed bytes in the image bound.
  const uint64_t gap = version == 0 ? kVersion0Gap : 0;
  if (unpacked < 0 || dataOffset > static_cast<uint32_t>(imageSize) ||
      decodeSize > kLzLargestExpansion * (static_cast<uint64_t>(imageSize) - dataOffset) ||
      extendedCount > glyphCount)
    return -1;
  const uint64_t headerSize = kPrefixSize + static_cast<uint64_t>(unpacked) + gap;
  if (headerSize < kGlyphRecordsAt + static_cast<uint64_t>(glyphCount) * kGlyphRecordSize) return -1;
  // The record keeps the header and decode buffer sizes in 32 bits; the sum is formed in 64 bits
  // so that a 32-bit build refuses what its address space cannot hold instead of wrapping it.
  if (headerSize > INT32_MAX || decodeSize > INT32_MAX) return -1;
  // The block holds, in order, the image copy, the header, 65536 code pointers, the extended list
  // and the decode buffer. The last 16 bytes pay for rounding the pointer tables up to a multiple
  // of 16.
  const uint64_t total64 = static_cast<uint64_t>(imageSize) + headerSize + 0x10000 * sizeof(void*) +
                           uint64_t{extendedCount} * sizeof(void*) + decodeSize + 16;
  if (total64 > SIZE_MAX) return -1;
  font->isFontFile = 1;
  const size_t total = static_cast<size_t>(total64);
  auto* block = static_cast<uint8_t*>(TrackedAllocZeroed(total, "VaDizu", __LINE__));
  if (!block) return -1;
  FontFileGroup& f = font->file;
  // Usable only once the block exists. Kerning is cleared along with the file group because it
  // points into the freed block.
  auto fail = [&]() {
    TrackedFree(block);
    f = {};
    font->kerning = nullptr;
    return -1;
  };
  f.imageCopy = block;
  f.imageSize = imageSize;
  std::memcpy(block, src, static_cast<size_t>(imageSize));
  f.header = block + imageSize;
  f.headerSize = static_cast<int>(headerSize);
  if (DecodeLzBlock(block + kPrefixSize, f.header + kPrefixSize, packedBytes, static_cast<uint64_t>(unpacked)) !=
      unpacked)
    return fail();
  std::memcpy(f.header, src, kPrefixSize);
  if (version == 0) {
    const size_t moved = static_cast<size_t>(unpacked) + kPrefixSize;
    // The size check above leaves at least 368 bytes here, so source and destination overlap and
    // memmove is required.
    if (moved > 300) std::memmove(f.header + 300 + kVersion0Gap, f.header + 300, moved - 300);
    std::memset(f.header + 300, 0, kVersion0Gap);
  }
  FontMetricsBlock metrics;
  std::memcpy(&metrics, f.header + 280, sizeof(metrics));
  // The kerning pair count is known only after decoding, so the header's size is checked a second
  // time with the pairs included.
  const uint64_t pairsEnd = kGlyphRecordsAt + static_cast<uint64_t>(glyphCount) * kGlyphRecordSize +
                            static_cast<uint64_t>(metrics.kerningPairCount) * sizeof(KerningPair);
  if (pairsEnd > headerSize) return fail();
  const auto* glyphs = f.header + kGlyphRecordsAt;
  f.glyphRecords = glyphs;
  f.glyphCount = static_cast<int>(glyphCount);
  f.bitmapData = block + dataOffset;
  f.bitmapDataSize = imageSize - static_cast<int>(dataOffset);
  // Sizes of 1000 and 501 bytes give 1501, rounded up to 1504. The block was zeroed, so a code
  // without a glyph keeps a null entry.
  f.codeTable = reinterpret_cast<const uint8_t**>(block + ((imageSize + headerSize + 15) & ~uint64_t{15}));
  f.extendedList = f.codeTable + 0x10000;
  f.decodeBuffer = reinterpret_cast<uint8_t*>(f.extendedList + extendedCount);
  f.decodeBufferSize = static_cast<int>(decodeSize);
  if (reinterpret_cast<uint8_t*>(f.decodeBuffer) + decodeSize > block + total) return fail();
  font->kerning = metrics.kerningPairCount > 0
                      ? reinterpret_cast<KerningPair*>(f.header + kGlyphRecordsAt + glyphCount * kGlyphRecordSize)
                      : nullptr;
  const int formatByte = f.header[344];
  static const int kBitmapFormat[3] = {0, 4, 8};
  static const int kType[3] = {0, 18, 34};
  font->type = 0;
  f.bitmapFormat = 0;
  // Format byte 1 with an edge gives bitmap format 4 and type 18 | 1 = 19. A byte above 2 leaves
  // format 0 and type 0, without the edge bit.
  if (formatByte <= 2) {
    f.bitmapFormat = kBitmapFormat[formatByte];
    font->type = static_cast<uint32_t>(kType[formatByte] | (edgeSize > 0 ? 1 : 0));
  }
  f.extendedCount = 0;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    const uint8_t* record = glyphs + i * kGlyphRecordSize;
    const uint32_t code = LoadFont32(record);
    const uint32_t width = LoadFont16(record + 12), height = LoadFont16(record + 14);
    const uint32_t offset = LoadFont32(record + 16), pitch = LoadFont32(record + 20);
    // Glyphs without area, such as blanks, need no bitmap and skip these checks.
    if (width > 0 && height > 0) {
      if (offset > static_cast<uint32_t>(f.bitmapDataSize)) return fail();
      if (pitch < RowBytes(f.bitmapFormat, width)) return fail();
      const uint64_t need = static_cast<uint64_t>(pitch) * height;
      // A packed bitmap must unpack to at least pitch times height bytes and still fit the shared
      // decode buffer; an unpacked one must end inside the bitmap data.
      if (record[4]) {
        const int64_t size = MeasureLzBlock(f.bitmapData + offset, static_cast<uint64_t>(f.bitmapDataSize) - offset);
        if (size < 0 || static_cast<uint64_t>(size) > decodeSize || static_cast<uint64_t>(size) < need) return fail();
      } else if (offset + need > static_cast<uint64_t>(f.bitmapDataSize)) {
        return fail();
      }
    }
    if (code < 0x10000) {
      // When two records carry the same code, the later one wins.
      f.codeTable[code] = record;
    } else {
      // The decode buffer starts right behind this list, so one entry too many would land in it.
      if (f.extendedCount >= static_cast<int>(extendedCount)) return fail();
      f.extendedList[f.extendedCount++] = record;
    }
  }
  font->metrics = metrics;
  if (font->metrics.cellSize == 0 || font->metrics.height == 0) return fail();
  font->edgeSize = edgeSize;
  font->spacing = 0;
  font->lineSpacingSet = 0;
  font->charCodeFormat = -1;
  font->deletedFlag = nullptr;
  std::memset(font->faceName, 0, sizeof(font->faceName));
  for (int i = 0; i < 255; ++i) font->faceName[i] = static_cast<wchar_t>(LoadFont16(f.header + kPrefixSize + 2 * i));
  ConvertText(font->faceName, -1, GetWideCodePage(), font->faceNameChar, sizeof(font->faceNameChar),
              GetCharCodePage());
  font->faceNameChar[255] = 0;
  if (edgeSize > 4 && Font_MakeEdgeBrush(font) < 0) return fail();
  if (Font_SetupGlyphCache(params, font, worker) < 0) return fail();
  return 0;
}

GlyphCacheEntry* Font_FindImageGlyph(FontRecord* font, uint32_t code, uint32_t selector) {
  for (int i = 0; i < font->imageGlyphCount; ++i)
    if (font->imageGlyphs[i].code == code && font->imageGlyphs[i].selector == selector) return &font->imageGlyphs[i];
  return nullptr;
}

// Only the first character of the text counts. Adding a character again overwrites its entry,
// which still works when the table is full; the limit stops new characters only.
int Font_AddGraphGlyphW(int handle, const wchar_t* text, int graph, int xOffset, int yOffset, int advance) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font || !text) return -1;
  int bytes = 0;
  const uint32_t code = Font_GetWideCharCode(text, GetWideCodePage() == 1201 ? 1201 : 1200, &bytes);
  GlyphCacheEntry* glyph = Font_FindImageGlyph(font, code, 0);
  if (!glyph) {
    if (font->imageGlyphCount >= kImageGlyphMax) return -1;
    glyph = &font->imageGlyphs[font->imageGlyphCount++];
  }
  int width = 0, height = 0;
  Gfx_GetGraphSize(graph, &width, &height);
  *glyph = {};
  glyph->code = code;
  glyph->inUse = 1;
  glyph->imageGlyph = 1;
  glyph->xOffset = static_cast<int16_t>(xOffset);
  glyph->yOffset = static_cast<int16_t>(yOffset);
  glyph->advance = static_cast<int16_t>(advance);
  glyph->width = static_cast<uint16_t>(width);
  glyph->height = static_cast<uint16_t>(height);
  glyph->slot = graph;
  return 0;
}

int Font_AddGraphGlyph(int handle, const char* text, int graph, int xOffset, int yOffset, int advance) {
  const int resolved = Font_ResolveHandle(handle);
  const int codePage = Font_GetCharCodeFormat(resolved);
  if (codePage < 0 || !text) return -1;
  wchar_t wide[512];
  Font_ConvertToWide(text, -1, codePage, wide, 512);
  return Font_AddGraphGlyphW(resolved, wide, graph, xOffset, yOffset, advance);
}

// Does nothing once the picture is there. The first decode call, without a destination, only
// yields the size; the picture is published after exactly 2048 bytes have come out.
int Font_UnpackBuiltinPicture() {
  if (FontDefaults.builtInPicture) return 0;
  const int64_t packedSize = DecodeBase64WithSize(BuiltinFontPicture, nullptr);
  if (packedSize <= 0) return -1;
  auto* packed = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(packedSize), "VaDizu", __LINE__));
  if (!packed) return -1;
  DecodeBase64WithSize(BuiltinFontPicture, packed);
  auto* picture = static_cast<uint8_t*>(TrackedAlloc(kPictureSize, "VaDizu", __LINE__));
  if (!picture || DecodeLzBlock(packed, picture, static_cast<uint64_t>(packedSize), kPictureSize) != kPictureSize) {
    TrackedFree(packed);
    if (picture) TrackedFree(picture);
    return -1;
  }
  TrackedFree(packed);
  FontDefaults.builtInPicture = picture;
  return 0;
}

// Keeps the graphs only if every one is still valid. If a single one is gone, the survivors are
// deleted and the whole set is remade.
int Font_MakeBuiltinGraphs() {
  bool exist = true;
  for (int graph : FontDefaults.builtInGraphs) exist = exist && graph > 0 && Gfx_IsGraphValid(graph);
  if (exist) return 0;
  if (!FontDefaults.builtInPicture || !GraphicsState.started) return -1;
  for (int& graph : FontDefaults.builtInGraphs) {
    if (graph > 0 && Gfx_IsGraphValid(graph)) Gfx_DeleteGraph(graph);
    graph = 0;
  }
  BASEIMAGE picture{};
  if (BaseImage_CreateXrgb8(128, 128, &picture) < 0) return -1;
  for (int y = 0; y < 128; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture.pixels) + y * picture.pitch);
    for (int x = 0; x < 128; ++x) {
      // Rows are 16 bytes with the leftmost pixel in the top bit: x = 10, y = 3 is byte 49, bit 5.
      const bool ink = (FontDefaults.builtInPicture[y * 16 + x / 8] >> (7 - (x & 7))) & 1;
      row[x] = ink ? 0xFFFFFFu : 0xFF00FFu;
    }
  }
  int red, green, blue;
  Gfx_GetTransparentColor(&red, &green, &blue);
  const int keying = GraphicsState.defaults.noColorKeying;
  const int inverted = GraphicsState.defaults.noColorKeyInverted;
  // Magenta is the picture's ground, so it must be the key colour while the graphs are cut. The
  // program's own settings return before the result is tested, so a failure restores them too.
  Gfx_SetTransparentColor(255, 0, 255);
  GraphicsState.defaults.noColorKeying = 0;
  GraphicsState.defaults.noColorKeyInverted = 0;
  int handles[128];
  const int result = Gfx_CreateDivGraphsFromImage(&picture, nullptr, 128, 16, 8, 8, 16, handles, 0);
  Gfx_SetTransparentColor(red, green, blue);
  GraphicsState.defaults.noColorKeying = keying;
  GraphicsState.defaults.noColorKeyInverted = inverted;
  BaseImage_Release(&picture);
  if (result < 0) return -1;
  for (int n = 0; n < 128; ++n) {
    FontDefaults.builtInGraphs[n] = handles[n];
    // The flag's address is the array element itself, so the array must stay in place while the
    // graphs live, and a write through the flag shows up in the validity check above.
    SetHandleLostFlag(handles[n], &FontDefaults.builtInGraphs[n]);
  }
  return 0;
}

int Font_ReleaseBuiltin() {
  if (FontDefaults.builtInPicture) TrackedFree(FontDefaults.builtInPicture);
  FontDefaults.builtInPicture = nullptr;
  for (int& graph : FontDefaults.builtInGraphs) {
    // A graph may already have been deleted elsewhere, hence the test. Zeroed slots and the null
    // picture make a second call harmless.
    if (graph > 0 && Gfx_IsGraphValid(graph)) Gfx_DeleteGraph(graph);
    graph = 0;
  }
  FontDefaults.builtIn = 0;
  return 0;
}

}  // namespace VaDed
