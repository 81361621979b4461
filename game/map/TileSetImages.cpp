/*
 * Loads the images that the tile passes draw from and derives a draw level for each tile-set
 * entry. A refresh first loads by the system state's mode, either the map's base and autotile
 * images or the state's image list, and then turns the map's tile flags into levels. The results
 * stay in the record as list indices, handles and frame counts. GetAutotileInfo answers questions
 * about one autotile quarter from the same record and the animation step set by the drawing.
 */
#include "TileSetImages.h"

#include <algorithm>
#include <utility>

#include "GameCharacter.h"
#include "game/display/GraphicList.h"
#include "MapObject.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"

namespace {

TileSetImages* CurrentImages = nullptr;

// Only reports: the loaders go on and keep using the image.
void ReportSize(const std::string& first) {
  ShowDataErrorWindow(first, MessageCatalog(L"このままでは強制終了の可能性があります。"),
                      MessageCatalog(L"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

int GraphWidth(int graph, int* height = nullptr) {
  int w = 0, h = 0;
  VaDed::Gfx_GetGraphSize(graph, &w, &h);
  if (height) *height = h;
  return w;
}

void LoadTileMode(TileSetImages& images) {
  const MapObject& map = *images.map;
  const int t = CharacterTileSize();
  images.baseName = map.tileImageName;
  // Name 0 of the map is passed over: name 1 goes to slot 0, which the drawing reaches with codes
  // from 200000.
  for (int i = 0; i < TileSetImages::AutotileCount; ++i)
    images.autotileNames[static_cast<size_t>(i)] = map.autotileImageNames[static_cast<size_t>(i + 1)];
  images.baseIndex = -1;
  if (!images.baseName.empty()) {
    LoadGraphic(t, t, 1, images.baseName);
    images.baseIndex = GraphicListIndex(images.baseName);
    const auto& list = GraphicList(images.baseIndex);
    if (!list.empty()) {
      // Entry 0 is the whole image, eight tiles wide: 128 pixels with tiles of 16.
      const int width = GraphWidth(list[0]);
      if (width != 8 * t)
        ReportSize(FormatDataMessage(MessageCatalog(L"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                     8 * t, width));
    }
  }
  for (size_t i = 0; i < TileSetImages::AutotileCount; ++i) {
    const std::string& name = images.autotileNames[i];
    // Reset first, so that an empty name or a failed load leaves nothing of the slot's earlier
    // image.
    images.autotileLoaded[i] = 0;
    images.autotileIndex[i] = -1;
    images.autotileFrames[i] = 0;
    if (name.empty()) continue;
    // Cut into half-tile pieces, because an autotile cell is put together from four quarters.
    LoadGraphic(t / 2, t / 2, 1, name);
    images.autotileIndex[i] = GraphicListIndex(name);
    const auto& list = GraphicList(images.autotileIndex[i]);
    // A file the loader could not read is treated as absent; the loader has reported it.
    if (list.empty()) continue;
    images.autotileLoaded[i] = 1;
    int h = 0;
    const int w = GraphWidth(list[0], &h);
    // Each frame is one tile wide: 48 pixels with tiles of 16 make 3 frames. The height of five
    // tiles tested below holds the blocks for digits 0 to 4.
    images.autotileFrames[i] = w / t;
    if (w < t || h < 5 * t)
      ReportSize(FormatDataMessage(
          MessageCatalog(L"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
          name.c_str(), w, h, t, 5 * t));
  }
}

void LoadImageTileMode(TileSetImages& images) {
  const SystemState& state = LiveSystemState();
  const size_t count = state.imageTileNames.size();
  images.imageFirstHandle.assign(count, 0);
  images.imageFrameHandles.assign(count, {});
  images.imageSizes.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = state.imageTileNames[i];
    if (name.empty()) continue;
    // A missing count means one frame.
    const int frames = i < state.imageTileFrames.size() ? state.imageTileFrames[i] : 1;
    LoadGraphic(1, std::max(1, frames), 0, name);
    const auto& list = GraphicList(GraphicListIndex(name));
    if (list.empty()) continue;
    images.imageFirstHandle[i] = list[0];
    images.imageFrameHandles[i].assign(list.begin() + 1, list.end());
    int w = 0, h = 0;
    if (list.size() > 1) VaDed::Gfx_GetGraphSize(list[1], &w, &h);
    // A piece of 32 by 48 is stored as 320048; the height has to stay below 10,000 to unpack
    // correctly.
    images.imageSizes[i] = w * 10000 + h;
  }
}

}  // namespace

// Swapping with an empty temporary gives the memory back, which clear() need not do. The progress
// grids have no cells afterwards, so the record needs a new value before it is drawn with.
void TileSetImages_Destroy(TileSetImages& images) {
  std::string().swap(images.baseName);
  for (std::string& name : images.autotileNames) std::string().swap(name);
  std::vector<uint8_t>().swap(images.drawLevels);
  std::vector<int32_t>().swap(images.progress);
  std::vector<int32_t>().swap(images.imageProgress);
  std::vector<int32_t>().swap(images.imageSkip);
  std::vector<int32_t>().swap(images.imageSkipHead);
  std::vector<int32_t>().swap(images.imageFirstHandle);
  std::vector<std::vector<int32_t>>().swap(images.imageFrameHandles);
  std::vector<int32_t>().swap(images.imageSizes);
}

void TileSetImages_Assign(TileSetImages& target, const TileSetImages& source) {
  if (&target == &source) return;
  // Copying first leaves the target unchanged if an allocation throws. The move is needed too:
  // copy assignment calls this function and would recurse.
  TileSetImages copy(source);
  target = std::move(copy);
}

TileSetImages::TileSetImages(MapObject& current) : map(&current) {
  autotileIndex.fill(-1);
  drawLevels.assign(current.tileFlags.size(), 0);
  TileSetImages_Refresh(*this);
  scrollX = scrollY = 0;
  animationFrame = 0;
}

// A mode other than 0 and 1 loads nothing and keeps what is there.
void TileSetImages_Load(TileSetImages& images) {
  if (!images.map) return;
  const int mode = LiveSystemState().tileImageMode;
  if (mode == 0) LoadTileMode(images);
  else if (mode == 1) LoadImageTileMode(images);
}

void TileSetImages_Refresh(TileSetImages& images) {
  if (!images.map) return;
  TileSetImages_Load(images);
  const auto& flags = images.map->tileFlags;
  // The table only grows, so that each flag below has an entry.
  if (images.drawLevels.size() < flags.size()) images.drawLevels.resize(flags.size(), 0);
  // Bit 0x10 wins over 0x100: flags 0x110 give level 2.
  for (size_t i = 0; i < flags.size(); ++i)
    images.drawLevels[i] = (flags[i] & 0x10) ? 2 : (flags[i] & 0x100) ? 1 : 0;
}

int GetAutotileInfo(const TileSetImages& images, int kind, int passValue, int x, int y, int layer, bool flag) {
  // The remainder of a negative position is negative and would index before the divisors.
  const int quarter = (x & 1) + 2 * (y & 1);
  // x and y count half tiles: x 5, y 2 is quarter 1 of cell 2, 1.
  const int32_t code = images.map ? images.map->data.Chip(layer, x / 2, y / 2) : 0;
  const int a = code / 100000;
  const int image = a - 2;
  const int frames = image >= 0 && image < TileSetImages::AutotileCount ? images.autotileFrames[size_t(image)] : 0;
  static constexpr int Divisors[4] = {1000, 100, 10, 1};
  // For code 201234, quarter 1 gives (201234 % 1000) / 100 = 2.
  const int digit = (code % (Divisors[quarter] * 10)) / Divisors[quarter];
  switch (kind) {
    // Adding 1111 raises each digit by one, as digit + 1 does for a single quarter: 1234 becomes
    // 2345.
    case 0: return flag ? digit + 1 : code % 10000 + 1111;
    case 1: return images.animationFrame % std::max(frames, 1) + 1;
    case 2: return frames;
    case 3:
      if (!flag) return -1;
      return AutotileQuarterEntry(quarter, digit, images.animationFrame % std::max(frames, 1), frames);
    // The length of one full animation cycle in frame counts, since a step lasts 20.
    case 4: return frames * 20;
    case 5: return passValue;
    default: return kind;
  }
}

TileSetImages* CurrentTileSetImages() { return CurrentImages; }
void SetCurrentTileSetImages(TileSetImages* images) { CurrentImages = images; }
