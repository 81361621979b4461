/*
 * Turns the variable store into the bytes of a save section and back. Writer and reader walk the
 * same sequence: seed, map-event values, number sets, strings, common-event numbers, common-event
 * texts. The fields carry no tags, so a change to the order or width of one must be made on both
 * sides and would misread saves already written. The reader checks a count before it sizes a list
 * by it, and fills the store directly, so a false result leaves the store partly overwritten.
 */
#include "VariableStoreSave.h"

#include <algorithm>

#include "CommonEvent.h"
#include "DataWriter.h"
#include "VariableStore.h"
#include "game/shell/GameRandom.h"
#include "game/display/TextEscape.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// A count of exactly 9999 is still accepted; 10000 is refused.
constexpr int32_t MaxSavedSets = 9999;
// Bounds the number list and the text list separately, and 10000 itself passes.
constexpr int32_t MaxSavedCommonEvents = 10000;

// Marks the buffer overrun: a count the rest of the save cannot hold is a save that ran out, and
// must not size anything first.
bool RunOut(DataReadBuffer& save) {
  // Asking for one byte more than the whole buffer holds cannot succeed wherever the cursor
  // stands. The false returned lets a caller write return RunOut(save) in one step.
  save.ReadDataRawText(static_cast<int64_t>(save.Size()) + 1);
  return false;
}

// The value is assigned before the overrun check, so a caller must not use it after a false
// result.
bool ReadInt(DataReadBuffer& save, int32_t& value) {
  value = save.ReadDataInt();
  return !save.Overrun();
}

bool ReadByte(DataReadBuffer& save, uint8_t& value) {
  value = save.ReadDataByte();
  return !save.Overrun();
}

// A list under a one-byte count: the count is the low 8 bits of its size, and that many entries
// follow, so a longer list still leaves the rest of the section readable.
template <typename T>
size_t ByteCounted(const std::vector<T>& list) {
  // A list of 300 entries gives 300 % 256 = 44, and one of 256 gives 0, so none of its entries are
  // written.
  return list.size() % (MaxByteCountedEntries + 1);
}

// The least a text can take is its length field alone, 2 bytes or 4, which makes this the entry
// size for testing a count of texts against the rest of the save.
int64_t SaveTextMinimum(int formatVersion) { return formatVersion < 111 ? 2 : 4; }

}  // namespace

void AppendSaveText(std::vector<uint8_t>& out, const std::string& text) { AppendDataText(out, text); }

bool ReadSaveText(DataReadBuffer& save, int formatVersion, std::string& text) {
  const int32_t length = formatVersion < 111 ? save.ReadDataShort() : save.ReadDataInt();
  if (save.Overrun()) return false;
  // A negative length would otherwise leave the buffer not overrun, and the caller could not tell
  // it from a count out of bounds.
  if (length < 0) return RunOut(save);
  std::string bytes = save.ReadDataRawText(length);
  if (save.Overrun()) return false;
  // The text is assigned last, so a failed read leaves the caller's string as it was.
  text = SavedTextToUtf8(std::move(bytes), save.Utf8() != 0, formatVersion);
  return true;
}

std::string SavedTextToUtf8(std::string bytes, bool saveIsUtf8, int formatVersion) {
  // The conversion has to come first: the replacement of control codes below then gets UTF-8 from
  // both kinds of save.
  if (!saveIsUtf8) bytes = DataTextToUtf8(bytes, CurrentLocaleName());
  if (formatVersion < 125) bytes = ReplaceControlCodePairs(bytes);
  return bytes;
}

