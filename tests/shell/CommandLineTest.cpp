/*
 * Checks how the program's command line becomes settings. SplitCommandLine cuts the text into
 * words, ExamineCommandLine and WantsDebugWindow look for options among them, and ApplyCommandLine
 * writes what was found to the globals TestPlayMode and DataFolderName. Only the tests of that
 * last step touch globals, so only they use a fixture that puts them back. Fillers and Append
 * build word lists that place an option exactly at, or one past, the limit of forty examined
 * words.
 */
#include "game/shell/CommandLine.h"

#include <gtest/gtest.h>

#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

using Words = std::vector<std::string>;

// An "x" is neither an option nor empty, so it takes up a place without ending the examination as
// an empty word would.
Words Fillers(size_t count) { return Words(count, "x"); }

Words Append(Words words, const Words& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

struct SplitCase {
  const char* name;
  const char* text;
  Words expected;
};

TEST(SplitCommandLine, SplitsAtEveryBlankCharacter) {
  const SplitCase cases[] = {
      {"null", nullptr, {}},
      {"empty", "", {}},
      {"only blanks", " \t\r\n\v\f ", {}},
      {"data folder", "-f Game2", {"-f", "Game2"}},
      {"mixed blanks", "  Test_Of_Main\t-f\r\nGame2  ", {"Test_Of_Main", "-f", "Game2"}},
      {"no quoting", "\"My Game\"", {"\"My", "Game\""}},
      {"multi-byte words", "日本 語", {"日本", "語"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.expected) << c.name;
  }
}

TEST(SplitCommandLine, KeepsAtMostFiftyWords) {
  std::string text;
  // Sixty words, w0 to w59, go in; w49 as the last one kept shows that the rest are dropped, not
  // joined to the fiftieth.
  for (int i = 0; i < 60; ++i) text += "w" + std::to_string(i) + " ";
  const Words words = SplitCommandLine(text.c_str());
  ASSERT_EQ(words.size(), 50u);
  EXPECT_EQ(words.back(), "w49");
}

TEST(SplitCommandLine, CutsAnOverlongWordWithoutMakingANewWordOfItsRest) {
  // The first 255 letters are kept and the other 745 are dropped up to the next blank; were they
  // split off as words, the option would not be the second word.
  const std::string longWord(1000, 'a');
  const Words words = SplitCommandLine((longWord + " Test_Of_Main").c_str());
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], std::string(255, 'a'));
  EXPECT_EQ(words[1], "Test_Of_Main");
}

struct ExamineCase {
  const char* name;
  Words words;
  bool testPlay;
  std::optional<std::string> dataFolderName;
};

// "-f" uses up the word after it, so a "Test_Of_Main" there names a folder and does not start test
// play. The limit of forty applies to the option, not to its argument: after 39 fillers "-f" is
// word 40 and still takes word 41.
TEST(ExamineCommandLine, TakesOptionsFromTheFirstFortyWords) {
  const ExamineCase cases[] = {
      {"no words", {}, false, std::nullopt},
      {"first word empty", {"", "Test_Of_Main", "-f", "Game2"}, false, std::nullopt},
      {"test play", {"Test_Of_Main"}, true, std::nullopt},
      {"data folder", {"-f", "Game2"}, false, "Game2/"},
      {"folder word not examined", {"-f", "Test_Of_Main"}, false, "Test_Of_Main/"},
      {"both", {"-f", "Game2", "Test_Of_Main"}, true, "Game2/"},
      {"stops at an empty word", {"-f", "Game2", "", "Test_Of_Main"}, false, "Game2/"},
      {"fortieth word examined", Append(Fillers(39), {"Test_Of_Main"}), true, std::nullopt},
      {"forty-first word not examined", Append(Fillers(40), {"Test_Of_Main"}), false, std::nullopt},
      {"fortieth -f takes the forty-first", Append(Fillers(39), {"-f", "Game3"}), false, "Game3/"},
      {"unknown words ignored", {"-x", "Use_Debug_Window", "test_of_main"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const CommandLineOptions options = ExamineCommandLine(c.words);
    EXPECT_EQ(options.testPlay, c.testPlay) << c.name;
    EXPECT_EQ(options.dataFolderName, c.dataFolderName) << c.name;
  }
}

TEST(WantsDebugWindow, LooksOnlyAtTheExaminedWords) {
  EXPECT_FALSE(WantsDebugWindow({}));
  EXPECT_TRUE(WantsDebugWindow({"Test_Of_Main", "Use_Debug_Window"}));
  EXPECT_TRUE(WantsDebugWindow(Append(Fillers(39), {"Use_Debug_Window"})));
  EXPECT_FALSE(WantsDebugWindow(Append(Fillers(40), {"Use_Debug_Window"})));
  EXPECT_FALSE(WantsDebugWindow({"", "Use_Debug_Window"}));
}

// Both globals get known values before each test, so that a setting left unchanged can be told
// from one that was written.
class ApplyCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTestPlay_ = TestPlayMode;
    savedFolder_ = DataFolderName;
    TestPlayMode = 0;
    DataFolderName = "Data/";
  }
  void TearDown() override {
    TestPlayMode = savedTestPlay_;
    DataFolderName = savedFolder_;
  }

 private:
  int savedTestPlay_ = 0;
  std::string savedFolder_;
};

TEST_F(ApplyCommandLineTest, EmptyLineKeepsTheDefaults) {
  ApplyCommandLine(SplitCommandLine(""));
  EXPECT_EQ(TestPlayMode, 0);
  EXPECT_EQ(DataFolderName, "Data/");
}

TEST_F(ApplyCommandLineTest, SetsTestPlayAndDataFolder) {
  ApplyCommandLine(SplitCommandLine("Test_Of_Main -f Game2"));
  EXPECT_EQ(TestPlayMode, 1);
  EXPECT_EQ(DataFolderName, "Game2/");
}

}  // namespace
