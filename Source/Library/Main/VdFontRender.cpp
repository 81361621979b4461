// The glyph rasteriser: reduces oversampled 1-bit glyphs to grey levels, converts every source
// format to the cache's pixel format, grows the edge plane and links the entry into the cache.
#include <cstring>

#include "VdFont.h"

namespace VaDed {

// Font_InitModule fills these four tables, so nothing may be rendered before it has run. The
// counts turn a byte of 1-bit samples into covered samples. The level tables rescale grey so that
// the top value lands exactly on the top step: 255 becomes 16, and nibble 15 becomes 16 or 64.
uint8_t FontBitCount[256];
uint8_t FontLevel256To17[256];
uint8_t FontLevel16To17[16];
uint8_t FontLevel16To65[16];
const uint8_t FontLevel65To256[65] = {
    0,   3,   7,   11,  15,  19,  23,  27,  31,  35,  39,  43,  47,  51,  55,  59,  63,  67,  71,  75,  79,  83,
    87,  91,  95,  99,  103, 107, 111, 115, 119, 123, 127, 131, 135, 139, 143, 147, 151, 155, 159, 163, 167, 171,
    175, 179, 183, 187, 191, 195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

namespace {

// The kinds of level plane the reduction hands on: ink only (1-bit and text-out sources), or
// grey levels of 17, 65 or 256 steps (the source format codes 6, 7 and 8).
constexpr int kInk = 0;

// Plain C++ division truncates toward zero, which would shift glyphs with negative offsets by a
// pixel. This one rounds down: -1 / 4 gives -1, not 0. The divisor must be positive.
int GlyphFloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int GlyphCeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The grown-edge stamps of edge sizes 2 to 4: the centred run width of each row.
const int kBrush2[] = {3, 5, 5, 5, 3};
// A stamp of size e needs 2 * e + 1 rows, and the widths must be odd to stay centred: a width of 5
// covers x from -2 to 2.
const int kBrush3[] = {1, 5, 5, 7, 5, 5, 1};
const int kBrush4[] = {5, 7, 9, 9, 9, 9, 9, 7, 5};

// Calls fn(dx, dy) for every offset of the edge stamp of size e around an ink pixel; nothing is
// stored, so that rendering a glyph allocates nothing.
template <typename Fn>
void ForEachStampPoint(const FontRecord* font, int e, bool texture, Fn fn) {
  if (e <= 0) {
    fn(0, 0);
  } else if (e == 1) {
    // A texture cache stamps the whole 3 x 3 square; a memory cache only the four direct
    // neighbours, not the ink pixel itself.
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (texture || (x == 0) != (y == 0)) fn(x, y);
  } else if (e <= 4) {
    const int* runs = e == 2 ? kBrush2 : e == 3 ? kBrush3 : kBrush4;
    for (int row = 0; row < 2 * e + 1; ++row)
      for (int x = -(runs[row] / 2); x <= runs[row] / 2; ++x) fn(x, row - e);
  } else {
    // Larger edges read their shape from the font's prepared brush, where the byte value 1 marks a
    // stamped point. Subtracting e puts brush pixel (e, e) on the ink pixel.
    const BASEIMAGE& b = font->edgeBrush;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (static_cast<const uint8_t*>(b.pixels)[y * b.pitch + x] == 1) fn(x - e, y - e);
  }
}

// Detaches an entry from whichever index holds it. A set codeSlot means the direct table;
// otherwise the extended list is searched and closed up, which keeps the remaining entries in the
// order they were added.
void UnlinkGlyph(FontRecord* font, GlyphCacheEntry* entry) {
  if (entry->codeSlot) {
    entry->codeSlot->cached = 0;
    entry->codeSlot->entry = nullptr;
    entry->codeSlot = nullptr;
  } else {
    for (int i = 0; i < font->extendedCount; ++i) {
      if (font->extended[i] != entry) continue;
      std::memmove(font->extended + i, font->extended + i + 1,
                   sizeof(GlyphCacheEntry*) * static_cast<size_t>(font->extendedCount - i - 1));
      --font->extendedCount;
      break;
    }
  }
  entry->inUse = 0;
}

// Makes a finished entry findable. The direct table is indexed by code alone, so a code above
// 0xFFFF would not fit it and a code with a selector would collide with the plain one; both go to
// the extended list instead.
void Link(FontRecord* font, GlyphCacheEntry* entry) {
  if (entry->code > 0xFFFF || entry->selector) {
    if (font->extendedCount >= kGlyphExtendedMax) {
      // New entries are appended, so the lowest index is the oldest and is the one given up when
      // the list is full. The entry being linked is skipped so that it cannot evict itself.
      int drop = 0;
      while (drop < font->extendedCount && font->extended[drop] == entry) ++drop;
      if (drop < font->extendedCount) {
        font->extended[drop]->inUse = 0;
        std::memmove(font->extended + drop, font->extended + drop + 1,
                     sizeof(GlyphCacheEntry*) * static_cast<size_t>(font->extendedCount - drop - 1));
        --font->extendedCount;
      }
    }
    font->extended[font->extendedCount++] = entry;
    entry->codeSlot = nullptr;
  } else {
    GlyphCodeSlot* slot = &font->codeTable[entry->code];
    slot->cached = 1;
    slot->entry = entry;
    entry->codeSlot = slot;
  }
  entry->inUse = 1;
}

// Reduces or converts the source into a plane of levels; returns the plane's kind.
int BuildLevels(const FontRecord* font, int format, const uint8_t* bitmap, int srcWidth, int srcHeight, int pitch,
                int w, int r, int outWidth, int outHeight, uint8_t* out, int outPitch) {
  const bool texture = font->textureCache != 0;
  const bool texture32 = texture && font->cacheBits != 16;
  // Rows outside the bitmap come back as null and count as blank. Oversampled glyphs rely on this
  // above their first row, where r blank sample rows are put in, and below their last when the
  // height does not fill a whole output row.
  auto row = [&](int sy) -> const uint8_t* {
    return sy >= 0 && sy < srcHeight ? bitmap + static_cast<ptrdiff_t>(sy) * pitch : nullptr;
  };
  if (w > 1) {
    for (int oy = 0; oy < outHeight; ++oy) {
      uint8_t* dest = out + oy * outPitch;
      for (int ox = 0; ox < outWidth; ++ox) {
        int sum = 0;
        for (int k = 0; k < w; ++k) {
          const uint8_t* src = row(oy * w - r + k);
          if (!src) continue;
          // Each output pixel takes w bits from each of w sample rows: a nibble for 4, high nibble
          // first, one byte for 8 and two bytes for 16. Source rows must therefore be readable up
          // to a whole group of w bits, even where the glyph's width ends inside one.
          if (w == 4) {
            const uint8_t byte = src[ox / 2];
            sum += FontBitCount[(ox & 1) ? (byte & 0x0F) : (byte >> 4)];
          } else if (w == 8) {
            sum += FontBitCount[src[ox]];
          } else {
            sum += FontBitCount[src[ox * 2]] + FontBitCount[src[ox * 2 + 1]];
          }
        }
        // A fully covered pixel sums to 16, 64 or 256 for w of 4, 8 or 16. The scaling brings that
        // to the top of the returned kind: 16 * 4 = 64 for kind 7, 64 / 4 = 16 for kind 6, and 256
        // is held at 255 because it would wrap to 0 in a byte.
        if (w == 4) dest[ox] = static_cast<uint8_t>(texture32 ? sum * 4 : sum);
        else if (w == 8) dest[ox] = static_cast<uint8_t>(texture32 ? sum : sum / 4);
        else dest[ox] = static_cast<uint8_t>(texture32 ? (sum > 255 ? 255 : sum) : sum / 16);
      }
    }
    if (w == 4) return texture32 ? 7 : 6;
    if (w == 8) return texture32 ? 7 : 6;
    return texture32 ? 8 : 6;
  }
  (void)srcWidth;
  for (int y = 0; y < outHeight; ++y) {
    const uint8_t* src = row(y);
    uint8_t* dest = out + y * outPitch;
    for (int x = 0; x < outWidth; ++x) {
      int v = 0;
      if (src) {
        switch (format) {
          case 0: v = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
          case 4: {
            const int nibble = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
            v = texture ? FontLevel16To65[nibble] : FontLevel16To17[nibble];
            break;
          }
          case 5: v = src[x] ? 1 : 0; break;
          case 7: v = texture ? src[x] : src[x] / 4; break;
          case 8: v = texture ? src[x] : FontLevel256To17[src[x]]; break;
          default: v = src[x]; break;
        }
      }
      dest[x] = static_cast<uint8_t>(v);
    }
  }
  // The kind returned here must agree with the scaling in the switch above, since later steps
  // judge full coverage and alpha by the kind alone.
  switch (format) {
    case 0: case 5: return kInk;
    case 4: return texture ? 7 : 6;
    case 7: return texture ? 7 : 6;
    case 8: return texture ? 8 : 6;
    default: return 6;
  }
}

// The level that means full coverage for each kind of plane.
int FullLevel(int kind) { return kind == kInk ? 1 : kind == 6 ? 16 : kind == 7 ? 64 : 255; }

// One texture-cache pixel from a level, after the conversion table (no palette textures).
uint32_t TexturePixel(const ColorFormat& f, int kind, int c, bool edge) {
  const uint32_t white = f.redMask | f.greenMask | f.blueMask;
  const int bits = f.alphaBits;
  const uint32_t allOnes = f.alphaMask;
  auto alpha = [&](int a) { return white | ((static_cast<uint32_t>(a) << f.alphaShift) & f.alphaMask); };
  // Level 0 has to be caught before the formulas below: for kind 6 it would give -1, which the
  // mask turns into full alpha.
  if (c <= 0) return white;
  switch (kind) {
    case kInk:
      return white | allOnes;
    case 6:
      if (c >= 16) return white | allOnes;
      // Levels 1 to 15 are spread over the alpha bits: with 8 bits, level 1 gives 15 and level 15
      // gives 239, while level 16 was already made opaque above. With fewer than 4 alpha bits, any
      // ink is opaque.
      return bits >= 4 ? alpha((c << (bits - 4)) - 1) : white | allOnes;
    case 7:
      // With an edge, levels 1 to 63 give 3 to 251 and level 64 is fully opaque. Without one,
      // levels 1 to 64 give 0 to 252.
      if (edge) return c >= 64 ? (white | allOnes) : alpha(4 * c - 1);
      return alpha(4 * (c - 1));
    default:
      return alpha(c);
  }
}

// Copies through memcpy, so the destination needs no particular alignment. Narrower pixels keep
// only the low bits of the value.
void PutGlyphPixel(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 4) std::memcpy(p, &v, 4);
  else if (bytes == 2) {
    const auto s = static_cast<uint16_t>(v);
    std::memcpy(p, &s, 2);
  } else {
    *p = static_cast<uint8_t>(v);
  }
}

}  // namespace

// Renders one glyph into the cell the entry already owns and returns 0, or -1 if the work buffer
// is too small or the source levels do not suit the cache. Link runs only on the success paths, so
// after a failure the entry is in neither index and is not marked in use.
int Font_RenderGlyph(FontRecord* font, GlyphCacheEntry* entry, uint32_t code, uint32_t selector, int blank,
                     int format, const uint8_t* bitmap, int width, int height, int pitch, int xOffset, int yOffset,
                     int advance, int textureFlag) {
  // This must come before the fields are overwritten: the old codeSlot is needed to clear the
  // slot, which would otherwise go on pointing here for the previous code.
  if (entry->inUse) UnlinkGlyph(font, entry);
  // w is the number of samples per output pixel along each axis; 1 means the source is already at
  // final size.
  const int w = format == 1 ? 4 : format == 2 ? 8 : format == 3 ? 16 : 1;
  entry->code = code;
  entry->selector = selector;
  entry->imageGlyph = 0;
  entry->kerning = nullptr;
  entry->kerningCount = 0;
  entry->codeSlot = nullptr;
  // Finds the first pair for this code by binary search, then counts the run that follows, so the
  // table must be sorted by first. The entry points into the font's own table and does not own it.
  if (font->kerning && font->metrics.kerningPairCount > 0) {
    const int n = static_cast<int>(font->metrics.kerningPairCount);
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (font->kerning[mid].first < code) lo = mid + 1;
      else hi = mid;
    }
    if (lo < n && font->kerning[lo].first == code) {
      entry->kerning = font->kerning + lo;
      int count = 0;
      while (lo + count < n && font->kerning[lo + count].first == code) ++count;
      entry->kerningCount = count;
    }
  }
  const bool hasEdge = (font->type & 1) != 0;
  const int e = hasEdge ? font->edgeSize : 0;
  // A blank glyph has no pixels but is still linked with its advance, so that it counts as cached
  // and moves the pen.
  if (blank || !bitmap) {
    entry->xOffset = 0;
    entry->yOffset = 0;
    entry->width = 0;
    entry->height = 0;
    entry->advance = static_cast<int16_t>(GlyphFloorDiv(advance + w / 4, w) + 2 * e);
    Link(font, entry);
    return 0;
  }
  // Adding w / 4 before rounding down moves to the next pixel only from three quarters on: with w
  // of 8, an offset of 45 gives 5 and 46 gives 6.
  const int x0 = GlyphFloorDiv(xOffset + w / 4, w);
  // The vertical remainder is kept rather than rounded away. With w of 4 and a yOffset of -3, r is
  // 1 and y0 is -1: the output starts at sample row -4, one blank row above the bitmap. The second
  // modulo is needed because % can be negative.
  const int r = ((yOffset % w) + w) % w;
  const int y0 = GlyphFloorDiv(yOffset, w);
  int outWidth = GlyphCeilDiv(width, w);
  int outHeight = GlyphCeilDiv(height + r, w);
  entry->xOffset = static_cast<int16_t>(x0);
  entry->yOffset = static_cast<int16_t>(y0);
  entry->advance = static_cast<int16_t>(GlyphFloorDiv(advance + w / 4, w) + 2 * e);

