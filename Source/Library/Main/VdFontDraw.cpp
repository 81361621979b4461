// The public draw and measure operations: string conversion, the choice of the hardware or the
// software path, masking and the subtractive-blend workaround, and the software work images.
#include <cstdarg>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdFormat.h"
#include "VdGraphics.h"
#include "VdMask.h"
#include "VdMemImgRotate.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdString.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

constexpr int kStackUnits = 505;

// A narrow string converted to the wide code page, on the stack while it is short. A length is
// in bytes (-1: to the terminator); a unit that the byte count cuts in two is left out.
class WideText {
 public:
  WideText(const char* text, int bytes, int codePage) {
    if (!text) return;
    const int unitSize = GetCodePageUnitSize(codePage);
    const int units = bytes >= 0 ? bytes / (unitSize > 0 ? unitSize : 1) : CodePageStrLen(codePage, text);
    wchar_t* dest = stack_;
    int capacity = kStackUnits + 8;
    if (units >= kStackUnits) {
      capacity = units + 16;
      owned_ = static_cast<wchar_t*>(TrackedAlloc(static_cast<size_t>(units) * 2 + 32, "VaDizu", __LINE__));
      if (!owned_) return;
      dest = owned_;
    }
    length_ = Font_ConvertToWide(text, units, codePage, dest, capacity);
    text_ = dest;
  }
  ~WideText() {
    if (owned_) TrackedFree(owned_);
  }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  const wchar_t* text() const { return text_; }
  int length() const { return length_; }

 private:
  wchar_t stack_[kStackUnits + 8] = {};
  wchar_t* owned_ = nullptr;
  const wchar_t* text_ = nullptr;
  int length_ = 0;
};

// A handle that names no font has no char-code format of its own; its text is read in the
// program's, so that the draw or measure it reaches refuses the handle as every other does.
int CodePageOf(int handle) {
  const int codePage = Font_GetCharCodeFormat(Font_ResolveHandle(handle));
  return codePage < 0 ? GetCharCodePage() : codePage;
}

int RefuseHandle() {
  LogAddLineUtf16(u"フォントハンドル値が異常です\n");
  return -1;
}

enum class DrawKind { Plain, Scaled, Rotated };

struct DrawCall {
  DrawKind kind;
  int x, y;
  float xf, yf;
  int integer;
  double sx, sy;
  double cx, cy, angle;
  const wchar_t* text;
  int length;
  uint32_t color, edgeColor;
  int vertical;
};

FontDrawRequest BaseRequest(FontRecord* font, const DrawCall& c) {
  FontDrawRequest q{};
  q.draw = 1;
  q.x = c.x;
  q.y = c.y;
  q.xf = c.xf;
  q.yf = c.yf;
  q.integerCoords = c.integer;
  q.scaleX = c.sx;
  q.scaleY = c.sy;
  q.text = c.text;
  q.color = c.color;
  q.edgeColor = c.edgeColor;
  q.font = font;
  q.length = c.length;
  q.vertical = c.vertical;
  q.transparent = 1;
  return q;
}

// A walk that only measures, at scale 1.
FontDrawRequest MeasureRequest(FontRecord* font, const wchar_t* text, int length, int vertical) {
  FontDrawRequest q{};
  q.text = text;
  q.font = font;
  q.length = length;
  q.vertical = vertical;
  q.integerCoords = 1;
  q.scaleX = q.scaleY = 1;
  return q;
}

int Measure(FontRecord* font, const wchar_t* text, int length, int vertical, int* size) {
  FontDrawRequest q = MeasureRequest(font, text, length, vertical);
  q.outSize = size;
  return Font_LayoutCore(&q);
}

// Antialiased text and blended draws go through a work image and its blit: the glyphs' levels
// become pixels with alpha there, each replacing what an earlier glyph left, and only the blit
// mixes them into the screen.
bool NeedsWorkImage(const FontRecord* font) {
  int mode = 0, param = 0;
  Gfx_GetBlendMode(&mode, &param);
  return (font->type & 2) != 0 || !(mode == 0 || (mode == 1 && param == 255));
}

