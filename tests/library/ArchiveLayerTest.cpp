// The archive-or-disk layer: archives named after a folder stand in for it, the precedence
// between archive and disk, listing through either, preloading and the table limits.
#include "VdArchive_.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "VdChar.h"
#include "VdMemory.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using file_test::Bytes;
using archive_writer::Storage;

class ArchiveLayerTest : public file_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    savedCodePage_ = GetCharCodePage();
    SetCharCodePage(65001);
    EnableArchiveLookup(1);
    SetFileSystemFunctions(nullptr);
    SetArchiveSuffix("zirn");
    SetArchiveKeyText("Key of the test");
  }
  void TearDown() override {
    EndArchiveLayer();  // closes every archive, so the folder can go
    SetArchiveSuffix(nullptr);
    SetArchiveKeyText(nullptr);
    SetDiskFileFirst(0);
    SetCharCodePage(savedCodePage_);
    TempFolderTest::TearDown();
  }

  void WriteArchive(const std::wstring& name, const std::vector<archive_writer::Entry>& entries) {
    archive_writer::Options options;
    options.keyText = "Key of the test";
    Write(name, archive_writer::BuildArchive(entries, options));
  }

  // Reads a file whole through the installed functions; nullopt when it does not open.
  std::optional<std::string> ReadThrough(const std::wstring& path, int* isArchive = nullptr) {
    intptr_t s = FileStreamOpen(path.c_str(), 0, 1, 0);
    if (!s) return std::nullopt;
    if (isArchive) *isArchive = FileStreamIsArchive(s);
    std::string out;
    char buffer[7];
    int64_t n;
    while ((n = FileStreamRead(buffer, 1, sizeof(buffer), s)) > 0) out.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(FileStreamEof(s), -1);
    EXPECT_EQ(FileStreamClose(s), 0);
    return out;
  }

  int savedCodePage_ = 0;
};

TEST_F(ArchiveLayerTest, ArchiveStandsInForItsFolder) {
  WriteArchive(L"Data.zirn", {{"BasicData/Game.dat", Text("from the archive"), Storage::HuffmanLz}});
  // Another case and forward slashes: the layer makes a full path and compares in upper case.
  std::wstring path = Path(L"data/basicdata/game.dat");
  for (auto& c : path)
    if (c == L'\\') c = L'/';
  int isArchive = -1;
  EXPECT_EQ(ReadThrough(path, &isArchive), "from the archive");
  EXPECT_EQ(isArchive, 1);
  // A relative path goes through the current directory.
  EXPECT_EQ(ReadThrough(L"Data\\BasicData\\Game.dat"), "from the archive");
  // Through File handles as the game reads.
  const std::string narrow = file_test::Narrow(Path(L"Data\\BasicData\\Game.dat"));
  EXPECT_EQ(GetFileSizeByName(narrow.c_str()), 16);
  const int handle = OpenFileHandle(narrow.c_str(), 0);
  ASSERT_GT(handle, 0);
  char buffer[32] = {};
  EXPECT_EQ(ReadFileHandle(buffer, sizeof(buffer), handle), 16);
  EXPECT_STREQ(buffer, "from the archive");
  DeleteFileHandle(handle);
}

TEST_F(ArchiveLayerTest, PrecedenceBetweenArchiveAndDisk) {
  WriteArchive(L"Data.zirn", {{"both.txt", Text("archive copy"), Storage::Lz}, {"archive-only.txt", Text("only in the archive"), Storage::Plain}});
  Write(L"Data\\both.txt", Text("disk copy"));
  Write(L"Data\\disk-only.txt", Text("only on disk"));
  EXPECT_EQ(ReadThrough(Path(L"Data\\both.txt")), "archive copy");
  EXPECT_EQ(ReadThrough(Path(L"Data\\disk-only.txt")), "only on disk");
  EXPECT_EQ(ReadThrough(Path(L"Data\\nowhere.txt")), std::nullopt);
  SetDiskFileFirst(1);
  EXPECT_EQ(ReadThrough(Path(L"Data\\both.txt")), "disk copy");
  EXPECT_EQ(ReadThrough(Path(L"Data\\archive-only.txt")), "only in the archive");
  SetDiskFileFirst(0);
  // With lookup off only the disk is read.
  EnableArchiveLookup(0);
  EXPECT_EQ(ReadThrough(Path(L"Data\\both.txt")), "disk copy");
  EXPECT_EQ(ReadThrough(Path(L"Data\\archive-only.txt")), std::nullopt);
  EnableArchiveLookup(1);
}

// Only the first archive found along the path is asked: a file it lacks is not looked for in an
// archive of a deeper folder.
TEST_F(ArchiveLayerTest, OnlyTheOutermostArchiveIsAsked) {
  WriteArchive(L"Data.zirn", {{"x.txt", Text("x"), Storage::Plain}});
  WriteArchive(L"Data\\Map.zirn", {{"a.txt", Text("inner"), Storage::Plain}});
  EXPECT_EQ(ReadThrough(Path(L"Data\\Map\\a.txt")), std::nullopt);
  Write(L"Data\\Map\\a.txt", Text("disk"));
  EXPECT_EQ(ReadThrough(Path(L"Data\\Map\\a.txt")), "disk");
}

