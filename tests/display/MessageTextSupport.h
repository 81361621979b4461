// The renderer's fonts and draws replaced by a record: every font is made at once (its handle is
// its pixel size), every character is 10 pixels wide, and every draw is kept.
#pragma once
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "game/data/BasicGameData.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageText.h"
#include "game/display/TextEscape.h"

struct DrawnGlyph {
  int x, y;
  std::string text;
  uint32_t colour;
  int font;
};

class MessageTextTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    savedData = GameBasicData;
    saved = {ScreenScale, ScreenHeight, TileSize, FrameDivisor};
    ScreenScale = 1, ScreenWidth = 640, ScreenHeight = 480, TileSize = 32, FrameDivisor = 1;
    GameBasicData.numbers[NumberVersion] = 311;
    MessageFontTable = MessageFontTableRecord();
    MessageFontLibrary fonts;
    fonts.create = [](const std::string&, int size, int, int, int, int) { return size; };
    fonts.faceExists = [](const std::string&, int) { return true; };
    fonts.resetAll = [] {};
    fonts.setDefaultFace = [](const std::string&, int) {};
    fonts.setDefaultSizeAndThickness = [](int, int) {};
    fonts.useTextureCache = [] {};
    SetMessageFontLibrary(fonts);
    MessageTextDevice device;
    device.textWidth = [](const std::string& text, int) { return 10 * static_cast<int>(text.size() > 1 && static_cast<unsigned char>(text[0]) >= 0x80 ? 1 : text.size()); };
    device.fontReady = [this](int) { return fontsUsable; };
    device.fontValid = [this](int) { return fontsUsable; };
    device.drawText = [this](int x, int y, const std::string& text, uint32_t colour, int font, uint32_t) {
      drawn.push_back({x, y, text, colour, font});
      return 0;
    };
    device.drawScaled = [this](float x, float y, double, double, const std::string& text, uint32_t colour, int font,
                               uint32_t) {
      drawn.push_back({static_cast<int>(x), static_cast<int>(y), text, colour, font});
      return 0;
    };
    device.drawRotated = [this](int x, int y, double, double, double, const std::string& text, uint32_t colour,
                                int font, uint32_t) {
      drawn.push_back({x, y, text, colour, font});
      return 0;
    };
    device.drawGraphStretched = [this](int x1, int y1, int x2, int y2, int graph) {
      images.push_back({x1, y1, x2, y2, graph});
    };
    device.drawGraphRotated = [this](float x, float y, double, double, double, int) { turnedImages.push_back({x, y}); };
    device.setDrawMode = [](int) {};
    SetMessageTextDevice(device);
    LiveSystemState().defaultFontSize = 20;
  }
  void TearDown() override {
    SetMessageTextDevice({});
    SetMessageFontLibrary({});
    MessageFontTable = MessageFontTableRecord();
    GameBasicData = savedData;
    ScreenScale = saved[0], ScreenHeight = saved[1], TileSize = saved[2], FrameDivisor = saved[3];
    DisplayTest::TearDown();
  }

  // The glyphs drawn by one draw walk at the given progress.
  // The glyphs drawn by one draw walk at the given progress; a new text is measured first, as the
  // windows do.
  bool fontsUsable = true;  // false: every glyph font is an invalid handle
  std::string DrawnAt(TextRecord& record, double progress) {
    if (record.sourceText != record.lastSourceText) DrawMessageText(record, 0, 0.0, 1.0, 1.0);
    record.typingProgress = progress;
    drawn.clear();
    DrawMessageText(record, 1, 0.0, 1.0, 1.0);
    std::string all;
    for (const DrawnGlyph& g : drawn) all += g.text;
    return all;
  }
  static TextRecord Record(const std::string& escapes) {
    TextRecord record;
    record.sourceText = ExpandTextEscapes(escapes, 0, 0, 3, TextEscapeForm::Plain);
    return record;
  }

  std::vector<DrawnGlyph> drawn;
  std::vector<std::array<int, 5>> images;
  std::vector<std::array<float, 2>> turnedImages;  // where each turned image was put
  BasicGameData savedData;
  std::array<int, 4> saved{};
};
