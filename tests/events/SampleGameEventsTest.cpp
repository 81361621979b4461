/*
 * Plays the events of the sample game in sample/Data with the real loaders, a software screen and
 * the font module. The fixture redirects the global data folders and restores them afterwards,
 * while LoadGame brings databases, common events and variables to a fresh start, with the common
 * events precompiled on request. One test compares the automatic event's outcome in plain and
 * precompiled form; the others start single map events and feed them text and keys. The tests act
 * as the frame loop themselves, so a direct call of Run is preceded by zeroing FrameCommandCount.
 */
#include <windows.h>

#include <filesystem>

#include "tests/SampleDataFolder.h"

#include "EventTestSupport.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdInput.h"
#include "Source/Library/Main/VdInputString.h"
#include "game/display/SoundManager.h"
#include "game/data/MapData.h"
#include "game/shell/GameInput.h"

namespace ev {
namespace VD_UNITY_ID {

// IDs of the variables in which the sample's own events keep their results: the finished mark and
// the counts of passed and failed checks.
constexpr int32_t Done = 2000000, Passed = 2000090, Failed = 2000091;

// Tests call LoadGame first and then check HasFatalFailure, because an assertion that fails in the
// helper returns from the helper alone.
class SampleGameEventsTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedFolder = DataFolderName;
    savedPath = DataFolderPath;
    folder = SampleDataFolder();
    ASSERT_FALSE(folder.empty()) << "sample/Data not found above the test program";
    DataFolderName = folder;
    DataFolderPath = folder;
    // The game folder holds the data folder: sound files are read only from inside it.
    savedExe = ExeFolder;
    // Relies on folder ending in a separator: "x/Data/" becomes "x/Data/../", which is x.
    ExeFolder = folder + "../";
    // Collects the texts instead of opening a dialog that would block the test, and answers 1, the
    // value of IDOK.
    SetDataMessageBox([this](const std::wstring& text, const std::wstring&, unsigned) {
      boxes.push_back(text);
      return 1;
    });
    // The pictures the events show load into a software screen.
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(640, 480, 32), 0);
    // The greeting's font is made as the message opens.
    VaDed::Font_InitModule();
  }
  // Undoes SetUp from the inside out: pictures go while the screen they were loaded into is still
  // running, then the font module, then the screen. The message box hook captures this fixture and
  // must be removed before the fixture is destroyed.
  void TearDown() override {
    PictureList_Clear(LivePictures, true);
    VaDed::Font_TerminateModule();
    VaDed::Gfx_EndSoftwareForTesting();
    SetDataMessageBox(nullptr);
    DataFolderName = savedFolder;
    DataFolderPath = savedPath;
    ExeFolder = savedExe;
    EventTest::TearDown();
  }

  // The game as the title reset leaves it.
  void LoadGame(bool precompiled) {
    // The databases come first because the sound limits below are computed from their entry
    // counts; a type with 30 entries would give a limit of 20.
    LoadDatabases(false);
    SetupDatabaseAliases();
    ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
    ASSERT_EQ(CommonEventList.size(), 5u) << "sample/Data written by tools/make-sample-game.py";
    LiveVariableStore().Reset();
    // As the title reset leaves them: the sound lists end with their file slots.
    for (int kind = 0; kind < 3; ++kind) run.SoundIdLimits[static_cast<size_t>(kind)] = SystemDB.GetDataCount(kind + 1) - 10;
    TheSoundManager = SoundManager();
    if (precompiled) PrecompileCommonEvents();
    // Drops reports made while loading, so a later errors.empty() speaks for the events alone.
    errors.clear();
  }

  std::string folder, savedFolder, savedPath, savedExe;
  std::vector<std::wstring> boxes;
};

TEST_F(SampleGameEventsTest, TheSelfCheckPassesPlainAndPrecompiled) {
  std::vector<Snapshot> ends;
  for (bool precompiled : {false, true}) {
    SCOPED_TRACE(precompiled);
    LoadGame(precompiled);
    if (HasFatalFailure()) return;
    // Confirms that the two passes really differ: the list has rewritten commands in the second
    // pass and none in the first.
    EXPECT_EQ(RewrittenCommands(CommonEventList[3].commands) > 0, precompiled);
    EventInterpreter main;
    main.Reset(true);
    ASSERT_EQ(main.autoCommonEvents.size(), 1u);
    // The same seed in both passes gives the same random draws, without which the final snapshots
    // could differ.
    GameRandom(GameRandomSeed, 99);
    FrameCommandCount = 0;
    main.Run();
    // Failed at 0 would also hold if the event had stopped early, so the number passed and the
    // finished mark are checked as well.
    EXPECT_EQ(Get(Passed), 15);
    EXPECT_EQ(Get(Failed), 0);
    EXPECT_EQ(Get(Done), 1);
    // Picture 1 stands transparent on its four corners, for the test-play list to outline; the
    // title's pictures follow it.
    const ::Picture* picture = FindPicture(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->fourCorner);
    EXPECT_EQ(picture->cornerX[1], 420) << "top right";
    EXPECT_EQ(picture->cornerY[2], 220) << "bottom left";
    EXPECT_EQ(picture->opacity, 0);
    std::vector<int32_t> numbers;
    for (const ::Picture& p : LivePictures.pictures)
      if (!p.erased) numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 10, 20, 30, 40}));
    EXPECT_EQ(FindPicture(20)->cutOn, 1) << "the logo is cut from its sheet";
    EXPECT_EQ(FindPicture(40)->text.sourceText, "サンプルクエスト");
    // Then the greeting waits in the message window's slot.
    for (int frame = 0; frame < 10 && !main.waitMessage; ++frame) {
      FrameCommandCount = 0;
      main.Run();
    }
    EXPECT_TRUE(main.waitMessage);
    EXPECT_NE(LinkedRunState().Windows.messageText.find("ようこそ"), std::string::npos);
    EXPECT_EQ(LinkedRunState().Windows.messageText.find("\\"), std::string::npos) << "escapes expanded";
    EXPECT_TRUE(errors.empty());
    // Empties the message window's slot, so the second pass cannot find the greeting left by the
    // first.
    LinkedRunState().Windows = MessageHandOver();
    ends.push_back(TakeSnapshot());
  }
  // Both entries exist here, since a fatal failure in either pass has already left the test.
  EXPECT_TRUE(ends[0] == ends[1]);
}

