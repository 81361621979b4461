// The layout walk shared by every draw and measure: glyphs from the cache, the pen with spacing,
// kerning and line feeds, and each glyph drawn as a quad from the cache graph (hardware) or copied
// pixel by pixel from the memory cache into a memory image (software).
// The glyph copies use SSE2, as the software renderer's kernels do (VdMemImgPixelOps.h).
#if defined(__i386__)
#pragma GCC target("sse2")
#endif
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphics.h"
#include "VdMemory.h"

namespace VaDed {

namespace {

constexpr int kLayoutBufferUnits = 1024;
uint32_t LayoutCodes[kLayoutBufferUnits], LayoutSelectors[kLayoutBufferUnits];

struct SplitRgb {
  int red, green, blue;
};

SplitRgb SplitColor(uint32_t color) {
  SplitRgb c{};
  SplitColorCode(color, &c.red, &c.green, &c.blue);
  return c;
}

void PutLayoutPixel(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 4) {
    std::memcpy(p, &v, 4);
  } else {
    const auto s = static_cast<uint16_t>(v);
    std::memcpy(p, &s, 2);
  }
}

// What one software draw writes, in the target's format; antialiased levels become pixels with
// alpha in a work image that has an alpha channel.
struct SoftPalette {
  int bytes = 4;
  uint32_t text = 0, edge = 0;
  uint32_t pixel[256] = {};  // by level (low nibble: glyph, high nibble: edge)
};

void BuildSoftPalette(SoftPalette* p, const MEMIMG* target, uint32_t type, SplitRgb text, SplitRgb edge) {
  const ColorFormat* f = target->Base->Format;
  p->bytes = f->bytesPerPixel;
  p->text = ColorFormat_MakePixel(f, text.red, text.green, text.blue, 255);
  p->edge = ColorFormat_MakePixel(f, edge.red, edge.green, edge.blue, 255);
  if (!(type & 2)) return;
  auto set = [p, f](int index, int red, int green, int blue, int alpha) {
    if (alpha > 255) alpha = 255;
    p->pixel[index] = ColorFormat_MakePixel(f, red, green, blue, alpha);
  };
  for (int e = 0; e < 16; ++e)
    for (int g = 0; g < 16; ++g) {
      const int index = e << 4 | g;
      if (!(type & 1)) {
        set(index, text.red, text.green, text.blue, 16 * g);
      } else if (g == 15) {
        set(index, text.red, text.green, text.blue, 255);
      } else if (g > 0) {
        const int a = (15 - g) * e + 16 * g;
        const int t = (g * 4096) / a;
        auto mix = [t](int edgeC, int textC) { return edgeC + ((textC - edgeC) * t) / 256; };
        set(index, mix(edge.red, text.red), mix(edge.green, text.green), mix(edge.blue, text.blue), a);
      } else {
        set(index, edge.red, edge.green, edge.blue, 16 * e);
      }
    }
}

// The part of a glyph inside the clip: columns u0..u1 and rows v0..v1 of the cell.
struct Span {
  int u0, u1, v0, v1;
  int rowStart;  // the target row's first pixel, from the glyph's left edge
  int rowRoom;   // pixels of the target row from the glyph's left edge on
};

// Lane masks of the eight pixels a byte of one-bit pixels covers, most significant bit first.
struct BitLaneMasks {
  alignas(16) uint32_t lanes[256][8];
  BitLaneMasks() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) lanes[b][k] = (b & (0x80 >> k)) ? 0xFFFFFFFFu : 0u;
  }
};
const BitLaneMasks& LaneMasks() {
  static const BitLaneMasks masks;
  return masks;
}

template <int Bytes>
inline void StorePixel(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 4) {
    std::memcpy(p, &v, 4);
  } else {
    const auto s = static_cast<uint16_t>(v);
    std::memcpy(p, &s, 2);
  }
}

