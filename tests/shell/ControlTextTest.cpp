/*
 * Tests two readers of game text that holds control sequences, and the function that makes the
 * folders of a file path. FindInControlText and StripControlCodes share one format: a mark byte
 * 01, then a length byte that counts itself and the body but not the mark. MakeFolders works on
 * the real disk and changes the process's current folder, so its fixture gives it a folder below
 * the temporary one and returns to the earlier current folder afterwards.
 */
#include "game/shell/ControlText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace VD_UNITY_ID {

namespace fs = std::filesystem;

// The size is passed because some texts hold zero bytes, at which a plain C string would end. The
// callers split their literals after an escape such as "\x05" because a following "a" or "b" would
// be read as another hex digit.
std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

TEST(FindInControlText, StepsOverSequencesForShortNeedlesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string needle;
    int start;
    int expected;
  };
  // 01 06 05 "abcd": a sequence of seven bytes whose body holds "abcd".
  const std::string sequenceWithAbcd = Bytes("\x01\x06\x05" "abcd", 7);
  // In the first case 01 04 05 "ab" takes five bytes, so the search goes on at byte 5, the "x",
  // and finds "a" at 6. A needle of one to three bytes is compared at the mark before the sequence
  // is stepped over, which is how 01 02 01 is found at 2. From four bytes on, sequence bodies are
  // searched too, so "abcd" is found at 3.
  const std::vector<Case> cases = {
      {"match after a sequence holding the needle", Bytes("\x01\x04\x05" "ab" "xa", 7), "a", 0, 6},
      {"only inside a sequence", Bytes("\x01\x04\x05" "ab", 5), "a", 0, -1},
      {"three bytes inside a sequence", sequenceWithAbcd + "!", "abc", 0, -1},
      {"four bytes are searched as plain bytes", sequenceWithAbcd + "!", "abcd", 0, 3},
      {"start skips earlier matches", "abab", "b", 2, 3},
      {"three-byte needle ending at the last byte", "xabc", "abc", 0, 1},
      {"three-byte needle not in the last two bytes", "xxab", "abc", 0, -1},
      {"two-byte needle at the very end", "xxab", "ab", 0, 2},
      {"needle starting with the mark finds the sequence", Bytes("xy\x01\x02\x01z", 6), Bytes("\x01\x02\x01", 3), 0,
       2},
      {"empty needle", "abc", "", 0, -1},
      {"negative start", "abc", "a", -1, -1},
      {"start past the end, short needle", "abc", "c", 9, -1},
      {"start past the end, long needle", "abcdef", "cdef", 9, -1},
      {"mark as the last byte", Bytes("ab\x01", 3), "b", 0, 1},
      // A sequence of length byte 0 is the mark alone; a negative one must not stall the scan.
      {"length byte zero", Bytes("\x01\x00" "a", 3), "a", 0, 2},
      {"length byte zero is one byte", Bytes("\x01\x00" "\x00", 3), Bytes("\x00", 1), 0, 1},
      {"length byte above 127", Bytes("\x01\x80" "a", 3), "a", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindInControlText(c.text, c.needle, c.start), c.expected);
  }
}

