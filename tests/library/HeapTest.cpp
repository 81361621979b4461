// The TLSF heap on a heap of the test's own: block layout, merging, regions given back,
// reallocation in place, a long randomised run checked after every step, the reports of the
// consistency check, and the stop after damage found by free.
#include "VdHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Runs a TLSF heap through allocation, freeing and reallocation, and compares its tags, counters,
// region list and log output with exact expectations. The fixture sets up a fresh heap before each
// test and releases it afterwards, so counters and ids do not carry over from one test to the
// next. Tests also read and write heap fields directly, setting the clock and the id counter or
// planting damage, and then let HeapErrorCheck judge the whole structure. Because a region is
// given back once its last block is freed, several tests hold an extra block to keep the memory
// under inspection mapped.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here makes the framework skip the test body, so no test runs on a heap
    // that was not set up.
    ASSERT_EQ(SetupHeap(&heap_, kHeapKindTlsf, 16, 1, 0x400000, nullptr, PageProviderAlloc, PageProviderAddress,
                        PageProviderSize, PageProviderFree, nullptr, 0),
              0);
  }
  void TearDown() override { ReleaseHeap(&heap_); }

  // Passes 0 as the alignment; the tests still expect addresses on a multiple of 16. File and line
  // end up in the block's tag, so tests that inspect them pass their own.
  void* Alloc(size_t size, const char* file = "HeapTest.cpp", int line = 1) {
    return AllocFromHeap(&heap_, size, 0, file, line);
  }

  // The id is stored in two parts, with the low 16 bits in idLow and the rest in idHigh: 0xFFFFFF
  // is 0xFF and 0xFFFF.
  static int IdOf(void* p) {
    MemTag* tag = MemTagOf(p);
    return (tag->idHigh << 16) | tag->idLow;
  }

  Heap heap_;
};

TEST_F(HeapTest, OneByteBlockHasTheTagLayout) {
  auto* p = static_cast<unsigned char*>(Alloc(1));
  ASSERT_NE(p, nullptr);
  MemTag* tag = MemTagOf(p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(static_cast<size_t>(p - reinterpret_cast<unsigned char*>(tag)), kUserOffset);
  // One byte is rounded up to 16, and 16 guard bytes follow it. With 4-byte pointers that makes 96
  // + 16 + 16 = 128.
  EXPECT_EQ(tag->size, kUserOffset + 16 + 16);
  EXPECT_EQ(tag->magic, kMemTagMagic);
  EXPECT_EQ(memcmp(&tag->magic, "DMEM", 4), 0);
  // The size query returns what the caller asked for, not the rounded size.
  EXPECT_EQ(GetAllocSize(p), 1u);
  // The literal sizes hold only for 4-byte pointers, since the tag grows with the pointer size.
  // The 88-byte tag is followed by padding so that user data starts at 96, a multiple of 16.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(kMemTagSize, 88u);
    EXPECT_EQ(kUserOffset, 96u);
    EXPECT_EQ(kMinSplitSize, 144u);
  }
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);
  EXPECT_EQ(AllocFromHeap(&heap_, 0, 0, "x", 1), nullptr);
}

TEST_F(HeapTest, FreedNeighboursMergeIntoOneFreeTag) {
  void* a = Alloc(100);
  void* b = Alloc(200);
  void* c = Alloc(300);
  MemTag* tagB = MemTagOf(b);
  const int freeBefore = heap_.freeTagNum;  // the space behind c
  ASSERT_EQ(freeBefore, 1);
  // Both neighbours of b are in use, so nothing can merge and the hole counts as a second free
  // tag.
  FreeMemory(b);
  EXPECT_EQ(heap_.freeTagNum, 2);
  FreeMemory(c);
  // b, c and the free space behind them are one free tag now.
  EXPECT_EQ(heap_.freeTagNum, 1);
  // A merged free block keeps the tag at its lowest address, here b's, and the tag list drops the
  // ones it swallowed.
  EXPECT_EQ(heap_.firstTag->next, tagB);
  EXPECT_EQ(tagB->next, nullptr);
  EXPECT_EQ(heap_.useTagNum, 1);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);
  FreeMemory(a);
}

TEST_F(HeapTest, RegionGoesBackWhenItsLastBlockIsFreed) {
  void* a = Alloc(64);
  ASSERT_NE(heap_.regions, nullptr);
  HeapMemInfo* first = heap_.regions;
  FreeMemory(a);
  // No empty region is kept in reserve: the region list, the tag list and the free total all
  // return to their empty state.
  EXPECT_EQ(heap_.regions, nullptr);
  EXPECT_EQ(heap_.firstTag, nullptr);
  EXPECT_EQ(heap_.totalFreeSize, 0);
  void* b = Alloc(64);
  ASSERT_NE(heap_.regions, nullptr);
  EXPECT_EQ(heap_.regions->next, nullptr);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);
  FreeMemory(b);
  (void)first;
}

