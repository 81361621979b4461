// The handle manager: bit layout, check values, slot choice, refusal of stale and foreign handles,
// deletion with its callbacks, resizing, and the asynchronous-load count.
#include "VdHandle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "LogCapture.h"
#include "VdMemory.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct TestEntry {
  HandleEntryHeader header;
  int value;
  int inits;
};

int g_Deleted = 0;
int g_KeepOnDelete = 0;

int CountInit(HandleEntryHeader* entry) {
  reinterpret_cast<TestEntry*>(entry)->inits++;
  return 0;
}

int CountDelete(HandleEntryHeader* entry) {
  ++g_Deleted;
  return g_KeepOnDelete;
}

// Registers one type for the test and unregisters it after. The check counter is reset, as the
// counter of an earlier registration in the same process would shift every check value.
class HandleTest : public ::testing::Test {
 protected:
  void Register(int type, int maxCount, const wchar_t* name = L"Test") {
    type_ = type;
    HandleTables[type].checkCounter = 0;
    ASSERT_EQ(RegisterHandleType(type, sizeof(TestEntry), maxCount, CountInit, CountDelete, nullptr, name), 0);
  }
  void SetUp() override {
    g_Deleted = 0;
    g_KeepOnDelete = 0;
  }
  void TearDown() override {
    g_KeepOnDelete = 0;
    if (type_ >= 0) UnregisterHandleType(type_);
  }
  int type_ = -1;
};

TEST_F(HandleTest, FirstHandleOfGraphTypeAndReuseOfItsSlot) {
  Register(HandleType_Graph, 0x40000, L"Graph");
  const int first = NewHandle(HandleType_Graph, 0, -1);
  EXPECT_EQ(first, 0x04040000);
  auto* entry = reinterpret_cast<TestEntry*>(FindHandleEntry(first));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->header.handle, first);
  EXPECT_EQ(entry->header.checkValue, 1);
  EXPECT_EQ(entry->header.entrySize, static_cast<int>(sizeof(TestEntry)));
  EXPECT_EQ(entry->header.asyncLoadRequest, -1);
  EXPECT_EQ(entry->inits, 1);
  EXPECT_EQ(entry->value, 0);

  EXPECT_EQ(DeleteHandle(first), 0);
  EXPECT_EQ(g_Deleted, 1);
  const int second = NewHandle(HandleType_Graph, 0, -1);
  EXPECT_EQ(second, 0x04080000);  // index 0 again, check value 2
  EXPECT_EQ(FindHandleEntry(first), nullptr);
  EXPECT_EQ(DeleteHandle(first), -1);
  EXPECT_NE(FindHandleEntry(second), nullptr);
}

