#include "game/shell/Settings.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <windows.h>

#include "Source/Library/Main/VdFile.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SaveFile.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

int WindowModeFlag = 1;
int FrameSkip = 0;
std::string Proxy;
std::string ProxyPort;
int ScreenShotFlag = 1;
int F12_Reset = 1;
int Display_Number = 0;
int Old_DirectX_Use = 0;
int ClipBoard_Use = 1;
int MainText_to_ClipBoard = 0;
int SelectedText_to_ClipBoard_F2 = 0;

namespace {

// The catalogue key is the Japanese file text itself; the English row differs only in the
// comment of the SEandBGM line.
constexpr const wchar_t* kGameIniTemplate =
    L"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\n"
    L"SEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
    L"FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
    L"Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
    L"SelectedText_to_ClipBoard_F2=%d\n";


std::string ReadWholeFile(const std::string& path) {
  const int handle = VaDed::OpenFileHandle(path.c_str(), 0);
  if (handle == 0) return {};
  std::string text;
  // The size is only the first read's length: reading on until nothing comes back takes a file of
  // any length, even when the size reported differs from what the handle yields.
  int64_t request = VaDed::GetFileSizeByName(path.c_str());
  if (request <= 0) request = 4096;
  for (;;) {
    const size_t used = text.size();
    text.resize(used + static_cast<size_t>(request));
    int64_t got = VaDed::ReadFileHandle(text.data() + used, request, handle);
    if (got < 0) got = 0;
    if (got > request) got = request;
    text.resize(used + static_cast<size_t>(got));
    if (got == 0) break;
    request = 4096;
  }
  VaDed::DeleteFileHandle(handle);
  return text;
}

// The value of the first "key=" anywhere in the text, up to the next line feed.
std::optional<std::string> FindValue(const std::string& text, const char* key) {
  const std::string needle = std::string(key) + "=";
  const size_t at = text.find(needle);
  if (at == std::string::npos) return std::nullopt;
  const size_t begin = at + needle.size();
  size_t end = text.find('\n', begin);
  if (end == std::string::npos) end = text.size();
  return text.substr(begin, end - begin);
}

int ReadInt(const std::string& text, const char* key, int missing) {
  const auto value = FindValue(text, key);
  return value ? LeadingNumber(*value) : missing;
}

// A file saved with CR LF line ends leaves a CR behind each value; kept, it would be written back
// before the next line end and grow by one on every run.
std::string ReadText(const std::string& text, const char* key) {
  auto value = FindValue(text, key);
  if (!value) return {};
  if (!value->empty() && value->back() == '\r') value->pop_back();
  return *value;
}

void Store(int* place, int value) {
  if (place) *place = value;
}

}  // namespace

std::string GameIniPath() { return ExeFolder + "Game.ini"; }

void ApplyGameIniText(const std::string& rawText, int* start, int* softMode, int* windowMode,
                      int* seAndBgm, int* frameSkip) {
  std::string text;
  text.reserve(rawText.size());
  for (char c : rawText) {
    if (c != ' ') text.push_back(c);
  }
  Store(start, ReadInt(text, "Start", 0));
  Store(softMode, ReadInt(text, "SoftModeFlag", 0));
  Store(windowMode, ReadInt(text, "WindowModeFlag", 1));
  Store(seAndBgm, ReadInt(text, "SEandBGM", 3));
  Store(frameSkip, ReadInt(text, "FrameSkip", 0));
  Proxy = ReadText(text, "Proxy");
  ProxyPort = ReadText(text, "ProxyPort");
  ScreenShotFlag = ReadInt(text, "ScreenShotFlag", 1);
  F12_Reset = ReadInt(text, "F12_Reset", 1);
  Display_Number = ReadInt(text, "Display_Number", 0);
  Old_DirectX_Use = ReadInt(text, "Old_DirectX_Use", 0);
  ClipBoard_Use = ReadInt(text, "ClipBoard_Use", 1);
  MainText_to_ClipBoard = ReadInt(text, "MainText_to_ClipBoard", 0);
  SelectedText_to_ClipBoard_F2 = ReadInt(text, "SelectedText_to_ClipBoard_F2", 0);
}

void ReadGameIni(int* start, int* softMode, int* windowMode, int* seAndBgm, int* frameSkip) {
  ApplyGameIniText(ReadWholeFile(GameIniPath()), start, softMode, windowMode, seAndBgm, frameSkip);
}

std::string FormatGameIniText(int start, int frameSkip) {
  const std::string format = MessageCatalog(kGameIniTemplate);
  return FormatDataMessage(format.c_str(), start, SoftModeFlag, WindowModeFlag, SEandBGM, frameSkip,
                           Proxy.c_str(), ProxyPort.c_str(), ScreenShotFlag, F12_Reset, Display_Number,
                           Old_DirectX_Use, ClipBoard_Use, MainText_to_ClipBoard, SelectedText_to_ClipBoard_F2);
}

bool WriteGameIni(int start, int frameSkip) {
  if (SoftModeFlag == -1) ReadGameIni(nullptr, &SoftModeFlag, nullptr, nullptr, nullptr);
  const std::string text = FormatGameIniText(start, frameSkip);
  // Every line feed reaches the file as CR LF, as a text-mode write gives it.
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(static_cast<uint8_t>(c));
  }
  // The settings are written beside the old file and take its place only once they are whole on
  // disk: a full disk at shutdown would otherwise leave an empty or cut file, and every setting
  // would take its missing value at the next start.
  if (!WriteFileReplacing(GameIniPath(), bytes)) {
    ShowDataMessageBoxUtf8(MessageCatalog(L"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                           MessageCatalog(L"書き込みエラー"), MB_OK);
    return false;
  }
  return true;
}
