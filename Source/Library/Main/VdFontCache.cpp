// The glyph cache of a font: a ring of square cells in one cache image (a texture graph with
// hardware drawing, a plain bitmap otherwise), a direct table for every 16-bit code and a short
// list for the rest, and the batch that renders the missing glyphs of a string.
#include <cstdint>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdArchiveDecoder.h"
#include "VdChar.h"
#include "VdBaseImage.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

namespace {

// Keeps the rendered glyphs of a font in a ring of cells and hands them out by code and selector.
// Font_CacheString splits a string into codes and renders the uncached ones in one batch, while
// Font_FindGlyph looks up a single glyph, renders it on a miss and then asks the substitute fonts.
// Both go through Font_AddGlyphs, which fills ring entries from nextSlot on and, with a texture
// cache, uploads the changed part of the cache image. Font_SetupGlyphCache has to run first, since
// it sets the capacity, cell size and buffers that the rest relies on.
constexpr int kStringBufferUnits = 1024;
// Working arrays of Font_CacheString, shared by its calls for strings of up to 1024 units. The
// Count pair stands in for output arrays the caller did not pass.
uint32_t NewCodes[kStringBufferUnits], NewSelectors[kStringBufferUnits];
uint32_t CountCodes[kStringBufferUnits], CountSelectors[kStringBufferUnits];

bool IsSelector(uint32_t code) { return code >= kVariationSelectorFirst && code <= kVariationSelectorLast; }

// Code and selector must both match: the same code with another selector is a different glyph.
bool InExtendedList(const FontRecord* font, uint32_t code, uint32_t selector) {
  for (int i = 0; i < font->extendedCount; ++i)
    if (font->extended[i]->code == code && font->extended[i]->selector == selector) return true;
  return false;
}

// A glyph record of a font data file: the fields the cache reads.
struct FileGlyph {
  uint32_t code;
  uint8_t packed;
  int16_t x, y, advance;
  uint16_t width, height;
  uint32_t offset, pitch;
};

// Copies field by field because the record may lie at an unaligned address in the file image. Byte
// 5 is not read; x starts at byte 6.
FileGlyph ReadFileGlyph(const uint8_t* p) {
  FileGlyph g{};
  std::memcpy(&g.code, p, 4);
  g.packed = p[4];
  std::memcpy(&g.x, p + 6, 2);
  std::memcpy(&g.y, p + 8, 2);
  std::memcpy(&g.advance, p + 10, 2);
  std::memcpy(&g.width, p + 12, 2);
  std::memcpy(&g.height, p + 14, 2);
  std::memcpy(&g.offset, p + 16, 4);
  std::memcpy(&g.pitch, p + 20, 4);
  return g;
}

// Renders one glyph of a font data file into the entry; -1 when it is missing or damaged.
int RenderFileGlyph(FontRecord* font, GlyphCacheEntry* entry, uint32_t code, uint32_t selector, int textureFlag) {
  // Font data files are looked up by code alone, so a request with a selector fails here and the
  // caller can try a substitute font.
  if (selector) return -1;
  const FontFileGroup& f = font->file;
  const uint8_t* record = nullptr;
  if (code < 0x10000) {
    record = f.codeTable[code];
  } else {
    // Codes from 0x10000 up do not fit the direct table, so the list is scanned; each record
    // begins with its four-byte code.
    for (int i = 0; i < f.extendedCount && !record; ++i) {
      uint32_t c;
      std::memcpy(&c, f.extendedList[i], 4);
      if (c == code) record = f.extendedList[i];
    }
  }
  if (!record) return -1;
  const FileGlyph g = ReadFileGlyph(record);
  const uint8_t* bitmap = f.bitmapData + g.offset;
  if (g.width > 0 && g.height > 0 && g.packed) {
    // The first call has no destination and only yields the unpacked size, which must fit the
    // decode buffer before the second call writes to it. The buffer is reused for each packed
    // glyph.
    const int64_t size = DecodeLzBlock(bitmap, nullptr, f.bitmapDataSize - g.offset);
    if (size < 0 || size > f.decodeBufferSize ||
        DecodeLzBlock(bitmap, f.decodeBuffer, f.bitmapDataSize - g.offset, static_cast<uint64_t>(f.decodeBufferSize)) < 0)
      return -1;
    // Multiplied in 64 bits so that a large pitch cannot wrap round and pass the test.
    if (static_cast<uint64_t>(g.pitch) * g.height > static_cast<uint64_t>(size)) return -1;
    bitmap = f.decodeBuffer;
  }
  // A glyph without pixels, such as a space, still gets an entry, because its advance is needed
  // for layout.
  const bool blank = g.width == 0 || g.height == 0;
  return Font_RenderGlyph(font, entry, code, selector, blank ? 1 : 0, f.bitmapFormat, blank ? nullptr : bitmap,
                          g.width, g.height, static_cast<int>(g.pitch), g.x, g.y, g.advance, textureFlag);
}

}  // namespace

