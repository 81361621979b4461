#include "NetDownload.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "EventFilePaths.h"
#include "Source/Library/Main/VdSystem.h"
#include "Source/Library/Main/Windows/VdWinAPI.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/ControlText.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

// The record of the one download. The worker owns the Internet handles, the temporary file and the
// received bytes while it runs; the main thread reads only the progress values then (atomics),
// and touches the rest before the worker starts or after it has ended.
struct NetDownloadState {
  bool running = false;
  HANDLE thread = nullptr;
  NetDownloadRequest request;
  std::string fileName, target, temporary;
  std::string proxy, proxyPort;  // of Game.ini, taken on the main thread
  bool local = false;
  int32_t serial = 0;
  uint32_t startTime = 0;
  std::atomic<int32_t> state{-1}, received{0}, expected{0}, speed{0}, elapsed{0}, remaining{0};
  std::array<std::string, 3> errors;
  std::string receivedText;
  std::array<int32_t, 6> history{-100, -100, -100, -100, -100, -100};
  // The handles the abort may close from the main thread.
  std::mutex handleLock;
  HINTERNET open = nullptr, connection = nullptr, requestHandle = nullptr;
  bool aborted = false;
};

namespace {

using VaDed::WinApi;

constexpr auto UnknownSize = static_cast<int32_t>(UnannouncedDownloadBytes);
constexpr DWORD ChunkSize = 4096;
constexpr int TemporaryNameTries = 100;

std::unique_ptr<NetDownloadState> TheNetDownloadState;

// The record as the shell built it; one is built at the first use when nothing built it before.
NetDownloadState& State() {
  if (!TheNetDownloadState) InitNetDownloadState();
  return *TheNetDownloadState;
}

int32_t LastSerial = 0;

void CloseHandles(NetDownloadState& d) {
  std::lock_guard<std::mutex> lock(d.handleLock);
  for (HINTERNET* handle : {&d.requestHandle, &d.connection, &d.open}) {
    if (*handle && WinApi.InternetCloseHandleFunc) WinApi.InternetCloseHandleFunc(*handle);
    *handle = nullptr;
  }
}

// Waits as the request spacing asks: for each earlier request to another host within the last 30
// seconds, the wait of its place. The main thread waits with the window's messages handled, so a
// close comes through at once; the worker has no window and must not run the main thread's
// message work, so it sleeps.
void SpaceRequests(const NetDownloadState& d, const std::array<int, 5>& waits, bool mainThread) {
  const int32_t now = d.history[0];
  for (size_t k = 0; k < waits.size(); ++k) {
    if (waits[k] <= 0 || d.history[k + 1] < now - 30) continue;
    if (mainThread) VaDed::WaitMilliseconds(waits[k]);
    else Sleep(static_cast<DWORD>(waits[k]));
  }
}


void Fail(NetDownloadState& d, std::string first = {}, std::string second = {}) {
  d.errors = {std::move(first), std::move(second), ""};
  d.state = -1;
}

// The body of the transfer; on return the state is 1 or -1.
void Transfer(NetDownloadState& d) {
  const NetDownloadRequest& r = d.request;
  if (!WinApi.InternetOpenAFunc || !WinApi.InternetCrackUrlAFunc) {
    Fail(d, FormatDataMessage(MessageCatalog(L"ファイル %s のダウンロードに失敗しました"), d.fileName.c_str()), r.url);
    return;
  }
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  if (d.proxy == "NO") {
    access = INTERNET_OPEN_TYPE_DIRECT;
  } else if (!d.proxy.empty()) {
    access = INTERNET_OPEN_TYPE_PROXY;
    proxy = d.proxy + ":" + d.proxyPort;
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  if (!r.textOnly) {
    std::wstring path = Utf8ToWideString(d.temporary);
    for (int k = 0; k <= TemporaryNameTries && file == INVALID_HANDLE_VALUE; ++k) {
      const std::wstring tried = k == 0 ? path : path + std::to_wstring(k);
      file = CreateFileW(tried.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) d.temporary = WideToUtf8String(tried.c_str());
    }
    if (file == INVALID_HANDLE_VALUE) {
      Fail(d, MessageCatalog(L"ネット接続エラー：一時ファイルが作成できませんでした"), d.temporary);
      return;
    }
  }
  struct FileCloser {
    HANDLE& file;
    ~FileCloser() {
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  } closer{file};

  std::vector<char> host(4096), path(4096);
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host.data();
  parts.dwHostNameLength = static_cast<DWORD>(host.size());
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  std::vector<char> extra(4096);
  parts.lpszExtraInfo = extra.data();
  parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!WinApi.InternetCrackUrlAFunc(r.url.c_str(), 0, 0, &parts)) return Fail(d);
  // Secure requests keep every certificate check.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
  else if (parts.nScheme != INTERNET_SCHEME_HTTP) return Fail(d);
  const std::string object = std::string(path.data()) + extra.data();

  std::string verb = "GET", headers = "Accept: */*\r\n\r\n", body;
  if (r.post) {
    verb = "POST";
    std::string type = "application/x-www-form-urlencoded";
    body = r.postText;
    const size_t open = r.postText.find("<<CONTENT>>");
    const size_t close = open == std::string::npos ? open : r.postText.find("<<CONTENT_END>>", open);
    if (close != std::string::npos) {
      type = r.postText.substr(open + 11, close - open - 11);
      body = r.postText.substr(close + 15);
    }
    headers = "Content-Type: " + type;
  }

  {
    std::lock_guard<std::mutex> lock(d.handleLock);
    if (d.aborted) return Fail(d);
    d.open = WinApi.InternetOpenAFunc("ZIRN RPG EDITOR", access, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
    if (!d.open) {
      Fail(d, FormatDataMessage(MessageCatalog(L"ファイル %s のダウンロードに失敗しました"), d.fileName.c_str()), r.url);
      return;
    }
    d.connection = WinApi.InternetConnectAFunc(d.open, host.data(), parts.nPort, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0);
    if (d.connection)
      d.requestHandle = WinApi.HttpOpenRequestAFunc(d.connection, verb.c_str(), object.c_str(), nullptr, nullptr,
                                                    nullptr, flags, 0);
  }
  HINTERNET request = d.requestHandle;
  if (!request) return Fail(d);
  if (!WinApi.HttpSendRequestAFunc(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                   body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size())))
    return Fail(d);
  DWORD status = 0, size = sizeof status;
  if (!WinApi.HttpQueryInfoAFunc(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
      status != 200)
    return Fail(d);
  char lengthText[1025] = {};
  DWORD lengthSize = 1024;
  int64_t announced = -1;
  if (WinApi.HttpQueryInfoAFunc(request, HTTP_QUERY_CONTENT_LENGTH, lengthText, &lengthSize, nullptr))
    announced = LeadingNumber(lengthText);
  d.expected = announced >= 0 ? static_cast<int32_t>(announced) : UnknownSize;
  const int64_t limit = (announced >= 0 ? announced : UnannouncedDownloadBytes) + DownloadSpareBytes;
  d.received = 0;
  d.state = 0;
  Sleep(500);

  const bool keepText = r.receivingVariable > 0;
  std::string text;
  std::vector<char> chunk(ChunkSize);
  int64_t total = 0;
  for (;;) {
    DWORD count = 0;
    if (!WinApi.InternetReadFileFunc(request, chunk.data(), ChunkSize, &count)) {
      Fail(d, FormatDataMessage(MessageCatalog(L"ファイル %s のダウンロードが途中中断されてしまいました"), d.fileName.c_str()));
      return;
    }
    total += count;
    if (total > limit) return Fail(d);
    d.received = static_cast<int32_t>(total);
    const int32_t seconds = static_cast<int32_t>((static_cast<uint32_t>(VaDed::GetMillisecondCount()) - d.startTime) / 1000);
    d.elapsed = seconds;
    d.speed = static_cast<int32_t>(total / std::max(seconds, 1));
    if (d.expected != UnknownSize) d.remaining = (d.expected - d.received) / std::max<int32_t>(d.speed, 1);
    d.state = 0;
    if (count == 0) break;
    if (keepText) {
      // A body the memory cannot hold as a text fails like any other read.
      try {
        text.append(chunk.data(), count);
      } catch (const std::bad_alloc&) {
        Fail(d, FormatDataMessage(MessageCatalog(L"ファイル %s のダウンロードが途中中断されてしまいました"), d.fileName.c_str()));
        return;
      }
    }
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (!WriteFile(file, chunk.data(), count, &written, nullptr) || written != count) {
        Fail(d, MessageCatalog(L"ネット接続エラー：一時ファイルが作成できませんでした"), d.temporary);
        return;
      }
    }
  }
  if (!d.local) {
    Sleep(900);
    SpaceRequests(d, {100, 100, 0, 300, 400}, false);
  }
  if (keepText) {
    text.resize(std::min(text.size(), text.find('\0')));
    d.receivedText = r.convertReceived ? CodePageTextToUtf8(text.c_str(), nullptr, CurrentLocaleName()) : text;
  }
  CloseHandles(d);
  if (!r.textOnly) {
    FlushFileBuffers(file);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    const std::wstring from = Utf8ToWideString(d.temporary), to = Utf8ToWideString(d.target);
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(from.c_str());
      Fail(d,
           "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。",
           d.target);
      return;
    }
  }
  d.state = 1;
}

// Everything a transfer held is let go: buffer, handles, temporary file, the values read -1.
void Release(NetDownloadState& d) {
  CloseHandles(d);
  if (!d.request.textOnly && !d.temporary.empty()) DeleteFileW(Utf8ToWideString(d.temporary).c_str());
  d.receivedText.clear();
  d.expected = -1;
  d.received = -1;
  d.state = -1;
  d.running = false;
  d.serial = 0;
}

void EndThread(NetDownloadState& d) {
  if (!d.thread) return;
  WaitForSingleObject(d.thread, INFINITE);
  CloseHandle(d.thread);
  d.thread = nullptr;
}

// Each level of the folder, "/" apart, is made inside the one before, starting in the game
// folder. A level of dots and blanks alone names the folder it stands in, and a device name no
// folder Windows makes (the levels after it would land elsewhere).
void MakeDownloadFolders(const std::string& folder) {
  std::string made = EventGameFolder();
  for (size_t start = 0, slash = folder.find('/'); slash != std::string::npos; start = slash + 1, slash = folder.find('/', start)) {
    const std::string level = folder.substr(start, slash - start);
    if (level.find_first_not_of(". ") == std::string::npos) continue;
    if (IsWindowsDeviceName(level)) break;
    made += level + "/";
    CreateDirectoryW(Utf8ToWideString(made).c_str(), nullptr);
  }
}

void CopyValues(const NetDownloadState& d) {
  DownloadStatusValues[0] = d.received;
  DownloadStatusValues[1] = d.expected == UnknownSize ? -1 : d.expected.load();
  DownloadStatusValues[2] = d.speed;
  DownloadStatusValues[3] = d.elapsed;
  DownloadStatusValues[4] = d.remaining;
  DownloadLastStatus = d.state;
}

bool IsDeviceName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  name = name.substr(0, name.find('.'));
  static constexpr std::array<std::string_view, 6> Plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(Plain.begin(), Plain.end(), name) != Plain.end()) return true;
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '0' && name[3] <= '9';
}

}  // namespace

