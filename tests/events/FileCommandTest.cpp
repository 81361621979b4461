// The event commands that reach files: string operations on files and folders, CSV, save slots,
// copies and folders, run in a scratch game folder; every hostile name must leave the disk as it
// was.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "EventTestSupport.h"
#include "ScratchFolder.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/display/TextEscape.h"
#include "game/events/ExtendedSystemCommand.h"
#include "game/events/NetDownload.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace ev {
namespace VD_UNITY_ID {

namespace fs = std::filesystem;

Command StringOp(int32_t target, int32_t word, const std::string& text, int32_t operand = 0, std::vector<int32_t> more = {},
                 std::string second = "") {
  std::vector<int32_t> ints{122, target, word, operand};
  ints.insert(ints.end(), more.begin(), more.end());
  std::vector<std::string> texts{text};
  if (!second.empty()) texts.push_back(second);
  return Command(ints, 0, texts);
}
int32_t Op(int32_t operation, int32_t source = 0) { return operation << 8 | source; }

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileCommandTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    scratch.Enter("game");
    root = scratch.Root();
    // The game's folder is the executable's, as the shell sets it at start.
    savedExe = ExeFolder;
    ExeFolder = fs::current_path().generic_string() + "/";
  }
  void TearDown() override {
    ExeFolder = savedExe;
    scratch.Leave();
    EventTest::TearDown();
  }

  // Loading the program sizes the store afresh: the strings set before are put back after it.
  void Run(std::vector<Command> program) {
    std::vector<std::string> kept = LiveVariableStore().stringVariables;
    LoadCommonEvents({Event(std::move(program), "program")});
    std::vector<std::string>& strings = LiveVariableStore().stringVariables;
    if (strings.size() < kept.size()) strings.resize(kept.size());
    std::copy(kept.begin(), kept.end(), strings.begin());
    ASSERT_GT(RunCommon(0), 0);
  }
  std::string Str(int32_t id) { return LiveVariableStore().ReadStringVariable(id); }
  void PutStr(int32_t id, const std::string& text) { LiveVariableStore().WriteStringVariable(id, nullptr, text); }

  // Every file and folder below the scratch root (the game folder and the folder around it).
  std::vector<std::string> Entries() {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) all.push_back(entry.path().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  ScratchFolder scratch;
  fs::path root;
  std::string savedExe;
};

