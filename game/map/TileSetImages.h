// The drawing side of the current tile set: the base and autotile images with their size checks,
// a draw level per tile-set entry, and the per-frame state of the three tile passes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MapObject;
struct TileSetImages;
// Releases the names, tables and handle lists; the graphs themselves stay with the graphic caches.
void TileSetImages_Destroy(TileSetImages& images);
// A copy of every value, name and table.
void TileSetImages_Assign(TileSetImages& target, const TileSetImages& source);

struct TileSetImages {
  static constexpr int AutotileCount = 31;
  static constexpr int GridSize = 200;

  TileSetImages() = default;
  TileSetImages(const TileSetImages&) = default;
  TileSetImages(TileSetImages&&) = default;
  TileSetImages& operator=(const TileSetImages& other) {
    TileSetImages_Assign(*this, other);
    return *this;
  }
  TileSetImages& operator=(TileSetImages&&) = default;
  ~TileSetImages() { TileSetImages_Destroy(*this); }
  // Built for the current map: names empty, draw levels from its tile set, then refreshed.
  explicit TileSetImages(MapObject& current);

  MapObject* map = nullptr;
  std::string baseName;
  std::array<std::string, AutotileCount> autotileNames;
  int32_t baseIndex = -1;
  std::array<int32_t, AutotileCount> autotileIndex{};
  std::array<int32_t, AutotileCount> autotileFrames{};
  std::vector<uint8_t> drawLevels;
  std::array<uint8_t, AutotileCount> autotileLoaded{};
  int32_t animationFrame = 0;
  std::vector<int32_t> progress = std::vector<int32_t>(GridSize * GridSize, -1);
  std::vector<int32_t> imageProgress = std::vector<int32_t>(GridSize * GridSize, -1);
  // Image-tile mode's skip grid: per grid cell the next column of its row that holds anything,
  // and per grid row the first one.
  std::vector<int32_t> imageSkip = std::vector<int32_t>(GridSize * GridSize, 0);
  std::vector<int32_t> imageSkipHead = std::vector<int32_t>(GridSize, 0);
  // Image-tile mode, per image of the system state's image list: the whole image's handle (0 when
  // not loaded), its frame pieces, and the piece size as width x 10,000 + height.
  std::vector<int32_t> imageFirstHandle;
  std::vector<std::vector<int32_t>> imageFrameHandles;
  std::vector<int32_t> imageSizes;
  int32_t scrollX = 0, scrollY = 0;
  // Image-tile mode: the map cell at the window's corner when the skip grid was built, and the
  // window it was built for (first column, first row, column end, row end, grid offsets).
  int32_t skipCornerCode = -1, skipCornerX = -1, skipCornerY = -1;
  std::array<int32_t, 6> skipWindow{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
};

void TileSetImages_Refresh(TileSetImages& images);
void TileSetImages_Load(TileSetImages& images);
int GetAutotileInfo(const TileSetImages& images, int kind, int passValue, int x, int y, int layer, bool flag);
// The record the tile drawing used last; the variable operation+ command asks it.
TileSetImages* CurrentTileSetImages();
void SetCurrentTileSetImages(TileSetImages* images);

// The graph-list entry of one quarter (0 top-left .. 3 bottom-right) of an autotile cell drawn
// with digit d in animation frame f of an image F frames wide.
inline int AutotileQuarterEntry(int quarter, int d, int f, int F) {
  switch (quarter) {
    case 0: return 2 * (f + 2 * F * d) + 1;
    case 1: return 2 * (f + 2 * F * d) + 2;
    case 2: return 2 * (f + F * (2 * d + 1)) + 1;
    default: return 2 * (f + F * (2 * d + 1)) + 2;
  }
}
// Set by the tile-set commands: image-tile mode rebuilds its skip grid on the next frame.
inline bool ImageTileRebuildRequested = true;