// Picks and clears the work image and lays the string out into it; the size of the cleared
// rectangle comes back in size, in origin the x the layout started at, where the first column of
// vertical text lies, and in lift how far the layout was moved right (vertical) or down against
// the leading shift: the blit moves the work image back by both.
MEMIMG* Font_RenderTextToWorkImage(FontRecord* font, const DrawCall& c, int* size, int extra, int* origin, int* lift) {
  const bool alpha = (font->type & 2) != 0;
  MEMIMG* work = alpha ? &GraphicsState.workAlphaImage : &GraphicsState.workImage;
  if (!MemImgIsValid(work)) return nullptr;
  Measure(font, c.text, c.length, c.vertical, size);
  const PixelRect screen{0, 0, work->Width, work->Height};
  uint32_t key = 0;
  if (!alpha) {
    key = work->Base->TransColor;
    const ColorFormat* f = work->Base->Format;
    int r, g, b;
    SplitColorCode(c.color, &r, &g, &b);
    const uint32_t textPixel = ColorFormat_MakePixel(f, r, g, b, 255);
    SplitColorCode(c.edgeColor, &r, &g, &b);
    const uint32_t edgePixel = ColorFormat_MakePixel(f, r, g, b, 255);
    const uint32_t mask = f->bytesPerPixel == 2 ? 0xFFFFu : 0xFFFFFFu;
    while ((key & mask) == (textPixel & mask) || (key & mask) == (edgePixel & mask)) key = (key + 1) & mask;
    work->Base->TransColor = key;
    work->Base->UseTransColor = 1;
  }
  // The measured size across the lines stops at the last line's advance, the leading offset short
  // of the font's whole height (the descenders of horizontal text; the right side of the first
  // column of vertical text, which starts at the leading offset's column): the rectangle takes the
  // whole height so that they are drawn too.
  const int leading = font->metrics.leadingOffset;
  int width = size[0] + extra + (c.vertical ? leading : 0), height = size[1] + leading + extra;
  if (font->metrics.italic) width += font->metrics.cellSize / 2;
  // The measured advance ends short of the ink of a glyph that reaches past its advance (a
  // negative spacing, an overhang): the rectangle goes on by a cell along the line so that the
  // blit keeps it. The rotated blit places the rectangle's centre from the same size, so the text
  // stays where it was.
  (c.vertical ? height : width) += font->metrics.cellSize;
  if (width > work->Width) width = work->Width;
  if (height > work->Height) height = work->Height;
  if (width > 0 && height > 0) {
    const PixelRect clear{0, 0, width, height};
    MemImgFillColor(work, &clear, key);
  }
  // Vertical text starts its first column as far right as the later columns need, the font's
  // height left of the measured width, which the work image's left edge would cut off (plain text
  // at the corner would lose every column but the first); the rotation centre is taken from there.
  *origin = c.vertical ? size[0] - font->metrics.height : 0;
  // The layout shifts the text up (left for vertical text) by half the leading offset, where the
  // tops of tall glyphs (accented capitals) would fall off the work image's edge, and the last
  // column of vertical text, started where the measured width puts it, would lose the left side
  // of its turned glyphs (their bottoms) by the leading offset: the layout starts that far in,
  // inside the rectangle's room for the whole height.
  lift[0] = c.vertical ? leading + leading / 2 : 0;
  lift[1] = c.vertical ? 0 : leading / 2;
  FontDrawRequest q = BaseRequest(font, c);
  q.x = *origin + lift[0];
  q.y = lift[1];
  q.integerCoords = 1;
  q.target = work;
  q.clip = &screen;
  Font_LayoutCore(&q);
  size[0] = width;
  size[1] = height;
  return work;
}

void BlitWork(MEMIMG* work, int width, int height, int x, int y, int mode, const DrawCall& c) {
  MEMIMG* screen = GraphicsState.softDrawImage;
  if (!screen || !MemImgIsValid(screen) || width <= 0 || height <= 0) return;
  MEMIMG sub{};
  MemImgMakeSubImage(&sub, work, 0, 0, width, height);
  if (!MemImgIsValid(&sub)) return;
  const MemImgDrawStateRecord saved = MemImgDrawState;
  MemImgSetClipRect(&GraphicsState.draw.drawArea);
  MemImgSetBrightColor(0xFFFFFF);
  const MEMIMG* blend = GraphicsState.softBlendImage;
  if (mode == 0) {
    MemImgBlit(screen, &sub, x, y, 1, blend);
  } else if (mode == 1) {
    MemImgBlitStretched(screen, &sub, x, y, x + static_cast<int>(width * c.sx), y + static_cast<int>(height * c.sy), 1,
                        blend);
  } else {
    MemImgBlitRotated(screen, &sub, x, y, static_cast<float>(c.angle), static_cast<float>(c.sx),
                      static_cast<float>(c.sy), 1, 0, 0, blend);
  }
  MemImgDrawState = saved;
  MemImgRelease(&sub);
}

