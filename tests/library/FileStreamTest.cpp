// The file-system gateway: memory streams, full paths and path splitting, the archive settings,
// the function table and File handles.
#include "VdFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "VdASyncLoad.h"
#include "VdArchive_.h"
#include "VdChar.h"
#include "VdFileWin.h"
#include "VdSystem.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using file_test::Bytes;

TEST(MemStream, ReadsSeeksAndEnd) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemStream* s = MemStreamOpen(data, sizeof(data));
  ASSERT_NE(s, nullptr);
  const StreamOps* ops = GetMemStreamOps();
  ops->seek(s, 8, 0);
  uint8_t out[4] = {};
  // Fewer bytes left than one item: the rest is copied and counted as one item.
  EXPECT_EQ(ops->read(out, 4, 1, s), 1);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(ops->tell(s), 10);
  EXPECT_EQ(ops->eof(s), 0);
  EXPECT_EQ(ops->read(out, 1, 1, s), 0);
  EXPECT_NE(ops->eof(s), 0);
  ops->seek(s, -5, 0);
  EXPECT_EQ(ops->tell(s), 0);
  EXPECT_EQ(ops->eof(s), 0);
  ops->seek(s, 3, 2);
  EXPECT_EQ(ops->tell(s), 10);
  ops->seek(s, 2, 0);
  EXPECT_EQ(ops->read(out, 2, 3, s), 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 5);
  EXPECT_EQ(ops->read(out, 4, 0, s), 0) << "zero items";
  // Items of no bytes: all of them count as read, nothing is copied and the position stays.
  ops->seek(s, 2, 0);
  out[0] = 0xEE;
  EXPECT_EQ(ops->read(out, 0, 5, s), 5) << "items of size 0";
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(ops->tell(s), 2);
  EXPECT_EQ(ops->eof(s), 0);
  EXPECT_EQ(ops->idleCheck(s), 1);
  EXPECT_EQ(ops->close(s), 0);
}

TEST(FullPath, Rules) {
  struct Case {
    const wchar_t* path;
    const wchar_t* current;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"../A/./B", L"C:\\X\\Y", L"C:\\X\\A\\B"},
      {L"/A", L"D:\\Q", L"D:\\A"},
      {L"C:/X/../", L"C:\\Y", L"C:"},
      {L"C:/X/..", L"C:\\Y", L"C:\\X\\.."},
      {L"//srv/share/f", L"C:\\Y", L"\\\\srv\\share\\f"},
      {L"a\\b", L"C:\\Y\\", L"C:\\Y\\a\\b"},
      {L"..\\..\\..\\z", L"C:\\Y", L"C:\\z"},
      {L"C:foo", L"D:\\", L"C:\\foo"},
      {L"", L"C:\\Y", L"C:\\Y"},
      {nullptr, L"C:\\Cur", L"C:\\Cur"},
  };
  for (const Case& c : cases) {
    wchar_t out[256];
    BuildFullPath(c.path, out, sizeof(out), c.current);
    EXPECT_STREQ(out, c.expected) << (c.path ? c.path : L"(null)");
  }
  // Bounded by the output size.
  wchar_t small[6];
  BuildFullPath(L"abcdefgh", small, sizeof(small), L"C:\\");
  EXPECT_STREQ(small, L"C:\\ab");
}

TEST(FullPath, CharPathsKeepDoubleByteCharacters) {
  const int saved = GetCharCodePage();
  // 表 in code page 932 is 0x95 0x5C: its second byte must not end a component.
  SetCharCodePage(932);
  char out[64];
  BuildFullPathChar("a/\x95\x5C/..\\b", out, sizeof(out), "C:\\X");
  EXPECT_STREQ(out, "C:\\X\\a\\b");
  BuildFullPathChar("\x95\x5C\\c", out, sizeof(out), "C:\\X");
  EXPECT_STREQ(out, "C:\\X\\\x95\x5C\\c");
  // In UTF-8 a character whose last byte looks like a 932 lead byte is still one character.
  SetCharCodePage(65001);
  BuildFullPathChar("\xE3\x81\x81\\d", out, sizeof(out), "C:\\X");  // ぁ\d
  EXPECT_STREQ(out, "C:\\X\\\xE3\x81\x81\\d");
  SetCharCodePage(saved);
}

