/*
 * Loads sound files into library handles and hands MIDI files to the MIDI player's list.
 * PrepareSoundLists goes through the background music list first and flags its MIDI entries, which
 * LoadSoundFile then refuses to load as ordinary sounds. LoadSoundFile stores handles by kind and
 * list id, LoadNamedSoundFile by file name. Both apply the load settings before decoding, then
 * note the handle's base frequency and may search the file image for loop tags.
 */
#include <cstring>

#include "MidiPlayer.h"
#include "SoundManager.h"
#include "SoundManagerData.h"
#include "SoundManagerLookup.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReadBuffer.h"
#include "game/data/DataReports.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Reads the file of a data-folder-relative name whole; false when it cannot be opened or lies
// outside the game folder.
bool ReadSoundFile(const std::string& name, DataReadBuffer& buffer) {
  const std::string path = SoundFilePath(name);
  return !path.empty() && buffer.ReadWholeFile(path);
}

// Background sounds keep compressed data and honour the file's loop areas; sound effects are
// decoded into memory and loop nowhere.
void SetLoadSettings(int32_t kind) {
  SoundOps().setHoldMode(kind == 2 ? 0 : 2);
  SoundOps().setIgnoreLoopArea(kind == 2 ? 1 : 0);
}

// Slots skipped when the vector grows get 0, which stands for no MIDI; 1 marks a MIDI entry and -1
// one whose file could not be read. Negative slots are ignored.
void SetMidiFlag(std::vector<int32_t>& flags, int32_t slot, int32_t value) {
  if (slot < 0) return;
  if (static_cast<size_t>(slot) >= flags.size()) flags.resize(static_cast<size_t>(slot) + 1, 0);
  flags[static_cast<size_t>(slot)] = value;
}

int32_t LoadImage(const DataReadBuffer& buffer) {
  return SoundOps().loadFromImage(buffer.Bytes().data(), static_cast<int64_t>(buffer.Bytes().size()), 3, -1);
}

}  // namespace

