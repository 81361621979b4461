// The library's own data forms: LZ blocks, Huffman blocks and base64 text with a size prefix.
// Archive file data, the archive header block, font data and the embedded shader packs use them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VaDed {

// No size limit: for data compiled into the program, whose blocks are known to be sound.
constexpr uint64_t DecodeUnbounded = ~static_cast<uint64_t>(0);

// Decodes an LZ block into out, which must hold the decoded size. With a null out only the
// decoded size from the head is returned. blockBytes bounds what may be read of the block and
// outBytes what may be written; a block that does not fit them, or whose codes reach outside
// the input, outside the output or before its start, gives -1 (the output is then undefined).
int64_t DecodeLzBlock(const void* block, void* out, uint64_t blockBytes = DecodeUnbounded,
                      uint64_t outBytes = DecodeUnbounded);

// The decoded size of an LZ block whose codes really produce the size its head gives, else -1:
// for blocks from outside, whose head alone must not decide how much memory is taken.
int64_t MeasureLzBlock(const void* block, uint64_t blockBytes);
// The most bytes one byte of an LZ block can decode to (a 4-byte code copies up to 8,195).
constexpr uint64_t kLzLargestExpansion = 2049;

// Decodes a Huffman block the same way. blockBytes should always be given for data from outside:
// the head does not bound the coded bits.
int64_t DecodeHuffmanBlock(const void* block, void* out, uint64_t blockBytes = DecodeUnbounded,
                           uint64_t outBytes = DecodeUnbounded);

// Decodes base64 text whose first six characters carry the decoded size; with a null out only
// that size. textBytes bounds the characters read and outBytes the bytes written: text too short
// for the size it carries, or a size beyond outBytes, gives -1 and writes nothing. Give both for
// text from outside the program.
int64_t DecodeBase64WithSize(const char* text, void* out, uint64_t textBytes = DecodeUnbounded,
                             uint64_t outBytes = DecodeUnbounded);

// Most-significant-first bit reader of the Huffman head.
struct HuffmanBitReader {
  const uint8_t* data;
  uint64_t bytes;   // readable bytes
  uint64_t bitPos;  // next bit
  bool overrun;     // a read went past the readable bytes (the missing bits read as 0)
};
uint64_t ReadHuffmanBits(HuffmanBitReader* reader, int count);

}  // namespace VaDed
