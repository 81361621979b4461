// zlib's inflate over whole buffers: the output goes straight into its final block.
#include "VdInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace VaDed {

bool InflateZlibExact(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  if (in == nullptr || out == nullptr) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  size_t inLeft = inSize, outLeft = outSize;
  stream.next_in = const_cast<Bytef*>(in);
  stream.next_out = out;
  int result = Z_OK;
  // The counts are fed in pieces the stream's 32-bit fields can hold.
  while (result == Z_OK) {
    const uInt inPiece = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
    const uInt outPiece = static_cast<uInt>(std::min<size_t>(outLeft, UINT_MAX));
    stream.avail_in = inPiece;
    stream.avail_out = outPiece;
    result = inflate(&stream, Z_NO_FLUSH);
    inLeft -= inPiece - stream.avail_in;
    outLeft -= outPiece - stream.avail_out;
    // Neither side can move on: the input ended early or the output is full before the end.
    if (result == Z_OK && (stream.avail_in == inPiece && stream.avail_out == outPiece)) break;
    if (result == Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && outLeft == 0;
}

}  // namespace VaDed
