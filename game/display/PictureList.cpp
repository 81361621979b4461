/*
 * Looks up, inserts and resets the live pictures, and answers the picture code's questions about
 * the shell and the system state. Lookup needs the list in ascending number order:
 * PictureList_Find gives the place for a number, PictureList_InsertAt puts a picture there, and
 * PictureList_Reindex then refreshes the count and the sampled numbers from which later searches
 * start.
 */
#include <algorithm>
#include <utility>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureImage.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/shell/ShellGlobals.h"

void Picture_Reset(Picture& p) {
  // Only the strings, lists and text moved across here survive; every other field returns to its
  // default.
  Picture fresh;
  fresh.fileName = std::move(p.fileName);
  fresh.registeredName = std::move(p.registeredName);
  fresh.text = std::move(p.text);
  fresh.patternGraphs = std::move(p.patternGraphs);
  fresh.delayedTexts = std::move(p.delayedTexts);
  fresh.filters = std::move(p.filters);
  fresh.unfilteredPatterns = std::move(p.unfilteredPatterns);
  p = std::move(fresh);
}

// Gives the first position whose number is not below the wanted one, or the list size, so a miss
// is also the insertion place. The scan only goes forward, so the hint must not lie past the
// answer. With 64 pictures, slot 0 samples position 2 and slot 1 position 4.
int32_t PictureList_Find(int32_t number) {
  const PictureList& list = LivePictures;
  int32_t position = 0;
  for (int i = 0; i < 31; ++i) {
    if (list.index[static_cast<size_t>(i)] >= number) break;
    position = static_cast<int32_t>(int64_t{list.count} * (i + 1) / 32);
  }
  // The index is a hint from the last rebuild; the list may have shrunk since.
  position = std::min(position, static_cast<int32_t>(list.pictures.size()));
  while (position < static_cast<int32_t>(list.pictures.size()) &&
         list.pictures[static_cast<size_t>(position)].number < number)
    ++position;
  return position;
}

Picture* FindPicture(int32_t number) {
  const int32_t at = PictureList_Find(number);
  if (at >= static_cast<int32_t>(LivePictures.pictures.size())) return nullptr;
  Picture& p = LivePictures.pictures[static_cast<size_t>(at)];
  return p.number == number ? &p : nullptr;
}

void PictureList_Reindex(PictureList& list) {
  list.count = static_cast<int32_t>(list.pictures.size());
  // The old samples stay in an empty list, where a count of 0 turns every hint into position 0.
  if (list.count <= 0) return;
  for (size_t i = 0; i < 31; ++i)
    list.index[i] = list.pictures[static_cast<size_t>(int64_t{list.count} * static_cast<int64_t>(i + 1) / 32)].number;
}

void PictureList_Clear(PictureList& list, bool releaseImages) {
  list.pictures.clear();
  list.count = 0;
  list.index.fill(0);
  if (releaseImages) ThePictureImageCache.Clear();
}

// Count and index are left as they were, and pointers taken from FindPicture earlier may no longer
// hold.
Picture& PictureList_InsertAt(PictureList& list, int32_t position, int32_t number) {
  const auto at = list.pictures.insert(list.pictures.begin() + position, Picture());
  at->number = number;
  return *at;
}

int32_t PictureColourChannel(int32_t packed, int shift) {
  int32_t c = 0;
  if (shift == 16) c = packed / 65536;
  else if (shift == 8) c = (packed % 65536) / 256;
  else c = packed % 256;
  // A channel of 100 is neutral; 150 gives 127 and 50 gives -127, truncated toward zero.
  return static_cast<int32_t>((c - 100) * 2.55);
}

int32_t PictureFrameDivider() { return std::max(FrameDivisor, 1); }

int32_t PictureNearestFilterSetting() { return LiveSystemState().value123; }

double StringPictureTypingSpeed() { return LiveSystemState().value11; }

int32_t PicturePixelScale() { return ScreenScale >= 2 ? 2 : 1; }

std::string PictureDataFolder() { return DataFolderPath; }

bool PictureNameLeavesGameFolder(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.find(':') != std::string::npos) return true;
  // Names start inside the data folder, one level below the game folder.
  int depth = 1;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") {
      // "../x" reaches depth 0 and passes, while "../../x" reaches -1 and is refused.
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

void ShowPictureError(const std::string& first, const std::string& second, const std::string& third) {
  ShowDataErrorWindow(first, second, third);
}
