// The numbered pictures of the running game: the record of one picture, the list sorted by number
// with its lookup index, and the operations on them (show, set-up, move, update, erase, draw,
// effects, filters, state queries). The image cache is in PictureImage.h, saves in PictureSave.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "MessageText.h"

// The value that keeps a picture's pattern, opacity, zoom or angle.
inline constexpr int32_t PictureKeep = -1000000;
// Blend setting that keeps the blend.
inline constexpr int32_t PictureKeepBlend = 15;
// Packed colour bit that keeps the colour.
inline constexpr int32_t PictureKeepColour = 0x1000000;
inline constexpr int32_t PictureNeutralColour = 0x646464;

struct Picture;
// Releases the lists, both names and the text; deletes no graph (the list's owner does).
void Picture_Destroy(Picture& picture);
// Every field: the lists and names copied deep, the text through its own copy.
void Picture_Copy(Picture& target, const Picture& source);
// As a copy, but the lists and names move: how records slide down the list.
void Picture_MoveAssign(Picture& target, Picture&& source);

struct Picture {
  Picture() = default;
  Picture(const Picture&) = default;
  Picture(Picture&&) = default;
  Picture& operator=(const Picture&) = default;
  Picture& operator=(Picture&&) = default;
  ~Picture() { Picture_Destroy(*this); }

  int graphHandle = 0;
  int previousGraph = 0;
  std::vector<int> patternGraphs;
  double x = 0, fromX = 0, y = 0, fromY = 0;
  int32_t pattern = 1, fromPattern = 1;
  int32_t opacity = 0, fromOpacity = 0;
  int32_t blend = 0, fromBlend = 0;
  int32_t framesLeft = 0, moveFrames = 0;
  int32_t angle = 0, fromAngle = 0;
  int32_t width = 0, fromWidth = 0, height = 0, fromHeight = 0;
  double zoomX = 100, fromZoomX = 100, zoomY = 100, fromZoomY = 100;
  int32_t colorR = 0, colorG = 0, colorB = 0;
  int32_t fromColorR = 0, fromColorG = 0, fromColorB = 0;
  int32_t wrapOffsetX = 0, wrapOffsetY = 0;
  std::array<double, 4> cornerX{}, fromCornerX{}, cornerY{}, fromCornerY{};
  uint8_t fourCorner = 0;
  std::vector<std::vector<int32_t>> delayedCommands;
  uint8_t isString = 0, isShape = 0, mapRelative = 0, tiledFrame = 0;
  int16_t anchor = 0, fromAnchor = 0;
  int32_t number = -1;
  int32_t divX = 1, divY = 1;
  uint8_t fadingOut = 0, erased = 0, notShown = 1;
  double drawnLeft = -100, drawnRight = -100, drawnTop = -100, drawnBottom = -100;

  // Effect state.
  int32_t flashColor = 0, flashFrames = 0, flashLeft = 0;
  int32_t blinkColor = 0, blinkPeriod = 0, blinkCounter = 0;
  int32_t tintColor = PictureNeutralColour, fromTintColor = PictureNeutralColour, tintFrames = 0, tintLeft = 0;
  int32_t offsetX = 0, fromOffsetX = 0, offsetY = 0, fromOffsetY = 0, offsetFrames = 0, offsetLeft = 0;
  int32_t shakeX = 0, shakeY = 0, shakeSwings = 0, shakeHalfPeriod = 0, shakeCounter = 0;
  int32_t pointX = 0, fromPointX = 0, pointY = 0, fromPointY = 0;
  int32_t pointZoom = 100, fromPointZoom = 100, pointZoomFrames = 0, pointZoomLeft = 0;
  int32_t pulseColor = 0, pulseFrames = 0, pulseCounter = 0, pulseMode = 0;
  int32_t pulseZoomX = 0, pulseZoomY = 0, pulseZoomCounter = 0, pulseZoomHalfPeriod = 0, pulseZoomPause = 0;
  int32_t animFirst = 0, animLast = 0, animCounter = 0, animInterval = 0, animMode = 0, animPattern = 0;
  int32_t pivotX = 0, fromPivotX = 0, pivotY = 0, fromPivotY = 0, pivotFrames = 0, pivotLeft = 0;
  int32_t scaleX = 100, fromScaleX = 100, scaleY = 100, fromScaleY = 100, scaleFrames = 0, scaleLeft = 0;
  int32_t angleOffset = 0, fromAngleOffset = 0, angleOffsetFrames = 0, angleOffsetLeft = 0;
  int32_t opacityOffset = 0, fromOpacityOffset = 0, opacityOffsetFrames = 0, opacityOffsetLeft = 0;

  int32_t shapeKind = -1, shapeParam = -1, shapeFill = 1;
  int32_t nearestFilter = 0;
  int32_t moviePosition = -1, moviePlaying = -1, movieLoop = 0, movieVolume = 100, movieSpeed = 100;
  int32_t movieResync = 0;
  uint8_t scaleActive = 0, offsetsActive = 0, pivotActive = 0;
  int filteredGraph = -1;
  int unfilteredGraph = -1;
  int32_t maskUse = 0;
  int32_t screenshotKind = 0;
  int32_t cutOn = 0, cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  int32_t isMovie = 0;
  int32_t lastDrawOpacity = -1;

