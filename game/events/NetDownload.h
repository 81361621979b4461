// The HTTP download of command 260: one transfer at a time on one worker thread, its progress read
// by the game as system variables 43 to 48, started, polled once a frame and aborted from the main
// thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// System variables 43 to 47 (received, expected, speed, elapsed, remaining) and 48 (state: -1
// idle, failed or aborted; 0 transferring; 1 finished), as the last poll copied them.
inline std::array<int32_t, 5> DownloadStatusValues{};
inline int32_t DownloadLastStatus = 0;
inline int32_t DownloadWorkerValue = 0;

struct NetDownloadRequest {
  std::string url;     // in the code page it is sent in
  std::string folder;  // target folder, relative to the game folder
  bool textOnly = false;
  int32_t receivingVariable = 0;
  bool post = false;
  std::string postText;
  bool convertReceived = true;
  int32_t waitSerial = 0;  // the serial a waiting interpreter holds; 0 none
};

// The body a download takes: the size the server announced, or this size when it announced none,
// with ten bytes to spare; a longer one fails and leaves no file.
inline constexpr int64_t UnannouncedDownloadBytes = 100000000;
inline constexpr int64_t DownloadSpareBytes = 10;

// The host names of the program maker's own web site, which downloads never reach.
inline constexpr std::array<std::string_view, 3> RefusedDownloadHosts{"zirnrpg.jp", "zirn-rpg-editor.com",
                                                                      "zirneditor.net"};

// The record of the one download (its fields are the worker's and the poll's business).
struct NetDownloadState;
// Builds the record with its start values before the game starts; releases it at the end, after
// stopping a worker that still runs.
void InitNetDownloadState();
void DestroyNetDownloadState();
// The worker thread's body; its argument is the record.
unsigned __stdcall NetDownloadWorker(void* state);
// Shows the error window when any text is non-empty, then lets everything the transfer held go:
// handles, temporary file, received text; the values read -1 and no download runs.
void FinishNetDownload(const std::string& text1, const std::string& text2, const std::string& text3);

// False only when a download runs; true otherwise, also after a refused request.
bool StartNetDownload(const NetDownloadRequest& request);
// Once a frame: copies the progress into the system values and finishes an ended transfer.
void PollNetDownload();
// Stops a running transfer and waits for its worker; the temporary file goes, no target is
// written, and the state reads -1. The main thread pauses 200 ms before the release and 200 ms
// after it.
void AbortNetDownload();
// The serial the next download will take, for an interpreter that waits for it.
int32_t NextDownloadSerial();
// Whether the download an interpreter waits for still runs.
bool NetDownloadHolds(int32_t serial);
bool NetDownloadRunning();

// The file name a URL saves as: the text after its last "/" before any "?", "index.htm" for a URL
// ending in "/", reduced to a plain name (no separators, ":", control characters, trailing dots or
// blanks, device names). Empty when none is left.
std::string DownloadFileName(const std::string& url);
// Whether the URL names the loopback host by its reserved name.
bool IsLocalHostUrl(std::string_view url);
