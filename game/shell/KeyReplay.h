// Key-input recording and replay: the four directions and four game buttons of every live frame,
// run-length coded with the random generator's seed, and played back in place of live input so
// that a run of the game repeats frame by frame. Every saved game state holds a record, and the
// game data that reads saves is built below the shell, so the record lives entirely in this header.
#pragma once
#include <cstdint>
#include <vector>

#include "GameRandom.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReadBuffer.h"
#include "game/data/DataReports.h"

// The buttons of one frame, as the recording keeps them in its state byte (bit 0 up ... bit 7 extra).
struct ReplayButtons {
  uint8_t up = 0, down = 0, left = 0, right = 0;
  uint8_t decide = 0, cancel = 0, sub = 0, extra = 0;

  uint8_t StateByte() const {
    return static_cast<uint8_t>(up | down << 1 | left << 2 | right << 3 | decide << 4 | cancel << 5 | sub << 6 |
                                extra << 7);
  }
  static ReplayButtons FromStateByte(uint8_t state) {
    ReplayButtons b;
    uint8_t* bits[8] = {&b.up, &b.down, &b.left, &b.right, &b.decide, &b.cancel, &b.sub, &b.extra};
    for (int i = 0; i < 8; ++i) *bits[i] = static_cast<uint8_t>(state >> i & 1);
    return b;
  }
};

class InputReplay {
 public:
  // Counts 1-240 are runs of that many frames; the markers carry a seed as their value.
  static constexpr uint8_t LongestRun = 240;
  static constexpr uint8_t SeedMarker = 250;
  static constexpr uint8_t SeedCheck = 251;
  // A seed check this early in a recording is not compared.
  static constexpr int32_t FirstComparedCheck = 10;

  // Starts a recording, opened by the generator's current seed.
  InputReplay() { Start(); }

  uint8_t lastState = 0;   // the state of the run being counted
  int32_t runLength = 0;   // frames of that run so far
  uint8_t spare = 0;
  std::vector<uint8_t> counts;
  std::vector<int32_t> values;  // per count: the run's state byte, or a marker's seed
  int32_t readPosition = 0;
  int32_t replayedFrames = 0;

  void Start() {
    counts.clear();
    values.clear();
    lastState = 0;
    runLength = 0;
    readPosition = 0;
    Flush();
    Append(SeedMarker, static_cast<int32_t>(GameRandom(GameRandomPeek)));
    replayedFrames = 0;
  }

  // One live frame.
  void RecordFrame(uint8_t state) {
    if (state == lastState) {
      if (++runLength >= LongestRun) {
        Append(LongestRun, state);
        runLength = 0;
      }
      return;
    }
    if (runLength != 0) Append(static_cast<uint8_t>(runLength), lastState);
    lastState = state;
    runLength = 1;
  }

  // Appends the run in progress.
  void Flush() {
    if (runLength != 0) Append(static_cast<uint8_t>(runLength), lastState);
    lastState = 0;
    runLength = 0;
  }

  void Clear() {
    counts.clear();
    counts.shrink_to_fit();
    values.clear();
    values.shrink_to_fit();
  }

  // The buttons of the next replayed frame. Past the end of the recording the replay ends (see
  // ReplayEnded) with one report.
  ReplayButtons NextFrame();

  // The key-input section of a save at the cursor: a presence byte, and when it is 1 the entry
  // count and the entries. False when the save ran out (the buffer is then overrun).
  bool LoadFromSave(DataReadBuffer& save);

 private:
  void Append(uint8_t count, int32_t value) {
    counts.push_back(count);
    values.push_back(value);
  }
};

// Set while a replay plays, and once it has played out or was cancelled.
inline uint8_t ReplayRunning = 0;
inline uint8_t ReplayEnded = 0;

// The record of the running game: the one being recorded, or the one being played.
inline InputReplay& LiveInputReplay() {
  static InputReplay replay;
  return replay;
}

inline ReplayButtons InputReplay::NextFrame() {
  const auto size = static_cast<int32_t>(counts.size());
  while (readPosition >= 0 && readPosition < size) {
    const auto at = static_cast<size_t>(readPosition);
    uint8_t& count = counts[at];
    if (count >= SeedMarker) {
      if (count == SeedCheck && readPosition >= FirstComparedCheck) {
        const auto current = static_cast<int32_t>(GameRandom(GameRandomPeek));
        if (current != values[at])
          ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"乱数シードが違います 保存=%d 現在=%d"), values[at], current), "", "");
      }
      ++readPosition;
      continue;
    }
    if (count == 0) {
      ++readPosition;
      continue;
    }
    const ReplayButtons buttons = ReplayButtons::FromStateByte(static_cast<uint8_t>(values[at]));
    --count;
    ++replayedFrames;
    return buttons;
  }
  // The replay counts as ended before its report opens: the report's own input reads must not
  // ask the recording for another frame, or every read would open one more report inside it.
  const bool reported = ReplayEnded != 0;
  ReplayEnded = 1;
  ++replayedFrames;
  if (!reported) ShowDataErrorWindow(MessageCatalog(L"リプレイデータが終了しました"), "", "");
  return {};
}

inline bool InputReplay::LoadFromSave(DataReadBuffer& save) {
  const uint8_t presence = save.ReadDataByte();
  if (save.Overrun()) return false;
  if (presence != 1) return true;
  const auto entries = static_cast<uint32_t>(save.ReadDataInt());
  if (save.Overrun()) return false;
  // Every entry takes at least two bytes. A count the rest of the save cannot hold sizes nothing
  // (it could ask for gigabytes): the entries that are there are still read over the recording.
  if (save.CountFits(entries, 2)) {
    counts.resize(entries, 0);
    values.resize(entries, 0);
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t count = save.ReadDataByte();
    const int32_t value = count >= SeedMarker ? save.ReadDataInt() : save.ReadDataByte();
    if (save.Overrun()) return false;
    if (i >= counts.size()) counts.resize(i + 1, 0);
    if (i >= values.size()) values.resize(i + 1, 0);
    counts[i] = count;
    values[i] = value;
  }
  return true;
}

// The title reset's part: outside a replay a fresh recording starts; a replay about to play seeds
// the generator with the seed its recording opens with.
inline void RestartInputReplayForTitle() {
  InputReplay& replay = LiveInputReplay();
  if (!ReplayRunning) {
    replay = InputReplay();
  } else if (!replay.values.empty()) {
    GameRandom(GameRandomSeed, static_cast<uint32_t>(replay.values.front()));
  }
}