TEST_F(HeapTest, ReallocatingToTheSameSizeKeepsThePointerAndRenewsTheTag) {
  void* keep = Alloc(10);  // keeps the region while the other block changes
  void* p = Alloc(40, "old.cpp", 10);
  const int id = IdOf(p);
  // Set by hand so that the stamp written by the reallocation can be told from the one p received
  // when it was allocated.
  heap_.time = 77;
  void* q = ReallocMemory(p, 40, 0, "new.cpp", 20);
  EXPECT_EQ(q, p);
  MemTag* tag = MemTagOf(q);
  EXPECT_STREQ(tag->name, "new.cpp");
  EXPECT_EQ(tag->line, 20);
  // Reallocation draws a new id even when the block stays where it is, so the id identifies the
  // latest request and not the address.
  EXPECT_EQ(IdOf(q), id + 1);
  EXPECT_EQ(tag->time, 77);
  FreeMemory(q);
  FreeMemory(keep);
}

TEST_F(HeapTest, GrowingIntoAFreeFollowerKeepsThePointerAndShrinkingSplits) {
  auto* a = static_cast<unsigned char*>(Alloc(100));
  void* b = Alloc(4000);
  // c closes off the hole that b leaves, so the growth below has to fit into b's former space and
  // cannot run on into the rest of the region.
  void* c = Alloc(100);
  for (int i = 0; i < 100; ++i) a[i] = static_cast<unsigned char>(i);
  FreeMemory(b);
  auto* grown = static_cast<unsigned char*>(ReallocMemory(a, 3000, 0, "HeapTest.cpp", 2));
  EXPECT_EQ(grown, a);
  EXPECT_EQ(GetAllocSize(grown), 3000u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], i);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);

  // The tag's size is compared because it covers the whole block; a smaller value shows that the
  // tail was really split off.
  const uint32_t bigSize = MemTagOf(grown)->size;
  auto* shrunk = static_cast<unsigned char*>(ReallocMemory(grown, 50, 0, "HeapTest.cpp", 3));
  EXPECT_EQ(shrunk, a);
  EXPECT_LT(MemTagOf(shrunk)->size, bigSize);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);

  // No room behind c's neighbour: the block moves and keeps its bytes.
  auto* moved = static_cast<unsigned char*>(ReallocMemory(shrunk, 100000, 0, "HeapTest.cpp", 4));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  // Only 50 bytes are checked because the block had been shrunk to 50 before it moved.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(moved[i], i);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);
  // The move has already released the old block, so a must not be freed as well.
  FreeMemory(moved);
  FreeMemory(c);
}

TEST_F(HeapTest, ReallocatingToZeroChangesNothing) {
  auto* p = static_cast<unsigned char*>(Alloc(30));
  memset(p, 0x5A, 30);
  // Null here does not mean the block was freed: p is still valid and still belongs to the caller,
  // who must free it.
  EXPECT_EQ(ReallocMemory(p, 0, 0, "x", 1), nullptr);
  EXPECT_EQ(GetAllocSize(p), 30u);
  EXPECT_EQ(p[29], 0x5A);
  // Unlike the standard realloc, a null pointer is not treated as a request for a new block.
  EXPECT_EQ(ReallocMemory(nullptr, 10, 0, "x", 1), nullptr);
  FreeMemory(p);
  EXPECT_EQ(FreeMemory(nullptr), 0);
}

TEST_F(HeapTest, AllocationIdWrapsAfter24Bits) {
  void* keep = Alloc(10);
  // The counter holds the last id given out and is advanced before use: 0xFFFFFE gives 0xFFFFFF to
  // a, then wraps to 0 for b.
  heap_.idCounter = 0xFFFFFE;
  void* a = Alloc(10);
  void* b = Alloc(10);
  EXPECT_EQ(IdOf(a), 0xFFFFFF);
  EXPECT_EQ(IdOf(b), 0);
  FreeMemory(a);
  FreeMemory(b);
  FreeMemory(keep);
}

