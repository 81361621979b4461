/*
 * Keeps a reduced model of the pictures and their images. Shows go through Show, which finds or
 * inserts each picture, then applies or queues the operation; moves and erases act on the picture
 * they are called on. A positive delay puts the operation in the picture's queue instead of
 * changing what it shows. File names that pictures give up are noted in the image cache, whose
 * entries LoadPictureImage fills on first use. PictureList must stay sorted by number, since every
 * lookup is a binary search.
 */
#include "PictureManagerStandIn.h"

#include <algorithm>
#include <utility>

namespace {

// The stand-in keeps at most this many pictures of one show.
constexpr int64_t MaxPicturesPerShow = 10000;

// Inserting at the search position keeps the list sorted. An insertion can move the other
// pictures, so a reference from an earlier call must not be used after a later one.
Picture& FindOrInsert(int32_t number) {
  const size_t at = PictureList_Find(number);
  if (at < PictureList.size() && PictureList[at].number == number) return PictureList[at];
  Picture picture;
  picture.number = number;
  return *PictureList.insert(PictureList.begin() + static_cast<std::ptrdiff_t>(at), picture);
}

// The delay goes in front of the values, so an erase with time 10 and delay 30 is queued as 30,
// 10, 30, colour. A name is pushed for each entry, even an empty one, to keep the two queues in
// step.
void Queue(Picture& picture, const std::string& name, const std::vector<int32_t>& values, int32_t delay) {
  std::vector<int32_t> entry{delay};
  entry.insert(entry.end(), values.begin(), values.end());
  picture.delayedParameters.push_back(std::move(entry));
  picture.delayedNames.push_back(name);
}

// Sets a picture up, or queues the operation when it is delayed. False when it was queued.
bool Apply(Picture& picture, const std::string& name, const std::vector<int32_t>& values, int32_t delay) {
  // Zero and negative delays take effect at once.
  if (delay > 0) {
    Queue(picture, name, values, delay);
    return false;
  }
  picture.shown = true;
  picture.name = name;
  picture.values = values;
  return true;
}

// A shown picture takes its new source; an image it showed until now is handed to the cache's
// next prune.
void SetSource(Picture& picture, const std::string& name, bool isText) {
  const std::string fileName = isText ? std::string() : name;
  // Must run before fileName is overwritten. A text source has an empty file name, so changing
  // from an image to a text hands in the old image too, while showing the same file again does
  // not.
  if (!picture.fileName.empty() && picture.fileName != fileName) RegisterPictureImageName(picture.fileName, picture.number);
  picture.isText = isText;
  picture.text = isText ? name : std::string();
  picture.fileName = fileName;
}

void Show(const char* operation, int32_t lo, int32_t hi, const std::string& name, std::vector<int32_t> values,
          int32_t delay, bool isText) {
  // One log entry covers the whole range, with hi as given, even where the limit below cuts it
  // short.
  PictureCallLog.push_back({operation, lo, hi, values, name});
  // Worked out in 64 bits so that a high lo cannot overflow: 1 to 50000 ends at 10000.
  const int64_t last = std::min<int64_t>(hi, int64_t{lo} + MaxPicturesPerShow - 1);
  for (int64_t n = lo; n <= last; ++n) {
    Picture& picture = FindOrInsert(static_cast<int32_t>(n));
    // A delayed show still inserts its picture, but the source stays as it was.
    if (Apply(picture, name, values, delay)) SetSource(picture, name, isText);
  }
}

}  // namespace

// With pictures 2, 5 and 9, looking for 5 gives 1, for 6 gives 2 and for 10 gives 3. Callers must
// therefore check both the size and the number found.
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
  // The picture's own name is passed back in, so a move leaves it unchanged.
  Apply(*this, name, v, delay);
}

void Picture::MovePictureExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                  int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                                  int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay,
                                  int32_t relative) {
  // Eight corner coordinates come first, so the pattern is at index 8 here and at index 2 in
  // MovePicture.
  std::vector<int32_t> v{x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, time, zoomX, zoomY, angle, colour, delay, relative};
  PictureCallLog.push_back({"MoveExtended", number, number, v, {}});
  Apply(*this, name, v, delay);
}

void Picture::ErasePicture(int32_t time, int32_t delay, int32_t colour) {
  PictureCallLog.push_back({"Erase", number, number, {time, delay, colour}, {}});
  if (delay > 0) {
    // The queued name is empty because an erase has no source.
    Queue(*this, {}, {time, delay, colour}, delay);
    return;
  }
  // The picture is hidden at once whatever the time, which is only logged. Its entry stays in
  // PictureList, so positions do not shift.
  shown = false;
  if (!fileName.empty()) RegisterPictureImageName(fileName, number);
}

void ShowPictureCommand(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows, int32_t x,
                        int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t time, int32_t zoomX,
                        int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour, int32_t delay,
                        int32_t relative, int32_t keyword) {
  Show("Show", lo, hi, name,
       {columns, rows, x, y, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint, colour, delay, relative, keyword},
       delay, false);
}

