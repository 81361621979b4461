/*
 * Loads a file into memory and decodes numbers and texts from it at a moving cursor, low byte
 * first. The sequential reads pass through Take, which tests the room left and, on failure, sets
 * the overrun flag and leaves the cursor alone; a loader can therefore parse a run of values and
 * test Overrun once afterwards. Loading or freeing clears the flag and the cursor but leaves the
 * UTF-8 setting, which decides how ReadDataText converts, as it was.
 */
#include "DataReadBuffer.h"

#include <cstring>
#include <limits>
#include <windows.h>

#include "game/shell/TextConvert.h"
#include "VdFile.h"
#include "game/shell/ShellGlobals.h"

DataReadBuffer SharedDataReadBuffer;

namespace {

// Owns one library file handle, where a value above 0 means open, and gives it back on every way
// out of the scope. Copying is barred because two owners would give back the same handle twice.
class FileHandle {
 public:
  explicit FileHandle(const std::string& path) : handle_(VaDed::OpenFileHandle(path.c_str(), 0)) {}
  ~FileHandle() {
    if (handle_ > 0) VaDed::DeleteFileHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsOpen() const { return handle_ > 0; }
  int Get() const { return handle_; }

 private:
  int handle_;
};

}  // namespace

bool DataReadBuffer::ReadWholeFile(const std::string& path) {
  Free();
  FileHandle file(path);
  if (!file.IsOpen()) return false;
  int64_t size = VaDed::GetFileSizeByName(path.c_str());
  // The cursor is 32-bit: a larger file cannot be one of these formats, and reads as empty.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) size = 0;
  bytes_.assign(static_cast<size_t>(size), 0);
  if (size > 0) VaDed::ReadFileHandle(bytes_.data(), size, file.Get());
  return true;
}

void DataReadBuffer::Assign(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  cursor_ = 0;
  overrun_ = false;
}

void DataReadBuffer::Free() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  cursor_ = 0;
  overrun_ = false;
}

// The cursor is tested too, since SetCursor takes any value. Subtracting it from the size keeps a
// huge count from overflowing a sum: with 10 bytes and the cursor at 8, 2 fits and 3 does not.
bool DataReadBuffer::HasRemaining(int64_t count) const {
  return count >= 0 && cursor_ >= 0 && cursor_ <= Size() && count <= static_cast<int64_t>(Size()) - cursor_;
}

bool DataReadBuffer::CountFits(int64_t count, int64_t bytesEach) const {
  constexpr int64_t Largest = std::numeric_limits<int32_t>::max();
  if (count < 0 || count > Largest) return false;
  if (count == 0) return true;
  // Both factors stay below 2^31, so the product cannot overflow.
  const int64_t each = bytesEach < 1 ? 1 : bytesEach;
  if (each > Largest) return false;
  return HasRemaining(count * each);
}

// Dividing first shows whether the product would overflow. When the system query fails the answer
// is true, so the caller must still be ready for a failed allocation.
bool MemoryCanHold(int64_t count, int64_t bytesEach) {
  if (count < 0 || bytesEach < 0) return false;
  if (bytesEach != 0 && count > std::numeric_limits<int64_t>::max() / bytesEach) return false;
  const auto bytes = static_cast<uint64_t>(count * bytesEach);
  if (bytes > std::numeric_limits<size_t>::max() / 2) return false;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return true;
  return bytes <= status.ullAvailVirtual && bytes <= status.ullAvailPageFile;
}

bool DataReadBuffer::Take(int64_t count) {
  if (!HasRemaining(count)) {
    overrun_ = true;
    return false;
  }
  return true;
}

bool DataReadBuffer::ByteAt(int64_t offset, uint8_t& value) const {
  if (offset < 0 || offset >= Size()) return false;
  value = bytes_[static_cast<size_t>(offset)];
  return true;
}

int32_t DataReadBuffer::ReadDataInt() {
  if (!Take(4)) return 0;
  const uint8_t* p = bytes_.data() + cursor_;
  cursor_ += 4;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t DataReadBuffer::ReadDataShort() {
  if (!Take(2)) return 0;
  const uint8_t* p = bytes_.data() + cursor_;
  cursor_ += 2;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

uint8_t DataReadBuffer::ReadDataByte() {
  if (!Take(1)) return 0;
  return bytes_[static_cast<size_t>(cursor_++)];
}

std::string DataReadBuffer::ReadDataText() {
  const int32_t length = ReadDataInt();
  // A negative length fails in Take and marks the overrun. The cursor passes all the bytes even
  // when the text ends sooner: length 5 over "ab" and three zeros gives "ab" and moves 5.
  if (overrun_ || !Take(length)) return {};
  const char* start = reinterpret_cast<const char*>(bytes_.data()) + cursor_;
  cursor_ += length;
  std::string_view text(start, strnlen(start, static_cast<size_t>(length)));
  if (utf8_) return std::string(text);
  return CodePageTextToUtf8(std::string(text).c_str(), nullptr, CurrentLocaleName());
}

std::string DataReadBuffer::ReadDataRawText(int64_t length) {
  if (!Take(length)) return {};
  const char* start = reinterpret_cast<const char*>(bytes_.data()) + cursor_;
  cursor_ += static_cast<int32_t>(length);
  return std::string(start, strnlen(start, static_cast<size_t>(length)));
}
