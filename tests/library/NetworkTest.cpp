#include "VdWinAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "VdMemory.h"
#include "VdNetwork.h"

namespace VaDed {
namespace VD_UNITY_ID {

// The module's start is not part of the library: the test starts it the way a caller would, with
// Winsock, a window for the socket notifications, the handle type and a listening socket on the
// loopback address, and connects one client to it.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWinApiBound();
    WSADATA data;
    ASSERT_EQ(WinApi.WSAStartupFunc(MAKEWORD(2, 2), &data), 0);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == kNetworkSocketMessage) return Net_OnSocketMessage(window, message, wParam, lParam);
      return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NetworkTestWindow";
    RegisterClassW(&windowClass);
    window = CreateWindowW(L"NetworkTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(RegisterHandleType(kNetworkHandleType, sizeof(NetworkEntry), 64, nullptr, Net_DeleteEntry, nullptr,
                                 L"Network"),
              0);
    Network.window = window;
    Network.started = 1;

    const SOCKET listener = WinApi.socketFunc(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = WinApi.inet_addrFunc("127.0.0.1");
    ASSERT_EQ(WinApi.bindFunc(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(WinApi.listenFunc(listener, 4), 0);
    using GetSockName = int(WINAPI*)(SOCKET, sockaddr*, int*);
    auto getName = reinterpret_cast<GetSockName>(reinterpret_cast<void*>(GetProcAddress(WinApi.ws2_32Module, "getsockname")));
    int length = sizeof address;
    ASSERT_EQ(getName(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Network.listeningHandle = AddHandle(listener);
    ASSERT_EQ(WinApi.WSAAsyncSelectFunc(listener, window, kNetworkSocketMessage, FD_ACCEPT), 0);

    const SOCKET socket = WinApi.socketFunc(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    client = AddHandle(socket);
    ASSERT_EQ(WinApi.WSAAsyncSelectFunc(socket, window, kNetworkSocketMessage, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE),
              0);
    WinApi.connectFunc(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(PumpUntil([&] { return Net_FindEntry(client)->connected && (server = AcceptedHandle()) != -1; }));
  }

  void TearDown() override {
    Net_Shutdown();
    if (window) DestroyWindow(window);
    UnregisterClassW(L"NetworkTestWindow", GetModuleHandleW(nullptr));
  }

  int AddHandle(SOCKET socket) {
    const int handle = NewHandle(kNetworkHandleType, 0, -1);
    Net_InitEntry(Net_FindEntry(handle), socket, 0);
    return handle;
  }

  // The handle that accept made: any other than the two the test made.
  int AcceptedHandle() {
    const HandleTypeTable& table = HandleTables[kNetworkHandleType];
    for (int i = 0; i < table.maxCount; ++i)
      if (table.entries[i] && table.entries[i]->handle != client && table.entries[i]->handle != Network.listeningHandle)
        return table.entries[i]->handle;
    return -1;
  }

  template <typename F>
  static bool PumpUntil(F done) {
    for (int i = 0; i < 400; ++i) {
      Net_ProcessHandles(0);
      if (done()) return true;
      Sleep(5);
    }
    return false;
  }

  static void Queue(int handle, const std::string& text) {
    RingBuffer& ring = Net_FindEntry(handle)->send;
    ASSERT_EQ(RingBufferReserve(&ring, text.size()), 0);
    for (char c : text) {
      if (ring.writePosition == ring.bufferSize) ring.writePosition = 0;
      ring.buffer[ring.writePosition++] = static_cast<unsigned char>(c);
      ++ring.dataCount;
    }
  }

  static std::string Received(int handle) {
    RingBuffer& ring = Net_FindEntry(handle)->receive;
    std::string text(ring.dataCount, '\0');
    RingBufferGet(&ring, text.data(), text.size(), 0);
    return text;
  }

  HWND window = nullptr;
  int client = -1, server = -1;
};

TEST_F(NetworkTest, AFramedMessageGoesBothWays) {
  Queue(client, "hello, server");
  EXPECT_EQ(SendSocket(client), 0);
  ASSERT_TRUE(PumpUntil([&] { return Net_FindEntry(server)->totalReceived == 13; }));
  EXPECT_EQ(Received(server), "hello, server");

  const std::string reply(70000, 'r');  // longer than one read
  Queue(server, reply);
  EXPECT_EQ(SendSocket(server), 0);
  ASSERT_TRUE(PumpUntil([&] {
    SendSocket(server);
    return Net_FindEntry(client)->totalReceived == 70000;
  }));
  EXPECT_EQ(Received(client), reply);
  EXPECT_EQ(Net_FindEntry(server)->send.dataCount, 0u);
}

TEST_F(NetworkTest, ALengthPrefixSplitOverTwoReadsWaitsForItsSecondPart) {
  const SOCKET socket = Net_FindEntry(client)->socket;
  const uint8_t first[2] = {5, 0};
  WinApi.sendFunc(socket, reinterpret_cast<const char*>(first), 2, 0);
  Sleep(50);
  Net_ProcessHandles(0);
  EXPECT_EQ(Net_FindEntry(server)->remainingReceive, 0) << "half a prefix starts no message";
  const char rest[] = {0, 0, 'h', 'e', 'l', 'l', 'o'};
  WinApi.sendFunc(socket, rest, sizeof rest, 0);
  ASSERT_TRUE(PumpUntil([&] { return Net_FindEntry(server)->totalReceived == 5; }));
  EXPECT_EQ(Received(server), "hello");
}

// A length prefix is only a claim: the ring grows with the bytes that come, so a peer declaring
// 2 GiB and sending three bytes costs three bytes and a step, and the handle goes on waiting.
TEST_F(NetworkTest, ALengthClaimCostsOnlyWhatArrives) {
  const char message[] = {'\xFF', '\xFF', '\xFF', '\x7F', 'a', 'b', 'c'};
  WinApi.sendFunc(Net_FindEntry(client)->socket, message, sizeof message, 0);
  ASSERT_TRUE(PumpUntil([&] { return Net_FindEntry(server)->remainingReceive == 0x7FFFFFFF - 3; }));
  const NetworkEntry* entry = Net_FindEntry(server);
  EXPECT_EQ(entry->error, 0);
  EXPECT_EQ(entry->receive.dataCount, 3u);
  EXPECT_LT(entry->receive.bufferSize, size_t{1} << 20);
  Net_ProcessHandles(1);
  EXPECT_NE(Net_FindEntry(server), nullptr);
}

// A negative length is a ring that cannot be grown: the handle is marked and dropped.
TEST_F(NetworkTest, ANegativeLengthIsDropped) {
  vdtest::LogCapture log;
  const uint8_t prefix[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  WinApi.sendFunc(Net_FindEntry(client)->socket, reinterpret_cast<const char*>(prefix), 4, 0);
  ASSERT_TRUE(PumpUntil([&] { return Net_FindEntry(server)->error == 1; }));
  EXPECT_EQ(Net_FindEntry(server)->receive.bufferSize, 0u);
  EXPECT_TRUE(log.Contains("受信データを保存するリングバッファのリサイズに失敗しました"));
  Net_ProcessHandles(1);
  EXPECT_EQ(Net_FindEntry(server), nullptr);
  EXPECT_NE(Net_FindEntry(client), nullptr);
}

// A long message is received whole, however long, as its bytes arrive; both ends are driven
// directly here, as the reply of AFramedMessageGoesBothWays is.
TEST_F(NetworkTest, AMessageOfSeventeenMiBArrivesWhole) {
  std::string text(17u << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  Queue(client, text);
  bool done = false;
  for (int i = 0; i < 20000 && !done; ++i) {
    SendSocket(client);
    RecvSocket(server);
    Net_ProcessHandles(0);
    done = Net_FindEntry(server)->totalReceived == static_cast<int32_t>(text.size()) || Net_FindEntry(server)->error;
    if (i % 16 == 15) Sleep(1);
  }
  ASSERT_EQ(Net_FindEntry(server)->error, 0);
  ASSERT_EQ(Net_FindEntry(server)->totalReceived, static_cast<int32_t>(text.size()));
  EXPECT_TRUE(Received(server) == text);
}

// Driven by its notifications alone, a receiver gets a long message whole: a notification that
// comes while it is busy receiving is refused by the re-entry guard and not posted again, and the
// per-frame step runs that receive instead.
TEST_F(NetworkTest, ANotificationThatComesDuringAReceiveIsNotLost) {
  std::string text(6u << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 19);
  Queue(client, text);
  bool done = false;
  for (int i = 0; i < 20000 && !done; ++i) {
    SendSocket(client);
    Net_ProcessHandles(0);
    done = Net_FindEntry(server)->totalReceived == static_cast<int32_t>(text.size());
    if (i % 16 == 15) Sleep(1);
  }
  ASSERT_EQ(Net_FindEntry(server)->totalReceived, static_cast<int32_t>(text.size()));
  EXPECT_TRUE(Received(server) == text);
}

std::atomic<int> WorkerWoundDown{0};

// A worker that takes a moment to wind down once asked to stop: the end must wait for it.
DWORD WINAPI WindingDownWorker(void*) {
  while (!Network.workerStop) Sleep(1);
  Sleep(30);
  WorkerWoundDown = 1;
  Network.workerEnded = 1;
  return 0;
}

// The end stops the module's worker thread, waiting until it reports that it has ended, and
// frees the module's two buffers.
TEST_F(NetworkTest, TheEndStopsTheWorkerAndFreesTheBuffers) {
  WorkerWoundDown = 0;
  Network.worker = CreateThread(nullptr, 0, WindingDownWorker, nullptr, 0, nullptr);
  ASSERT_NE(Network.worker, nullptr);
  // The end also frees the handle table; the buffers are large enough to stand out from it.
  constexpr size_t kBuffer = 1 << 20;
  Network.buffers[0] = TrackedAlloc(kBuffer, __FILE__, __LINE__);
  Network.buffers[1] = TrackedAlloc(2 * kBuffer, __FILE__, __LINE__);
  ASSERT_NE(Network.buffers[1], nullptr);
  const size_t before = GetTrackedAllocTotal();
  EXPECT_EQ(Net_Shutdown(), 0);
  EXPECT_EQ(WorkerWoundDown.load(), 1) << "the end returned before the worker had ended";
  EXPECT_GE(before - GetTrackedAllocTotal(), 3 * kBuffer);
  EXPECT_EQ(Network.worker, nullptr);
  EXPECT_EQ(Network.buffers[0], nullptr);
  EXPECT_EQ(Network.started, 0);
}

TEST(NetworkNotStarted, EveryOperationTakesItsNotStartedPath) {
  ASSERT_EQ(Network.started, 0);
  vdtest::LogCapture log;
  EXPECT_EQ(Net_ProcessHandles(1), 0);
  EXPECT_EQ(Net_Shutdown(), 0);
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_EQ(RecvSocket(1), -1);
  EXPECT_EQ(SendSocket(1), -1);
  EXPECT_EQ(Net_OnSocketMessage(nullptr, kNetworkSocketMessage, 5, FD_READ), 0);
  EXPECT_TRUE(log.Contains("通信エラー No.1"));
}

}  // namespace
}  // namespace VaDed
