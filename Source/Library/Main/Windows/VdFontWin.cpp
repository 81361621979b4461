// The platform font back end: GDI fonts with the leading compensation, their metrics, coverage
// and kerning pairs, and single glyphs rasterised by GDI for the glyph cache.
#include <cstring>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

constexpr const wchar_t* kDefaultFace = L"ＭＳ ゴシック";

// The open glyph batch; only one at a time.
struct GlyphBatch {
  // Not null exactly while a batch is open; FontWin_RenderGlyph and FontWin_EndGlyphDraw test it.
  HDC dc;
  // The objects the DC held before. They go back in before the DC is deleted, so that the font and
  // bitmap are free to be deleted later.
  HGDIOBJ oldFont;
  HGDIOBJ oldBitmap;
  TEXTMETRICW metrics;
};
GlyphBatch Batch;

// How many times larger than its final size a font of this type is created. A size of 16 with type
// 18 is requested from GDI at 64, and the metrics are divided by 4 again.
int OversamplingFactor(uint32_t type) {
  switch (type) {
    case 18: case 19: return 4;
    case 34: case 35: return 8;
    case 50: case 51: return 16;
    default: return 1;
  }
}

MAT2 IdentityMatrix() {
  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

// A positive height asks GDI for a cell height, internal leading included, which is why
// FontWin_CreateGdiFont may have to ask twice. Thickness is in hundreds of weight units, so 4
// gives 400.
HFONT MakeFont(int height, const FontRecord* font, int charSet, int italic, const wchar_t* face) {
  return CallCreateFontW(height, 0, 0, 0, font->metrics.thickness * 100, static_cast<DWORD>(italic), 0, 0,
                         static_cast<DWORD>(charSet), 0, 0, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
}

// Every pointer is cleared after its release, so calling this twice does no harm. The kerning
// table is not part of this state and has to be freed separately.
void FreeFontState(FontRecord* font) {
  FontWinState& w = font->win;
  if (w.font) WinApi.DeleteObjectFunc(static_cast<HFONT>(w.font));
  w.font = nullptr;
  if (w.dib) WinApi.DeleteObjectFunc(static_cast<HBITMAP>(w.dib));
  w.dib = nullptr;
  // The pixels belong to the DIB section and went away with it, so the pointer is only cleared.
  w.dibPixels = nullptr;
  if (w.outline) TrackedFree(w.outline);
  w.outline = nullptr;
  w.outlineSize = 0;
  if (w.ranges) TrackedFree(w.ranges);
  w.ranges = nullptr;
}

// Whether the face exists in the font's character set; a leading at sign is not compared.
int FaceInCharSet(const wchar_t* face, int charSet) {
  if (face[0] == L'@') ++face;
  wchar_t slots[16][64];
  int count = Font_CountFaceMatches(&slots[0][0], 16, face, charSet);
  wchar_t* names = &slots[0][0];
  void* owned = nullptr;
  // A full stack array may mean a truncated list, so the faces are counted without a buffer and
  // fetched again into memory of the right size. One entry is 64 wide characters, 128 bytes.
  if (count >= 16) {
    count = Font_CountFaceMatches(nullptr, 0, face, charSet);
    owned = TrackedAllocZeroed(static_cast<size_t>(count) * 128, "VaDizuWin", __LINE__);
    // Without memory the face counts as present, which keeps the requested character set.
    if (!owned) return 1;
    names = static_cast<wchar_t*>(owned);
    count = Font_CountFaceMatches(names, count, face, charSet);
  }
  int found = 0;
  for (int i = 0; i < count && !found; ++i) found = WideStrCmp(names + i * 64, face) == 0;
  if (owned) TrackedFree(owned);
  return found;
}

}  // namespace

// Creates the GDI font and derives metrics, coverage and kerning from it. The first pass may only
// measure the leading; a second then creates a taller font, so that the glyph bodies get about the
// requested size. GDI works in units enlarged by f, and the stored metrics are divided back. Fonts
// loaded from a file succeed at once without a GDI font.
int FontWin_CreateGdiFont(const FontCreateParams* params, FontRecord* font, int checkCharSet) {
  // The table is unbound when the library ends; a later start of the font module binds it again.
  EnsureWinApiBound();
  if (font->isFontFile) return 0;
  if (WindowState.windowDestroyed) return -1;
  FontWinState& w = font->win;
  const int f = OversamplingFactor(font->type);
  const int m = font->metrics.size * f;
  int requested = m;
  int firstHeight = -1;
  HDC dc = nullptr;
  TEXTMETRICW tm{};
  // Common exit for failures. The previous object must be selected back into the DC before this
  // runs, or the font would still be in use when it is deleted.
  auto fail = [&]() {
    if (dc) WinApi.DeleteDCFunc(dc);
    if (font->kerning) TrackedFree(font->kerning);
    font->kerning = nullptr;
    FreeFontState(font);
    return -1;
  };
  // The value indexes FontCharSetPlatform, so one outside the table falls back to entry 0.
  int charSet = font->metrics.charSet < kFontCharSetCount ? font->metrics.charSet : 0;
  if (font->faceName[0] && checkCharSet && !FaceInCharSet(font->faceName, charSet)) {
    charSet = 0;
    font->metrics.charSet = 0;
  }
  for (int pass = 0;; ++pass) {
    if (w.font) WinApi.DeleteObjectFunc(static_cast<HFONT>(w.font));
    w.font = nullptr;
    const int platformSet = FontCharSetPlatform[charSet];
    // On a second pass the name is the one read back during the first, or the default face, so
    // this branch is taken even if no face was requested.
    if (font->faceName[0]) {
      HFONT made = MakeFont(requested, font, platformSet, font->metrics.italic, font->faceName);
      // If creation fails, the same face is tried with two other character sets before giving up.
      if (!made) made = MakeFont(requested, font, 1, font->metrics.italic, font->faceName);
      if (!made) made = MakeFont(requested, font, 128, font->metrics.italic, font->faceName);
      if (!made) {
        LogAddLineUtf16(u"指定のフォントの作成に失敗しました\n");
        return fail();
      }
      w.font = made;
    } else {
      HFONT made = MakeFont(requested, font, platformSet, font->metrics.italic, kDefaultFace);
      if (!made) made = MakeFont(requested, font, 1, 0, kDefaultFace);
      if (!made) made = MakeFont(requested, font, 1, 0, L"");
      font->faceName[0] = 0;
      if (!made) {
        LogAddLineUtf16(u"フォントの作成に失敗しました\n");
        return fail();
      }
      w.font = made;
    }
    // The face GDI actually chose.
    if (WinApi.useWide) {
      LOGFONTW lf{};
      if (WinApi.GetObjectWFunc(static_cast<HFONT>(w.font), sizeof(lf), &lf))
        WideStrNCopyBounded(font->faceName, sizeof(font->faceName), lf.lfFaceName, 255);
    } else {
      LOGFONTA lf{};
      if (WinApi.GetObjectAFunc(static_cast<HFONT>(w.font), sizeof(lf), &lf))
        Font_ConvertToWide(lf.lfFaceName, -1, GetCharCodePage(), font->faceName, 256);
    }
    if (!font->faceName[0]) WideStrCopy(font->faceName, kDefaultFace);
    dc = WinApi.CreateCompatibleDCFunc(nullptr);
    if (!dc) {
      LogAddLineUtf16(u"デバイスコンテキストの取得に失敗しました\n");
      return fail();
    }
    HGDIOBJ old = WinApi.SelectObjectFunc(dc, static_cast<HFONT>(w.font));
    CallGetTextMetricsW(dc, &tm);
    const int leading = tm.tmInternalLeading + tm.tmExternalLeading;
    if (pass == 0 && leading > 0 && !params->leadingCompensationOff) {
      firstHeight = tm.tmHeight;
      // In effect this computes m * height / (height - leading). For m = 32, height 32 and leading
      // 8, x is -0.75, the division gives -42 after truncation, e is 10 and the second pass
      // requests 42.
      const float x = static_cast<float>(leading) / static_cast<float>(firstHeight) - 1.0f;
      const int e = -(static_cast<int>(static_cast<float>(m) / x) + m);
      requested = m + e;
      WinApi.SelectObjectFunc(dc, old);
      WinApi.DeleteDCFunc(dc);
      dc = nullptr;
      continue;
    }
    // How much taller the compensated font came out, in final pixels: heights of 168 and 128 with
    // f = 4 give 10. With a single pass firstHeight is still -1 and the offset is 0.
    font->metrics.leadingOffset = static_cast<uint16_t>(firstHeight >= 0 ? (tm.tmHeight - firstHeight) / f : 0);
    // Slanted glyphs need more room, so italics get 135 percent of the width plus 5.4 pixels,
    // worked out in hundredths. A width of 20 with f = 1 gives 32, against 24 upright.
    const int cell = font->metrics.italic ? ((tm.tmMaxCharWidth * 135) / f + 540) / 100 : tm.tmMaxCharWidth / f + 4;
    font->metrics.cellSize = static_cast<uint16_t>(cell);
    font->metrics.height = static_cast<uint16_t>(tm.tmHeight / f + 1);
    // The remainder decides the rounding: with f = 4, an ascent of 54 becomes 14 and one of 53
    // becomes 13.
    font->metrics.ascent = static_cast<int16_t>(tm.tmAscent / f + ((tm.tmAscent % f) >= f / 2 ? 1 : 0));
    GLYPHMETRICS gm{};
    const MAT2 identity = IdentityMatrix();
    // A font that cannot supply even the outline of a space is drawn with TextOut instead.
    // FontWin_SetupDc then creates the bitmap for it.
    w.textOutMode = CallGetGlyphOutlineW(dc, L' ', GGO_BITMAP, &gm, 0, nullptr, &identity) == GDI_ERROR ? 1 : 0;
    if (WinApi.GetFontUnicodeRangesFunc) {
      // The first call returns the size in bytes, the second fills the buffer. If ranges stays
      // null, FontWin_RenderGlyph skips its coverage test.
      const DWORD size = WinApi.GetFontUnicodeRangesFunc(dc, nullptr);
      if (size) {
        w.ranges = TrackedAlloc(size, "VaDizuWin", __LINE__);
        if (!w.ranges) {
          LogAddLineUtf16(u"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
          WinApi.SelectObjectFunc(dc, old);
          return fail();
        }
        WinApi.GetFontUnicodeRangesFunc(dc, static_cast<GLYPHSET*>(w.ranges));
      }
    }
    font->metrics.kerningPairCount = 0;
    if (WinApi.GetKerningPairsWFunc) {
      const DWORD n = WinApi.GetKerningPairsWFunc(dc, 0, nullptr);
      if (n > 0) {
        auto* pairs = static_cast<KERNINGPAIR*>(TrackedAlloc(n * sizeof(KERNINGPAIR), "VaDizuWin", __LINE__));
        if (!pairs) {
          LogAddLineUtf16(u"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
          WinApi.SelectObjectFunc(dc, old);
          return fail();
        }
        font->kerning = static_cast<KerningPair*>(TrackedAllocZeroed(n * sizeof(KerningPair), "VaDizuWin", __LINE__));
        if (!font->kerning) {
          TrackedFree(pairs);
          LogAddLineUtf16(u"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
          WinApi.SelectObjectFunc(dc, old);
          return fail();
        }
        const DWORD got = WinApi.GetKerningPairsWFunc(dc, n, pairs);
        for (DWORD i = 0; i < got; ++i) {
          // Insertion sort by a combined key with the first character in the high half: the pair
          // 0x41, 0x56 gives 0x00410056. The table ends up in ascending order.
          const uint32_t key = static_cast<uint32_t>(pairs[i].wFirst) << 16 | pairs[i].wSecond;
          DWORD j = 0;
          while (j < i && (font->kerning[j].first << 16 | font->kerning[j].second) < key) ++j;
          // Slot i is still unused, so the larger entries can move up by one within the n
          // allocated.
          std::memmove(font->kerning + j + 1, font->kerning + j, (i - j) * sizeof(KerningPair));
          // Scales the amount back to final pixels with a small bias before the division: 7 with f
          // = 4 becomes 8 / 4 = 2.
          font->kerning[j] = {pairs[i].wFirst, pairs[i].wSecond, (pairs[i].iKernAmount + f / 4) / f, 0};
        }
        font->metrics.kerningPairCount = got;
        TrackedFree(pairs);
      }
    }
    WinApi.SelectObjectFunc(dc, old);
    WinApi.DeleteDCFunc(dc);
    return 0;
  }
}

// Depends on textOutMode and cellSize, so FontWin_CreateGdiFont has to run first. Outline fonts
// need no bitmap and only have their fields cleared. On failure the whole font state is released,
// the GDI font included.
int FontWin_SetupDc(const FontCreateParams*, FontRecord* font, int) {
  FontWinState& w = font->win;
  if (!w.textOutMode) {
    w.dib = nullptr;
    w.dibPixels = nullptr;
    w.dibPitch = 0;
    return 0;
  }
  HDC dc = WinApi.CreateCompatibleDCFunc(nullptr);
  if (!dc) {
    LogAddLineUtf16(u"デバイスコンテキストの取得に失敗しました\n");
    FreeFontState(font);
    return -1;
  }
  HGDIOBJ old = WinApi.SelectObjectFunc(dc, static_cast<HFONT>(w.font));
  static const uint32_t kDropAntialiasing[] = {0, 1, 0, 1};
  // Types 18, 34 and 50 become 0, and 19, 35 and 51 become 1. Bit 1 is known to be set, so only
  // the last two table entries are reached.
  if (font->type & 2) font->type = kDropAntialiasing[font->type & 3];
  const int cell = font->metrics.cellSize;
  auto* info = static_cast<BITMAPINFO*>(TrackedAllocZeroed(sizeof(BITMAPINFOHEADER) + 256 * 4, "VaDizuWin", __LINE__));
  if (!info) {
    LogAddLineUtf16(u"メモリの確保に失敗しました in CFont");
    WinApi.SelectObjectFunc(dc, old);
    WinApi.DeleteDCFunc(dc);
    FreeFontState(font);
    return -1;
  }
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = cell;
  // A negative height makes the bitmap top-down, so the first row in memory is the top of the
  // glyph.
  info->bmiHeader.biHeight = -cell;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(cell * cell);
  for (int i = 0; i < 256; ++i) {
    // A grey ramp makes each pixel's index equal to its brightness, so the white text drawn later
    // reads as 255 and the background as 0.
    info->bmiColors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  }
  void* bits = nullptr;
  HBITMAP dib = WinApi.CreateDIBSectionFunc(dc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  TrackedFree(info);
  WinApi.SelectObjectFunc(dc, old);
  WinApi.DeleteDCFunc(dc);
  if (!dib) {
    LogAddLineUtf16(u"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
    FreeFontState(font);
    return -1;
  }
  BITMAP bm{};
  WinApi.GetObjectWFunc(dib, sizeof(bm), &bm);
  w.dib = dib;
  w.dibPixels = static_cast<uint8_t*>(bits);
  // DIB rows are padded to 4 bytes, so a cell 21 pixels wide has a pitch of 24. The value is taken
  // from the bitmap instead of the cell size.
  w.dibPitch = static_cast<uint32_t>(bm.bmWidthBytes);
  return 0;
}

// Opens the batch that FontWin_RenderGlyph draws through and FontWin_EndGlyphDraw closes. If no DC
// is available or the font cannot be selected, the batch stays closed and the result is -1.
int FontWin_BeginGlyphDraw(FontRecord* font) {
  EnsureWinApiBound();
  Batch = {};
  Batch.dc = WinApi.CreateCompatibleDCFunc(nullptr);
  if (Batch.dc) Batch.oldFont = WinApi.SelectObjectFunc(Batch.dc, static_cast<HFONT>(font->win.font));
  if (!Batch.dc || !Batch.oldFont) {
    LogAddLineUtf16(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
    if (Batch.dc) WinApi.DeleteDCFunc(Batch.dc);
    Batch = {};
    return -1;
  }
  CallGetTextMetricsW(Batch.dc, &Batch.metrics);
  if (font->win.textOutMode) {
    Batch.oldBitmap = WinApi.SelectObjectFunc(Batch.dc, static_cast<HBITMAP>(font->win.dib));
    WinApi.SetTextColorFunc(Batch.dc, RGB(255, 255, 255));
    WinApi.SetBkColorFunc(Batch.dc, RGB(0, 0, 0));
    // Opaque mode paints the background along with the text, which wipes the previous glyph from
    // the area the new one covers.
    WinApi.SetBkModeFunc(Batch.dc, OPAQUE);
  }
  return 0;
}

int FontWin_EndGlyphDraw(FontRecord* font) {
  if (!Batch.dc) return 0;
  WinApi.SelectObjectFunc(Batch.dc, Batch.oldFont);
  if (font->win.textOutMode && Batch.oldBitmap) WinApi.SelectObjectFunc(Batch.dc, Batch.oldBitmap);
  WinApi.DeleteDCFunc(Batch.dc);
  Batch = {};
  return 0;
}

// Needs an open batch. Text-out fonts are drawn into the DIB, others are fetched as bitmaps from
// GetGlyphOutline; both paths end in Font_RenderGlyph, which receives the pixels with a format
// number describing them.
int FontWin_RenderGlyph(FontRecord* font, GlyphCacheEntry* entry, uint32_t code, uint32_t selector, int textureFlag) {
  FontWinState& w = font->win;
  HDC dc = Batch.dc;
  if (!dc) return -1;
  const bool blank = code == 32 || code == static_cast<uint32_t>(FontModule.ideographicSpace) || code == 0x3000;
  // Only fonts with substitutes are tested. For them a character outside the font's ranges returns
  // -1 without a log line, before anything is drawn.
  if (!blank && font->substituteCount > 0 && w.ranges) {
    const auto* set = static_cast<const GLYPHSET*>(w.ranges);
    bool covered = false;
    for (DWORD i = 0; i < set->cRanges && !covered; ++i)
      covered = code >= set->ranges[i].wcLow && code < static_cast<uint32_t>(set->ranges[i].wcLow) + set->ranges[i].cGlyphs;
    if (!covered) return -1;
  }
  wchar_t units[16] = {};
  int unitCount = 0;
  auto put = [&](uint32_t c) {
    if (c >= 0x10000) {
      // Splits a code above 0xFFFF into a surrogate pair: 0x20BB7 becomes 0xD842 and 0xDFB7. With
      // a selector the text has at most four units.
      units[unitCount++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      units[unitCount++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[unitCount++] = static_cast<wchar_t>(c);
    }
  };
  put(code);
  if (selector) put(selector);
  if (w.textOutMode) {
    SIZE size{};
    CallGetTextExtentPoint32W(dc, units, unitCount, &size);
    WinApi.TextOutWFunc(dc, 0, 0, units, unitCount);
    const int cell = font->metrics.cellSize;
    // The drawn size is limited to the cell, because the DIB is no larger than that. The advance
    // width is passed on unclipped.
    return Font_RenderGlyph(font, entry, code, selector, blank, 5, blank ? nullptr : w.dibPixels,
                            size.cx < cell ? size.cx : cell, size.cy < cell ? size.cy : cell,
                            static_cast<int>(w.dibPitch), 0, 0, size.cx, textureFlag);
  }
  UINT platformFormat;
  int handFormat;
  switch (font->type) {
    case 2: case 3:
      platformFormat = GGO_GRAY8_BITMAP;
      // The GDI format and the format number have to be changed together, since GGO_GRAY8_BITMAP
      // delivers 65 grey levels and GGO_GRAY4_BITMAP 17.
      if (font->textureCache && font->cacheBits != 16) {
        handFormat = 7;
      } else {
        platformFormat = GGO_GRAY4_BITMAP;
        handFormat = 6;
      }
      break;
    case 18: case 19: platformFormat = GGO_BITMAP; handFormat = 1; break;
    case 34: case 35: platformFormat = GGO_BITMAP; handFormat = 2; break;
    case 50: case 51: platformFormat = GGO_BITMAP; handFormat = 3; break;
    default: platformFormat = GGO_BITMAP; handFormat = 0; break;
  }
  UINT character = code;
  // GetGlyphOutline takes a single 16-bit character, so longer codes and variants chosen by a
  // selector are first resolved to a glyph index.
  if (code > 0xFFFF || selector) {
    if (selector) {
      if (!WinApi.ScriptItemizeFunc || !WinApi.ScriptShapeFunc) {
        LogAddLineUtf16(u"Win32API ScriptShape 又は Win32 ScriptItemize が使用できませんでした\n");
        return -1;
      }
      SCRIPT_ITEM items[3] = {};
      int itemCount = 0;
      WORD glyphs[22] = {}, clusters[16] = {};
      SCRIPT_VISATTR attrs[22] = {};
      SCRIPT_CACHE cache = nullptr;
      int glyphCount = 0;
      // ScriptItemize writes a closing entry behind the last item, so a limit of 2 needs the array
      // of 3.
      HRESULT hr = WinApi.ScriptItemizeFunc(units, unitCount, 2, nullptr, nullptr, items, &itemCount);
      if (SUCCEEDED(hr))
        hr = WinApi.ScriptShapeFunc(dc, &cache, units, unitCount, 22, &items[0].a, glyphs, clusters, attrs,
                                    &glyphCount);
      if (FAILED(hr) || glyphCount < 1) {
        LogAddLineUtf16(u"Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました\n");
        return -1;
      }
      character = glyphs[0];
    } else {
      wchar_t glyphs[2] = {};
      GCP_RESULTSW results{};
      results.lStructSize = sizeof(results);
      results.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
      results.nGlyphs = 2;
      if (CallGetCharacterPlacementW(dc, units, unitCount, 0, &results, GCP_GLYPHSHAPE) == 0) {
        LogAddLineUtf16(u"Win32API GetCharacterPlacement が失敗しました\n");
        return -1;
      }
      character = static_cast<UINT>(static_cast<uint16_t>(glyphs[0]));
    }
    // Tells GetGlyphOutline that the value is a glyph index and no longer a character code.
    platformFormat |= GGO_GLYPH_INDEX;
  }
  GLYPHMETRICS gm{};
  const MAT2 identity = IdentityMatrix();
  const DWORD size = CallGetGlyphOutlineW(dc, character, platformFormat, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR) {
    LogAddLineUtf16(u"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // A glyph without pixels still has an advance width, so it is stored as blank with the width GDI
  // reported.
  if (blank || size == 0)
    return Font_RenderGlyph(font, entry, code, selector, 1, handFormat, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX,
                            textureFlag);
  // The index flag is masked out first; otherwise a one-bit glyph fetched by index would be taken
  // for a grey one.
  const bool grey = (platformFormat & ~GGO_GLYPH_INDEX) != GGO_BITMAP;
  const uint32_t rowBytes = grey ? gm.gmBlackBoxX : (gm.gmBlackBoxX + 7) / 8;
  // GDI pads rows to 4 bytes. A glyph 21 pixels wide takes 24 bytes per row in grey and 4 in
  // one-bit form.
  const uint32_t pitch = (rowBytes + 3) & ~3u;
  const uint32_t rows = size / pitch;
  // Leaves cleared space around the bitmap. With a pitch of 24 and 20 rows, size is 480 and needed
  // is 1008; the bitmap runs from 504 to 984, with one empty row behind it.
  const uint32_t needed = size + (rows + 2) * pitch;
  if (w.outlineSize < needed) {
    if (w.outline) TrackedFree(w.outline);
    // Reset before the allocation, so a failure leaves a null buffer with size 0 and the next
    // glyph tries again. A large enough buffer is kept and reused.
    w.outlineSize = 0;
    w.outline = static_cast<uint8_t*>(TrackedAlloc(needed, "VaDizuWin", __LINE__));
    if (!w.outline) {
      LogAddLineUtf16(u"アンチエイリアス文字取得用バッファの確保に失敗しました");
      return -1;
    }
    w.outlineSize = needed;
  }
  std::memset(w.outline, 0, needed);
  uint8_t* bitmap = w.outline + (rows + 1) * pitch;
  CallGetGlyphOutlineW(dc, character, platformFormat, &gm, size, bitmap, &identity);
  // The glyph origin is measured upward from the baseline, so subtracting it from the ascent gives
  // the distance from the top of the line: ascent 28 and origin 22 give 6.
  return Font_RenderGlyph(font, entry, code, selector, 0, handFormat, bitmap, static_cast<int>(gm.gmBlackBoxX),
                          static_cast<int>(rows), static_cast<int>(pitch), gm.gmptGlyphOrigin.x,
                          Batch.metrics.tmAscent - gm.gmptGlyphOrigin.y, gm.gmCellIncX, textureFlag);
}

// Releases the GDI font alone; bitmap, ranges and outline buffer stay until FontWin_Terminate,
// which copes with the cleared handle.
int FontWin_ReleaseFont(FontRecord* font) {
  if (font->win.font) WinApi.DeleteObjectFunc(static_cast<HFONT>(font->win.font));
  font->win.font = nullptr;
  return 0;
}

int FontWin_Terminate(FontRecord* font) {
  if (font->isFontFile) return 0;
  FreeFontState(font);
  std::memset(&font->win, 0, sizeof(font->win));
  return 0;
}

}  // namespace VaDed
