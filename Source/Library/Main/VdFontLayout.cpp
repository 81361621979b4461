// The layout walk shared by every draw and measure: glyphs from the cache, the pen with spacing,
// kerning and line feeds, and each glyph drawn as a quad from the cache graph (hardware) or copied
// pixel by pixel from the memory cache into a memory image (software).
#include <cmath>
#include <cstring>

#include "DiRaraz.h"
#include "VdBase.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdMemory.h"

namespace VaDed {

namespace {

constexpr int kLayoutBufferUnits = 1024;
uint32_t LayoutCodes[kLayoutBufferUnits], LayoutSelectors[kLayoutBufferUnits];

struct Rgb {
  int red, green, blue;
};

Rgb Split(uint32_t color) {
  Rgb c{};
  SplitColorCode(color, &c.red, &c.green, &c.blue);
  return c;
}

void PutPixel(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 4) {
    std::memcpy(p, &v, 4);
  } else {
    const auto s = static_cast<uint16_t>(v);
    std::memcpy(p, &s, 2);
  }
}

// The pixel values one software draw writes, in the target's format.
struct SoftPalette {
  int bytes = 4;
  uint32_t text = 0, edge = 0;
  uint32_t levels[16] = {};   // antialiased: text colour with alpha 16 x level
  uint32_t combined[256] = {};  // antialiased with edge: by glyph level (low) and edge level (high)
};

void BuildSoftPalette(SoftPalette* p, const MEMIMG* target, uint32_t type, Rgb text, Rgb edge) {
  const ColorFormat* f = target->Base->Format;
  p->bytes = f->bytesPerPixel;
  p->text = ColorFormat_MakePixel(f, text.red, text.green, text.blue, 255);
  p->edge = ColorFormat_MakePixel(f, edge.red, edge.green, edge.blue, 255);
  if (!(type & 2)) return;
  for (int g = 0; g < 16; ++g) p->levels[g] = ColorFormat_MakePixel(f, text.red, text.green, text.blue, 16 * g);
  if (!(type & 1)) return;
  for (int e = 0; e < 16; ++e)
    for (int g = 0; g < 16; ++g) {
      uint32_t& v = p->combined[e << 4 | g];
      if (g == 15) {
        v = ColorFormat_MakePixel(f, text.red, text.green, text.blue, 255);
      } else if (g > 0) {
        const int a = (15 - g) * e + 16 * g;
        const int t = (g * 4096) / a;
        auto mix = [t](int edgeC, int textC) { return edgeC + ((textC - edgeC) * t) / 256; };
        v = ColorFormat_MakePixel(f, mix(edge.red, text.red), mix(edge.green, text.green), mix(edge.blue, text.blue),
                                  a > 255 ? 255 : a);
      } else if (e > 0) {
        v = ColorFormat_MakePixel(f, edge.red, edge.green, edge.blue, 16 * e);
      }
    }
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
  for (int v = 0; v < glyph->height; ++v) {
    const uint8_t* row = base + v * pitch;
    for (int u = 0; u < glyph->width; ++u) {
      uint32_t value;
      if (type == 0) {
        if (!((row[u >> 3] << (u & 7)) & 0x80)) continue;
        value = pal.text;
      } else {
        const uint8_t c = row[u];
        if (!c) continue;
        if (type == 1) value = c == 1 ? pal.text : pal.edge;
        else if (type & 1) value = pal.combined[c];
        else value = pal.levels[c & 15];
      }
      const int px = vertical ? x - v : x + u;
      const int py = vertical ? y + u : y + v;
      if (px < clip.left || py < clip.top || px >= clip.right || py >= clip.bottom) continue;
      PutPixel(target->Pixels + static_cast<ptrdiff_t>(py) * targetPitch + static_cast<ptrdiff_t>(px) * bytes, bytes,
               value);
    }
  }
}

void DrawSoftImageGlyph(const GlyphCacheEntry* glyph, MEMIMG* target, const PixelRect& clip, uint32_t color, int x,
                        int y) {
  GraphEntry* graph = Gfx_FindGraphEntry(glyph->slot, 0);
  if (!graph || !MemImgIsValid(&graph->memImg)) return;
  const MemImgDrawStateRecord saved = MemImgDrawState;
  MemImgSetClipRect(&clip);
  const Rgb c = Split(color);
  MemImgSetBrightColor(static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue));
  MemImgBlit(target, &graph->memImg, x, y, 1, nullptr);
  MemImgDrawState = saved;
}

struct HardwareColors {
  Rgb text, edge;
  Rgb current{-1, -1, -1};
  void Use(const Rgb& c) {
    if (c.red == current.red && c.green == current.green && c.blue == current.blue) return;
    current = c;
    Gfx_SetDrawBrightness(c.red, c.green, c.blue);
  }
};

