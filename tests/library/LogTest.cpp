// The library log, checked through the bytes of "Log.txt": stamps, indentation, line ends,
// continuation, the enable flag and re-creation of the file.
#include "VdChar.h"
#include "VdFile.h"
#include "VdLog.h"
#include "VdSystem.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace VD_UNITY_ID {

using namespace VaDed;

const std::string kBom = "\xEF\xBB\xBF";

// Each test gets a folder of its own as the current directory, and the log forgets its folder, so
// the first line of the test creates the file there. The code pages are the ones the game sets.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCharCodePage_ = GetCharCodePage();
    savedWideCodePage_ = GetWideCodePage();
    SetCharCodePage(kCodePageUtf8);
    SetWideCodePage(kCodePageUtf16Le);
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vdlog_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++counter);
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    savedFolder_ = saved;
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    ResetLogForTesting();
    SetLogEnable(1);
  }

  void TearDown() override {
    ResetLogForTesting();
    SetLogEnable(1);
    SetCurrentDirectoryW(savedFolder_.c_str());
    DeleteFileW(LogPath().c_str());
    RemoveDirectoryW(folder_.c_str());
    SetCharCodePage(savedCharCodePage_);
    SetWideCodePage(savedWideCodePage_);
  }

  std::wstring LogPath() const { return folder_ + L"\\Log.txt"; }

  static std::optional<std::string> ReadFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The whole file must be the byte-order mark followed by text matching the pattern.
  void ExpectLog(const std::string& pattern) {
    const auto bytes = ReadFile(LogPath());
    ASSERT_TRUE(bytes.has_value()) << "no log file";
    ASSERT_EQ(bytes->substr(0, 3), kBom);
    const std::string body = bytes->substr(3);
    EXPECT_TRUE(std::regex_match(body, std::regex(pattern))) << "log body: [" << body << "]";
  }

  // The file after its byte-order mark and the first line's "<ms>:" stamp.
  std::string BodyAfterStamp() {
    const auto bytes = ReadFile(LogPath());
    if (!bytes || bytes->compare(0, 3, kBom) != 0) return "<no log or no byte-order mark>";
    size_t pos = 3;
    while (pos < bytes->size() && isdigit(static_cast<unsigned char>((*bytes)[pos]))) ++pos;
    if (pos == 3 || pos >= bytes->size() || (*bytes)[pos] != ':') return "<no stamp>";
    return bytes->substr(pos + 1);
  }

  std::wstring folder_;
  std::wstring savedFolder_;
  int savedCharCodePage_ = 0;
  int savedWideCodePage_ = 0;
};

TEST_F(LogTest, LineFeedsBecomeCrLfUpToTheFirstThatHasOne) {
  struct Case {
    std::u16string text;
    std::string expected;
  };
  std::u16string longText;
  std::string longExpected;
  for (int i = 0; i < 600; ++i) {  // long enough for the line to be built outside the stack buffer
    longText += u"ab\n";
    longExpected += "ab\r\n";
  }
  const std::vector<Case> cases = {
      {u"plain\n", "plain\r\n"},
      {u"a\nb\n", "a\r\nb\r\n"},
      {u"\nstarts with a feed", "\r\nstarts with a feed"},
      {u"a\r\nb\nc\n", "a\r\nb\nc\n"},
      {u"a\nb\r\nc\n", "a\r\nb\r\nc\n"},
      {u"\r\n\n", "\r\n\n"},
      {u"x\r\r\n\n", "x\r\r\n\n"},
      {u"no line end", "no line end"},
      {u"", ""},
      {longText, longExpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << " units: "
                                    << std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 20)));
    CloseLogFile();
    EXPECT_EQ(LogAddLineUtf16(c.text.c_str()), 0);
    EXPECT_EQ(BodyAfterStamp(), c.expected);
  }
}

TEST_F(LogTest, UnfinishedLineContinuesWithoutStampOrIndent) {
  ASSERT_EQ(OpenLogFile(), 0);
  LogIndentIn();
  EXPECT_EQ(LogAddLineUtf16(u"first "), 0);
  EXPECT_EQ(LogAddLineUtf16(u"second\n"), 0);
  EXPECT_EQ(LogAddLineUtf16(u"third\n"), 0);
  EXPECT_EQ(LogAddLineWide(L"end without feed"), 0);
  EXPECT_EQ(LogAddLineWide(L"\n"), 0);
  ExpectLog(R"(\d+:\tfirst second\r\n\d+:\tthird\r\n\d+:\tend without feed\r\n)");
}