TEST_F(HeapTest, TagKeepsTheLast17CharactersOfTheFileNameAndAnEighteenBitLine) {
  struct Case {
    const char* file;
    int line;
    const char* name;
    int storedLine;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz.cpp", 5, "nopqrstuvwxyz.cpp", 5},
      {"seventeen_chars.c", 0x12345, "seventeen_chars.c", 0x12345},
      {nullptr, -3, "NoName", 0},
      {"a.cpp", 0x40001, "a.cpp", 1},
  };
  for (const Case& c : cases) {
    void* p = Alloc(8, c.file, c.line);
    MemTag* tag = MemTagOf(p);
    EXPECT_STREQ(tag->name, c.name);
    // The line number is split: the tag's line field holds the low 16 bits and the flags hold the
    // two above them, so 0x12345 is 0x2345 plus a 1 in the flags.
    EXPECT_EQ(tag->line | ((tag->flags & kTagLineHighBits) << 16), c.storedLine) << c.name;
    FreeMemory(p);
  }
}

TEST_F(HeapTest, LargeRequestsGrowTheHeapAndAlignmentsAreKept) {
  void* big = Alloc(20 * 1024 * 1024);
  ASSERT_NE(big, nullptr);
  void* aligned = AllocFromHeap(&heap_, 1000, 256, "HeapTest.cpp", 9);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  EXPECT_EQ(HeapErrorCheck(&heap_), 0);
  FreeMemory(aligned);
  FreeMemory(big);
  // Regions added for the large request go back too, not just the first one.
  EXPECT_EQ(heap_.regions, nullptr);
}

// Allocate, free and reallocate blocks of mixed sizes in a fixed pseudo-random order; the heap's
// own check must pass after every step, and every live block must keep its bytes.
TEST_F(HeapTest, LongRandomisedRunKeepsTheHeapConsistent) {
  struct Live {
    unsigned char* p;
    size_t size;
    unsigned char fill;
  };
  // With a fixed seed and plain remainders instead of library distributions, a failing step number
  // can be reproduced.
  std::mt19937 random(20240531);
  std::vector<Live> live;
  // Sizes are weighted towards small blocks: 60% are 1 to 256 bytes, 30% are 257 to 8256, 9% are
  // 8000 to 73535, and 1% run from 64 KB to just over 3 MB.
  auto randomSize = [&] {
    const int kind = static_cast<int>(random() % 100);
    if (kind < 60) return 1 + random() % 256;
    if (kind < 90) return 257 + random() % 8000;
    if (kind < 99) return 8000 + random() % 0x10000;
    return 0x10000 + random() % (3 * 1024 * 1024);
  };
  auto fill = [](const Live& block) { memset(block.p, block.fill, block.size); };
  auto intact = [](const Live& block) {
    for (size_t i = 0; i < block.size; ++i) {
      if (block.p[i] != block.fill) return false;
    }
    return true;
  };

  for (int step = 0; step < 12000; ++step) {
    // Half of the steps allocate, three in ten free and two in ten reallocate. Allocations
    // outnumber frees, so the live set grows to roughly 2400 blocks by the end.
    const int action = static_cast<int>(random() % 10);
    if (live.empty() || action < 5) {
      // Braces evaluate their items from left to right, so the size is drawn before the fill byte
      // and the random sequence stays fixed.
      Live block{nullptr, randomSize(), static_cast<unsigned char>(random())};
      block.p = static_cast<unsigned char*>(Alloc(block.size, "Random.cpp", step));
      ASSERT_NE(block.p, nullptr) << "step " << step;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block.p) % 16, 0u);
      fill(block);
      live.push_back(block);
    } else if (action < 8) {
      const size_t index = random() % live.size();
      ASSERT_TRUE(intact(live[index])) << "step " << step;
      ASSERT_EQ(FreeMemory(live[index].p), 0);
      // The last entry fills the gap, which avoids shifting the vector; order does not matter
      // because blocks are picked at random.
      live[index] = live.back();
      live.pop_back();
    } else {
      Live& block = live[random() % live.size()];
      const size_t newSize = randomSize();
      auto* moved = static_cast<unsigned char*>(ReallocMemory(block.p, newSize, 0, "Random.cpp", step));
      ASSERT_NE(moved, nullptr) << "step " << step;
      // Only the bytes common to the old and new sizes are guaranteed to survive.
      for (size_t i = 0; i < std::min(block.size, newSize); ++i) {
        ASSERT_EQ(moved[i], block.fill) << "step " << step << " byte " << i;
      }
      block.p = moved;
      block.size = newSize;
      // The whole new size is filled again, because intact expects one value throughout and a
      // grown tail holds unspecified bytes.
      block.fill = static_cast<unsigned char>(random());
      fill(block);
    }
    ASSERT_EQ(HeapErrorCheck(&heap_), 0) << "step " << step;
  }
  for (const Live& block : live) {
    ASSERT_TRUE(intact(block));
    EXPECT_EQ(GetAllocSize(block.p), block.size);
    FreeMemory(block.p);
  }
  EXPECT_EQ(heap_.useTagNum, 0);
  EXPECT_EQ(heap_.regions, nullptr);
}

