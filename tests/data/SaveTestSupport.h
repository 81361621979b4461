// What the save tests share: a small running game whose databases also lie on disk (a load reads
// them again), the game folder in the test's scratch folder, and a decoder and encoder of save
// files written out again here, so that the layout is checked without the code under test.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "DataFixtures.h"
#include "VariableTestSupport.h"
#include "game/data/BasicGameData.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/GameState.h"
#include "game/data/SaveFile.h"
#include "game/shell/GameRandom.h"
#include "game/shell/KeyReplay.h"

namespace savecodec {

using Seeds = std::array<uint8_t, 3>;

// The classic generator's XOR passes over the body, steps 1, 2 and 5; all-zero seeds leave it plain.
inline void XorBody(std::vector<uint8_t>& file, const Seeds& seeds) {
  if (seeds == Seeds{}) return;
  static constexpr size_t Steps[3] = {1, 2, 5};
  for (size_t pass = 0; pass < 3; ++pass) {
    uint32_t state = seeds[pass];
    for (size_t i = 20; i < file.size(); i += Steps[pass]) {
      state = state * 214013u + 2531011u;
      file[i] ^= static_cast<uint8_t>(((state >> 16) & 0x7FFF) >> 12);
    }
  }
}

inline uint8_t Sum(const std::vector<uint8_t>& bytes, size_t from) {
  uint8_t sum = 0;
  for (size_t i = from; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

struct Decoded {
  Seeds seeds{};
  uint8_t check = 0;
  std::vector<uint8_t> header;  // bytes 0-19 as stored
  std::vector<uint8_t> body;    // bytes from 20 on, unscrambled
};

inline Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  d.seeds = {file.at(0), file.at(3), file.at(9)};
  d.check = file.at(2);
  std::vector<uint8_t> copy = file;
  XorBody(copy, d.seeds);
  d.header.assign(copy.begin(), copy.begin() + 20);
  d.body.assign(copy.begin() + 20, copy.end());
  return d;
}

// A file of the body with the check byte of its bytes (or the one given), scrambled with the seeds.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& body, const Seeds& seeds = {0x31, 0xC4, 0x5E},
                                   bool utf8 = true, std::optional<uint8_t> check = {}) {
  std::vector<uint8_t> file(20, 0xEE);
  file[0] = seeds[0];
  file[3] = seeds[1];
  file[9] = seeds[2];
  file[6] = utf8 ? 'U' : 0;
  file[8] = 0;
  file.insert(file.end(), body.begin(), body.end());
  file[2] = check.value_or(Sum(file, 20));
  XorBody(file, seeds);
  return file;
}

// A little-endian body builder.
struct Body {
  std::vector<uint8_t> out;
  Body& Byte(uint8_t v) {
    out.push_back(v);
    return *this;
  }
  Body& Short(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
    return *this;
  }
  Body& Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(u >> s));
    return *this;
  }
  Body& Raw(const std::string& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Body& Text(const std::string& bytes) { return Int(static_cast<int32_t>(bytes.size() + 1)).Raw(bytes).Byte(0); }
  Body& Append(const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
    return *this;
  }
};

// The variable section of a store, in the order the format gives it.
inline std::vector<uint8_t> VariableSection(const VariableStore& s, uint32_t seed) {
  Body b;
  b.Int(static_cast<int32_t>(seed));
  b.Int(static_cast<int32_t>(s.mapSelfVariables.size()));
  for (const auto& events : s.mapSelfVariables) {
    b.Int(static_cast<int32_t>(events.size()));
    for (const auto& values : events) {
      b.Byte(static_cast<uint8_t>(values.size()));
      for (int32_t v : values) b.Int(v);
    }
  }
  b.Int(static_cast<int32_t>(s.numberSets.size()));
  for (const auto& set : s.numberSets) {
    b.Int(static_cast<int32_t>(set.size()));
    for (int32_t v : set) b.Int(v);
  }
  b.Int(static_cast<int32_t>(s.stringVariables.size()));
  for (const std::string& t : s.stringVariables) b.Text(t);
  b.Int(static_cast<int32_t>(s.commonSelfNumbers.size()));
  for (const auto& numbers : s.commonSelfNumbers) {
    b.Byte(static_cast<uint8_t>(numbers.size()));
    for (int32_t v : numbers) b.Int(v);
  }
  b.Int(static_cast<int32_t>(s.commonSelfTexts.size()));
  for (const auto& texts : s.commonSelfTexts) {
    b.Byte(static_cast<uint8_t>(texts.size()));
    for (const std::string& t : texts) b.Text(t);
  }
  return b.out;
}

}  // namespace savecodec

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The running game of VariableTest, with its databases written to the game folder and read from
// there, the live objects fresh, the save cache empty and the header seeded by a fixed time.
class SaveGameTest : public VariableTest {
 protected:
  static constexpr const char* Title = "Test Quest";
  static constexpr uint32_t FixedTime = 1700000000;