TEST_F(LogTest, StampCountsMillisecondsSinceOpening) {
  ASSERT_EQ(OpenLogFile(), 0);
  LogAddLineUtf16(u"early\n");
  Sleep(120);
  LogAddLineUtf16(u"late\n");
  const auto bytes = ReadFile(LogPath());
  ASSERT_TRUE(bytes.has_value());
  std::smatch m;
  const std::string body = bytes->substr(3);
  ASSERT_TRUE(std::regex_match(body, m, std::regex(R"((\d+):early\r\n(\d+):late\r\n)"))) << body;
  const int early = std::stoi(m[1].str());
  const int late = std::stoi(m[2].str());
  EXPECT_LT(early, 100);
  EXPECT_GE(late - early, 100);
  EXPECT_LT(late, 5000);
}

TEST_F(LogTest, FormattedCallsEndTheirLineAtTheCurrentIndent) {
  ASSERT_EQ(OpenLogFile(), 0);
  LogIndentIn();
  LogIndentIn();
  EXPECT_EQ(LogFormatUtf16(u"%s=%d", u"value", 42), 0);
  LogIndentOut();
  EXPECT_EQ(LogFormatWide(L"[%5s|%-3d|%x]", L"ab", 7, 255), 0);
  LogIndentOut();
  EXPECT_EQ(LogFormatUtf16(u"no args"), 0);
  ExpectLog(R"(\d+:\t\tvalue=42\r\n\d+:\t\[   ab\|7  \|ff\]\r\n\d+:no args\r\n)");
}

