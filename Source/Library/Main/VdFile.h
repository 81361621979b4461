// File access for the game layer: File handles that read whole files.
#pragma once
#include <cstdint>
#include <string>

namespace VaDed {

// Opens a file for reading (char code page path); 0 on failure.
int OpenFileHandle(const char* path, int asyncRead);
int64_t GetFileSizeByName(const char* path);
// Reads up to size bytes; the number read, -1 for a bad handle.
int64_t ReadFileHandle(void* buffer, int64_t size, int handle);
int DeleteFileHandle(int handle);

}  // namespace VaDed