// A candidate archive that is damaged or of another format counts as absent.
TEST_F(ArchiveLayerTest, UnreadableArchiveFallsBackToDisk) {
  Bytes broken = archive_writer::BuildArchive({{"a.txt", Text("archive"), Storage::Plain}}, {});
  broken.resize(broken.size() - 3);
  Write(L"Data.zirn", broken);
  Write(L"Data\\a.txt", Text("disk"));
  EXPECT_EQ(ReadThrough(Path(L"Data\\a.txt")), "disk");
  Write(L"Data.zirn", Text("not an archive at all"));
  EndArchiveLayer();
  EXPECT_EQ(ReadThrough(Path(L"Data\\a.txt")), "disk");
}

TEST_F(ArchiveLayerTest, ListingThroughTheLayer) {
  WriteArchive(L"Data.zirn", {{"Map/a.png", Text("a"), Storage::Plain}, {"Map/b.png", Text("b"), Storage::Plain}, {"c.txt", Text("c"), Storage::Plain}});
  Write(L"Disk\\d.png", Text("d"));
  auto list = [&](const std::wstring& pattern) {
    std::vector<std::wstring> names;
    FileInfo info;
    intptr_t find = GetFileSystemFunctions()->findFirst(pattern.c_str(), &info);
    if (find == -1) return names;
    do names.push_back(info.name);
    while (GetFileSystemFunctions()->findNext(find, &info) == 0);
    EXPECT_EQ(GetFileSystemFunctions()->findClose(find), 0);
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::wstring>;
  EXPECT_EQ(list(Path(L"Data\\Map\\*.png")), (V{L"a.png", L"b.png"}));
  EXPECT_EQ(list(Path(L"Data\\*")), (V{L".", L"Map", L"c.txt"}));
  EXPECT_EQ(list(Path(L"Disk\\*.png")), (V{L"d.png"}));
  EXPECT_EQ(list(Path(L"Data\\None\\*")), V{});
  // The char forwarders convert names.
  FileInfoChar info;
  intptr_t find = FileStreamFindFirst(file_test::Narrow(Path(L"Data\\c.txt")).c_str(), &info);
  ASSERT_NE(find, -1);
  EXPECT_STREQ(info.name, "c.txt");
  FileStreamFindClose(find);
}

TEST_F(ArchiveLayerTest, PreloadAndRelease) {
  WriteArchive(L"Data.zirn", {{"a.txt", Text("preloaded"), Storage::HuffmanLz}});
  const std::string archive = file_test::Narrow(Path(L"Data.zirn"));
  const int archivesBefore = GetOpenArchiveCount();
  const size_t memoryBefore = GetTrackedAllocTotal();
  ASSERT_EQ(PreloadArchiveFile(archive.c_str(), 0), 0);
  EXPECT_EQ(GetOpenArchiveCount(), archivesBefore + 1);
  EXPECT_GT(GetTrackedAllocTotal(), memoryBefore);
  // Preloaded whole: the file on disk can go and the archive still serves reads.
  EXPECT_TRUE(DeleteFileW(Path(L"Data.zirn").c_str()));
  EXPECT_EQ(ReadThrough(Path(L"Data\\a.txt")), "preloaded");
  EXPECT_EQ(ReleasePreloadedArchive(archive.c_str()), 0);
  EXPECT_EQ(GetOpenArchiveCount(), archivesBefore);
  EXPECT_EQ(GetTrackedAllocTotal(), memoryBefore);
  EXPECT_EQ(ReadThrough(Path(L"Data\\a.txt")), std::nullopt);
  EXPECT_EQ(PreloadArchiveFile(archive.c_str(), 0), -1) << "gone from disk";
}

TEST_F(ArchiveLayerTest, StreamTableLimit) {
  WriteArchive(L"Data.zirn", {{"a.txt", Text("a"), Storage::Plain}});
  ASSERT_EQ(PreloadArchiveFile(file_test::Narrow(Path(L"Data.zirn")).c_str(), 0), 0);
  const std::wstring path = Path(L"Data\\a.txt");
  std::vector<intptr_t> streams;
  for (int i = 0; i < 0x8000; ++i) {
    intptr_t s = FileStreamOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(s, 0) << i;
    streams.push_back(s);
  }
  EXPECT_EQ(FileStreamOpen(path.c_str(), 0, 1, 0), 0);
  for (intptr_t s : streams) EXPECT_EQ(FileStreamClose(s), 0);
  EXPECT_EQ(FileStreamClose(streams.front()), -1) << "closed already";
  const intptr_t again = FileStreamOpen(path.c_str(), 0, 1, 0);
  EXPECT_NE(again, 0);
  FileStreamClose(again);
  ReleasePreloadedArchive(file_test::Narrow(Path(L"Data.zirn")).c_str());
}

}  // namespace
