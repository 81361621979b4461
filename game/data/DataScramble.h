// The light scramble and 8-bit checksum that protect the body of every data file and save file.
#pragma once
#include <functional>
#include <array>
#include <cstdint>
#include <span>
#include <string>

// The classic C run-time generator. The scramble must reproduce its sequence exactly on every
// platform and compiler, so it is computed here instead of calling the platform's rand.
class ClassicRandom {
 public:
  explicit ClassicRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // 0 to 0x7FFF.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

using ScrambleSeeds = std::array<uint8_t, 3>;

// The 8-bit sum of bytes [start, end).
uint8_t DataChecksum(std::span<const uint8_t> buffer, int32_t start, int32_t end);

// Everything UnscrambleDataFile does except the damaged-file handling: computes the check byte
// (negative check mode), runs the XOR passes over [start, end) and tests the check byte (positive
// check mode). False only when a tested checksum does not match.
bool UnscrambleAndCheck(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                        const ScrambleSeeds& seeds, int32_t checkMode, uint8_t& checkByte);

// Takes random to where UnscrambleAndCheck with the same arguments leaves the C generator: each
// pass reseeds it and draws one value per byte it touches, so the last pass run decides.
void FollowScramble(ClassicRandom& random, int32_t start, int32_t end, int seedCount, const ScrambleSeeds& seeds);

// Scrambles, unscrambles and checks in one: the same call with check mode 0 undoes itself. When a
// tested checksum fails, the file is moved aside, the damage is reported and the process ends
// with exit code 1.
void UnscrambleDataFile(std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                        const ScrambleSeeds& seeds, int32_t checkMode, uint8_t& checkByte,
                        const std::string& fileName);

// Renames a file to its name + suffix, adding "x" while that name is taken, with a bounded number of
// attempts (a file that cannot be renamed at all would make the search endless). The name it now
// has, or an empty text when no rename succeeded. rename(from, to) is true when the file moved;
// without one the file system's rename is used.
using FileRenamer = std::function<bool(const std::string& from, const std::string& to)>;
std::string RenameToFreeName(const std::string& path, const std::string& suffix, const FileRenamer& rename = {});

// Renames a damaged file to its name + ".broken", adding "x" while that name is taken. Returns the
// name it now has, or an empty text when no name could be used (a file inside an archive cannot
// be renamed at all, so the attempts are bounded).
std::string MoveDamagedFile(const std::string& fileName);

// Moves the file aside, reports it and ends the process with exit code 1.
[[noreturn]] void HandleDamagedDataFile(const std::string& fileName);
