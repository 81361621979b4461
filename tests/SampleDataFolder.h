// The sample game's data folder, found above the test program; empty when it is not there.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

inline std::string SampleDataFolder() {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / "sample" / "Data";
    if (std::filesystem::exists(candidate / "BasicData" / "Game.dat")) {
      const std::u8string text = candidate.generic_u8string();
      return std::string(text.begin(), text.end()) + "/";
    }
  }
  return {};
}
