/*
 * Checks text helpers, the program folder lookup, the clipboard copy, the text file writer and the
 * folder mover. The text helpers run through tables of inputs and expected results. The file tests
 * build a small tree in a temporary folder, point ExeFolder at its "game" subfolder, run one
 * operation and mostly compare a snapshot of the whole tree, so that a stray, missing or
 * half-moved entry shows up. ExeFolder, DataFolderPath and the mover's attribute reader are
 * process-wide, so the fixture puts them back after each test.
 */
#include "game/shell/ShellUtil.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClipboardTestSupport.h"
#include "game/shell/DownloadFolderMerge.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;

TEST(EncodeBase64, StandardVectorsOnOneLine) {
  struct Case {
    std::string bytes;
    const char* base64;
  };
  // The lengths cover the three endings: one byte left over gives "==", two give "=", none gives
  // no padding. Bytes FB FF split into the six-bit values 62, 63 and 60, hence "+/8=". The strings
  // with an explicit length keep their zero byte, which a plain literal would drop.
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF", 2), "+/8="},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.bytes.data(), c.bytes.size()), c.base64) << c.base64;

  // Long input: one line, and the same text as its three-byte groups encoded one by one.
  std::string bytes;
  // The cast wraps at 256, and since 7 is odd the first 256 bytes are all different, so every byte
  // value occurs.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::string groups;
  // 300 is a multiple of 3, so no read runs past the end and no group is padded; otherwise the
  // joined groups could not equal the whole. 100 groups of four characters make the 400 expected
  // below.
  for (size_t at = 0; at < bytes.size(); at += 3) groups += EncodeBase64(bytes.data() + at, 3);
  const std::string whole = EncodeBase64(bytes.data(), bytes.size());
  EXPECT_EQ(whole.size(), 400u);
  EXPECT_EQ(whole.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(whole, groups);
}

TEST(UrlEncode, KeepsFormCharactersAndEscapesTheRest) {
  struct Case {
    std::string text;
    const char* encoded;
  };
  // A space becomes "+", so a real plus must become %2B to stay distinct. "=" and "&" pass
  // through, which lets a whole form body be encoded at once but also means that an "&" inside a
  // value is not escaped. Escaping works on bytes: the two UTF-8 bytes of one letter give %C3%BC,
  // and a zero byte does not end the text.
  const std::vector<Case> cases = {
      {"a b/\xC3\xBC", "a+b%2F%C3%BC"},
      {"name=value&x=1", "name=value&x=1"},
      {"AZaz09&*-.=_", "AZaz09&*-.=_"},
      {"~!'()%+?#", "%7E%21%27%28%29%25%2B%3F%23"},
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.encoded;
}

TEST(IntToText, DecimalTextsInARingOfTen) {
  // INT_MIN is the edge case: its positive counterpart does not fit in 32 bits.
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) EXPECT_STREQ(IntToText(value), text);

  std::vector<const char*> results;
  // Eleven calls go one past the ring, so the last takes the slot of the first. A caller may hold
  // at most ten results at a time.
  for (int i = 0; i < 11; ++i) results.push_back(IntToText(i * 11));
  EXPECT_EQ(std::set<const char*>(results.begin(), results.begin() + 10).size(), 10u);
  EXPECT_EQ(results[10], results[0]);
  // Starts at 1 because results[0] now points at "110", the text of the eleventh call; the other
  // nine slots must be untouched.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(std::string(results[i]), std::to_string(i * 11));
}

TEST(ReplaceAll, SearchesOnBehindEachReplacement) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
  };
  // With "a" to "aa", a search that resumed inside the replacement would find a new "a" each time
  // and never finish; going on behind it turns three letters into six. An empty search text leaves
  // the input unchanged.
  const std::vector<Case> cases = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"abab", "ab", "", ""},
      {"<T> and <T>", "<T>", "Title", "Title and Title"},
      {"xyz", "q", "r", "xyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text;
}

