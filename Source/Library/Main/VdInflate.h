// Inflation of a whole zlib stream whose decoded size is known in advance (the image data of a PNG),
// straight into its final block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VaDed {

// Decodes the zlib stream at in into exactly outSize bytes at out. False when the stream is damaged
// (bad header, codes or distances, a wrong Adler-32), ends early, runs past the input or gives a
// different number of bytes; out then holds an unspecified part of the data. Bytes after the
// stream's check value are ignored.
bool InflateZlibExact(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

}  // namespace VaDed
