// A stand-in for the outside MIDI player library, for tests only: it exports the entry points the
// game looks up and appends one line per call, with its arguments, to the file named by the
// environment variable MIDI_CALL_LOG. It plays nothing.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void Log(const char* format, ...) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("MIDI_CALL_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  FILE* file = std::fopen(path, "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

// Fixed answers let a test see that the caller reads the right bytes.
constexpr int32_t ReportedPosition = 12345;
constexpr int32_t ReportedLength = 67890;

}  // namespace

#define EXPORT extern "C" __declspec(dllexport)

EXPORT int32_t WINAPI GGS4OpenDevice(int32_t device, intptr_t window) {
  Log("GGS4OpenDevice(%d, %lld)", device, static_cast<long long>(window));
  return 0;
}
EXPORT int32_t WINAPI GGS4CloseDevice() {
  Log("GGS4CloseDevice()");
  return 0;
}
EXPORT int32_t WINAPI GGS4AddDlsW(const wchar_t*) {
  Log("GGS4AddDlsW()");
  return 0;
}
EXPORT int32_t WINAPI GGS4AddDlsA(const char*) {
  Log("GGS4AddDlsA()");
  return 0;
}
EXPORT int32_t WINAPI GGS4Play(int32_t option, int32_t key, int32_t startMs, int32_t fade, int32_t keyShift) {
  Log("GGS4Play(%d, %d, %d, %d, %d)", option, key, startMs, fade, keyShift);
  return 0;
}
EXPORT int32_t WINAPI GGS4Stop(int32_t fade) {
  Log("GGS4Stop(%d)", fade);
  return 0;
}
EXPORT int32_t WINAPI GGS4Pause() {
  Log("GGS4Pause()");
  return 0;
}
EXPORT int32_t WINAPI GGS4Restart() {
  Log("GGS4Restart()");
  return 0;
}
EXPORT int32_t WINAPI GGS4SetMasterTempo(float tempo) {
  Log("GGS4SetMasterTempo(%.2f)", tempo);
  return 0;
}
EXPORT int32_t WINAPI GGS4SetMasterVolume(int32_t volume) {
  Log("GGS4SetMasterVolume(%d)", volume);
  return 0;
}
EXPORT int32_t WINAPI GGS4SetMasterPitch(int32_t pitch) {
  Log("GGS4SetMasterPitch(%d)", pitch);
  return 0;
}
EXPORT int32_t WINAPI GGS4GetPlayerStatus(void* status, int32_t size) {
  Log("GGS4GetPlayerStatus(%d)", size);
  if (status && size >= 12) std::memcpy(static_cast<uint8_t*>(status) + 8, &ReportedPosition, 4);
  return 0;
}
EXPORT int32_t WINAPI GGS4AddListFromFileW(const wchar_t*, int32_t option, int32_t key) {
  Log("GGS4AddListFromFileW(%d, %d)", option, key);
  return 0;
}
EXPORT int32_t WINAPI GGS4AddListFromFileA(const char*, int32_t option, int32_t key) {
  Log("GGS4AddListFromFileA(%d, %d)", option, key);
  return 0;
}
EXPORT int32_t WINAPI GGS4AddListFromMemory(const void* image, int32_t size, int32_t option, int32_t key) {
  // The first four bytes show that the image arrived.
  char head[5] = {};
  if (image && size >= 4) std::memcpy(head, image, 4);
  Log("GGS4AddListFromMemory(%s, %d, %d, %d)", head, size, option, key);
  return 0;
}
EXPORT int32_t WINAPI GGS4DeleteListItem(int32_t key) {
  Log("GGS4DeleteListItem(%d)", key);
  return 0;
}
EXPORT int32_t WINAPI GGS4ClearList() {
  Log("GGS4ClearList()");
  return 0;
}
EXPORT int32_t WINAPI GGS4EnumList(void*) {
  Log("GGS4EnumList()");
  return 0;
}
EXPORT int32_t WINAPI GGS4GetSmfInformation(void* information, int32_t size, int32_t key) {
  Log("GGS4GetSmfInformation(%d, %d)", size, key);
  if (information && size >= 8) std::memcpy(static_cast<uint8_t*>(information) + 4, &ReportedLength, 4);
  return 0;
}