TEST(GetExeFolder, FolderOfTheRunningProgram) {
  const std::wstring folder = GetExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_EQ(folder[1], L':');
  // The name is appended directly because the folder ends in a backslash. This ties the test to a
  // program called shell_tests.exe.
  EXPECT_NE(GetFileAttributesW((folder + L"shell_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetExeFolderUtf8(), WideToUtf8(folder.c_str()));
}

TEST(CopyTextToClipboard, SetsUnicodeTextAndRefusesEmptyText) {
  WindowTestTurn turn;
  ASSERT_TRUE(CopyTextToClipboard("Hello \xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_EQ(ClipboardText(), L"Hello \x00FC\x65E5\x672C");
  // The refusal must come before the clipboard is emptied: the earlier text is still expected
  // there afterwards.
  EXPECT_FALSE(CopyTextToClipboard(""));
  EXPECT_EQ(ClipboardText(), L"Hello \x00FC\x65E5\x672C");
}

// A private folder per process: ctest runs the tests of this program side by side.
class ShellFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedExeFolder = ExeFolder;
    savedDataFolderPath = DataFolderPath;
    root = fs::temp_directory_path() / ("vd-shell-util-" + std::to_string(GetCurrentProcessId()));
    // A run that was cut short may have left a folder under the same process id, and its files
    // would show up in Tree().
    fs::remove_all(root);
    fs::create_directories(root / "game");
    // The trailing slash matters, as names are appended to ExeFolder as plain text.
    ExeFolder = (root / "game").generic_string() + "/";
  }
  void TearDown() override {
    // Drops the reader that marks links, so that its marks do not reach the next test.
    SetFolderMoveAttributeReader({});
    ExeFolder = savedExeFolder;
    DataFolderPath = savedDataFolderPath;
    std::error_code ignored;
    // The error_code overload keeps a file that is still in use from throwing out of the teardown.
    fs::remove_all(root, ignored);
  }

  void Write(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((root / relative).parent_path());
    // The stream is a temporary, so the file is closed by the end of the statement and the code
    // under test finds it complete and unlocked.
    std::ofstream(root / relative, std::ios::binary) << bytes;
  }

  // Every file and folder below root, relative, with each file's bytes; folders end with "/".
  std::map<std::string, std::string> Tree() const {
    // The map sorts by name, so the order in which the directory is walked does not affect
    // comparisons.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().lexically_relative(root).generic_string();
      if (entry.is_directory()) {
        tree[name + "/"] = "";
      } else {
        std::ifstream file(entry.path(), std::ios::binary);
        tree[name] = std::string(std::istreambuf_iterator<char>(file), {});
      }
    }
    return tree;
  }

  // The folder mover takes paths in the system code page.
  std::string Path(const std::string& relative) const {
    const std::wstring wide = (root / relative).wstring();
    // With length -1 the count includes the terminating zero, which the resize below cuts off
    // again: "C:\a" gives 5, and 4 remain.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    text.resize(static_cast<size_t>(bytes) - 1);
    return text;
  }

  std::string savedExeFolder;
  std::string savedDataFolderPath;
  fs::path root;
};

using WriteTextFileTest = ShellFolderTest;

TEST_F(WriteTextFileTest, WritesLineFeedsAsCrLfAndReplacesTheFile) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"", ""},
  };
  // The path is UTF-8; the name is not in every system code page.
  const std::string path = (root / "game").generic_string() + "/テキスト.txt";
  const fs::path file = root / u8"game/テキスト.txt";
  // Each write is shorter than what it replaces (the old text, then 6, 5 and 0 bytes), so a writer
  // that failed to truncate would leave a tail.
  std::ofstream(file, std::ios::binary) << "an older and much longer text";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(WriteTextFile(c.text, path.c_str()));
    std::ifstream written(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), c.bytes);
  }
}

using MoveFolderContentsTest = ShellFolderTest;