TEST_F(FileCommandTest, StringOperationsComputeTheirResults) {
  struct Case {
    const char* what;
    int32_t word;
    std::string current, source, second, expected;
  };
  const Case cases[] = {
      {"set", Op(0), "old", "abc", "", "abc"},
      {"append", Op(1), "x", "abc", "", "xabc"},
      {"first line", Op(2), "", "a\r\nb", "", "a"},
      {"first line of one line", Op(2), "", "ab", "", "ab"},
      {"remove", Op(8), "a-b-c", "-", "", "abc"},
      {"remove nothing", Op(8), "a-b", "", "", "a-b"},
      {"replace", Op(9), "a-b-c", "-", "+", "a+b+c"},
      {"replace empty search", Op(9), "a-b", "", "+", "a-b"},
      {"before", Op(10), "key=val", "=", "", "key"},
      {"after", Op(11), "key=val", "=", "", "val"},
      {"before missing", Op(10), "key", "=", "", "<<NotFound>>"},
      {"after missing", Op(11), "key", "=", "", "<<NotFound>>"},
      {"unknown keyword reads a file", Op(5), "", "<<NO_SUCH_WORD>>", "", "<NoFile>"},
      {"missing file", Op(5), "", "none.txt", "", "<NoFile>"},
      {"file exists", Op(5), "", "<<GET_FILE_EXIST>>none.txt", "", "0"},
      {"tile name outside", Op(5), "", "<<GET_TILE_FILENAME>>32", "", "<<NotFound>>"},
      {"plain 12", Op(12), "old", "abc", "", "abc"},
      {"append 15", Op(15), "x", "abc", "", "xabc"},
  };
  for (const Case& c : cases) {
    PutStr(Text(0), c.current);
    Run({StringOp(Text(0), c.word, c.source, 0, {}, c.second)});
    EXPECT_EQ(Str(Text(0)), c.expected) << c.what;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileCommandTest, SpecialValuesAnswerFromTheMapAndTheGame) {
  TheMapObject.events.resize(3);
  const std::pair<int32_t, const char*> events[] = {{5, "Door"}, {7, "Chest"}, {7, "Twin"}};
  for (size_t i = 0; i < 3; ++i) {
    TheMapObject.events[i].data.id = events[i].first;
    TheMapObject.events[i].data.name = events[i].second;
    TheMapObject.eventNames[events[i].second] = events[i].first;
  }
  TheMapObject.events[0].graphicName = "Door.png";
  TheMapObject.events[0].overlays = {"Glow.png"};
  TheMapObject.events[1].tileGraphic = 3;
  TheMapObject.tileSet.imageNames[2] = "Tiles2.png";
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"<<GET_MAPEVENT_ID_FROM_NAME>>Chest", "7"}, {"<<GET_MAPEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>7", "Twin"},   {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>0", "Door.png\nGlow.png"}, {"<<GET_MAPEV_FILENAME>>1", "<TILE>35"},
      {"<<GET_MAPEV_FILENAME>>3", "<<NotFound>>"},  {"<<GET_TILE_FILENAME>>2", "Tiles2.png"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>program", "0"}, {"<<GET_FILENAME_FROM_PICTURE>>4", "<<NotFound>>"},
      {"<<GET_STRING_WIDTH_COUNT>>ab\xE3\x81\x82\\n", "6"}, {"<<GET_SOUNDTIME>>none.wav", "-1"},
      // The shadow escape is a code by the time the width is counted, and takes no room.
      {"<<GET_STRING_WIDTH_COUNT>>ab\\sh+", "2"},
  };
  for (const Case& c : cases) {
    CommonEventNameIndex = {{"program", 0}};
    Run({StringOp(Text(0), Op(5), c.text)});
    EXPECT_EQ(Str(Text(0)), c.expected) << c.text;
  }
  TheMapObject.events.clear();
  TheMapObject.eventNames.clear();
  CommonEventNameIndex.clear();
}

TEST_F(FileCommandTest, CutsWriteTheRestBackToTheSourceVariable) {
  struct Case {
    const char* what;
    int32_t word;
    std::string source, taken, rest;
  };
  const Case cases[] = {
      {"last character", Op(1, 1) | 1 << 18, "ab\xE3\x81\x82", "\xE3\x81\x82", "ab"},
      {"first character", Op(4, 1), "\xE3\x81\x82" "bc", "\xE3\x81\x82", "bc"},
      {"first line", Op(3, 1), "l1\nl2\nl3", "l1", "l2\nl3"},
      {"first line without break", Op(3, 1), "only", "only", ""},
  };
  for (const Case& c : cases) {
    PutStr(Text(1), c.source);
    Run({StringOp(Text(0), c.word, "", Text(1))});
    EXPECT_EQ(Str(Text(0)), c.taken) << c.what;
    EXPECT_EQ(Str(Text(1)), c.rest) << c.what;
  }
}

TEST_F(FileCommandTest, ANumberTargetTakesTheLeadingNumber) {
  Run({StringOp(Normal(1), Op(0), "12ab"), StringOp(Normal(2), Op(0), "ab")});
  EXPECT_EQ(Get(Normal(1)), 12);
  EXPECT_EQ(Get(Normal(2)), 0);
}

TEST_F(FileCommandTest, TextOutputWritesLineEndsAndTheMarkAndReadsBack) {
  PutStr(Text(0), "x\ny");
  Run({StringOp(Text(0), Op(6), "out/t.txt", 0, {1}), StringOp(Text(1), Op(5), "out/t.txt"),
       StringOp(Text(2), Op(7), "out"), StringOp(Text(3), Op(14), "out/t.txt"),
       StringOp(Text(4), Op(5), "<<GET_FILE_EXIST>>out/t.txt")});
  EXPECT_EQ(FileBytes("out/t.txt"), "\xEF\xBB\xBFx\r\ny");
  EXPECT_EQ(Str(Text(0)), "x\ny") << "output leaves the target";
  EXPECT_EQ(Str(Text(1)), "x\ny") << "the text read is expanded, which drops carriage returns";
  EXPECT_EQ(Str(Text(2)), "t.txt");
  EXPECT_EQ(Str(Text(3)), "77u/eA0KeQ==");
  EXPECT_EQ(Str(Text(4)), "1");
  EXPECT_TRUE(errors.empty());
}

// The file holds the text as the game holds it: the control codes its escapes became stay as
// their bytes, and read back the text is the one that was written.
TEST_F(FileCommandTest, TextOutputWritesTheControlCodesTheTextHolds) {
  struct Case {
    std::string written, inFile;
  };
  const std::vector<Case> cases = {
      {"x\\\\y", "x\x01\x02\x01y"},
      {"\\q", "\x01\x02\x01q"},
      {"\\c[3]", "\x01\x06\x02\x0E\x0E\x11\x01"},
      {"<C>", "\x01\x02\x14"},
      {"\\img[p.png]", "\x01\x02\x17p.png]"},
      {"\\f[20]", "\x01\x05\x03\x0E\x22\x01"},
      {"\\-[2]", "\x01\x03\x07\x7A"},
      {"\\^", "\x01\x02\x10"},
  };
  for (const Case& c : cases) {
    Run({StringOp(Text(0), Op(0), "a" + c.written + "b"), StringOp(Text(0), Op(6), "out/e.txt"),
         StringOp(Text(1), Op(5), "out/e.txt")});
    ASSERT_EQ(Str(Text(0)), "a" + c.inFile + "b") << c.written;
    EXPECT_EQ(FileBytes("out/e.txt"), "a" + c.inFile + "b") << c.written;
    EXPECT_EQ(Str(Text(1)), Str(Text(0))) << c.written;
  }
  EXPECT_TRUE(errors.empty());
}

// A text that holds escapes as plain text (inserted by "\s[", which is not scanned again) has its
// alignment, image, ruby and shadow escapes made codes on the way out; the others stay as written.
// The file's name takes its codes back as escape text: a literal backslash is a folder separator.
TEST_F(FileCommandTest, TextOutputMakesTheSecondStageCodes) {
  PutStr(Text(0), "<R>\\sh+\\r[k,ruby]\\imgS[q.png]\\sh-<L><C>\\c[2]\\\\v");
  Run({StringOp(Text(0), Op(6), "out\\\\n.txt")});
  EXPECT_EQ(FileBytes("out/n.txt"),
            "\x01\x02\x15\x01\x02\x28\x01\x02\x09k,ruby]\x01\x02\x22q.png]\x01\x02\x29\x01\x02\x13\x01\x02\x14\\c[2]\\\\v");
  EXPECT_EQ(Str(Text(0)), "<R>\\sh+\\r[k,ruby]\\imgS[q.png]\\sh-<L><C>\\c[2]\\\\v") << "output leaves the target";
  EXPECT_TRUE(errors.empty());
}

// The folders of the name are made before the name is tested against the game's data files.
TEST_F(FileCommandTest, TextOutputRefusesTheDatabaseFilesInAnyLetterCase) {
  PutStr(Text(0), "data");
  Run({StringOp(Text(0), Op(6), "basicdata/new/x.dat"), StringOp(Text(0), Op(6), "BasicData/x.txt")});
  EXPECT_FALSE(fs::exists("basicdata/new/x.dat"));
  EXPECT_TRUE(fs::is_directory("basicdata/new"));
  EXPECT_TRUE(fs::exists("BasicData/x.txt"));
  EXPECT_EQ(errors.size(), 1u);
}

// An empty name is named as such in test play; in a game it fails where the file is made.
TEST_F(FileCommandTest, AnEmptyOutputNameIsReportedInEveryMode) {
  PutStr(Text(0), "data");
  Run({StringOp(Text(0), Op(6), "")});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"【テキスト出力】 ファイルを出力できませんでした。"));
  errors.clear();
  TestPlayMode = 1;
  Run({StringOp(Text(0), Op(6), "")});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"));
  EXPECT_EQ(Str(Text(0)), "data");
}

