// Files kept in the source tree beside the tests (small damaged or crafted inputs), found by
// walking up from the test program to the checkout.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vdtest {

// The file's path under tests/ (e.g. "sound/hostile/x.wav"); empty when no checkout is above.
inline std::filesystem::path KeptFixturePath(const std::string& relative) {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / "tests" / std::filesystem::path(relative);
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

inline std::vector<uint8_t> ReadKeptFixture(const std::string& relative) {
  std::ifstream in(KeptFixturePath(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vdtest
