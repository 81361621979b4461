// The picture image cache: every (name, columns, rows) loaded once, cut once into pattern graphs
// and shared by the pictures that show it; the released-name tables through which it learns what
// it may free; and the loaders that attach its images to pictures.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Picture;

struct PictureImageCache {
  std::vector<std::string> names;
  std::vector<int> graphs;
  std::vector<int> kinds;  // bit 0 movie, bit 1 looping movie
  std::vector<int> columns;
  std::vector<int> rows;
  std::vector<std::vector<int>> patternLists;
  std::vector<int> patternWidths;
  std::vector<int> patternHeights;

  // Released names: candidates for the next prune, and which picture released each.
  std::map<std::string, int> pruneCandidates;
  std::map<std::string, int32_t> droppedBy;

  size_t Size() const { return names.size(); }
  // Deletes entry k's graphs and removes it from every list.
  void Erase(size_t k);
  // Deletes every graph and empties every list (the released names stay).
  void Clear();
};
inline PictureImageCache ThePictureImageCache;

// A picture stopped using a name.
void ReleasePictureName(const std::string& name, int32_t number);

bool LoadPictureImage(Picture& p, int32_t columns, int32_t rows, const std::string& name);
bool ReloadPictureImage(Picture& p, int32_t columns, int32_t rows, const std::string& name);
// Mode 0 after a lost device, 1 after the game's files were updated.
void ReloadPictureImages(int mode);
void PrunePictureNameCache();
// Drops the cache entries of a source name and loads the pictures that show it again, with their
// filters applied again.
void ReloadPicturesFromPath(const std::string& name);
// The source of a picture by number: a string picture's text, else its file name; "<<NotFound>>"
// when there is no such picture.
std::string GetPictureFileName(int32_t number);
