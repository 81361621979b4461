// The handle manager: one table per handle type, constant-time lookup with a check against stale
// handles, and the count of asynchronous loads still running for each handle.
#include "VdHandle.h"

#include <cstring>

#include "VdASyncLoad.h"
#include "VdChar.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

// Hands out integer handles that pack a type, a check value and a slot index, and turns them back
// into heap-allocated entries. A type has to be registered before NewHandle can fill its table,
// and unregistering it deletes what is left. Lookups go through ValidEntry, which refuses a handle
// whose slot is empty or carries another check value. The table's lock guards creation, deletion,
// resizing and the load counts, and is taken again by nested calls on the same thread. Loads raise
// an entry's count when queued and lower it when done, and deletion drops or waits for a running
// load first.
HandleTypeTable HandleTables[kHandleTypeCount];

namespace {

inline int TypeOfHandle(int handle) { return (handle & kHandleTypeMask) >> kHandleTypeShift; }
inline int CheckOfHandle(int handle) { return (handle & kHandleCheckMask) >> kHandleCheckShift; }
inline int IndexOfHandle(int handle) { return handle & kHandleIndexMask; }

// The range test comes before the indexing because the type bits of an arbitrary integer can name
// a type past the end of the array.
HandleTypeTable* RegisteredTable(int type) {
  if (type < 0 || type >= kHandleTypeCount) return nullptr;
  HandleTypeTable* table = &HandleTables[type];
  return table->registered ? table : nullptr;
}

// Takes no lock itself, so a caller that needs the entry to stay in place must hold the table's
// lock around the call and for as long as it uses the pointer.
HandleEntryHeader* ValidEntry(int handle) {
  if (handle < 0) return nullptr;
  HandleTypeTable* table = RegisteredTable(TypeOfHandle(handle));
  if (table == nullptr || (handle & kHandleTypeMask) != table->typeBits) return nullptr;
  const int index = IndexOfHandle(handle);
  if (index >= table->maxCount) return nullptr;
  HandleEntryHeader* entry = table->entries[index];
  // The check value tells apart handles that shared a slot: if slot 0 was given out with check 5,
  // deleted and given out again with check 6, the old handle still finds an entry here but 5
  // differs from 6, so it is refused.
  if (entry == nullptr || entry->checkValue != CheckOfHandle(handle)) return nullptr;
  return entry;
}

void LockTable(HandleTypeTable* table) { EnterLock(&table->lock, __FILE__, __LINE__); }
void UnlockTable(HandleTypeTable* table) { LeaveLock(&table->lock); }

// Only -1 asks for no particular handle; any other value, negative ones too, is a wish. A wished
// index past the table's end has no slot to look at and gets the usual choice.
int ChooseIndex(HandleTypeTable* table, int wanted) {
  if (wanted != -1) {
    const int index = IndexOfHandle(wanted);
    if (index < table->maxCount && table->entries[index] == nullptr) return index;
  }
  if (table->liveCount == 0) return 0;
  // Slots outside the lowest-to-highest range are free by the table's invariant, so these two
  // tests need no search. With 8 slots and 3 to 7 in use, 7 + 1 is past the end, so the slot below
  // the lowest, 2, is taken.
  if (table->highestIndex + 1 < table->maxCount) return table->highestIndex + 1;
  if (table->lowestIndex >= 2) return table->lowestIndex - 1;
  // Reached when the highest slot is taken and the lowest used one is 0 or 1; the first gap wins,
  // and -1 means there is none.
  for (int index = 0; index < table->maxCount; ++index) {
    if (table->entries[index] == nullptr) return index;
  }
  return -1;
}

// Takes a deleted entry out of the table and moves the used-index bounds past it.
void ForgetSlot(HandleTypeTable* table, int index) {
  table->entries[index] = nullptr;
  --table->liveCount;
  // With no entry left the walks below would find nothing to stop at, so the bounds go back to 0
  // directly.
  if (table->liveCount == 0) {
    table->lowestIndex = table->highestIndex = 0;
    return;
  }
  // With slots 2, 5 and 9 in use, forgetting 9 walks the upper bound down to 5, while forgetting 5
  // leaves both bounds alone.
  if (index == table->highestIndex) {
    while (table->highestIndex > 0 && table->entries[table->highestIndex] == nullptr) --table->highestIndex;
  }
  if (index == table->lowestIndex) {
    while (table->lowestIndex < table->highestIndex && table->entries[table->lowestIndex] == nullptr) {
      ++table->lowestIndex;
    }
  }
}

// The handle lists and the general lists link their nodes the same way.
template <typename Node>
int InsertNodeAfter(Node* after, Node* node) {
  // The new node's own links are set first, since after->next still has to name the old successor
  // when it is read.
  node->prev = after;
  node->next = after->next;
  if (after->next) after->next->prev = node;
  after->next = node;
  return 0;
}

template <typename Node>
void UnlinkNode(Node* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
}

}  // namespace