// Each kind of damage is planted, reported by the check with its exact message, and undone.
TEST_F(HeapTest, ConsistencyCheckReportsEachDamageWithItsMessage) {
  vdtest::LogCapture log;
  void* a = Alloc(100, "Damage.cpp", 11);
  void* b = Alloc(200, "Damage.cpp", 12);
  void* c = Alloc(300, "Damage.cpp", 13);
  FreeMemory(b);  // a free tag between two used ones
  MemTag* tagA = MemTagOf(a);
  MemTag* freeTag = tagA->next;
  ASSERT_FALSE(freeTag->flags & kTagUsed);
  // Saved before any damage, because both the expected messages and the repairs need the original
  // values.
  const int fli = freeTag->fli, sli = freeTag->sli;
  ASSERT_EQ(HeapErrorCheck(&heap_), 0);

  struct Case {
    std::string expected;
    std::function<void()> damage;
    std::function<void()> repair;
  };
  const int emptyLevel = fli == 3 ? 4 : 3;  // no free block is that small
  // Each repair exactly reverses its damage, since the cases share one heap. The true counts are 2
  // free tags (b's hole and the space behind c) and 2 used ones (a and c), which explains the
  // reported 2 against 3 and 2 against 1. The second-level index moves up by one modulo 32, so 31
  // becomes 0.
  const Case cases[] = {
      {"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
       [&] { reinterpret_cast<unsigned char*>(tagA)[tagA->size - 1] = 0; },
       [&] { reinterpret_cast<unsigned char*>(tagA)[tagA->size - 1] = 0xAA; }},
      {"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:" + std::to_string(fli) +
           "  MSB:" + std::to_string(fli) + "  MemTag->SLI:" + std::to_string((sli + 1) % 32) +
           "  SLI:" + std::to_string(sli),
       [&] { freeTag->sli = static_cast<uint8_t>((sli + 1) % 32); }, [&] { freeTag->sli = static_cast<uint8_t>(sli); }},
      {"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー",
       [&] { heap_.secondLevelBitmap[emptyLevel] |= 1; }, [&] { heap_.secondLevelBitmap[emptyLevel] &= ~1u; }},
      {"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー",
       [&] { heap_.firstLevelBitmap |= 1u << emptyLevel; }, [&] { heap_.firstLevelBitmap &= ~(1u << emptyLevel); }},
      {"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:2  Heap->FreeTagNum:3",
       [&] { ++heap_.freeTagNum; }, [&] { --heap_.freeTagNum; }},
      {"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:2  Heap->UseTagNum:1",
       [&] { --heap_.useTagNum; }, [&] { ++heap_.useTagNum; }},
      {"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました",
       [&] { freeTag->flags |= kTagUsed; }, [&] { freeTag->flags &= ~kTagUsed; }},
      {"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
       [&] { tagA->magic = 0; }, [&] { tagA->magic = kMemTagMagic; }},
  };
  for (const Case& damage : cases) {
    // Drops earlier output, so a message from a previous case cannot satisfy this one.
    log.Restart();
    damage.damage();
    EXPECT_NE(HeapErrorCheck(&heap_), 0) << damage.expected;
    // Repaired before the text is examined, so the heap is whole again even if an expectation
    // fails.
    damage.repair();
    const std::string text = log.Text();
    // The appended line end makes the message match up to its end and not merely as a prefix of a
    // longer one.
    EXPECT_NE(text.find(damage.expected + "\r\n"), std::string::npos) << damage.expected << "\nlog:\n" << text;
    EXPECT_EQ(HeapErrorCheck(&heap_), 0) << damage.expected;
  }
  FreeMemory(a);
  FreeMemory(c);
}

