// What the sound manager tests share: a fake of the library's sound calls that records them and
// keeps per-handle state, a System DB with the three sound lists, a data folder of sound files on
// disk, and the globals the manager reads, put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/display/SoundManager.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"

struct FakeSound {
  std::vector<std::string> calls;
  std::map<int, int> volume, frequency, playing;
  std::map<int, int64_t> loopPointSample, loopPointMs, loopEnd, position;
  std::vector<int> deleted;
  int nextHandle = 1001;
  int loads = 0;
  bool failLoads = false;
  bool failDuplicates = false;

  void Install();
  // Calls whose text starts with the prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const;
};

// One entry of a sound list: file name, volume, tempo, loop point (or key shift).
struct SoundRow {
  std::string name;
  int32_t volume = 0, tempo = 0, loop = 0;
};

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fills System DB type kind + 1 with the rows and ten empty file slots, and sets the run
  // state's list count.
  void SetList(int kind, const std::vector<SoundRow>& rows, int slots = 10);
  // Writes a file under the data folder.
  void WriteDataFile(const std::string& name, const std::string& bytes);
  void Update(int times = 1) {
    for (int i = 0; i < times; ++i) TheSoundManager.UpdateSoundFades();
  }
  SoundManager& Manager() { return TheSoundManager; }
  static std::string OggWithTags(const std::string& tags);

  FakeSound fake;
  std::vector<std::vector<std::string>> errors;
  std::filesystem::path folder;

 private:
  Database savedSystemDB;
  std::string savedExe, savedName, savedPath;
  int savedSetting = 3, savedDivider = 1;
  int16_t savedVersion = 0;
  int savedInterface = 0;
};