void InitNetDownloadState() {
  DestroyNetDownloadState();
  TheNetDownloadState = std::make_unique<NetDownloadState>();
}

void DestroyNetDownloadState() {
  if (!TheNetDownloadState) return;
  // A worker still running uses the record: it is stopped and waited for first.
  AbortNetDownload();
  EndThread(*TheNetDownloadState);
  TheNetDownloadState.reset();
}

unsigned __stdcall NetDownloadWorker(void* argument) {
  NetDownloadState& d = *static_cast<NetDownloadState*>(argument);
  Transfer(d);
  CloseHandles(d);
  return 0;
}

void FinishNetDownload(const std::string& text1, const std::string& text2, const std::string& text3) {
  if (!text1.empty() || !text2.empty() || !text3.empty()) ShowDataErrorWindow(text1, text2, text3);
  Release(State());
}

std::string DownloadFileName(const std::string& url) {
  const std::string cut = url.substr(0, url.find('?'));
  const size_t slash = cut.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  std::string name = slash + 1 == cut.size() ? std::string("index.htm") : cut.substr(slash + 1);
  std::erase_if(name, [](char ch) { return ch == ':' || ch == '\\' || ch == '/' || static_cast<unsigned char>(ch) < 0x20; });
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.find_first_not_of('.') == std::string::npos || IsDeviceName(name)) return {};
  return name;
}

