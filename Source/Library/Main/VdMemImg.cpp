/*
 * Keeps software images in memory and draws them into one another. A store holds pixels, palette,
 * format and a reference count, and views point into it; making a view takes a reference and
 * releasing the last one frees the store. Setters record blend mode, brightness and clip in one
 * global draw state, which each blit reads when it runs. A blit checks the pair of images, clips
 * in 64 bits, picks a pixel loop from that state and hands it a job of pointers and pitches.
 * MemImgInitTables must run before drawing, because the loops take their products from tables that
 * start as zeros.
 */
#include "VdMemImg.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "VdMemImgClip.h"
#include "VdMemImgKernels.h"
#include "VdMemory.h"

namespace VaDed {

namespace MemImgOps {

namespace {
// Both builds give the same pixels; the check runs once (the processor cannot change).
const bool kHasAvx2 = [] {
  // This lambda runs during static initialisation, when the processor feature data that the next
  // call reads may not have been set up yet.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
// Atomic because a draw on one thread may read it while another sets it. Relaxed order is enough,
// since the flag announces no other data.
std::atomic<bool> LimitToSse2{false};
}  // namespace

bool UseAvx2Kernels() { return kHasAvx2 && !LimitToSse2.load(std::memory_order_relaxed); }
void LimitKernelsToSse2(bool limit) { LimitToSse2.store(limit, std::memory_order_relaxed); }

}  // namespace MemImgOps

// Global and unlocked: a blit uses whatever was set last, so state has to be set before the draw
// that needs it.
MemImgDrawStateRecord MemImgDrawState;
int32_t MemImgMulTable[256][256];
// The second index is a signed difference plus 256, so -255 to 255 land on 1 to 511.
// MemImgInitTables leaves column 0 unfilled.
int32_t MemImgDiffMulTable[256][512];
uint8_t MemImgBorderTable[256];
int32_t MemImgDefaultColorType;

namespace {

using MemImgOps::EffectiveClip;
using MemImgOps::IntersectRect;
using MemImgOps::Rect64;

constexpr const char* kMemImgSource = "VdMemImg";

// Switches only the four-pixel body inside a kernel, through job.vector. Which set of kernels is
// used is decided apart from it, by UseAvx2Kernels.
bool UseSimd = true;

// ---- shared formats ------------------------------------------------------------------------

struct SharedFormats {
  // Set last in MakeFormats, after which the formats stay as they are. Stores keep pointers to
  // them in Format, so they must not move or change while a store lives.
  bool made = false;
  ColorFormat plain16, alpha16, palette16, plain32, alpha32, palette32, single;
};
SharedFormats Formats;

void MakeFormats() {
  if (Formats.made) return;
  ColorFormat_Setup(&Formats.plain16, 16, 0xF800u, 0x07E0u, 0x001Fu, 0, 0, 0, 0);
  // Colour stays a 5:6:5 word in the low half of a 32-bit pixel, with alpha in bits 16 to 23. Such
  // a store therefore takes four bytes per pixel although its colour type is the 16-bit one.
  ColorFormat_Setup(&Formats.alpha16, 32, 0xF800u, 0x07E0u, 0x001Fu, 0x00FF0000u, 0, 0, 0);
  // The pixels are 8-bit indices; the masks give the 5:6:5 layout in which the palette entries are
  // kept.
  ColorFormat_Setup(&Formats.palette16, 8, 0xF800u, 0x07E0u, 0x001Fu, 0, 0, 0, 0);
  ColorFormat_Setup(&Formats.plain32, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, 0, 0, 0);
  ColorFormat_Setup(&Formats.alpha32, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0, 0, 0);
  ColorFormat_Setup(&Formats.palette32, 8, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, 0, 0, 0);
  // Filled by hand because all four channels name the same eight bits, so that one byte serves as
  // red, green, blue and alpha alike.
  ColorFormat& s = Formats.single;
  std::memset(&s, 0, sizeof(s));
  s.bitsPerPixel = 8;
  s.bytesPerPixel = 1;
  s.redBits = s.greenBits = s.blueBits = s.alphaBits = 8;
  s.redMask = s.greenMask = s.blueMask = s.alphaMask = 0xFFu;
  Formats.made = true;
}

int BytesPerPixel(const MemImgBase* base) { return base->Format->bytesPerPixel; }

bool IsInitialised(const MEMIMG* view) { return MemImgOps::IsInitialisedView(view); }

// Also the clean-up path for stores that were only partly built, so either block may still be null
// here. The record itself goes last because both pointers are read from it.
void FreeStore(MemImgBase* base) {
  TrackedFree(base->PixelBuffer);
  base->PixelBuffer = nullptr;
  TrackedFree(base->Palette);
  base->Palette = nullptr;
  TrackedFree(base);
}

// Source rectangle and destination position cut so that both lie inside their images; the two
// move together. False when nothing is left.
bool ClipCopy(int64_t& sx, int64_t& sy, int64_t& w, int64_t& h, int64_t& dx, int64_t& dy, int64_t sourceW,
              int64_t sourceH, int64_t destW, int64_t destH) {
  // Moves both starts by the larger overhang so that source and destination stay aligned. With a =
  // -3, b = 2 and size 10 the result is a = 0, b = 5 and size 7.
  auto cutLow = [&](int64_t& a, int64_t& b, int64_t& size) {
    const int64_t lowest = std::min(a, b);
    if (lowest < 0) {
      a -= lowest;
      b -= lowest;
      size += lowest;
    }
  };
  cutLow(sx, dx, w);
  cutLow(sy, dy, h);
  // Both starts are at least 0 by now, so only the far edges remain. A start beyond an image's end
  // makes the size negative, which the return below counts as nothing left.
  w = std::min({w, sourceW - sx, destW - dx});
  h = std::min({h, sourceH - sy, destH - dy});
  return w > 0 && h > 0;
}

// ---- blit dispatch -------------------------------------------------------------------------

using MemImgOps::BlitJob;
using MemImgOps::KernelContext;
using MemImgOps::KernelFn;
using MemImgOps::SourceKind;

// The pixel loop of this draw, or none when the mode and parameter draw nothing. Also fills the
// context from the draw state.
KernelFn ChooseKernel(const MemImgBase* src, bool key, bool blend, bool stretched, KernelContext& c) {
  // Has to come first: it fills the context and yields the mode, white and source kind that make
  // up the kernel index. With a negative mode the context is left unfilled, so the caller must not
  // use it.
  const MemImgOps::KernelChoice choice = MemImgOps::PrepareKernelContext(src, c);
  if (choice.modeIndex < 0) return nullptr;
  const int index = MemImgOps::KernelIndex(choice.modeIndex, blend, choice.white, choice.kind, key);
  // Everything but type 0 falls through to the 32-bit kernels. That holds because CanDraw, called
  // earlier by both blits, lets only types 0 and 1 pass.
  if (src->ColorType == 0) {
    if (MemImgOps::UseAvx2Kernels())
      return stretched ? MemImgOps::GetStretchKernel16Avx2(index) : MemImgOps::GetKernel16Avx2(index);
    return stretched ? MemImgOps::GetStretchKernel16(index) : MemImgOps::GetKernel16(index);
  }
  if (MemImgOps::UseAvx2Kernels())
    return stretched ? MemImgOps::GetStretchKernel32Avx2(index) : MemImgOps::GetKernel32Avx2(index);
  return stretched ? MemImgOps::GetStretchKernel32(index) : MemImgOps::GetKernel32(index);
}

// Common refusals of both blits. The stretched blit is held to the plain blit's rules about the
// destination too: drawing a 16-bit source into a 32-bit store would write past its rows.
bool CanDraw(const MEMIMG* dest, const MEMIMG* source, const MEMIMG* blendImage) {
  if (!IsInitialised(dest) || !IsInitialised(source)) return false;
  const MemImgBase* s = source->Base;
  const MemImgBase* d = dest->Base;
  // A destination must hold plain colour pixels. Palette and alpha layouts differ from them in
  // pixel size or meaning, so they are accepted as sources only.
  if (s->ColorType != d->ColorType || d->UsePalette == 1 || d->UseAlpha == 1) return false;
  if (s->ColorType != 0 && s->ColorType != 1) return false;
  if (s->UsePalette == 1 && !s->Palette) return false;
  return !blendImage || IsInitialised(blendImage);
}

}  // namespace

bool MemImgOps::UseVectorKernels() { return UseSimd; }

// p and the three brightness bytes pick rows of 256-row tables, so p must already lie in 0 to 255.
// PrepareKernelContext clamps it before calling.
void MemImgOps::InitContext(KernelContext& c, uint32_t p, uint32_t bright) {
  c.P = p;
  c.k[MemImgOps::kFactorP] = p;
  c.k[MemImgOps::kFactorR] = (bright >> 16) & 0xFFu;
  c.k[MemImgOps::kFactorG] = (bright >> 8) & 0xFFu;
  c.k[MemImgOps::kFactorB] = bright & 0xFFu;
  for (int f = 0; f < 4; ++f) c.mulRow[f] = MemImgMulTable[c.k[f]];
  // Points at the middle of the row, so a kernel can index it directly with a signed difference
  // from -255 to 255.
  c.diffRow = &MemImgDiffMulTable[p][256];
  c.border = MemImgBorderTable;
  // Neutral values for use without a source image. PrepareKernelContext sets both again
  // afterwards, so its own assignments must stay below its call to this function.
  c.palette = nullptr;
  c.trans = 0;
  const auto lane = [&](int f) { return static_cast<short>(c.k[f]); };
  // setr takes the lowest lane first, giving blue, green, red, 0 twice: two 32-bit pixels widened
  // to 16 bits a channel. The zero lanes carry no brightness for the top byte.
  c.brightLanes = _mm_setr_epi16(lane(MemImgOps::kFactorB), lane(MemImgOps::kFactorG), lane(MemImgOps::kFactorR), 0,
                                 lane(MemImgOps::kFactorB), lane(MemImgOps::kFactorG), lane(MemImgOps::kFactorR), 0);
  SetHighMultipliers(c);
}

// src may be null; the choice is then a direct source with no palette and a key colour of 0.
MemImgOps::KernelChoice MemImgOps::PrepareKernelContext(const MemImgBase* src, KernelContext& c) {
  const bool palette = src && src->UsePalette == 1;
  const int p = std::clamp(MemImgDrawState.BlendParam, 0, 255);
  KernelChoice choice{BlitModeIndex(MemImgDrawState.BlendMode, p, palette), true, SourceKind::Direct};
  // Returns before the context is touched, so a negative modeIndex also tells the caller that c
  // holds nothing usable.
  if (choice.modeIndex < 0) return choice;
  const uint32_t bright = MemImgDrawState.BrightColor;
  // Only the low 24 bits count. Full brightness in all three channels selects kernels of its own,
  // through the white part of the index.
  choice.white = (bright & 0xFFFFFFu) == 0xFFFFFFu;
  choice.kind = palette ? SourceKind::Palette : (src && src->UseAlpha == 1) ? SourceKind::Alpha : SourceKind::Direct;
  InitContext(c, static_cast<uint32_t>(p), bright);
  c.palette = src ? static_cast<const uint8_t*>(src->Palette) : nullptr;
  c.trans = src ? src->TransColor : 0u;
  return choice;
}

PixelRect MemImgOps::DrawableClip(const MEMIMG* dest) {
  // The same clip that both blits apply, narrowed from 64 to 32 bits for callers that work with a
  // PixelRect.
  const Rect64 r = EffectiveClip(dest);
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

// ---- views and stores ----------------------------------------------------------------------

const ColorFormat* MemImgColorFormat(int colorType, int alphaFlag, int paletteFlag) {
  // Fills the shared formats on the first request, so no separate set-up call is needed. The
  // result points to shared data that the caller must not free.
  MakeFormats();
  if (colorType == 2) return &Formats.single;
  // Palette wins over alpha, matching NewStore, which drops the alpha flag when both are asked
  // for.
  if (colorType == 0) return paletteFlag ? &Formats.palette16 : alphaFlag ? &Formats.alpha16 : &Formats.plain16;
  if (colorType == 1) return paletteFlag ? &Formats.palette32 : alphaFlag ? &Formats.alpha32 : &Formats.plain32;
  return nullptr;
}

// Stored unchecked. An unsupported value shows up later, when NewStore refuses it and
// MemImgInitDefault returns -1.
int MemImgSetDefaultColorType(int colorType) {
  MemImgDefaultColorType = colorType;
  return 0;
}

namespace {

// A store of the given layout without its pixel block; null when the layout has none.
MemImgBase* NewStore(int width, int height, uint32_t transColor, int colorType, int usePalette, int useAlpha) {
  // A colour type outside the three, or a negative size, has no pixel layout to allocate.
  if (colorType < 0 || colorType > 2 || width < 0 || height < 0) return nullptr;
  // Zeroed so that the pixel and palette pointers are null until set, which the failure paths
  // below rely on when they call FreeStore.
  auto* base = static_cast<MemImgBase*>(TrackedAllocZeroed(sizeof(MemImgBase), kMemImgSource, __LINE__));
  if (!base) return nullptr;
  // Reduced to exactly 0 or 1, because code elsewhere compares these fields with 1 and would miss
  // another non-zero value.
  uint32_t palette = usePalette ? 1u : 0u, alpha = useAlpha ? 1u : 0u;
  if (colorType == 2) {
    palette = 0;
    alpha = 0;
  } else if (palette) {
    alpha = 0;
  }
  base->Width = width;
  base->Height = height;
  // Counts the view that AttachStore is about to bind; NewStore's caller must attach the store or
  // free it.
  base->RefCount = 1;
  base->UseTransColor = 1;
  base->TransColor = transColor;
  base->ColorType = static_cast<uint32_t>(colorType);
  base->UsePalette = palette;
  base->UseAlpha = alpha;
  if (palette) {
    // Room for 256 entries of four bytes. A 16-bit store uses two bytes per entry and so fills
    // only the first 512.
    base->Palette = TrackedAllocZeroed(1024, kMemImgSource, __LINE__);
    if (!base->Palette) {
      FreeStore(base);
      return nullptr;
    }
  }
  const int bytes = palette ? 1 : colorType == 2 ? 1 : colorType == 1 ? 4 : alpha ? 4 : 2;
  // Rounds each row up to a multiple of 16 bytes: 9 pixels of 4 bytes make 36, and (36 + 15) / 16
  // * 16 = 48.
  const int64_t pitch = (static_cast<int64_t>(bytes) * width + 15) / 16 * 16;
  // Keeps the pitch and the whole block within a signed 32-bit size. The pitch is tested first, so
  // the product that follows cannot overflow 64 bits.
  if (pitch > 0x7FFFFFFF || pitch * height > 0x7FFFFFFF) {
    FreeStore(base);
    return nullptr;
  }
  base->Pitch = static_cast<int32_t>(pitch);
  base->Format = MemImgColorFormat(colorType, static_cast<int>(alpha), static_cast<int>(palette));
  return base;
}

void AttachStore(MEMIMG* view, MemImgBase* base) {
  view->Base = base;
  view->Width = base->Width;
  view->Height = base->Height;
  view->InitMarker = kMemImgInitMarker;
  view->Pixels = base->PixelBuffer;
}

}  // namespace

int MemImgInit(MEMIMG* view, int width, int height, uint32_t transColor, int colorType, int usePalette,
               int useAlpha) {
  // Refuses a view that already holds a store, since overwriting Base would lose its reference.
  // The view's memory must therefore be cleared beforehand, or a stray marker would make this
  // fail.
  if (view->InitMarker == kMemImgInitMarker) return -1;
  MemImgBase* base = NewStore(width, height, transColor, colorType, usePalette, useAlpha);
  if (!base) return -1;
  const size_t size = static_cast<size_t>(base->Pitch) * static_cast<size_t>(height);
  base->PixelBuffer = static_cast<uint8_t*>(TrackedAlloc(size, kMemImgSource, __LINE__));
  if (!base->PixelBuffer) {
    FreeStore(base);
    return -1;
  }
  AttachStore(view, base);
  return 0;
}

int MemImgInitDefault(MEMIMG* view, int width, int height, int colorType) {
  // Clears the marker so that MemImgInit accepts the view. A view still holding a store must be
  // released first, or that reference is lost.
  std::memset(view, 0, sizeof(*view));
  return MemImgInit(view, width, height, 0, colorType == -1 ? MemImgDefaultColorType : colorType, 0, 0);
}

void MemImgMakeSubImage(MEMIMG* subView, const MEMIMG* sourceView, int x, int y, int width, int height) {
  // Every refusal returns silently and leaves subView as it was, so callers that need to know must
  // check it afterwards. A sub-view that already holds a store must be released before this call,
  // as its Base is overwritten.
  if (!IsInitialised(sourceView)) return;
  if (width < 0 || height < 0) return;
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + width > sourceView->Width ||
      static_cast<int64_t>(y) + height > sourceView->Height)
    return;
  MemImgBase* base = sourceView->Base;
  subView->Width = width;
  subView->Height = height;
  subView->InitMarker = kMemImgInitMarker;
  // Starts from the source view's own pixels, so sub-images of sub-images add up their offsets.
  // The row step is still the pitch of the shared store.
  subView->Pixels = sourceView->Pixels + static_cast<ptrdiff_t>(x) * BytesPerPixel(base) +
                    static_cast<ptrdiff_t>(y) * base->Pitch;
  subView->Base = base;
  // The sub-view owns this reference, so it needs its own MemImgRelease and keeps the pixels alive
  // even after the source view is released.
  ++base->RefCount;
}

int MemImgIsValid(const MEMIMG* view) { return IsInitialised(view) ? 1 : 0; }

void MemImgRelease(MEMIMG* view) {
  if (view->InitMarker != kMemImgInitMarker) return;
  MemImgBase* base = view->Base;
  if (base && --base->RefCount == 0) FreeStore(base);
  // Clearing the marker makes a second release of the same view do nothing, so the count drops
  // once per view.
  view->Base = nullptr;
  view->InitMarker = 0;
}

// ---- draw state and tables -----------------------------------------------------------------

int MemImgSetClipRect(const PixelRect* rect) {
  // Copied, so the caller's rectangle need not outlive the call; rect must not be null.
  MemImgDrawState.ClipRect = *rect;
  return 0;
}

int MemImgSetBlendMode(int mode, int param) {
  // Stored as given: every kernel takes the parameter into 0-255 before it picks a table row.
  MemImgDrawState.BlendMode = mode;
  MemImgDrawState.BlendParam = param;
  return 0;
}

int MemImgSetBrightColor(uint32_t color) {
  MemImgDrawState.BrightColor = color;
  return 0;
}

int MemImgInitTables() {
  for (int p = 0; p < 256; ++p) {
    // Integer division drops the fraction: p = 128 and x = 200 give 25600 / 255 = 100. A p of 255
    // returns x unchanged and a p of 0 gives 0.
    for (int x = 0; x < 256; ++x) MemImgMulTable[p][x] = x * p / 255;
    // Starts at k = 1, a difference of -255. Division truncates toward zero, so both signs shrink
    // alike: with p = 128, differences of 100 and -100 give 50 and -50.
    for (int k = 1; k < 512; ++k) MemImgDiffMulTable[p][k] = (k - 256) * p / 255;
  }
  return 0;
}

// Border and range are taken as given (the front end clamps them to 0-255); counted in 64 bits so
// that no value overflows, and a range of -1, whose r of 0 would divide by zero, is taken as 0.
int64_t BlendGraphR(int range) { return range == -1 ? 1 : int64_t{range} + 1; }

int MemImgBlendGraphShift(int border, int range) {
  const int64_t r = BlendGraphR(range);
  // Border 128 with range 255 gives r = 256 and 256 - 128 * 512 / 256 = 0. The clamp only brings
  // the 64-bit result back into an int.
  return static_cast<int>(std::clamp<int64_t>(256 - (int64_t{border} * ((65536 / r) + 256)) / 256, INT32_MIN, INT32_MAX));
}

void MemImgSetBlendGraphTable(int border, int range) {
  const int64_t r = BlendGraphR(range);
  const int64_t shift = 256 - (int64_t{border} * ((65536 / r) + 256)) / 256;
  // With border 128 and range 255 the shift is 0 and entry i is i itself. With range 0, r is 1 and
  // the shift -32640, so entries up to 127 become 0, entry 128 becomes 128 and later ones 255: a
  // hard edge at the border.
  for (int i = 0; i < 256; ++i)
    MemImgBorderTable[i] = static_cast<uint8_t>(std::clamp<int64_t>((int64_t{i} * 256) / r + shift, 0, 255));
}

int MemImgSetUseSimd(int flag) {
  UseSimd = flag != 0;
  return 0;
}

// ---- loading, copying, clearing ------------------------------------------------------------

int MemImgLoadBaseImage(const BASEIMAGE* colorImage, const BASEIMAGE* alphaImage, MEMIMG* view, int sourceX,
                        int sourceY, int width, int height, int destX, int destY, int transparentFlag) {
  if (!IsInitialised(view)) return -1;
  MemImgBase* base = view->Base;
  const ColorFormat* format = base->Format;

  // Both rectangles are cut to their images, so that a rectangle reaching past either cannot read
  // or write outside it; what is left is converted as asked.
  int64_t sx = sourceX, sy = sourceY, w = width, h = height, dx = destX, dy = destY;
  int64_t sourceW = colorImage->width, sourceH = colorImage->height;
  // Colour and alpha are read with the same rectangle, so it must fit inside both images. A type 2
  // store ignores the alpha image, so that image must not shrink the copy there.
  if (alphaImage && base->ColorType != 2) {
    sourceW = std::min<int64_t>(sourceW, alphaImage->width);
    sourceH = std::min<int64_t>(sourceH, alphaImage->height);
  }
  // An empty copy does not return early: the converter gets an empty rectangle and, unless it
  // reports an error, the palette and key flag below are still updated.
  if (!ClipCopy(sx, sy, w, h, dx, dy, sourceW, sourceH, view->Width, view->Height)) w = h = 0;
  const PixelRect rect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                       static_cast<int32_t>(sy + h)};