// Kind 0: one-bit cells; 1: edge codes 1 and 2; 2: level bytes to pixels.
template <int Bytes, int Kind>
void CopyGlyphRows(const uint8_t* cell, int cellPitch, uint8_t* dest, int destPitch, const Span& s,
                   const SoftPalette& pal) {
  for (int v = s.v0; v < s.v1; ++v) {
    const uint8_t* row = cell + v * cellPitch;
    uint8_t* out = dest + static_cast<ptrdiff_t>(v) * destPitch;
    if constexpr (Kind == 0) {
      for (int byte = s.u0 >> 3; byte <= (s.u1 - 1) >> 3; ++byte) {
        unsigned bits = row[byte];
        const int first = byte * 8;
        if (first < s.u0) bits &= 0xFFu >> (s.u0 - first);
        if (first + 8 > s.u1) bits &= 0xFFu << (first + 8 - s.u1);
        if (!bits) continue;
        if (Bytes == 4 && first + 8 <= s.rowRoom && first >= s.rowStart) {
          // Eight pixels at once; the lanes without ink write back what they read.
          const __m128i* mask = reinterpret_cast<const __m128i*>(LaneMasks().lanes[bits]);
          const __m128i text = _mm_set1_epi32(static_cast<int>(pal.text));
          auto* at = reinterpret_cast<__m128i*>(out + first * 4);
          for (int half = 0; half < 2; ++half) {
            const __m128i m = _mm_load_si128(mask + half);
            const __m128i d = _mm_loadu_si128(at + half);
            _mm_storeu_si128(at + half, _mm_or_si128(_mm_and_si128(m, text), _mm_andnot_si128(m, d)));
          }
          continue;
        }
        while (bits) {
          const int k = __builtin_clz(bits) - 24;
          StorePixel<Bytes>(out + (first + k) * Bytes, pal.text);
          bits &= ~(0x80u >> k);
        }
      }
    } else {
      int u = s.u0;
      while (u < s.u1) {
        if (u + 8 <= s.u1) {
          uint64_t eight;
          std::memcpy(&eight, row + u, 8);
          if (!eight) {
            u += 8;
            continue;
          }
        }
        const uint8_t c = row[u];
        uint8_t* at = out + u * Bytes;
        ++u;
        if (!c) continue;
        if constexpr (Kind == 1) {
          StorePixel<Bytes>(at, c == 1 ? pal.text : pal.edge);
        } else {
          StorePixel<Bytes>(at, pal.pixel[c]);
        }
      }
    }
  }
}

using CopyRowsFn = void (*)(const uint8_t*, int, uint8_t*, int, const Span&, const SoftPalette&);
// Picked by [bytes per pixel is 4][kind].
const CopyRowsFn kCopyRows[2][3] = {{CopyGlyphRows<2, 0>, CopyGlyphRows<2, 1>, CopyGlyphRows<2, 2>},
                                     {CopyGlyphRows<4, 0>, CopyGlyphRows<4, 1>, CopyGlyphRows<4, 2>}};

// One glyph of vertical hardware text, turned a quarter turn clockwise: its top edge at x = top,
// its left edge at y = left. The grown cell (its free pixel on every side) is drawn through a
// graph derived for it, one pixel further out on each side; with integer coordinates the draw
// area is narrowed to the glyph's own rectangle meanwhile, so that nothing of the border or a
// neighbouring cell shows.
void DrawVerticalGlyph(const GlyphCacheEntry* glyph, int graph, int srcX, int srcY, float top, float left, float sx,
                       float sy, bool integer) {
  const int derived = Gfx_DeriveGraph(srcX - 1, srcY - 1, glyph->width + 2, glyph->height + 2, graph);
  if (derived < 0) return;
  const float w = glyph->width * sy, h = glyph->height * sx;
  const float gt = top + sx, gl = left - sy, gw = w + 2 * sy, gh = h + 2 * sx;
  GraphicsDrawSettings& d = GraphicsState.draw;
  const PixelRect saved = d.requestedDrawArea, area = d.drawArea;
  bool draw = true;
  if (integer) {
    const PixelRect glyphRect{std::max(area.left, static_cast<int>(top - h)), std::max(area.top, static_cast<int>(left)),
                              std::min(area.right, static_cast<int>(top)), std::min(area.bottom, static_cast<int>(left + w))};
    draw = glyphRect.left < glyphRect.right && glyphRect.top < glyphRect.bottom;
    if (draw) Gfx_SetDrawArea(glyphRect.left, glyphRect.top, glyphRect.right, glyphRect.bottom);
  }
  if (draw) Gfx_DrawGraphQuad(gt, gl, gt, gl + gw, gt - gh, gl + gw, gt - gh, gl, derived, 1);
  if (integer && draw) Gfx_SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  Gfx_DeleteGraph(derived);
}