bool VariableStore_WriteSave(const VariableStore& store, std::vector<uint8_t>& out) {
  AppendDataInt(out, static_cast<int32_t>(GameRandom(GameRandomPeek)));

  // Three levels are nested here: maps and events have 32-bit counts, while the values of one
  // event have a one-byte count and may be cut short by ByteCounted.
  AppendDataInt(out, static_cast<int32_t>(store.mapSelfVariables.size()));
  for (const auto& events : store.mapSelfVariables) {
    AppendDataInt(out, static_cast<int32_t>(events.size()));
    for (const std::vector<int32_t>& values : events) {
      const size_t count = ByteCounted(values);
      AppendDataByte(out, static_cast<uint8_t>(count));
      for (size_t i = 0; i < count; ++i) AppendDataInt(out, values[i]);
    }
  }

  // Sets have a 32-bit count, so the values are written in full, unlike the self variables.
  AppendDataInt(out, static_cast<int32_t>(store.numberSets.size()));
  for (const std::vector<int32_t>& set : store.numberSets) {
    AppendDataInt(out, static_cast<int32_t>(set.size()));
    for (int32_t value : set) AppendDataInt(out, value);
  }

  AppendDataInt(out, static_cast<int32_t>(store.stringVariables.size()));
  for (const std::string& text : store.stringVariables) AppendSaveText(out, text);

  AppendDataInt(out, static_cast<int32_t>(store.commonSelfNumbers.size()));
  for (const std::vector<int32_t>& numbers : store.commonSelfNumbers) {
    const size_t count = ByteCounted(numbers);
    AppendDataByte(out, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) AppendDataInt(out, numbers[i]);
  }

  AppendDataInt(out, static_cast<int32_t>(store.commonSelfTexts.size()));
  for (const std::vector<std::string>& texts : store.commonSelfTexts) {
    const size_t count = ByteCounted(texts);
    AppendDataByte(out, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) AppendSaveText(out, texts[i]);
  }
  return true;
}

