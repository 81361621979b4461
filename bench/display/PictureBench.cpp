// Frames per second of the numbered pictures on a 640 x 480 software screen: 10,000 pictures of
// 32 x 32 patterns, alpha-blended, updated and drawn each frame. The anchor makes the same 10,000
// draw calls straight to the graphics front end, so the ratio is what the pictures' own upkeep
// costs. The MB/s column reads as millions of pictures a second.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/display/Picture.h"
#include "game/display/PictureImage.h"
#include "game/shell/ShellGlobals.h"

namespace {

constexpr int kPictures = 10000, kWidth = 640, kHeight = 480, kCell = 32;

// A 64 x 64 24-bit BMP of four 32 x 32 cells.
void WriteSheet(const std::string& path) {
  const int w = 64, h = 64, row = w * 3;
  std::vector<unsigned char> b(54 + static_cast<size_t>(row * h), 0);
  auto put = [&b](size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<unsigned>(b.size()));
  put(10, 54), put(14, 40), put(18, w), put(22, h);
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &b[54 + static_cast<size_t>(y * row + x * 3)];
      p[0] = static_cast<unsigned char>(40 + x * 3), p[1] = static_cast<unsigned char>(90 + y * 2);
      p[2] = static_cast<unsigned char>((x / kCell + y / kCell) * 70 + 30);
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

struct Scene {
  std::vector<int> patterns;
  std::vector<std::pair<int, int>> places;
};

// The software screen and the 10,000 pictures, made once.
Scene& Setup() {
  static Scene* scene = [] {
    auto* s = new Scene;
    VaDed::Gfx_StartSoftwareForTesting(kWidth, kHeight, 32);
    FrameDivisor = 1, ScreenScale = 1, ScreenWidth = kWidth, ScreenHeight = kHeight;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vd-picture-bench";
    std::filesystem::create_directories(folder);
    DataFolderPath = folder.string() + "/";
    WriteSheet(DataFolderPath + "cells.bmp");
    for (int i = 0; i < kPictures; ++i) {
      const int x = (i * 37) % (kWidth - kCell), y = (i * 53) % (kHeight - kCell);
      Picture& p = PictureList_InsertAt(LivePictures, i, i);
      SetupPicture(p, 2, 2, x, y, 1 + i % 4, 128, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, 0, "cells.bmp");
      s->places.emplace_back(x, y);
      s->patterns.push_back(p.patternGraphs.at(static_cast<size_t>(i % 4)));
    }
    PictureList_Reindex(LivePictures);
    UpdateAllPictures();
    return s;
  }();
  return *scene;
}

BENCHMARK_CASE_ANCHORED("pictures: update and draw 10,000 32x32 alpha", 5, kPictures,
                        "pictures anchor: 10,000 draws to the front end") {
  Setup();
  UpdateAllPictures();
  DrawPictureRange(0);
}

ANCHOR_CASE("pictures anchor: 10,000 draws to the front end", 5, kPictures) {
  Scene& s = Setup();
  VaDed::Gfx_SetBlendMode(1, 128);
  for (size_t i = 0; i < s.places.size(); ++i) {
    const auto [x, y] = s.places[i];
    VaDed::Gfx_DrawGraphStretched(x, y, x + kCell, y + kCell, s.patterns[i], 1);
  }
  VaDed::Gfx_SetBlendMode(0, 255);
}

}  // namespace
// Where the time goes: the update alone, and the drawn geometry without the draw calls.
namespace {
BENCHMARK_CASE("pictures probe: update only", 5, kPictures) {
  Setup();
  UpdateAllPictures();
}
BENCHMARK_CASE("pictures probe: geometry only", 5, kPictures) {
  Setup();
  for (Picture& p : LivePictures.pictures) DrawPicture(p, 0);
}
}  // namespace