// Without the game folder's text a folder's path would start at the drive's root: the name
// itself is stored, and test play says why.
TEST_F(FileCommandTest, AFolderListWithoutTheGameFolderGivesTheName) {
  fs::create_directories("sub");
  std::ofstream("sub/a.txt") << "a";
  ExeFolder.clear();
  Run({StringOp(Text(0), Op(7), "sub")});
  EXPECT_EQ(Str(Text(0)), "sub");
  EXPECT_TRUE(errors.empty());
  TestPlayMode = 1;
  Run({StringOp(Text(0), Op(7), "sub")});
  EXPECT_EQ(Str(Text(0)), "sub");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"));
}

TEST_F(FileCommandTest, AMissingFolderIsReportedAndAnEmptyOneListsNothing) {
  fs::create_directories("empty");
  PutStr(Text(0), "old");
  PutStr(Text(1), "old");
  Run({StringOp(Text(0), Op(7), "empty"), StringOp(Text(1), Op(7), "missing")});
  EXPECT_EQ(Str(Text(0)), "");
  EXPECT_EQ(Str(Text(1)), "old");
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FileCommandTest, HostileNamesTouchNothingAndAreReported) {
  TestPlayMode = 1;
  std::ofstream(root / "game" / "src.txt") << "source";
  fs::create_directories("BasicData");
  std::ofstream("BasicData/Game.dat") << "game data";
  const std::vector<std::string> names{"..\\x", "C:\\x", "\\\\host\\share\\x", "\\\\.\\x", "CON", "a:b", "/x"};
  const std::vector<std::string> before = Entries();
  for (const std::string& name : names) {
    struct Use {
      const char* what;
      Command command;
    };
    PutStr(Text(0), "text");
    PutStr(Text(5), name);
    const Use uses[] = {
        {"text output", StringOp(Text(0), Op(6), name)},
        {"file read", StringOp(Text(1), Op(5), name)},
        {"Base64", StringOp(Text(1), Op(14), name)},
        {"CSV export", Command({251, 1, 0, 0, 0x1000 | 2 << 8, 3}, 0, {name})},
        {"make folder", Command({10001, 16}, 0, {name})},
        {"copy to", Command({10001, 18}, 0, {"src.txt>>" + name})},
        {"copy from", Command({10001, 18}, 0, {name + ">>copy.txt"})},
        {"save", Command({220, 0, Text(5)})},
        {"slot write", Command({222, 5, Text(5), 1})},
    };
    for (const Use& use : uses) {
      errors.clear();
      PutStr(Text(1), "unchanged");
      Run({use.command});
      EXPECT_FALSE(errors.empty()) << use.what << " " << name;
      EXPECT_EQ(Str(Text(1)), "unchanged") << use.what << " " << name;
      EXPECT_EQ(Entries(), before) << use.what << " " << name;
    }
  }
  // The game's own data is never a save or load file, a copy target or a text's file, nor is a
  // program or a library.
  errors.clear();
  PutStr(Text(5), "BasicData/Game.dat");
  PutStr(Text(0), "text");
  Run({Command({220, 1, Text(5)}), Command({220, 0, Text(5)}), Command({10001, 18}, 0, {"src.txt>>x.dll"}),
       Command({10001, 18}, 0, {"src.txt>>BasicData/Game.dat"}), Command({10001, 17}, 0, {"Game.exe"}),
       StringOp(Text(0), Op(6), "Game.exe"), StringOp(Text(0), Op(6), "lib.dll")});
  EXPECT_EQ(errors.size(), 7u);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(FileBytes("BasicData/Game.dat"), "game data");
}

