// The screen read lock: a rectangle of the draw target or of a graph read as a base image that
// points into the locked pixels, and the five pixel formats the back ends read the screen back in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

int ScreenLocked = 0;
// The pixels of a lock put together from several textures; the back end holds no lock for it.
std::vector<uint8_t> Assembled;
bool AssembledLock = false;

struct PixelFormatTemplate {
  int bits;
  uint32_t red, green, blue;
};

constexpr PixelFormatTemplate kTemplates[5] = {
    {16, 0xF800, 0x07E0, 0x001F},
    {16, 0xF800, 0x07C0, 0x003E},
    {16, 0x7C00, 0x03E0, 0x001F},
    {32, 0xFF, 0xFF00, 0xFF0000},
    {32, 0xFF0000, 0xFF00, 0xFF},
};

// A palette store's 256 colours (5:6:5 words or 0x00RRGGBB) as the format's entries.
void CopyStorePalette(const MemImgBase& base, ColorFormat* format) {
  for (int i = 0; i < 256; ++i) {
    ColorPaletteEntry& e = format->palette[i];
    if (base.ColorType == 0) {
      const uint32_t v = static_cast<const uint16_t*>(base.Palette)[i];
      const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      e.red = static_cast<uint8_t>(r << 3 | r >> 2);
      e.green = static_cast<uint8_t>(g << 2 | g >> 4);
      e.blue = static_cast<uint8_t>(b << 3 | b >> 2);
    } else {
      const uint32_t v = static_cast<const uint32_t*>(base.Palette)[i];
      e.red = static_cast<uint8_t>(v >> 16);
      e.green = static_cast<uint8_t>(v >> 8);
      e.blue = static_cast<uint8_t>(v);
    }
    e.alpha = 255;
  }
}

// The draw tiles of a graph held in several textures that the rectangle overlaps: their count and
// the last of them.
int OverlappedTiles(const GraphEntry* entry, const PixelRect& r, int* last) {
  int count = 0;
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& t = entry->drawTiles[i];
    if (std::max(r.left, t.destX) < std::min(r.right, t.destX + t.width) &&
        std::max(r.top, t.destY) < std::min(r.bottom, t.destY + t.height)) {
      ++count;
      *last = i;
    }
  }
  return count;
}

// A rectangle across several textures: each texture's part is read from its own texture into one
// block of the textures' common pixel format.
int LockAcrossTextures(const PixelRect& r, BASEIMAGE* out, int target, GraphEntry* entry, int surface, int flags) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  int pitch = 0;
  ColorFormat format{};
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& t = entry->drawTiles[i];
    const PixelRect part{std::max(r.left, t.destX), std::max(r.top, t.destY), std::min(r.right, t.destX + t.width),
                         std::min(r.bottom, t.destY + t.height)};
    if (part.left >= part.right || part.top >= part.bottom) continue;
    BASEIMAGE locked{};
    if (GfxBackend_LockDrawTarget(&part, &locked, target, entry, surface, 0, flags | (i << 1)) < 0) return -1;
    const int bytes = locked.colorFormat.bytesPerPixel;
    if (pitch == 0) {
      format = locked.colorFormat;
      pitch = (width * bytes + 3) & ~3;
      Assembled.assign(static_cast<size_t>(pitch) * height, 0);
    }
    const bool sameFormat = bytes == format.bytesPerPixel && bytes > 0;
    if (sameFormat) {
      for (int y = 0; y < part.bottom - part.top; ++y)
        std::memcpy(&Assembled[static_cast<size_t>(part.top - r.top + y) * pitch + (part.left - r.left) * bytes],
                    static_cast<const uint8_t*>(locked.pixels) + static_cast<ptrdiff_t>(y) * locked.pitch,
                    static_cast<size_t>(part.right - part.left) * bytes);
    }
    GfxBackend_UnlockDrawTarget();
    if (!sameFormat) return -1;
  }
  if (pitch == 0) return -1;
  *out = {};
  out->colorFormat = format;
  out->pixels = Assembled.data();
  out->pitch = pitch;
  out->width = width;
  out->height = height;
  AssembledLock = true;
  return 0;
}

}  // namespace

const TextureTile* Gfx_ReadLockTile(const GraphEntry* entry, int index, int* dx, int* dy) {
  const OrigImage* orig = entry->origImage;
  const TextureTile* tile = index >= 0 && index < entry->drawTileCount && entry->drawTiles[index].tile
                                ? entry->drawTiles[index].tile
                            : orig && orig->tileCount > 0 ? &orig->tiles[0]
                                                          : nullptr;
  // The graph's pixel (x, y) is the image's (x + useX, y + useY), which the tile holds at its own
  // place in the image.
  *dx = entry->useX - (tile ? tile->x : 0);
  *dy = entry->useY - (tile ? tile->y : 0);
  return tile;
}

