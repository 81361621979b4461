// The one buffer every data file is read into whole, with its read cursor and the reads the
// loaders parse the formats with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class DataReadBuffer {
 public:
  // Opens the file through the library's file functions, reads it whole and closes it; the cursor
  // goes back to 0. False when the file cannot be opened.
  bool ReadWholeFile(const std::string& path);
  // Takes bytes that are already in memory; the cursor goes back to 0.
  void Assign(std::vector<uint8_t> bytes);
  void Free();

  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }

  int32_t Cursor() const { return cursor_; }
  void SetCursor(int32_t cursor) { cursor_ = cursor; }
  // 1 while the texts of the file being read are UTF-8, 0 while they are in the game's code page.
  int Utf8() const { return utf8_; }
  void SetUtf8(int utf8) { utf8_ = utf8; }

  // Each read takes its bytes at the cursor and moves past them. A read that would go past the end
  // of the file takes nothing, gives 0 or an empty text and marks the buffer overrun: the formats
  // do not define such a file, and the loaders reject it as damaged.
  int32_t ReadDataInt();
  uint8_t ReadDataByte();
  int16_t ReadDataShort();
  // A 32-bit length n that counts the terminating zero, then n bytes. The text ends at the first
  // zero among them; it is converted from the game's code page to UTF-8 unless the file is UTF-8.
  std::string ReadDataText();

  // length bytes taken as they stand, without any conversion; the text ends at the first zero.
  std::string ReadDataRawText(int64_t length);

  bool Overrun() const { return overrun_; }
  // What a reader does when a count claims more than the rest of the file holds: the file ran out,
  // as if the read had been made.
  void MarkOverrun() { overrun_ = true; }
  // Whether count more bytes lie after the cursor (a loader's test before it sizes a row).
  bool HasRemaining(int64_t count) const;
  // Whether count items of at least bytesEach bytes each can still follow the cursor: the test a
  // reader makes on every count before it sizes anything from it. An item that may take no bytes
  // at all is counted as one, so no count can ask for more entries than the file has bytes left.
  bool CountFits(int64_t count, int64_t bytesEach) const;
  // A byte found by its offset in the file rather than at the cursor; false outside the file.
  bool ByteAt(int64_t offset, uint8_t& value) const;

 private:
  bool Take(int64_t count);

  std::vector<uint8_t> bytes_;
  int32_t cursor_ = 0;
  int utf8_ = 0;
  bool overrun_ = false;
};

// Whether count items of bytesEach bytes can be allocated at all: the memory the system still has
// to give, for lists whose items take no bytes in a file and so cannot be bounded by its size.
bool MemoryCanHold(int64_t count, int64_t bytesEach);

// Reads count records into list, which grows as each record is read: a count is only a claim of
// the file, so nothing is sized from it before its records are there. readOne(record, index)
// reads one record into a fresh one; false when a record fails, the list then holding those read.
template <typename T, typename ReadOne>
bool ReadRecords(std::vector<T>& list, int64_t count, ReadOne readOne) {
  list.clear();
  for (int64_t i = 0; i < count; ++i)
    if (!readOne(list.emplace_back(), i)) return false;
  return true;
}

// Frees a buffer when a loader leaves, whichever way it leaves.
class DataBufferRelease {
 public:
  explicit DataBufferRelease(DataReadBuffer& buffer) : buffer_(buffer) {}
  ~DataBufferRelease() { buffer_.Free(); }
  DataBufferRelease(const DataBufferRelease&) = delete;
  DataBufferRelease& operator=(const DataBufferRelease&) = delete;

 private:
  DataReadBuffer& buffer_;
};

// Loaders run one at a time on the main thread and share this one buffer.
extern DataReadBuffer SharedDataReadBuffer;

// Lengthens a table to a count read from a file; a shorter count keeps the entries already there.
template <typename T>
void GrowTo(std::vector<T>& row, int32_t count) {
  if (static_cast<int64_t>(row.size()) < count) row.resize(static_cast<size_t>(count));
}
