// The disk back end: direct streams and streams with a file-access thread (read-ahead cache and
// asynchronous reads), folder listing and the write-only files.
#include "VdFileWin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "VdLog.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using file_test::Bytes;

struct StreamMode {
  const char* name;
  int useCache;
  int asyncRead;
};
const StreamMode Modes[] = {{"direct", 0, 0}, {"cached", 1, 0}, {"asynchronous", 0, 1}, {"cached asynchronous", 1, 1}};

class DiskStreamTest : public file_test::TempFolderTest {
 protected:
  // Waits for an asynchronous read to land.
  static void Settle(intptr_t s) {
    while (DiskStreamIdle(s) != 1) Sleep(1);
  }
};

TEST_F(DiskStreamTest, ItemCountsPositionsAndEnd) {
  Write(L"ten.bin", Text("0123456789"));
  for (const StreamMode& m : Modes) {
    SCOPED_TRACE(m.name);
    intptr_t s = DiskStreamOpen(Path(L"ten.bin").c_str(), m.useCache, 1, m.asyncRead);
    ASSERT_NE(s, 0);
    char out[16] = {};
    EXPECT_EQ(DiskStreamRead(out, 4, 3, s), 2);
    Settle(s);
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(DiskStreamTell(s), 8);
    EXPECT_EQ(DiskStreamRead(out, 4, 1, s), 0);
    EXPECT_EQ(DiskStreamEof(s), -1);
    EXPECT_EQ(DiskStreamTell(s), 8);
    EXPECT_EQ(DiskStreamSeek(s, -1, 0), 0);
    EXPECT_EQ(DiskStreamTell(s), 0);
    EXPECT_EQ(DiskStreamEof(s), 0);
    EXPECT_EQ(DiskStreamSeek(s, 5, 2), 0);
    EXPECT_EQ(DiskStreamTell(s), 10);
    EXPECT_EQ(DiskStreamSeek(s, 3, 7), -1);
    EXPECT_EQ(DiskStreamTell(s), 10);
    EXPECT_EQ(DiskStreamSeek(s, -3, 1), 0);
    EXPECT_EQ(DiskStreamRead(out, 1, 10, s), 3);
    Settle(s);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_EQ(DiskStreamRead(out, 0, 10, s), 0);
    EXPECT_EQ(DiskStreamIsArchive(s), 0);
    EXPECT_EQ(DiskStreamClose(s), 0);
  }
}

// Random seeks and reads of every size against the file's bytes, so the read-ahead cache is
// used, bypassed and reset.
TEST_F(DiskStreamTest, RandomAccessMatchesTheFile) {
  std::mt19937 rng(42);
  Bytes data(600000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  Write(L"big.bin", data);
  for (const StreamMode& m : Modes) {
    SCOPED_TRACE(m.name);
    intptr_t s = DiskStreamOpen(Path(L"big.bin").c_str(), m.useCache, 1, m.asyncRead);
    ASSERT_NE(s, 0);
    uint64_t position = 0;
    Bytes buffer(300000);
    for (int step = 0; step < 200; ++step) {
      if (rng() % 4 == 0) {
        position = rng() % data.size();
        DiskStreamSeek(s, static_cast<int64_t>(position), 0);
      }
      // Let the read-ahead run (it reads after 100 ms without a command); a stream without the
      // cache has none to wait for.
      if (m.useCache && step % 50 == 0) Sleep(120);
      const size_t want = rng() % 3 == 0 ? rng() % 200000 : rng() % 300;
      const int64_t got = DiskStreamRead(buffer.data(), 1, want, s);
      Settle(s);
      const size_t expected = std::min<size_t>(want, data.size() - position);
      ASSERT_EQ(got, static_cast<int64_t>(expected));
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(expected), data.begin() + static_cast<long>(position)))
          << "at " << position << " for " << want;
      position += expected;
    }
    EXPECT_EQ(DiskStreamClose(s), 0);
  }
}