// A text longer than the formatting buffer is cut, and the line feed still ends the line.
TEST_F(LogTest, FormattedCallsCutLongTextsButKeepTheirLineFeed) {
  const std::u16string long16(3000, u'a');
  const std::wstring longWide(3000, L'a');
  const std::string longChar(3000, 'a');
  struct Case {
    const char* name;
    std::function<int()> call;
    size_t kept;
  };
  const std::vector<Case> cases = {
      {"UTF-16", [&] { return LogFormatUtf16(u"%s", long16.c_str()); }, 1022},
      {"UTF-16 with error", [&] { return LogFormatUtf16WithError(5, u"%s", long16.c_str()) + 1; }, 1022},
      {"wide", [&] { return LogFormatWide(L"%s", longWide.c_str()); }, 2046},
      {"Shift-JIS", [&] { return LogFormatSjis("%s", longChar.c_str()); }, 2046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseLogFile();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(BodyAfterStamp(), std::string(c.kept, 'a') + "\r\n");
  }
}

TEST_F(LogTest, IndentNeverGoesBelowZero) {
  ASSERT_EQ(OpenLogFile(), 0);
  EXPECT_EQ(LogIndentOut(), 0);
  EXPECT_EQ(LogIndentOut(), 0);
  EXPECT_EQ(LogIndentIn(), 0);
  LogAddLineUtf16(u"one level\n");
  ExpectLog(R"(\d+:\tone level\r\n)");
}

TEST_F(LogTest, CharAndSjisTextsAreWrittenAsUtf8) {
  const std::string logu8 = "\xE3\x83\xAD\xE3\x82\xB0";  // "ログ" in UTF-8
  const std::string logSjis = "\x83\x8D\x83\x4F";        // the same in code page 932
  std::string longU8;
  for (int i = 0; i < 300; ++i) longU8 += logu8;  // more bytes than the stack conversion takes
  EXPECT_EQ(LogAddLineChar((logu8 + "\n").c_str()), 0);
  EXPECT_EQ(LogAddLineSjis((logSjis + "\n").c_str()), 0);
  EXPECT_EQ(LogFormatSjis("%s %d", logSjis.c_str(), 5), 0);
  EXPECT_EQ(LogAddLineUtf16(u"\u30ED\u30B0\n"), 0);
  EXPECT_EQ(LogAddLineChar((longU8 + "\n").c_str()), 0);
  ExpectLog("\\d+:" + logu8 + "\r\n\\d+:" + logu8 + "\r\n\\d+:" + logu8 + " 5\r\n\\d+:" + logu8 +
            "\r\n\\d+:" + longU8 + "\r\n");
}

// The same bytes read as UTF-8 or as Shift-JIS give different lines, so the table shows which code
// page each call really used.
TEST_F(LogTest, CharTextsAreReadInTheCharCodePageOfTheMoment) {
  const std::string logU8 = "\xE3\x83\xAD\xE3\x82\xB0";    // "ログ" in UTF-8
  const std::string logSjis = "\x83\x8D\x83\x4F";            // the same in code page 932
  const std::string u8AsSjis = "繝ｭ繧ｰ";                      // the UTF-8 bytes read as code page 932
  std::string longSjis, longU8;
  for (int i = 0; i < 300; ++i) {  // more bytes than the stack conversion takes
    longSjis += logSjis;
    longU8 += logU8;
  }
  struct Case {
    int codePage;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {kCodePageShiftJis, logSjis, logU8},
      {kCodePageShiftJis, logU8, u8AsSjis},
      {kCodePageUtf8, logU8, logU8},
      {kCodePageShiftJis, longSjis, longU8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ", " << c.text.size() << " bytes");
    SetCharCodePage(c.codePage);
    CloseLogFile();
    EXPECT_EQ(LogAddLineChar((c.text + "\n").c_str()), 0);
    EXPECT_EQ(BodyAfterStamp(), c.expected + "\r\n");
    // A char argument of a UTF-16 formatted call is read the same way.
    CloseLogFile();
    EXPECT_EQ(LogFormatUtf16(u"[%S]", c.text.c_str()), 0);
    EXPECT_EQ(BodyAfterStamp(), "[" + c.expected + "]\r\n");
  }
  // Shift-JIS calls stay on code page 932 whatever the char code page is.
  SetCharCodePage(kCodePageUtf8);
  CloseLogFile();
  EXPECT_EQ(LogAddLineSjis((logSjis + "\n").c_str()), 0);
  EXPECT_EQ(BodyAfterStamp(), logU8 + "\r\n");
}

TEST_F(LogTest, ErrorCallsStoreTheErrorReturnMinusOneAndStillWrite) {
  EXPECT_EQ(LogAddLineUtf16WithError(3, u"failed\n"), -1);
  EXPECT_EQ(GetLastErrorCode(), 3);
  EXPECT_STREQ(GetLastErrorText(), L"failed\n");
  EXPECT_EQ(LogFormatUtf16WithError(4, u"code %d", 9), -1);
  EXPECT_EQ(GetLastErrorCode(), 4);
  EXPECT_STREQ(GetLastErrorText(), L"code 9\n");
  EXPECT_EQ(LogAddLineCharFail("char fail\n"), -1);
  EXPECT_EQ(GetLastErrorCode(), 4);  // a fail call without a code leaves the last error alone
  ExpectLog(R"(\d+:failed\r\n\d+:code 9\r\n\d+:char fail\r\n)");
}

TEST_F(LogTest, DisabledLogWritesNothingButErrorsAreStillStored) {
  SetLogEnable(0);
  EXPECT_EQ(OpenLogFile(), 0);
  EXPECT_EQ(LogAddLineUtf16(u"hidden\n"), 0);
  EXPECT_EQ(LogFormatWide(L"hidden %d", 1), 0);
  EXPECT_EQ(LogAddLineUtf16WithError(12, u"oops"), -1);
  EXPECT_EQ(GetLastErrorCode(), 12);
  EXPECT_STREQ(GetLastErrorText(), L"oops");
  EXPECT_EQ(LogAddLineCharFail("hidden"), -1);
  EXPECT_FALSE(ReadFile(LogPath()).has_value());

  SetLogEnable(1);
  EXPECT_EQ(LogAddLineUtf16(u"visible\n"), 0);
  ExpectLog(R"(\d+:visible\r\n)");
}

TEST_F(LogTest, OpeningDeletesTheOldFileAndReopeningStartsAFreshOne) {
  {
    std::ofstream stale(LogPath().c_str(), std::ios::binary);
    stale << "left over from an earlier run\r\n";
  }
  LogAddLineUtf16(u"old\n");
  EXPECT_EQ(OpenLogFile(), 0);  // already open: nothing happens
  LogAddLineUtf16(u"kept\n");
  ExpectLog(R"(\d+:old\r\n\d+:kept\r\n)");

  LogIndentIn();
  LogAddLineUtf16(u"unfinished");
  EXPECT_EQ(CloseLogFile(), 0);
  LogAddLineUtf16(u"new\n");  // indent and continuation start over with the new file
  ExpectLog(R"(\d+:new\r\n)");
}

TEST_F(LogTest, FolderIsTakenOnceAndKeptWhenTheDirectoryChanges) {
  LogAddLineUtf16(u"a\n");
  const std::wstring sub = folder_ + L"\\sub";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(sub.c_str()));
  CloseLogFile();
  LogAddLineUtf16(u"b\n");
  ExpectLog(R"(\d+:b\r\n)");
  EXPECT_FALSE(ReadFile(sub + L"\\Log.txt").has_value());
  wchar_t path[1536];
  EXPECT_EQ(GetLogFilePath(path, sizeof(path)), 0);
  EXPECT_EQ(std::wstring(path), LogPath());
  SetCurrentDirectoryW(folder_.c_str());
  RemoveDirectoryW(sub.c_str());
}

