#include "PictureManagerStandIn.h"

#include <algorithm>


namespace {

// The stand-in keeps at most this many pictures of one show.
constexpr int64_t MaxPicturesPerShow = 10000;

Picture& FindOrInsert(int32_t number) {
  const size_t at = PictureList_Find(number);
  if (at < PictureList.size() && PictureList[at].number == number) return PictureList[at];
  Picture picture;
  picture.number = number;
  return *PictureList.insert(PictureList.begin() + static_cast<std::ptrdiff_t>(at), picture);
}

// Sets a picture up, or queues the operation when it is delayed.
void Apply(Picture& picture, const std::string& name, const std::vector<int32_t>& values, int32_t delay) {
  if (delay > 0) {
    picture.delayedParameters.push_back(values);
    picture.delayedNames.push_back(name);
    return;
  }
  picture.shown = true;
  picture.name = name;
  picture.values = values;
}

void Show(const char* operation, int32_t lo, int32_t hi, const std::string& name, std::vector<int32_t> values,
          int32_t delay) {
  PictureCallLog.push_back({operation, lo, hi, values, name});
  const int64_t last = std::min<int64_t>(hi, int64_t{lo} + MaxPicturesPerShow - 1);
  for (int64_t n = lo; n <= last; ++n) Apply(FindOrInsert(static_cast<int32_t>(n)), name, values, delay);
}

}  // namespace

size_t PictureList_Find(int32_t number) {
  return static_cast<size_t>(
      std::lower_bound(PictureList.begin(), PictureList.end(), number,
                       [](const Picture& picture, int32_t n) { return picture.number < n; }) -
      PictureList.begin());
}

void Picture::MovePicture(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                          int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay,
                          int32_t relative) {
  std::vector<int32_t> v{x, y, pattern, opacity, blend, time, zoomX, zoomY, angle, colour, delay, relative};
  PictureCallLog.push_back({"Move", number, number, v, {}});
  Apply(*this, name, v, delay);
}

void Picture::MovePictureExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                  int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                                  int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay,
                                  int32_t relative) {
  std::vector<int32_t> v{x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, time, zoomX, zoomY, angle, colour, delay, relative};
  PictureCallLog.push_back({"MoveExtended", number, number, v, {}});
  Apply(*this, name, v, delay);
}

void Picture::ErasePicture(int32_t time, int32_t delay, int32_t colour) {
  PictureCallLog.push_back({"Erase", number, number, {time, delay, colour}, {}});
  if (delay > 0) {
    delayedParameters.push_back({time, delay, colour});
    delayedNames.emplace_back();
    return;
  }
  shown = false;
}

void ShowPictureCommand(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows, int32_t x,
                        int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t time, int32_t zoomX,
                        int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour, int32_t delay,
                        int32_t relative, int32_t keyword) {
  Show("Show", lo, hi, name,
       {columns, rows, x, y, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint, colour, delay, relative, keyword},
       delay);
}

void ShowPictureCommandExtended(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows,
                                int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour,
                                int32_t delay, int32_t relative) {
  Show("ShowExtended", lo, hi, name,
       {columns, rows, x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint,
        colour, delay, relative},
       delay);
}

void ShowStringPictureCommand(int32_t lo, int32_t hi, const std::string& text, int32_t x, int32_t y, int32_t pattern,
                              int32_t opacity, int32_t blend, int32_t time, int32_t zoomX, int32_t zoomY,
                              int32_t angle, int32_t basePoint, int32_t colour, int32_t delay, int32_t relative) {
  Show("ShowString", lo, hi, text,
       {x, y, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint, colour, delay, relative}, delay);
}