// Returns true also when there is nothing to do: no sound chosen, the kind switched off, an id
// past the list, or a handle already there. False means that the entry is MIDI or that loading
// failed.
bool SoundManager::LoadSoundFile(int32_t kind, int32_t id) {
  if (id == -1) return true;
  if (kind == 2 ? !SoundEffectsAllowed() : !BackgroundSoundAllowed()) return true;
  if (kind == 0 && id >= 0 && id < static_cast<int32_t>(bgmMidiFlags.size()) && bgmMidiFlags[static_cast<size_t>(id)] == 1)
    return false;
  if (id >= SoundListCount(kind)) return true;
  SetLoadSettings(kind);
  if (HandleAt(idHandles[static_cast<size_t>(kind)], id) != 0) return true;

  const std::string name = SoundEntryName(kind, id);
  DataReadBuffer buffer;
  if (name.empty() || !ReadSoundFile(name, buffer)) {
    const std::string text =
        name.empty()
            ? FormatDataMessage(MessageCatalog(L"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                                kind + 1, id)
            : FormatDataMessage(MessageCatalog(L"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), kind + 1, id,
                                (DataFolderPath + name).c_str());
    ShowDataErrorWindow(MessageCatalog(L"音声ファイル読み込みエラー"), text, DataErrorLocation());
    return false;
  }
  // Only background music, kind 0, may be MIDI; the other kinds report it and load nothing.
  if (kind != 0 && (NameContains(name, ".mid") || NameContains(name, ".MID"))) {
    ShowDataErrorWindow(MessageCatalog(kind == 1 ? L"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                 : L"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                        name, DataErrorLocation());
    return false;
  }
  const int32_t h = LoadImage(buffer);
  // Nothing is stored on failure, so a later call tries the file again.
  if (h == -1) return false;
  idHandles[static_cast<size_t>(kind)][id] = h;
  baseFrequency[h] = SoundOps().getFrequency(h);
  if (kind != 2) ReadOggLoopPoints(h, buffer.Bytes().data(), buffer.Bytes().size());
  return true;
}

void SoundManager::PrepareSoundLists() {
  // The slots must have their size before flags are written by list id.
  if (bgmMidiFlags.empty()) SizeSlots();
  for (int32_t h = 0; h < SoundListCount(0); ++h) {
    const std::string name = SoundEntryName(0, h);
    if (!IsMidiName(SoundFileKey(name))) continue;
    DataReadBuffer buffer;
    if (ReadSoundFile(name, buffer)) {
      // The player's list counts from 1, so entry 0 becomes item 1. The entry is flagged as MIDI
      // even without the library, which keeps LoadSoundFile from decoding it.
      if (MidiLibrary.module)
        MidiCallAddListFromMemory(buffer.Bytes().data(), static_cast<int32_t>(buffer.Bytes().size()), h + 1);
      SetMidiFlag(bgmMidiFlags, h, 1);
    } else {
      ShowDataErrorWindow(MessageCatalog(L"MIDI読み込みエラー"),
                          FormatDataMessage(MessageCatalog(L"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, h,
                                            name.c_str()),
                          "");
      // LoadSoundFile refuses only the value 1, so an entry marked -1 is still tried there.
      SetMidiFlag(bgmMidiFlags, h, -1);
    }
  }
  listsPrepared = true;
}

void SoundManager::LoadNamedSoundFile(int32_t kind, int32_t slot, const std::string& name) {
  const std::string key = SoundFileKey(name);
  const bool midi = kind == 0 && IsMidiName(key);
  // Set before any early return, so that a slot changing between MIDI and ordinary sound does not
  // keep its old flag.
  if (kind == 0) SetMidiFlag(bgmMidiFlags, slot, midi ? 1 : 0);
  // Integer division gives kinds 0 and 1 one shared table and kind 2 its own.
  auto& names = fileHandles[static_cast<size_t>(kind / 2)];
  // A MIDI file goes on even if its name was used before, because it is registered per slot and
  // not per name.
  if (!midi && names.count(key) != 0) return;
  // An image name only brings a warning; loading still goes on.
  if (NameContains(key, ".png") || NameContains(key, ".PNG") || NameContains(key, ".jpg") || NameContains(key, ".JPG")) {
    ShowDataErrorWindow(MessageCatalog(L"音声ファイル読み込みエラー　強制終了の可能性があります"),
                        FormatDataMessage(MessageCatalog(L"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), key.c_str()),
                        DataErrorLocation());
  }
  DataReadBuffer buffer;
  if (!ReadSoundFile(name, buffer)) {
    ShowDataErrorWindow(MessageCatalog(L"音声ファイル読み込みエラー"),
                        FormatDataMessage(MessageCatalog(L"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), key.c_str()), "");
    return;
  }
  SetLoadSettings(kind);
  if (midi) {
    MidiCallAddListFromMemory(buffer.Bytes().data(), static_cast<int32_t>(buffer.Bytes().size()), slot + 1);
    return;
  }
  // The slot now holds an ordinary sound, so the MIDI item under its number is dropped.
  if (kind == 0) MidiCallDeleteListItem(slot + 1);
  const int32_t h = LoadImage(buffer);
  if (h == -1) return;
  names[key] = h;
  baseFrequency[h] = SoundOps().getFrequency(h);
  if (kind == 0) ReadOggLoopPoints(h, buffer.Bytes().data(), buffer.Bytes().size());
}

void SoundManager::ReadOggLoopPoints(int32_t handle, const uint8_t* image, size_t size) {
  // Digits up to the first other byte or the end of the image; 32-bit values wrap.
  auto number = [&](size_t at) {
    // Unsigned, because its overflow wraps by definition where a signed one would be undefined.
    uint32_t value = 0;
    for (; at < size && image[at] >= '0' && image[at] <= '9'; ++at) value = value * 10 + (image[at] - '0');
    return static_cast<int32_t>(value);
  };
  int32_t start = 0, length = 0;
  // Tags must begin within the first 1000 bytes, though their digits may run past that. The size
  // checks keep the comparisons inside the image, and a repeated tag overrides the earlier one.
  for (size_t i = 0; i < size && i < 1000; ++i) {
    if (image[i] != 'L') continue;
    if (size - i >= 10 && std::memcmp(image + i, "LOOPSTART=", 10) == 0) start = number(i + 10);
    else if (size - i >= 11 && std::memcmp(image + i, "LOOPLENGTH=", 11) == 0) length = number(i + 11);
  }
  // A value of 0 counts as no tag and leaves the maps untouched. The end is stored as a position,
  // not a length: start 44100 and length 88200 give 132300.
  if (start != 0) tagLoopStart[handle] = start;
  if (length != 0) tagLoopEnd[handle] = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length));
}
