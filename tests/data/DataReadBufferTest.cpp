/*
 * Checks the buffer that loaders read data files through: little-endian numbers, length-prefixed
 * texts and whole files, taken at one moving cursor. A test fills it with Assign or ReadWholeFile,
 * reads in file order, then looks at the cursor and the overrun mark. Text decoding also depends
 * on the global GameLanguageCode, so the fixture saves and restores it around each test.
 */
#include <gtest/gtest.h>

#include "GameDatBuilder.h"
#include "game/data/DataReadBuffer.h"
#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

class DataReadBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { savedLanguage = GameLanguageCode; }
  void TearDown() override { GameLanguageCode = savedLanguage; }
  int savedLanguage = 0;
  DataReadBuffer buffer;
};

TEST_F(DataReadBufferTest, ReadsLittleEndianNumbersAtTheCursor) {
  buffer.Assign({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xFF, 0x80, 0x01});
  EXPECT_EQ(buffer.ReadDataInt(), -2);
  EXPECT_EQ(buffer.ReadDataShort(), 0x1234);
  EXPECT_EQ(buffer.ReadDataByte(), 0xFF);
  EXPECT_EQ(buffer.ReadDataShort(), 0x0180);
  EXPECT_EQ(buffer.Cursor(), 9);
  EXPECT_FALSE(buffer.Overrun());
}

TEST_F(DataReadBufferTest, TextEndsAtItsFirstZeroAndTheCursorPassesAllItsBytes) {
  struct Case {
    std::vector<uint8_t> bytes;  // after the length
    std::string text;
  };
  const Case cases[] = {
      {{0}, ""},
      {{'a', 'b', 0}, "ab"},
      {{'a', 0, 'b', 'c', 0}, "a"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    AppendInt(file, static_cast<int32_t>(c.bytes.size()));
    file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    // A marker after the text: reading it back proves that the cursor went by the stored length,
    // not by the first zero. For a, 0, b, c, 0 the text is one character, but the cursor ends at 4
    // + 5 = 9.
    file.push_back(0x2A);
    buffer.Assign(file);
    buffer.SetUtf8(1);
    EXPECT_EQ(buffer.ReadDataText(), c.text);
    EXPECT_EQ(buffer.Cursor(), static_cast<int32_t>(4 + c.bytes.size()));
    EXPECT_EQ(buffer.ReadDataByte(), 0x2A);
  }
}

TEST_F(DataReadBufferTest, TextInTheGamesCodePageBecomesUtf8) {
  struct Case {
    int language;
    std::string stored;
    std::string utf8;
  };
  const Case cases[] = {
      {1, "\x82\xA0", "\xE3\x81\x82"},  // hiragana A in code page 932
      {2, "\xB0\xA1", "\xEA\xB0\x80"},  // hangul GA in code page 949
      {5, "\xE9", "\xC3\xA9"},          // e acute in code page 1252
  };
  for (const Case& c : cases) {
    GameLanguageCode = c.language;
    std::vector<uint8_t> file;
    AppendText(file, c.stored);
    // The same bytes are stored twice so that one file shows both settings: converted from the
    // code page, then passed through untouched.
    AppendText(file, c.stored);
    buffer.Assign(file);
    buffer.SetUtf8(0);
    EXPECT_EQ(buffer.ReadDataText(), c.utf8) << c.language;
    buffer.SetUtf8(1);
    EXPECT_EQ(buffer.ReadDataText(), c.stored) << c.language;
  }
}

TEST_F(DataReadBufferTest, ReadsPastTheEndTakeNothingAndMarkTheBuffer) {
  std::vector<uint8_t> file;
  AppendInt(file, 100);  // a text longer than the file
  file.push_back('x');
  buffer.Assign(file);
  EXPECT_EQ(buffer.ReadDataText(), "");
  EXPECT_TRUE(buffer.Overrun());

  file.clear();
  AppendInt(file, -1);
  // Assign also clears the overrun mark left by the read before; a negative length is then refused
  // like one that is too long.
  buffer.Assign(file);
  EXPECT_FALSE(buffer.Overrun());
  EXPECT_EQ(buffer.ReadDataText(), "");
  EXPECT_TRUE(buffer.Overrun());

  buffer.Assign({1, 2, 3});
  EXPECT_EQ(buffer.ReadDataInt(), 0);
  EXPECT_EQ(buffer.Cursor(), 0);
  EXPECT_TRUE(buffer.Overrun());
}

TEST_F(DataReadBufferTest, ReadsAWholeFileAndRefusesAMissingOne) {
  const std::string path = WriteScratchFile("whole.bin", {5, 0, 0, 0, 9});
  // Old contents and a cursor at 4 show that loading replaces the bytes and rewinds, rather than
  // appending or reading on.
  buffer.Assign({1, 2, 3, 4, 5, 6, 7, 8});
  buffer.ReadDataInt();
  ASSERT_TRUE(buffer.ReadWholeFile(path));
  EXPECT_EQ(buffer.Bytes(), (std::vector<uint8_t>{5, 0, 0, 0, 9}));
  EXPECT_EQ(buffer.Cursor(), 0);
  EXPECT_EQ(buffer.ReadDataInt(), 5);

  // A failed load leaves the buffer empty, not holding the previous file.
  EXPECT_FALSE(buffer.ReadWholeFile(path + ".missing"));
  EXPECT_EQ(buffer.Size(), 0);
  RemoveScratchFile(path);
}

}  // namespace
