// The library's small TCP module: network handles (type 10) wrap Winsock sockets whose events
// arrive as window messages; incoming data gathers in a receive ring per handle, queued outgoing
// data leaves from a send ring, and a per-frame step removes handles whose connection ended. In
// message mode every message on the wire is a 4-byte little-endian length and that many bytes.
//
// Nothing in the library starts the module; whoever starts it fills the state below (Winsock,
// the window that receives the socket messages, the handle type, started = 1).
#pragma once
#include <cstdint>

#include "VdHandle.h"
#include "VdRingBuffer.h"
#include "VdThread.h"

namespace VaDed {

constexpr int kNetworkHandleType = 10;
constexpr unsigned kNetworkSocketMessage = 0x400 + 261;  // WM_USER + 261
// The receive ring grows by at most this much beyond what has arrived: a length prefix is a
// peer's claim, and the memory for it is taken as its bytes come, not at the prefix.
constexpr int32_t kNetworkReceiveStep = 64 * 1024;

struct NetworkEntry {
  HandleEntryHeader header;
  int32_t userOwned;
  uint8_t connected;
  int32_t valid;
  int32_t ipv6;
  int32_t error;
  int32_t closeSeen;
  int32_t messageMode;
  int32_t autoDelete;
  uintptr_t socket;  // a Winsock socket
  int32_t remainingReceive;
  RingBuffer receive;
  int32_t currentMessageSize;
  int32_t totalReceived;
  RingBuffer send;
  int32_t remainingSend;
  int32_t remainingPrefix;
  uint8_t prefix[4];
  uint16_t address[8];
  uint16_t port;
  int32_t readPending;
  int32_t writePending;
  // A notification refused while the handle was already receiving or sending: the re-entry guard
  // took it and the socket does not post it again, so the per-frame step runs the transfer.
  int32_t readMissed;
  int32_t writeMissed;
};

struct NetworkModuleState {
  int32_t started;
  void* window;  // receives the socket notifications
  int32_t listeningHandle;
  int32_t messageMode;  // 1 by default
  int32_t autoDelete;   // 1 by default
  LockRecord lock;
  int32_t lockReady;
  int32_t receiveGuard;
  int32_t sendGuard;
  // The worker thread whoever starts the module may run, its stop request and its report that it
  // has ended, and two buffers (tracked allocations); all released at the end.
  void* worker;
  volatile int32_t workerStop;
  volatile int32_t workerEnded;
  void* buffers[2];
};

extern NetworkModuleState Network;

int Net_ProcessHandles(int deleteFlag);
int Net_Shutdown();
intptr_t Net_OnSocketMessage(void* window, unsigned message, uintptr_t socket, intptr_t lParam);
int AcceptNetWork();
int RecvSocket(int handle);
int SendSocket(int handle);
int Net_Log(const wchar_t* format, ...);
// The entry of a valid network handle, or null.
NetworkEntry* Net_FindEntry(int handle);
// Sets up a new entry for a socket with the module's settings and fresh rings.
void Net_InitEntry(NetworkEntry* entry, uintptr_t socket, int ipv6);
// The handle type's clean-up: the socket closed, the rings freed.
int Net_DeleteEntry(HandleEntryHeader* entry);

}  // namespace VaDed