int Font_SetupGlyphCache(const FontCreateParams* params, FontRecord* font, int worker) {
  const bool edge = font->type & 1;
  const int e = font->edgeSize;
  // The edge adds its size on both sides, then the cell goes up to a multiple of 8 and the height
  // to an even number. A cell size of 16 with an edge of 1 gives 18, then 24. Cells are square, so
  // a greater height replaces the cell size.
  int cell = font->metrics.cellSize + (edge ? 2 * e : 0);
  cell = (cell + 7) & ~7;
  int height = font->metrics.height + (edge ? 2 * e : 0);
  height = (height + 1) & ~1;
  if (cell < height) cell = height;
  // The work buffer's (cell + 4) squared must be a count of bytes: a larger cell (46337 and up,
  // 65536 wrapping the 16-bit field to 0 among them) cannot have one. A cell larger than the
  // texture leaves the cache without cells below.
  if (int64_t{cell + 4} * (cell + 4) > INT32_MAX) {
    LogAddLineUtf16(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    return -1;
  }
  font->metrics.cellSize = static_cast<uint16_t>(cell);
  font->metrics.height = static_cast<uint16_t>(height);
  font->textureCache = GraphicsState.hardware && !params->textureCacheDisabled ? 1 : 0;
  // Depends on textureCache from the line above: 32 bits are used only for type bit 2 with a
  // texture.
  font->cacheBits = (font->type & 2) && font->textureCache ? 32 : 16;
  font->dirty = 0;
  font->dirtyRect = {};
  font->paletteEntries = 0;
  if (font->textureCache) {
    int width = 8, h = 8;
    const int t = GraphicsState.maxTextureWidth > 0 ? GraphicsState.maxTextureWidth : 2048;
    int heightLimit = t < 8192 ? t : 8192;
    // With an edge the image is made twice as wide, the right half holding the edges, so one half
    // may take only half of the texture limit.
    int widthLimit = edge ? t / 2 : t;
    if (widthLimit > 8192) widthLimit = 8192;
    const int screenArea = GraphicsState.screenWidth * GraphicsState.screenHeight * 85 / 100;
    int count = (width / cell) * (h / cell);
    for (;;) {
      // Without a requested count the cache grows until it covers 85 percent of the screen area
      // and has at least 10 cells. With one, it grows until that many cells fit or both limits are
      // reached. For cells of 24 and 100 glyphs, 256 x 128 holds 10 * 5 = 50 and 256 x 256 holds
      // 100, which ends the loop.
      const bool grow = params->glyphCount == 0 ? (width * h < screenArea || count < 10) : count < params->glyphCount;
      if (!grow) break;
      if (width < widthLimit) {
        if (h < heightLimit && h < width) h *= 2;
        else width *= 2;
      } else if (h < heightLimit) {
        h *= 2;
      } else {
        break;
      }
      count = (width / cell) * (h / cell);
      if (count > 2023) {
        count = 2024;
        break;
      }
    }
    if (count < 1) {
      LogAddLineUtf16(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
      return -1;
    }
    // Must be set before Font_CreateCacheGraph, which resets the ring by this capacity.
    font->capacity = count > kGlyphRingMax ? kGlyphRingMax : count;
    font->cacheWidth = width;
    font->cacheHeight = h;
    font->cellsPerColumn = h / cell;
    const ColorFormat* format = Gfx_GetTextureColorFormat((font->type & 2) ? 1 : 0, (font->type & 2) ? 0 : 1,
                                                          font->cacheBits == 32 ? 1 : 0, 0);
    if (!format || BaseImage_CreateWithFormat(edge ? width * 2 : width, h, format, &font->cacheImage) < 0) {
      LogAddLineUtf16(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
      return -1;
    }
    BaseImage_Fill(&font->cacheImage, 255, 255, 255, 0);
    // Font_CreateCacheGraph does nothing unless the cache is marked lost, so the mark is set for
    // the first creation as well.
    font->cacheLost = 1;
    if (Font_CreateCacheGraph(font, worker) < 0) {
      LogAddLineUtf16(u"テクスチャ文字キャッシュの作成に失敗しました\n");
      font->textureCache = 0;
    }
  }
  // A second test instead of an else: a failed graph creation above clears textureCache and ends
  // up here with the memory cache.
  if (!font->textureCache) {
    font->memCacheBits = font->type == 0 ? 1 : 8;
    int capacity = params->glyphCount;
    if (capacity == 0) {
      // About 320 KB worth of cell pixels: cells of 24 give 327680 / 576 = 568 glyphs. Very large
      // cells would leave almost none, hence the minimum of 20.
      capacity = static_cast<int>(0x50000 / (int64_t{cell} * cell));
      if (capacity < 20) capacity = 20;
    }
    if (capacity > kGlyphRingMax) capacity = kGlyphRingMax;
    font->capacity = capacity;
    // One column holds all cells, so cellX stays 0 and cellY equals the slot.
    font->cellsPerColumn = capacity;
    // Bits rounded up to whole bytes: a cell of 24 takes 3 bytes a row at 1 bit and 24 at 8 bits.
    font->memCachePitch = (font->memCacheBits * cell + 7) / 8;
    // A bitmap whose size the address space cannot hold is an allocation that fails.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(font->memCachePitch)} * static_cast<uint32_t>(cell) *
                           static_cast<uint32_t>(capacity);
    font->memCache = bytes > SIZE_MAX ? nullptr
                                      : static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(bytes), "VaDizu", __LINE__));
    if (!font->memCache) {
      LogAddLineUtf16(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
      return -1;
    }
  }
  font->workBufferSize = (cell + 4) * (cell + 4);
  font->workBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(font->workBufferSize), "VaDizu", __LINE__));
  if (!font->workBuffer) {
    LogAddLineUtf16(u"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  if (!font->isFontFile && FontWin_SetupDc(params, font, worker) < 0) return -1;
  Font_ResetGlyphCache(font);
  return 0;
}

// Forgets all glyphs without touching the pixels: lookups miss afterwards, so glyphs are rendered
// again from slot 0. Entry pointers handed out earlier no longer describe their glyphs.
int Font_ResetGlyphCache(FontRecord* font) {
  std::memset(font->codeTable, 0, sizeof(font->codeTable));
  std::memset(font->ring, 0, sizeof(GlyphCacheEntry) * (font->capacity + 1));
  std::memset(font->extended, 0, sizeof(font->extended));
  font->extendedCount = 0;
  const int perColumn = font->cellsPerColumn > 0 ? font->cellsPerColumn : 1;
  for (int i = 0; i < font->capacity; ++i) {
    font->ring[i].slot = i;
    // Slots run down a column before moving right: with 10 cells per column, slot 23 is column 2,
    // row 3.
    font->ring[i].cellX = i / perColumn;
    font->ring[i].cellY = i % perColumn;
  }
  // The ring has one element more than its capacity; slot -1 marks it as no real cell.
  font->ring[font->capacity].slot = -1;
  font->nextSlot = 0;
  return 0;
}

int Font_CreateCacheGraph(FontRecord* font, int worker) {
  // Cheap to call repeatedly: it returns at once unless a texture cache is in use and marked lost.
  if (!font->cacheLost || !font->textureCache) return 0;
  font->cacheLost = 0;
  GraphCreateParams params;
  const bool aa = font->type & 2;
  Gfx_InitGraphCreateParams(&params, aa ? font->cacheBits : 16, aa ? 1 : 0, aa ? 0 : 1);
  // This default is global, so it is changed only around the creation and restored before the
  // result is tested, which covers the failure path too.
  const int oldKeying = GraphicsState.defaults.noColorKeyInverted;
  GraphicsState.defaults.noColorKeyInverted = 0;
  font->cacheGraph = Gfx_MakeGraphAsync(&params, font->cacheImage.width, font->cacheImage.height, 0, 0, 0, 0,
                                        Gfx_WorkerAsyncData(worker));
  GraphicsState.defaults.noColorKeyInverted = oldKeying;
  if (font->cacheGraph < 0) return -1;
  if (font->type & 1) {
    font->edgeGraph = Gfx_DeriveGraph(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight, font->cacheGraph);
    if (font->edgeGraph < 0) return -1;
  }
  // The watch keeps the address of cacheLost, so the record must stay where it is while the graph
  // is watched.
  Gfx_WatchGraphLoss(font->cacheGraph, &font->cacheLost);
  int tw = 0, th = 0;
  Gfx_QueryGraphTexSize(font->cacheGraph, &tw, &th);
  font->textureWidth = static_cast<float>(tw);
  font->textureHeight = static_cast<float>(th);
  font->textureWidthInv = tw ? 1.0f / static_cast<float>(tw) : 0.0f;
  font->textureHeightInv = th ? 1.0f / static_cast<float>(th) : 0.0f;
  // The new graph holds none of the earlier glyphs, so the tables must not claim that they are
  // cached.
  Font_ResetGlyphCache(font);
  return 0;
}

int Font_FlushCacheToTexture(FontRecord* font) {
  if (!font->dirty) return 0;
  font->dirty = 0;
  const PixelRect r = font->dirtyRect;
  Gfx_TransferImagesToGraph(&font->cacheImage, nullptr, &r, r.left, r.top, font->cacheGraph, 0, nullptr);
  if (font->type & 1) {
    // The dirty rectangle is given for the left half; the edge pixels sit at the same place in the
    // right half. In an image 512 wide, columns 24 to 48 are sent again as 280 to 304.
    const int half = font->cacheImage.width / 2;
    const PixelRect moved{r.left + half, r.top, r.right + half, r.bottom};
    Gfx_TransferImagesToGraph(&font->cacheImage, nullptr, &moved, moved.left, moved.top, font->cacheGraph, 0,
                              nullptr);
  }
  return 0;
}

// Returns the entry of the last code, or null if that one failed, even when earlier ones
// succeeded; with a count of 1 it is thus the result for that glyph. An entry belongs to its glyph
// only until the ring comes round to the slot again.
GlyphCacheEntry* Font_AddGlyphs(int count, const uint32_t* codes, const uint32_t* selectors, FontRecord* font,
                                int textureFlag) {
  if (font->textureCache && !GfxBackend_IsDeviceReady()) return nullptr;
  if (!font->isFontFile && FontWin_BeginGlyphDraw(font) < 0) return nullptr;
  GlyphCacheEntry* last = nullptr;
  for (int i = 0; i < count; ++i) {
    GlyphCacheEntry* entry = &font->ring[font->nextSlot];
    const uint32_t selector = selectors ? selectors[i] : 0;
    const int result = font->isFontFile ? RenderFileGlyph(font, entry, codes[i], selector, textureFlag)
                                        : FontWin_RenderGlyph(font, entry, codes[i], selector, textureFlag);
    // nextSlot does not move on a failure, so the next glyph takes the same slot.
    if (result < 0) {
      last = nullptr;
      continue;
    }
    last = entry;
    if (++font->nextSlot >= font->capacity) font->nextSlot = 0;
  }
  // Uploaded once after the loop, so a batch costs one transfer of its joint dirty rectangle
  // rather than one per glyph.
  if (font->textureCache) Font_FlushCacheToTexture(font);
  if (!font->isFontFile) FontWin_EndGlyphDraw(font);
  return last;
}

// Code page 1201 means big-endian units, whose bytes are swapped first. unitBytes receives 2, or 4
// for a surrogate pair.
uint32_t Font_GetWideCharCode(const wchar_t* text, int codePage, int* unitBytes) {
  auto unit = [codePage](wchar_t u) -> uint32_t {
    const auto v = static_cast<uint16_t>(u);
    return codePage == 1201 ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
  };
  const uint32_t first = unit(text[0]);
  *unitBytes = 2;
  if ((first & 0xFC00) != 0xD800) return first;
  const uint32_t second = unit(text[1]);
  *unitBytes = 4;
  // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

// Fills codes and selectors with all characters of the text, while only uncached glyphs are
// collected for rendering. Arrays passed in need room for up to one element per unit. A glyph that
// cannot be rendered does not make the call fail.
int Font_CacheString(FontRecord* font, const wchar_t* text, int length, uint32_t* codes, uint32_t* selectors,
                     int* count) {
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  uint32_t* newCodes = NewCodes;
  uint32_t* newSelectors = NewSelectors;
  uint32_t* allCodes = codes ? codes : CountCodes;
  uint32_t* allSelectors = selectors ? selectors : CountSelectors;
  void* owned = nullptr;
  if (length > kStringBufferUnits) {
    owned = TrackedAlloc(static_cast<size_t>(length) * 24, "VaDizu", __LINE__);
    if (!owned) return -1;
    auto* arrays = static_cast<uint32_t*>(owned);
    newCodes = arrays;
    newSelectors = arrays + length;
    if (!codes) allCodes = arrays + 2 * length;
    if (!selectors) allSelectors = arrays + 3 * length;
  }
  const int codePage = GetWideCodePage() == 1201 ? 1201 : 1200;
  int position = 0, characters = 0, collected = 0;
  while (position < length) {
    int bytes;
    const uint32_t code = Font_GetWideCharCode(text + position, codePage, &bytes);
    // A surrogate pair cut in half by the length is dropped.
    if (position + bytes / 2 > length) break;
    position += bytes / 2;
    uint32_t selector = 0;
    if (position < length) {
      const uint32_t next = Font_GetWideCharCode(text + position, codePage, &bytes);
      // A selector joins the character before it, so the two count as one character.
      if (IsSelector(next) && position + bytes / 2 <= length) {
        selector = next;
        position += bytes / 2;
      }
    }
    allCodes[characters] = code;
    allSelectors[characters] = selector;
    ++characters;
    if (font->imageGlyphCount > 0 && Font_FindImageGlyph(font, code, selector)) continue;
    // A batch larger than the ring would overwrite its own first glyphs. Characters beyond that
    // are still counted.
    if (collected >= font->capacity) continue;
    if (code > 0xFFFF || selector) {
      bool seen = InExtendedList(font, code, selector);
      for (int i = 0; i < collected && !seen; ++i) seen = newCodes[i] == code && newSelectors[i] == selector;
      if (seen) continue;
    } else {
      if (font->codeTable[code].cached) continue;
      // A temporary mark that keeps repeats out of the batch: "ABA" collects A and B only. Codes
      // outside the table are compared with the batch so far instead.
      font->codeTable[code].cached = 1;
    }
    newCodes[collected] = code;
    newSelectors[collected] = selector;
    ++collected;
  }
  // The marks are taken back before rendering, otherwise a glyph that fails to render would pass
  // as cached in later strings.
  for (int i = 0; i < collected; ++i)
    if (newCodes[i] <= 0xFFFF && !newSelectors[i]) font->codeTable[newCodes[i]].cached = 0;
  if (collected > 0) Font_AddGlyphs(collected, newCodes, newSelectors, font, 1);
  if (count) *count = characters;
  if (owned) TrackedFree(owned);
  return 0;
}

// Tries image glyphs, the cache, a fresh rendering and then the substitutes in order. The entry
// found belongs to the font in outFont, which may be a substitute, and outX and outY are the
// offsets to draw it with.
GlyphCacheEntry* Font_FindGlyph(FontRecord* font, uint32_t code, uint32_t selector, FontRecord** outFont, int* outX,
                                int* outY, int imageGlyphs, int logFlag) {
  if (outFont) *outFont = font;
  if (outX) *outX = 0;
  if (outY) *outY = 0;
  if (imageGlyphs && font->imageGlyphCount > 0)
    if (GlyphCacheEntry* image = Font_FindImageGlyph(font, code, selector)) return image;
  if (code > 0xFFFF || selector) {
    for (int i = 0; i < font->extendedCount; ++i)
      if (font->extended[i]->code == code && font->extended[i]->selector == selector) return font->extended[i];
  } else if (font->codeTable[code].cached && font->codeTable[code].entry) {
    return font->codeTable[code].entry;
  }
  const uint32_t one[1] = {code}, oneSelector[1] = {selector};
  if (GlyphCacheEntry* made = Font_AddGlyphs(1, one, oneSelector, font, 1)) return made;
  for (int i = 0; i < font->substituteCount;) {
    FontRecord* sub = Font_GetRecord(font->substitutes[i].handle);
    if (!sub) {
      // The substitute's font is gone. Removing it shifts the list, so the search starts over.
      Font_RemoveSubstitute(font->header.handle, font->substitutes[i].handle);
      i = 0;
      continue;
    }
    FontRecord* subOut = nullptr;
    int sx = 0, sy = 0;
    // Recursion reaches substitutes of substitutes, and their offsets add up: 2 here and 3 one
    // level down give 5. Logging is off for it, so a miss is reported at most once, by the
    // outermost call.
    if (GlyphCacheEntry* found = Font_FindGlyph(sub, code, selector, &subOut, &sx, &sy, imageGlyphs, 0)) {
      if (outFont) *outFont = subOut;
      if (outX) *outX += font->substitutes[i].x + sx;
      if (outY) *outY += font->substitutes[i].y + sy;
      return found;
    }
    ++i;
  }
  if (logFlag) LogAddLineUtf16(u"テキストキャッシュの追加に失敗しました\n");
  return nullptr;
}

int Font_RemoveSubstitute(int handle, int substitute) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  for (int i = 0; i < font->substituteCount; ++i) {
    if (font->substitutes[i].handle != substitute) continue;
    // Closes the gap and keeps the search order: removing index 1 of 5 moves 3 elements.
    std::memmove(font->substitutes + i, font->substitutes + i + 1,
                 sizeof(SubstituteFont) * static_cast<size_t>(font->substituteCount - i - 1));
    --font->substituteCount;
    return 0;
  }
  return -1;
}

}  // namespace VaDed