int Font_DrawSoftware(FontRecord* font, const DrawCall& c) {
  if (NeedsWorkImage(font)) {
    int size[2] = {}, origin = 0, lift[2] = {};
    MEMIMG* work = Font_RenderTextToWorkImage(font, c, size, 0, &origin, lift);
    if (work) BlitWork(work, size[0], size[1], c.x - origin - lift[0], c.y - lift[1], 0, c);
    return 0;
  }
  FontDrawRequest q = BaseRequest(font, c);
  q.target = GraphicsState.softDrawImage;
  if (!q.target || !MemImgIsValid(q.target)) return 0;
  q.clip = &GraphicsState.draw.drawArea;
  Font_LayoutCore(&q);
  return 0;
}

int Font_DrawScaledSoftware(FontRecord* font, const DrawCall& c) {
  int size[2] = {}, origin = 0, lift[2] = {};
  MEMIMG* work = Font_RenderTextToWorkImage(font, c, size, 4, &origin, lift);
  if (!work) return 0;
  const int w = size[0], h = size[1];
  const int x = c.x - static_cast<int>((origin + lift[0]) * c.sx), y = c.y - static_cast<int>(lift[1] * c.sy);
  const PixelRect savedArea = GraphicsState.draw.drawArea;
  // The draw area is narrowed to the whole cleared rectangle, scaled: the measured size alone
  // would cut off the glyphs that reach past their advance.
  PixelRect area{x, y, x + static_cast<int>(w * c.sx) + 3, y + static_cast<int>(h * c.sy) + 3};
  Gfx_IntersectRect(&area, &savedArea);
  Gfx_SetDrawArea(area.left, area.top, area.right, area.bottom);
  BlitWork(work, w, h, x, y, 1, c);
  Gfx_SetDrawArea(savedArea.left, savedArea.top, savedArea.right, savedArea.bottom);
  return 0;
}

int Font_DrawRotatedSoftware(FontRecord* font, const DrawCall& c) {
  int size[2] = {}, origin = 0, lift[2] = {};
  MEMIMG* work = Font_RenderTextToWorkImage(font, c, size, 4, &origin, lift);
  if (!work) return 0;
  // The rotation centre is taken from the work image's corner as the layout would have started
  // there; the lift moves it with the text.
  const double mw = size[0] - 4, mh = size[1] - 4, cx = c.cx + lift[0], cy = c.cy + lift[1];
  if (c.angle != 0) {
    double s, co;
    SineCosineD(c.angle, &s, &co);
    const double dx = (mw / 2 - cx) * c.sx, dy = (mh / 2 - cy) * c.sy;
    const int px = c.x + static_cast<int>(dx * co - dy * s), py = c.y + static_cast<int>(dx * s + dy * co);
    BlitWork(work, static_cast<int>(mw), static_cast<int>(mh), px, py, 2, c);
  } else if (c.sx != 1 || c.sy != 1) {
    BlitWork(work, static_cast<int>(mw), static_cast<int>(mh), c.x - static_cast<int>(c.sx * cx),
             c.y - static_cast<int>(c.sy * cy), 1, c);
  } else {
    BlitWork(work, static_cast<int>(mw), static_cast<int>(mh), c.x - static_cast<int>(cx),
             c.y - static_cast<int>(cy), 0, c);
  }
  return 0;
}

// The request every hardware path starts from, with the cache graph made again after a loss.
FontDrawRequest HardwareRequest(FontRecord* font, const DrawCall& c) {
  if (font->cacheLost) Font_CreateCacheGraph(font, 0);
  FontDrawRequest q = BaseRequest(font, c);
  q.clip = &GraphicsState.draw.drawArea;
  return q;
}

int Font_DrawHardware(FontRecord* font, const DrawCall& c) {
  FontDrawRequest q = HardwareRequest(font, c);
  q.integerCoords = 1;
  Font_LayoutCore(&q);
  return 0;
}

int Font_DrawScaledHardware(FontRecord* font, const DrawCall& c) {
  FontDrawRequest q = HardwareRequest(font, c);
  q.scale = 1;
  Font_LayoutCore(&q);
  return 0;
}

