// Archive decode throughput: the LZ decoder alone and the Huffman decoder followed by the LZ
// decoder, each beside zlib inflate of the same data, in MB/s of decoded data. A last case reads a
// Huffman+LZ file through an archive stream, with its lookup and allocation, a chunk at a time,
// beside zlib's stream inflate handing out the same chunks.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../tools/archive-tool/ArchiveWriter.h"
#include "Bench.h"
#include "VdArchiveDecoder.h"
#include "VdArchive_.h"

#if defined(VD_BENCH_HAS_ZLIB)
#include <zlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// 4 MiB shaped like game data: event and database text, tables of small numbers, and
// already-compressed media that no coder can shrink.
const Bytes& Sample() {
  static const Bytes data = [] {
    std::mt19937 rng(2024);
    Bytes d;
    const std::string words[] = {"\\c[2]", "Hero", " joined the party", "\r\n", "Gold", " x ", "Potion",
                                 "You found ", "!", "The door is locked.", "Var", "[", "]", " = ", "0", "1"};
    while (d.size() < (4u << 20)) {
      const int kind = static_cast<int>(rng() % 4);
      const size_t run = 2048 + rng() % 8192;
      for (size_t i = 0; i < run; ++i) {
        if (kind < 2) {
          const std::string& w = words[rng() % 16];
          d.insert(d.end(), w.begin(), w.end());
          i += w.size();
        } else if (kind == 2) {
          const uint32_t v = rng() % 300;
          d.push_back(static_cast<uint8_t>(v));
          d.push_back(static_cast<uint8_t>(v >> 8));
          d.push_back(0);
          d.push_back(0);
          i += 3;
        } else {
          d.push_back(static_cast<uint8_t>(rng()));
        }
      }
    }
    d.resize(4u << 20);
    return d;
  }();
  return data;
}

const Bytes& LzBlock() {
  static const Bytes block = archive_writer::EncodeLz(Sample().data(), Sample().size());
  return block;
}

const Bytes& HuffmanOfLz() {
  static const Bytes block = archive_writer::EncodeHuffman(LzBlock().data(), LzBlock().size());
  return block;
}

Bytes& Output() {
  static Bytes out(Sample().size());
  return out;
}

}  // namespace

// What a game reads from a stream at a time.
constexpr size_t kStreamChunk = 64u << 10;

#if defined(VD_BENCH_HAS_ZLIB)
const Bytes& Deflated() {
  static const Bytes deflated = [] {
    uLongf size = compressBound(static_cast<uLong>(Sample().size()));
    Bytes d(size);
    compress2(d.data(), &size, Sample().data(), static_cast<uLong>(Sample().size()), 6);
    d.resize(size);
    return d;
  }();
  return deflated;
}

constexpr const char* kInflate = "zlib inflate (level 6)";
ANCHOR_CASE("zlib inflate (level 6)", 20, 4u << 20) {
  uLongf size = static_cast<uLongf>(Output().size());
  const int result = uncompress(Output().data(), &size, Deflated().data(), static_cast<uLong>(Deflated().size()));
  bench::Keep(result);
}

constexpr const char* kStreamInflate = "zlib stream inflate (level 6, 64 KiB reads)";
ANCHOR_CASE("zlib stream inflate (level 6, 64 KiB reads)", 20, 4u << 20) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(Deflated().data());
  z.avail_in = static_cast<uInt>(Deflated().size());
  int result = Z_OK;
  for (size_t at = 0; at < Output().size() && result == Z_OK; at += kStreamChunk) {
    z.next_out = Output().data() + at;
    z.avail_out = static_cast<uInt>(std::min(kStreamChunk, Output().size() - at));
    result = inflate(&z, Z_NO_FLUSH);
  }
  inflateEnd(&z);
  bench::Keep(result);
}
#else
constexpr const char* kInflate = "";
constexpr const char* kStreamInflate = "";
#endif

BENCHMARK_CASE_ANCHORED("archive decode: LZ only", 20, 4u << 20, kInflate) {
  const int64_t n = VaDed::DecodeLzBlock(LzBlock().data(), Output().data(), LzBlock().size(), Output().size());
  bench::Keep(n);
}

BENCHMARK_CASE_ANCHORED("archive decode: Huffman + LZ", 20, 4u << 20, kInflate) {
  static Bytes lz(LzBlock().size());
  const int64_t h = VaDed::DecodeHuffmanBlock(HuffmanOfLz().data(), lz.data(), HuffmanOfLz().size(), lz.size());
  const int64_t n = VaDed::DecodeLzBlock(lz.data(), Output().data(), lz.size(), Output().size());
  bench::Keep(h);
  bench::Keep(n);
}

BENCHMARK_CASE_ANCHORED("archive stream: Huffman + LZ file of a memory archive", 20, 4u << 20, kStreamInflate) {
  static Bytes image = [] {
    archive_writer::Options options;
    options.keyText = "bench";
    return archive_writer::BuildArchive({{"Data/Big.bin", Sample(), archive_writer::Storage::HuffmanLz}}, options);
  }();
  static VaDed::ArchiveRecord record = [] {
    VaDed::ArchiveRecord r{};
    VaDed::OpenArchiveInMemory(&r, image.data(), image.size(), 0, 0, "bench", nullptr);
    return r;
  }();
  VaDed::ArchiveStream stream{};
  VaDed::OpenArchiveStream(&stream, &record, "DATA\\BIG.BIN", 0);
  int64_t n = 0;
  for (size_t at = 0; at < Output().size(); at += kStreamChunk)
    n += VaDed::ReadArchiveStream(&stream, Output().data() + at, std::min(kStreamChunk, Output().size() - at));
  VaDed::CloseArchiveStream(&stream);
  bench::Keep(n);
}