// Every name that stays in the game folder works, whatever characters it holds, in a game as in
// test play; reads take any name without ":" or "..", and an empty folder name makes nothing.
TEST_F(FileCommandTest, NamesInsideTheGameFolderWorkAsWritten) {
  std::ofstream("notes%1.txt") << "noted";
  std::ofstream("a.txt") << "copied";
  fs::create_directories("BasicData");
  for (const int testPlay : {0, 1}) {
    SCOPED_TRACE(testPlay);
    TestPlayMode = testPlay;
    fs::remove("100%.txt");
    fs::remove("e.common");
    fs::remove("BasicData/New.txt");
    fs::remove("dir%x");
    Run({StringOp(Text(0), Op(5), "notes%1.txt"), StringOp(Text(1), Op(14), "notes%1.txt"),
         StringOp(Text(2), Op(5), "<<GET_FILE_EXIST>>notes%1.txt"), Command({10001, 18}, 0, {"a.txt>>100%.txt"}),
         Command({10001, 18}, 0, {"a.txt>>e.common"}), Command({10001, 18}, 0, {"a.txt>>BasicData/New.txt"}),
         Command({10001, 16}, 0, {"dir%x"}), Command({10001, 16}, 0, {""})});
    EXPECT_EQ(Str(Text(0)), "noted");
    EXPECT_EQ(Str(Text(1)), "bm90ZWQ=");
    EXPECT_EQ(Str(Text(2)), "1");
    EXPECT_EQ(FileBytes("100%.txt"), "copied");
    EXPECT_EQ(FileBytes("e.common"), "copied") << "a new event file beside the game's";
    EXPECT_EQ(FileBytes("BasicData/New.txt"), "copied");
    EXPECT_TRUE(fs::is_directory("dir%x"));
    EXPECT_TRUE(errors.empty());
  }
  // A read that climbs is refused without a word outside test play.
  TestPlayMode = 0;
  PutStr(Text(0), "unchanged");
  Run({StringOp(Text(0), Op(5), "../notes%1.txt"), StringOp(Text(0), Op(14), "x:y.txt")});
  EXPECT_EQ(Str(Text(0)), "unchanged");
  EXPECT_TRUE(errors.empty());
}

// The destination is deleted before the copy: a copy from a missing source leaves none, which
// a game can test for. A file copied onto itself stays.
TEST_F(FileCommandTest, CopyReplacesTheDestinationAndAMissingSourceLeavesNone) {
  std::ofstream("a.txt") << "new";
  std::ofstream("b.txt") << "old";
  Run({Command({10001, 18}, 0, {"a.txt>>b.txt"})});
  EXPECT_EQ(FileBytes("b.txt"), "new");
  Run({Command({10001, 18}, 0, {"a.txt>>a.txt"}), Command({10001, 18}, 0, {"A.TXT>>a.txt"})});
  EXPECT_EQ(FileBytes("a.txt"), "new");
  Run({Command({10001, 18}, 0, {"missing.txt>>b.txt"}), Command({10001, 18}, 0, {"a.txt b.txt"})});
  EXPECT_FALSE(fs::exists("b.txt"));
  EXPECT_EQ(FileBytes("a.txt"), "new");
  // An empty source is a missing one: the destination goes, and nothing takes its place. The
  // game's own data stays, with or without a source.
  std::ofstream("c.txt") << "old";
  fs::create_directories("BasicData");
  std::ofstream("BasicData/Game.dat") << "data";
  Run({Command({10001, 18}, 0, {">>c.txt"}), Command({10001, 18}, 0, {">>BasicData/Game.dat"}),
       Command({10001, 18}, 0, {"a.txt>>"})});
  EXPECT_FALSE(fs::exists("c.txt"));
  EXPECT_EQ(FileBytes("BasicData/Game.dat"), "data");
  EXPECT_EQ(FileBytes("a.txt"), "new");
  // Only the text without ">>" and the game's data file are reported; a copy that fails goes on
  // without a word.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], "[Copy Error] Not found \">>\"");
  EXPECT_EQ(errors[1][1], "BasicData/Game.dat");
}