TEST_F(SampleGameEventsTest, TheMapEventsCountLoopAndJump) {
  LoadGame(true);
  if (HasFatalFailure()) return;
  MapData field, house;
  ASSERT_TRUE(LoadMapFile(field, "MapData/Field.mps"));
  ASSERT_TRUE(LoadMapFile(house, "MapData/House.mps"));
  // FindEvent turns an event ID into an index into events; a negative result means the ID is not
  // on the map, hence the checks before indexing.
  const int counter = field.FindEvent(3), shelf = house.FindEvent(2);
  ASSERT_GE(counter, 0);
  ASSERT_GE(shelf, 0);

  TheMapObject.currentMap = 0;
  // The map's list stays plain, as precompiling covered the common events alone, so its call of a
  // common event crosses from plain to precompiled commands. The interpreter gets a pointer to the
  // list, and field has to outlive the run.
  interpreter.Start(&field.events[static_cast<size_t>(counter)].pages[0].commands, 0, 3, -1);
  ASSERT_EQ(RunFrames(interpreter, 5), 1);
  VariableStore& store = LiveVariableStore();
  // These IDs belong to event 3 (1000000 + 3 * 10 + slot) and are read while currentMap is still
  // 0.
  EXPECT_EQ(store.ReadVariable(1000030), 3);
  EXPECT_EQ(store.ReadVariable(1000031), 1);
  EXPECT_EQ(store.ReadVariable(1000032), 6) << "doubled by a common event";

  TheMapObject.currentMap = 1;
  interpreter.Start(&house.events[static_cast<size_t>(shelf)].pages[0].commands, 1, 2, -1);
  ASSERT_EQ(RunFrames(interpreter, 5), 1);
  EXPECT_EQ(Get(2000020), 1 + 3);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(boxes.empty());
}

// The signpost's text box and the stone's key wait, from their own commands on (the messages
// around them belong to the message window).
TEST_F(SampleGameEventsTest, TheSignpostTakesANameAndTheStoneAFreshKey) {
  LoadGame(true);
  if (HasFatalFailure()) return;
  MapData field;
  ASSERT_TRUE(LoadMapFile(field, "MapData/Field.mps"));
  const int signpost = field.FindEvent(5), stone = field.FindEvent(7);
  ASSERT_GE(signpost, 0);
  ASSERT_GE(stone, 0);
  // Starts the event, then moves the program counter to the first command with the given code, so
  // the messages before it never run. The final check catches a list without that code.
  auto startAt = [&](int event, int32_t code) {
    const std::vector<EventCommand>& commands = field.events[static_cast<size_t>(event)].pages[0].commands;
    interpreter.Start(&commands, 0, field.events[static_cast<size_t>(event)].id, -1);
    while (interpreter.programCounter < static_cast<int32_t>(commands.size()) &&
           commands[static_cast<size_t>(interpreter.programCounter)].Code() != code)
      ++interpreter.programCounter;
    ASSERT_LT(interpreter.programCounter, static_cast<int32_t>(commands.size()));
  };
  VaDed::Input_SetUseDirectInput(0);
  TheMapObject.currentMap = 0;
  TextInputOpen = 0;
  startAt(signpost, 122);
  FrameCommandCount = 0;
  // The first Run opens the text box and waits. The characters are queued after that, and the
  // carriage return ends the entry when KeyInput_Process handles them, so the next Run can store
  // the name.
  interpreter.Run();
  ASSERT_NE(interpreter.textInputBox, 0);
  for (wchar_t c : std::wstring(L"Ann\r")) VaDed::KeyInput_StockChar(static_cast<uint16_t>(c));
  VaDed::KeyInput_Process();
  FrameCommandCount = 0;
  interpreter.Run();
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(3000001), "Ann");

  // A held key (A) does not end the wait; Z pressed afterwards does.
  GameInput& in = TheGameInput;
  in = GameInput();
  startAt(stone, 123);
  in.keys[0x1E] = 1;
  for (int frame = 0; frame < 3; ++frame) {
    // Copying the current keys to the previous ones before Run makes A look held from the first
    // frame on, not newly pressed.
    std::copy(std::begin(in.keys), std::end(in.keys), std::begin(in.keysPrevious));
    FrameCommandCount = 0;
    interpreter.Run();
  }
  EXPECT_EQ(Get(2000050), 0);
  // No copy follows this, so Z is down now and up in keysPrevious, which makes it a fresh press.
  // The stored 144 is 100 + 44, 44 being 0x2C.
  in.keys[0x2C] = 1;
  FrameCommandCount = 0;
  interpreter.Run();
  EXPECT_EQ(Get(2000050), 144);
  in = GameInput();
  VaDed::KeyInput_EndAll();
}

}  // namespace
}  // namespace ev