TEST_F(DiskStreamTest, IdleTestOfAsynchronousReads) {
  Write(L"x.bin", Bytes(4 << 20, 7));
  intptr_t direct = DiskStreamOpen(Path(L"x.bin").c_str(), 0, 1, 0);
  EXPECT_EQ(DiskStreamIdle(direct), 1);
  DiskStreamClose(direct);
  intptr_t s = DiskStreamOpen(Path(L"x.bin").c_str(), 0, 1, 1);
  ASSERT_NE(s, 0);
  EXPECT_EQ(DiskStreamIdle(s), 1);
  Bytes buffer(4 << 20);
  // The read returns at once with the count asked for; the data are there once idle.
  EXPECT_EQ(DiskStreamRead(buffer.data(), 1, buffer.size(), s), static_cast<int64_t>(buffer.size()));
  Settle(s);
  EXPECT_EQ(buffer, Bytes(4 << 20, 7));
  EXPECT_EQ(DiskStreamClose(s), 0);
}

TEST_F(DiskStreamTest, MissingFiles) {
  EXPECT_EQ(DiskStreamOpen(Path(L"none.bin").c_str(), 0, 1, 0), 0);
  EXPECT_EQ(DiskStreamOpen(Path(L"none.bin").c_str(), 1, 1, 0), 0);
  EXPECT_EQ(DiskStreamOpen(Path(L"none.bin").c_str(), 0, 1, 1), 0);
  EXPECT_EQ(DiskFindFirst(Path(L"none*").c_str(), nullptr), -1);
}

TEST_F(DiskStreamTest, FindListsTheFolder) {
  Write(L"one.txt", Text("1"));
  Write(L"two.txt", Text("22"));
  CreateDirectoryW(Path(L"sub").c_str(), nullptr);
  FileInfo info;
  intptr_t find = DiskFindFirst(Path(L"*").c_str(), &info);
  ASSERT_NE(find, -1);
  std::vector<std::wstring> names;
  do {
    names.push_back(info.name);
    if (std::wstring(info.name) == L"two.txt") {
      EXPECT_EQ(info.size, 2u);
      EXPECT_EQ(info.isDirectory, 0);
      EXPECT_GE(info.lastWriteTime.year, 2020);
    }
    if (std::wstring(info.name) == L"sub") EXPECT_EQ(info.isDirectory, 1);
  } while (DiskFindNext(find, &info) == 0);
  EXPECT_EQ(DiskFindClose(find), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"one.txt", L"sub", L"two.txt"}));
}

TEST_F(DiskStreamTest, WriteOnlyFiles) {
  Write(L"out.txt", Text("old contents that must go"));
  void* h = WriteFileOpen(Path(L"out.txt").c_str());
  ASSERT_NE(h, nullptr);
  uint32_t written = 0;
  WriteFileWrite(h, "abcdef", 6, &written);
  EXPECT_EQ(written, 6u);
  WriteFileSeek(h, 2, 0);
  WriteFileWrite(h, "XY", 2, nullptr);
  EXPECT_NE(WriteFileClose(h), 0);
  std::ifstream in(Path(L"out.txt").c_str(), std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(contents, "abXYef");

  // Offsets beyond 32 bits, forward from the start and back from the current position; the file
  // stays small, as nothing is written out there.
  h = WriteFileOpen(Path(L"out.txt").c_str());
  ASSERT_NE(h, nullptr);
  auto position = [h] {
    LARGE_INTEGER zero{}, at{};
    SetFilePointerEx(h, zero, &at, FILE_CURRENT);
    return at.QuadPart;
  };
  WriteFileSeek(h, 0x100000002LL, 0);
  EXPECT_EQ(position(), 0x100000002LL);
  WriteFileSeek(h, -0x100000000LL, 1);
  EXPECT_EQ(position(), 2);
  WriteFileClose(h);

  // A write that takes no byte is a failure, not a success: here the handle cannot write at all.
  HANDLE readOnly = CreateFileW(Path(L"out.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  written = 99;
  EXPECT_EQ(WriteFileWrite(readOnly, "zz", 2, &written), -1);
  EXPECT_EQ(written, 0u);
  CloseHandle(readOnly);
  EXPECT_EQ(DeleteFileByPath(Path(L"out.txt").c_str()), 0);
  EXPECT_EQ(GetFileAttributesW(Path(L"out.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  wchar_t temp[1024];
  void* t = OpenTempFile(temp, sizeof(temp), L"png");
  ASSERT_NE(t, nullptr);
  WriteFileClose(t);
  const std::wstring name = temp;
  EXPECT_EQ(name.substr(name.size() - 4), L".png");
  EXPECT_NE(GetFileAttributesW(temp), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(temp);
  DeleteFileW(name.substr(0, name.size() - 4).c_str());
}

}  // namespace