TEST_F(FileCommandTest, ImageTileSettingsFillTheLists) {
  struct Case {
    std::string text;
    size_t size;
    int32_t index, x, y, frames, period;
  };
  const Case cases[] = {
      {"img=>3,10,20/4,6", 5, 4, 10, 20, 4, 6},
      {"img=>1,1,2", 5, 2, 1, 2, 1, 1},     // lists never shrink; no "/" gives 1 and 1
      {"img=>5", 7, 6, 5, 5, 1, 1},         // no "," reads the same text for slot, x and y
      {"img=>2,0,0/0,-3", 7, 3, 0, 0, 1, 1},  // counts below 1 become 1
  };
  SystemState& state = LiveSystemState();
  for (const Case& c : cases) {
    Run({Command({10001, 20}, 0, {c.text})});
    ASSERT_EQ(state.imageTileNames.size(), c.size) << c.text;
    EXPECT_EQ(state.imageTileX.size(), c.size);
    const auto i = static_cast<size_t>(c.index);
    EXPECT_EQ(state.imageTileNames[i], "img") << c.text;
    EXPECT_EQ(state.imageTileX[i], c.x) << c.text;
    EXPECT_EQ(state.imageTileY[i], c.y) << c.text;
    EXPECT_EQ(state.imageTileFrames[i], c.frames) << c.text;
    EXPECT_EQ(state.imageTilePeriods[i], c.period) << c.text;
  }
  run.TileSetRefreshRequested = 0;
  Run({Command({10001, 20}, 0, {"img=>0,1,1"}), Command({10001, 20}, 0, {"RESET "})});
  EXPECT_EQ(state.imageTileNames.size(), 7u) << "slot 0 stores nothing";
  EXPECT_EQ(run.TileSetRefreshRequested, 0);
  EXPECT_EQ(errors.size(), 1u);
  // Any slot stores, also past the last image the map draws (cell code 99,999 draws slot 100,031).
  Run({Command({10001, 20}, 0, {"last=>100031,1,1"}), Command({10001, 20}, 0, {"past=>200000,3,4/2,5"})});
  ASSERT_EQ(state.imageTileNames.size(), 200002u);
  for (const auto* list : {&state.imageTileX, &state.imageTileY, &state.imageTileFrames, &state.imageTilePeriods})
    EXPECT_EQ(list->size(), 200002u);
  EXPECT_EQ(state.imageTileNames[100032], "last");
  EXPECT_EQ(state.imageTileNames[200001], "past");
  EXPECT_EQ(state.imageTileY[200001], 4);
  EXPECT_EQ(state.imageTilePeriods[200001], 5);
  EXPECT_EQ(run.TileSetRefreshRequested, 1);
  EXPECT_EQ(errors.size(), 1u);
  // A slot whose lists memory cannot hold stores nothing and leaves the five lists alike.
  run.TileSetRefreshRequested = 0;
  Run({Command({10001, 20}, 0, {"huge=>2147483646,1,1"})});
  EXPECT_EQ(state.imageTileNames.size(), 200002u);
  for (const auto* list : {&state.imageTileX, &state.imageTileY, &state.imageTileFrames, &state.imageTilePeriods})
    EXPECT_EQ(list->size(), 200002u);
  EXPECT_EQ(run.TileSetRefreshRequested, 0);
  Run({Command({10001, 20}, 0, {"RESET"})});
  EXPECT_TRUE(state.imageTileNames.empty());
  EXPECT_TRUE(state.imageTilePeriods.empty());
}

// Database command forms beyond number cells, and the entry commands, on Variant DB type 1 (ten
// entries: field 0 a number, field 1 a text, field 2 a number).
TEST_F(FileCommandTest, DatabaseFormsReadWriteTextsNamesAndCounts) {
  const int32_t read = 0x1000, textSource = 2;
  PutStr(Text(5), "from variable");
  Run({Command({250, 1, 2, 1, textSource, 0}, 0, {"hello"}), Command({250, 1, 4, 1, 0, Text(5)}),
       Command({250, 1, 3, 1, read, Text(0)}), Command({250, 1, -1, 0, read, Normal(1)}),
       Command({250, 1, -1, -1, read, Normal(2)}), Command({250, 1, -3, -3, read, Text(1)}),
       Command({250, 1, 4, -3, read, Text(2)}), Command({250, 1, -3, 2, read, Text(3)}),
       Command({250, 1, 3, 1, read, Normal(3)}), Command({250, -1, -1, -1, 0, 5})});
  EXPECT_EQ(VariantDB.ReadString(1, 2, 1), "hello");
  EXPECT_EQ(VariantDB.ReadString(1, 4, 1), "from variable");
  EXPECT_EQ(Str(Text(0)), "cell 3");
  EXPECT_EQ(Get(Normal(1)), 10);
  EXPECT_EQ(Get(Normal(2)), 3);
  EXPECT_EQ(Str(Text(1)), "Cells");
  EXPECT_EQ(Str(Text(2)), "Entry4");
  EXPECT_EQ(Str(Text(3)), "Third");
  EXPECT_EQ(Get(Normal(3)), 0) << "a text cell never goes into a number";
  EXPECT_EQ(errors.size(), 4u) << "the text-into-number error, then three negative indexes";
}

TEST_F(FileCommandTest, EntryCommandsGrowShrinkAndCopy) {
  const int32_t insert = 0, remove = 0x1000, copy = 0x2000;
  Run({Command({252, 1, 1, 0, insert, 2})});
  EXPECT_EQ(VariantDB.GetDataCount(1), 12);
  Run({Command({252, 1, 7, 0, remove, 10})});
  EXPECT_EQ(VariantDB.GetDataCount(1), 7);
  Run({Command({252, 1, 20, 0, copy, 3})});
  EXPECT_EQ(VariantDB.GetDataCount(1), 21);
  EXPECT_EQ(VariantDB.ReadInt(1, 20, 0), VariantDB.ReadInt(1, 3, 0));
  Run({Command({252, 1, 0, 0, insert | 2 << 8, 5})});
  EXPECT_EQ(VariantDB.GetDataCount(1), 21) << "only the Variant DB";
  EXPECT_EQ(errors.size(), 1u);
}