TEST_F(MoveFolderContentsTest, MovesTheTreeOverwritingAndLeavesDotEntries) {
  Write("game/src/a.txt", "new");
  Write("game/src/.keep", "dot");
  Write("game/src/sub/b.txt", "b");
  Write("game/src/sub/deeper/c.txt", "c");
  Write("game/src/sub/.hidden", "h");
  Write("game/src/.dotdir/x.txt", "x");
  Write("game/dst/a.txt", "old");
  Write("game/dst/other.txt", "stays");

  // Entries left behind for their leading dot do not count as failure; the result is still 1.
  ASSERT_EQ(MoveFolderContents(Path("game/src").c_str(), Path("game/dst").c_str()), 1);
  const std::map<std::string, std::string> expected = {
      {"game/", ""},
      {"game/src/", ""},
      {"game/src/.keep", "dot"},
      {"game/src/.dotdir/", ""},
      {"game/src/.dotdir/x.txt", "x"},
      // The folder is emptied of all it may move; its dot file keeps it.
      {"game/src/sub/", ""},
      {"game/src/sub/.hidden", "h"},
      {"game/dst/", ""},
      {"game/dst/a.txt", "new"},
      {"game/dst/other.txt", "stays"},
      {"game/dst/sub/", ""},
      {"game/dst/sub/b.txt", "b"},
      {"game/dst/sub/deeper/", ""},
      {"game/dst/sub/deeper/c.txt", "c"},
  };
  EXPECT_EQ(Tree(), expected);
}

TEST_F(MoveFolderContentsTest, MovesIntoANewTargetAndRemovesEmptiedFolders) {
  Write("game/src/sub/b.txt", "b");
  // Covers a target that does not exist yet and is given with a trailing backslash. The source
  // folder itself stays even when emptied; only its subfolders are removed.
  ASSERT_EQ(MoveFolderContents(Path("game/src").c_str(), (Path("game/new") + "\\").c_str()), 1);
  const std::map<std::string, std::string> expected = {
      {"game/", ""}, {"game/src/", ""}, {"game/new/", ""}, {"game/new/sub/", ""}, {"game/new/sub/b.txt", "b"}};
  EXPECT_EQ(Tree(), expected);
}

TEST_F(MoveFolderContentsTest, RefusalsChangeNothing) {
  Write("game/src/a.txt", "a");
  Write("game/src/inner/b.txt", "b");
  Write("outside/c.txt", "c");
  const std::string source = Path("game/src");
  const std::string target = Path("game/dst");
  struct Case {
    const char* name;
    std::string source;
    std::string target;
  };
  // Several cases defeat a plain text comparison: "GAME/SRC" and "game/./src" name the source in
  // other words, and "game/../outside" begins with the game folder yet leaves it.
  const std::vector<Case> cases = {
      {"empty source", "", target},
      {"empty target", source, ""},
      {"missing source", Path("game/none"), target},
      {"same folder in other letter case", source, Path("GAME/SRC") + "\\"},
      {"same folder through another text", source, Path("game/./src")},
      {"target inside the source", source, Path("game/src/inner")},
      {"source outside the game folder", Path("outside"), target},
      {"target outside the game folder", source, Path("outside")},
      {"target outside through a parent step", source, Path("game/../outside")},
  };
  // game/dst does not exist here, so a mover that created the target before refusing would add an
  // entry.
  const auto before = Tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MoveFolderContents(c.source.c_str(), c.target.c_str()), 0);
    EXPECT_EQ(Tree(), before);
  }
  // Null is tried apart from the table, whose std::string fields cannot hold it.
  EXPECT_EQ(MoveFolderContents(nullptr, target.c_str()), 0);
  EXPECT_EQ(MoveFolderContents(source.c_str(), nullptr), 0);
  EXPECT_EQ(Tree(), before);
}

