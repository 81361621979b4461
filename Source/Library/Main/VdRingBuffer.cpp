// A growable byte ring: grows by half its data plus the request plus 1,000 bytes, so repeated small
// writes reallocate rarely, and a read copies at most two runs.
#include "VdRingBuffer.h"

#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {
namespace {

// A position that lands exactly on the end stays there until this runs, so it comes before any use
// of the positions. Only equality is tested: whoever advances a position must never carry it past
// bufferSize.
void WrapPositions(RingBuffer* ring) {
  if (ring->readPosition == ring->bufferSize) ring->readPosition = 0;
  if (ring->writePosition == ring->bufferSize) ring->writePosition = 0;
}

}  // namespace

int RingBufferInit(RingBuffer* ring) {
  memset(ring, 0, sizeof(RingBuffer));
  return 0;
}

int RingBufferReserve(RingBuffer* ring, size_t bytes) {
  WrapPositions(ring);
  if (ring->bufferSize >= ring->dataCount + bytes) return 0;
  // With 200 bytes held, 100 asked for and a 256-byte buffer, 300 do not fit, so it becomes 300 +
  // 100 + 1000 = 1400 bytes.
  const size_t newSize = ring->dataCount * 3 / 2 + bytes + 1000;
  auto* grown = static_cast<unsigned char*>(TrackedAlloc(newSize, __FILE__, __LINE__));
  if (grown == nullptr) {
    // Freed before the init, which only zeroes the fields and would lose the pointer.
    TrackedFree(ring->buffer);
    RingBufferInit(ring);
    LogFormatUtf16(u"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)", static_cast<int>(newSize));
    return -1;
  }
  if (ring->dataCount > 0) {
    // Straightens the data so the oldest byte lands at 0: with size 100, read position 80 and 50
    // bytes held, 20 come from the end, then 30 from the start.
    const size_t toEnd = ring->bufferSize - ring->readPosition;
    const size_t first = ring->dataCount < toEnd ? ring->dataCount : toEnd;
    memcpy(grown, ring->buffer + ring->readPosition, first);
    memcpy(grown + first, ring->buffer, ring->dataCount - first);
  }
  TrackedFree(ring->buffer);
  ring->buffer = grown;
  ring->bufferSize = newSize;
  ring->readPosition = 0;
  ring->writePosition = ring->dataCount;
  return 0;
}

int RingBufferGet(RingBuffer* ring, void* destination, size_t bytes, int peek) {
  if (ring->dataCount < bytes) return -1;
  WrapPositions(ring);
  auto* out = static_cast<unsigned char*>(destination);
  if (ring->readPosition + bytes > ring->bufferSize) {
    // With size 100, read position 90 and 25 bytes wanted, 10 come from the end and 15 from the
    // start, leaving the read position at 15.
    const size_t first = ring->bufferSize - ring->readPosition;
    memcpy(out, ring->buffer + ring->readPosition, first);
    memcpy(out + first, ring->buffer, bytes - first);
    if (!peek) ring->readPosition = ring->readPosition + bytes - ring->bufferSize;
  } else {
    if (bytes > 0) memcpy(out, ring->buffer + ring->readPosition, bytes);
    if (!peek) ring->readPosition += bytes;
  }
  if (!peek) ring->dataCount -= bytes;
  return 0;
}

int RingBufferRelease(RingBuffer* ring) {
  TrackedFree(ring->buffer);
  RingBufferInit(ring);
  return 0;
}

}  // namespace VaDed