  // Single-channel stores have neither palette nor key handling, so they leave here with 0
  // whatever the converter returns.
  if (base->ColorType == 2) {
    ConvertPixelRect(view->Pixels, base->Pitch, format, colorImage->pixels, colorImage->pitch,
                     &colorImage->colorFormat, nullptr, 0, nullptr, static_cast<int>(dx), static_cast<int>(dy), &rect,
                     0, 0, 1, 1, 0);
    return 0;
  }

  uint32_t key = base->TransColor;
  if (base->ColorType == 0) {
    // The converter names its key colour as 0xRRGGBB; a 16-bit store keeps a 5:6:5 word, widened
    // here the way the converter widens 5- and 6-bit channels.
    const uint32_t r5 = (key >> 11) & 31u, g6 = (key >> 5) & 63u, b5 = key & 31u;
    // A 5-bit 16 becomes 128 + 112 / 31 = 131 and 31 becomes 248 + 7 = 255. The key word 0xF81F
    // thus turns into 0xFF00FF.
    const uint32_t r = (r5 << 3) + r5 * 7 / 31, g = (g6 << 2) + g6 * 3 / 63, b = (b5 << 3) + b5 * 7 / 31;
    key = (r << 16) | (g << 8) | b;
  }
  const int flag = transparentFlag ? 1 : 0;
  if (alphaImage) {
    const int result = ConvertPixelRect(view->Pixels, base->Pitch, format, colorImage->pixels, colorImage->pitch,
                                        &colorImage->colorFormat, alphaImage->pixels, alphaImage->pitch,
                                        &alphaImage->colorFormat, static_cast<int>(dx), static_cast<int>(dy), &rect,
                                        flag, key, 0, 0, 0);
    if (result < 0) return result;
  } else {
    const int result = ConvertPixelRect(view->Pixels, base->Pitch, format, colorImage->pixels, colorImage->pitch,
                                        &colorImage->colorFormat, nullptr, 0, nullptr, static_cast<int>(dx),
                                        static_cast<int>(dy), &rect, flag, key, 0, 0, 0);
    if (result < 0) return result;
    // The result is taken as the highest palette index, hence the 1 added to get a count. Loading
    // with an alpha image leaves PaletteCount alone.
    if (base->UsePalette == 1) base->PaletteCount = result + 1;
  }