// Head and tail are sentinels without a handle. A node inserted between them has a neighbour on
// both sides, which ResizeHandleEntry relies on when it repairs the links without null tests.
int HandleListReset(HandleListNode* head, HandleListNode* tail) {
  head->handle = tail->handle = -1;
  head->entry = tail->entry = nullptr;
  head->prev = nullptr;
  head->next = tail;
  tail->prev = head;
  tail->next = nullptr;
  return 0;
}

int HandleListInsertAfter(HandleListNode* after, HandleListNode* node) {
  return InsertNodeAfter(after, node);
}

int HandleListUnlink(HandleListNode* node) {
  UnlinkNode(node);
  node->prev = node->next = nullptr;
  return 0;
}

int LinkListReset(LinkList* list) {
  list->first.data = list->last.data = nullptr;
  list->first.prev = nullptr;
  list->first.next = &list->last;
  list->last.prev = &list->first;
  list->last.next = nullptr;
  return 0;
}

int LinkListInsertAfter(LinkNode* after, LinkNode* node) {
  return InsertNodeAfter(after, node);
}

// Unlike HandleListUnlink this leaves the node's own prev and next as they were, so they still
// name its former neighbours.
int LinkListUnlink(LinkNode* node) {
  UnlinkNode(node);
  return 0;
}

int RegisterHandleType(int type, int entrySize, int maxCount, HandleInitCallback initCallback,
                       HandleDeleteCallback deleteCallback, HandleDumpCallback dumpCallback,
                       const wchar_t* name) {
  if (type < 0 || type >= kHandleTypeCount) return -1;
  HandleTypeTable* table = &HandleTables[type];
  if (table->registered) return -1;
  // The counter outlives the wipe so that handles from an earlier registration of the type do not
  // match new ones: if it stood at 7, the next handle gets check 8 instead of starting over.
  const int checkCounter = table->checkCounter;
  memset(table, 0, sizeof(HandleTypeTable));
  table->checkCounter = checkCounter;
  table->entrySize = entrySize;
  table->maxCount = maxCount;
  table->initCallback = initCallback;
  table->deleteCallback = deleteCallback;
  table->dumpCallback = dumpCallback;
  table->typeBits = type << kHandleTypeShift;
  table->name = name;
  if (name) {
    ConvertText(name, -1, GetWideCodePage(), table->nameUtf16, sizeof(table->nameUtf16), kCodePageUtf16Le);
  }
  // Zeroed memory matters here, as a null pointer is what marks a slot as free.
  table->entries = static_cast<HandleEntryHeader**>(
      TrackedAllocZeroed(sizeof(HandleEntryHeader*) * static_cast<size_t>(maxCount), __FILE__, __LINE__));
  if (table->entries == nullptr) {
    memset(table, 0, sizeof(HandleTypeTable));
    table->checkCounter = checkCounter;
    return -1;
  }
  HandleListReset(&table->liveHead, &table->liveTail);
  InitializeLock(&table->lock);
  // Set last, because RegisteredTable hides the table until this is 1, and by then the slots, the
  // list and the lock are ready.
  table->registered = 1;
  return 0;
}

int UnregisterHandleType(int type) {
  HandleTypeTable* table = RegisteredTable(type);
  if (table == nullptr) return -1;
  // Must come while the table still counts as registered and has its slots and lock, since the
  // deletions use all three.
  DeleteHandlesOfType(type, nullptr);
  TrackedFree(table->entries);
  DeleteLock(&table->lock);
  const int checkCounter = table->checkCounter;
  memset(table, 0, sizeof(HandleTypeTable));
  table->checkCounter = checkCounter;
  return 0;
}

