// Builds "Game.dat" files for the tests: the rows and texts as given, the header, the closing
// byte found by its offset, and the body scrambled with the header's seeds or marked plain.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/data/DataScramble.h"

struct GameDatBuilder {
  // A small valid file: 35 option bytes, 13 texts and 22 numbers with the defaults' values.
  GameDatBuilder();

  std::vector<int8_t> options;
  std::vector<std::string> texts;  // stored bytes; a terminating zero is added to each
  std::vector<int16_t> numbers;
  bool utf8 = true;
  bool plain = false;
  ScrambleSeeds seeds{0x5A, 0xA7, 0x13};
  int32_t tableLength = 2;
  uint8_t closingByte = 0xC3;
  // Replace the offsets the builder would write.
  std::optional<int32_t> closingOffset, tableOffset1, tableOffset2;
  // Replace the counts the builder would write (the rows are written as they are).
  std::optional<int32_t> optionCount, textCount, numberCount;

  std::vector<uint8_t> Build() const;
};

// Little-endian appenders shared by the tests.
void AppendInt(std::vector<uint8_t>& out, int32_t value);
void AppendShort(std::vector<uint8_t>& out, int16_t value);
void AppendText(std::vector<uint8_t>& out, const std::string& bytes);

// A file of the given bytes in the test's scratch folder; returns its path.
std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);
// The scratch folder itself, with a final "/".
std::string ScratchFolderPath();
bool ScratchFileExists(const std::string& path);
void RemoveScratchFile(const std::string& path);