TEST(StripControlCodes, KeepsWhatAReaderSees) {
  struct Case {
    const char* name;
    std::string text;
    std::string plain;
  };
  // Most sequences vanish by their length byte, but three kinds need more. 01 02 01 becomes a
  // backslash; ruby (01 02 09) keeps the text up to the comma and drops the rest through the
  // bracket; the image codes 17 and 22 drop their argument through the bracket. With a length byte
  // of zero or above 127 the mark alone goes, and the bytes after it stay as text: 01 FF 05 "ok"
  // leaves FF 05 "ok".
  const std::vector<Case> cases = {
      {"plain text", "abc", "abc"},
      {"literal backslash", Bytes("a\x01\x02\x01" "b", 5), "a\\b"},
      {"ruby keeps the base text", Bytes("\x01\x02\x09", 3) + "漢字,かんじ]です", "漢字です"},
      {"ruby without a comma keeps the rest", Bytes("\x01\x02\x09" "abc", 6), "abc"},
      {"ruby without a closing bracket", Bytes("\x01\x02\x09" "ab,cd", 8), "ab"},
      {"image argument goes", Bytes("x\x01\x02\x17" "pic.png]y", 13), "xy"},
      {"small image argument goes", Bytes("\x01\x02\x22" "a.png]z", 10), "z"},
      {"image without a closing bracket", Bytes("x\x01\x02\x17" "pic", 7), "x"},
      // The body of a sequence is skipped whole, even when it holds bytes that look like a sequence.
      {"other sequence with a mark inside", Bytes("\x01\x05\x0b\x01\x02\x01" "text", 10), "text"},
      {"sequence cut off at the end", Bytes("ab\x01\x09", 4), "ab"},
      {"mark as the last byte", Bytes("ab\x01", 3), "ab"},
      {"length byte above 127", Bytes("\x01\xFF\x05" "ok", 5), Bytes("\xFF\x05" "ok", 4)},
      {"length byte zero skips the mark alone", Bytes("\x01\x00\x05" "AB", 5), Bytes("\x00\x05" "AB", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripControlCodes(c.text), c.plain);
  }
}

// The process id in root keeps test processes that run at the same time out of each other's
// folders.
class MakeFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    root = fs::temp_directory_path() / ("vd-make-folders-" + std::to_string(GetCurrentProcessId()));
    Reset();
  }
  void TearDown() override {
    // Windows does not delete a folder that is a process's current one, and MakeFolders leaves the
    // process in base, so the way back comes first. The error code keeps a failed removal from
    // throwing here.
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Gives each case an empty base. The removal throws when it fails, so a case does not start
  // among the folders of the one before.
  void Reset() {
    fs::current_path(previous);
    fs::remove_all(root);
    fs::create_directories(root / "base");
  }

  std::string Base() const { return (root / "base").generic_string() + "/"; }

  // Every folder below root, relative and with "/" separators.
  std::set<std::wstring> Folders() const {
    std::set<std::wstring> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory()) folders.insert(entry.path().lexically_relative(root).generic_wstring());
    return folders;
  }

  fs::path previous;
  fs::path root;
};

TEST_F(MakeFoldersTest, CreatesTheFoldersOfARelativePathBelowBase) {
  struct Case {
    std::string path;
    std::string fileName;
    std::set<std::wstring> folders;
  };
  // The last component is returned as the file name and never made as a folder. A ".." is dropped,
  // not resolved: "x/../y/f" makes base/x/y, where resolving it would give base/y. The sets are
  // compared whole, so an extra folder fails a case as well as a missing one.
  const std::vector<Case> cases = {
      {"save\\slot.sav", "slot.sav", {L"base", L"base/save"}},
      {"plain.txt", "plain.txt", {L"base"}},
      {"a/b/c/file", "file", {L"base", L"base/a", L"base/a/b", L"base/a/b/c"}},
      {"x/../y/f", "f", {L"base", L"base/x", L"base/x/y"}},
      {"フォルダ/f", "f", {L"base", L"base/フォルダ"}},
      // With the ".." gone every component lies below base.
      {"../escape/f", "f", {L"base", L"base/escape"}},
      {"..\\..\\escape\\f", "f", {L"base", L"base/escape"}},
      {"/rooted/f", "f", {L"base", L"base/rooted"}},
      {"100%/f", "f", {L"base", L"base/100%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reset();
    EXPECT_EQ(MakeFolders(c.path, Base()), c.fileName);
    EXPECT_EQ(Folders(), c.folders);
    // Comparing the folders themselves, not their paths as text, allows for the different
    // spellings Windows has for one path.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "base"));
  }
}

// Paths that would name another place as a whole still have their components made below base,
// or not at all: nothing is created beside base.
TEST_F(MakeFoldersTest, NoPathMakesAFolderOutsideBase) {
  const std::string rootText = root.generic_string();
  // After the "\\?\" prefix Windows takes a path literally and no longer accepts "/" as a
  // separator, so that case needs backslashes throughout.
  std::string backslashRoot = rootText;
  for (char& c : backslashRoot)
    if (c == '/') c = '\\';
  const std::vector<std::string> paths = {
      rootText + "/absolute/f",
      "//localhost/share/f",
      "\\\\?\\" + backslashRoot + "\\unc\\f",
      "CON/f",
      "aux.txt/f",
      "sub/nul/f",
      ". /f",
      "dir:stream/f",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Reset();
    EXPECT_EQ(MakeFolders(path, Base()), "f");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the folder's path begins with "base".
    for (const std::wstring& folder : Folders()) EXPECT_EQ(folder.rfind(L"base", 0), 0u) << std::string(folder.begin(), folder.end());
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "base"));
  }
}

TEST_F(MakeFoldersTest, RelativeBaseIsTakenFromTheCurrentFolderOnce) {
  // The call moves the process into base, so a relative base applied a second time would lead to
  // base/base/d; the exact set of folders rules that out.
  fs::current_path(root);
  EXPECT_EQ(MakeFolders("d/e/f", "base/"), "f");
  EXPECT_EQ(Folders(), (std::set<std::wstring>{L"base", L"base/d", L"base/d/e"}));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "base"));
}

}  // namespace
