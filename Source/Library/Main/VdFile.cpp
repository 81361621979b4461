#include "VdFile.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VaDed {

namespace {

// Paths in the char code page are UTF-8 once the game has switched the library to it.
std::wstring WidePath(const char* path) {
  int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
  return wide;
}

struct OpenFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~OpenFile() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

std::mutex FilesLock;
std::vector<std::unique_ptr<OpenFile>> Files;  // handle value = index + 1

HANDLE OpenForReading(const char* path) {
  return CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int OpenFileHandle(const char* path, int) {
  HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::lock_guard guard(FilesLock);
  auto entry = std::make_unique<OpenFile>();
  entry->file = h;
  for (size_t i = 0; i < Files.size(); ++i) {
    if (!Files[i]) {
      Files[i] = std::move(entry);
      return static_cast<int>(i + 1);
    }
  }
  Files.push_back(std::move(entry));
  return static_cast<int>(Files.size());
}

int64_t GetFileSizeByName(const char* path) {
  HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  BOOL ok = GetFileSizeEx(h, &size);
  CloseHandle(h);
  return ok ? size.QuadPart : -1;
}

int64_t ReadFileHandle(void* buffer, int64_t size, int handle) {
  std::lock_guard guard(FilesLock);
  if (handle <= 0 || handle > static_cast<int>(Files.size()) || !Files[handle - 1]) return -1;
  HANDLE h = Files[handle - 1]->file;
  int64_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < size) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(size - total, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(h, out + total, chunk, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

int DeleteFileHandle(int handle) {
  std::lock_guard guard(FilesLock);
  if (handle <= 0 || handle > static_cast<int>(Files.size()) || !Files[handle - 1]) return -1;
  Files[handle - 1].reset();
  return 0;
}

}  // namespace VaDed