// A character is taken whole by the rules of the char code page, and never past the end of the
// path: a lead byte cut off by the terminator is a byte of its own.
TEST(FullPath, CharPathsFollowTheCharCodePage) {
  const int saved = GetCharCodePage();
  struct Case {
    int codePage;
    const char* path;
    const char* expected;
  };
  // The bytes after the terminator must never be read.
  static const char cutOff[] = "X\\\xE3" "b\0\\..\\..\\Y";
  const Case cases[] = {
      // In Western European 0xE0 is one character, so the separator after it ends the component.
      {1252, "\xE0\\..\\b", "C:\\C\\b"},
      // In UTF-8 the last byte of a character may look like a Shift-JIS lead byte.
      {65001, "\xE3\x81\x81\\..\\d", "C:\\C\\d"},
      {65001, cutOff, "C:\\C\\X\\\xE3" "b"},
  };
  for (const Case& c : cases) {
    SetCharCodePage(c.codePage);
    char out[64];
    BuildFullPathChar(c.path, out, sizeof(out), "C:\\C");
    EXPECT_STREQ(out, c.expected) << c.codePage << " " << c.path;
  }
  SetCharCodePage(saved);
}

TEST(PathSplit, NameFolderAndExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* folder;
    const wchar_t* base;
    const wchar_t* extension;
  };
  const Case cases[] = {
      {L"C:\\a\\b.c.png", L"b.c.png", L"C:\\a", L"b.c", L"png"},
      {L"dir/file", L"file", L"dir", L"file", L""},
      {L"C:x.txt", L"x.txt", L"C", L"x", L"txt"},
      {L"plain", L"plain", L"", L"plain", L""},
      {L"end\\", L"", L"end", L"", L""},
  };
  for (const Case& c : cases) {
    wchar_t name[64], folder[64], base[64], extension[64];
    SplitPathFileName(c.path, name, sizeof(name), folder, sizeof(folder));
    SplitFileNameExtension(c.path, base, sizeof(base), extension, sizeof(extension));
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
  wchar_t tiny[4];
  SplitPathFileName(L"x\\abcdef", tiny, sizeof(tiny), nullptr, 0);
  EXPECT_STREQ(tiny, L"abc");
}

TEST(ArchiveSettings, KeyTextAndSuffixBounds) {
  const std::string seventy(70, 'k');
  SetArchiveKeyText(seventy.c_str());
  ASSERT_NE(GetArchiveKeyText(), nullptr);
  EXPECT_EQ(std::string(GetArchiveKeyText()), std::string(63, 'k'));
  SetArchiveKeyText(nullptr);
  EXPECT_EQ(GetArchiveKeyText(), nullptr);

  SetArchiveSuffix("zirn");
  EXPECT_STREQ(GetArchiveSuffix(), L"zirn");
  SetArchiveSuffix("");
  EXPECT_STREQ(GetArchiveSuffix(), L"VDA");
  SetArchiveSuffix("zirn");
  SetArchiveSuffix(std::string(64, 's').c_str());
  EXPECT_STREQ(GetArchiveSuffix(), L"VDA");
  SetArchiveSuffix(std::string(63, 's').c_str());
  EXPECT_EQ(std::wstring(GetArchiveSuffix()), std::wstring(63, L's'));
  SetArchiveSuffix(nullptr);
}

intptr_t NoOpen(const wchar_t*, int, int, int) { return 0; }