  const bool texture = font->textureCache != 0;
  const int cell = font->metrics.cellSize;
  const int border = texture ? 1 : 0;
  // A glyph larger than its cell is cut to the cell.
  const int room = cell - 2 * border - 2 * e;
  if (outWidth > room) outWidth = room > 0 ? room : 0;
  if (outHeight > room) outHeight = room > 0 ? room : 0;
  const int planeWidth = outWidth + 2 * e, planeHeight = outHeight + 2 * e;
  // The levels go into the font's work buffer, (cell + 4) squared bytes, which the cut above
  // keeps the plane within.
  const size_t planeSize = static_cast<size_t>(planeWidth) * planeHeight;
  if (font->workBuffer == nullptr || planeSize > static_cast<size_t>(font->workBufferSize)) return -1;
  uint8_t* g = font->workBuffer;
  std::memset(g, 0, planeSize);
  // Levels land at (e, e) of the glyph plane.
  const int kind = BuildLevels(font, format, bitmap, width, height, pitch, w, r, outWidth, outHeight,
                               g + e * planeWidth + e, planeWidth);

  const int cellLeft = entry->cellX * cell, cellTop = entry->cellY * cell;
  if (!texture) {
    // Memory cache: one cell wide, the cell's rows.
    uint8_t* base = font->memCache + static_cast<size_t>(entry->slot) * cell * font->memCachePitch;
    // The old glyph must be wiped first, because the 1-bit and edged branches below combine new
    // values with what is already in the cell.
    std::memset(base, 0, static_cast<size_t>(cell) * font->memCachePitch);
    const uint32_t type = font->type;
    if (type == 0) {
      if (kind != kInk) return -1;
      for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x)
          if (g[y * planeWidth + x]) base[y * font->memCachePitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else if (type == 2 || type == 18 || type == 34 || type == 50) {
      if (kind != 6) return -1;
      for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x) {
          const int c = g[y * planeWidth + x];
          // Sixteen ink levels are stored as 0 to 15, so the faintest, level 1, is stored the same
          // as an empty pixel.
          base[y * font->memCachePitch + x] = static_cast<uint8_t>(c > 0 ? c - 1 : 0);
        }
    } else if (type == 1 || type == 3 || type == 19 || type == 35 || type == 51) {
      const bool grey = type != 1;
      if (grey ? kind != 6 : kind != kInk) return -1;
      for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x) {
          const int c = g[y * planeWidth + x];
          if (!c) continue;
          if (!grey) base[y * font->memCachePitch + x] = 1;
          const int level = c - 1;
          // An edged grey pixel holds the glyph in its low nibble and the edge in its high one.
          // The glyph is ORed in because earlier neighbours may already have stamped an edge here;
          // the edge keeps the strongest level that reaches it.
          if (grey) base[y * font->memCachePitch + x] |= static_cast<uint8_t>(level);
          ForEachStampPoint(font, e, false, [&](int dx, int dy) {
            const int sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= planeWidth || sy >= planeHeight) return;
            uint8_t& p = base[sy * font->memCachePitch + sx];
            if (!grey) {
              // In the 1-bit edged format 1 is ink and 2 is edge. The plane is checked as well as
              // the cell, because ink further along the scan has not been written yet.
              if (p != 1 && !g[sy * planeWidth + sx]) p = 2;
            } else if ((p >> 4) < level) {
              p = static_cast<uint8_t>((p & 0x0F) | level << 4);
            }
          });
        }
    } else {
      return -1;
    }
  } else {
    const ColorFormat& f = font->cacheImage.colorFormat;
    const int bytes = f.bytesPerPixel;
    if (bytes != 2 && bytes != 4 && bytes != 1) return -1;
    auto* pixels = static_cast<uint8_t*>(font->cacheImage.pixels);
    const int imagePitch = font->cacheImage.pitch;
    const uint32_t empty = hasEdge ? 0u : (f.redMask | f.greenMask | f.blueMask);
    const int half = font->cacheWidth;
    // The whole cell is reset, border included, so nothing of a former glyph remains around a
    // smaller one. The edge half must start at zero because the stamping below accumulates in it.
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        PutGlyphPixel(pixels + (cellTop + y) * imagePitch + (cellLeft + x) * bytes, bytes, empty);
        if (hasEdge) PutGlyphPixel(pixels + (cellTop + y) * imagePitch + (cellLeft + half + x) * bytes, bytes, 0);
      }
    const int full = FullLevel(kind);
    // The glyph's place in the cache image; its edge plane lies half the image to the right. The
    // edge levels are gathered in the first byte of the (cleared) edge-plane pixels themselves and
    // turned into cache pixels below.
    auto cachePixel = [&](int x, int y) {
      return pixels + (cellTop + border + y) * imagePitch + (cellLeft + border + x) * bytes;
    };
    if (hasEdge) {
      for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x) {
          const int c = g[y * planeWidth + x];
          if (!c) continue;
          ForEachStampPoint(font, e, true, [&](int dx, int dy) {
            const int sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= planeWidth || sy >= planeHeight) return;
            uint8_t& p = cachePixel(sx, sy)[half * bytes];
            // Overlapping grey stamps close part of the remaining gap to full instead of adding
            // up, so they cannot overflow: for kind 6, a level of 8 stamped again with 8 becomes 8
            // + (8 * 8 >> 4) = 12.
            if (kind == kInk) p = 1;
            else if (kind == 6) p = static_cast<uint8_t>(p + (((16 - p) * c) >> 4));
            else if (kind == 7) p = static_cast<uint8_t>(p + (((64 - p) * c) >> 6));
            else p = static_cast<uint8_t>(p + (((255 - p) * c) >> 8));
          });
        }
    }
    // Every pixel of both planes goes through the conversion, empty ones becoming white without
    // alpha, except that under a fully inked glyph pixel the edge pixel is cleared.
    for (int y = 0; y < planeHeight; ++y)
      for (int x = 0; x < planeWidth; ++x) {
        const int c = g[y * planeWidth + x];
        uint8_t* at = cachePixel(x, y);
        // The gathered level has to be read before the edge pixel is written, as both occupy the
        // same bytes. For the same reason all stamping is finished before this pass starts.
        const int edgeLevel = hasEdge ? at[half * bytes] : 0;
        PutGlyphPixel(at, bytes, TexturePixel(f, kind, c, hasEdge));
        if (!hasEdge) continue;
        const bool covered = kind != 8 && c >= full;
        PutGlyphPixel(at + half * bytes, bytes, covered ? 0u : TexturePixel(f, kind, edgeLevel, true));
      }
  }
  entry->width = static_cast<uint16_t>(outWidth + 2 * e);
  entry->height = static_cast<uint16_t>(outHeight + 2 * e);
  if (textureFlag && texture) {
    const PixelRect cellRect{cellLeft, cellTop, cellLeft + cell, cellTop + cell};
    // When dirty is clear, the old rectangle is stale and is replaced; otherwise it grows to
    // enclose this cell too, along with whatever lies between them. Right and bottom are
    // exclusive.
    if (!font->dirty) {
      font->dirtyRect = cellRect;
      font->dirty = 1;
    } else {
      PixelRect& d = font->dirtyRect;
      if (cellRect.left < d.left) d.left = cellRect.left;
      if (cellRect.top < d.top) d.top = cellRect.top;
      if (cellRect.right > d.right) d.right = cellRect.right;
      if (cellRect.bottom > d.bottom) d.bottom = cellRect.bottom;
    }
  }
  Link(font, entry);
  return 0;
}

}  // namespace VaDed