// Copies one glyph cell of the memory cache into the target; vertical turns it a quarter turn
// clockwise, with (x, y) then the top-right corner of the turned glyph.
void DrawSoftGlyph(const FontRecord* font, const GlyphCacheEntry* glyph, MEMIMG* target, const PixelRect& clip,
                   const SoftPalette& pal, int x, int y, bool vertical) {
  const int cell = font->metrics.cellSize;
  const uint8_t* base = font->memCache + static_cast<size_t>(glyph->slot) * cell * font->memCachePitch;
  const int pitch = font->memCachePitch;
  const int targetPitch = target->Base->Pitch;
  const int bytes = pal.bytes;
  const uint32_t type = font->type;
  const int kind = type == 0 ? 0 : type == 1 ? 1 : 2;
  if (!vertical) {
    Span s{clip.left - x, clip.right - x, clip.top - y, clip.bottom - y, -x, target->Width - x};
    if (s.u0 < 0) s.u0 = 0;
    if (s.v0 < 0) s.v0 = 0;
    if (s.u1 > glyph->width) s.u1 = glyph->width;
    if (s.v1 > glyph->height) s.v1 = glyph->height;
    if (s.u0 >= s.u1 || s.v0 >= s.v1) return;
    uint8_t* dest = target->Pixels + static_cast<ptrdiff_t>(y) * targetPitch + static_cast<ptrdiff_t>(x) * bytes;
    kCopyRows[bytes == 4 ? 1 : 0][kind](base, pitch, dest, targetPitch, s, pal);
    return;
  }
  for (int v = 0; v < glyph->height; ++v) {
    const uint8_t* row = base + v * pitch;
    for (int u = 0; u < glyph->width; ++u) {
      const int px = x - v, py = y + u;
      if (px < clip.left || py < clip.top || px >= clip.right || py >= clip.bottom) continue;
      const uint8_t c = type == 0 ? ((row[u >> 3] << (u & 7)) & 0x80) : row[u];
      if (!c) continue;
      uint8_t* at = target->Pixels + static_cast<ptrdiff_t>(py) * targetPitch + static_cast<ptrdiff_t>(px) * bytes;
      if (kind == 0) PutLayoutPixel(at, bytes, pal.text);
      else if (kind == 1) PutLayoutPixel(at, bytes, c == 1 ? pal.text : pal.edge);
      else PutLayoutPixel(at, bytes, pal.pixel[c]);
    }
  }
}