TEST(FileSystemTable, LookupSwitchFollowsTheDefault) {
  SetFileSystemFunctions(nullptr);
  EnableArchiveLookup(1);
  EXPECT_EQ(GetFileSystemFunctions()->open, GetArchiveOrDiskFileSystemFunctions()->open);
  EnableArchiveLookup(0);
  EXPECT_EQ(GetFileSystemFunctions()->open, GetDiskFileSystemFunctions()->open);
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 1);
  // A caller's table stays installed; only the mode changes.
  FileSystemFunctions own = *GetDiskFileSystemFunctions();
  own.open = NoOpen;
  SetFileSystemFunctions(&own);
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 0);
  EnableArchiveLookup(1);
  EXPECT_EQ(GetFileSystemFunctions()->open, NoOpen);
  SetFileSystemFunctions(nullptr);
  EXPECT_EQ(GetFileSystemFunctions()->open, GetArchiveOrDiskFileSystemFunctions()->open);
}

// A caller's char table sees its paths in the char code page.
std::string LastCharPath;
intptr_t CharOpen(const char* path, int, int, int) {
  LastCharPath = path;
  return 0;
}

TEST(FileSystemTable, CharTableGetsConvertedPaths) {
  const int saved = GetCharCodePage();
  SetCharCodePage(65001);
  FileSystemFunctionsChar table{};
  table.open = CharOpen;
  SetFileSystemFunctionsChar(&table);
  EXPECT_EQ(FileStreamOpen(L"C:\\\u8868.png", 0, 1, 0), 0);
  EXPECT_EQ(LastCharPath, "C:\\\xE8\xA1\xA8.png");
  SetFileSystemFunctionsChar(nullptr);
  EXPECT_EQ(GetFileSystemFunctions()->open, GetArchiveOrDiskFileSystemFunctions()->open);
  SetCharCodePage(saved);
}

// A read of no bytes still reaches the stream, which then reports its end like any other read
// that delivers nothing.
std::vector<size_t> ReadCounts;
intptr_t OneStreamOpen(const wchar_t*, int, int, int) { return 1; }
int OneStreamClose(intptr_t) { return 0; }
int64_t CountingRead(void*, size_t, size_t count, intptr_t) {
  ReadCounts.push_back(count);
  return 0;
}

TEST(FileHandle, ZeroByteReadGoesToTheStream) {
  FileSystemFunctions table = *GetDiskFileSystemFunctions();
  table.open = OneStreamOpen;
  table.close = OneStreamClose;
  table.read = CountingRead;
  SetFileSystemFunctions(&table);
  ReadCounts.clear();
  const int handle = OpenFileHandle("any.dat", 0);
  ASSERT_GT(handle, 0);
  uint8_t buffer[4];
  EXPECT_EQ(ReadFileHandle(buffer, 0, handle), 0);
  EXPECT_EQ(ReadCounts, std::vector<size_t>{0});
  EXPECT_EQ(DeleteFileHandle(handle), 0);
  SetFileSystemFunctions(nullptr);
}

class FileHandleTest : public file_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    savedCodePage_ = GetCharCodePage();
    SetCharCodePage(65001);
    SetFileSystemFunctions(nullptr);
  }
  void TearDown() override {
    EndArchiveLayer();
    SetCharCodePage(savedCodePage_);
    TempFolderTest::TearDown();
  }
  int savedCodePage_ = 0;
};