  if (base->UsePalette == 1) {
    // All 256 entries are rewritten, even if only part of the image was loaded, so a store's
    // pixels share the palette of the latest load.
    for (int i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = colorImage->colorFormat.palette[i];
      if (base->ColorType == 0) {
        // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 64 become 0xF800 + 0x0400 +
        // 0x0008 = 0xFC08.
        const uint16_t v = static_cast<uint16_t>(((e.red & 0xF8) << 8) | ((e.green & 0xFC) << 3) | (e.blue >> 3));
        std::memcpy(static_cast<uint8_t*>(base->Palette) + i * 2, &v, 2);
      } else {
        const uint32_t v = (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue;
        std::memcpy(static_cast<uint8_t*>(base->Palette) + i * 4, &v, 4);
      }
    }
  }
  // Stores with alpha keep the flag they got at creation, which is 1, so transparentFlag has no
  // lasting effect on them.
  if (base->UseAlpha == 0) base->UseTransColor = transparentFlag ? 1 : 0;
  return 0;
}

int MemImgCopyRect(MEMIMG* destView, const MEMIMG* sourceView, const PixelRect* sourceRect, int destX, int destY) {
  if (!IsInitialised(destView) || !IsInitialised(sourceView)) return -1;
  int64_t sx = sourceRect->left, sy = sourceRect->top;
  int64_t w = static_cast<int64_t>(sourceRect->right) - sourceRect->left;
  int64_t h = static_cast<int64_t>(sourceRect->bottom) - sourceRect->top;
  int64_t dx = destX, dy = destY;
  if (!ClipCopy(sx, sy, w, h, dx, dy, sourceView->Width, sourceView->Height, destView->Width, destView->Height))
    w = h = 0;
  const PixelRect rect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                       static_cast<int32_t>(sy + h)};
  const MemImgBase* d = destView->Base;
  const MemImgBase* s = sourceView->Base;
  // Each side passes its own format, so the two stores may differ in layout. The destination keeps
  // its palette and key settings, and the converter's result goes straight to the caller.
  return ConvertPixelRect(destView->Pixels, d->Pitch, d->Format, sourceView->Pixels, s->Pitch, s->Format, nullptr, 0,
                          nullptr, static_cast<int>(dx), static_cast<int>(dy), &rect, 0, 0, 0, 0, 0);
}

void MemImgFillColor(MEMIMG* view, const PixelRect* rect, uint32_t value) {
  if (!IsInitialised(view)) return;
  Rect64 r{0, 0, view->Width, view->Height};
  if (rect) {
    // Taken in the view's coordinates and cut to it, so a fill through a sub-image stays within
    // that sub-image.
    r = {rect->left, rect->top, rect->right, rect->bottom};
    IntersectRect(r, Rect64{0, 0, view->Width, view->Height});
  }
  if (r.right == r.left || r.bottom == r.top) return;
  const MemImgBase* base = view->Base;
  const int bytes = BytesPerPixel(base);
  for (int64_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = view->Pixels + y * base->Pitch + r.left * bytes;
    const int64_t count = r.right - r.left;
    // value is written as a raw pixel in the store's layout: the low byte, low 16 bits or all 32
    // bits. No colour conversion takes place, so the caller supplies a palette index or packed
    // colour.
    if (bytes == 1) {
      std::memset(p, static_cast<int>(value & 0xFFu), static_cast<size_t>(count));
    } else if (bytes == 2) {
      const uint16_t v = static_cast<uint16_t>(value);
      for (int64_t x = 0; x < count; ++x) std::memcpy(p + x * 2, &v, 2);
    } else {
      for (int64_t x = 0; x < count; ++x) std::memcpy(p + x * 4, &value, 4);
    }
  }
}

// ---- blits ---------------------------------------------------------------------------------

void MemImgBlit(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparentFlag, const MEMIMG* blendImage) {
  // Checked ahead of CanDraw because the next line already reads the source's store.
  if (!IsInitialised(source)) return;
  const bool key = source->Base->UseTransColor != 0 && transparentFlag != 0;
  if (!CanDraw(dest, source, blendImage)) return;

  // Widened before adding, so a position near the int limit cannot wrap around and pass the clip.
  Rect64 r{x, y, static_cast<int64_t>(x) + source->Width, static_cast<int64_t>(y) + source->Height};
  IntersectRect(r, EffectiveClip(dest));
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // How far clipping moved the top-left corner, and so where reading starts: drawn at x = -10
  // against a clip edge of 0, the source starts at column 10.
  const int64_t xoff = r.left - x, yoff = r.top - y;
  // The blend image is read at the source positions drawn: a smaller one is fine as long as the
  // clipped part lies within it, and nothing is read outside it.
  if (blendImage && (xoff + w > blendImage->Width || yoff + h > blendImage->Height)) return;

  KernelContext c;
  const KernelFn kernel = ChooseKernel(source->Base, key, blendImage != nullptr, false, c);
  if (!kernel) return;

  const MemImgBase* s = source->Base;
  const MemImgBase* d = dest->Base;
  BlitJob job{};
  job.src = source->Pixels + xoff * BytesPerPixel(s) + yoff * s->Pitch;
  job.srcPitch = s->Pitch;
  if (blendImage) {
    // The blend image is stepped at one byte per pixel, so xoff is not scaled here as it is for
    // the source.
    job.blend = blendImage->Pixels + xoff + yoff * blendImage->Base->Pitch;
    job.blendPitch = blendImage->Base->Pitch;
  }
  job.dst = dest->Pixels + r.left * BytesPerPixel(d) + r.top * d->Pitch;
  job.dstPitch = d->Pitch;
  job.width = static_cast<int>(w);
  job.height = static_cast<int>(h);
  // Pixels are read and written one at a time; when source and destination share a store the
  // four-pixel body could read a pixel before this draw has written it, so it stays off.
  job.vector = UseSimd && s != d;
  kernel(c, job);
}

void MemImgBlitStretched(MEMIMG* dest, const MEMIMG* source, int x1, int y1, int x2, int y2, int transparentFlag,
                         const MEMIMG* blendImage) {
  if (!IsInitialised(source)) return;
  const int key = (source->Base->UseTransColor != 0 && transparentFlag != 0) ? 1 : 0;

  // The corners may come in either order. They are sorted here, and a swapped pair is remembered
  // as mirroring on that axis.
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const bool mirrorX = x1 > x2, mirrorY = y1 > y2;
  const int64_t width = right - left, height = bottom - top;
  if (width == 0 || height == 0) return;
  // An unscaled, unmirrored draw needs no maps and goes to the plain blit, which does its own
  // checks and clipping.
  if (width == source->Width && height == source->Height && !mirrorX && !mirrorY) {
    MemImgBlit(dest, source, static_cast<int>(left), static_cast<int>(top), key, blendImage);
    return;
  }
  if (!CanDraw(dest, source, blendImage)) return;
  // Must precede the step divisions below, where an empty source would divide by zero.
  if (source->Width <= 0 || source->Height <= 0) return;
  // Stricter than the plain blit: the maps may reach any source pixel, so the blend image must
  // cover the whole source, whatever the clip leaves.
  if (blendImage && (blendImage->Width < source->Width || blendImage->Height < source->Height)) return;

  // 16.16 steps in 64 bits: at 32 bits a wide rectangle wraps the product, and a step of 0 (a
  // source far wider than its rectangle) would never advance.
  const int64_t stepX = (width * 65536) / source->Width;
  // A step is destination pixels per source pixel: 100 rows drawn over 250 give 250 * 65536 / 100
  // = 163840, which is 2.5 in 16.16.
  const int64_t stepY = (height * 65536) / source->Height;
  if (stepX <= 0 || stepY <= 0) return;

  Rect64 r{left, top, right, bottom};
  IntersectRect(r, EffectiveClip(dest));
  const int64_t columns = r.right - r.left, rows = r.bottom - r.top;
  if (columns <= 0 || rows <= 0) return;

  KernelContext c;
  const KernelFn kernel = ChooseKernel(source->Base, key != 0, blendImage != nullptr, true, c);
  if (!kernel) return;

  // Destination column j (counted from the unclipped left edge) shows source column
  // floor(j * 65536 / step): what the error-term stepping arrives at, computed once per column.
  // The clamp only matters for sources wider than 65536, where the truncated step could reach
  // one column past the end.
  // Per call, not static: the loading threads stretch images while the main thread draws.
  std::vector<int32_t> columnMap(static_cast<size_t>(columns)), rowMap(static_cast<size_t>(rows));
  // Clipped-off columns and rows still count in the maps below, so clipping cuts the picture
  // without shifting or rescaling it.
  const int64_t ox = r.left - left, oy = r.top - top;
  for (int64_t j = 0; j < columns; ++j) {
    // With 100 columns drawn over 250, column 7 gives 7 * 65536 / 163840 = 2, and 249 gives 99.
    // Mirrored, those become 97 and 0.
    int64_t col = std::min<int64_t>(((ox + j) * 65536) / stepX, source->Width - 1);
    columnMap[static_cast<size_t>(j)] = static_cast<int32_t>(mirrorX ? source->Width - 1 - col : col);
  }
  for (int64_t i = 0; i < rows; ++i) {
    int64_t row = std::min<int64_t>(((oy + i) * 65536) / stepY, source->Height - 1);
    rowMap[static_cast<size_t>(i)] = static_cast<int32_t>(mirrorY ? source->Height - 1 - row : row);
  }

  const MemImgBase* s = source->Base;
  const MemImgBase* d = dest->Base;
  BlitJob job{};
  // The view's origin with no clip offset, unlike in the plain blit, because the maps already hold
  // positions counted from the source's first pixel.
  job.src = source->Pixels;
  job.srcPitch = s->Pitch;
  if (blendImage) {
    job.blend = blendImage->Pixels;
    job.blendPitch = blendImage->Base->Pitch;
  }
  job.dst = dest->Pixels + r.left * BytesPerPixel(d) + r.top * d->Pitch;
  job.dstPitch = d->Pitch;
  job.width = static_cast<int>(columns);
  job.height = static_cast<int>(rows);
  // Points into vectors local to this call, so a kernel must not keep the job after it returns.
  job.columnMap = columnMap.data();
  job.rowMap = rowMap.data();
  // Off when both views share a store, for the same reason as in MemImgBlit.
  job.vector = UseSimd && s != d;
  kernel(c, job);
}

}  // namespace VaDed