// Into a work image with alpha an image glyph's pixels are written tinted, with their alpha (full
// where the graph has none), so that the work image's blit blends them into the screen as it
// blends the cells' levels.
void CopyImageGlyphWithAlpha(const MEMIMG& source, MEMIMG* target, const PixelRect& clip, SplitRgb tint, int x, int y,
                             bool vertical) {
  const MemImgBase& b = *source.Base;
  const ColorFormat* from = b.Format;
  const ColorFormat* to = target->Base->Format;
  const int bytes = from->bytesPerPixel, targetBytes = to->bytesPerPixel;
  const uint32_t colourBits = bytes == 4 ? 0xFFFFFFu : bytes == 2 ? 0xFFFFu : 0xFFu;
  for (int v = 0; v < source.Height; ++v)
    for (int u = 0; u < source.Width; ++u) {
      const int px = vertical ? x - v : x + u, py = vertical ? y + u : y + v;
      if (px < clip.left || py < clip.top || px >= clip.right || py >= clip.bottom) continue;
      uint32_t raw = 0;
      std::memcpy(&raw, source.Pixels + static_cast<ptrdiff_t>(v) * b.Pitch + static_cast<ptrdiff_t>(u) * bytes,
                  static_cast<size_t>(bytes));
      int red, green, blue, alpha = 255;
      if (b.UsePalette) {
        if (b.UseTransColor && raw == b.TransColor) continue;
        uint32_t entry = 0;
        std::memcpy(&entry, static_cast<const uint8_t*>(b.Palette) + raw * (b.ColorType == 0 ? 2 : 4),
                    b.ColorType == 0 ? 2 : 4);
        if (b.ColorType == 0) {
          red = (entry >> 11 & 31) * 255 / 31, green = (entry >> 5 & 63) * 255 / 63, blue = (entry & 31) * 255 / 31;
        } else {
          red = entry >> 16 & 255, green = entry >> 8 & 255, blue = entry & 255;
        }
      } else {
        if (!b.UseAlpha && b.UseTransColor && (raw & colourBits) == (b.TransColor & colourBits)) continue;
        ColorFormat_SplitPixel(from, raw, &red, &green, &blue, &alpha);
        if (!b.UseAlpha) alpha = 255;
      }
      if (alpha == 0) continue;
      const uint32_t out = ColorFormat_MakePixel(to, MemImgMulTable[tint.red][red], MemImgMulTable[tint.green][green],
                                                 MemImgMulTable[tint.blue][blue], alpha);
      PutLayoutPixel(target->Pixels + static_cast<ptrdiff_t>(py) * target->Base->Pitch +
                         static_cast<ptrdiff_t>(px) * targetBytes,
                     targetBytes, out);
    }
}

// An image glyph blitted with the text colour as its bright colour and without blending: a blend
// mode applies once, when the work image it lands in is blitted. Vertical text turns it a quarter
// clockwise like the cells, (x, y) then being the turned glyph's top-right pixel; the turn goes
// through a copy of its pixels so that the blit treats them as it treats the graph's own.
void DrawSoftImageGlyph(const GlyphCacheEntry* glyph, MEMIMG* target, const PixelRect& clip, SplitRgb tint, int x,
                        int y, bool vertical) {
  GraphEntry* graph = Gfx_FindGraphEntry(glyph->slot, 0);
  if (!graph || !MemImgIsValid(&graph->memImg)) return;
  const MEMIMG& source = graph->memImg;
  if (target->Base->UseAlpha) {
    CopyImageGlyphWithAlpha(source, target, clip, tint, x, y, vertical);
    return;
  }
  MEMIMG turned{};
  if (vertical) {
    const MemImgBase& b = *source.Base;
    if (MemImgInit(&turned, source.Height, source.Width, b.TransColor, static_cast<int>(b.ColorType),
                   static_cast<int>(b.UsePalette), static_cast<int>(b.UseAlpha)) != 0)
      return;
    turned.Base->UseTransColor = b.UseTransColor;
    if (b.Palette && turned.Base->Palette) std::memcpy(turned.Base->Palette, b.Palette, 1024);
    const int bytes = turned.Base->Format->bytesPerPixel;
    for (int v = 0; v < source.Height; ++v)
      for (int u = 0; u < source.Width; ++u)
        std::memcpy(turned.Pixels + static_cast<ptrdiff_t>(u) * turned.Base->Pitch +
                        static_cast<ptrdiff_t>(source.Height - 1 - v) * bytes,
                    source.Pixels + static_cast<ptrdiff_t>(v) * b.Pitch + static_cast<ptrdiff_t>(u) * bytes,
                    static_cast<size_t>(bytes));
    x -= source.Height - 1;
  }
  const MemImgDrawStateRecord saved = MemImgDrawState;
  MemImgSetClipRect(&clip);
  MemImgSetBlendMode(0, 255);
  MemImgSetBrightColor(static_cast<uint32_t>(tint.red << 16 | tint.green << 8 | tint.blue));
  MemImgBlit(target, vertical ? &turned : &source, x, y, 1, nullptr);
  MemImgDrawState = saved;
  if (vertical) MemImgRelease(&turned);
}

