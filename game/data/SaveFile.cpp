#include "SaveFile.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "BasicGameData.h"
#include "CommonEvent.h"
#include "CommonEventNameIndex.h"
#include "DataReports.h"
#include "DataScramble.h"
#include "DataWriter.h"
#include "DatabaseFiles.h"
#include "GameState.h"
#include "SystemState.h"
#include "VariableStoreSave.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/events/EventFilePaths.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/ControlText.h"
#include "game/shell/TextConvert.h"

namespace {

// Where the header keeps its seeds, check byte and markers.
constexpr size_t SeedPlaces[3] = {0, 3, 9};
constexpr size_t CheckPlace = 2;
constexpr size_t Utf8Place = 6;
constexpr size_t ZeroPlace = 8;
constexpr uint8_t KeyInputAbsent = 0;
// A file that cannot be renamed (locked, or in a read-only folder) would make the search for a
// free name endless.
// Large saves go to disk in pieces, each one checked.
constexpr uint32_t WriteChunk = 1u << 20;

std::wstring Wide(const std::string& utf8) { return Utf8ToWideString(utf8); }

// The game's title as a save stores it: its length with the terminator must fit 16 bits, so a
// longer title is cut where no UTF-8 sequence is split. The identity check compares with this too.
std::string SavedTitle() {
  const std::string& title = GameBasicData.Title();
  if (title.size() <= MaxText16Bytes) return title;
  size_t cut = MaxText16Bytes;
  while (cut > 0 && (static_cast<uint8_t>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut);
}

// ---- the platform ----------------------------------------------------------------------------

int64_t DiskFreeBytes(const std::string& folder) {
  ULARGE_INTEGER available{};
  // An empty folder asks for the current folder's drive.
  const std::wstring wide = Wide(folder);
  if (!GetDiskFreeSpaceExW(wide.empty() ? nullptr : wide.c_str(), &available, nullptr, nullptr)) return -1;
  return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

bool WriteToFile(void* file, const uint8_t* data, uint32_t size) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(file), data, size, &written, nullptr) && written == size;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileW(Wide(from).c_str(), Wide(to).c_str()) != 0;
}

SaveFilePlatform DefaultPlatform() {
  SaveFilePlatform platform;
  platform.timeSeconds = [] { return static_cast<uint32_t>(std::time(nullptr)); };
  platform.freeBytes = DiskFreeBytes;
  platform.write = WriteToFile;
  platform.replace = ReplaceFile;
  platform.rename = RenameFile;
  return platform;
}

SaveFilePlatform& Platform() {
  static SaveFilePlatform platform = DefaultPlatform();
  return platform;
}

// ---- files -----------------------------------------------------------------------------------

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string CurrentFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring folder(length, L'\0');
  folder.resize(GetCurrentDirectoryW(length, folder.data()));
  return WideToUtf8String(folder.c_str());
}

// Makes the folders of a save's name below the game folder, which is the current folder afterwards
// (for an empty name too, which then names the game folder itself).
void MakeSaveFolders(const std::string& path) {
  if (path.size() >= ExeFolder.size() && path.compare(0, ExeFolder.size(), ExeFolder) == 0)
    MakeFolders(path.substr(ExeFolder.size()), ExeFolder.empty() ? GameFolder() : ExeFolder);
}

// Moves a file that must not be read again out of the slot: to its name + suffix, with "x" added
// while that name is taken. The new name, or the old one when no rename succeeded.
std::string MoveAside(const std::string& path, const char* suffix) {
  const std::string moved = RenameToFreeName(path, suffix, Platform().rename);
  return moved.empty() ? path : moved;
}

// ---- reading ---------------------------------------------------------------------------------

enum class SaveVerdict {
  Good,
  Failed,   // given up without a word: too short to be a save, or cut inside its frame
  Refused,  // another game's or a newer program's save, already moved and reported
  Damaged,
  Altered,  // its checksum does not match: handled as every data file whose checksum fails
};

struct SaveHeader {
  ScrambleSeeds seeds{};
  uint8_t check = 0;
  bool Scrambled() const { return seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0; }
};

