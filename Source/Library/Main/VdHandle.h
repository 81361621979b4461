// Integer handles for every kind of library object, one table per handle type.
//
// A handle is a 32-bit int: bit 31 clear, bits 26-30 the type, bits 18-25 the check value of its
// entry, bits 0-17 the index into the type's entry array; -1 means no handle. Each entry record
// begins with a HandleEntryHeader and is allocated zeroed with the type's entry size.
#pragma once
#include "VdThread.h"

namespace VaDed {

struct AsyncLoadRequest;

constexpr int kHandleTypeShift = 26;
constexpr int kHandleTypeMask = 0x7C000000;
constexpr int kHandleCheckShift = 18;
constexpr int kHandleCheckMask = 0x03FC0000;
constexpr int kHandleIndexMask = 0x0003FFFF;
constexpr int kHandleTypeCount = 32;

// Type numbers of the library's handle types.
constexpr int HandleType_Graph = 1;
constexpr int HandleType_SoftImage = 2;
constexpr int HandleType_Sound = 3;
constexpr int HandleType_SoftSound = 4;
constexpr int HandleType_Music = 5;
constexpr int HandleType_Movie = 6;
constexpr int HandleType_Mask = 7;
constexpr int HandleType_Font = 8;
constexpr int HandleType_KeyInput = 9;
constexpr int HandleType_Network = 10;
constexpr int HandleType_Light = 11;
constexpr int HandleType_Shader = 12;
constexpr int HandleType_ModelBase = 13;
constexpr int HandleType_Model = 14;
constexpr int HandleType_VertexBuffer = 15;
constexpr int HandleType_IndexBuffer = 16;
constexpr int HandleType_File = 17;
constexpr int HandleType_ShadowMap = 18;
constexpr int HandleType_ShaderConstantBuffer = 19;
constexpr int HandleType_Live2DModel = 20;

// Node of the doubly linked lists of handles, between two sentinels whose handle is -1.
struct HandleListNode {
  int handle;
  void* entry;
  HandleListNode* prev;
  HandleListNode* next;
};

// Plain node of the second list kind, between two sentinel nodes.
struct LinkNode {
  void* data;
  LinkNode* prev;
  LinkNode* next;
};

struct LinkList {
  LinkNode first;  // sentinel before the first node
  LinkNode last;   // sentinel after the last node
};

using HandleCompletionCallback = void (*)(int handle, void* data);

// The first fields of every entry record of every handle type.
struct HandleEntryHeader {
  int checkValue;
  int handle;
  int entrySize;
  int* lostFlag;  // the int it points to becomes -1 when the handle is deleted
  int asyncLoadCount;
  int asyncLoadResult;
  int asyncLoadRequest;  // index of the request serving the handle, -1 when none
  int deleteWhenLoaded;
  HandleCompletionCallback completionCallback;
  void* completionData;
  HandleListNode node;
};

// Called with the new entry after a handle is made.
using HandleInitCallback = int (*)(HandleEntryHeader* entry);
// Called with the entry before it is freed; 1 keeps the entry. Must not keep entries while the
// type is being torn down (DeleteHandlesOfType, UnregisterHandleType), or the teardown repeats.
using HandleDeleteCallback = int (*)(HandleEntryHeader* entry);
using HandleDumpCallback = int (*)(HandleEntryHeader* entry);
// Answers 0 for an entry to delete.
using HandleFilter = int (*)(HandleEntryHeader* entry);

struct HandleTypeTable {
  int registered;
  HandleEntryHeader** entries;  // maxCount slots, null = free
  HandleListNode liveHead;      // newest first
  HandleListNode liveTail;
  int typeBits;
  int entrySize;
  int maxCount;
  int liveCount;
  int lowestIndex;
  int highestIndex;
  int checkCounter;  // kept across unregistration, so old handles stay invalid
  LockRecord lock;
  HandleInitCallback initCallback;
  HandleDeleteCallback deleteCallback;
  HandleDumpCallback dumpCallback;
  const wchar_t* name;
  char16_t nameUtf16[64];
};

extern HandleTypeTable HandleTables[kHandleTypeCount];

int RegisterHandleType(int type, int entrySize, int maxCount, HandleInitCallback initCallback,
                       HandleDeleteCallback deleteCallback, HandleDumpCallback dumpCallback,
                       const wchar_t* name);
int UnregisterHandleType(int type);

// With the asynchronous flag the new handle starts with one pending load (request index -1); its
// creator ends that count with EndHandleAsyncLoad. A wanted handle (not -1) whose slot is free is
// made with exactly that index and check value.
int NewHandle(int type, int async, int wanted);
// The entry, or null when the handle is not valid. Takes no lock.
HandleEntryHeader* FindHandleEntry(int handle);
int DeleteHandle(int handle);
int DeleteHandlesOfType(int type, HandleFilter filter);
int ResizeHandleEntry(int handle, int newSize);
int SetHandleLostFlag(int handle, int* lostFlag);

int IsHandleAsyncLoading(int handle);
int BeginHandleAsyncLoad(int handle, int requestIndex);
int EndHandleAsyncLoad(int handle);
int WaitHandleAsyncLoad(int handle);
// Queues a request that completes a new handle of the type and records it there, under the type's
// lock, so that a wait for the handle moves the request to the dedicated thread and a delete can
// drop it before it runs. A refused queue (the request is then gone) deletes the handle. The
// handle, or -1.
int QueueHandleAsyncLoad(int type, int handle, AsyncLoadRequest* request);
// A run of such a request first waits here until its queueing thread has recorded it on the
// handle, so that the run's end never comes before the handle counts as loading.
void WaitHandleAsyncQueueing(int type);

int HandleListReset(HandleListNode* head, HandleListNode* tail);
int HandleListInsertAfter(HandleListNode* after, HandleListNode* node);
int HandleListUnlink(HandleListNode* node);
int LinkListReset(LinkList* list);
int LinkListInsertAfter(LinkNode* after, LinkNode* node);
int LinkListUnlink(LinkNode* node);

}  // namespace VaDed
