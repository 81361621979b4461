/*
 * Applies a seeded XOR to a byte range, checks it by an 8-bit sum, and deals with a file that
 * fails the check. UnscrambleAndCheck runs up to three passes, with steps of 1, 2 and 5 bytes and
 * a fresh generator per pass; XOR being its own inverse, the same passes scramble and unscramble.
 * The sum covers the plain bytes in both directions: taken before the passes when scrambling,
 * after them when checking. A mismatch in UnscrambleDataFile leads to HandleDamagedDataFile, which
 * renames the file, reports it and does not return.
 */
#include "DataScramble.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DataReports.h"
#include "game/shell/GameExit.h"
#include "game/shell/TextConvert.h"
#include "game/catalogue/MessageCatalog.h"

namespace {

// The range actually present in the buffer: a caller's end may lie past a short file.
void ClampRange(size_t size, int32_t& start, int32_t& end) {
  // The start is clamped first because it is the lower bound for the end: for 100 bytes, 120 to
  // 200 becomes the empty range 100 to 100.
  const auto limit = static_cast<int64_t>(size);
  start = static_cast<int32_t>(std::clamp<int64_t>(start, 0, limit));
  end = static_cast<int32_t>(std::clamp<int64_t>(end, start, limit));
}

// A draw has 15 bits, so shifting by 12 leaves 0 to 7 and a pass alters just the low three bits of
// a byte. The 64-bit index cannot overflow when a step passes the end.
void XorPass(std::span<uint8_t> buffer, int32_t start, int32_t end, uint8_t seed, int32_t step) {
  ClassicRandom random(seed);
  for (int64_t i = start; i < end; i += step) buffer[static_cast<size_t>(i)] ^= static_cast<uint8_t>(random.Next() >> 12);
}

// A file that cannot be renamed (one inside an archive) would make the name search endless.
constexpr int MaxRenameAttempts = 64;

}  // namespace

uint8_t DataChecksum(std::span<const uint8_t> buffer, int32_t start, int32_t end) {
  ClampRange(buffer.size(), start, end);
  uint8_t sum = 0;
  for (int32_t i = start; i < end; ++i) sum = static_cast<uint8_t>(sum + buffer[static_cast<size_t>(i)]);
  return sum;
}

bool UnscrambleAndCheck(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                        const ScrambleSeeds& seeds, int32_t checkMode, uint8_t& checkByte) {
  seedCount = std::clamp(seedCount, 0, 3);
  if (seedCount >= 1 && std::all_of(seeds.begin(), seeds.begin() + seedCount, [](uint8_t s) { return s == 0; }))
    return true;
  ClampRange(buffer.size(), start, end);
  if (checkMode < 0) checkByte = DataChecksum(buffer, start, end);
  static constexpr int32_t Steps[3] = {1, 2, 5};
  for (int pass = 0; pass < seedCount; ++pass) XorPass(buffer, start, end, seeds[pass], Steps[pass]);
  if (checkMode > 0) return DataChecksum(buffer, start, end) == checkByte;
  return true;
}

void FollowScramble(ClassicRandom& random, int32_t start, int32_t end, int seedCount, const ScrambleSeeds& seeds) {
  seedCount = std::clamp(seedCount, 0, 3);
  if (seedCount == 0 || std::all_of(seeds.begin(), seeds.begin() + seedCount, [](uint8_t s) { return s == 0; })) return;
  if (start < 0) start = 0;
  static constexpr int32_t Steps[3] = {1, 2, 5};
  const int pass = seedCount - 1;
  // With three passes over 10 to 20 the last one touches bytes 10 and 15, so two draws follow the
  // reseed. There is no buffer to clamp against here: the end must lie within the real data for
  // the positions to agree.
  random.Seed(seeds[static_cast<size_t>(pass)]);
  for (int64_t i = start; i < end; i += Steps[pass]) random.Next();
}

void UnscrambleDataFile(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                        const ScrambleSeeds& seeds, int32_t checkMode, uint8_t& checkByte,
                        const std::string& fileName) {
  if (!UnscrambleAndCheck(buffer, start, end, seedCount, seeds, checkMode, checkByte))
    HandleDamagedDataFile(fileName);
}

std::string RenameToFreeName(const std::string& path, const std::string& suffix, const FileRenamer& rename) {
  auto fileSystemRename = [](const std::string& from, const std::string& to) {
    const std::wstring wideFrom = Utf8ToWide(from.c_str());
    return _wrename(wideFrom.c_str(), Utf8ToWide(to.c_str())) == 0;
  };
  std::string target = path + suffix;
  // For a.dat the names tried are a.dat.broken, a.dat.brokenx, a.dat.brokenxx and so on; any
  // failure, not just a taken name, leads to the next.
  for (int attempt = 0; attempt < MaxRenameAttempts; ++attempt) {
    if (rename ? rename(path, target) : fileSystemRename(path, target)) return target;
    target += "x";
  }
  return {};
}

std::string MoveDamagedFile(const std::string& fileName) { return RenameToFreeName(fileName, ".broken"); }

void HandleDamagedDataFile(const std::string& fileName) {
  MoveDamagedFile(fileName);
  const std::string line = FormatDataMessage(
      MessageCatalog(L"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
      fileName.c_str());
  ShowDataFinalReport(line);
  // A damaged file ends the run without its shutdown: the library's log ends with the report.
  EndProcessAtOnce(1);
}