SaveVerdict RefuseForeignSave(const std::string& line2) {
  const std::string moved = MoveAside(SaveCache().currentPath, ".anotherGame");
  ShowDataErrorWindow(MessageCatalog(L"【セーブエラー】"), line2, FormatDataMessage(MessageCatalog(L"ファイル 「%s」 を削除して下さい"), moved.c_str()));
  return SaveVerdict::Refused;
}

// The title and version fields at the cursor.
SaveVerdict CheckSaveIdentity(DataReadBuffer& save, int& formatVersion) {
  const int16_t length = save.ReadDataShort();
  if (save.Overrun()) return SaveVerdict::Failed;
  if (length < 0) {
    save.ReadDataRawText(static_cast<int64_t>(save.Size()) + 1);
    return SaveVerdict::Failed;
  }
  std::string title = save.ReadDataRawText(length);
  if (save.Overrun()) return SaveVerdict::Failed;
  if (!save.Utf8()) title = DataTextToUtf8(title, CurrentLocaleName());
  formatVersion = save.ReadDataShort();
  if (save.Overrun()) return SaveVerdict::Failed;

  if (title != SavedTitle())
    return RefuseForeignSave(FormatDataMessage(
        MessageCatalog(L"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"), title.c_str()));
  if (formatVersion > SaveFormatVersion)
    return RefuseForeignSave(MessageCatalog(
        L"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
  return SaveVerdict::Good;
}

// What a save holds beside the members of a game state, which only a load uses: whether a
// key-input recording follows, the map section as saved, which a load reads again over the map
// file it names, and the variable section as saved, which a load reads again (with the generator's
// seed at its head) into the store it made before reading the data files again.
struct SaveExtras {
  bool keyInput = false;
  std::vector<uint8_t> mapSection;
  std::vector<uint8_t> variableSection;
  int utf8 = 1;
};

// The byte at the cursor, left unread.
uint8_t PeekByte(DataReadBuffer& save) {
  if (!save.HasRemaining(1)) return 0;
  const int32_t at = save.Cursor();
  const uint8_t value = save.ReadDataByte();
  save.SetCursor(at);
  return value;
}

// A load fits the saved variant database to the type definitions it reads again with the other
// data files, after the image has been read: fitVariant is then false.
void ReadSections(GameState& target, DataReadBuffer& save, int formatVersion, SaveExtras& extras, bool fitVariant) {
  const SaveSectionHooks& hooks = CurrentSaveSectionHooks();
  hooks.clearMap(target.map);
  target.pictures.records.clear();
  // A section that ran out leaves nothing worth reading after it; one that stopped at a count out
  // of bounds leaves the following sections to read on from where it stood.
  const int32_t mapStart = save.Cursor();
  hooks.readMap(target.map, save, formatVersion);
  if (save.Overrun()) return;
  const std::vector<uint8_t>& bytes = save.Bytes();
  extras.mapSection.assign(bytes.begin() + mapStart, bytes.begin() + save.Cursor());
  extras.utf8 = save.Utf8();
  target.system.Load(save, formatVersion);
  if (save.Overrun()) return;
  const int32_t variablesStart = save.Cursor();
  VariableStore_ReadSave(target.variables, save, formatVersion, false);
  if (!save.Overrun()) extras.variableSection.assign(bytes.begin() + variablesStart, bytes.begin() + save.Cursor());
  target.Relink();
  if (save.Overrun()) return;
  hooks.readPlayer(target.player, save, formatVersion);
  if (save.Overrun()) return;
  hooks.readPictures(target.pictures, save, formatVersion);
  if (save.Overrun()) return;
  if (!target.variantDb.ReadSavedVariantTypes(save, formatVersion)) {
    // Whatever stopped the variant section, what follows it cannot be read from where it stopped.
    save.MarkOverrun();
    return;
  }
  if (fitVariant) target.variantDb.FitSavedVariantToGame(SharedDataReadBuffer);
  extras.keyInput = PeekByte(save) == 1;
  target.keyInput.LoadFromSave(save);
}

// Unscrambles the file, checks its frame and identity, and reads its sections into target. On
// success the cursor stands after the closing byte.
SaveVerdict ParseSave(DataReadBuffer& save, GameState& target, int& formatVersion, SaveExtras& extras, bool loadMode) {
  if (save.Size() < SaveHeaderSize + 1) return SaveVerdict::Failed;
  std::vector<uint8_t>& bytes = save.Bytes();
  SaveHeader header;
  for (size_t i = 0; i < 3; ++i) header.seeds[i] = bytes[SeedPlaces[i]];
  header.check = bytes[CheckPlace];
  uint8_t unused = 0;
  UnscrambleAndCheck(bytes, SaveHeaderSize, save.Size(), 3, header.seeds, 0, unused);
  save.SetUtf8(bytes[Utf8Place] == SaveUtf8Marker ? 1 : 0);
  save.SetCursor(SaveHeaderSize);
  if (save.ReadDataByte() != SaveFrameByte) return SaveVerdict::Damaged;

  if (const SaveVerdict identity = CheckSaveIdentity(save, formatVersion); identity != SaveVerdict::Good) return identity;

  LinkedRunState().ReportedInterpreter = nullptr;
  ReadSections(target, save, formatVersion, extras, !loadMode);
  if (save.Overrun() || save.Cursor() < save.Size() - SaveTrailingLimit) return SaveVerdict::Damaged;
  if (!save.HasRemaining(1)) {
    save.ReadDataByte();
    return SaveVerdict::Failed;
  }
  if (save.ReadDataByte() != SaveFrameByte) return SaveVerdict::Damaged;
  if (header.Scrambled() && DataChecksum(bytes, SaveHeaderSize, save.Cursor()) != header.check) return SaveVerdict::Altered;
  return SaveVerdict::Good;
}

// The running game becomes the checked image of a save: the live game is reset as a load
// requires, the data files are read again, and then every live object takes the image's member;
// the map takes its map file with the saved map section read over it, a section that has read
// whole once already. Nothing here can fail, so a load never leaves a reset game behind.
void RestoreLiveGame(GameState& image, SaveExtras& extras, int formatVersion) {
  const SaveSectionHooks& hooks = CurrentSaveSectionHooks();
  RunState& run = LinkedRunState();
  hooks.stopLiveSound();
  hooks.releaseLiveGraphics();
  // The next frame closes the choice, rebuilds the windows and the map view and starts the saved
  // music again; until then no error window can show over a half-built game.
  run.RebuildPending = 1;
  hooks.clearMap(TheMapObject);
  hooks.prepareLiveLoad();
  LiveSystemState() = SystemState();
  LiveVariableStore() = VariableStore();
  LiveVariableStore().owner = &LiveSystemState();
  ThePlayer = Game_Player();
  VariantDB = Database();

  if (TestPlayMode) {
    CommonEventNameIndex.clear();
    if (CommonEventList.empty()) CommonEventList.emplace_back();
    LoadCommonEventFile("BasicData/CommonEvent.dat");
    RebuildCommonEventNameIndex();
    hooks.commonEventsReloaded();
  }

  // The load keeps the frame-skip level in force before it (the run-time level, which F5 and
  // system variable 33 set), not the start-up setting a fresh state takes.
  SystemState& live = LiveSystemState();
  const int level = std::clamp(LinkedRunFrameSkipLevel(), 0, 2);
  LinkedRunFrameSkipLevel() = level;
  live.frameSkipLevel = level;

  hooks.emptySoundQueues();
  LoadDatabases(false);
  SetupDatabaseAliases();
  image.variantDb.FitSavedVariantToGame(SharedDataReadBuffer);

  run.ReportedInterpreter = nullptr;
  DataReadBuffer mapSection;
  mapSection.Assign(std::move(extras.mapSection));
  mapSection.SetUtf8(extras.utf8);
  hooks.restoreLiveMap(TheMapObject, image.map, mapSection, formatVersion);
  live = image.system;
  live.frameSkipLevel = level;
  live.speedFactor = SpeedFactorForLevel(level);
  // The variable section is read again, now into the fresh store made above: its number sets are
  // sized from the System DB as it stood before the databases were read again, its common-event
  // lists from the common events as they are now (read again in test play).
  DataReadBuffer variableSection;
  variableSection.Assign(std::move(extras.variableSection));
  variableSection.SetUtf8(extras.utf8);
  VariableStore_ReadSave(LiveVariableStore(), variableSection, formatVersion, true);
  LiveVariableStore().owner = &live;
  ThePlayer = std::move(image.player);
  hooks.restoreLivePictures(image.pictures);
  VariantDB = std::move(image.variantDb);
  LinkDatabases();
  // The pages are chosen again from the loaded variables before the next event runs.
  EventsChanged = true;
  if (!ThePlayer.attributes.empty()) ThePlayer.attributes[0] = static_cast<uint8_t>(live.playerShadow);
  // The system graphic went with every other graph: the one the loaded game had chosen is loaded
  // with its transition length and flag.
  LinkedLoadSystemGraphic(live.systemGraphicIndex, live.systemGraphicValue, live.systemGraphicFlag);
  hooks.finishLiveLoad();
  if (!TestPlayMode) run.TitleInfoMode = -10;
  // A save without a recording leaves the one being made alone.
  if (extras.keyInput) {
    LiveInputReplay().counts = std::move(image.keyInput.counts);
    LiveInputReplay().values = std::move(image.keyInput.values);
  }
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file takes a name no file has yet: a file of the game's or the player's that
  // happens to bear path + ".tmp" is neither overwritten nor moved over the target.
  constexpr int TemporaryNames = 64;
  std::string temporary;
  std::wstring wideTemporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < TemporaryNames && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path + ".tmp" + (attempt == 0 ? std::string() : std::to_string(attempt));
    wideTemporary = Wide(temporary);
    file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool good = true;
  for (size_t at = 0; good && at < bytes.size(); at += WriteChunk) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(WriteChunk, bytes.size() - at));
    good = Platform().write(file, bytes.data() + at, size);
  }
  good = good && FlushFileBuffers(file);
  good = CloseHandle(file) && good;
  good = good && Platform().replace(temporary, path);
  if (!good) DeleteFileW(wideTemporary.c_str());
  return good;
}

