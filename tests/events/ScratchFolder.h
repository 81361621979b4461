// A fresh folder for one test, named for the test and entered while it runs; the folder it left
// is current again, and the scratch folder gone, when the test ends.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace ev {

class ScratchFolder {
 public:
  // The folder entered is root / inner (root itself when inner is empty).
  void Enter(const std::string& inner = "") {
    outer_ = std::filesystem::current_path();
    root_ = outer_ / ("scratch_" + std::to_string(GetCurrentProcessId()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / inner);
    std::filesystem::current_path(root_ / inner);
  }
  void Leave() {
    if (outer_.empty()) return;
    std::filesystem::current_path(outer_);
    std::filesystem::remove_all(root_);
    outer_.clear();
  }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path outer_, root_;
};

}  // namespace ev