int Gfx_LockScreenForRead(const PixelRect* rect, BASEIMAGE* out, int target, int surface, int mip, int flag1,
                          int flag2) {
  GraphicsStateRecord& g = GraphicsState;
  if (target == -1) {
    const RenderTargetSlot& slot = g.draw.slots[0];
    target = slot.target;
    surface = slot.surface;
    mip = slot.mip;
  } else {
    if (surface == -1) surface = 0;
    if (mip == -1) mip = 0;
  }
  GraphEntry* entry = target > 0 ? Gfx_FindGraphEntry(target, 0) : nullptr;
  int width = g.screenWidth, height = g.screenHeight;
  if (entry) Gfx_CalcMipSize(entry->width, entry->height, mip, &width, &height);
  if (rect->left < 0 || rect->left >= rect->right || rect->right > width || rect->top < 0 ||
      rect->top >= rect->bottom || rect->bottom > height)
    return -1;
  if (!g.hardware) {
    const MEMIMG* image = entry ? &entry->memImg : &g.screenImage;
    if (!MemImgIsValid(image)) return -1;
    const MemImgBase* base = image->Base;
    out->colorFormat = *base->Format;
    // The shared palette formats carry no colours: a graph's own are in its store.
    if (base->UsePalette == 1 && base->Palette) CopyStorePalette(*base, &out->colorFormat);
    out->pitch = base->Pitch;
    out->pixels = image->Pixels + rect->left * base->Format->bytesPerPixel + rect->top * base->Pitch;
    out->width = rect->right - rect->left;
    out->height = rect->bottom - rect->top;
    out->mipmapCount = 0;
    out->faceCount = 0;
  } else {
    // A graph held in several textures is read from the texture that holds the rectangle, or put
    // together from every texture it crosses; a caller that names a texture reads that one.
    int tile = flag2;
    const bool tiled = entry && entry->origImage && entry->drawTileCount > 1 && flag2 == 0 && mip == 0;
    const int crossed = tiled ? OverlappedTiles(entry, *rect, &tile) : 1;
    if (crossed > 1 ? LockAcrossTextures(*rect, out, target, entry, surface, flag1) < 0
                    : GfxBackend_LockDrawTarget(rect, out, target, entry, surface, mip, flag1 | (tile << 1)) < 0)
      return -1;
  }
  ScreenLocked = 1;
  return 0;
}

int Gfx_UnlockScreenForRead() {
  if (ScreenLocked) {
    if (AssembledLock) {
      AssembledLock = false;
      Assembled.clear();
      Assembled.shrink_to_fit();
    } else if (GraphicsState.hardware) {
      GfxBackend_UnlockDrawTarget();
    }
    ScreenLocked = 0;
  }
  return 0;
}

int Gfx_IsScreenLocked() { return ScreenLocked; }

void Gfx_SplitReadPixel(const ColorFormat& format, const uint8_t* pixel, int* red, int* green, int* blue) {
  *red = *green = *blue = 0;
  if (format.channelCount != 0 && (format.isFloat || format.channelBits == 16)) {
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
      if (c >= format.channelCount) {
        rgb[c] = 255;
      } else if (!format.isFloat) {
        uint16_t v = 0;
        std::memcpy(&v, pixel + c * 2, 2);
        rgb[c] = v * 255 / 65535;
      } else {
        float value = 0.0f;
        if (format.channelBits == 16) {
          uint16_t h = 0;
          std::memcpy(&h, pixel + c * 2, 2);
          value = HalfToFloat(h);
        } else {
          std::memcpy(&value, pixel + c * 4, 4);
        }
        // Written so that a NaN counts as not above 0.
        rgb[c] = !(value > 0.0f) ? 0 : value >= 1.0f ? 255 : static_cast<int>(value * 255.0f);
      }
    }
    *red = rgb[0];
    *green = rgb[1];
    *blue = rgb[2];
    return;
  }
  const int bytes = format.bytesPerPixel;
  if (bytes != 2 && bytes != 4) return;
  int alpha = 0;
  ColorFormat_SplitPixel(&format, LoadPixelValue(pixel, bytes), red, green, blue, &alpha);
}

int Gfx_ReadLockedPixel(int x, int y) {
  BASEIMAGE image{};
  const PixelRect one{x, y, x + 1, y + 1};
  if (Gfx_LockScreenForRead(&one, &image, -1, 0, 0, 0, 0) < 0) return -1;
  int red = 0, green = 0, blue = 0;
  Gfx_SplitReadPixel(image.colorFormat, static_cast<const uint8_t*>(image.pixels), &red, &green, &blue);
  Gfx_UnlockScreenForRead();
  return static_cast<int>(0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                          static_cast<uint32_t>(blue));
}

const ColorFormat* Gfx_GetPixelFormatTemplate(int kind) {
  static ColorFormat formats[5];
  static bool built = false;
  if (kind < 0 || kind > 4) return nullptr;
  if (!built) {
    for (int i = 0; i < 5; ++i)
      ColorFormat_Setup(&formats[i], kTemplates[i].bits, kTemplates[i].red, kTemplates[i].green, kTemplates[i].blue, 0,
                        0, 0, 0);
    built = true;
  }
  return &formats[kind];
}

}  // namespace VaDed