namespace {

// Whether a save under this name (relative to the game folder) would overwrite the player's program
// or a library, or a data file the game has.
bool OverwritesGameFile(const std::string& file) {
  std::string last = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
  while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
  for (char& c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&last](const char* end) {
    const std::string e(end);
    return last.size() >= e.size() && last.compare(last.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".exe") || endsWith(".dll")) return true;
  // A data file of the game: one the game has, of a data file's kind, where the game keeps its
  // data. A save written there before is no data file; reading one as a save would move it aside.
  std::string archive = ArchiveExtension.empty() ? std::string(".zirn") : ArchiveExtension;
  for (char& c : archive) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool dataKind = endsWith(".dat") || endsWith(".mps") || endsWith(".project") || endsWith(".ini") ||
                        endsWith(archive.c_str());
  if (!dataKind || !NamesGameData(file)) return false;
  const DWORD attributes = GetFileAttributesW(Wide(ExeFolder + file).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string SaveFileName(int32_t slot, const std::string& name) {
  std::string file = name;
  if (slot != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.2d.sav", static_cast<int>(slot));
    file += digits;
  }
  return file;
}

std::string SaveFilePath(int32_t slot, const std::string& name, bool forWrite) {
  const std::string file = SaveFileName(slot, name);
  // A drive or a parent step would leave the game folder (for a numbered slot and for reads too,
  // whose names are as free, though there only a whole ".." step is one: "x..y" is a plain name); a
  // name inside it is refused only when the save would overwrite the program, a library or the
  // game's data. Every other name, an empty or folder-ending one included, goes on to the write,
  // whose failure is reported there.
  auto parentStep = [&name] {
    for (size_t start = 0; start <= name.size();) {
      const size_t end = std::min(name.find_first_of("/\\", start), name.size());
      if (name.compare(start, end - start, "..") == 0) return true;
      start = end + 1;
    }
    return false;
  };
  const bool dots = forWrite && slot == 0 ? name.find("..") != std::string::npos : parentStep();
  const bool climbs = name.find(':') != std::string::npos || dots;
  if (climbs || !IsInsideGameFolder(ExeFolder + file) || OverwritesGameFile(file)) {
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
             MessageCatalog(L"ゲームフォルダ外部にはファイル出力できません。"), FormatErrorLocation());
    return {};
  }
  return ExeFolder + file;
}

bool ReadSaveSections(GameState& target, DataReadBuffer& save, int formatVersion, bool loadMode) {
  SaveExtras extras;
  ReadSections(target, save, formatVersion, extras, !loadMode);
  // The running game is reset and filled only from sections that read whole: a short save leaves
  // it as it was.
  if (loadMode && !save.Overrun()) RestoreLiveGame(target, extras, formatVersion);
  return true;
}

std::vector<uint8_t> BuildSaveFile(GameState& state, uint32_t timeSeconds) {
  const SaveSectionHooks& hooks = CurrentSaveSectionHooks();
  state.system.loadedFromSave = 1;

  std::vector<uint8_t> out(SaveHeaderSize, 0);
  out.push_back(SaveFrameByte);
  const std::string title = SavedTitle();
  AppendDataShort(out, static_cast<int16_t>(title.size() + 1));
  out.insert(out.end(), title.begin(), title.end());
  out.push_back(0);
  AppendDataShort(out, SaveFormatVersion);
  hooks.writeMap(state.map, out);
  state.system.Save(out);
  VariableStore_WriteSave(state.variables, out);
  hooks.writePlayer(state.player, out);
  hooks.writePictures(state.pictures, out);
  state.variantDb.SaveVariant(out);
  out.push_back(KeyInputAbsent);
  out.push_back(SaveFrameByte);

  ClassicRandom random(timeSeconds);
  ScrambleSeeds seeds{};
  for (int round = 0; round < 2 && seeds == ScrambleSeeds{}; ++round)
    for (uint8_t& seed : seeds) seed = static_cast<uint8_t>(random.Next() >> 4);
  uint8_t check = 0;
  UnscrambleAndCheck(out, SaveHeaderSize, static_cast<int32_t>(out.size()), 3, seeds, -1, check);
  // The filler comes from the same generator, which the scramble has just reseeded pass by pass.
  FollowScramble(random, SaveHeaderSize, static_cast<int32_t>(out.size()), 3, seeds);
  for (size_t i = 0; i < static_cast<size_t>(SaveHeaderSize); ++i) out[i] = static_cast<uint8_t>(random.Next() >> 8);
  for (size_t i = 0; i < 3; ++i) out[SeedPlaces[i]] = seeds[i];
  out[CheckPlace] = check;
  out[ZeroPlace] = 0;
  out[Utf8Place] = SaveUtf8Marker;
  return out;
}

bool WriteSaveFile(int32_t slot, bool copyLive, const std::string& name) {
  if (ReplayRunning) return true;
  const std::string path = SaveFilePath(slot, name, true);
  if (path.empty()) return false;

  GameStateBundle& bundle = SaveCache();
  GameState& image = bundle.Entry(path);
  if (copyLive) TakeSnapshot(image);
  const std::vector<uint8_t> file = BuildSaveFile(image, Platform().timeSeconds());

  MakeSaveFolders(path);
  // Room is asked for the file less 200 bytes. The old save stays on disk until the new one is
  // complete: a write that then finds the disk full fails as any failed write does, and the old
  // save is kept.
  constexpr int64_t RoomAllowance = 200;
  // The room asked for is that of the current folder's drive: the game folder, just made current.
  const int64_t available = Platform().freeBytes(CurrentFolder());
  if (available >= 0 && available < static_cast<int64_t>(file.size()) - RoomAllowance) {
    bundle.knownValid[path] = false;
    ShowDataErrorWindow(MessageCatalog(L"セーブ処理エラー：ハードディスク容量が足りませんでした"),
           MessageCatalog(L"不要なデータを削除して、ファイル容量を増やしてください"), "");
    return false;
  }
  if (!WriteFileReplacing(path, file)) {
    // The image now holds what the file does not: the next read of the slot takes the file again.
    bundle.knownValid[path] = false;
    ShowDataErrorWindow(MessageCatalog(L"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"), path, "");
    return false;
  }
  LiveSystemState().lastSaveSlot = slot;
  bundle.knownValid[path] = true;
  bundle.knownMissing[path] = false;
  return true;
}

bool ReadSaveFile(int32_t slot, bool loadMode, bool replayMode, const std::string& name) {
  const std::string path = SaveFilePath(slot, name);
  if (path.empty()) return false;
  GameStateBundle& bundle = SaveCache();
  const bool peek = !loadMode && !replayMode;
  if (peek && bundle.IsKnownValid(path)) return true;
  if (peek && bundle.IsKnownMissing(path)) return false;

  bundle.currentPath = path;
  DataReadBuffer save;
  if (!save.ReadWholeFile(path)) {
    bundle.knownMissing[path] = true;
    return false;
  }
  bundle.knownMissing[path] = false;
  bundle.knownValid[path] = false;
  ResetToFreshState(bundle.Entry(path));

  // The whole file is read into a scratch state first; the cache entry and the running game change
  // only once it has proved sound. Reading a system state may switch the interface language, which
  // stays only when the read is taken.
  const int english = UseEnglishInterface, language = InterfaceLanguage;
  GameState scratch;
  int formatVersion = SaveFormatVersion;
  SaveExtras extras;
  const SaveVerdict verdict = ParseSave(save, scratch, formatVersion, extras, loadMode);
  // Every save carries the loaded-from-save flag, whether it is peeked at or loaded.
  scratch.system.loadedFromSave = 1;
  if (verdict != SaveVerdict::Good) {
    UseEnglishInterface = english;
    InterfaceLanguage = language;
  }
  // The file is moved aside and the program ends; the running game has not been touched.
  if (verdict == SaveVerdict::Altered) HandleDamagedDataFile(path);
  if (verdict == SaveVerdict::Damaged) {
    MoveAside(path, ".broken");
    ShowDataErrorWindow(MessageCatalog(L"セーブデータが破損しています、.brokenファイルに置き換えました"), path, "");
    return false;
  }
  if (verdict != SaveVerdict::Good) return false;

  if (loadMode) {
    RestoreLiveGame(scratch, extras, formatVersion);
    // The variant database has been fitted to the game's definitions: it holds no type only in a
    // game that defines none. Such a game is the save's now all the same; the load is reported
    // as not done, and the save cache stays.
    if (VariantDB.types.empty()) {
      ShowDataErrorWindow(MessageCatalog(L"可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"), FormatErrorLocation(), "");
      return false;
    }
    bundle.GameStateBundle_Clear();
    LiveSystemState().lastSaveSlot = slot;
    return true;
  }

  GameState& entry = bundle.Entry(path);
  entry = std::move(scratch);
  bundle.knownValid[path] = true;
  if (replayMode) {
    LinkedRunState().Scene = 0;
    ReplayRunning = 1;
    ReplayEnded = 0;
    LiveInputReplay() = entry.keyInput;
  }
  return true;
}

void SetSaveFilePlatform(SaveFilePlatform platform) {
  const SaveFilePlatform fallback = DefaultPlatform();
  SaveFilePlatform& current = Platform();
  current.timeSeconds = platform.timeSeconds ? std::move(platform.timeSeconds) : fallback.timeSeconds;
  current.freeBytes = platform.freeBytes ? std::move(platform.freeBytes) : fallback.freeBytes;
  current.write = platform.write ? std::move(platform.write) : fallback.write;
  current.replace = platform.replace ? std::move(platform.replace) : fallback.replace;
  current.rename = platform.rename ? std::move(platform.rename) : fallback.rename;
}
