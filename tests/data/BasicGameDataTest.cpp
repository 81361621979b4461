/*
 * Checks how ParseBasicData and LoadBasicDataInto turn the bytes of a "Game.dat" into a
 * BasicGameData, mostly from files that GameDatBuilder puts together in memory. The fixture
 * diverts the error window and the message box into vectors, so a test can compare both what was
 * read and what was reported. Parsing also sets three global language variables, which the fixture
 * saves before each test and puts back afterwards. Within one test the data carries over from one
 * parse to the next, so tests that need a clean start reset it themselves.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "GameDatBuilder.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

// Filled by position in the message box hook, so the members have to stay in the order text,
// caption, type.
struct ShownBox {
  std::wstring text, caption;
  unsigned type;
};

class BasicGameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown restores by index, so this order and the one there belong together.
    saved = {GameLanguageCode, UseEnglishInterface, InterfaceLanguage};
    SetDataErrorWindow([this](const std::string& l1, const std::string& l2, const std::string& l3) {
      errors.push_back(l1 + "|" + l2 + "|" + l3);
    });
    // Answers IDOK at once in place of a user, so no dialog stops the run.
    SetDataMessageBox([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
      boxes.push_back({text, caption, type});
      return IDOK;
    });
  }
  void TearDown() override {
    // Both hooks capture this fixture. They are taken out before it is destroyed, or a later
    // report would write into dead vectors.
    SetDataErrorWindow(nullptr);
    SetDataMessageBox(nullptr);
    GameLanguageCode = saved[0];
    UseEnglishInterface = saved[1];
    InterfaceLanguage = saved[2];
  }

  // Parses over whatever data already holds, without a reset, so that a test can see what a second
  // file leaves untouched. The result is the parser's own.
  bool Parse(const GameDatBuilder& file, bool messagesOn = false) {
    buffer.Assign(file.Build());
    return ParseBasicData(data, buffer, messagesOn);
  }

  BasicGameData data;
  DataReadBuffer buffer;
  // Each entry joins the three lines of one report with "|", so a report with only a first line
  // ends in "||".
  std::vector<std::string> errors;
  std::vector<ShownBox> boxes;
  std::array<int, 3> saved{};
};

TEST_F(BasicGameDataTest, DefaultsBeforeAnyFile) {
  EXPECT_EQ(data.textsAreUtf8, -1);
  ASSERT_EQ(data.optionBytes.size(), 35u);
  ASSERT_EQ(data.numbers.size(), 22u);
  ASSERT_EQ(data.texts.size(), 13u);
  EXPECT_EQ(data.Option(OptionTileSize), 32);
  EXPECT_EQ(data.Option(OptionFrameRate), 60);
  EXPECT_EQ(data.Option(OptionAnimationPatterns), 3);
  EXPECT_EQ(data.Option(OptionLanguage), 1);
  EXPECT_EQ(data.Option(OptionRunWhenInactive), 1);
  // These switches start at 1 up to and including option 33; the streamed index names the one that
  // fails.
  for (int i = OptionFirstTestPlaySwitch; i <= 33; ++i) EXPECT_EQ(data.Option(i), 1) << i;
  EXPECT_EQ(data.Option(OptionCharacterMovement), 0);
  // Numbers 1 to 14 are seven pairs of doubling steps: speed 0 gives numbers 1 and 2 the value 1,
  // speed 6 gives numbers 13 and 14 the value 64.
  for (int speed = 0; speed < 7; ++speed) {
    EXPECT_EQ(data.Number(1 + 2 * speed), 1 << speed);
    EXPECT_EQ(data.Number(2 + 2 * speed), 1 << speed);
  }
  EXPECT_EQ(data.basicDataVersion(), 10000);
  EXPECT_EQ(data.Width(), 640);
  EXPECT_EQ(data.Height(), 480);
  EXPECT_EQ(data.Number(NumberRequiredPlayerVersion), 311);
  EXPECT_EQ(data.Title(), MessageCatalog(L"新規ゲーム名"));
}

// The parameter goes into the builder's plain switch, so one set of expectations has to hold for
// both ways of storing the body.
class BasicGameDataFormTest : public BasicGameDataTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BasicGameDataFormTest, ReadsEveryFieldScrambledOrPlain) {
  GameDatBuilder file;
  file.plain = GetParam();
  file.options[OptionFrameRate] = 30;
  // The width and height set below count only with this option on. With it at 0 the size is worked
  // out from the tile size, as the first rows of LimitsAfterReading show.
  file.options[OptionScreenSizeFromNumbers] = 1;
  // The three bytes at the end are one non-ASCII character in UTF-8; they have to come back
  // unchanged.
  file.texts[TextTitle] = "Quest \xE2\x98\x85";
  file.texts[TextPlayerGraphic] = "CharaChip/Hero.png";
  file.texts[TextTitleSuffix] = " Ver1.0";
  file.texts[TextFirstFontFace] = "Font A";
  file.numbers[NumberVersion] = 306;
  file.numbers[NumberScreenWidth] = 800;
  file.numbers[NumberScreenHeight] = 600;
  // Number 3 has the default 2, so a 5 can only have come from the file.
  file.numbers[3] = 5;
  ASSERT_TRUE(Parse(file));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(data.textsAreUtf8, 1);
  EXPECT_EQ(data.Option(OptionFrameRate), 30);
  EXPECT_EQ(data.Title(), "Quest \xE2\x98\x85");
  EXPECT_EQ(data.PlayerGraphic(), "CharaChip/Hero.png");
  EXPECT_EQ(data.TitleSuffix(), " Ver1.0");
  EXPECT_EQ(data.Text(TextFirstFontFace), "Font A");
  EXPECT_EQ(data.basicDataVersion(), 306);
  EXPECT_EQ(data.Width(), 800);
  EXPECT_EQ(data.Height(), 600);
  EXPECT_EQ(data.Number(3), 5);
}

INSTANTIATE_TEST_SUITE_P(ScrambledAndPlain, BasicGameDataFormTest, ::testing::Bool());

// A file's counts never shrink a row: entries past a shorter count keep their values, and a longer
// count makes the row grow.
TEST_F(BasicGameDataTest, RowsOnlyGrow) {
  // Index 25 lies past the 20 options of the shorter file and index 10 past its 2 texts, so these
  // two values show whether the rest of a row survives.
  data.optionBytes[25] = 7;
  data.texts[10] = "kept";
  GameDatBuilder shorter;
  shorter.options.resize(20);
  shorter.options[0] = 16;
  shorter.texts.resize(2);
  shorter.numbers.resize(17);
  ASSERT_TRUE(Parse(shorter));
  EXPECT_EQ(data.optionBytes.size(), 35u);
  EXPECT_EQ(data.Option(25), 7);
  EXPECT_EQ(data.Option(OptionRunWhenInactive), 1);
  EXPECT_EQ(data.Text(10), "kept");
  EXPECT_EQ(data.Number(NumberRequiredPlayerVersion), 311);

  GameDatBuilder longer;
  // resize gives the filler value to the added items alone, so the last index of each row is what
  // proves that the growth was read.
  longer.options.resize(40, 9);
  longer.texts.resize(15, "extra");
  longer.numbers.resize(25, 42);
  ASSERT_TRUE(Parse(longer));
  EXPECT_EQ(data.optionBytes.size(), 40u);
  EXPECT_EQ(data.texts.size(), 15u);
  EXPECT_EQ(data.numbers.size(), 25u);
  EXPECT_EQ(data.Option(39), 9);
  EXPECT_EQ(data.Text(14), "extra");
  EXPECT_EQ(data.Number(24), 42);
}

TEST_F(BasicGameDataTest, LanguageBytesSetTheLanguageCodeAndTheInterface) {
  struct Case {
    // Signed, because one case needs a negative language byte.
    int8_t language, englishSwitch;
    int code, english;
  };
  // A language byte below 1 becomes code 1. With code 1 the switch byte chooses the interface; the
  // codes above 1 get the English one even with the switch at 0, so language 5 with switch 0 gives
  // code 5 and English 1.
  const Case cases[] = {
      {0, 0, 1, 0}, {0, 1, 1, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}, {2, 0, 2, 1}, {5, 0, 5, 1}, {-3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    GameDatBuilder file;
    file.options[OptionLanguage] = c.language;
    file.options[OptionEnglishInterface] = c.englishSwitch;
    ASSERT_TRUE(Parse(file));
    // The bytes are widened to int because a stream would print an int8_t as a character.
    EXPECT_EQ(GameLanguageCode, c.code) << int{c.language} << "/" << int{c.englishSwitch};
    EXPECT_EQ(UseEnglishInterface, c.english) << int{c.language} << "/" << int{c.englishSwitch};
    EXPECT_EQ(InterfaceLanguage, c.english);
  }
}

TEST_F(BasicGameDataTest, CodePageTextsFollowTheLanguageJustRead) {
  GameDatBuilder file;
  file.utf8 = false;
  file.options[OptionLanguage] = 2;
  file.texts[TextTitle] = "\xB0\xA1";  // hangul GA in code page 949
  // Set to another language first: the title only becomes U+AC00 if language 2 from this file is
  // in force before its texts are converted.
  GameLanguageCode = 1;
  ASSERT_TRUE(Parse(file));
  EXPECT_EQ(data.textsAreUtf8, 0);
  EXPECT_EQ(data.Title(), "\xEA\xB0\x80");
}

TEST_F(BasicGameDataTest, LimitsAfterReading) {
  struct Case {
    const char* name;
    bool utf8;
    int8_t tileSize, sizeFromNumbers;
    int16_t width, height, version, step;
    int wantWidth, wantHeight, wantVersion, wantStep;
  };
  // With sizeFromNumbers at 0 the screen is 20 by 15 tiles, so 48-pixel tiles give 960 by 720
  // whatever the numbers say. Otherwise the width is held to 100 to 1920 and the height to 100 to
  // 1440. A step below 1 becomes 1. Version 12000 turns into 229 in code-page data but stays in
  // UTF-8 data, and 9999 stays in both.
  const Case cases[] = {
      {"size follows tile size", true, 48, 0, 800, 600, 300, 3, 960, 720, 300, 3},
      {"16-pixel tiles", true, 16, 0, 640, 480, 300, 3, 320, 240, 300, 3},
      {"too large and too small", true, 32, 1, 4000, 50, 300, 0, 1920, 100, 300, 1},
      {"too small and too large", true, 32, 1, 50, 4000, 300, -5, 100, 1440, 300, 1},
      {"old code-page data", false, 32, 1, 640, 480, 12000, 2, 640, 480, 229, 2},
      {"UTF-8 data keeps its version", true, 32, 1, 640, 480, 12000, 2, 640, 480, 12000, 2},
      {"code-page data below 10000", false, 32, 1, 640, 480, 9999, 2, 640, 480, 9999, 2},
  };
  for (const Case& c : cases) {
    GameDatBuilder file;
    file.utf8 = c.utf8;
    file.options[OptionTileSize] = c.tileSize;
    file.options[OptionScreenSizeFromNumbers] = c.sizeFromNumbers;
    file.numbers[NumberScreenWidth] = c.width;
    file.numbers[NumberScreenHeight] = c.height;
    file.numbers[NumberVersion] = c.version;
    file.numbers[7] = c.step;
    BasicGameData fresh;
    // Starts each case from the defaults, so no value of the case before can satisfy an
    // expectation.
    data = fresh;
    ASSERT_TRUE(Parse(file)) << c.name;
    EXPECT_EQ(data.Width(), c.wantWidth) << c.name;
    EXPECT_EQ(data.Height(), c.wantHeight) << c.name;
    EXPECT_EQ(data.basicDataVersion(), c.wantVersion) << c.name;
    EXPECT_EQ(data.Number(7), c.wantStep) << c.name;
  }
}

TEST_F(BasicGameDataTest, NewerDataIsWarnedAboutWithMessagesOnAndStillRead) {
  GameDatBuilder file;
  // One above the 311 that a fresh BasicGameData holds; the message shows the two as 3.12 and
  // 3.11.
  file.numbers[NumberRequiredPlayerVersion] = 312;
  EXPECT_TRUE(Parse(file, false));
  EXPECT_TRUE(boxes.empty());

  EXPECT_TRUE(Parse(file, true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_OK));
  EXPECT_NE(boxes[0].text.find(L"3.12"), std::wstring::npos);
  EXPECT_NE(boxes[0].text.find(L"3.11"), std::wstring::npos);
  EXPECT_TRUE(errors.empty());

  boxes.clear();
  // An equal version is not newer, so no box appears even with messages on.
  file.numbers[NumberRequiredPlayerVersion] = 311;
  EXPECT_TRUE(Parse(file, true));
  EXPECT_TRUE(boxes.empty());

  // The warning is made from the wide rows: a UTF-8 lookup made 28 lookups before it keeps its text.
  file.numbers[NumberRequiredPlayerVersion] = 312;
  const char* held = MessageCatalog(L"読み込みエラー");
  // Copied now, because the held pointer leads into storage that later lookups reuse.
  const std::string text = held;
  for (int i = 0; i < 28; ++i) MessageCatalog(L"なし");
  EXPECT_TRUE(Parse(file, true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"エラー");
  EXPECT_EQ(std::string(held), text);
}

TEST_F(BasicGameDataTest, DamagedFilesAreReportedAndRefused) {
  struct Case {
    const char* name;
    // Changes the description before the bytes are built, while damageBytes changes the finished
    // bytes. The rows use lambdas without captures, which convert to plain function pointers.
    void (*damage)(GameDatBuilder&);
    void (*damageBytes)(std::vector<uint8_t>&) = nullptr;
  };
  const Case cases[] = {
      {"closing byte", [](GameDatBuilder& f) { f.closingByte = 0xC1; }},
      {"closing offset past the end", [](GameDatBuilder& f) { f.closingOffset = 100000; }},
      {"closing offset negative", [](GameDatBuilder& f) { f.closingOffset = -1; }},
      {"table offset outside", [](GameDatBuilder& f) { f.tableOffset2 = 1 << 30; }},
      {"option count past the end", [](GameDatBuilder& f) { f.optionCount = 1 << 30; }},
      {"negative option count", [](GameDatBuilder& f) { f.optionCount = -1; }},
      {"text count past the end", [](GameDatBuilder& f) { f.textCount = 1 << 29; }},
      {"number count past the end", [](GameDatBuilder& f) { f.numberCount = 1 << 20; }},
      {"seed that does not fit the body", [](GameDatBuilder&) {}, [](std::vector<uint8_t>& b) { b[0] ^= 0x01; }},
  };
  for (const Case& c : cases) {
    GameDatBuilder file;
    c.damage(file);
    std::vector<uint8_t> bytes = file.Build();
    if (c.damageBytes) c.damageBytes(bytes);
    errors.clear();
    // Back to the 35 default options, which the size check at the end of the loop relies on.
    data = BasicGameData();
    buffer.Assign(bytes);
    EXPECT_FALSE(ParseBasicData(data, buffer, true)) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::string(MessageCatalog(
                             L"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません")) +
                             "||");
    // An impossible count has to be refused before the row grows; a count of 1 << 30 would
    // otherwise ask for a gigabyte.
    EXPECT_LE(data.optionBytes.size(), 35u) << c.name;
  }

  // A file cut anywhere is refused without reading past its end.
  const std::vector<uint8_t> whole = GameDatBuilder().Build();
  // Tries each proper prefix, from the empty file to the one that lacks just its last byte.
  for (size_t length = 0; length < whole.size(); ++length) {
    buffer.Assign(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    EXPECT_FALSE(ParseBasicData(data, buffer, false)) << length;
  }
}

TEST_F(BasicGameDataTest, AFailedCheckKeepsWhatWasReadButMakesNoAdjustment) {
  GameDatBuilder file;
  // Fails the closing check, which comes after the rows have been read, so their values are
  // already in data.
  file.closingByte = 0;
  file.texts[TextTitle] = "Half Read";
  // A step of 0 is raised to 1 after a good read. That it stays 0 here shows that the limits are
  // applied only once the check has passed.
  file.numbers[1] = 0;
  EXPECT_FALSE(Parse(file));
  EXPECT_EQ(data.Title(), "Half Read");
  EXPECT_EQ(data.Number(1), 0);
}

TEST_F(BasicGameDataTest, LoadsFromDiskAndReportsAMissingFileOnlyWithMessagesOn) {
  GameDatBuilder file;
  file.texts[TextTitle] = "On Disk";
  const std::string path = WriteScratchFile("Game.dat", file.Build());
  EXPECT_TRUE(LoadBasicDataInto(data, buffer, path, true));
  EXPECT_EQ(data.Title(), "On Disk");
  EXPECT_EQ(buffer.Size(), 0);  // freed after reading
  EXPECT_TRUE(boxes.empty());

  const std::string missing = path + ".none";
  EXPECT_FALSE(LoadBasicDataInto(data, buffer, missing, false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(LoadBasicDataInto(data, buffer, missing, true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_OKCANCEL));
  // Each char is widened by itself, so this comparison needs an ASCII scratch path.
  EXPECT_NE(boxes[0].text.find(std::wstring(missing.begin(), missing.end())), std::wstring::npos);
  // A missing file is reported by message box, not through the error window that damaged files
  // use.
  EXPECT_TRUE(errors.empty());
  RemoveScratchFile(path);
}

// Climbs from the test program's folder towards the drive root and returns the first sample file
// found as a UTF-8 path with forward slashes, or an empty string. The loop ends at the root, which
// has no relative part; the root is its own parent, so without that condition it would go round
// forever.
std::string SampleGameDat() {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / "sample" / "Data" / "BasicData" / "Game.dat";
    if (std::filesystem::exists(candidate)) {
      // u8string holds char8_t, so the text is copied element by element into the std::string that
      // the loader takes.
      const std::u8string text = candidate.generic_u8string();
      return std::string(text.begin(), text.end());
    }
  }
  return {};
}

TEST_F(BasicGameDataTest, ReadsTheSampleGame) {
  const std::string path = SampleGameDat();
  // ASSERT rather than EXPECT, so that the loader is not called with an empty path.
  ASSERT_FALSE(path.empty()) << "sample/Data/BasicData/Game.dat not found above the test program";
  ASSERT_TRUE(LoadBasicDataInto(data, buffer, path, true));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(data.Title(), "Sample Quest");
  EXPECT_EQ(data.Width(), 640);
  EXPECT_EQ(data.Height(), 480);
  EXPECT_EQ(data.Option(OptionFrameRate), 60);
  EXPECT_EQ(data.textsAreUtf8, 1);
}

}  // namespace
