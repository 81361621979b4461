/*
 * Keeps the shared image cache in step with the pictures. Names that pictures stopped showing are
 * gathered in the cache and settled in one sweep, while a reload drops the file's entries first,
 * so that the pictures on it cannot pick up the old image.
 */
#include "PictureCacheUpkeep.h"

#include <utility>
#include <vector>

#include "game/events/PictureManagerStandIn.h"

namespace {

// Folds ASCII letters only; other letters that differ in case stay different names.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Whether a picture other than the one that stopped showing the name still shows it.
bool StillInUse(const std::string& name, const PictureImageCache& cache) {
  // Without a recorded owner no picture is passed over, so any picture with the name keeps the
  // image.
  const auto owner = cache.nameOwners.find(name);
  for (const Picture& picture : PictureList) {
    if (owner != cache.nameOwners.end() && picture.number == owner->second) continue;
    if (picture.fileName == name) return true;
  }
  return false;
}

void DropFilteredImage(Picture& picture) {
  for (int divided : picture.filteredDividedGraphs) DeletePictureGraph(divided);
  picture.filteredDividedGraphs.clear();
  DeletePictureGraph(picture.filteredImage);
  picture.filteredImage = -1;
}

}  // namespace

void PrunePictureNameCache() {
  PictureImageCache& cache = ThePictureImageCache;
  for (const std::string& name : cache.namesToCheck) {
    if (StillInUse(name, cache)) continue;
    // Find answers Size() when the name is absent. The search starts afresh after each erase, so
    // duplicate entries go too.
    for (size_t at; (at = cache.Find(name)) != cache.Size();) cache.Erase(at);
  }
  cache.namesToCheck.clear();
  cache.nameOwners.clear();
}

void ReloadPicturesFromPath(const std::string& fileName) {
  const std::string key = Lower(fileName);
  PictureImageCache& cache = ThePictureImageCache;
  for (size_t at = 0; at < cache.Size();) {
    if (Lower(cache.names[at]) == key)
      cache.Erase(at);  // the next entry moved into its place
    else
      ++at;
  }
  for (Picture& picture : PictureList) {
    if (Lower(picture.fileName) != key) continue;
    const bool filtered = picture.filteredImage != -1;
    if (filtered) DropFilteredImage(picture);
    if (picture.isWindow) {
      // A window picture is cut into nine parts; its split fields hold the window size.
      const int32_t width = picture.splitX, height = picture.splitY;
      LoadPictureImage(picture, 3, 3);
      picture.splitX = width;
      picture.splitY = height;
    } else {
      LoadPictureImage(picture, picture.splitX, picture.splitY);
    }
    if (filtered) {
      // Works on a copy, so that the loop does not depend on what ApplyPictureFilters does to the
      // picture's own list.
      const std::vector<PictureFilterEntry> filters = picture.colourFilters;
      for (const PictureFilterEntry& filter : filters) ApplyPictureFilters(picture, filter);
    }
  }
}

std::string GetPictureFileName(int32_t number) {
  const size_t at = PictureList_Find(number);
  // The position alone is no match: the picture found there must carry the number too.
  if (at >= PictureList.size() || PictureList[at].number != number) return "<<NotFound>>";
  const Picture& picture = PictureList[at];
  return picture.isText ? picture.text : picture.fileName;
}
