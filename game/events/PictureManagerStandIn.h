// Stand-in for the picture manager of the game presentation: the real one, with images, movies,
// shapes, string pictures, moves and drawing, comes with the game presentation module. Until then
// a picture is its number, what the last operation gave it and its queue of delayed operations,
// and every operation is written to a log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One operation the picture command handed over, with its values in the order it passed them.
struct PictureCall {
  std::string operation;  // "Show", "ShowExtended", "ShowString", "Move", "MoveExtended", "Erase"
  int32_t number = 0;     // the picture, or the first number of a show's range
  int32_t last = 0;       // the last number of a show's range
  std::vector<int32_t> values;
  std::string text;  // the source name or the string picture's text
};
inline std::vector<PictureCall> PictureCallLog;

class Picture {
 public:
  int32_t number = 0;
  bool shown = false;
  std::string name;
  std::vector<int32_t> values;  // of the last operation that took effect
  // Delayed operations: the queued parameter sets and the queued names.
  std::vector<std::vector<int32_t>> delayedParameters;
  std::vector<std::string> delayedNames;
  // Where the last move came from: map, map event, common event, line.
  int32_t moveMap = 0, moveMapEvent = -1, moveCommonEvent = -1, moveLine = 0;

  void MovePicture(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                   int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay, int32_t relative);
  void MovePictureExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                           int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time, int32_t zoomX,
                           int32_t zoomY, int32_t angle, int32_t colour, int32_t delay, int32_t relative);
  void ErasePicture(int32_t time, int32_t delay, int32_t colour);
};

// The pictures, sorted by number.
inline std::vector<Picture> PictureList;
// Position of the first picture whose number is not below number; the list size when none.
size_t PictureList_Find(int32_t number);

void ShowPictureCommand(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows, int32_t x,
                        int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t time, int32_t zoomX,
                        int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour, int32_t delay,
                        int32_t relative, int32_t keyword);
void ShowPictureCommandExtended(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows,
                                int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour,
                                int32_t delay, int32_t relative);
void ShowStringPictureCommand(int32_t lo, int32_t hi, const std::string& text, int32_t x, int32_t y, int32_t pattern,
                              int32_t opacity, int32_t blend, int32_t time, int32_t zoomX, int32_t zoomY,
                              int32_t angle, int32_t basePoint, int32_t colour, int32_t delay, int32_t relative);
