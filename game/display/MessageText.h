// One block of message text with what the glyph-by-glyph renderer needs to lay it out, type it
// out and draw it; the renderer itself; and the drawing functions it calls, replaceable for tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TextRecord;
// Releases the colour table, the four per-line lists and the three texts.
void TextRecord_Destroy(TextRecord& record);
// Every field in order, the texts and the five lists by value.
void TextRecord_Copy(TextRecord& target, const TextRecord& source);

struct TextRecord {
  TextRecord();
  TextRecord(const TextRecord&) = default;
  TextRecord(TextRecord&&) = default;
  TextRecord& operator=(const TextRecord&) = default;
  TextRecord& operator=(TextRecord&&) = default;
  ~TextRecord() { TextRecord_Destroy(*this); }

  std::string text;            // the working copy the renderer walks
  std::string sourceText;      // the expanded text the owner hands in; empty draws nothing
  std::string lastSourceText;  // sourceText at the last layout reset
  float originX = 0, originY = 0;
  int penX = 0, penY = 0;  // scaled pixels from the origin
  int lineIndex = 0;
  int readPos = 0;
  int colorIndex = 0;
  int fontSize = 24;  // unscaled
  int edgeWidth = 0;
  double typingSpeed = 240.0;  // progress units per 30 frames
  double typingProgress = 0.0;
  double previousProgress = 0.0;
  uint8_t showAllAtOnce = 0;
  std::vector<int> lineWidths, lineTops, lineHeights, lineRightEdges;
  int fontFace = 0;
  uint8_t choiceMode = 0;
  uint8_t decideClearsPause = 0;
  uint8_t paused = 0;
  uint8_t closeRequest = 0;
  int waitPos = 0, waitFrames = 0, pausePos = 0;
  int maxLineWidth = 0, maxLineRight = 0;
  int hiddenBytes = 0;  // bytes walked that do not count for typing
  int imageOffsetY = 0;
  int layoutScale = 1;
  uint8_t colorsStale = 1;
  int edgeColorIndex = -1, shadowColorIndex = -1;
  std::vector<int> colorTable;
  int nearestAfterImages = 0;
};

inline void TextRecord_Destroy(TextRecord& record) {
  std::vector<int>().swap(record.colorTable);
  std::vector<int>().swap(record.lineWidths);
  std::vector<int>().swap(record.lineTops);
  std::vector<int>().swap(record.lineHeights);
  std::vector<int>().swap(record.lineRightEdges);
  std::string().swap(record.text);
  std::string().swap(record.sourceText);
  std::string().swap(record.lastSourceText);
}

inline void TextRecord_Copy(TextRecord& target, const TextRecord& source) { target = source; }

// Draw 0 measures (extents recorded, nothing drawn), 1 draws and types.
void DrawMessageText(TextRecord& record, int draw, double angle, double zoomX, double zoomY);
void MeasureTextExtent(TextRecord& record, int* width, int* height);
int TextRecord_ColorAt(const TextRecord& record, int index);
int AdjustMessageFontSize(int size);
void TextRecord_RecordLineExtent(TextRecord& record, int lineHeight);
// Whether the whole text has typed out: the owner's check before it takes keys.
bool TextRecord_FullyTyped(const TextRecord& record);
// The owner's per-frame typing step: progress grows by d x speed / 30 unless a wait or a pause
// holds it, and the wait counts down.
void TextRecord_AdvanceTyping(TextRecord& record, bool decidePressed);

// The presentation values the game writes as system variables (kept in the live system state
// only): the shadow distance, the choice cursor's blend mode (the cursor draws with this + 1) and
// the ruby size.
inline constexpr int ShadowDistanceVariable = 21;
inline constexpr int CursorBlendVariable = 22;
inline constexpr int RubySizeVariable = 23;

// The font and graph draws of the renderer.
struct MessageTextDevice {
  std::function<int(const std::string& text, int font)> textWidth;
  // Whether a glyph font can draw: a valid handle that caches its glyphs in textures.
  std::function<bool(int font)> fontReady;
  // Whether the handle is a font at all.
  std::function<bool(int font)> fontValid;
  std::function<int(int x, int y, const std::string& text, uint32_t color, int font, uint32_t edge)> drawText;
  std::function<int(float x, float y, double zoomX, double zoomY, const std::string& text, uint32_t color, int font,
                    uint32_t edge)>
      drawScaled;
  std::function<int(int x, int y, double zoomX, double zoomY, double angle, const std::string& text, uint32_t color,
                    int font, uint32_t edge)>
      drawRotated;
  std::function<void(int x1, int y1, int x2, int y2, int graph)> drawGraphStretched;
  std::function<void(float x, float y, double scaleX, double scaleY, double angle, int graph)> drawGraphRotated;
  std::function<void(int mode)> setDrawMode;
};
// An empty member keeps the library's function.
void SetMessageTextDevice(MessageTextDevice device);
const MessageTextDevice& CurrentMessageTextDevice();
