/*
 * Builds a Game.dat image in memory and handles the scratch files of the tests. Build appends the
 * parts in file order and takes counts and offsets from the contents unless an override is set, so
 * a test can make a file that lies about itself. The closing offset is patched in late, and the
 * scrambling comes last, over finished bytes. WriteScratchFile puts its files in a folder named
 * after the running test.
 */
#include <gtest/gtest.h>
#include "GameDatBuilder.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

GameDatBuilder::GameDatBuilder()
    : options{32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0,
              1,  1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 0},
      texts(13),
      numbers{0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 311, 0, 0, 0} {
  texts[0] = "Test Game";
}

void AppendInt(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendShort(std::vector<uint8_t>& out, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendText(std::vector<uint8_t>& out, const std::string& bytes) {
  // The length counts the closing zero, so an empty text takes five bytes: 1, 0, 0, 0 and the
  // zero.
  AppendInt(out, static_cast<int32_t>(bytes.size() + 1));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.push_back(0);
}

std::vector<uint8_t> GameDatBuilder::Build() const {
  std::vector<uint8_t> out(10, 0);
  if (plain) {
    out[1] = 'Z';
    out[4] = 'I';
    out[5] = 'R';
    out[7] = 'N';
    out[8] = 'M';
  } else {
    out[0] = seeds[0];
    out[8] = seeds[1];
    out[6] = seeds[2];
  }
  if (utf8) out[9] = 'U';

  AppendInt(out, optionCount.value_or(static_cast<int32_t>(options.size())));
  for (int8_t b : options) out.push_back(static_cast<uint8_t>(b));
  AppendInt(out, textCount.value_or(static_cast<int32_t>(texts.size())));
  for (const std::string& text : texts) AppendText(out, text);

  // The closing byte's place is known only after the tables are written, so zeros hold the field
  // until the loop near the end fills it.
  const size_t closingField = out.size();
  AppendInt(out, 0);
  AppendInt(out, tableLength);
  AppendInt(out, numberCount.value_or(static_cast<int32_t>(numbers.size())));
  for (int16_t n : numbers) AppendShort(out, n);

  // The two offsets take eight bytes themselves, so the first table starts that far on; the second
  // follows after two bytes an entry. With a length of 2 the tables hold 0, 1 and 2, 3.
  const auto table1 = static_cast<int32_t>(out.size() + 8);
  const int32_t table2 = table1 + tableLength * 2;
  AppendInt(out, tableOffset1.value_or(table1));
  AppendInt(out, tableOffset2.value_or(table2));
  for (int32_t i = 0; i < tableLength * 2; ++i) AppendShort(out, static_cast<int16_t>(i));

  const auto closing = static_cast<int32_t>(out.size());
  out.push_back(closingByte);
  const int32_t closingValue = closingOffset.value_or(closing);
  for (int i = 0; i < 4; ++i) out[closingField + i] = static_cast<uint8_t>(static_cast<uint32_t>(closingValue) >> (8 * i));

  // Scrambling starts at byte 10, so the header with the seeds stays readable, and it must come
  // after the offset is patched.
  if (!plain) {
    uint8_t unused = 0;
    UnscrambleAndCheck(out, 10, static_cast<int32_t>(out.size()), 3, seeds, 0, unused);
  }
  return out;
}

namespace VD_UNITY_ID {

// One folder per test: ctest runs the tests of this program side by side, and a death test's
// child process must find the files its parent wrote.
fs::path ScratchFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-tests";
  // Taken once: a save makes the game folder (a scratch folder) the current folder.
  static const fs::path start = fs::current_path();
  fs::path folder = start / "data_tests_scratch" / name;
  fs::create_directories(folder);
  return folder;
}

}  // namespace
using namespace VD_UNITY_ID;

std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path path = ScratchFolder() / name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.generic_string();
}

std::string ScratchFolderPath() { return ScratchFolder().generic_string() + "/"; }

bool ScratchFileExists(const std::string& path) { return fs::exists(fs::path(path)); }

void RemoveScratchFile(const std::string& path) {
  std::error_code ignored;
  // The error code form does not throw, so removing a file that is not there does not fail a test.
  fs::remove(fs::path(path), ignored);
}
