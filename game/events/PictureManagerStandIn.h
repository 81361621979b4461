// Stand-in for the picture manager of the game presentation: the real one, with images, movies,
// shapes, string pictures, moves and drawing, comes with the game presentation module. Until then
// a picture is its number, what the last operation gave it, its queue of delayed operations and
// the state the test-play list and the image cache upkeep read; every operation is written to a
// log. Images are not loaded: a load hands out pretend graph numbers, so that the cache and its
// upkeep can be followed.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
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

// The event command that last showed or moved a picture; -1 where not set.
struct PictureOrigin {
  int32_t mapId = -1, mapEventId = -1, commonEventId = -1, line = -1;
};

struct PicturePoint {
  double x = 0, y = 0;
};

// Game-screen pixels.
struct PictureRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One colour filter of a picture, its values as the filter command gave them.
using PictureFilterEntry = std::vector<int32_t>;

enum PictureCorner : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

class Picture {
 public:
  int32_t number = 0;
  bool shown = false;
  std::string name;
  std::vector<int32_t> values;  // of the last operation that took effect
  // Delayed operations: each queued parameter set begins with its delay; the queued names go
  // alongside.
  std::vector<std::vector<int32_t>> delayedParameters;
  std::vector<std::string> delayedNames;
  // Where the last move came from: map, map event, common event, line.
  int32_t moveMap = -1, moveMapEvent = -1, moveCommonEvent = -1, moveLine = -1;
  PictureOrigin shownBy;

  // The source.
  bool isText = false;
  std::string text;
  bool isWindow = false;
  std::string fileName;
  int32_t imageWidth = 0, imageHeight = 0;
  // The image's divisions; a window picture keeps its window width and height here.
  int32_t splitX = 1, splitY = 1;
  bool scrollsWithMap = false;
  bool fourCorner = false;
  int16_t anchor = 0;  // 0 top left, 1 centre, 2 bottom left, 3 top right, 4 bottom right, 5 top centre, 6 bottom centre

  // The move: where each quantity goes, where it started, and how far the move has come.
  double x = 0, y = 0, startX = 0, startY = 0;
  int32_t opacity = 255, startOpacity = 255;
  int32_t angle = 0, startAngle = 0;
  double zoomX = 100, zoomY = 100, startZoomX = 100, startZoomY = 100;  // percent
  std::array<PicturePoint, 4> corners{}, startCorners{};  // by PictureCorner
  int32_t framesLeft = 0, moveLength = 0;
  int32_t offsetX = 0, offsetY = 0;  // added to the drawn position

  PictureRect drawnRect;      // where it was drawn last
  int32_t drawnLastFrame = 0;  // non-zero when it was drawn in the last frame

  // The image and its divisions; -1 while none is loaded.
  int graph = -1;
  std::vector<int> dividedGraphs;
  // The image the colour filters made from it, -1 when none, and its divisions.
  int filteredImage = -1;
  std::vector<int> filteredDividedGraphs;
  std::vector<PictureFilterEntry> colourFilters;

  PictureOrigin MovedBy() const { return {moveMap, moveMapEvent, moveCommonEvent, moveLine}; }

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

// The picture image cache: one loaded image per file name, shared by the pictures that show it.
// The lists run in step; an entry is only added and removed through Add and Erase.
struct PictureImageCache {
  std::vector<std::string> names;
  std::vector<int> graphs;
  std::vector<std::vector<int>> dividedGraphs;
  // Names that pictures stopped showing, to be checked by the next prune, and for each the
  // number of the picture that stopped.
  std::set<std::string> namesToCheck;
  std::map<std::string, int32_t> nameOwners;

  size_t Size() const { return names.size(); }
  // The first entry with exactly this name; Size() when there is none.
  size_t Find(const std::string& name) const;
  size_t Add(const std::string& name, int graph, std::vector<int> divided);
  // Deletes the entry's graph and divided graphs and removes it from every list.
  void Erase(size_t index);
};
inline PictureImageCache ThePictureImageCache;

// A picture hands in the name of an image it no longer shows.
void RegisterPictureImageName(const std::string& name, int32_t pictureNumber);

// Pretend graphs: every graph the stand-in hands out is numbered from here on, and every graph
// deleted through it is written down.
inline int NextPictureGraph = 1;
inline std::vector<int> DeletedPictureGraphs;
int MakePictureGraph();
void DeletePictureGraph(int graph);

// Loads the picture's image from its file name through the cache and divides it. True on
// success (a picture without a file name has no image to load).
struct PictureImageLoad {
  int32_t number = 0;
  std::string name;
  int32_t splitX = 0, splitY = 0;
};
inline std::vector<PictureImageLoad> PictureImageLoadLog;
bool LoadPictureImage(Picture& picture, int32_t splitX, int32_t splitY);

// Applies one colour filter to the picture's image, making its filtered image when it has none.
struct PictureFilterApplication {
  int32_t number = 0;
  PictureFilterEntry entry;
};
inline std::vector<PictureFilterApplication> PictureFilterLog;
void ApplyPictureFilters(Picture& picture, const PictureFilterEntry& entry);

// A property of a picture by query number. Only query 8 is answered here: 1 when the given mouse
// position (the game input's, in game pixels) lies over the picture's drawn shape, else 0.
inline constexpr int32_t PictureQueryUnderMouse = 8;
int32_t DrawPicturesToImage(const Picture& picture, int32_t query, int32_t mouseX, int32_t mouseY);
// The same at the game input's mouse position; the shell, which owns the input, defines it.
int32_t DrawPicturesToImage(const Picture& picture, int32_t query);