TEST_F(HandleTest, CheckValuesRun1To254ThenZero) {
  Register(25, 1000);
  std::vector<int> checks;
  for (int i = 0; i < 256; ++i) {
    const int handle = NewHandle(25, 0, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ((handle >> 26) & 31, 25);
    EXPECT_EQ(handle & 0x3FFFF, i);
    EXPECT_GE(handle, 0);
    checks.push_back((handle >> 18) & 0xFF);
  }
  EXPECT_EQ(checks[0], 1);
  EXPECT_EQ(checks[253], 254);
  EXPECT_EQ(checks[254], 0);
  EXPECT_EQ(checks[255], 1);
}

TEST_F(HandleTest, WantedHandleGetsExactlyItsSlotAndCheckValue) {
  Register(26, 100);
  const int wanted = (77 << 18) | (26 << 26) | 42;
  EXPECT_EQ(NewHandle(26, 0, wanted), wanted);
  // Its slot is taken now: the next wish for it gets another index, still with the wished check
  // value, and the check counter has not moved for either.
  const int other = NewHandle(26, 0, wanted);
  EXPECT_NE(other, wanted);
  EXPECT_EQ(other & 0x3FFFF, 43);
  EXPECT_EQ((other >> 18) & 0xFF, 77);
  EXPECT_NE(FindHandleEntry(other), nullptr);
  EXPECT_EQ(FindHandleEntry(other)->checkValue, 77);
  const int plain = NewHandle(26, 0, -1);
  EXPECT_EQ(plain & 0x3FFFF, 44);
  EXPECT_EQ((plain >> 18) & 0xFF, 1);
}

// Only -1 means "any handle": another negative value is a wish like any other, its low bits the
// index and bits 18-25 the check value (255 here, which the counter never gives).
TEST_F(HandleTest, ANegativeWishOtherThanMinusOneIsTakenAsAHandle) {
  Register(HandleType_Graph, 0x40000, L"Graph");
  const int wished = NewHandle(HandleType_Graph, 0, -5);
  EXPECT_EQ(wished, 0x07FFFFFB);
  ASSERT_NE(FindHandleEntry(wished), nullptr);
  EXPECT_EQ(FindHandleEntry(wished)->checkValue, 255);
  // The counter did not move: the next plain handle has check value 1, above the wished index.
  const int plain = NewHandle(HandleType_Graph, 0, -1);
  EXPECT_EQ((plain >> 18) & 0xFF, 1);
  EXPECT_EQ(plain & 0x3FFFF, 0x3FFFC);
  EXPECT_EQ(DeleteHandle(wished), 0);
  EXPECT_EQ(FindHandleEntry(wished), nullptr);
}

// A wished index past a smaller table's end has no slot: the usual choice gives one, and the
// wished check value stays.
TEST_F(HandleTest, AWishedIndexPastTheTableGetsTheUsualSlot) {
  Register(26, 100);
  const int handle = NewHandle(26, 0, -5);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(handle & 0x3FFFF, 0);
  EXPECT_EQ((handle >> 18) & 0xFF, 255);
  EXPECT_NE(FindHandleEntry(handle), nullptr);
}

// New indices go above the highest, then below the lowest (from 2 up), then to the first gap.
TEST_F(HandleTest, SlotChoiceAvoidsScans) {
  Register(27, 6);
  std::vector<int> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(NewHandle(27, 0, -1));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(handles[i] & 0x3FFFF, i);
  DeleteHandle(handles[0]);
  DeleteHandle(handles[1]);
  DeleteHandle(handles[2]);
  DeleteHandle(handles[4]);
  // Lowest used is 3, highest 5 (the maximum): below the lowest.
  EXPECT_EQ(NewHandle(27, 0, -1) & 0x3FFFF, 2);
  // Lowest is 2 now, so the index below it is still taken first.
  EXPECT_EQ(NewHandle(27, 0, -1) & 0x3FFFF, 1);
  // Lowest 1: the first free slot from 0.
  EXPECT_EQ(NewHandle(27, 0, -1) & 0x3FFFF, 0);
  EXPECT_EQ(NewHandle(27, 0, -1) & 0x3FFFF, 4);
}

TEST_F(HandleTest, FullTableIsReportedWithTheTypeName) {
  vdtest::LogCapture log;
  Register(28, 3, L"Widget");
  for (int i = 0; i < 3; ++i) ASSERT_NE(NewHandle(28, 0, -1), -1);
  EXPECT_EQ(NewHandle(28, 0, -1), -1);
  EXPECT_TRUE(log.Contains("Widgetハンドルの数が限界数( 3 )に達していて新たなハンドルを作成できません\r\n")) << log.Text();
}

TEST_F(HandleTest, InvalidHandlesAreRefusedByEveryOperation) {
  Register(29, 10);
  const int live = NewHandle(29, 0, -1);
  const int stale = NewHandle(29, 0, -1);
  DeleteHandle(stale);
  const int bad[] = {
      -1,
      -5,
      live & ~(31 << 26),               // type 0, never registered
      (live & ~(31 << 26)) | (30 << 26),  // another type
      stale,                            // deleted
      live + (1 << 18),                 // wrong check value
      (live & ~0x3FFFF) | 11,           // index past the maximum
      (live & ~0x3FFFF) | 5,            // empty slot
  };
  int flag = 0;
  for (int handle : bad) {
    EXPECT_EQ(FindHandleEntry(handle), nullptr) << std::hex << handle;
    EXPECT_EQ(DeleteHandle(handle), -1) << std::hex << handle;
    EXPECT_EQ(ResizeHandleEntry(handle, 100), -1) << std::hex << handle;
    EXPECT_EQ(SetHandleLostFlag(handle, &flag), -1) << std::hex << handle;
    EXPECT_EQ(IsHandleAsyncLoading(handle), -1) << std::hex << handle;
    EXPECT_EQ(BeginHandleAsyncLoad(handle, 1), -1) << std::hex << handle;
    EXPECT_EQ(EndHandleAsyncLoad(handle), -1) << std::hex << handle;
    EXPECT_EQ(WaitHandleAsyncLoad(handle), -1) << std::hex << handle;
  }
  EXPECT_NE(FindHandleEntry(live), nullptr);
}

TEST_F(HandleTest, DeletionClearsTheLostFlagUnlessTheCallbackKeepsTheEntry) {
  Register(30, 10);
  int stored = NewHandle(30, 0, -1);
  ASSERT_EQ(SetHandleLostFlag(stored, &stored), 0);
  const int handle = stored;
  g_KeepOnDelete = 1;
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(stored, handle);
  EXPECT_NE(FindHandleEntry(handle), nullptr);
  g_KeepOnDelete = 0;
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(stored, -1);
  EXPECT_EQ(FindHandleEntry(handle), nullptr);
}

int KeepOdd(HandleEntryHeader* entry) { return reinterpret_cast<TestEntry*>(entry)->value % 2; }
int KeepAll(HandleEntryHeader*) { return 1; }

TEST_F(HandleTest, DeletingAllHandlesOfATypeFollowsTheFilter) {
  Register(31, 100);
  std::vector<int> handles;
  for (int i = 0; i < 10; ++i) {
    handles.push_back(NewHandle(31, 0, -1));
    reinterpret_cast<TestEntry*>(FindHandleEntry(handles.back()))->value = i;
  }
  EXPECT_EQ(DeleteHandlesOfType(31, KeepAll), 0);
  EXPECT_EQ(HandleTables[31].liveCount, 10);
  EXPECT_EQ(DeleteHandlesOfType(31, KeepOdd), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FindHandleEntry(handles[i]) != nullptr, i % 2 == 1) << i;
  EXPECT_EQ(DeleteHandlesOfType(31, nullptr), 0);
  EXPECT_EQ(HandleTables[31].liveCount, 0);
  EXPECT_EQ(HandleTables[31].liveHead.next, &HandleTables[31].liveTail);
  EXPECT_EQ(DeleteHandlesOfType(24, nullptr), -1);
}

TEST_F(HandleTest, ReregisteringKeepsOldHandlesInvalid) {
  Register(23, 10);
  const int old = NewHandle(23, 0, -1);
  const int count = GetTrackedAllocCount();
  UnregisterHandleType(23);
  EXPECT_LT(GetTrackedAllocCount(), count);  // entry and entry array freed
  EXPECT_EQ(FindHandleEntry(old), nullptr);
  ASSERT_EQ(RegisterHandleType(23, sizeof(TestEntry), 10, nullptr, nullptr, nullptr, L"Again"), 0);
  EXPECT_EQ(RegisterHandleType(23, sizeof(TestEntry), 10, nullptr, nullptr, nullptr, L"Twice"), -1);
  const int renewed = NewHandle(23, 0, -1);
  EXPECT_EQ(renewed & 0x3FFFF, old & 0x3FFFF);
  EXPECT_NE(renewed, old);
  EXPECT_EQ(FindHandleEntry(old), nullptr);
}

TEST_F(HandleTest, ResizedEntryKeepsItsContentsAndListPlace) {
  Register(22, 10);
  const int a = NewHandle(22, 0, -1);
  const int b = NewHandle(22, 0, -1);
  const int c = NewHandle(22, 0, -1);
  reinterpret_cast<TestEntry*>(FindHandleEntry(b))->value = 1234;
  ASSERT_EQ(ResizeHandleEntry(b, 100000), 0);
  auto* entry = reinterpret_cast<TestEntry*>(FindHandleEntry(b));
  EXPECT_EQ(entry->value, 1234);
  // The live list, newest first, still runs c, b, a through the moved node.
  std::vector<int> order;
  for (HandleListNode* node = HandleTables[22].liveHead.next; node != &HandleTables[22].liveTail; node = node->next) {
    order.push_back(node->handle);
    EXPECT_EQ(static_cast<HandleEntryHeader*>(node->entry)->handle, node->handle);
  }
  EXPECT_EQ(order, (std::vector<int>{c, b, a}));
}

// A call for the size the entry is recorded with does nothing; the record stays the size the entry
// was made with while the block grows, and comes down only with a block shrunk below it, so that a
// call for the recorded size always finds a block at least that large.
TEST_F(HandleTest, ResizeKeepsTheRecordedSizeUnlessTheBlockShrinksBelowIt) {
  constexpr int kMade = static_cast<int>(sizeof(TestEntry));
  constexpr int kHeader = static_cast<int>(sizeof(HandleEntryHeader));
  struct Case {
    const char* name;
    std::vector<int> sizes;  // the sizes asked for, in order
    int block;               // the entry's block afterwards
    int recorded;            // the entry's recorded size afterwards
  };
  const Case cases[] = {
      {"grown, then the recorded size: the block stays grown", {1000, kMade}, 1000, kMade},
      {"grown twice: each growth reallocates", {1000, 2000}, 2000, kMade},
      {"grown, then shrunk above the record", {2000, 500}, 500, kMade},
      {"shrunk below the record, then the old size: the block is whole again", {kHeader + 4, kMade}, kMade, kHeader + 4},
      {"shrunk below the record, then the new record: nothing", {kHeader + 4, 1000, kHeader + 4}, 1000, kHeader + 4},
  };
  Register(22, 10);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const int handle = NewHandle(22, 0, -1);
    ASSERT_NE(handle, -1);
    const size_t others = GetTrackedAllocTotal() - kMade;
    for (int size : test.sizes) ASSERT_EQ(ResizeHandleEntry(handle, size), 0) << size;
    EXPECT_EQ(GetTrackedAllocTotal() - others, static_cast<size_t>(test.block));
    EXPECT_EQ(FindHandleEntry(handle)->entrySize, test.recorded);
    DeleteHandle(handle);
  }
  // A block smaller than the header could not hold the list node written into it.
  const int handle = NewHandle(22, 0, -1);
  const size_t total = GetTrackedAllocTotal();
  for (int size : {kHeader - 1, 8, 0, -1}) EXPECT_EQ(ResizeHandleEntry(handle, size), -1) << size;
  EXPECT_EQ(GetTrackedAllocTotal(), total);
  EXPECT_EQ(FindHandleEntry(handle)->entrySize, kMade);
}