  void SetUp() override {
    VariableTest::SetUp();
    // A save makes the game folder the current folder.
    saved.currentFolder = std::filesystem::current_path();
    saved.exeFolder = ExeFolder;
    saved.basic = GameBasicData;
    saved.system = LiveSystemState();
    saved.store = LiveVariableStore();
    saved.replay = LiveInputReplay();
    saved.replayRunning = ReplayRunning;
    saved.replayEnded = ReplayEnded;
    saved.fieldKinds = VariantDbFieldKinds;
    saved.fieldDefaults = VariantDbFieldDefaults;
    saved.loadedCounts = VariantDbLoadedCounts;
    saved.english = UseEnglishInterface;
    saved.bundle = std::move(SaveCache());
    SaveCache() = GameStateBundle();

    // Files a previous run left (moved-aside saves above all) would change the names found.
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolderPath())) std::filesystem::remove_all(entry.path());
    ExeFolder = ScratchFolderPath();
    GameBasicData.texts[TextTitle] = Title;
    ReplayRunning = ReplayEnded = 0;
    WriteDatabaseFiles();
    LoadDatabases(false);
    SetupDatabaseAliases();
    LiveSystemState() = SystemState();
    LiveVariableStore() = VariableStore();
    LiveVariableStore().owner = &LiveSystemState();
    LiveInputReplay() = InputReplay();
    SetSaveFilePlatform(FixedClock());
  }

  void TearDown() override {
    SetSaveFilePlatform({});
    SetSaveSectionHooks({});
    SaveCache() = std::move(saved.bundle);
    ExeFolder = saved.exeFolder;
    GameBasicData = saved.basic;
    LiveSystemState() = saved.system;
    LiveVariableStore() = saved.store;
    LiveVariableStore().owner = &LiveSystemState();
    LiveInputReplay() = saved.replay;
    ReplayRunning = saved.replayRunning;
    ReplayEnded = saved.replayEnded;
    VariantDbFieldKinds = saved.fieldKinds;
    VariantDbFieldDefaults = saved.fieldDefaults;
    VariantDbLoadedCounts = saved.loadedCounts;
    UseEnglishInterface = saved.english;
    std::filesystem::current_path(saved.currentFolder);
    VariableTest::TearDown();
  }

  // The platform with the header's clock fixed, everything else as it is.
  static SaveFilePlatform FixedClock() {
    SaveFilePlatform platform;
    platform.timeSeconds = [] { return FixedTime; };
    return platform;
  }

  // The databases of VariableTest as files: type 1 of each holds cells, the System DB sizes the
  // normal variables (100 unless given) and spare sets 3 (10) and 4 (5). A grown Variant DB is the
  // same game after its author gave type 1 a fourth field (a number, default 9) and added a type 2;
  // a game without variant types defines none.
  static void WriteDatabaseFiles(bool variantGrown = false, bool withoutVariantTypes = false, int normalVariables = 100) {
    std::filesystem::create_directories(ScratchFolderPath() + "BasicData");
    auto cells = [] {
      fixture::DatabaseType t;
      t.name = "cells";
      t.NumberField("n0", 7).TextField("t").NumberField("n1", 77);
      for (int d = 0; d < 10; ++d) t.Entry("d" + std::to_string(d), {100 * d + 1, 100 * d + 3}, {"cell " + std::to_string(d)});
      return t;
    };
    auto empty = [] {
      fixture::DatabaseType t;
      t.name = "empty";
      return t;
    };
    auto sized = [](int entries) {
      fixture::DatabaseType t;
      t.name = "sized";
      t.NumberField("v");
      for (int d = 0; d < entries; ++d) t.Entry("", {0}, {});
      return t;
    };
    fixture::DatabaseFiles user, variant, system;
    user.types = variant.types = {empty(), cells()};
    if (variantGrown) {
      fixture::DatabaseType& grown = variant.types[1];
      grown.NumberField("n2", 9);
      for (auto& numbers : grown.numbers) numbers.push_back(-1);
      variant.types.push_back(sized(2));
    }
    if (withoutVariantTypes) variant.types.clear();
    system.types = {empty(), cells()};
    for (int32_t type = 2; type < 24; ++type)
      system.types.push_back(type == 14 ? sized(normalVariables) : type == 17 ? sized(10) : type == 18 ? sized(5) : type >= 14 ? sized(0) : empty());
    for (const auto& [base, files] : {std::pair{"BasicData/SysDataBase", &system}, {"BasicData/DataBase", &user}, {"BasicData/CDataBase", &variant}}) {
      WriteScratchFile(std::string(base) + ".dat", fixture::BuildDatabaseDat(*files));
      WriteScratchFile(std::string(base) + ".project", fixture::BuildDatabaseProject(*files));
    }
  }

  // A running game with something in every part of the variable section.
  static void FillLiveGame() {
    VariableStore& s = LiveVariableStore();
    s.numberSets[0][5] = 55;
    s.numberSets[3][2] = -7;
    s.stringVariables = {"alpha", "", "\xCE\xB3 text"};
    s.mapSelfVariables.resize(4);
    s.mapSelfVariables[3].resize(2);
    s.mapSelfVariables[3][1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.commonSelfNumbers[1][7] = 77;
    s.commonSelfTexts[2][0] = "self text";
    LiveSystemState().playTimeSeconds = 1234;
    *VariantDB.NumberSlot(1, 2, 0) = 4242;
    VariantDB.WriteString(1, 2, 1, "changed");
    GameRandom(GameRandomSeed, 123456);
  }

  static std::string SlotPath(int slot) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.2d", slot);
    return ScratchFolderPath() + "Save/SaveData" + digits + ".sav";
  }

  struct {
    std::filesystem::path currentFolder;
    std::string exeFolder;
    BasicGameData basic;
    SystemState system;
    VariableStore store;
    InputReplay replay;
    uint8_t replayRunning = 0, replayEnded = 0;
    std::vector<std::vector<uint8_t>> fieldKinds;
    std::vector<std::vector<int32_t>> fieldDefaults;
    std::vector<int32_t> loadedCounts;
    int english = 0;
    GameStateBundle bundle;
  } saved;
};
