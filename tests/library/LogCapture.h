// For tests that check what the library logs: the log is pointed at a folder of the test's own
// (named after the test, so a death-test child process writes to the same place) and read back.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "VdLog.h"

namespace vdtest {

class LogCapture {
 public:
  LogCapture() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vdlib_" + std::wstring(name.begin(), name.end());
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    saved_ = saved;
    SetCurrentDirectoryW(folder_.c_str());
    VaDed::ResetLogForTesting();
    VaDed::SetLogEnable(1);
  }

  ~LogCapture() {
    VaDed::ResetLogForTesting();
    SetCurrentDirectoryW(saved_.c_str());
    DeleteFileW(Path().c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::wstring Path() const { return folder_ + L"\\Log.txt"; }

  // The whole file as UTF-8 bytes, byte-order mark included; empty when there is none.
  std::string Text() const {
    std::ifstream in(Path().c_str(), std::ios::binary);
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }

  // Starts a fresh file: what the next line writes is all the file holds.
  void Restart() const {
    VaDed::CloseLogFile();
  }

 private:
  std::wstring folder_;
  std::wstring saved_;
};

// Whether a tracked-memory dump in the log lists a live block of `userSize` bytes taken under the
// source name `file`.
inline bool DumpHasBlock(const std::string& log, const char* file, size_t userSize) {
  char size[32];
  std::snprintf(size, sizeof size, "user size:%10d", static_cast<int>(userSize));
  const std::string name = std::string("file:") + file + " ";
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(size) != std::string::npos && line.find(name) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vdtest