int g_Completed = 0;
void OnLoaded(int handle, void* data) {
  ++g_Completed;
  *static_cast<int*>(data) = handle;
}

TEST_F(HandleTest, AsyncLoadCountEndsWithTheCompletionCallbackOrTheDeletion) {
  Register(21, 10);
  g_Completed = 0;
  const int handle = NewHandle(21, 1, -1);
  HandleEntryHeader* entry = FindHandleEntry(handle);
  EXPECT_EQ(entry->asyncLoadCount, 1);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 1);
  int seen = 0;
  entry->completionCallback = OnLoaded;
  entry->completionData = &seen;
  ASSERT_EQ(BeginHandleAsyncLoad(handle, 7), 0);
  EXPECT_EQ(entry->asyncLoadRequest, 7);
  EndHandleAsyncLoad(handle);
  EXPECT_EQ(g_Completed, 0);
  EndHandleAsyncLoad(handle);
  EXPECT_EQ(g_Completed, 1);
  EXPECT_EQ(seen, handle);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 0);
  EXPECT_EQ(WaitHandleAsyncLoad(handle), 0);

  const int doomed = NewHandle(21, 1, -1);
  FindHandleEntry(doomed)->deleteWhenLoaded = 1;
  EndHandleAsyncLoad(doomed);
  EXPECT_EQ(FindHandleEntry(doomed), nullptr);
}

TEST(HandleLists, InsertAfterAndUnlinkKeepBothKindsLinked) {
  HandleListNode head, tail, a{}, b{};
  HandleListReset(&head, &tail);
  EXPECT_EQ(head.handle, -1);
  EXPECT_EQ(tail.handle, -1);
  a.handle = 1;
  b.handle = 2;
  HandleListInsertAfter(&head, &a);
  HandleListInsertAfter(&head, &b);
  EXPECT_EQ(head.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, &tail);
  EXPECT_EQ(tail.prev, &a);
  HandleListUnlink(&b);
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(a.prev, &head);
  EXPECT_EQ(b.next, nullptr);

  LinkList list;
  LinkNode x{}, y{};
  LinkListReset(&list);
  LinkListInsertAfter(&list.first, &x);
  LinkListInsertAfter(&x, &y);
  EXPECT_EQ(list.first.next, &x);
  EXPECT_EQ(x.next, &y);
  EXPECT_EQ(list.last.prev, &y);
  LinkListUnlink(&x);
  EXPECT_EQ(list.first.next, &y);
  EXPECT_EQ(y.prev, &list.first);
}

}  // namespace
