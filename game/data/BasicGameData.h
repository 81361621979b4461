// The game's basic settings from "Game.dat": option bytes, 16-bit numbers and texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DataReadBuffer.h"

// Option bytes; they are signed, so a setting of 0 or below reads alike.
enum BasicOption : int {
  OptionTileSize = 0,
  OptionEightDirectionCharacters = 1,
  OptionEightDirectionSteps = 2,
  OptionPlayMidi = 3,
  OptionFrameRate = 4,
  OptionDrawing = 5,
  OptionMidiDevice = 6,
  OptionAnimationPatterns = 7,
  OptionDoubleMoveUnit = 8,
  OptionMovementFlag = 9,
  OptionMessageLayout1 = 10,
  OptionMessageLayout2 = 11,
  OptionMessageLayout3 = 12,
  OptionFont = 14,
  OptionRaised1 = 15,
  OptionRaised2 = 16,
  OptionLanguage = 17,
  OptionFullScreenScaling = 18,
  OptionRunWhenInactive = 19,
  OptionEnglishInterface = 20,
  OptionScreenSizeFromNumbers = 21,
  OptionFirstTestPlaySwitch = 22,
  OptionLastTestPlaySwitch = 31,
  OptionCharacterMovement = 34,
};

enum BasicNumber : int {
  NumberFirstMoveStep = 1,  // 1, 3, ... 13 table A; 2, 4, ... 14 table B
  NumberLastMoveStep = 14,
  NumberVersion = 15,
  NumberScreenWidth = 16,
  NumberScreenHeight = 17,
  NumberRequiredPlayerVersion = 18,
};

enum BasicText : int {
  TextTitle = 0,
  TextFirstFontFace = 3,
  TextLastFontFace = 6,
  TextPlayerGraphic = 7,
  TextTitleSuffix = 8,
};

// The player's own version, as version x 100.
inline constexpr int PlayerVersion = 311;

class BasicGameData {
 public:
  // Every entry at its default.
  BasicGameData();

  // The rows only grow: a file with fewer entries leaves the rest as they were.
  std::vector<int8_t> optionBytes;
  std::vector<int16_t> numbers;
  std::vector<std::string> texts;
  // -1 until a file has been read, then 1 when its texts were UTF-8 and 0 when they were not.
  int textsAreUtf8 = -1;

  int Option(int index) const { return index >= 0 && index < static_cast<int>(optionBytes.size()) ? optionBytes[index] : 0; }
  int Number(int index) const { return index >= 0 && index < static_cast<int>(numbers.size()) ? numbers[index] : 0; }
  const std::string& Text(int index) const;

  int basicDataVersion() const { return Number(NumberVersion); }
  int Width() const { return Number(NumberScreenWidth); }
  int Height() const { return Number(NumberScreenHeight); }
  const std::string& Title() const { return Text(TextTitle); }
  const std::string& TitleSuffix() const { return Text(TextTitleSuffix); }
  const std::string& PlayerGraphic() const { return Text(TextPlayerGraphic); }
};

// The one record the whole game reads; its defaults are in place before the main routine runs.
extern BasicGameData GameBasicData;

// Reads "Game.dat" (UTF-8 path) into the global record and sets the game's language. True when the
// file was read; false when it is missing (reported only with messages on) or damaged (always
// reported).
bool LoadBasicData(const std::string& path, bool messagesOn);
// The same into any record, through any buffer.
bool LoadBasicDataInto(BasicGameData& data, DataReadBuffer& buffer, const std::string& path, bool messagesOn);
// The parse once the file's bytes are in the buffer (the cursor at 0).
bool ParseBasicData(BasicGameData& data, DataReadBuffer& buffer, bool messagesOn);