// One glyph quad turned about the rotation centre; the cell grown by one pixel on every side.
void DrawRotatedQuad(const FontRecord* font, const GlyphCacheEntry* glyph, int graph, float left, float top,
                     float sx, float sy, float cx, float cy, float x0, float y0, float sine, float cosine,
                     float uShift) {
  const float w = static_cast<float>(glyph->width) + 2, h = static_cast<float>(glyph->height) + 2;
  const float cornersU[4] = {left - 1, left - 1 + w, left - 1, left - 1 + w};
  const float cornersV[4] = {top - 1, top - 1, top - 1 + h, top - 1 + h};
  const int cell = font->metrics.cellSize;
  const float gx = static_cast<float>(glyph->cellX * cell + 1), gy = static_cast<float>(glyph->cellY * cell + 1);
  const float tu0 = (gx - 1) * font->textureWidthInv + uShift, tu1 = (gx + glyph->width + 1) * font->textureWidthInv + uShift;
  const float tv0 = (gy - 1) * font->textureHeightInv, tv1 = (gy + glyph->height + 1) * font->textureHeightInv;
  float px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    const float dx = (cornersU[i] - cx) * sx, dy = (cornersV[i] - cy) * sy;
    px[i] = x0 + dx * cosine - dy * sine;
    py[i] = y0 + dx * sine + dy * cosine;
  }
  GfxVertex2D v[6] = {};
  const float us[4] = {tu0, tu1, tu0, tu1}, vs[4] = {tv0, tv0, tv1, tv1};
  const int order[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    v[i].x = px[k];
    v[i].y = py[k];
    v[i].rhw = 1.0f;
    v[i].red = v[i].green = v[i].blue = v[i].alpha = 255;
    v[i].u = us[k];
    v[i].v = vs[k];
  }
  Gfx_DrawPolygonList2D(v, 2, 0, graph, 1);
}

}  // namespace

int Font_LayoutCore(const FontDrawRequest* q) {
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
  Rgb text = Split(q->color), edge = Split(q->edgeColor);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const bool brightness = !(d.brightRed == 255 && d.brightGreen == 255 && d.brightBlue == 255);
  if (brightness) {
    text = {text.red * d.brightRed / 255, text.green * d.brightGreen / 255, text.blue * d.brightBlue / 255};
    edge = {edge.red * d.brightRed / 255, edge.green * d.brightGreen / 255, edge.blue * d.brightBlue / 255};
  }
  const Rgb savedBright{d.brightRed, d.brightGreen, d.brightBlue};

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
  int lines = 0;
  const float baseX = (integer ? static_cast<float>(q->x) : q->xf) - (vertical ? leading : 0) + shift;
  const float baseY = (integer ? static_cast<float>(q->y) : q->yf) - (vertical ? 0 : leading) + shift;
  const float cx = q->centerX, cy = q->centerY;
  const float x0 = static_cast<float>(q->x), y0 = static_cast<float>(q->y);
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
          if (glyph->imageGlyph) {
            if (!vertical)
              DrawSoftImageGlyph(glyph, q->target, clip, q->color, static_cast<int>(baseX + pen + dx),
                                 static_cast<int>(baseY + lineOffset + dy));
          } else if (vertical) {
            const int gx = static_cast<int>(baseX - lineOffset) + font->metrics.height - static_cast<int>(dy) - 1;
            DrawSoftGlyph(owner, glyph, q->target, clip, palette, gx, static_cast<int>(baseY + pen + dx), true);
          } else {
            DrawSoftGlyph(owner, glyph, q->target, clip, palette, static_cast<int>(baseX + pen + dx),
                          static_cast<int>(baseY + lineOffset + dy), false);
          }
        }
      } else if (glyph->imageGlyph) {
        colors.Use(text);
        const float gx = baseX + pen + dx * sx, gy = baseY + lineOffset + dy * sy;
        if (q->scale || q->rotate) Gfx_DrawGraphStretchedF(gx, gy, gx + glyph->width * sx, gy + glyph->height * sy, glyph->slot, 1);
        else if (integer) Gfx_DrawGraphAt(static_cast<int>(gx), static_cast<int>(gy), glyph->slot, 1);
        else Gfx_DrawGraphAtF(gx, gy, glyph->slot, 1);
      } else {
        const int cell = owner->metrics.cellSize;
        const int srcX = glyph->cellX * cell + 1, srcY = glyph->cellY * cell + 1;
        const bool edged = (owner->type & 1) != 0;
        for (int plane = edged ? 0 : 1; plane < 2; ++plane) {
          const int graph = plane == 0 ? owner->edgeGraph : owner->cacheGraph;
          if (edged) colors.Use(plane == 0 ? edge : text);
          if (q->rotate) {
            DrawRotatedQuad(owner, glyph, owner->cacheGraph, pen + dx, lineOffset + dy, sx, sy, cx, cy, x0, y0,
                            static_cast<float>(sine), static_cast<float>(cosine), plane == 0 ? 0.5f : 0.0f);
          } else if (vertical) {
            const float top = baseX - lineOffset + (owner->metrics.height - dy) * sx;
            const float left = baseY + pen + dx * sy;
            const float w = glyph->width * sy, h = glyph->height * sx;
            const int derived = Gfx_DeriveGraph(srcX, srcY, glyph->width, glyph->height, graph);
            if (derived >= 0) {
              Gfx_DrawGraphQuad(top, left, top, left + w, top - h, left + w, top - h, left, derived, 1);
              Gfx_DeleteGraph(derived);
            }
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
    if (code == 10) {
      lineOffset += lineAdvance;
      ++lines;
      pen = 0;
    } else {
      pen += static_cast<float>((glyph ? glyph->advance : 0) + font->spacing) * advanceScale;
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
    const int down = static_cast<int>(lineOffset + static_cast<float>(font->metrics.height - font->metrics.leadingOffset) * (vertical ? sx : sy));
    q->outSize[0] = vertical ? down : across;
    q->outSize[1] = vertical ? across : down;
  }
  if (q->outLines) *q->outLines = lines + 1;
  if (q->outCharCount) *q->outCharCount = count;
  if (owned) TrackedFree(owned);
  return static_cast<int>(widest);
}

}  // namespace VaDed
