/*
 * Drives MIDI background music through the sound manager and checks which calls reach the MIDI
 * library. The fixture hands the library a log path through an environment variable, loads it and
 * fills sound list 0 with five songs. A test then requests songs or changes volumes and compares
 * the logged lines. Reading the log also deletes it, so a look covers just the calls since the
 * last one, and a bare read discards calls a test has no interest in.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "SoundTestSupport.h"
#include "game/display/MidiPlayer.h"
#include "game/data/SystemVariables.h"

namespace VD_UNITY_ID {

// The logging MIDI library built beside the tests, loaded from its own folder.
std::wstring TestLibraryFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // The + 1 keeps the separator at the end of the folder. With no separator at all, npos + 1 wraps
  // to 0 and the whole name is erased.
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder + L"midi-library\\";
}

class MidiPlayerTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    logPath = (folder / "midi-calls.txt").string();
    // Set before the library loads, so the path is in place from its first call on.
    SetEnvironmentVariableA("MIDI_CALL_LOG", logPath.c_str());
    ASSERT_TRUE(LoadMidiLibrary(TestLibraryFolder()));
    // Of the three numbers after a name, the second is the tempo in percent and the third the key
    // shift. The start test below expects 120 to become 1.20, a tempo of 0 to play as 1.00, and
    // shifts of 30 and -30 to be cut to 24 and -24.
    SetList(0, {{"town.mid", 0, 0, 0}, {"town.mid.bak", 0, 0, 0}, {"town.midi", 80, 120, 30}, {"field.ogg", 0, 0, 0},
                {"cave.mid", 0, 0, -30}});
    for (const char* name : {"town.mid", "town.mid.bak", "town.midi", "cave.mid"}) WriteDataFile(name, "MThd....");
    WriteDataFile("field.ogg", "RIFF");
  }
  void TearDown() override {
    UnloadMidiLibrary();
    SetEnvironmentVariableA("MIDI_CALL_LOG", nullptr);
    SoundManagerTest::TearDown();
  }
  // The calls logged since the last look, one per line.
  std::vector<std::string> Log() {
    std::ifstream file(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // Windows refuses to delete a file this stream still holds open, so it is closed first. A
    // missing log simply reads as no lines.
    file.close();
    std::remove(logPath.c_str());
    return lines;
  }
  std::string logPath;
};

TEST_F(MidiPlayerTest, TheLoaderFindsEveryEntryPointAndOpensTheDeviceWithoutAWindow) {
  for (int i = 0; i < MidiEntryCount; ++i) EXPECT_NE(MidiLibrary.entries[i], nullptr) << MidiEntryNames[i];
  // The window handle 0x1234 goes in, yet the log must show 0 in its place.
  EXPECT_EQ(CallMidiOpenDevice(-1100, reinterpret_cast<HWND>(0x1234)), 0);
  CallMidiClearList();
  EXPECT_EQ(Log(), (std::vector<std::string>{"GGS4OpenDevice(-1100, 0)", "GGS4ClearList()"}));
  // TearDown unloads once more after this, so unloading has to bear having nothing loaded.
  UnloadMidiLibrary();
  EXPECT_EQ(CallMidiOpenDevice(-1), 15) << "without the library";
  EXPECT_FALSE(LoadMidiLibrary(TestLibraryFolder() + L"none\\"));
}

TEST_F(MidiPlayerTest, OnlyNamesEndingInTheExtensionGoToTheLibrary) {
  Manager().PrepareSoundLists();
  // The last number is the song id plus one: ids 0, 2 and 4 arrive as 1, 3 and 5. The 8 is the
  // length of the file's bytes.
  EXPECT_EQ(Log(), (std::vector<std::string>{"GGS4AddListFromMemory(MThd, 8, 1, 1)", "GGS4AddListFromMemory(MThd, 8, 1, 3)",
                                              "GGS4AddListFromMemory(MThd, 8, 1, 5)"}));
  const std::vector<int32_t> flags(Manager().bgmMidiFlags.begin(), Manager().bgmMidiFlags.begin() + 5);
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 1, 0, 1}));
  EXPECT_TRUE(Manager().listsPrepared);
  EXPECT_FALSE(Manager().LoadSoundFile(0, 0)) << "a MIDI BGM never loads as digital sound";
  EXPECT_EQ(fake.loads, 0);
}

TEST_F(MidiPlayerTest, AMissingMidiFileIsReportedAndLaterRequestsDoNothing) {
  // The first play reads the songs, not SetUp, so removing the file here is early enough.
  std::filesystem::remove(folder / "Data" / "town.mid");
  PlayGameSound(0, 0, 0, 0, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "MIDI読み込みエラー");
  EXPECT_EQ(errors[0][1], "[初期化]MIDIファイル Type1-0:town.mid が見つかりません\n");
  EXPECT_EQ(Manager().bgmMidiFlags[0], -1);
  // Drops what the first request logged, so the next look shows the second request alone.
  Log();
  PlayGameSound(0, 0, 0, 0, 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(MidiPlayerTest, AMidiBgmStartsSilentAtItsTempoAndKeyShiftAndFadesIn) {
  struct Case {
    int id;
    std::string play, tempo;
  } cases[] = {{0, "GGS4Play(1, 1, 0, 0, 0)", "GGS4SetMasterTempo(1.00)"},
               {2, "GGS4Play(1, 3, 0, 0, 24)", "GGS4SetMasterTempo(1.20)"},
               {4, "GGS4Play(1, 5, 0, 0, -24)", "GGS4SetMasterTempo(1.00)"}};
  for (const Case& c : cases) {
    // A fresh manager and system state make each round a first start, with no earlier song still
    // playing.
    TheSoundManager = SoundManager();
    LiveSystemState() = SystemState();
    PlayGameSound(0, c.id, 0, 0, 0);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    // Preparing the lists logs calls of its own first, so only the last three are compared.
    const std::vector<std::string> start(log.end() - 3, log.end());
    EXPECT_EQ(start, (std::vector<std::string>{"GGS4SetMasterVolume(-127)", c.tempo, c.play})) << c.id;
    EXPECT_EQ(Manager().currentBgm, 0);
    EXPECT_TRUE(Manager().currentBgmIsMidi);
  }
  Update(2);
  // At version 300: silence is -110 x 1.27 = -139, lifted to -125; volume 100 is -10 x 1.27, cut to -12.
  EXPECT_EQ(Log(), (std::vector<std::string>{"GGS4SetMasterVolume(-125)", "GGS4SetMasterVolume(-12)"}));
}

TEST_F(MidiPlayerTest, AMidiBgmAtVolumeZeroPausesAndRestartsWhenTheVolumeRises) {
  LiveSystemState().bgmMasterVolume = 0;
  PlayGameSound(0, 0, 0, 0, 0);
  std::vector<std::string> log = Log();
  EXPECT_EQ(log.back(), "GGS4Pause()");
  Update(3);
  for (const std::string& call : Log()) EXPECT_NE(call, "GGS4Pause()") << "paused once";
  LiveSystemState().bgmMasterVolume = 100;
  SetBackgroundMasterVolume(0, 100);
  Update();
  // The music resumes directly at its full level of -12, without the -125 step of a fade-in.
  EXPECT_EQ(Log(), (std::vector<std::string>{"GGS4Restart()", "GGS4SetMasterVolume(-12)"}));
  EXPECT_FALSE(LinkedRunState().MidiPausedSilent);
}

TEST_F(MidiPlayerTest, ADigitalBgmAfterAMidiOneStopsTheLibraryAndTheVariablesReadIt) {
  PlayGameSound(0, 0, 0, 0, 0);
  EXPECT_EQ(BackgroundPosition(0), 12345);
  EXPECT_EQ(BackgroundLength(0), 67890);
  SetBgmTempo(150);
  Log();
  // The second request names the song already playing, at position 7000. It must end in a stop and
  // a new play from there, with key shift 0 where a first start sends 24.
  PlayGameSound(0, 2, 0, 7000, 0);
  PlayGameSound(0, 2, 0, 7000, 0);
  const std::vector<std::string> jump = Log();
  ASSERT_GE(jump.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(jump.end() - 2, jump.end()),
            (std::vector<std::string>{"GGS4Stop(0)", "GGS4Play(1, 3, 7000, 0, 0)"}));
  PlayGameSound(0, 3, 10, 0, 0);
  PlayGameSound(0, 1, 10, 0, 0);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "GGS4Stop(0)"), log.end());
  EXPECT_EQ(fake.Calls("wait 1").size(), 1u) << "the MIDI fade-out is cut short once";
}

// System variable 96 hands the MIDI music its value / 100 as the library's volume.
TEST_F(MidiPlayerTest, SystemVariable96GivesTheMidiMusicAVolume) {
  PlayGameSound(0, 0, 0, 0, 0);
  ASSERT_TRUE(Manager().currentBgmIsMidi);
  Log();
  WriteSystemVariable(LiveSystemState(), 96, 80);
  // Integer division cuts toward zero: 80 / 100 gives 0 and -250 / 100 gives -2, not -3.
  WriteSystemVariable(LiveSystemState(), 96, -250);
  EXPECT_EQ(Log(), (std::vector<std::string>{"GGS4SetMasterVolume(0)", "GGS4SetMasterVolume(-2)"}));
}

}  // namespace
