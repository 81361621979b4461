// Stand-in for the message text record and renderer that the string pictures use: the real ones
// (with control codes, colours, icons, ruby and typing waits) come with the message window.
// Until then a string picture keeps the record's fields it reads and writes, is measured by the
// default font line by line, and draws its lines with that font, whole or up to its typing
// progress.
#pragma once
#include <string>
#include <vector>

struct TextRecord {
  std::string sourceText;
  std::string lastSourceText;
  float originX = 0, originY = 0;
  double typingSpeed = 240.0;
  double typingProgress = 0.0;
  double previousProgress = 0.0;
  unsigned char showAllAtOnce = 0;
  unsigned char decideClearsPause = 0;
  unsigned char paused = 0;
  int waitFrames = 0;
  int hiddenBytes = 0;
  int nearestAfterImages = 0;
};

// Width and height of the text in game pixels.
void MeasureTextExtent(TextRecord& record, int& width, int& height);
// Draws the text from its origin (screen pixels), turned by angle (radians) about the origin and
// scaled; the pixel scale is applied to the glyphs here.
void DrawMessageText(TextRecord& record, int draw, double angle, double zoomX, double zoomY);
