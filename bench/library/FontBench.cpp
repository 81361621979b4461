// Text in VL Gothic at 16 pixels: a 2,000-character Japanese and Latin text drawn into the 32-bit
// software screen and measured (font types 0 and 34), against GDI drawing the same lines with
// TextOutW into a 32-bit DIB section and measuring them with GetTextExtentPoint32W. The "MB/s"
// column is millions of characters per second.
#include <windows.h>

#include <string>
#include <vector>

#include "Bench.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"

namespace {

using namespace VaDed;

// Counts characters without line breaks; every case passes it as its amount of work, so the rates
// share one base.
constexpr int kChars = 2000;
constexpr int kLineChars = 40;
constexpr const wchar_t* kFace = L"VL Gothic";

// Lines of 40 characters: kana, kanji and Latin mixed, about 400 distinct characters.
const std::vector<std::wstring>& Lines() {
  static std::vector<std::wstring> lines = [] {
    const std::wstring latin = L"The quick brown fox jumps over the lazy dog 0123456789";
    std::wstring all;
    // Each pass appends one character, so i equals the length so far and the text ends at exactly
    // kChars. The remainder of i by 3 picks the script: i = 0 gives 0x4E00, i = 1 gives 0x3042 + 7
    // = 0x3049, i = 2 gives the "e" of "The".
    for (int i = 0; static_cast<int>(all.size()) < kChars; ++i) {
      if (i % 3 == 2) all += latin[i % latin.size()];
      else if (i % 3 == 1) all += static_cast<wchar_t>(0x3042 + (i * 7) % 80);
      else all += static_cast<wchar_t>(0x4E00 + (i * 13) % 300);
    }
    std::vector<std::wstring> out;
    // 2000 / 40 makes 50 full lines; substr would simply shorten the last one if kChars were no
    // multiple of kLineChars.
    for (int at = 0; at < kChars; at += kLineChars) out.push_back(all.substr(at, kLineChars));
    return out;
  }();
  return lines;
}

const std::wstring& Text() {
  static std::wstring text = [] {
    std::wstring t;
    for (const std::wstring& line : Lines()) t += line + L"\n";
    // Drops the break after the last line, leaving 49 breaks between 50 lines.
    t.pop_back();
    return t;
  }();
  return text;
}

// Built once, on the first call of Lib(). The code page, the graphics and the font module are set
// up before the two fonts are created.
struct Library {
  int fonts[2] = {-1, -1};
  Library() {
    SetCharCodePage(65001);
    Gfx_StartSoftwareForTesting(640, 480, 32);
    Font_InitModule();
    FontCreateParams params;
    Font_FillCreateParams(&params);
    fonts[0] = Font_CreateW(&params, kFace, 16, -1, 0, 0, -1, 0, -1, 0);
    fonts[1] = Font_CreateW(&params, kFace, 16, -1, 34, 0, -1, 0, -1, 0);
  }
};
Library& Lib() {
  static Library library;
  return library;
}

struct Gdi {
  HDC dc = nullptr;
  HFONT font = nullptr;
  Gdi() {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 640;
    // A negative height makes the DIB top-down, with row 0 at the top.
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // A new memory DC holds only a 1x1 monochrome bitmap, so the DIB has to be selected before
    // anything is drawn.
    SelectObject(dc, CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    font = CreateFontW(16, 0, 0, 0, 600, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, FIXED_PITCH, kFace);
    SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
  }
};
Gdi& GdiAnchor() {
  static Gdi gdi;
  return gdi;
}

// The argument is an index into Library::fonts, not a font type: 1 selects type 34.
void Draw(int which) {
  Font_DrawTextCore(0, 0, Text().c_str(), -1, 0xFFFFFF, Lib().fonts[which], 0, 0);
}
int Measure(int which) { return Font_GetTextWidthW(Text().c_str(), 0, -1, Lib().fonts[which], 0); }

}  // namespace

BENCHMARK_CASE("font: draw, type 0", 300, kChars) { Draw(0); }
BENCHMARK_CASE("font: draw, type 34", 300, kChars) { Draw(1); }
BENCHMARK_CASE("font anchor: GDI TextOutW into a 32-bit DIB", 300, kChars) {
  Gdi& g = GdiAnchor();
  int y = 0;
  // TextOutW doesn't break lines at "\n", so each line is drawn by its own call, 16 pixels below
  // the one before.
  for (const std::wstring& line : Lines()) {
    TextOutW(g.dc, 0, y, line.c_str(), static_cast<int>(line.size()));
    y += 16;
  }
}
BENCHMARK_CASE("font: measure, type 0", 300, kChars) { bench::Keep(Measure(0)); }
BENCHMARK_CASE("font: measure, type 34", 300, kChars) { bench::Keep(Measure(1)); }
BENCHMARK_CASE("font anchor: GDI GetTextExtentPoint32W", 300, kChars) {
  Gdi& g = GdiAnchor();
  // The extent call ignores line breaks too, so the text's width is taken as the largest of its
  // lines' widths.
  int widest = 0;
  for (const std::wstring& line : Lines()) {
    SIZE size{};
    GetTextExtentPoint32W(g.dc, line.c_str(), static_cast<int>(line.size()), &size);
    if (size.cx > widest) widest = size.cx;
  }
  bench::Keep(widest);
}
