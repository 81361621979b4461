/*
 * Builds tile set files with the fixture builder, loads them back and checks the list that
 * results, for the current layout and for versions 1 to 3. Record numbers the contents, Load takes
 * them through a scratch file into the fixture's list, and the tests look up where the numbers
 * landed. Failures show in the return value, 0 or 1, and in the message boxes collected in boxes;
 * a bad checksum ends the process, so that case runs as a death test.
 */
#include <gtest/gtest.h>

#include "DataFixtures.h"
#include "DataTestSupport.h"
#include "game/data/TileSet.h"

namespace VD_UNITY_ID {

class TileSetTest : public DataReportTest {
 protected:
  // The list and buffer are members, so a later Load in the same test reuses what the earlier one
  // left in them.
  int Load(const fixture::TileSetFile& f) {
    const std::string path = WriteScratchFile("TileSetData.dat", fixture::BuildTileSetFile(f));
    const int result = LoadTileSetFileFrom(list, buffer, path);
    RemoveScratchFile(path);
    return result;
  }
  TileSetList list;
  DataReadBuffer buffer;
};

// Numbers the contents so that a moved entry can be recognised: tag i is 100 + i and passability i
// is firstPass + i.
fixture::TileSetRecord Record(size_t images, size_t chips, uint32_t firstPass) {
  fixture::TileSetRecord r;
  r.name = "Town";
  for (size_t i = 0; i < images; ++i) r.images.push_back("image" + std::to_string(i));
  for (size_t i = 0; i < chips; ++i) {
    r.tags.push_back(static_cast<uint8_t>(100 + i));
    r.passability.push_back(firstPass + static_cast<uint32_t>(i));
  }
  return r;
}

TEST_F(TileSetTest, VersionFourIsReadAsItStands) {
  for (bool plain : {false, true}) {
    fixture::TileSetFile f;
    f.form.plain = plain;
    // Values from 0x10000 up need more than 16 bits, so a read by words would lose them. The
    // second set's three tags stay three: version 4 pads nothing.
    f.sets = {Record(32, 40, 0x10000), Record(32, 3, 7)};
    ASSERT_EQ(Load(f), 1);
    EXPECT_EQ(TileSetFileVersion, 4);
    ASSERT_EQ(list.sets.size(), 2u);
    const TileSet& set = list.sets[0];
    EXPECT_EQ(set.name, "Town");
    EXPECT_EQ(set.imageNames[0], "image0");
    EXPECT_EQ(set.imageNames[31], "image31");
    // The UTF-16 forms of the names are members of their own, which the loader leaves empty.
    EXPECT_EQ(set.wideName, L"");
    EXPECT_EQ(set.wideImageNames[0], L"");
    ASSERT_EQ(set.tags.size(), 40u);
    EXPECT_EQ(set.tags[39], 139);
    ASSERT_EQ(set.passability.size(), 40u);
    EXPECT_EQ(set.passability[39], 0x10000u + 39);
    EXPECT_EQ(list.sets[1].tags.size(), 3u);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TileSetTest, VersionOneIsWidenedToTheCurrentLayout) {
  fixture::TileSetFile f;
  f.version = 1;
  fixture::TileSetRecord r = Record(8, 16, 0);
  // The pattern repeats after four, so position 8 holds 0x10 again. The widening puts 24 zeros in
  // at position 8: old 8 becomes 32 and reads as 0x10 | 0x200 = 0x210, and old 9 becomes 33.
  for (size_t i = 0; i < 16; ++i) r.passability[i] = i % 4 == 0 ? 0x10 : i % 4 == 1 ? 0x100 : i % 4 == 2 ? 0x01 : 0x00;
  r.images.push_back("beyond version 1");  // not written for version 1
  f.sets = {r};
  ASSERT_EQ(Load(f), 1);
  const TileSet& set = list.sets[0];
  EXPECT_EQ(set.imageNames[7], "image7");
  for (size_t i = 8; i < 32; ++i) EXPECT_EQ(set.imageNames[i], "") << i;
  ASSERT_EQ(set.tags.size(), 40u);
  ASSERT_EQ(set.passability.size(), 40u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(set.tags[i], 100 + i);
  for (size_t i = 8; i < 32; ++i) EXPECT_EQ(set.tags[i], 0) << i;
  for (size_t i = 32; i < 40; ++i) EXPECT_EQ(set.tags[i], 100 + i - 24) << i;
  // Passability values are read as single bytes; bits 0x10 and 0x100 bring 0x200 with them.
  EXPECT_EQ(set.passability[0], 0x210u);
  EXPECT_EQ(set.passability[2], 0x01u);
  EXPECT_EQ(set.passability[8], 0u);
  EXPECT_EQ(set.passability[32], 0x210u);
  EXPECT_EQ(set.passability[33], 0x00u);  // 0x100 does not fit into one byte
}

TEST_F(TileSetTest, VersionsTwoAndThreeReadWordsAndWidenAsFarAsNeeded) {
  struct Case {
    int version;
    size_t images;
    size_t tagCount;
    uint32_t passAt8;  // the entry at position 8 after the widening
  };
  // Version 2 gets 24 entries at position 8, 16 + 24 = 40, so position 8 reads 0. Version 3 grows
  // from 16 to 32 behind its own entries, so position 8 keeps 0x100 + 8 = 0x108.
  for (const Case& c : {Case{2, 8, 40, 0}, Case{3, 16, 32, 0x108}}) {
    fixture::TileSetFile f;
    f.version = c.version;
    f.sets = {Record(c.images, 16, 0x100)};
    ASSERT_EQ(Load(f), 1) << c.version;
    EXPECT_EQ(TileSetFileVersion, c.version);
    const TileSet& set = list.sets[0];
    EXPECT_EQ(set.imageNames[c.images - 1], "image" + std::to_string(c.images - 1));
    EXPECT_EQ(set.tags.size(), c.tagCount);
    EXPECT_EQ(set.passability[8], c.passAt8) << c.version;
    // Version 2 words gain 0x200 where 0x100 is set; version 3 words are kept.
    EXPECT_EQ(set.passability[0], c.version == 2 ? 0x300u : 0x100u);
  }
}

TEST_F(TileSetTest, ShortListsArePaddedBeforeTheInsert) {
  fixture::TileSetFile f;
  f.version = 3;
  // Three entries end as 32, just as a full list of 16 does, so 13 zeros make up the difference.
  f.sets = {Record(16, 3, 5)};
  ASSERT_EQ(Load(f), 1);
  const TileSet& set = list.sets[0];
  ASSERT_EQ(set.tags.size(), 32u);
  EXPECT_EQ(set.tags[2], 102);
  EXPECT_EQ(set.tags[3], 0);
  EXPECT_EQ(set.passability.size(), 32u);
}

TEST_F(TileSetTest, FailuresAndTheirReports) {
  fixture::TileSetFile f;
  f.sets = {Record(32, 4, 0)};

  // Without trailing bytes, each cut at the end of this test removes something the parser needs.
  f.form.trailing = {};
  fixture::TileSetFile closing = f;
  closing.closing = 0xD2;
  EXPECT_EQ(Load(closing), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Text(L"タイルセットデータの読み込みに失敗しました"));
  EXPECT_EQ(boxes[0].caption, Text(L"ファイル読み込みエラー"));

  boxes.clear();
  // An unknown version and a missing file both give 0 without a box, unlike the bad closing byte
  // above.
  fixture::TileSetFile unknown = f;
  unknown.version = 5;
  EXPECT_EQ(Load(unknown), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(LoadTileSetFileFrom(list, buffer, ScratchFolderPath() + "none.dat"), 0);
  EXPECT_TRUE(boxes.empty());

  // A wrong separator is reported but does not fail the load: the result stays 1.
  fixture::TileSetFile separator = f;
  separator.sets[0].separator = 0xFE;
  EXPECT_EQ(Load(separator), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Text(L"タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
  EXPECT_EQ(boxes[0].caption, "");

  boxes.clear();
  fixture::TileSetFile huge = f;
  huge.countOverride = 1 << 30;
  EXPECT_EQ(Load(huge), 0);
  EXPECT_EQ(boxes.size(), 1u);

  fixture::TileSetFile plain = f;
  plain.form.plain = true;
  const std::vector<uint8_t> whole = fixture::BuildTileSetFile(plain);
  // Parses from memory, without a scratch file; a file even one byte short must give 0.
  for (size_t length = 11; length < whole.size(); ++length) {
    buffer.Assign(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    EXPECT_EQ(ParseTileSetFile(list, buffer, "cut"), 0) << length;
  }
}

TEST(TileSetDeathTest, ChecksumMismatchEndsWithCodeOne) {
  // This style starts the test binary anew for the child, which repeats the lines up to
  // EXPECT_EXIT. An old .broken file is removed before the load, so the one found afterwards comes
  // from this run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixture::TileSetFile f;
  f.sets = {Record(32, 4, 0)};
  f.form.checkByte = 0x42;
  const std::string path = WriteScratchFile("TileBroken.dat", fixture::BuildTileSetFile(f));
  RemoveScratchFile(path + ".broken");
  EXPECT_EXIT(
      {
        SetDataMessageBox([](const std::wstring&, const std::wstring&, unsigned) { return 1; });
        TileSetList list;
        DataReadBuffer buffer;
        LoadTileSetFileFrom(list, buffer, path);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(ScratchFileExists(path + ".broken"));
  RemoveScratchFile(path + ".broken");
}

}  // namespace
