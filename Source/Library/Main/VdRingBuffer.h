// A growable byte ring. It has no lock of its own: its owner's lock covers it.
//
// Writers fill it directly: RingBufferReserve for the room, copy at the write position (in two
// parts when the data reaches the end of the buffer), then advance the write position and the
// data count.
#pragma once
#include <cstddef>

namespace VaDed {

struct RingBuffer {
  unsigned char* buffer;  // tracked allocation, null when none
  size_t readPosition;    // oldest byte
  size_t writePosition;   // where the next byte goes
  size_t dataCount;
  size_t bufferSize;
};

int RingBufferInit(RingBuffer* ring);
// Makes room for that many more bytes; -1 when the buffer cannot grow, after which the ring is
// empty (its contents are lost).
int RingBufferReserve(RingBuffer* ring, size_t bytes);
// -1 when fewer bytes are held. With peek the bytes stay.
int RingBufferGet(RingBuffer* ring, void* destination, size_t bytes, int peek);
int RingBufferRelease(RingBuffer* ring);

}  // namespace VaDed