// The lists are resized and filled as they are read, with no copy to fall back on. A caller that
// gets false must treat the store as a mix of old and saved values.
bool VariableStore_ReadSave(VariableStore& store, DataReadBuffer& save, int formatVersion, bool restoreSeed) {
  int32_t seed = 0;
  if (!ReadInt(save, seed)) return false;
  // The seed takes effect at once, so a failure further on does not bring the former one back.
  if (restoreSeed) GameRandom(GameRandomSeed, static_cast<uint32_t>(seed));

  // Map-event self variables: exactly as saved.
  int32_t mapCount = 0;
  if (!ReadInt(save, mapCount)) return false;
  if (mapCount < 0) return false;
  // A map needs at least the 4 bytes of its event count, which gives the smallest size mapCount
  // maps can have. The test precedes the resize so that a damaged count cannot request a huge
  // allocation.
  if (!save.CountFits(mapCount, 4)) return RunOut(save);
  store.mapSelfVariables.resize(static_cast<size_t>(mapCount));
  for (auto& events : store.mapSelfVariables) {
    int32_t eventCount = 0;
    if (!ReadInt(save, eventCount)) return false;
    if (eventCount < 0) return false;
    // An event takes at least its one count byte.
    if (!save.CountFits(eventCount, 1)) return RunOut(save);
    events.resize(static_cast<size_t>(eventCount));
    for (std::vector<int32_t>& values : events) {
      uint8_t count = 0;
      if (!ReadByte(save, count)) return false;
      values.resize(count);
      for (int32_t& value : values)
        if (!ReadInt(save, value)) return false;
    }
  }

  // Number-variable sets: the store takes exactly the sets the save holds, also beyond the ten an
  // ID can name or fewer than them; a set keeps the size the game gives it now when the save holds
  // fewer values.
  int32_t setCount = 0;
  if (!ReadInt(save, setCount)) return false;
  // As unsigned, -1 becomes 4294967295, so this one comparison refuses negative counts too.
  if (static_cast<uint32_t>(setCount) > static_cast<uint32_t>(MaxSavedSets)) return false;
  store.numberSets.resize(static_cast<size_t>(setCount));
  for (int32_t k = 0; k < setCount; ++k) {
    int32_t valueCount = 0;
    if (!ReadInt(save, valueCount)) return false;
    if (valueCount < 0) return false;
    if (!save.CountFits(valueCount, 4)) return RunOut(save);
    std::vector<int32_t>& set = store.numberSets[static_cast<size_t>(k)];
    // The set may grow but not shrink. With 100 values in the game and 60 in the save, 60 are read
    // and the last 40 are zeroed below, so no values from before the load remain there.
    if (set.size() < static_cast<size_t>(valueCount)) set.resize(static_cast<size_t>(valueCount));
    for (int32_t i = 0; i < valueCount; ++i)
      if (!ReadInt(save, set[static_cast<size_t>(i)])) return false;
    std::fill(set.begin() + valueCount, set.end(), 0);
  }

  // String variables: as many as the game has now or as saved, whichever is more.
  int32_t stringCount = 0;
  if (!ReadInt(save, stringCount)) return false;
  if (stringCount < 0) return false;
  if (!save.CountFits(stringCount, SaveTextMinimum(formatVersion))) return RunOut(save);
  if (store.stringVariables.size() < static_cast<size_t>(stringCount)) store.stringVariables.resize(static_cast<size_t>(stringCount));
  for (int32_t i = 0; i < stringCount; ++i)
    if (!ReadSaveText(save, formatVersion, store.stringVariables[static_cast<size_t>(i)])) return false;
  std::fill(store.stringVariables.begin() + stringCount, store.stringVariables.end(), std::string());

  // Common-event self variables: a save made before the game gained common events gives the new
  // ones fresh values.
  const size_t gameCommonEvents = CommonEventList.size();
  // With 5 events saved and 8 in the game, the list gets 8 entries and entries 5 to 7 are sized to
  // freshSize; entries 0 to 4 get their size from the reading loop. With 8 or more saved, the
  // saved count decides, even above the game's.
  auto fitCommonEvents = [gameCommonEvents](auto& list, int32_t savedCount, size_t freshSize) {
    if (static_cast<size_t>(savedCount) < gameCommonEvents) {
      list.resize(gameCommonEvents);
      for (size_t e = static_cast<size_t>(savedCount); e < gameCommonEvents; ++e) list[e].resize(freshSize);
    } else {
      list.resize(static_cast<size_t>(savedCount));
    }
  };

  int32_t numberEvents = 0;
  if (!ReadInt(save, numberEvents)) return false;
  if (numberEvents < 0 || numberEvents > MaxSavedCommonEvents) return false;
  if (!save.CountFits(numberEvents, 1)) return RunOut(save);
  fitCommonEvents(store.commonSelfNumbers, numberEvents, VariableStore::CommonSelfNumberCount);
  for (int32_t e = 0; e < numberEvents; ++e) {
    std::vector<int32_t>& numbers = store.commonSelfNumbers[static_cast<size_t>(e)];
    uint8_t count = 0;
    if (!ReadByte(save, count)) return false;
    // The saved count decides the size here, even where it differs from CommonSelfNumberCount.
    numbers.resize(count, 0);
    for (int32_t& value : numbers)
      if (!ReadInt(save, value)) return false;
  }

  // The texts have an event count of their own, so it is checked and fitted again and need not
  // equal that of the numbers.
  int32_t textEvents = 0;
  if (!ReadInt(save, textEvents)) return false;
  if (textEvents < 0 || textEvents > MaxSavedCommonEvents) return false;
  if (!save.CountFits(textEvents, 1)) return RunOut(save);
  fitCommonEvents(store.commonSelfTexts, textEvents, VariableStore::CommonSelfTextCount);
  for (int32_t e = 0; e < textEvents; ++e) {
    std::vector<std::string>& texts = store.commonSelfTexts[static_cast<size_t>(e)];
    uint8_t count = 0;
    if (!ReadByte(save, count)) return false;
    texts.resize(count);
    for (std::string& text : texts)
      if (!ReadSaveText(save, formatVersion, text)) return false;
  }
  return true;
}