int NewHandle(int type, int async, int wanted) {
  HandleTypeTable* table = RegisteredTable(type);
  if (table == nullptr) return -1;
  LockTable(table);
  if (table->liveCount >= table->maxCount) {
    LogFormatUtf16(u"%lsハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません",
                   reinterpret_cast<const wchar_t*>(table->nameUtf16), table->maxCount);
    UnlockTable(table);
    return -1;
  }
  const int index = ChooseIndex(table, wanted);
  // Zeroing leaves the lost flag, the completion callback and the delete-when-loaded mark unset
  // until someone sets them.
  auto* entry = static_cast<HandleEntryHeader*>(
      TrackedAllocZeroed(static_cast<size_t>(table->entrySize), __FILE__, __LINE__));
  if (index < 0 || entry == nullptr) {
    TrackedFree(entry);
    LogFormatUtf16(u"%lsハンドルのデータを格納するメモリ領域の確保に失敗しました",
                   reinterpret_cast<const wchar_t*>(table->nameUtf16));
    UnlockTable(table);
    return -1;
  }

  // A wished-for handle keeps its check value even when its slot was taken and another index
  // was chosen; the check counter only moves for handles made without a wish.
  int check;
  if (wanted != -1) {
    check = CheckOfHandle(wanted);
  } else {
    check = table->checkCounter + 1;
    // Check values made here run from 0 to 254: after 254 the sum is 255 and starts again at 0. A
    // stale handle could therefore match again only after its slot is reused with the same value.
    if (check == 255) check = 0;
    table->checkCounter = check;
  }

  entry->checkValue = check;
  entry->entrySize = table->entrySize;
  // An asynchronous creation counts as loading from the start, before any request index is known;
  // -1 stands for no request.
  entry->asyncLoadCount = async ? 1 : 0;
  entry->asyncLoadRequest = -1;
  const int handle = (check << kHandleCheckShift) | table->typeBits | index;
  entry->handle = handle;
  table->entries[index] = entry;
  // The bounds of an empty table say nothing about real entries, so the first entry sets both
  // instead of widening them.
  if (table->liveCount == 0) {
    table->lowestIndex = table->highestIndex = index;
  } else {
    if (index < table->lowestIndex) table->lowestIndex = index;
    if (index > table->highestIndex) table->highestIndex = index;
  }
  ++table->liveCount;
  entry->node.handle = handle;
  entry->node.entry = entry;
  // Inserting behind the head puts the newest handle first in the list.
  HandleListInsertAfter(&table->liveHead, &entry->node);
  // Runs with the lock held and after the entry is in the table, so the callback can already look
  // up its own handle. Its result is not used.
  if (table->initCallback) table->initCallback(entry);
  UnlockTable(table);
  return handle;
}

// The pointer is good only until the entry is deleted or moved by ResizeHandleEntry, so look it up
// again rather than keep it.
HandleEntryHeader* FindHandleEntry(int handle) { return ValidEntry(handle); }

int DeleteHandle(int handle) {
  if (handle < 0) return -1;
  HandleTypeTable* table = RegisteredTable(TypeOfHandle(handle));
  if (table == nullptr) return -1;
  LockTable(table);
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) {
    UnlockTable(table);
    return -1;
  }
  if (entry->asyncLoadCount > 0) {
    // If the request can be taken back, the deletion goes on at once even though the count is
    // still above 0; otherwise it has to wait for the load to end.
    const bool dropped = entry->asyncLoadRequest >= 0 && DeleteAsyncLoadRequest(entry->asyncLoadRequest, 1) == 0;
    if (!dropped) {
      // The worker filling the entry may need the main thread, so the lock is not held meanwhile.
      UnlockTable(table);
      for (;;) {
        // Looked up afresh in each round, because without the lock another thread may delete or
        // move the entry.
        HandleEntryHeader* current = ValidEntry(handle);
        if (current == nullptr) return -1;
        if (current->asyncLoadCount <= 0) break;
        ServiceMainThreadCalls();
        SleepMs(0);
      }
      LockTable(table);
      entry = ValidEntry(handle);
      if (entry == nullptr) {
        UnlockTable(table);
        return -1;
      }
    }
  }
  // A callback that returns 1 keeps the entry: it stays in the table with its handle valid, and
  // the call still reports 0.
  if (table->deleteCallback && table->deleteCallback(entry) == 1) {
    UnlockTable(table);
    return 0;
  }
  // Tells the holder of the flag that the handle is gone. The integer pointed to must therefore
  // live at least as long as the entry, or be detached with SetHandleLostFlag.
  if (entry->lostFlag) *entry->lostFlag = -1;
  HandleListUnlink(&entry->node);
  // The slot is cleared before the memory is freed, so that the table does not point at a released
  // block.
  ForgetSlot(table, IndexOfHandle(handle));
  TrackedFree(entry);
  UnlockTable(table);
  return 0;
}

int DeleteHandlesOfType(int type, HandleFilter filter) {
  HandleTypeTable* table = RegisteredTable(type);
  if (table == nullptr) return -1;
  for (;;) {
    int found = -1;
    LockTable(table);
    if (table->liveCount > 0) {
      for (int index = table->lowestIndex; index <= table->highestIndex; ++index) {
        HandleEntryHeader* entry = table->entries[index];
        // A filter selects an entry by returning 0; without a filter every entry is selected.
        if (entry && (filter == nullptr || filter(entry) == 0)) {
          found = entry->handle;
          break;
        }
      }
    }
    // The lock is released before DeleteHandle, which may have to wait for a load whose worker
    // needs it. The search then starts over, since the bounds and entries may have changed
    // meanwhile.
    UnlockTable(table);
    if (found == -1) break;
    DeleteHandle(found);
  }
  return 0;
}