bool IsLocalHostUrl(std::string_view url) {
  for (std::string_view scheme : {"http://localhost", "https://localhost"}) {
    if (url.starts_with(scheme) && url.size() > scheme.size() && (url[scheme.size()] == ':' || url[scheme.size()] == '/'))
      return true;
  }
  return false;
}

int32_t NextDownloadSerial() { return LastSerial + 1; }

bool NetDownloadRunning() { return State().running; }

bool NetDownloadHolds(int32_t serial) { return State().running && State().serial == serial; }

bool StartNetDownload(const NetDownloadRequest& request) {
  NetDownloadState& d = State();
  if (d.running) return false;
  VaDed::EnsureWinApiBound();
  d.running = true;
  d.serial = ++LastSerial;
  d.request = request;
  d.aborted = false;
  d.temporary.clear();
  d.errors = {};
  for (std::string_view host : RefusedDownloadHosts) {
    if (request.url.find(host) == std::string::npos) continue;
    FinishNetDownload(MessageCatalog(L"公式サイトのURLには接続できません"), "URL : " + request.url, "");
    return true;
  }
  d.local = IsLocalHostUrl(request.url);
  if (request.folder.find(':') != std::string::npos || request.folder.find("..") != std::string::npos) {
    if (TestPlayMode)
      FinishNetDownload(MessageCatalog(L"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                        MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                        FormatErrorLocation());
    else Release(d);
    return true;
  }
  d.fileName = DownloadFileName(request.url);
  if (d.fileName.empty()) {
    FinishNetDownload(MessageCatalog(L"URLにファイル名が指定されていません"), "URL : " + request.url, "");
    return true;
  }
  std::string folder = request.folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // A program or library fetched into the game would run as the player's code, and a file of the
  // game's own data would be replaced; any other file arrives.
  if (!request.textOnly && TouchesGameFiles(folder + d.fileName)) {
    FinishNetDownload(MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), d.fileName,
                      FormatErrorLocation());
    return true;
  }
  MakeDownloadFolders(folder);
  std::string absolute = EventGameFolder() + folder;
  for (size_t at = absolute.find("//"); at != std::string::npos; at = absolute.find("//")) absolute.erase(at, 1);
  d.target = absolute + (absolute.empty() || absolute.back() == '/' || absolute.back() == '\\' ? "" : "/") + d.fileName;
  d.startTime = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  d.speed = 0;
  if (!d.local) {
    std::copy_backward(d.history.begin(), d.history.end() - 1, d.history.end());
    d.history[0] = LiveSystemState().playTimeSeconds;
    SpaceRequests(d, {200, 200, 0, 1000, 1000}, true);
  }
  d.temporary = EventGameFolder() + d.fileName + "_tmp";
  d.proxy = LinkedProxy();
  d.proxyPort = LinkedProxyPort();
  d.state = 0;
  const uintptr_t thread = _beginthreadex(nullptr, 0, NetDownloadWorker, &d, 0, nullptr);
  if (thread == 0) {
    Release(d);
    return true;
  }
  d.thread = reinterpret_cast<HANDLE>(thread);
  return true;
}

void PollNetDownload() {
  NetDownloadState& d = State();
  CopyValues(d);
  if (!d.running || !d.thread) return;
  if (WaitForSingleObject(d.thread, 0) == WAIT_TIMEOUT) return;
  EndThread(d);
  if (d.state == 1) {
    if (d.request.receivingVariable > 0)
      LiveVariableStore().WriteStringVariable(d.request.receivingVariable, nullptr, d.receivedText);
    d.receivedText.clear();
    d.running = false;
    d.serial = 0;
  } else {
    FinishNetDownload(d.errors[0], d.errors[1], d.errors[2]);
  }
  CopyValues(d);
}

void AbortNetDownload() {
  NetDownloadState& d = State();
  // A worker that has already ended has finished its download, well or not: the next poll hands
  // it over as it would without the abort.
  if (!d.running || !d.thread || WaitForSingleObject(d.thread, 0) != WAIT_TIMEOUT) return;
  {
    std::lock_guard<std::mutex> lock(d.handleLock);
    d.aborted = true;
  }
  // Closing the handles ends a read in progress; the worker then returns and is waited for before
  // anything it used is released.
  CloseHandles(d);
  EndThread(d);
  Sleep(200);
  Release(d);
  Sleep(200);
  CopyValues(d);
}
