/*
 * Stands in for the sound library so the manager can run without audio: each replaced operation
 * writes a line of text to one log, and most also update maps keyed by handle that tests read or
 * change. The fixture saves the globals, points them at a scratch folder and an empty System DB,
 * then installs the fake before it sizes the manager's slots. Teardown undoes this, since the
 * installed callbacks point into the fixture.
 */
#include "SoundTestSupport.h"

#include <windows.h>

#include <fstream>

#include "game/display/MidiPlayer.h"

void FakeSound::Install() {
  SoundOperations& o = SoundOps();
  auto log = [this](std::string text) { calls.push_back(std::move(text)); };
  auto n = [](int64_t v) { return std::to_string(v); };
  o.loadFromImage = [=, this](const void*, int64_t size, int count, int partner) {
    // Counted before the failure check, so a failed load raises the count but leaves no "load"
    // line.
    ++loads;
    if (failLoads) return -1;
    log("load " + n(size) + " " + n(count) + " " + n(partner));
    // Loads and duplicates draw from this one counter, so no two share a handle and none is 0,
    // which tests read as an empty slot.
    return nextHandle++;
  };
  o.setHoldMode = [=](int mode) { log("hold " + n(mode)); return 0; };
  o.setIgnoreLoopArea = [=](int flag) { log("ignoreloop " + n(flag)); return 0; };
  o.getFrequency = [](int) { return 44100; };
  o.setFrequency = [=, this](int hz, int h) { frequency[h] = hz; log("frequency " + n(hz) + " h" + n(h)); return 0; };
  o.setVolume = [=, this](int v, int h) { volume[h] = v; log("volume " + n(v) + " h" + n(h)); return 0; };
  o.play = [=, this](int h, int type, int restart) {
    playing[h] = 1;
    log("play h" + n(h) + " " + n(type) + " " + n(restart));
    return 0;
  };
  o.stop = [=, this](int h) { playing[h] = 0; log("stop h" + n(h)); return 0; };
  // Gives -1 for a handle never played or already deleted, 0 once stopped, 1 while playing.
  // Nothing ends by itself: a test sets the entry to 0 to finish a sound.
  o.isPlaying = [this](int h) {
    auto it = playing.find(h);
    return it == playing.end() ? -1 : it->second;
  };
  o.setCurrentTime = [=, this](int64_t ms, int h) { position[h] = ms; log("position " + n(ms) + " h" + n(h)); return 0; };
  o.getCurrentTime = [this](int h) { return position[h]; };
  o.getTotalTime = [](int) { return int64_t{90000}; };
  o.setLoopPointTime = [=, this](int64_t ms, int h) { loopPointMs[h] = ms; log("looptime " + n(ms) + " h" + n(h)); return 0; };
  o.setLoopPointSample = [=, this](int64_t s, int h) { loopPointSample[h] = s; log("loopsample " + n(s) + " h" + n(h)); return 0; };
  o.setLoopEndSample = [=, this](int64_t s, int h) { loopEnd[h] = s; log("loopend " + n(s) + " h" + n(h)); return 0; };
  o.duplicate = [=, this](int h, int count) {
    log("duplicate h" + n(h) + " " + n(count));
    return failDuplicates ? -1 : nextHandle++;
  };
  // Only the playing state goes; the last volume stays readable, so a test can check that a sound
  // was silenced before its unloading.
  o.deleteHandle = [=, this](int h) {
    deleted.push_back(h);
    playing.erase(h);
    log("delete h" + n(h));
    return 0;
  };
  o.deleteAll = [=] { log("deleteall"); return 0; };
  o.wait = [=](int ms) { log("wait " + n(ms)); };
}

std::vector<std::string> FakeSound::Calls(const std::string& prefix) const {
  std::vector<std::string> found;
  // Matches at position 0 only, so "delete" finds "delete h1001" and also "deleteall".
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

void SoundManagerTest::SetUp() {
  savedSystemDB = SystemDB;
  savedExe = ExeFolder;
  savedName = DataFolderName;
  savedPath = DataFolderPath;
  savedSetting = SEandBGM;
  savedDivider = FrameDivisor;
  savedVersion = GameBasicData.numbers[NumberVersion];
  GameBasicData.numbers[NumberVersion] = 300;
  savedInterface = InterfaceLanguage;
  InterfaceLanguage = 0;
  SEandBGM = 3;
  FrameDivisor = 1;
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A folder of this process's own: runs side by side never share a scratch file.
  folder = std::filesystem::temp_directory_path() / ("vd_sound_" + std::to_string(GetCurrentProcessId())) / test;
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Data");
  ExeFolder = folder.generic_string() + "/";
  DataFolderName = "Data/";
  DataFolderPath = ExeFolder + DataFolderName;
  SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
    errors.push_back({a, b, c});
  });
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.types.resize(4);
  // Must come before the SetList calls, which write their limits into this run state.
  LinkedRunState() = RunState();
  LiveSystemState() = SystemState();
  for (int kind = 0; kind < 3; ++kind) SetList(kind, {});
  fake.Install();
  TheSoundManager = SoundManager();
  TheSoundManager.SizeSlots();
  fake.calls.clear();
}

void SoundManagerTest::TearDown() {
  // Replaced while the fake is still installed, so any sound call this causes stays out of the
  // real library.
  TheSoundManager = SoundManager();
  SoundOps() = LibrarySoundOperations();
  SetDataErrorWindow(nullptr);
  SystemDB = savedSystemDB;
  ExeFolder = savedExe;
  DataFolderName = savedName;
  DataFolderPath = savedPath;
  SEandBGM = savedSetting;
  InterfaceLanguage = savedInterface;
  FrameDivisor = savedDivider;
  GameBasicData.numbers[NumberVersion] = savedVersion;
  // Taking an error code keeps a failed deletion from throwing out of the teardown.
  std::error_code ignored;
  // The parent holds what a test put beside its data folder, as the escaping names need.
  std::filesystem::remove_all(folder.parent_path(), ignored);
}

void SoundManagerTest::SetList(int kind, const std::vector<SoundRow>& rows, int slots) {
  DatabaseTypeTable& type = SystemDB.types[static_cast<size_t>(kind + 1)];
  type.valueCodes = {2000, 1000, 1001, 1002};
  type.entries.clear();
  for (const SoundRow& row : rows) type.entries.push_back({{row.volume, row.tempo, row.loop}, {row.name}});
  for (int i = 0; i < slots; ++i) type.entries.push_back({{0, 0, 0}, {std::string()}});
  const int count = static_cast<int>(type.entries.size());
  // Three rows and ten slots make 13 entries and a limit of 3, the id of the first file slot. Only
  // a list without any entries gets -11.
  LinkedRunState().SoundIdLimits[static_cast<size_t>(kind)] = count > 0 ? count - 10 : -11;
}

void SoundManagerTest::WriteDataFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = folder / "Data" / std::filesystem::u8path(name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The fake load ignores the bytes it is given, so the text need not be playable audio.
std::string SoundManagerTest::OggWithTags(const std::string& tags) { return "OggS....vorbis" + tags + "....."; }