struct HardwareColors {
  SplitRgb text, edge;
  SplitRgb current{-1, -1, -1};
  void Use(const SplitRgb& c) {
    if (c.red == current.red && c.green == current.green && c.blue == current.blue) return;
    current = c;
    Gfx_SetDrawBrightness(c.red, c.green, c.blue);
  }
};

// How a rotated draw places a point of the unrotated layout: the layout is in unscaled pixels, so
// that a point is scaled once, about the rotation centre, and then turned about the draw position.
struct Rotation {
  float x0, y0, cx, cy, sx, sy, sine, cosine;
  void Place(float u, float v, float* x, float* y) const {
    const float dx = (u - cx) * sx, dy = (v - cy) * sy;
    *x = x0 + dx * cosine - dy * sine;
    *y = y0 + dx * sine + dy * cosine;
  }
};

// One glyph quad turned about the rotation centre; the cell grown by one pixel on every side.
// (left, top) is the glyph's top-left corner in the unrotated layout.
void DrawRotatedQuad(const FontRecord* font, const GlyphCacheEntry* glyph, int graph, float left, float top,
                     const Rotation& turn, float uShift) {
  const float w = static_cast<float>(glyph->width) + 2, h = static_cast<float>(glyph->height) + 2;
  const float cornersU[4] = {left - 1, left - 1 + w, left - 1, left - 1 + w};
  const float cornersV[4] = {top - 1, top - 1, top - 1 + h, top - 1 + h};
  const int cell = font->metrics.cellSize;
  const float gx = static_cast<float>(glyph->cellX * cell + 1), gy = static_cast<float>(glyph->cellY * cell + 1);
  const float tu0 = (gx - 1) * font->textureWidthInv + uShift, tu1 = (gx + glyph->width + 1) * font->textureWidthInv + uShift;
  const float tv0 = (gy - 1) * font->textureHeightInv, tv1 = (gy + glyph->height + 1) * font->textureHeightInv;
  const float us[4] = {tu0, tu1, tu0, tu1}, vs[4] = {tv0, tv0, tv1, tv1};
  GfxPrimitiveQuad quad{};
  for (int i = 0; i < 4; ++i) {
    GfxPrimitiveVertex& corner = quad.corners[i];
    turn.Place(cornersU[i], cornersV[i], &corner.x, &corner.y);
    corner.u = us[i];
    corner.v = vs[i];
  }
  const GfxPrimitiveRecord record{1, &quad, 1};
  Gfx_DrawPolygonIndexed(&record, graph);
}

// An image glyph turned about the rotation centre, its graph drawn onto the four corners.
void DrawRotatedImageGlyph(const GlyphCacheEntry* glyph, float left, float top, const Rotation& turn) {
  const float w = glyph->width, h = glyph->height;
  float x[4], y[4];
  turn.Place(left, top, &x[0], &y[0]);
  turn.Place(left + w, top, &x[1], &y[1]);
  turn.Place(left + w, top + h, &x[2], &y[2]);
  turn.Place(left, top + h, &x[3], &y[3]);
  Gfx_DrawGraphQuad(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], glyph->slot, 1);
}

void WriteCharRecord(FontCharRecord* record, uint32_t code, uint32_t selector, float along, float across,
                     float advance, float lineAdvance, bool vertical) {
  std::memset(record, 0, sizeof(*record));
  const uint32_t utf32[3] = {code, selector, 0};
  const int codePage = GetCharCodePage();
  const int bytes = ConvertText(utf32, selector ? 2 : 1, kCodePageUtf32Le, record->text,
                                static_cast<int>(sizeof(record->text)), codePage);
  const int terminator = GetCodePageUnitSize(codePage);
  record->byteCount = static_cast<uint16_t>(bytes > terminator ? bytes - terminator : 0);
  record->x = vertical ? across : along;
  record->y = vertical ? along : across;
  record->advance = vertical ? lineAdvance : advance;
  record->lineAdvance = vertical ? advance : lineAdvance;
}

}  // namespace

