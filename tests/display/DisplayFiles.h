// Files for the presentation tests: a scratch data folder and images written into it, and the
// graphics front end on a software screen.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "Source/Library/Main/VdGraphics.h"

// A 24-bit bottom-up BMP whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
inline std::string BmpBytes(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  // BMP rows are padded to a multiple of four bytes: 3 pixels need 9 bytes and take 12, while 4
  // pixels need 12 and take just 12.
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(stride * height), fileSize = 54 + dataSize;
  std::string b(54, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    // BMP numbers are little-endian, so the lowest byte goes first whatever the host's own order.
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  // A positive height in the header means the bottom row comes first, so the row for y = 0 is
  // appended last.
  for (int y = height - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      // Pixels are stored blue, green, red: 0x336699 becomes the bytes 99 66 33.
      row[static_cast<size_t>(x * 3)] = static_cast<char>(c);
      row[static_cast<size_t>(x * 3 + 1)] = static_cast<char>(c >> 8);
      row[static_cast<size_t>(x * 3 + 2)] = static_cast<char>(c >> 16);
    }
    b += row;
  }
  return b;
}

class DisplayFileTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The process id keeps test programs running side by side out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("vd_display_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    savedData = DataFolderPath;
    savedPrefix = ExeFolder;
    savedScale = ScreenScale;
    // The closing slash is needed because names are joined straight onto this path.
    DataFolderPath = folder.generic_string() + "/";
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(64, 48, 32), 0);
  }
  void TearDown() override {
    VaDed::Gfx_EndSoftwareForTesting();
    DataFolderPath = savedData;
    ExeFolder = savedPrefix;
    ScreenScale = savedScale;
    // With an error code the removal cannot throw, so a file still held open does not stop the
    // rest of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    DisplayTest::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder / std::filesystem::u8path(name);
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps a 0x0A byte from growing into two on Windows. The temporary stream closes
    // at the end of the statement, so the bytes are written out before a test loads the file.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void WriteBmp(const std::string& name, int w, int h, uint32_t colour = 0x336699) {
    Write(name, BmpBytes(w, h, [colour](int, int) { return colour; }));
  }
  static std::pair<int, int> SizeOf(int graph) {
    int w = -1, h = -1;
    VaDed::Gfx_GetGraphSize(graph, &w, &h);
    return {w, h};
  }

  std::filesystem::path folder;

 private:
  std::string savedData, savedPrefix;
  int savedScale = 1;
};
