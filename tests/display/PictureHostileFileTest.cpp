// Damaged picture files shown as a game shows them: each ends in the picture's load error and an
// unshown picture, having taken memory in proportion to its few bytes, and the next picture shows.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "KeptFixture.h"
#include "PictureTestSupport.h"
#include "library/HostileFixtures.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureHostileFileTest = PictureTest;

// The most memory the process has held or reserved; it only grows.
uint64_t PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return std::max<uint64_t>(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
}

struct HostileFile {
  const char* name;
  const uint8_t* bytes;
  size_t size;
};

#define HOSTILE(name, id) {name, hostile::id, sizeof(hostile::id)}
const HostileFile kFiles[] = {
    HOSTILE("rle-32768x16383.tga", kTgaRle32768),
    HOSTILE("bitfields-4096x4096.bmp", kBmpBitfields4096),
    HOSTILE("baseline-32768x21845.jpg", kJpegBaseline32768),
    HOSTILE("progressive-65500x65500.jpg", kJpegProgressive65500),
    HOSTILE("text-chunk-2p31.png", kPngTextChunk2p31),
    HOSTILE("platform-codec-crash.ico", kIcoPlatformCrash),
    HOSTILE("lzw-32768x532.tif", kTiffLzw32768x532),
};
#undef HOSTILE

TEST_F(PictureHostileFileTest, EachIsReportedUnshownWithinItsSizeAndTheNextPictureShows) {
  Image("after.bmp", 24, 16, [](int x, int y) { return static_cast<uint32_t>(x * 10 << 8 | y * 10); });
  // A PNG whose rows name a filter type of 5, kept as a file beside the tests: such a row is read
  // as one without a filter, so the picture shows.
  static const std::vector<uint8_t> filter5 = vdtest::ReadKeptFixture("library/hostile/png-diff--filter5-grey8.png");
  ASSERT_FALSE(filter5.empty());
  std::ofstream(folder + "/filter5-grey8.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(filter5.data()), static_cast<std::streamsize>(filter5.size()));
  const std::vector<HostileFile> files(std::begin(kFiles), std::end(kFiles));
  for (const HostileFile& f : files) {
    std::ofstream(folder + "/" + f.name, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes), f.size);
  }
  // Outside test play the library reads the file; in test play the game reads it into memory first.
  int32_t number = 1;
  for (const int testPlay : {0, 1}) {
    TestPlayMode = testPlay;
    for (const HostileFile& f : files) {
      SCOPED_TRACE(::testing::Message() << f.name << (testPlay ? " in test play" : ""));
      errors.clear();
      const uint64_t before = PeakMemory();
      const Picture& p = ShowFile(number++, f.name, {});
      EXPECT_LT(PeakMemory() - before, uint64_t{256} << 20) << "bytes taken for a file of " << f.size;
      EXPECT_TRUE(p.erased);
      EXPECT_TRUE(p.patternGraphs.empty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0][1], FormatDataMessage(MessageCatalog(L"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
                                                (DataFolderPath + f.name).c_str()));
    }
    errors.clear();
    const Picture& shown = ShowFile(number++, "after.bmp", {});
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(shown.erased);
    EXPECT_EQ(std::make_pair(shown.width, shown.height), std::make_pair(24, 16));
    errors.clear();
    const Picture& unfiltered = ShowFile(number++, "filter5-grey8.png", {});
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(unfiltered.erased);
  }
}

}  // namespace
}  // namespace pictest