// The folder comes from the installed file-system functions: a caller's table that keeps its own
// current directory puts the log there, not in the process's current directory.
TEST_F(LogTest, FolderComesFromTheInstalledFileSystemFunctions) {
  static std::wstring tableFolder;
  tableFolder = folder_ + L"\\table";
  ASSERT_TRUE(CreateDirectoryW(tableFolder.c_str(), nullptr));
  FileSystemFunctions table = *GetFileSystemFunctions();
  table.getDirectoryBounded = [](wchar_t* buffer, size_t bytes) {
    lstrcpynW(buffer, tableFolder.c_str(), static_cast<int>(bytes / sizeof(wchar_t)));
    return 0;
  };
  SetFileSystemFunctions(&table);
  LogAddLineUtf16(u"in the table's folder\n");
  SetFileSystemFunctions(nullptr);
  const auto bytes = ReadFile(tableFolder + L"\\Log.txt");
  EXPECT_TRUE(bytes.has_value() && bytes->find("in the table's folder") != std::string::npos);
  EXPECT_FALSE(ReadFile(LogPath()).has_value());
  ResetLogForTesting();
  DeleteFileW((tableFolder + L"\\Log.txt").c_str());
  RemoveDirectoryW(tableFolder.c_str());
}

TEST_F(LogTest, PathAddsNoSecondSeparatorAndStaysWithinTheBuffer) {
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  wchar_t path[64];
  wmemset(path, L'#', 64);
  EXPECT_EQ(GetLogFilePath(path, 5 * sizeof(wchar_t)), 0);
  EXPECT_EQ(std::wstring(path), L"C:\\L");
  EXPECT_EQ(path[5], L'#');
  EXPECT_EQ(GetLogFilePath(path, sizeof(path)), 0);
  EXPECT_EQ(std::wstring(path), L"C:\\Log.txt");
}

TEST_F(LogTest, LinesOfConcurrentThreadsAreNeitherLostNorMixed) {
  ASSERT_EQ(OpenLogFile(), 0);
  constexpr int kThreads = 4;
  constexpr int kLines = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogFormatUtf16(u"thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto bytes = ReadFile(LogPath());
  ASSERT_TRUE(bytes.has_value());
  const std::string body = bytes->substr(3);
  const std::regex line(R"(\d+:thread (\d) line (\d+)\r\n)");
  std::vector<int> nextLine(kThreads, 0);
  size_t covered = 0;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), line); it != std::sregex_iterator(); ++it) {
    ASSERT_EQ(static_cast<size_t>(it->position()), covered) << "torn line near " << body.substr(covered, 60);
    covered += it->length();
    const int t = std::stoi((*it)[1].str());
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(std::stoi((*it)[2].str()), nextLine[t]++);
  }
  EXPECT_EQ(covered, body.size());
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextLine[t], kLines) << "thread " << t;
}

}  // namespace