int Font_LayoutCore(const FontDrawRequest* q) {
  // While glyphs are drawn the hardware preparation keeps the draw colour's modulation on, also at
  // white brightness; every way out clears the flag.
  struct TextDrawing {
    TextDrawing() { GraphicsDrawExtra.textDrawing = 1; }
    ~TextDrawing() { GraphicsDrawExtra.textDrawing = 0; }
  } textDrawing;
  FontRecord* font = q->font;
  if (!font) return -1;
  if (font->textureCache && !GfxBackend_IsDeviceReady()) return -1;
  const bool software = q->target || !font->textureCache;
  bool integer = q->integerCoords != 0;
  double sxD = 1.0, syD = 1.0;
  if (software) {
    if (q->scale || q->rotate) return -1;
    integer = true;
  } else if (q->scale || q->rotate) {
    sxD = q->scaleX;
    syD = q->scaleY;
  }
  const float sx = static_cast<float>(sxD), sy = static_cast<float>(syD);
  const bool vertical = q->vertical != 0;
  double sine = 0, cosine = 1;
  if (q->rotate) SineCosineD(q->angle, &sine, &cosine);
  if (vertical && q->rotate) {
    const double s = sine;
    sine = cosine;
    cosine = -s;
  }
  const int g = font->metrics.leadingOffset / 2;
  const float leading = static_cast<float>(g) * sy;
  const float advanceScale = vertical ? sy : sx;
  const int lineBase = font->lineSpacingSet ? font->lineSpacing : font->metrics.height - font->metrics.leadingOffset;
  const float lineAdvance = static_cast<float>(lineBase) * (vertical ? sx : sy);
  SplitRgb text = SplitColor(q->color), edge = SplitColor(q->edgeColor);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const bool brightness = !(d.brightRed == 255 && d.brightGreen == 255 && d.brightBlue == 255);
  if (brightness) {
    text = {text.red * d.brightRed / 255, text.green * d.brightGreen / 255, text.blue * d.brightBlue / 255};
    edge = {edge.red * d.brightRed / 255, edge.green * d.brightGreen / 255, edge.blue * d.brightBlue / 255};
  }
  const SplitRgb savedBright{d.brightRed, d.brightGreen, d.brightBlue};

  int length = q->length;
  if (length < 0) {
    length = 0;
    while (q->text[length]) ++length;
  }
  uint32_t* codes = LayoutCodes;
  uint32_t* selectors = LayoutSelectors;
  void* owned = nullptr;
  if (length > kLayoutBufferUnits) {
    owned = TrackedAlloc(static_cast<size_t>(length) * 8, "VaDizu", __LINE__);
    if (!owned) return -1;
    codes = static_cast<uint32_t*>(owned);
    selectors = codes + length;
  }
  int count = 0;
  if (Font_CacheString(font, q->text, length, codes, selectors, &count) < 0) {
    if (owned) TrackedFree(owned);
    return -1;
  }
  const float shift = (!software && !Gfx_NoHalfPixelShift() && !integer) ? -0.5f : 0.0f;
  HardwareColors colors{text, edge};
  const bool hardwareDraw = q->draw && !software;
  if (hardwareDraw && !(font->type & 1)) colors.Use(text);
  SoftPalette palette;
  if (q->draw && software && q->target) BuildSoftPalette(&palette, q->target, font->type, text, edge);
  const PixelRect clip = q->clip ? *q->clip : d.drawArea;

  float pen = 0, lineOffset = 0, widest = 0;
  // The same walk in unscaled pixels, where a rotated draw lays its glyphs out.
  float penUnscaled = 0, lineUnscaled = 0;
  int lines = 0;
  const float baseX = (integer ? static_cast<float>(q->x) : q->xf) - (vertical ? leading : 0) + shift;
  const float baseY = (integer ? static_cast<float>(q->y) : q->yf) - (vertical ? 0 : leading) + shift;
  // The x scale runs along the unturned line and the y scale across it; vertical text takes its
  // quarter turn afterwards, with the other turn.
  const Rotation turn{static_cast<float>(q->x), static_cast<float>(q->y), q->centerX, q->centerY,
                      sx, sy, static_cast<float>(sine), static_cast<float>(cosine)};
  const int savedBlendGraph = d.blendGraph;
  if (hardwareDraw && q->rotate && savedBlendGraph != -1 && savedBlendGraph != 0) Gfx_SetBlendGraphSimple(-1, 0, 0);
  for (int i = 0; i < count; ++i) {
    const uint32_t code = codes[i];
    const GlyphCacheEntry* glyph = nullptr;
    FontRecord* owner = font;
    int ox = 0, oy = 0;
    if (q->draw || code != 10) glyph = Font_FindGlyph(font, code, selectors[i], &owner, &ox, &oy, 1, 0);
    const bool nothing = code == 10 || code == 32 || code == static_cast<uint32_t>(FontModule.ideographicSpace) ||
                         !glyph || (glyph->width == 0 && glyph->height == 0);
    if (q->draw && !nothing) {
      const float dx = static_cast<float>(glyph->xOffset + ox), dy = static_cast<float>(glyph->yOffset + oy);
      if (software) {
        if (q->target) {
          if (vertical) {
            // The glyph's top edge, turned, is its rightmost column.
            const int gx = static_cast<int>(baseX - lineOffset) + font->metrics.height - static_cast<int>(dy) - 1;
            const int gy = static_cast<int>(baseY + pen + dx);
            if (glyph->imageGlyph) DrawSoftImageGlyph(glyph, q->target, clip, text, gx, gy, true);
            else DrawSoftGlyph(owner, glyph, q->target, clip, palette, gx, gy, true);
          } else if (glyph->imageGlyph) {
            DrawSoftImageGlyph(glyph, q->target, clip, text, static_cast<int>(baseX + pen + dx),
                               static_cast<int>(baseY + lineOffset + dy), false);
          } else {
            DrawSoftGlyph(owner, glyph, q->target, clip, palette, static_cast<int>(baseX + pen + dx),
                          static_cast<int>(baseY + lineOffset + dy), false);
          }
        }
      } else if (glyph->imageGlyph) {
        colors.Use(text);
        const float gx = baseX + pen + dx * sx, gy = baseY + lineOffset + dy * sy;
        if (q->rotate) {
          DrawRotatedImageGlyph(glyph, penUnscaled + dx, lineUnscaled - g + dy, turn);
        } else if (vertical) {
          // Turned clockwise about the base point like the cells: its top edge at the right.
          const float top = baseX - lineOffset + (font->metrics.height - dy) * sx, left = baseY + pen + dx * sy;
          const float w = glyph->width * sy, h = glyph->height * sx;
          Gfx_DrawGraphQuad(top, left, top, left + w, top - h, left + w, top - h, left, glyph->slot, 1);
        } else if (q->scale) {
          Gfx_DrawGraphStretchedF(gx, gy, gx + glyph->width * sx, gy + glyph->height * sy, glyph->slot, 1);
        } else if (integer) {
          Gfx_DrawGraphAt(static_cast<int>(gx), static_cast<int>(gy), glyph->slot, 1);
        } else {
          Gfx_DrawGraphAtF(gx, gy, glyph->slot, 1);
        }
      } else {
        const int cell = owner->metrics.cellSize;
        const int srcX = glyph->cellX * cell + 1, srcY = glyph->cellY * cell + 1;
        const bool edged = (owner->type & 1) != 0;
        for (int plane = edged ? 0 : 1; plane < 2; ++plane) {
          const int graph = plane == 0 ? owner->edgeGraph : owner->cacheGraph;
          if (edged) colors.Use(plane == 0 ? edge : text);
          if (q->rotate) {
            DrawRotatedQuad(owner, glyph, owner->cacheGraph, penUnscaled + dx, lineUnscaled - g + dy, turn,
                            plane == 0 ? 0.5f : 0.0f);
          } else if (vertical) {
            DrawVerticalGlyph(glyph, graph, srcX, srcY, baseX - lineOffset + (font->metrics.height - dy) * sx,
                              baseY + pen + dx * sy, sx, sy, integer);
          } else if (q->scale) {
            const float gx = baseX + pen + (dx - 1) * sx, gy = baseY + lineOffset + (dy - 1) * sy;
            Gfx_DrawGraphPartStretchedF(gx, gy, gx + (glyph->width + 2) * sx, gy + (glyph->height + 2) * sy, srcX - 1,
                                        srcY - 1, glyph->width + 2, glyph->height + 2, graph, 1);
          } else if (integer) {
            Gfx_DrawGraphPart(static_cast<int>(baseX + pen + dx), static_cast<int>(baseY + lineOffset + dy), srcX,
                              srcY, glyph->width, glyph->height, graph, 1, 0, 0);
          } else {
            Gfx_DrawGraphPartF(baseX + pen + dx - 1, baseY + lineOffset + dy - 1, srcX - 1, srcY - 1,
                               glyph->width + 2, glyph->height + 2, graph, 1, 0, 0);
          }
        }
      }
    }
    if (q->outChars && i < q->maxChars) {
      const float advance =
          code == 10 ? 0.0f : static_cast<float>((glyph ? glyph->advance : 0) + font->spacing) * advanceScale;
      const float x = integer ? static_cast<float>(q->x) : q->xf, y = integer ? static_cast<float>(q->y) : q->yf;
      WriteCharRecord(q->outChars + i, code, selectors[i], (vertical ? y : x) + pen, (vertical ? x : y) + lineOffset,
                      advance, lineAdvance, vertical);
    }
    if (code == 10) {
      lineOffset += lineAdvance;
      lineUnscaled += static_cast<float>(lineBase);
      ++lines;
      pen = 0;
      penUnscaled = 0;
    } else {
      pen += static_cast<float>((glyph ? glyph->advance : 0) + font->spacing) * advanceScale;
      penUnscaled += static_cast<float>((glyph ? glyph->advance : 0) + font->spacing);
    }
    if (font->kerning && font->metrics.kerningPairCount > 0 && i + 1 < count) {
      const uint32_t next = codes[i + 1];
      const KerningPair* run = glyph && !glyph->imageGlyph ? glyph->kerning : nullptr;
      int runCount = glyph && !glyph->imageGlyph ? glyph->kerningCount : 0;
      if (!glyph) {
        const int n = static_cast<int>(font->metrics.kerningPairCount);
        for (int k = 0; k < n && !run; ++k)
          if (font->kerning[k].first == code) run = font->kerning + k;
        while (run && run + runCount < font->kerning + n && run[runCount].first == code) ++runCount;
      }
      for (int k = 0; k < runCount; ++k)
        if (run[k].second == next) {
          pen += static_cast<float>(run[k].amount) * advanceScale;
          penUnscaled += static_cast<float>(run[k].amount);
          break;
        }
    }
    if (pen > widest) widest = pen;
  }
  if (hardwareDraw) {
    colors.Use(savedBright);
    if (q->rotate && savedBlendGraph != -1 && savedBlendGraph != 0) Gfx_SetBlendGraphSimple(savedBlendGraph, d.blendGraphParams[0], d.blendGraphParams[1]);
  }
  if (q->outSize) {
    const int across = static_cast<int>(widest);
    const int down = static_cast<int>(lineOffset + static_cast<float>(font->metrics.height - font->metrics.leadingOffset) * sy);
    q->outSize[0] = vertical ? down : across;
    q->outSize[1] = vertical ? across : down;
  }
  if (q->outLines) *q->outLines = lines + 1;
  if (q->outCharCount) *q->outCharCount = count;
  if (owned) TrackedFree(owned);
  return static_cast<int>(widest);
}

}  // namespace VaDed