int ResizeHandleEntry(int handle, int newSize) {
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) return -1;
  // The header itself, list node included, is rewritten below: a block too small for it would be
  // written past its end.
  if (newSize < static_cast<int>(sizeof(HandleEntryHeader))) return -1;
  if (newSize == entry->entrySize) return 0;
  HandleTypeTable* table = &HandleTables[TypeOfHandle(handle)];
  LockTable(table);
  // The first lookup was made without the lock, so the entry may have been deleted or moved since.
  entry = ValidEntry(handle);
  if (entry == nullptr) {
    UnlockTable(table);
    return -1;
  }
  auto* moved = static_cast<HandleEntryHeader*>(TrackedRealloc(entry, static_cast<size_t>(newSize), __FILE__, __LINE__));
  if (moved == nullptr) {
    UnlockTable(table);
    return -1;
  }
  // A moved block leaves three kinds of pointers to the old address: the slot, the node's own
  // entry pointer and the links of both neighbours.
  if (moved != entry) {
    table->entries[IndexOfHandle(handle)] = moved;
    moved->node.entry = moved;
    moved->node.prev->next = &moved->node;
    moved->node.next->prev = &moved->node;
  }
  // The recorded size is the one the entry was made with, and a call for it does nothing. It only
  // comes down, with a block shrunk below it: a record left above such a block would let a later
  // call for the recorded size keep the smaller block and answer as if it held that size.
  if (newSize < moved->entrySize) moved->entrySize = newSize;
  UnlockTable(table);
  return 0;
}

// An entry holds one such pointer: a later call replaces it, and null turns the notice off.
int SetHandleLostFlag(int handle, int* lostFlag) {
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) return -1;
  entry->lostFlag = lostFlag;
  return 0;
}

int IsHandleAsyncLoading(int handle) {
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) return -1;
  return entry->asyncLoadCount > 0 ? 1 : 0;
}

int BeginHandleAsyncLoad(int handle, int requestIndex) {
  HandleTypeTable* table = handle >= 0 ? RegisteredTable(TypeOfHandle(handle)) : nullptr;
  if (table == nullptr) return -1;
  LockTable(table);
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) {
    UnlockTable(table);
    return -1;
  }
  // A count, not a flag, so several loads may overlap on one handle; only the index of the latest
  // request is kept for DeleteHandle to take back.
  ++entry->asyncLoadCount;
  entry->asyncLoadRequest = requestIndex;
  UnlockTable(table);
  return 0;
}

int EndHandleAsyncLoad(int handle) {
  HandleTypeTable* table = handle >= 0 ? RegisteredTable(TypeOfHandle(handle)) : nullptr;
  if (table == nullptr) return -1;
  LockTable(table);
  HandleEntryHeader* entry = ValidEntry(handle);
  if (entry == nullptr) {
    UnlockTable(table);
    return -1;
  }
  // Only the last load to finish acts. With two running, the first call takes the count from 2 to
  // 1 and does nothing more.
  if (--entry->asyncLoadCount == 0) {
    if (entry->deleteWhenLoaded) {
      // The count is already 0, so DeleteHandle does not wait here. It may free the entry, which
      // must not be touched afterwards; the completion callback is not called in this case.
      DeleteHandle(handle);
    } else if (entry->completionCallback) {
      entry->completionCallback(handle, entry->completionData);
    }
  }
  UnlockTable(table);
  return 0;
}

// The type indexes the table unchecked, so it must be a registered one and the handle must belong
// to it. On failure the handle is deleted and -1 returned, so the caller must not use it further.
int QueueHandleAsyncLoad(int type, int handle, AsyncLoadRequest* request) {
  LockRecord* lock = &HandleTables[type].lock;
  EnterLock(lock, __FILE__, __LINE__);
  int index = -1;
  const int queued = QueueAsyncLoad(request, &index);
  // Still under the lock taken before queueing: an EndHandleAsyncLoad from another thread waits
  // for that lock, so it cannot lower the count before it is raised here.
  if (queued == 0) BeginHandleAsyncLoad(handle, index);
  LeaveLock(lock);
  if (queued == 0) return handle;
  DeleteHandle(handle);
  return -1;
}

// Taking and releasing the lock waits out a QueueHandleAsyncLoad in progress on another thread,
// after which the count it raises is visible.
void WaitHandleAsyncQueueing(int type) {
  LockRecord* lock = &HandleTables[type].lock;
  EnterLock(lock, __FILE__, __LINE__);
  LeaveLock(lock);
}

int WaitHandleAsyncLoad(int handle) {
  for (;;) {
    HandleEntryHeader* entry = ValidEntry(handle);
    if (entry == nullptr) return -1;
    if (entry->asyncLoadCount <= 0) return 0;
    // A load may depend on work handed to the main thread, so waiting without serving those calls
    // could keep the count from ever reaching 0.
    ServiceMainThreadCalls();
    SleepMs(1);
  }
}

}  // namespace VaDed