TEST_F(FileHandleTest, ReadsWholeFilesAndSizes) {
  const Bytes data = Text("The whole file, read in one call.");
  Write(L"\u8868.txt", data);
  const std::string path = file_test::Narrow(Path(L"\u8868.txt"));
  EXPECT_EQ(GetFileSizeByName(path.c_str()), static_cast<int64_t>(data.size()));
  const int handle = OpenFileHandle(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  Bytes back(100);
  EXPECT_EQ(ReadFileHandle(back.data(), static_cast<int64_t>(back.size()), handle), static_cast<int64_t>(data.size()));
  back.resize(data.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(ReadFileHandle(back.data(), 4, handle), 0);
  EXPECT_EQ(DeleteFileHandle(handle), 0);
  EXPECT_EQ(ReadFileHandle(back.data(), 4, handle), -1) << "a deleted handle is bad";
  EXPECT_EQ(DeleteFileHandle(handle), -1);
}

TEST_F(FileHandleTest, MissingFileLeavesNoHandle) {
  StartFileAccess();
  const int before = HandleTables[HandleType_File].liveCount;
  EXPECT_EQ(OpenFileHandle(file_test::Narrow(Path(L"missing.dat")).c_str(), 0), 0);
  EXPECT_EQ(HandleTables[HandleType_File].liveCount, before);
  EXPECT_EQ(GetFileSizeByName(file_test::Narrow(Path(L"missing.dat")).c_str()), -1);
}

// With asynchronous loading on, the open and the read run on the loading workers; the handle
// reports them done through the handle manager.
TEST_F(FileHandleTest, AsynchronousOpenAndRead) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  Bytes data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  Write(L"async.bin", data);
  SetLoadAsync(1);
  const int handle = OpenFileHandle(file_test::Narrow(Path(L"async.bin")).c_str(), 0);
  ASSERT_GT(handle, 0);
  Bytes back(data.size());
  EXPECT_EQ(ReadFileHandle(back.data(), static_cast<int64_t>(back.size()), handle), 0) << "queued";
  EXPECT_EQ(WaitHandleAsyncLoad(handle), 0);
  EXPECT_EQ(back, data);
  EXPECT_EQ(DeleteFileHandle(handle), 0);
  // A missing file: the handle comes back at once and is deleted when the open fails.
  const int missing = OpenFileHandle(file_test::Narrow(Path(L"missing.bin")).c_str(), 0);
  ASSERT_GT(missing, 0);
  WaitHandleAsyncLoad(missing);
  EXPECT_EQ(FindHandleEntry(missing), nullptr);
  SetLoadAsync(0);
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

// The handle records the request of its open, so a wait for the handle moves a request that no
// worker has taken to the dedicated thread: here the only worker allowed is held by another load.
HANDLE HeldWorkerRelease = nullptr;
volatile int HeldWorkerStarted = 0;

TEST_F(FileHandleTest, AQueuedOpenIsRecordedOnTheHandleAndRunsWhenTheHandleIsNeeded) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  HeldWorkerRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HeldWorkerStarted = 0;
  AsyncLoadRequest* hold = AllocAsyncLoadRequest(0);
  ASSERT_NE(hold, nullptr);
  hold->function = [](AsyncLoadRequest*) {
    HeldWorkerStarted = 1;
    WaitForSingleObject(HeldWorkerRelease, 60000);
  };
  ASSERT_EQ(QueueAsyncLoad(hold), 0);
  // Served as the message pump serves it: a worker the queue's wake-up found still starting is
  // resumed by the service's next pass.
  while (!HeldWorkerStarted) {
    ServiceMainThreadCalls();
    SleepMs(1);
  }

  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  Write(L"queued.bin", data);
  SetLoadAsync(1);
  const int handle = OpenFileHandle(file_test::Narrow(Path(L"queued.bin")).c_str(), 0);
  SetLoadAsync(0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 1);
  ASSERT_GE(FindHandleEntry(handle)->asyncLoadRequest, 0) << "the open's request is not recorded on the handle";
  Bytes back(data.size());
  EXPECT_EQ(ReadFileHandle(back.data(), static_cast<int64_t>(back.size()), handle), static_cast<int64_t>(data.size()));
  EXPECT_EQ(back, data);
  EXPECT_EQ(DeleteFileHandle(handle), 0);

  SetEvent(HeldWorkerRelease);
  for (int i = 0; i < 2000 && GetAsyncLoadRequestCount() > 0; ++i) SleepMs(5);
  StopAsyncLoadWorkers();
  TermAsyncLoad();
  CloseHandle(HeldWorkerRelease);
}

}  // namespace
