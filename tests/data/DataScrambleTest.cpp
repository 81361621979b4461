/*
 * Checks how data files are scrambled, summed and set aside when damaged. Random values seeded
 * from three header bytes are XORed into the low three bits of the body, so the same call both
 * scrambles and restores. A check byte holds the sum of the plain bytes: writers fill it, readers
 * compare it, and three zero seeds turn all of this off. On a mismatch the file is renamed, a
 * report is shown and the program ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "GameDatBuilder.h"
#include "game/data/DataFileHeader.h"
#include "game/data/DataReports.h"
#include "game/data/DataScramble.h"
#include "game/shell/TextConvert.h"

namespace VD_UNITY_ID {

TEST(ClassicRandomTest, ReproducesTheRunTimeSequence) {
  struct Case {
    uint32_t seed;
    std::vector<int> first;
  };
  // The rows match what the Microsoft C run-time's rand returns after srand with the same seed.
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238, 2437, 8855}},
      {255, {871, 28819, 21850, 10966, 17631}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308}},
  };
  for (const Case& c : cases) {
    ClassicRandom random(c.seed);
    std::vector<int> got;
    for (size_t i = 0; i < c.first.size(); ++i) got.push_back(random.Next());
    EXPECT_EQ(got, c.first) << "seed " << c.seed;
  }
}

TEST(UnscrambleTest, PassesStepOneTwoAndFiveFromTheStart) {
  // Expected bytes computed apart from this code, from the generator alone.
  std::vector<uint8_t> bytes(15, 0);
  bytes[0] = bytes[1] = bytes[2] = 0x10;
  uint8_t check = 0;
  // The range runs from 3 up to but not including 15, and each pass counts its steps from 3, so
  // the three 0x10 bytes stay. Position 4 is reached by the first pass only and gets 4; position 5
  // is reached by the first two, which turns the 1 of the single-pass run below into 6.
  ASSERT_TRUE(UnscrambleAndCheck(bytes, 3, 15, 3, {1, 2, 3}, 0, check));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{16, 16, 16, 0, 4, 6, 6, 1, 2, 6, 7, 1, 5, 7, 6}));

  std::vector<uint8_t> one(5, 0);
  UnscrambleAndCheck(one, 0, 5, 1, {1, 0, 0}, 0, check);
  // Each value is a generator output shifted right by 12, which leaves 0 to 7: for seed 1, 18467
  // >> 12 = 4 and 26500 >> 12 = 6.
  EXPECT_EQ(one, (std::vector<uint8_t>{0, 4, 1, 6, 4}));
}

TEST(UnscrambleTest, RoundTripRestoresTheBytesAndTouchesOnlyTheLowThreeBits) {
  std::vector<uint8_t> original(300);
  std::iota(original.begin(), original.end(), uint8_t{0});
  const ScrambleSeeds seedSets[] = {{1, 2, 3}, {0xFF, 0x80, 0x7F}, {0, 0, 9}, {0x5A, 0, 0}};
  for (const ScrambleSeeds& seeds : seedSets) {
    std::vector<uint8_t> bytes = original;
    uint8_t check = 0;
    UnscrambleAndCheck(bytes, 10, 297, 3, seeds, 0, check);
    EXPECT_NE(bytes, original);
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i] & ~7, original[i] & ~7) << i;
      if (i < 10 || i >= 297) {
        ASSERT_EQ(bytes[i], original[i]) << i;
      }
    }
    UnscrambleAndCheck(bytes, 10, 297, 3, seeds, 0, check);
    EXPECT_EQ(bytes, original);
  }
}

TEST(UnscrambleTest, AllZeroSeedsNeitherChangeNorCheck) {
  std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  uint8_t check = 0x77;  // wrong on purpose
  // The bytes sum to 15, so a compare would fail here and the writer's mode below would replace
  // 0x77; neither happens.
  EXPECT_TRUE(UnscrambleAndCheck(bytes, 0, 5, 3, {0, 0, 0}, 1, check));
  EXPECT_TRUE(UnscrambleAndCheck(bytes, 0, 5, 3, {0, 0, 0}, -1, check));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(check, 0x77);
}

TEST(UnscrambleTest, WriterCheckByteIsTheSumOfThePlainBytesAndTheReaderTestsIt) {
  std::vector<uint8_t> plain(64);
  std::iota(plain.begin(), plain.end(), uint8_t{200});
  std::vector<uint8_t> bytes = plain;
  uint8_t check = 0;
  // Mode -1 sums the bytes before changing them; mode 1 below sums them after restoring, so both
  // see the plain bytes.
  ASSERT_TRUE(UnscrambleAndCheck(bytes, 4, 64, 3, {7, 8, 9}, -1, check));
  EXPECT_EQ(check, DataChecksum(plain, 4, 64));
  EXPECT_NE(bytes, plain);

  std::vector<uint8_t> copy = bytes;
  EXPECT_TRUE(UnscrambleAndCheck(copy, 4, 64, 3, {7, 8, 9}, 1, check));
  EXPECT_EQ(copy, plain);

  bytes[30] ^= 0x40;  // damage outside the bits the scramble touches
  EXPECT_FALSE(UnscrambleAndCheck(bytes, 4, 64, 3, {7, 8, 9}, 1, check));
}

// A file of the check-byte kinds, body as given, scrambled or plain.
std::vector<uint8_t> CheckedFile(const std::vector<uint8_t>& body, bool plain, const ScrambleSeeds& seeds) {
  // The header takes ten bytes: seeds at 0, 3 and 9, the check byte at 2, and in a plain file five
  // marker letters between them. The body starts at 10, so storing the check byte last does not
  // alter the sum it holds.
  std::vector<uint8_t> file(10 + body.size(), 0);
  std::copy(body.begin(), body.end(), file.begin() + 10);
  file[0] = seeds[0];
  file[3] = seeds[1];
  file[9] = seeds[2];
  if (plain) {
    file[1] = 'Z';
    file[4] = 'I';
    file[5] = 'R';
    file[7] = 'N';
    file[8] = 'C';
  }
  uint8_t check = 0;
  // Zero passes leave a plain body unchanged, yet the sum is still taken if a seed is set.
  UnscrambleAndCheck(file, 10, static_cast<int32_t>(file.size()), plain ? 0 : 3, seeds, -1, check);
  file[2] = check;
  return file;
}

class DataFileChecksumTest : public ::testing::Test {
 protected:
  // Reads the file as a loader does and "parses" the first parsed bytes of its body.
  bool ReadAndCheck(std::vector<uint8_t> file, int32_t parsed) {
    buffer.Assign(std::move(file));
    EXPECT_TRUE(BeginDataFileBody(buffer, DataFileHeaders::CommonEvents, "x"));
    // The cursor after these reads marks the end of the summed range, so they must come between
    // opening the body and the checksum test.
    for (int32_t i = 0; i < parsed; ++i) buffer.ReadDataByte();
    return DataFileBodyChecksumMatches(buffer, DataFileHeaders::CommonEvents);
  }
  DataReadBuffer buffer;
};

TEST_F(DataFileChecksumTest, CoversTheBodyUpToTheLastByteParsed) {
  const std::vector<uint8_t> body{1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> file = CheckedFile(body, false, {3, 4, 5});
  file[2] = 1 + 2 + 3 + 4;  // covers the four bytes the parser takes; what follows may hold anything
  EXPECT_TRUE(ReadAndCheck(file, 4));
  EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin() + 10, buffer.Bytes().end()), body);
  EXPECT_FALSE(ReadAndCheck(file, 6));
}

TEST_F(DataFileChecksumTest, PlainFileWithSeedsIsStillCheckedAndZeroSeedsAreNot) {
  const std::vector<uint8_t> body{10, 20, 30};
  std::vector<uint8_t> file = CheckedFile(body, true, {1, 0, 0});
  EXPECT_TRUE(ReadAndCheck(file, 3));
  // The stored sum is 10 + 20 + 30 = 60; the changed byte makes it 61.
  file[11] = 21;
  EXPECT_FALSE(ReadAndCheck(file, 3));

  std::vector<uint8_t> unchecked = CheckedFile(body, true, {0, 0, 0});
  unchecked[2] = 0x99;
  EXPECT_TRUE(ReadAndCheck(unchecked, 3));
}

TEST(DamagedFileTest, MovesTheFileToTheFirstFreeBrokenName) {
  const std::string path = WriteScratchFile("damaged.dat", {1, 2, 3});
  RemoveScratchFile(path + ".broken");
  RemoveScratchFile(path + ".brokenx");
  RemoveScratchFile(path + ".brokenxx");
  WriteScratchFile("damaged.dat.broken", {9});
  WriteScratchFile("damaged.dat.brokenx", {9});

  EXPECT_EQ(MoveDamagedFile(path), path + ".brokenxx");
  EXPECT_FALSE(ScratchFileExists(path));
  EXPECT_TRUE(ScratchFileExists(path + ".brokenxx"));

  // A file that is not there cannot be moved: the search gives up instead of running on.
  EXPECT_EQ(MoveDamagedFile(path), "");
  for (const char* suffix : {".broken", ".brokenx", ".brokenxx"}) RemoveScratchFile(path + suffix);
}

TEST(DamagedFileDeathTest, ChecksumMismatchMovesTheFileAsideAndExitsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = WriteScratchFile("exit.dat", {1, 2, 3});
  RemoveScratchFile(path + ".broken");
  std::vector<uint8_t> bytes{1, 2, 3};
  // Restoring turns the bytes into 1, 6, 5, whose sum 12 differs from this 0.
  uint8_t wrong = 0;
  // The exiting code runs in a child process, so the window callback writes to stderr, where the
  // pattern is matched, and the parent checks the move by the file on disk.
  EXPECT_EXIT(
      {
        SetDataErrorWindow([](const std::string& line1, const std::string&, const std::string&) {
          std::fprintf(stderr, "shown: %s\n", line1.c_str());
        });
        UnscrambleDataFile(bytes, 0, 3, 3, {1, 2, 3}, 1, wrong, path);
      },
      ::testing::ExitedWithCode(1), "shown: .*exit\\.dat");
  EXPECT_TRUE(ScratchFileExists(path + ".broken"));
  RemoveScratchFile(path + ".broken");
}

}  // namespace