// The test system cannot make links, so the attribute reader marks chosen names as links.
TEST_F(MoveFolderContentsTest, LinksAreNeitherFollowedNorMoved) {
  // Marks the paths that end in one of the given tails.
  auto markLinks = [](std::vector<std::wstring> tails) {
    // The tails are captured by value because the reader outlives this call. They use backslashes,
    // so a mark takes effect only if the mover asks with backslash paths.
    SetFolderMoveAttributeReader([tails](const std::wstring& path) {
      DWORD attributes = GetFileAttributesW(path.c_str());
      for (const std::wstring& tail : tails) {
        if (attributes != INVALID_FILE_ATTRIBUTES && path.ends_with(tail)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      }
      return attributes;
    });
  };

  Write("game/src/plain.txt", "p");
  Write("game/src/linked/secret.txt", "s");
  Write("game/src/outward/x.txt", "x");
  // Gives the target folder real attributes; a mark is added only to a path that exists.
  Write("game/dst/outward/.placeholder", "");
  markLinks({L"\\src\\linked", L"\\dst\\outward"});
  ASSERT_EQ(MoveFolderContents(Path("game/src").c_str(), Path("game/dst").c_str()), 1);
  auto tree = Tree();
  EXPECT_EQ(tree.count("game/dst/plain.txt"), 1u);
  EXPECT_EQ(tree.count("game/src/plain.txt"), 0u);
  EXPECT_EQ(tree.count("game/src/linked/secret.txt"), 1u);
  EXPECT_EQ(tree.count("game/dst/linked/"), 0u);
  EXPECT_EQ(tree.count("game/src/outward/x.txt"), 1u);
  EXPECT_EQ(tree.count("game/dst/outward/x.txt"), 0u);

  struct Case {
    const char* name;
    std::wstring link;
    std::string source;
    std::string target;
  };
  Write("game/from/f.txt", "f");
  Write("game/hop/to/.placeholder", "");
  // In the last case only "hop" is marked and "hop\to" looks like a plain folder, so the mover has
  // to check the parents of the target too.
  const std::vector<Case> cases = {
      {"source is a link", L"\\from", "game/from", "game/dst"},
      {"target is a link", L"\\hop\\to", "game/from", "game/hop/to"},
      {"target lies behind a link", L"\\hop", "game/from", "game/hop/to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    markLinks({c.link});
    tree = Tree();
    EXPECT_EQ(MoveFolderContents(Path(c.source).c_str(), Path(c.target).c_str()), 0);
    EXPECT_EQ(Tree(), tree);
  }
}

using MergeNetDownloadFolderTest = ShellFolderTest;

TEST_F(MergeNetDownloadFolderTest, TakesDownloadsIntoTheDataFolder) {
  DataFolderPath = ExeFolder + "Data/";
  Write("game/Data/b.txt", "old");
  Write("game/Data/keep.txt", "k");
  Write("game/Data/_NetDownloadData/b.txt", "new");
  Write("game/Data/_NetDownloadData/img/a.png", "A");
  MergeNetDownloadFolder();
  // _NetDownloadData is absent: unlike the source of a plain MoveFolderContents call, the emptied
  // download folder goes too.
  const std::map<std::string, std::string> expected = {
      {"game/", ""},           {"game/Data/", ""},           {"game/Data/b.txt", "new"},
      {"game/Data/keep.txt", "k"}, {"game/Data/img/", ""}, {"game/Data/img/a.png", "A"},
  };
  EXPECT_EQ(Tree(), expected);

  // Without downloads nothing changes.
  MergeNetDownloadFolder();
  EXPECT_EQ(Tree(), expected);
}

TEST_F(MergeNetDownloadFolderTest, LeavesADataFolderOutsideTheGameFolderAlone) {
  // A data folder named on the command line may point out of the game folder.
  DataFolderPath = ExeFolder + "../outside/";
  // This folder lies beside "game", where the parent step in DataFolderPath leads. The merge
  // returns nothing, so the unchanged tree is the only evidence of the refusal.
  Write("outside/_NetDownloadData/f.txt", "f");
  const auto before = Tree();
  MergeNetDownloadFolder();
  EXPECT_EQ(Tree(), before);
}

}  // namespace
