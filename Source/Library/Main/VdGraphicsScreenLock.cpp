// The screen read lock: a rectangle of the draw target or of a graph read as a base image that
// points into the locked pixels, and the five pixel formats the back ends read the screen back in.
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VaDed {

namespace {

int ScreenLocked = 0;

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
  } else if (GfxBackend_LockDrawTarget(rect, out, target, entry, surface, mip, flag1 | (flag2 << 1)) < 0) {
    return -1;
  }
  ScreenLocked = 1;
  return 0;
}

int Gfx_UnlockScreenForRead() {
  if (ScreenLocked) {
    if (GraphicsState.hardware) GfxBackend_UnlockDrawTarget();
    ScreenLocked = 0;
  }
  return 0;
}

int Gfx_IsScreenLocked() { return ScreenLocked; }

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
