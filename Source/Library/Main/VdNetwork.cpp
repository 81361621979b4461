// The network handles' mechanics: socket notifications, framed receiving and sending, and the
// per-frame removal of handles whose connection ended.
#include "VdWinAPI.h"
#include "VdNetwork.h"

#include <cstdarg>
#include <cstring>

#include "VdFormat.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdChar.h"

namespace VaDed {

// Starts with no listening handle (-1) and with message mode and automatic deletion on.
// Net_Shutdown puts these same values back, apart from the lock and its ready flag, so a default
// changed here has to be changed there too.
NetworkModuleState Network = {0, nullptr, -1, 1, 1, {}, 0, 0, 0, nullptr, 0, 0, {nullptr, nullptr}};

namespace {

// Holds the module's lock for a scope. The same thread takes it again while it already holds it:
// Net_ProcessHandles calls RecvSocket under the lock, and a message dispatched inside a transfer
// may start another one. The lock must therefore admit its owner more than once.
class NetworkLock {
 public:
  NetworkLock() {
    if (!Network.lockReady) {
      InitializeLock(&Network.lock);
      Network.lockReady = 1;
    }
    EnterLock(&Network.lock, "VdNetwork", __LINE__);
  }
  ~NetworkLock() { LeaveLock(&Network.lock); }
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;
};

// The handle whose socket is this one; -1 when none.
int HandleOfSocket(uintptr_t socket) {
  // Found by a linear scan of the type's table, because a socket message names the socket and not
  // the handle. Empty slots and entries no longer valid are passed over.
  const HandleTypeTable& table = HandleTables[kNetworkHandleType];
  if (!table.registered || !table.entries) return -1;
  for (int i = 0; i < table.maxCount; ++i) {
    const auto* entry = reinterpret_cast<const NetworkEntry*>(table.entries[i]);
    if (entry && entry->valid && entry->socket == socket) return entry->header.handle;
  }
  return -1;
}

// Dispatches the network window's pending messages; true when there were any.
bool DispatchNetworkMessages() {
  if (!Network.window || !WinApi.PeekMessageWFunc) return false;
  bool any = false;
  MSG message;
  // Only messages of the network window are taken, so the application's own stay queued.
  // Dispatching runs the window's procedure at once, which may re-enter this module and change or
  // delete entries; callers look their entry up again or stop afterwards.
  while (WinApi.PeekMessageWFunc(&message, static_cast<HWND>(Network.window), 0, 0, PM_REMOVE)) {
    any = true;
    WinApi.DispatchMessageWFunc(&message);
  }
  return any;
}

// True tells a transfer loop that handlers have just run. ReceiveMessages and SendMessages then
// return instead of going on with the next message.
bool NetworkStep() {
  if (!Network.started || !Network.window) return false;
  return DispatchNetworkMessages();
}

// Returns 0 for an entry whose connection has ended and 1 for one to keep. An error ends it
// whatever autoDelete says. closeSeen runs inverted: it starts at 1 and FD_CLOSE sets it to 0, so
// a new handle that is not connected yet is kept.
int DeleteFilter(HandleEntryHeader* header) {
  const auto* entry = reinterpret_cast<const NetworkEntry*>(header);
  const bool ended = entry->error || (!entry->connected && entry->closeSeen == 0 && entry->autoDelete);
  return entry->valid && ended ? 0 : 1;
}

// Receives what is there of the messages in progress, in message mode.
int ReceiveMessages(NetworkEntry& entry) {
  // Each round handles one message: its prefix, then its bytes. remainingReceive carries the
  // progress between calls, so a message that arrives in pieces is resumed by the next
  // notification; 0 means that a prefix comes next.
  for (;;) {
    if (entry.remainingReceive == 0) {
      uint8_t prefix[4];
      // The prefix is only peeked at until all four bytes are there. A shorter result, 0 and
      // errors included, leaves the bytes in the socket, so no half-read prefix has to be
      // remembered.
      const int peeked = WinApi.recvFunc(entry.socket, reinterpret_cast<char*>(prefix), 4, MSG_PEEK);
      if (peeked < 4) return 0;
      WinApi.recvFunc(entry.socket, reinterpret_cast<char*>(prefix), 4, 0);
      // Little-endian: the bytes 00 01 00 00 give 256. The top byte is widened to unsigned before
      // its shift because a value of 0x80 or more would not fit a signed int.
      const int32_t length = static_cast<int32_t>(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                                  static_cast<uint32_t>(prefix[3]) << 24);
      // A negative length is a ring that cannot be grown to hold it.
      if (length < 0) {
        LogFormatUtf16(u"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)", length);
        entry.error = 1;
        return -1;
      }
      entry.remainingReceive = entry.currentMessageSize = length;
      if (length == 0) continue;
    }
    RingBuffer& ring = entry.receive;
    // An empty ring starts over at its beginning, which gives the next bytes the longest unbroken
    // run.
    if (ring.dataCount == 0) ring.readPosition = ring.writePosition = 0;
    int read = 0;
    bool failed = false, drained = false;
    // The ring is grown step by step as the message's bytes arrive, so a length that no data
    // follows costs nothing; within a step the free space may wrap at the ring's end: two parts.
    while (entry.remainingReceive > 0 && !drained && !failed) {
      const int32_t step = entry.remainingReceive < kNetworkReceiveStep ? entry.remainingReceive : kNetworkReceiveStep;
      if (RingBufferReserve(&ring, static_cast<size_t>(step)) != 0) {
        LogFormatUtf16(u"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
                       entry.currentMessageSize);
        entry.error = 1;
        return -1;
      }
      // Taken as drained unless the free space gets filled completely; only then can the socket
      // hold more of this message than there was room for, and the outer loop reserves another
      // step.
      drained = true;
      for (int part = 0; part < 2 && entry.remainingReceive > 0; ++part) {
        if (ring.writePosition == ring.bufferSize) ring.writePosition = 0;
        // Equal positions occur in a full ring as well as in an empty one, so dataCount decides,
        // and a full ring leaves the run at 0. With a size of 100, reading at 30 and writing at
        // 80, the first part takes 20 bytes to the end and the second up to 30 from the start.
        size_t run = 0;
        if (ring.dataCount < ring.bufferSize)
          run = ring.writePosition >= ring.readPosition ? ring.bufferSize - ring.writePosition
                                                        : ring.readPosition - ring.writePosition;
        if (run == 0) break;
        const int want = static_cast<int>(run < static_cast<size_t>(entry.remainingReceive) ? run : entry.remainingReceive);
        const int got = WinApi.recvFunc(entry.socket, reinterpret_cast<char*>(ring.buffer + ring.writePosition), want, 0);
        if (got <= 0) {
          failed = got < 0;
          break;
        }
        ring.writePosition += static_cast<size_t>(got);
        ring.dataCount += static_cast<size_t>(got);
        entry.remainingReceive -= got;
        read += got;
        if (got < want) break;
        // The free space was filled: more may be waiting behind it.
        if (ring.dataCount == ring.bufferSize) drained = false;
      }
    }
    const bool complete = entry.remainingReceive == 0 && read > 0;
    // The total grows by whole messages only, once the last byte is in. The bytes of an unfinished
    // message are already in the ring but not yet counted here.
    if (complete) entry.totalReceived += entry.currentMessageSize;
    // A failed receive, which includes a socket that merely has nothing to give now, does not mark
    // the entry as faulty; remainingReceive keeps the place.
    if (failed) return 0;
    if (NetworkStep() || !complete) return 0;
  }
}

// Sends prefix and payload as a resumable sequence. remainingPrefix counts the prefix bytes still
// to go and remainingSend the payload bytes of the current message; when both are 0, the next
// message may begin.
int SendMessages(NetworkEntry& entry) {
  while (entry.send.dataCount > 0 || entry.remainingPrefix > 0) {
    if (entry.remainingPrefix > 0) {
      // Resumes inside the prefix: with 3 bytes remaining, sending continues at prefix[1].
      const int sent = WinApi.sendFunc(entry.socket, reinterpret_cast<const char*>(entry.prefix + 4 - entry.remainingPrefix),
                                       entry.remainingPrefix, 0);
      if (sent < 0) return 0;
      entry.remainingPrefix -= sent;
      if (entry.remainingPrefix > 0) return 0;
    }
    if (entry.remainingSend == 0) {
      // Whatever the ring holds at this moment becomes one message. Its size is stored before the
      // first attempt to send, so a prefix that is refused or cut short is finished later with the
      // same length. A size of 300 is written as 2C 01 00 00.
      const auto size = static_cast<uint32_t>(entry.send.dataCount);
      entry.remainingSend = static_cast<int32_t>(size);
      for (int i = 0; i < 4; ++i) entry.prefix[i] = static_cast<uint8_t>(size >> (8 * i));
      const int sent = WinApi.sendFunc(entry.socket, reinterpret_cast<const char*>(entry.prefix), 4, 0);
      if (sent < 0) {
        entry.remainingPrefix = 4;
        return 0;
      }
      entry.remainingPrefix = 4 - sent;
      if (entry.remainingPrefix > 0) return 0;
    }
    RingBuffer& ring = entry.send;
    if (ring.dataCount == 0) ring.readPosition = ring.writePosition = 0;
    int sentNow = 0;
    for (int part = 0; part < 2 && entry.remainingSend > 0 && ring.dataCount > 0; ++part) {
      if (ring.readPosition >= ring.bufferSize) ring.readPosition = 0;
      const size_t toEnd = ring.bufferSize - ring.readPosition;
      size_t want = ring.dataCount < toEnd ? ring.dataCount : toEnd;
      // Bytes queued after the prefix was made belong to the next message, so this one never takes
      // more than its announced length.
      if (want > static_cast<size_t>(entry.remainingSend)) want = static_cast<size_t>(entry.remainingSend);
      const int sent =
          WinApi.sendFunc(entry.socket, reinterpret_cast<const char*>(ring.buffer + ring.readPosition), static_cast<int>(want), 0);
      if (sent < 0) return 0;
      ring.readPosition += static_cast<size_t>(sent);
      ring.dataCount -= static_cast<size_t>(sent);
      entry.remainingSend -= sent;
      sentNow += sent;
      if (static_cast<size_t>(sent) < want) break;
    }
    const bool complete = entry.remainingSend == 0;
    // Goes on only after a finished message and with no handler run in between. In the other cases
    // the counters hold the position for the next call.
    if (NetworkStep() || sentNow == 0 || !complete) return 0;
  }
  return 0;
}

// The checks RecvSocket and SendSocket share; null when refused (logged where the handle is bad).
NetworkEntry* UsableEntry(int handle, const char16_t* invalidText, const char16_t* errorText) {
  NetworkEntry* entry = Net_FindEntry(handle);
  if (!entry || !entry->valid) {
    LogAddLineUtf16(invalidText);
    return nullptr;
  }
  if (entry->error) {
    LogAddLineUtf16(errorText);
    return nullptr;
  }
  return entry;
}

// Receiving and sending share their refusals, the lock and a guard against re-entry through the
// per-frame step that both run.
int GuardedTransfer(int handle, int32_t* guard, int32_t NetworkEntry::*missed, const char16_t* invalidText,
                    const char16_t* errorText, int (*transfer)(NetworkEntry&)) {
  if (!Network.started) return -1;
  NetworkEntry* entry = Net_FindEntry(handle);
  // A user-owned handle is refused without a log line; its notifications are merely recorded by
  // Net_OnSocketMessage.
  if (entry && entry->userOwned) return -1;
  // The guard belongs to the module and not to the handle: while one handle receives, a receive on
  // any other is refused too. The refusal is noted in the entry, and Net_ProcessHandles runs the
  // transfer later.
  if (*guard) {
    if (entry) entry->*missed = 1;
    return -1;
  }
  NetworkLock lock;
  *guard = 1;
  NetworkStep();
  int result = -1;
  // The entry is looked up again because the step above may have deleted it. Outside message mode
  // the socket is left alone and the result is 0.
  if ((entry = UsableEntry(handle, invalidText, errorText))) result = entry->messageMode ? transfer(*entry) : 0;
  *guard = 0;
  return result;
}

}  // namespace

NetworkEntry* Net_FindEntry(int handle) {
  // The type bits are checked first, so an entry of another handle type is never cast to
  // NetworkEntry.
  if ((handle & kHandleTypeMask) >> kHandleTypeShift != kNetworkHandleType) return nullptr;
  return reinterpret_cast<NetworkEntry*>(FindHandleEntry(handle));
}

// The module's settings are copied into the entry, so changing them later affects new handles
// only. A closeSeen of 1 means that no close has been seen.
void Net_InitEntry(NetworkEntry* entry, uintptr_t socket, int ipv6) {
  entry->userOwned = 0;
  entry->connected = 0;
  entry->valid = 1;
  entry->ipv6 = ipv6;
  entry->error = 0;
  entry->closeSeen = 1;
  entry->messageMode = Network.messageMode;
  entry->autoDelete = Network.autoDelete;
  entry->socket = socket;
  entry->remainingReceive = entry->currentMessageSize = entry->totalReceived = 0;
  entry->remainingSend = entry->remainingPrefix = 0;
  entry->readMissed = entry->writeMissed = 0;
  RingBufferInit(&entry->receive);
  RingBufferInit(&entry->send);
}

int Net_DeleteEntry(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<NetworkEntry*>(header);
  // A socket value of 0 counts as no socket, just as INVALID_SOCKET does.
  if (entry->socket != INVALID_SOCKET && entry->socket != 0 && WinApi.closesocketFunc) WinApi.closesocketFunc(entry->socket);
  entry->socket = INVALID_SOCKET;
  RingBufferRelease(&entry->receive);
  RingBufferRelease(&entry->send);
  entry->valid = 0;
  return 0;
}

int Net_ProcessHandles(int deleteFlag) {
  if (!Network.started || !Network.window) return 0;
  NetworkLock lock;
  // Removal comes before dispatching, so a connection whose close message is handled in this pass
  // stays until a later pass.
  if (deleteFlag) DeleteHandlesOfType(kNetworkHandleType, DeleteFilter);
  DispatchNetworkMessages();
  // The transfers whose notification came while they were busy; the table is read afresh at each
  // step, since a transfer may accept a new handle.
  for (int i = 0; i < HandleTables[kNetworkHandleType].maxCount; ++i) {
    const HandleTypeTable& table = HandleTables[kNetworkHandleType];
    if (!table.registered || !table.entries) break;
    auto* entry = reinterpret_cast<NetworkEntry*>(table.entries[i]);
    if (!entry || !entry->valid) continue;
    const int handle = entry->header.handle;
    if (entry->readMissed) {
      // Cleared before the transfer, because a notification refused while it runs sets the flag
      // again and must not be lost.
      entry->readMissed = 0;
      RecvSocket(handle);
    }
    if ((entry = Net_FindEntry(handle)) != nullptr && entry->writeMissed) {
      entry->writeMissed = 0;
      SendSocket(handle);
    }
  }
  return 0;
}

// The worker is stopped first and waited for without a time limit, so it has to set workerEnded on
// every way out; only then are the handles and buffers it might use released.
int Net_Shutdown() {
  if (!Network.started) return 0;
  LogAddLineUtf16(u"ネットワーク関連の終了処理を行います \n");
  if (Network.worker) {
    Network.workerStop = 1;
    while (!Network.workerEnded) SleepMs(1);
    CloseHandle(static_cast<HANDLE>(Network.worker));
    Network.worker = nullptr;
  }
  UnregisterHandleType(kNetworkHandleType);
  for (void*& buffer : Network.buffers) {
    if (buffer) TrackedFree(buffer);
    buffer = nullptr;
  }
  if (Network.window) {
    // WM_CLOSE is posted and then dispatched here, since no later frame step would deliver it once
    // started is 0.
    WinApi.PostMessageWFunc(static_cast<HWND>(Network.window), WM_CLOSE, 0, 0);
    DispatchNetworkMessages();
  }
  // The lock outlives the reset together with its ready flag; otherwise the next NetworkLock would
  // initialize it a second time.
  const LockRecord lock = Network.lock;
  const int32_t lockReady = Network.lockReady;
  Network = NetworkModuleState{0, nullptr, -1, 1, 1, lock, lockReady, 0, 0, nullptr, 0, 0, {nullptr, nullptr}};
  if (WinApi.WSACleanupFunc) WinApi.WSACleanupFunc();
  LogAddLineUtf16(u"ネットワーク関連の終了処理は完了しました\n");
  return 0;
}

intptr_t Net_OnSocketMessage(void*, unsigned, uintptr_t socket, intptr_t lParam) {
  const int handle = Network.started ? HandleOfSocket(socket) : -1;
  NetworkEntry* entry = handle == -1 ? nullptr : Net_FindEntry(handle);
  if (!entry) {
    LogAddLineUtf16(u"通信エラー No.1\n");
    return 0;
  }
  // Winsock packs the event into the low word of lParam and an error code into the high word.
  const int event = LOWORD(lParam);
  if (entry->userOwned) {
    if (event == FD_READ) entry->readPending = 1;
    if (event == FD_WRITE) entry->writePending = 1;
    return 1;
  }
  switch (event) {
    case FD_READ: RecvSocket(handle); break;
    case FD_WRITE: SendSocket(handle); break;
    case FD_ACCEPT: return AcceptNetWork();
    case FD_CONNECT:
      if (HIWORD(lParam) == 0) entry->connected = 1;
      break;
    case FD_CLOSE:
      // These two values together are what DeleteFilter looks for when autoDelete is on. The
      // handle itself stays until the per-frame step.
      entry->connected = 0;
      entry->closeSeen = 0;
      break;
    default: break;
  }
  return 1;
}

int AcceptNetWork() {
  if (!Network.started) return -1;
  NetworkLock lock;
  NetworkStep();
  NetworkEntry* listening = Net_FindEntry(Network.listeningHandle);
  // The handle is made before accept is called, so a connection is taken only when there is an
  // entry to hold it.
  const int handle = NewHandle(kNetworkHandleType, 0, -1);
  NetworkEntry* entry = handle == -1 ? nullptr : Net_FindEntry(handle);
  if (!entry || !listening) {
    if (handle != -1) DeleteHandle(handle);
    LogAddLineUtf16(u"accept 用のハンドル作成に失敗しました \n");
    return -1;
  }
  // With INVALID_SOCKET in the entry, deleting the handle after a failed accept closes nothing.
  Net_InitEntry(entry, INVALID_SOCKET, listening->ipv6);
  // 28 bytes hold an IPv6 socket address and 16 an IPv4 one; the length passed to accept must
  // match the listening socket's family.
  uint8_t address[28] = {};
  int length = listening->ipv6 ? 28 : 16;
  const SOCKET socket = WinApi.acceptFunc(listening->socket, reinterpret_cast<sockaddr*>(address), &length);
  if (socket == INVALID_SOCKET) {
    Net_Log(L"acceptに失敗しました");
    DeleteHandle(handle);
    return -1;
  }
  entry->socket = socket;
  if (listening->ipv6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(entry->address, &a->sin6_addr, 16);
    entry->port = WinApi.ntohsFunc(a->sin6_port);
  } else {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(entry->address, &a->sin_addr, 4);
    entry->port = WinApi.ntohsFunc(a->sin_port);
  }
  entry->connected = 1;
  // The new socket is already connected, so connect and accept events are not asked for. If the
  // call fails, the entry owns the socket by now and deleting the handle closes it.
  if (WinApi.WSAAsyncSelectFunc(socket, static_cast<HWND>(Network.window), kNetworkSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    Net_Log(L"WSAAsyncSelectのエラー in AcceptNetWork");
    DeleteHandle(handle);
    return -1;
  }
  return 1;
}

int RecvSocket(int handle) {
  return GuardedTransfer(handle, &Network.receiveGuard, &NetworkEntry::readMissed, u"有効なネットワークハンドルではありません in RecvSocket\n",
                         u"このネットワークハンドルにはエラーが発生しています in RecvSocket\n", ReceiveMessages);
}

int SendSocket(int handle) {
  return GuardedTransfer(handle, &Network.sendGuard, &NetworkEntry::writeMissed, u"有効なネットワークハンドルではありません in SendSocket\n",
                         u"このネットワークハンドルにはエラーが発生しています in SendSocket\n", SendMessages);
}

// Appends the last Winsock error, so it has to be called right after the failing call and before
// any clean-up that could replace the code. At most 512 characters are formatted.
int Net_Log(const wchar_t* format, ...) {
  wchar_t text[513];
  va_list args;
  va_start(args, format);
  FormatTextCore(kCodePageUtf16Le, 1, GetCharCodePage(), GetWideCodePage(), text, 512, format, args);
  va_end(args);
  LogFormatWide(L"ネットワークログ。%s[%d]", text, WinApi.WSAGetLastErrorFunc ? WinApi.WSAGetLastErrorFunc() : 0);
  return -1;
}

}  // namespace VaDed