int Font_DrawRotatedHardware(FontRecord* font, const DrawCall& c) {
  FontDrawRequest q = HardwareRequest(font, c);
  q.scale = 1;
  q.rotate = 1;
  q.angle = c.angle;
  q.centerX = static_cast<float>(c.cx);
  q.centerY = static_cast<float>(c.cy);
  q.integerCoords = 1;
  Font_LayoutCore(&q);
  return 0;
}

int DrawCore(const DrawCall& c, int handle) {
  if (!c.text || !c.text[0] || c.length == 0 || GraphicsState.draw.drawAreaEmpty) return 0;
  if (!Win_GetRunWhenInactive()) Win_WaitWhileInactive();
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return RefuseHandle();
  const bool hardware = GraphicsState.hardware && font->textureCache;
  if (GraphicsState.hardware) Gfx_Ensure2DProjection();
  int mode = 0, param = 0;
  Gfx_GetBlendMode(&mode, &param);
  const bool subtract = mode == 3 && !GraphicsState.blendOpSupport && font->textureCache;
  auto run = [&]() {
    switch (c.kind) {
      case DrawKind::Scaled:
        return hardware ? Font_DrawScaledHardware(font, c) : Font_DrawScaledSoftware(font, c);
      case DrawKind::Rotated:
        return hardware ? Font_DrawRotatedHardware(font, c) : Font_DrawRotatedSoftware(font, c);
      default:
        return hardware ? Font_DrawHardware(font, c) : Font_DrawSoftware(font, c);
    }
  };
  if (!subtract && !GraphicsState.maskDrawing) return run();
  const PixelRect& area = GraphicsState.draw.drawArea;
  const int g = font->metrics.leadingOffset / 2;
  const int h = font->metrics.height;
  PixelRect r;
  if (c.kind == DrawKind::Rotated) {
    r = area;
  } else if (c.kind == DrawKind::Scaled) {
    r = c.vertical ? PixelRect{c.x, c.y, c.x + static_cast<int>(h * c.sy) + 3, area.bottom}
                   : PixelRect{c.x, c.y, area.right, c.y + static_cast<int>(h * c.sy) + 3};
  } else {
    r = c.vertical ? PixelRect{c.x + g, c.y, c.x + h + 2 * g + 3, area.bottom}
                   : PixelRect{c.x, c.y - g, area.right, c.y + h + 3};
    Gfx_IntersectRect(&r, &area);
  }
  if (r.left >= area.right) return 0;
  const bool masked = GraphicsState.maskDrawing != 0;
  if (masked) Mask_BeginDraw(r.left, r.top, r.right, r.bottom);
  if (subtract) Gfx_SubBlendPre(r.left, r.top, r.right, r.bottom);
  const int result = run();
  if (subtract) Gfx_SubBlendPost(r.left, r.top, r.right, r.bottom);
  if (masked) Mask_EndDraw(r.left, r.top, r.right, r.bottom);
  return result;
}

}  // namespace

int Font_DrawTextCore(int x, int y, const wchar_t* text, int length, uint32_t color, int handle, uint32_t edgeColor,
                      int vertical) {
  const float xf = static_cast<float>(x), yf = static_cast<float>(y);
  return DrawCore({DrawKind::Plain, x, y, xf, yf, 1, 1, 1, 0, 0, 0, text, length, color, edgeColor, vertical}, handle);
}

int Font_DrawTextScaledCoreF(float x, float y, double scaleX, double scaleY, const wchar_t* text, int length,
                             uint32_t color, int handle, uint32_t edgeColor, int vertical) {
  const int xi = static_cast<int>(x), yi = static_cast<int>(y);
  return DrawCore(
      {DrawKind::Scaled, xi, yi, x, y, 0, scaleX, scaleY, 0, 0, 0, text, length, color, edgeColor, vertical}, handle);
}

int Font_DrawTextScaledCore(int x, int y, double scaleX, double scaleY, const wchar_t* text, int length,
                            uint32_t color, int handle, uint32_t edgeColor, int vertical) {
  const float xf = static_cast<float>(x), yf = static_cast<float>(y);
  return DrawCore(
      {DrawKind::Scaled, x, y, xf, yf, 1, scaleX, scaleY, 0, 0, 0, text, length, color, edgeColor, vertical}, handle);
}

