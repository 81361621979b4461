/*
 * Registers a sound file named in a text at run time, in one of the ten file slots that follow the
 * normal list entries of its kind. RegisterSoundFile takes the text apart, loads the file and then
 * either adjusts the sound, if it already plays as BGM or BGS, or stores its handle and values in
 * the slot at the cursor and returns that slot. It answers -1 for a refused request and -10 when
 * no slot was taken. The cursor moves on only when a slot was filled.
 */
#include <algorithm>

#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"
#include "SoundManagerLookup.h"
#include "game/data/Database.h"
#include "game/shell/TextConvert.h"

namespace {

// The registration text without carriage returns, cut at line feeds into at most four parts; the
// last part runs to the end of the text.
std::vector<std::string> SplitRegistration(const std::string& text) {
  // Even an empty text gives one part, so index 0 can be read without a test. Five lines "a",
  // "80", "100", "0", "5" give "a", "80", "100" and a last part holding both "0" and "5".
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() < 3) {
    const size_t at = text.find('\n', from);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

void SetNumberField(int32_t type, int32_t data, int32_t field, int32_t value) {
  if (int32_t* slot = SystemDB.NumberSlot(type, data, field)) *slot = value;
}

}  // namespace

int32_t SoundManager::RegisterSoundFile(int32_t kind, int32_t frames, int32_t loopMs, int32_t volume, int32_t tempo,
                                        int32_t startMs, const std::string& rawText) {
  if (rawText == "INITIALIZE") {
    PlayGameSound(0, -1, 0, 0, -1);
    PlayGameSound(1, -1, 0, 0, -1);
    ResizeSlots();
    return -10;
  }
  if (kind < 0 || kind > 2) return -1;
  RegisteredVolume() = volume;
  // A type with fewer than ten entries has no room for its file slots.
  if (SoundListCount(kind) < 0) return -1;
  const int32_t slot = SoundListCount(kind) + FileSlotCursor(kind);
  // With a list count of 20 and the cursor at 3 the slot is 23, so the type must hold at least 24
  // entries before the slot is written.
  if (SoundDataCount(kind) <= slot) SystemDB.SetDataCount(kind + 1, slot + 1);

  std::string text = rawText;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  if (text.empty()) return -1;
  const size_t firstBreak = text.find('\n');
  if (firstBreak == 0 || firstBreak == 1) return -1;
  const std::vector<std::string> parts = SplitRegistration(text);
  const std::string& name = parts[0];
  // Values in the text win over the arguments; a line that is absent leaves its argument in force.
  if (parts.size() > 1) volume = LeadingNumber(parts[1]);
  if (parts.size() > 2) tempo = LeadingNumber(parts[2]);
  if (parts.size() > 3) loopMs = LeadingNumber(parts[3]);
  RegisteredVolume() = volume;

  SoundOperations& ops = SoundOps();
  const std::string key = SoundFileKey(name);
  if (startMs != 0) {
    for (auto& names : fileHandles) {
      auto it = names.find(key);
      if (it == names.end()) continue;
      ops.deleteHandle(it->second);
      names.erase(it);
    }
  }
  LoadNamedSoundFile(kind, slot, name);
  // kind / 2 gives map 0 for BGM and BGS, and map 1 for sound effects.
  const int32_t h = HandleAt(fileHandles[static_cast<size_t>(kind / 2)], key);

  // PlayBgm leaves currentBgm at 0 for MIDI music, so a playing MIDI file is recognised by its
  // name and a digital one by its handle.
  const bool bgmPlaying = kind == 0 && (currentBgmIsMidi ? CurrentSoundName(0) == name : h != 0 && h == currentBgm);
  if (bgmPlaying) {
    AdjustPlaying(0, frames, volume, tempo);
    if (!currentBgmIsMidi) {
      if (startMs != 0) {
        ops.stop(currentBgm);
        ops.setCurrentTime(startMs, currentBgm);
        ops.play(currentBgm, 3, 0);
      }
      ops.setFrequency(ScaledFrequency(currentBgm, tempo), currentBgm);
    } else {
      midiTempoState = -1;
      MidiCallSetMasterTempo(static_cast<float>(tempo * 0.01));
      if (startMs != 0) {
        MidiCallStop();
        MidiCallPlay(midiKey, startMs, 0);
      }
    }
    RecordedVolume(0) = bgmTargetVolume;
    RecordedTempo(0) = bgmTempo;
    return -10;
  }
  if (kind == 1 && h != 0 && h == currentBgs) {
    AdjustPlaying(1, frames, volume, tempo);
    ops.setFrequency(ScaledFrequency(currentBgs, tempo), currentBgs);
    RecordedVolume(1) = bgsTargetVolume;
    RecordedTempo(1) = bgsTempo;
    return -10;
  }

  auto& handles = idHandles[static_cast<size_t>(kind)];
  if (kind == 2) {
    // A sound effect the slot held may still be playing: StopSE must still reach it.
    const int32_t old = HandleAt(handles, slot);
    if (old != 0 && ops.isPlaying(old) != 0 &&
        std::find(strayHandles.begin(), strayHandles.end(), old) == strayHandles.end())
      strayHandles.push_back(old);
  }
  handles[slot] = h;

  SystemDB.WriteString(kind + 1, slot, 0, name);
  SetNumberField(kind + 1, slot, 1, volume);
  SetNumberField(kind + 1, slot, 2, tempo);
  if (kind != 2) SetNumberField(kind + 1, slot, 3, loopMs);
  // (cursor + 9) % 10 is the slot before the current one: 3 gives 2, and 0 wraps to 9.
  SystemDB.WriteString(kind + 1, SoundListCount(kind) + (FileSlotCursor(kind) + 9) % 10, 0, "");
  // After ten filled slots the cursor is back where it began, and the oldest registration is the
  // next to be overwritten.
  FileSlotCursor(kind) = (FileSlotCursor(kind) + 1) % 10;
  return slot;
}
