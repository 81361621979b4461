/*
 * Measures and draws the text of string pictures with the library's default font. Both entry
 * points split the text at line feeds and step by the same line height, so the measured box fits
 * the drawn lines. Drawing first cuts the text to the record's typing progress, which is advanced
 * elsewhere and only reset here when the text changes.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PictureEnvironment.h"
#include "PictureTextStandIn.h"
#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdFont.h"

namespace {

bool FontsRunning() { return VaDed::FontModule.initialised != 0; }

// A closing line feed yields a last empty line, so "a\n" measures two lines high.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Falls back to 16 when the fonts are not running or report no size.
int LineHeight() {
  const int size = FontsRunning() ? VaDed::Font_GetSize(-2) : -1;
  return size > 0 ? size : 16;
}

// The first count typing units of a text: one per single-byte character, two per longer one.
std::string Typed(const std::string& text, double progress) {
  size_t at = 0;
  double used = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte of a UTF-8 character tells its length, so the cut falls between characters.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A line feed costs nothing and appears together with the character before it. For one ASCII
    // and one three-byte character, progress 2 shows only the first and progress 3 shows both.
    const double cost = text[at] == '\n' ? 0 : (length >= 2 ? 2 : 1);
    if (used + cost > progress) break;
    used += cost;
    at += length;
  }
  return text.substr(0, std::min(at, text.size()));
}

}  // namespace

void MeasureTextExtent(TextRecord& record, int& width, int& height) {
  width = height = 0;
  if (record.sourceText.empty()) return;
  const std::vector<std::string> lines = Lines(record.sourceText);
  for (const std::string& line : lines)
    width = std::max(width, FontsRunning() ? VaDed::Font_GetTextWidthDefault(line.c_str(), -1, 0) : 0);
  height = static_cast<int>(lines.size()) * LineHeight();
}

void DrawMessageText(TextRecord& record, int draw, double angle, double zoomX, double zoomY) {
  if (draw == 0 || record.sourceText.empty() || !FontsRunning()) return;
  if (record.sourceText != record.lastSourceText) {
    record.lastSourceText = record.sourceText;
    // A changed text starts typing from nothing, or gets a progress large enough to show it whole.
    record.typingProgress = record.showAllAtOnce ? 1000000 : 0;
  }
  const int s = PicturePixelScale();
  const std::string shown = Typed(record.sourceText, record.typingProgress);
  const uint32_t white = VaDed::MakeColorCode(255, 255, 255);
  const double lineStep = LineHeight() * zoomY * s;
  const std::vector<std::string> lines = Lines(shown);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    // Each line starts below the previous one along the turned text.
    const double dy = lineStep * static_cast<double>(i);
    const double x = record.originX - std::sin(angle) * dy, y = record.originY + std::cos(angle) * dy;
    if (angle == 0) {
      VaDed::Font_DrawTextScaled(static_cast<float>(x), static_cast<float>(y), zoomX * s, zoomY * s, lines[i].c_str(),
                                 white, -2, 0, 0);
    } else {
      VaDed::Font_DrawTextRotated(static_cast<int>(x), static_cast<int>(y), zoomX * s, zoomY * s, 0, 0, angle, white, -2,
                                  0, 0, lines[i].c_str());
    }
  }
}
