// Tracked memory: which heap serves a size, the live counters, the dump of live blocks, failure
// paths and use from many threads.
#include "VdMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "VdHeap.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Exercises the tracked allocator and checks the results through the block's tag, the live
// counters and the captured log. The counters may already include blocks from elsewhere, so the
// cases compare them with an earlier reading, and each case frees what it allocated. The log cases
// call Restart just before the step under test, so that the text they read belongs to that step. A
// size of 0 is served as 1 byte, and the change of heap lies between 0x10000 and 0x10001 bytes.
TEST(TrackedMemory, BlocksUpTo64KiBComeFromTheSmallHeap) {
  struct Case {
    size_t size;
    int heap;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {0x10000, 0}, {0x10001, 1}, {5 * 1024 * 1024, 1}};
  for (const Case& c : cases) {
    void* p = TrackedAlloc(c.size, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(MemTagOf(p)->heap, GetTrackedHeap(c.heap)) << c.size;
    EXPECT_EQ(GetAllocSize(p), c.size == 0 ? 1u : c.size);
    TrackedFree(p);
  }
}

TEST(TrackedMemory, CountersFollowTheCallersSizes) {
  const int count = GetTrackedAllocCount();
  const size_t total = GetTrackedAllocTotal();
  void* a = TrackedAlloc(0, __FILE__, __LINE__);
  void* b = TrackedAlloc(0, __FILE__, __LINE__);
  EXPECT_NE(a, b);
  EXPECT_EQ(GetTrackedAllocCount(), count + 2);
  EXPECT_EQ(GetTrackedAllocTotal(), total + 2);

  void* c = TrackedRealloc(nullptr, 10, __FILE__, __LINE__);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetAllocSize(c), 10u);
  EXPECT_EQ(GetTrackedAllocTotal(), total + 12);
  c = TrackedRealloc(c, 100000, __FILE__, __LINE__);
  EXPECT_EQ(GetTrackedAllocCount(), count + 3);
  // The old 10 bytes leave the total and 100000 come in, beside the 2 bytes of a and b. The count
  // stays at +3 because a resized block is still one block, even when its new size belongs to the
  // other heap.
  EXPECT_EQ(GetTrackedAllocTotal(), total + 100002);

  EXPECT_EQ(TrackedFree(nullptr), 0);
  EXPECT_EQ(GetTrackedAllocCount(), count + 3);
  TrackedFree(a);
  TrackedFree(b);
  TrackedFree(c);
  EXPECT_EQ(GetTrackedAllocCount(), count);
  EXPECT_EQ(GetTrackedAllocTotal(), total);
}

TEST(TrackedMemory, ZeroedAllocationClearsExactlyTheRequestedBytes) {
  // A block that leaves garbage behind it when freed.
  auto* dirty = static_cast<unsigned char*>(TrackedAlloc(64, __FILE__, __LINE__));
  memset(dirty, 0xEE, 64);
  TrackedFree(dirty);
  // 37 bytes fit into the 64 just freed, so the heap may hand back the same memory with its 0xEE
  // bytes, and zeros then prove that the call cleared them.
  auto* p = static_cast<unsigned char*>(TrackedAllocZeroed(37, __FILE__, __LINE__));
  for (int i = 0; i < 37; ++i) ASSERT_EQ(p[i], 0) << i;
  TrackedFree(p);
}

TEST(TrackedMemory, FailedReallocationKeepsTheBlockAndDumpsTheLiveBlocks) {
  vdtest::LogCapture log;
  auto* p = static_cast<unsigned char*>(TrackedAlloc(16, "KeepMe.cpp", 321));
  memset(p, 0x42, 16);
  const int count = GetTrackedAllocCount();
  log.Restart();
  // A resize to 0 fails, unlike an allocation of 0. The caller still owns p, unchanged, and has to
  // free it.
  EXPECT_EQ(TrackedRealloc(p, 0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(GetAllocSize(p), 16u);
  EXPECT_EQ(p[15], 0x42);
  EXPECT_EQ(GetTrackedAllocCount(), count);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Alloc memory dump"), std::string::npos) << text;
  EXPECT_NE(text.find("file:KeepMe.cpp"), std::string::npos) << text;
  TrackedFree(p);
}

// The dump: a blank line, the header, one line per live block with its file, line and ID, the
// totals, and a blank line.
TEST(TrackedMemory, DumpListsEveryLiveBlockThenTheTotals) {
  vdtest::LogCapture log;
  void* p = TrackedAlloc(48, "Leaky.cpp", 77);
  // The tag keeps the ID in two halves, while the dump prints it as one number.
  const int id = (MemTagOf(p)->idHigh << 16) | MemTagOf(p)->idLow;
  const int count = GetTrackedAllocCount();
  const size_t total = GetTrackedAllocTotal();
  log.Restart();
  DumpTrackedAllocs();
  const std::string text = log.Text();

  char totals[128];
  snprintf(totals, sizeof(totals), "\tTotal size:%d(%.3fkb)  Alloc num:%d\r\n", static_cast<int>(total),
           total / 1024.0, count);
  // The totals line is literal text inside a pattern, so its brackets and dots are escaped first:
  // "(1.500kb)" becomes "\(1\.500kb\)". The one capture group takes the block lines.
  const std::regex shape(
      "\xEF\xBB\xBF" "\\d+:\r\n\\d+:Alloc memory dump\r\n"
      "((?:\\d+:\tsize:[^\r\n]*\r\n)*)"
      "\\d+:" + std::regex_replace(std::string(totals), std::regex("[().]"), "\\$&") +
      "\\d+:\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, shape)) << text;
  const std::string lines = match[1];
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), count);
  char mine[96];
  snprintf(mine, sizeof(mine), "file:%-26s  line:%-6d  ID:%-5d", "Leaky.cpp", 77, id);
  EXPECT_NE(lines.find(mine), std::string::npos) << lines;
  TrackedFree(p);
}

TEST(TrackedMemory, ManyThreadsAllocateAndFreeAtOnce) {
  // As in the library, the first allocation (which creates the memory lock) is the main thread's.
  TrackedFree(TrackedAlloc(1, __FILE__, __LINE__));
  const int count = GetTrackedAllocCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int i = 0; i < 4000; ++i) {
        // Sizes run from 1 to 3000, and each fiftieth is scaled up to at most 299901 bytes, so
        // that both heaps are in use at once.
        const size_t size = 1 + static_cast<size_t>((i * 7919 + t * 104729) % 3000) * ((i % 50 == 0) ? 100 : 1);
        mine.push_back(TrackedAlloc(size, __FILE__, __LINE__));
        memset(mine.back(), t, size);
        // Freeing from the middle of the list mixes the order of frees with that of allocations.
        // Each thread frees 1333 blocks here and the other 2667 at its end.
        if (i % 3 == 2) {
          TrackedFree(mine[mine.size() / 2]);
          mine.erase(mine.begin() + static_cast<long>(mine.size() / 2));
        }
      }
      for (void* p : mine) TrackedFree(p);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(GetTrackedAllocCount(), count);
  EXPECT_EQ(CheckTrackedHeaps(), 0);
}

}  // namespace
