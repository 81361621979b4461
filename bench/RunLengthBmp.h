// Little-endian writers for the benchmarks' files, and the run-length BMP that names a large
// picture and ends at its first code: what the run-length claim check still lets through.
#pragma once
#include <cstdint>
#include <vector>

namespace bench {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// A BMP of `bits` (8 or 4) run-length coded in `data` bytes: a grey colour table, the
// end-of-picture code and zeros.
inline std::vector<uint8_t> EndedRunLengthBmp(int width, int height, int bits, uint32_t data) {
  const uint32_t colours = 1u << bits, offset = 54 + 4 * colours;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, offset + data);
  Put32(b, 0);
  Put32(b, offset);
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) Put32(b, v);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, bits == 8 ? 1 : 2);
  for (uint32_t v : {data, 2835u, 2835u, colours, 0u}) Put32(b, v);
  for (uint32_t i = 0; i < colours; ++i) Put32(b, i * (bits == 8 ? 0x010101u : 0x111111u));
  b.push_back(0);
  b.push_back(1);
  b.resize(offset + data, 0);
  return b;
}

}  // namespace bench