int Font_DrawTextRotatedCore(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                             double angle, uint32_t color, int handle, uint32_t edgeColor, int vertical,
                             const wchar_t* text, int length) {
  const float xf = static_cast<float>(x), yf = static_cast<float>(y);
  return DrawCore({DrawKind::Rotated, x, y, xf, yf, 1, scaleX, scaleY, centerX, centerY, angle, text, length, color,
                   edgeColor, vertical},
                  handle);
}

int Font_DrawTextWithHandle(int x, int y, const char* text, uint32_t color, int handle, uint32_t edgeColor,
                            int vertical) {
  const WideText wide(text, -1, CodePageOf(handle));
  if (!wide.text()) return text ? -1 : 0;
  return Font_DrawTextCore(x, y, wide.text(), wide.length(), color, handle, edgeColor, vertical);
}

int Font_DrawText(int x, int y, const char* text, uint32_t color, uint32_t edgeColor) {
  return Font_DrawTextWithHandle(x, y, text, color, -2, edgeColor, 0);
}

int Font_DrawFormatted(int x, int y, uint32_t color, const char* format, ...) {
  char buffer[2048];
  const int codePage = CodePageOf(-2);
  va_list args;
  va_start(args, format);
  FormatTextCore(codePage, 0, GetCharCodePage(), GetWideCodePage(), buffer,
                 sizeof(buffer) / GetCodePageUnitSize(codePage), format, args);
  va_end(args);
  return Font_DrawTextWithHandle(x, y, buffer, color, -2, 0, 0);
}

int Font_DrawTextScaled(float x, float y, double scaleX, double scaleY, const char* text, uint32_t color, int handle,
                        uint32_t edgeColor, int vertical) {
  const WideText wide(text, -1, CodePageOf(handle));
  if (!wide.text()) return text ? -1 : 0;
  return Font_DrawTextScaledCoreF(x, y, scaleX, scaleY, wide.text(), wide.length(), color, handle, edgeColor,
                                  vertical);
}

int Font_DrawTextRotated(int x, int y, double scaleX, double scaleY, double centerX, double centerY, double angle,
                         uint32_t color, int handle, uint32_t edgeColor, int vertical, const char* text) {
  const WideText wide(text, -1, CodePageOf(handle));
  if (!wide.text()) return text ? -1 : 0;
  return Font_DrawTextRotatedCore(x, y, scaleX, scaleY, centerX, centerY, angle, color, handle, edgeColor, vertical,
                                  wide.text(), wide.length());
}

namespace {

// A scaled measure always asks for the scale, so a font without a texture cache answers -1.
int MeasureWidth(int scaled, double scaleX, const wchar_t* text, int length, int limit, int handle, int vertical) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return RefuseHandle();
  if (!text) return 0;
  if (length == 0) {
    while (text[length]) ++length;
    if (limit >= 0 && length > limit) length = limit;
  }
  if (length == 0) return 0;
  FontDrawRequest q = MeasureRequest(font, text, length, vertical);
  q.scale = scaled;
  q.scaleX = scaleX;
  return Font_LayoutCore(&q);
}

}  // namespace

int Font_GetTextWidthScaledW(double scaleX, const wchar_t* text, int length, int limit, int handle, int vertical) {
  return MeasureWidth(1, scaleX, text, length, limit, handle, vertical);
}

int Font_GetTextWidthW(const wchar_t* text, int length, int limit, int handle, int vertical) {
  return MeasureWidth(0, 1.0, text, length, limit, handle, vertical);
}

int Font_GetTextSizeW(const wchar_t* text, int length, int handle, int vertical, int* width, int* height, int* lines) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return RefuseHandle();
  int size[2] = {};
  FontDrawRequest q = MeasureRequest(font, text, length, vertical);
  q.outSize = size;
  q.outLines = lines;
  const int result = Font_LayoutCore(&q);
  if (width) *width = size[0];
  if (height) *height = size[1];
  return result;
}

int Font_GetTextWidth(const char* text, int length, int handle, int vertical) {
  if (!text) return 0;
  const WideText wide(text, length, CodePageOf(handle));
  if (!wide.text()) return -1;
  return Font_GetTextWidthW(wide.text(), wide.length(), -1, handle, vertical);
}

int Font_GetTextWidthDefault(const char* text, int length, int vertical) {
  return Font_GetTextWidth(text, length, -2, vertical);
}

}  // namespace VaDed