TEST_F(HeapTest, InformationLineNamesTheBlock) {
  vdtest::LogCapture log;
  void* keep = Alloc(10);
  heap_.time = 321;
  // The next allocation takes 5000, the id expected in the line.
  heap_.idCounter = 4999;
  auto* p = static_cast<unsigned char*>(Alloc(20, "Probe.cpp", 42));
  for (int i = 0; i < 20; ++i) p[i] = static_cast<unsigned char>(i);
  log.Restart();
  PrintMemTagInfo(p);
  // Read from the tag because the block size depends on the pointer size, while the user size is
  // always the 20 bytes requested.
  const uint32_t blockSize = MemTagOf(p)->size;
  char expected[512];
  snprintf(expected, sizeof(expected),
           "size:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08llx"
           "  data:[00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f]\r\n",
           static_cast<int>(blockSize), blockSize / 1024.0, 20, 20 / 1024.0, 321, "Probe.cpp", 42, 5000,
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  const std::string text = log.Text();
  EXPECT_NE(text.find(std::string(":\t") + expected), std::string::npos) << expected << "\n" << text;
  FreeMemory(p);
  FreeMemory(keep);
}

// Damage found by free, reallocation (to the same size too) or a size query stops the process
// after the report.
TEST_F(HeapTest, DamageFoundByFreeStopsTheProcessAfterTheReport) {
  // In this style the child process runs the test again from its start up to the death statement,
  // instead of continuing from a copy of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(void*)> act;
    std::string message;
  };
  // The victim has 16 bytes, so index 16 is the first guard byte behind it. Reallocating to 16
  // takes the same-size path, which must check the tag and the guard just as a real resize does.
  const Case cases[] = {
      {"double free", [](void* p) { FreeMemory(p); FreeMemory(p); },
       "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました"},
      {"guard", [](void* p) { static_cast<unsigned char*>(p)[16] = 1; FreeMemory(p); },
       "FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます"},
      {"magic", [](void* p) { MemTagOf(p)->magic = 1; FreeMemory(p); },
       "FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています"},
      {"realloc after free", [](void* p) { FreeMemory(p); ReallocMemory(p, 99, 0, "x", 1); },
       "ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました"},
      {"same-size realloc after free", [](void* p) { FreeMemory(p); ReallocMemory(p, 16, 0, "x", 1); },
       "ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました"},
      {"same-size realloc over a broken guard",
       [](void* p) { static_cast<unsigned char*>(p)[16] = 1; ReallocMemory(p, 16, 0, "x", 1); },
       "ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます"},
      {"size after free", [](void* p) { FreeMemory(p); GetAllocSize(p); },
       "GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました"},
  };
  for (const Case& c : cases) {
    vdtest::LogCapture log;
    // Without this block, freeing p would give its region back, and the second access would touch
    // released pages instead of finding a tag marked as free.
    void* keep = Alloc(10);
    void* p = Alloc(16, "Victim.cpp", 7);
    // The action runs only in the child, so the parent's p stays undamaged and is freed normally
    // below. The empty pattern accepts any error output; the report is looked for in the log.
    EXPECT_EXIT(c.act(p), ::testing::ExitedWithCode(-1), "") << c.name;
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << "\n" << text;
    // With the magic number overwritten, only the message is required, not the details taken from
    // the tag.
    if (std::string(c.name) != "magic") {
      EXPECT_NE(text.find("file:Victim.cpp"), std::string::npos) << c.name << "\n" << text;
    }
    FreeMemory(p);
    FreeMemory(keep);
  }
}


// A block freed twice between two live neighbours: the report of the second free shows the size
// its user had asked for and the first bytes still in it.
TEST_F(HeapTest, TheSecondFreeReportsTheFreedBlocksUserSizeAndData) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vdtest::LogCapture log;
  void* a = Alloc(100);
  auto* b = static_cast<unsigned char*>(Alloc(100, "Twice.cpp", 9));
  // With a and c in use on both sides, the freed b cannot merge, so its own tag is still there for
  // the second free to report.
  void* c = Alloc(100);
  // The values wrap past 0xFF from index 96 on, which does no harm because the report shows only
  // the first 16 bytes, a0 to af.
  for (int i = 0; i < 100; ++i) b[i] = static_cast<unsigned char>(0xA0 + i);
  FreeMemory(b);
  // The parent has already freed b once and must not do so again; only a and c are left to
  // release.
  EXPECT_EXIT(FreeMemory(b), ::testing::ExitedWithCode(-1), "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました"), std::string::npos) << text;
  char userSize[64];
  // 100 / 1024 is printed with three decimals as 0.098, right-aligned in a field of ten.
  snprintf(userSize, sizeof(userSize), "user size:%10d(%10.3fkb)", 100, 100 / 1024.0);
  EXPECT_NE(text.find(userSize), std::string::npos) << text;
  EXPECT_NE(text.find("data:[a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af]"), std::string::npos) << text;
  FreeMemory(a);
  FreeMemory(c);
}

}  // namespace
