// Movies written by the test (tools/movie-writer) and the library pieces that play them: the
// Theora decoder over a memory stream, and movie graphs on a software screen.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "Source/Library/Main/VdMovie.h"
#include "Source/Library/Main/VdSystem.h"
#include "Source/Library/Main/VdTheora.h"
#include "tools/movie-writer/MovieWriter.h"

namespace movietest {

using moviewriter::FrameLuma;
using moviewriter::MoviePlan;
using moviewriter::WriteTheoraMovie;

// The grey a flat Y with neutral chroma becomes: the 14-bit integer form of the conversion.
inline int GreyOf(int luma) {
  const int v = (19070 * (luma - 16)) >> 14;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The encoder is lossy even on flat pictures: a few steps either way.
constexpr int kGreyTolerance = 3;

// A decoder over a memory stream that outlives it.
struct MemoryDecoder {
  std::vector<uint8_t> bytes;
  VaDed::MemStream* stream = nullptr;
  VaDed::TheoraDecoder* decoder = nullptr;

  explicit MemoryDecoder(std::vector<uint8_t> movie) : bytes(std::move(movie)) {
    stream = VaDed::MemStreamOpen(bytes.data(), bytes.size());
    decoder = VaDed::OpenTheoraDecoder(VaDed::GetMemStreamOps(), stream, 20, 1, 1, 0);
  }
  ~MemoryDecoder() {
    VaDed::CloseTheoraDecoder(decoder);
    VaDed::MemStreamClose(stream);
  }
  // Grey of pixel (x, y) of the shown frame's image.
  int ShownGrey(int x = 4, int y = 4) {
    const VaDed::BASEIMAGE* image = VaDed::GetTheoraFrameImage(decoder);
    return static_cast<const uint8_t*>(image->pixels)[static_cast<size_t>(y) * image->pitch + x * 4 + 1];
  }
};

// A software screen with the movie module, and a scratch folder for movie files.
class MovieGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VaDed::InitBaseImageModule();
    VaDed::InitMovieModule();
  }
  static void TearDownTestSuite() { VaDed::TermMovieModule(); }
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("vd_movie_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(64, 48, 32), 0);
  }
  void TearDown() override {
    VaDed::Gfx_EndSoftwareForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  int LoadMovie(const MoviePlan& plan, const std::string& name = "movie.ogv") {
    return VaDed::Gfx_LoadGraphFile(WriteFile(name, WriteTheoraMovie(plan)).c_str(), 0);
  }
  static int MovieOf(int graph) {
    int movie = -1;
    VaDed::GraphEntry* entry = VaDed::Gfx_FindGraphEntry(graph, 0);
    if (entry && entry->origImage) movie = entry->origImage->movie;
    return movie;
  }
  // Draws the graph at the top-left of the screen and reads the green of pixel (4, 4).
  static int DrawnGrey(int graph) {
    VaDed::Gfx_DrawGraphAt(0, 0, graph, 0);
    return (VaDed::Gfx_ReadPixel(4, 4) >> 8) & 0xFF;
  }
  // Puts the movie's clock at `us` microseconds of play, as if the last step had just been taken.
  static void SetClock(int graph, int64_t us) {
    VaDed::MovieHandleRecord* m = VaDed::GetMovieRecord(MovieOf(graph));
    m->ElapsedUs = us;
    m->ClockStamp = static_cast<int64_t>(VaDed::GetMicrosecondCount());
  }
  std::filesystem::path folder;
};

}  // namespace movietest