void ShowPictureCommandExtended(int32_t lo, int32_t hi, const std::string& name, int32_t columns, int32_t rows,
                                int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                int32_t y4, int32_t pattern, int32_t opacity, int32_t blend, int32_t time,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t basePoint, int32_t colour,
                                int32_t delay, int32_t relative) {
  Show("ShowExtended", lo, hi, name,
       {columns, rows, x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint,
        colour, delay, relative},
       delay, false);
  // A queued show must not change the corners of what the picture shows now.
  if (delay > 0) return;
  // The test-play list draws such a picture by its corners: top left, top right, bottom left,
  // bottom right.
  const std::array<PicturePoint, 4> corners{{{double(x1), double(y1)}, {double(x2), double(y2)},
                                             {double(x3), double(y3)}, {double(x4), double(y4)}}};
  for (size_t at = PictureList_Find(lo); at < PictureList.size() && PictureList[at].number <= hi; ++at) {
    PictureList[at].fourCorner = true;
    // Start and target corners are set alike, so no movement between them is left over.
    PictureList[at].corners = PictureList[at].startCorners = corners;
  }
}

void ShowStringPictureCommand(int32_t lo, int32_t hi, const std::string& text, int32_t x, int32_t y, int32_t pattern,
                              int32_t opacity, int32_t blend, int32_t time, int32_t zoomX, int32_t zoomY,
                              int32_t angle, int32_t basePoint, int32_t colour, int32_t delay, int32_t relative) {
  // The final true stores the name as text and leaves the file name empty.
  Show("ShowString", lo, hi, text,
       {x, y, pattern, opacity, blend, time, zoomX, zoomY, angle, basePoint, colour, delay, relative}, delay, true);
}

size_t PictureImageCache::Find(const std::string& name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return names.size();
}

// Does not look for an existing entry, so call Find first to keep one entry per name.
size_t PictureImageCache::Add(const std::string& name, int graph, std::vector<int> divided) {
  names.push_back(name);
  graphs.push_back(graph);
  dividedGraphs.push_back(std::move(divided));
  return names.size() - 1;
}

// An index past the end is ignored, so the result of a failed Find may be passed in. Later entries
// move down by one, and pictures that copied the graph numbers keep them.
void PictureImageCache::Erase(size_t index) {
  if (index >= names.size()) return;
  DeletePictureGraph(graphs[index]);
  for (int divided : dividedGraphs[index]) DeletePictureGraph(divided);
  const auto at = static_cast<std::ptrdiff_t>(index);
  names.erase(names.begin() + at);
  graphs.erase(graphs.begin() + at);
  dividedGraphs.erase(dividedGraphs.begin() + at);
}

void RegisterPictureImageName(const std::string& name, int32_t pictureNumber) {
  // A name handed in twice is held once, and its owner is the picture that came last.
  ThePictureImageCache.namesToCheck.insert(name);
  ThePictureImageCache.nameOwners[name] = pictureNumber;
}

int MakePictureGraph() { return NextPictureGraph++; }

void DeletePictureGraph(int graph) {
  // -1 stands for no graph and is not written down.
  if (graph != -1) DeletedPictureGraphs.push_back(graph);
}

bool LoadPictureImage(Picture& picture, int32_t splitX, int32_t splitY) {
  // Logged before the file name is checked, so refused loads appear as well.
  PictureImageLoadLog.push_back({picture.number, picture.fileName, splitX, splitY});
  if (picture.fileName.empty()) return false;
  PictureImageCache& cache = ThePictureImageCache;
  size_t at = cache.Find(picture.fileName);
  if (at == cache.Size()) {
    // A division the image cannot hold is taken as none.
    constexpr int32_t MostDivisions = 100;
    // Zero and negative counts become 1, and the upper limit keeps the product within 10000.
    const int32_t columns = std::clamp(splitX, 1, MostDivisions), rows = std::clamp(splitY, 1, MostDivisions);
    std::vector<int> divided;
    // A 4 by 3 split makes 12 graphs, numbered before the whole image's own; a 1 by 1 split leaves
    // the list empty.
    if (columns * rows > 1)
      for (int32_t k = 0; k < columns * rows; ++k) divided.push_back(MakePictureGraph());
    at = cache.Add(picture.fileName, MakePictureGraph(), std::move(divided));
  }
  picture.graph = cache.graphs[at];
  picture.dividedGraphs = cache.dividedGraphs[at];
  picture.splitX = splitX;
  picture.splitY = splitY;
  return true;
}

void ApplyPictureFilters(Picture& picture, const PictureFilterEntry& entry) {
  // Made once and reused, so later filters on this picture share one filtered image.
  if (picture.filteredImage == -1) picture.filteredImage = MakePictureGraph();
  PictureFilterLog.push_back({picture.number, entry});
}

int32_t DrawPicturesToImage(const Picture& picture, int32_t query, int32_t mouseX, int32_t mouseY) {
  if (query != PictureQueryUnderMouse) return 0;
  const PictureRect& r = picture.drawnRect;
  // The edges are put in order first, so a rectangle stored from 50 to 10 still covers 10 to 50.
  const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  // The right and bottom edges are outside, so a rectangle without width or height is never hit.
  return mouseX >= left && mouseX < right && mouseY >= top && mouseY < bottom ? 1 : 0;
}