// Type and data are read before the database is checked: a type argument that names an old common
// self variable reports its read, then the refused database is reported.
TEST_F(FileCommandTest, EntryCommandsReadTypeAndDataBeforeRefusingTheDatabase) {
  constexpr int32_t UnreadableType = 1500000;
  const std::string unreadable = "読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません";
  struct Case {
    const char* what;
    Command command;
    std::string refusal;
  };
  const Case cases[] = {
      {"CSV with database 3", Command({251, UnreadableType, 0, 0, 3 << 8, 1}, 0, {"csv/x.csv"}),
       "DB操作：CSV読み書き　データベース指定がおかしいです"},
      {"entries of the User DB", Command({252, UnreadableType, 0, 0, 2 << 8, 1}),
       "DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    Run({c.command});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0][0], unreadable);
    EXPECT_EQ(errors[1][0], c.refusal);
  }
}

TEST_F(FileCommandTest, CsvExportAndImportGrowTheType) {
  const int32_t write = 0x1000;
  Run({Command({251, 1, 0, 0, write, 100}, 0, {"csv/cells.csv"})});
  ASSERT_TRUE(fs::exists("csv/cells.csv"));
  // Eight rows read into data 5 of the ten entries, asking for twenty, grow the type to 13.
  Run({Command({251, 1, 2, 0, write, 8}, 0, {"csv/eight.csv"}), Command({251, 1, 5, 0, 0, 20}, 0, {"csv/eight.csv"})});
  EXPECT_EQ(VariantDB.GetDataCount(1), 13);
  EXPECT_EQ(VariantDB.ReadInt(1, 12, 0), 901);
}

// An export writes any new file inside the game folder, but never over the player's program, its
// libraries or a data file the game has, which would be lost to the CSV text.
TEST_F(FileCommandTest, CsvExportNeverReplacesTheProgramOrTheGameData) {
  const int32_t write = 0x1000;
  fs::create_directories("BasicData");
  std::ofstream("BasicData/CDataBase.dat") << "game data";
  std::ofstream("Game.ini") << "settings";
  std::ofstream("Game.exe") << "program";
  const std::string outside = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
  struct Case {
    const char* name;
    const char* before;  // what the file holds before the export; null when there is none
  };
  const Case refused[] = {
      {"Game.exe", "program"}, {"lib.dll", nullptr}, {"BasicData/CDataBase.dat", "game data"}, {"Game.ini", "settings"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    errors.clear();
    Run({Command({251, 1, 0, 0, write, 1}, 0, {c.name})});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], outside);
    EXPECT_EQ(errors[0][1], c.name);
    if (c.before) EXPECT_EQ(FileBytes(c.name), c.before);
    else EXPECT_FALSE(fs::exists(c.name));
  }
  errors.clear();
  for (const char* name : {"BasicData/New.dat", "csv/game.dat.csv"}) {
    Run({Command({251, 1, 0, 0, write, 2}, 0, {name})});
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  EXPECT_TRUE(errors.empty());
}

// A User DB or System DB type grows to every row the file supplies, also past the entries a cell
// ID names.
TEST_F(FileCommandTest, CsvImportGrowsUserAndSystemTypesToTheRows) {
  Run({Command({251, 1, 2, 0, 0x1000, 8}, 0, {"csv/eight.csv"})});  // field 0 is 201 to 901
  for (const int32_t selector : {1, 2}) {
    SCOPED_TRACE(selector);
    Database& db = selector == 1 ? SystemDB : UserDB;
    CellType(db, 1, 9990);
    LoadCommonEvents({Event({Command({251, 1, Normal(1), 0, selector << 8, Normal(2)}, 0, {"csv/eight.csv"})})});
    Put(Normal(1), 9996);
    Put(Normal(2), 8);
    ASSERT_GT(RunCommon(0), 0);
    EXPECT_EQ(db.GetDataCount(1), 10004);
    EXPECT_EQ(db.ReadInt(1, 9996, 0), 201);
    EXPECT_EQ(db.ReadInt(1, 10003, 0), 901);
  }
  EXPECT_TRUE(errors.empty());
}

// An export whose file cannot be made ends without a word: a file stands where its folder would.
TEST_F(FileCommandTest, ACsvExportThatCannotBeWrittenSaysNothing) {
  std::ofstream("blocked") << "a file where the folder would be";
  Run({Command({251, 1, 0, 0, 0x1000, 3}, 0, {"blocked/cells.csv"})});
  EXPECT_FALSE(fs::exists("blocked/cells.csv"));
  EXPECT_EQ(FileBytes("blocked"), "a file where the folder would be");
  EXPECT_TRUE(errors.empty());
}

// An import reads only into entries a cell ID names: a data number near 2^31 or in the millions
// neither erases the type (a sum that wrapped) nor asks for millions of entries, and a count near
// 2^31 stops at what the file holds.
TEST_F(FileCommandTest, CsvImportStaysWithinTheEntriesACellNames) {
  Run({Command({251, 1, 2, 0, 0x1000, 8}, 0, {"csv/eight.csv"})});  // entries 2 to 9: field 0 is 201 to 901
  struct Case {
    const char* what;
    int32_t data, count;
    int32_t entries;  // the type's entries afterwards (10 before)
    int32_t checkedData, checkedValue;
  };
  const Case cases[] = {
      {"data near 2^31", 2147483640, 20, 10, 9, 901},
      {"data and count at 2^31 - 1", 2147483647, 2147483647, 10, 9, 901},
      {"data 5,000,000", 5000000, 20, 10, 9, 901},
      {"a count near 2^31", 4, 2147483647, 12, 11, 901},
      {"rows up to the last entry a cell names", 9996, 20, 10000, 9999, 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabases();
    // The data number and the count are variables: literals stop below 1,000,000.
    LoadCommonEvents({Event({Command({251, 1, Normal(1), 0, 0, Normal(2)}, 0, {"csv/eight.csv"})})});
    Put(Normal(1), c.data);
    Put(Normal(2), c.count);
    ASSERT_GT(RunCommon(0), 0);
    EXPECT_EQ(VariantDB.GetDataCount(1), c.entries);
    EXPECT_EQ(VariantDB.ReadInt(1, c.checkedData, 0), c.checkedValue);
    EXPECT_EQ(VariantDB.ReadInt(1, 0, 0), 1) << "the first entry is kept";
  }
  EXPECT_TRUE(errors.empty());
}

// Downloads from the loopback servers that download.sh starts; without them these tests skip.
class DownloadTest : public FileCommandTest {
 protected:
  void SetUp() override {
    FileCommandTest::SetUp();
    const char* p = std::getenv("VD_DOWNLOAD_PORT");
    if (!p || !*p) GTEST_SKIP() << "no download server";
    port = p;
    const char* s = std::getenv("VD_DOWNLOAD_SECURE_PORT");
    securePort = s ? s : "";
  }
  void TearDown() override {
    AbortNetDownload();
    FileCommandTest::TearDown();
  }
  std::string Url(const std::string& path) { return "http://localhost:" + port + path; }

  // Runs the command, then polls as the frames would until the transfer has ended.
  void Download(const std::string& url, const std::string& folder, int32_t receiving = 0, int32_t optionsA = 0,
                int32_t optionsB = 0, const std::string& post = "") {
    std::vector<std::string> texts{url, folder};
    if (!post.empty()) texts.push_back(post);
    Run({Command({260, optionsA, receiving, optionsB}, 0, texts)});
    for (int k = 0; k < 2000 && NetDownloadRunning(); ++k) {
      Sleep(10);
      PollNetDownload();
    }
    PollNetDownload();
  }
  std::string port, securePort;
};

TEST_F(DownloadTest, AFileArrivesByteForByteWithItsFigures) {
  Download(Url("/a/b.txt?x=1"), "dl");
  const std::string body = "hello b\r\nsecond line\x01\x02";
  EXPECT_EQ(FileBytes("dl/b.txt"), body);
  EXPECT_EQ(DownloadStatusValues[0], static_cast<int32_t>(body.size()));  // 43
  EXPECT_EQ(DownloadStatusValues[1], static_cast<int32_t>(body.size()));  // 44
  EXPECT_EQ(DownloadLastStatus, 1);                                       // 48
  EXPECT_FALSE(fs::exists("b.txt_tmp"));
  Download(Url("/dir/"), "");
  EXPECT_EQ(FileBytes("index.htm"), "index body");
  // An event file is a file of the game like any other; a second download replaces it.
  Download(Url("/ev/update.common"), "");
  Download(Url("/ev/update.common"), "");
  EXPECT_EQ(FileBytes("update.common"), "common body");
  EXPECT_EQ(DownloadLastStatus, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DownloadTest, PostSendsTheContentTypeAndBodyAndTextOnlyWritesNoFile) {
  Download(Url("/post"), "", Text(0), 1, 0x10, "ignored<<CONTENT>>text/plain<<CONTENT_END>>a=1&b=2");
  EXPECT_EQ(Str(Text(0)), "type=text/plain;body=a=1&b=2");
  EXPECT_FALSE(fs::exists("post"));
  Download(Url("/text"), "", Text(1), 1);
  EXPECT_EQ(Str(Text(1)), "text body");
  EXPECT_FALSE(fs::exists("text"));
}

// The body is expanded as text the game writes: its second-stage codes are made, and a backslash
// the event wrote as "\\" arrives as one backslash.
TEST_F(DownloadTest, ThePostTextGoesWithItsSecondStageCodesMade) {
  const std::string shadow = ExpandSecondStageCodes("\\sh+");
  ASSERT_NE(shadow, "\\sh+");
  Download(Url("/post"), "", Text(0), 1, 0x10 | 0x20 | 0x100, "x=\\sh+y\\\\z");
  EXPECT_EQ(Str(Text(0)), "type=application/x-www-form-urlencoded;body=x=" + shadow + "y\\z");
}

TEST_F(DownloadTest, FailuresLeaveNoFile) {
  Download(Url("/missing.txt"), "");
  EXPECT_EQ(DownloadLastStatus, -1);
  EXPECT_FALSE(fs::exists("missing.txt"));
  EXPECT_FALSE(fs::exists("missing.txt_tmp"));
  if (!securePort.empty()) {
    Download("https://localhost:" + securePort + "/a/b.txt", "");
    EXPECT_EQ(DownloadLastStatus, -1) << "a certificate nobody signed is refused";
    EXPECT_FALSE(fs::exists("b.txt"));
  }
  // Names that would leave the folder or bring in code.
  Download(Url("/x.dll"), "");
  Download(Url("/x"), "..\\up");
  EXPECT_FALSE(fs::exists("x.dll"));
  EXPECT_FALSE(fs::exists(root / "up"));
  EXPECT_EQ(errors.size(), 2u);
}

// An abort once the worker has ended stops nothing: the next poll hands the finished download over.
TEST_F(DownloadTest, AnAbortAfterTheTransferHasEndedLeavesItToTheNextPoll) {
  Run({Command({260, 0, Text(2), 0}, 0, {Url("/text"), "late"})});
  for (int k = 0; k < 2000 && !fs::exists("late/text"); ++k) Sleep(10);
  ASSERT_TRUE(fs::exists("late/text"));
  // The worker returns right after it has put the file in place.
  Sleep(500);
  Run({Set(9000048, -1)});
  EXPECT_TRUE(NetDownloadRunning());
  PollNetDownload();
  EXPECT_FALSE(NetDownloadRunning());
  EXPECT_EQ(DownloadLastStatus, 1);  // 48
  EXPECT_EQ(FileBytes("late/text"), "text body");
  EXPECT_EQ(Str(Text(2)), "text body");
  EXPECT_TRUE(errors.empty());
}

// The size the server announces bounds the body, also beyond a hundred million bytes; a text-only
// download still makes its folder.
TEST_F(DownloadTest, AnAnnouncedSizeBoundsTheBodyAndTextOnlyMakesTheFolder) {
  Download(Url("/big.bin"), "big");
  EXPECT_EQ(DownloadStatusValues[1], 150000000);  // 44
  EXPECT_EQ(DownloadLastStatus, 1);
  EXPECT_EQ(FileBytes("big/big.bin"), "abc");
  Download(Url("/text"), "only/text", Text(1), 1);
  EXPECT_EQ(Str(Text(1)), "text body");
  EXPECT_TRUE(fs::is_directory("only/text"));
  EXPECT_FALSE(fs::exists("only/text/text"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(DownloadTest, AnAbortThroughSystemVariable48LeavesNothing) {
  Run({Command({260, 0, 0, 0}, 0, {Url("/slow"), "dl"})});
  for (int k = 0; k < 1000 && DownloadStatusValues[0] < 4096; ++k) {
    Sleep(10);
    PollNetDownload();
  }
  EXPECT_GT(DownloadStatusValues[0], 0) << "the transfer had started";
  const DWORD before = GetTickCount();
  Run({Set(9000048, -1)});
  EXPECT_GE(GetTickCount() - before, 390u) << "the abort pauses 200 ms before the release and 200 ms after";
  EXPECT_FALSE(NetDownloadRunning());
  EXPECT_EQ(DownloadLastStatus, -1);
  EXPECT_FALSE(fs::exists("dl/slow"));
  EXPECT_FALSE(fs::exists("slow_tmp"));
}

// The folder's levels are "/" apart: a backslash stays inside its level's name, which the system
// makes only where the folder before it stands. Without it the file cannot be put in place.
TEST_F(DownloadTest, OnlySlashesSeparateTheFoldersLevels) {
  NetDownloadRequest request;
  request.url = Url("/a/b.txt");
  request.folder = "sub\\in";
  const auto download = [&] {
    ASSERT_TRUE(StartNetDownload(request));
    for (int k = 0; k < 2000 && NetDownloadRunning(); ++k) {
      Sleep(10);
      PollNetDownload();
    }
  };
  download();
  EXPECT_EQ(DownloadLastStatus, -1);
  EXPECT_FALSE(fs::exists("sub"));
  EXPECT_FALSE(fs::exists("b.txt_tmp"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0],
            "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
  fs::create_directories("sub");
  download();
  EXPECT_EQ(DownloadLastStatus, 1);
  EXPECT_EQ(FileBytes("sub/in/b.txt"), "hello b\r\nsecond line\x01\x02");
}

// Requests to other hosts than the local one are spaced on the main thread with the window's
// messages handled, so a window closed during the wait ends it at once. 127.0.0.1 counts as another
// host; nothing listens on its port 1, so each request fails as soon as it is made.
TEST_F(FileCommandTest, RequestSpacingHandlesTheWindowsMessages) {
  struct Reopen {
    ~Reopen() { VaDed::WindowState.windowClosed = 0; }
  } reopen;
  InitNetDownloadState();  // no earlier request counts
  const auto request = [&](int closed) {
    VaDed::WindowState.windowClosed = closed;
    const DWORD before = GetTickCount();
    Run({Command({260, 1, 0, 0}, 0, {"http://127.0.0.1:1/a.txt", ""})});
    const DWORD took = GetTickCount() - before;
    for (int k = 0; k < 1000 && NetDownloadRunning(); ++k) {
      Sleep(10);
      PollNetDownload();
    }
    EXPECT_FALSE(NetDownloadRunning());
    return took;
  };
  for (int k = 0; k < 5; ++k) EXPECT_LT(request(1), 300u) << k;
  // The sixth request within 30 seconds waits 200 + 200 + 1,000 + 1,000 ms for the five before it.
  EXPECT_GE(request(0), 2350u);
  EXPECT_LT(request(1), 300u);
}

TEST(DownloadNames, UrlsGivePlainFileNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a/b.txt?x=1/y", "b.txt"}, {"http://h/dir/", "index.htm"}, {"http://h/a/CON", ""},
      {"http://h/a/com1.txt", ""},        {"http://h/a/x. . ", "x"},      {"nohost", ""},
      {"http://h/a/c\\d:e", "cde"},      {"http://h/a/\x01\x1fz", "z"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(DownloadFileName(url), name) << url;
  EXPECT_TRUE(IsLocalHostUrl("http://localhost:80/"));
  EXPECT_TRUE(IsLocalHostUrl("https://localhost/x"));
  EXPECT_FALSE(IsLocalHostUrl("http://localhost.example/"));
  EXPECT_FALSE(IsLocalHostUrl("http://127.0.0.1/"));
  EXPECT_FALSE(IsLocalHostUrl("HTTP://localhost/"));
}

}  // namespace
}  // namespace ev