  // What a frame's update and drawing seldom read sits here, after the rest, so that a walk over
  // thousands of pictures touches as little memory as it can.
  TextRecord text;
  std::string registeredName;
  std::string fileName;
  std::vector<std::vector<std::string>> delayedTexts;
  std::array<double, 8> drawnCorners{};  // x, y of top-left, top-right, bottom-left, bottom-right
  int32_t shownMap = -1, shownEvent = -1, shownCommon = -1, shownLine = -1;
  int32_t movedMap = -1, movedEvent = -1, movedCommon = -1, movedLine = -1;
  // The drawn frame (PictureDrawFrame) in which the picture last reached the screen; -1 never.
  int64_t drawnInFrame = -1;
  std::vector<std::vector<int32_t>> filters;
  std::vector<int> unfilteredPatterns;
};

// Writes every default but the names, the text, the pattern, filter and delayed-text lists.
void Picture_Reset(Picture& picture);

inline void Picture_Destroy(Picture& picture) {
  std::vector<int>().swap(picture.patternGraphs);
  std::vector<std::vector<int32_t>>().swap(picture.delayedCommands);
  std::vector<std::vector<std::string>>().swap(picture.delayedTexts);
  std::vector<std::vector<int32_t>>().swap(picture.filters);
  std::vector<int>().swap(picture.unfilteredPatterns);
  std::string().swap(picture.registeredName);
  std::string().swap(picture.fileName);
  TextRecord_Destroy(picture.text);
}
inline void Picture_Copy(Picture& target, const Picture& source) { target = source; }
inline void Picture_MoveAssign(Picture& target, Picture&& source) { target = std::move(source); }

struct PictureList {
  std::vector<Picture> pictures;
  int32_t count = 0;
  std::array<int32_t, 32> index{};
  int32_t lastFoundPosition = 0;
};

// The running game's pictures.
inline PictureList LivePictures;

// Position of the first picture whose number is number or larger, in the live list.
int32_t PictureList_Find(int32_t number);
// The live picture of a number, or null.
Picture* FindPicture(int32_t number);
void PictureList_Reindex(PictureList& list);
// Empties the list; with releaseImages also the picture image cache, deleting its graphs.
void PictureList_Clear(PictureList& list, bool releaseImages);
// Inserts a default picture numbered number at position, answering it.
Picture& PictureList_InsertAt(PictureList& list, int32_t position, int32_t number);

// Show bodies of the picture command; each sets up every number from first to last.
void ShowPictureCommand(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY, int32_t x,
                        int32_t y, int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                        int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay, int32_t relative,
                        int32_t shape);
void ShowPictureCommandExtended(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY,
                                int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                int32_t y4, int32_t pattern, int32_t opacity, int32_t placement, int32_t frames,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour,
                                int32_t delay, int32_t relative);
void ShowStringPictureCommand(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y,
                              int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                              int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay,
                              int32_t relative);
// The picture-watch line of one picture (kind 0 new, 1 move, 2 delete), or "".
std::string LogPictureWatch(const Picture& picture, int kind);

void SetupPicture(Picture& p, int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity,
                  int32_t placement, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor,
                  int32_t colour, int32_t delay, int32_t relative, int32_t type, const std::string& name);
void SetupPictureExtended(Picture& p, int32_t divX, int32_t divY, const std::array<int32_t, 8>& corners,
                          int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                          int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay,
                          int32_t relative, const std::string& name);
void SetupStringPicture(Picture& p, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t placement,
                        int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour,
                        int32_t delay, int32_t relative, const std::string& text);

void MovePicture(Picture& p, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames,
                 int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay, int32_t relative);
// Corners in the order x1, y1 .. x4, y4: top-left, top-right, bottom-left, bottom-right.
void MovePictureExtended(Picture& p, const std::array<int32_t, 8>& corners, int32_t pattern, int32_t opacity,
                         int32_t blend, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour,
                         int32_t delay, int32_t relative);

void UpdateAllPictures();
void UpdatePicture(Picture& p);
void ErasePicture(Picture& p, int32_t frames, int32_t delay, int32_t colour);
void Picture_FinishErase(Picture& p);

void DrawPicture(Picture& p, int drawFlag);
// The count of drawn frames: a frame's drawing starts a new one, so a picture whose drawnInFrame
// equals it was drawn in the last frame drawn.
int64_t PictureDrawFrame();
void BeginPictureDrawFrame();
// Layer 0: numbers 0 to 99,999; 1: 100,000 and above; -1: -99,999 to -1; -2: -100,000 and below.
void DrawPictureRange(int layer);
// Something other than the pictures changed the blend or the brightness in the middle of a layer
// (an error window): the next picture sets both anew.
void ForgetPictureDrawState();

void PictureEffectCommand(int32_t first, int32_t last, int32_t type, int32_t p1, int32_t p2, int32_t p3,
                          int32_t frames);
void ApplyPictureEffect(Picture& p, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames);
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool eraseSource);
void ApplyPictureFilters(Picture& p, const std::vector<int32_t>& record);
void RenderPictureToScreenImage(Picture& p);
void RemovePictureFilterImage(Picture& p);

// One integer about a picture (codes 0 to 22), else -1.
int32_t GetPictureState(Picture& p, int32_t code);

// The packed colour (channels 0..200) as a colour target per channel.
int32_t PictureColourChannel(int32_t packed, int shift);
