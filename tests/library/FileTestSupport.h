// Helpers of the file and archive tests: a private temporary folder that is also the current
// directory while a test runs, and files written into it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/archive-tool/ArchiveWriter.h"

namespace file_test {

using Bytes = std::vector<uint8_t>;

// Empties the folder depth first, since RemoveDirectoryW removes only an empty one. Failed
// deletions are ignored, so an open file leaves its folders behind.
inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same folder again or climb into its
      // parent.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart, the counter the tests within one
    // process.
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(temp, MAX_PATH, full, nullptr);
    folder_ = std::wstring(full) + L"vdfile_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    saved_ = saved;
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  }
  void TearDown() override {
    // Must come before the removal: Windows does not remove a directory that is a process's
    // current one.
    SetCurrentDirectoryW(saved_.c_str());
    RemoveTree(folder_);
  }

  std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

  void Write(const std::wstring& name, const Bytes& bytes) const {
    const std::wstring path = Path(name);
    // Starts past the separator after folder_ and creates each parent in turn: for "a\b\c.bin"
    // first "a", then "a\b". A folder that already exists just makes the call fail.
    for (size_t i = folder_.size() + 1; i < path.size(); ++i)
      if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

  std::wstring folder_;
  std::wstring saved_;
};

inline std::string Narrow(const std::wstring& w) {
  // The count includes the terminator: U+8868 gives n = 4 and a string of 3 bytes, whose own
  // terminator takes the fourth.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace file_test
