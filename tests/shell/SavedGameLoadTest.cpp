// A small game that chooses a transition graphic, saves with its music on and a picture shown, then
// changes the music and the picture, queues a delayed sound effect and loads the save, played
// through the running game's frame with the shell's own load steps. What the player gets back is
// the save's music and picture on screen, and the transition graphic in force (the run's setting,
// which saves do not hold) loaded again; what was pending is forgotten, and no graph handle the
// game keeps after the load is one the load deleted.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "SmallGame.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DatabaseFiles.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageWindow.h"
#include "game/display/PictureImage.h"
#include "game/display/SoundManager.h"
#include "game/shell/ErrorWindow.h"
#include "game/shell/RunStateScreen.h"
#include "game/shell/SystemStateLinks.h"
#include "game/data/DataScramble.h"
#include "game/data/DataWriter.h"
#include "game/data/GameState.h"
#include "game/data/SaveFile.h"
#include "game/map/MapObject.h"
#include "game/events/DebugWatch.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/GameMain.h"
#include "Source/Library/Main/VdInputString.h"
#include "Source/Library/Main/VdSoftImage.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace smallgame {
namespace VD_UNITY_ID {

const int32_t Started = Normal(1), Changed = Normal(2), AfterLoad = Normal(3);
constexpr int PictureX = 16, PictureY = 8;

// The library's sound calls, answered and remembered: a load gives each file its own handle,
// told apart by the file's size.
struct WatchedSound {
  std::map<int64_t, int> handleOfSize;
  std::map<int, int> playing;  // handle -> 1 playing, 0 stopped
  std::vector<int> played, deleted;
  int next = 501;

  void Install() {
    SoundOperations& o = SoundOps();
    o.loadFromImage = [this](const void*, int64_t size, int, int) { return handleOfSize[size] = next++; };
    o.setHoldMode = [](int) { return 0; };
    o.setIgnoreLoopArea = [](int) { return 0; };
    o.getFrequency = [](int) { return 44100; };
    o.setFrequency = [](int, int) { return 0; };
    o.setVolume = [](int, int) { return 0; };
    o.play = [this](int h, int, int) {
      playing[h] = 1;
      played.push_back(h);
      return 0;
    };
    o.stop = [this](int h) { return playing[h] = 0; };
    o.isPlaying = [this](int h) {
      const auto found = playing.find(h);
      return found == playing.end() ? -1 : found->second;
    };
    o.setCurrentTime = [](int64_t, int) { return 0; };
    o.getCurrentTime = [](int) { return int64_t{0}; };
    o.getTotalTime = [](int) { return int64_t{60000}; };
    o.setLoopPointTime = [](int64_t, int) { return 0; };
    o.setLoopPointSample = [](int64_t, int) { return 0; };
    o.setLoopEndSample = [](int64_t, int) { return 0; };
    o.duplicate = [this](int, int) { return next++; };
    o.deleteHandle = [this](int h) {
      playing.erase(h);
      deleted.push_back(h);
      return 0;
    };
    o.deleteAll = [this] {
      playing.clear();
      return 0;
    };
    o.wait = [](int) {};
  }
  bool Plays(int handle) const {
    const auto found = playing.find(handle);
    return found != playing.end() && found->second == 1;
  }
};

// The databases as files, so that the load's reading them again gives the game the same ones.
fixture::DatabaseFiles FilesOf(const Database& database) {
  fixture::DatabaseFiles files;
  for (const DatabaseTypeTable& table : database.types) {
    fixture::DatabaseType type;
    type.name = "type";
    type.codes = table.valueCodes;
    type.defaults.assign(table.valueCodes.size(), 0);
    type.fieldNames.assign(table.valueCodes.size(), "field");
    for (const DatabaseEntry& entry : table.entries) type.Entry("", entry.numbers, entry.texts);
    files.types.push_back(std::move(type));
  }
  return files;
}

class SavedGameLoadTest : public SmallGameTest {
 protected:
  void SetUp() override {
    SmallGameTest::SetUp();
    // The game makes its folder the working folder, which must not outlive the test.
    workingFolder = std::filesystem::current_path();
    ExeFolder = folder;
    SEandBGM = 3;
    sound.Install();
    TheSoundManager = SoundManager();
    // Sound lists of one entry each, each file of its own size; transition graphic 0.
    const std::vector<std::pair<int, std::string>> sounds = {{1, "Music/First.wav"}, {1, "Music/Second.wav"},
                                                             {2, "Music/Rain.wav"}, {3, "Music/Bell.wav"}};
    for (int32_t type = 1; type <= 3; ++type) Type(type, {2000, 1000, 1001, 1002});
    for (size_t k = 0; k < sounds.size(); ++k) {
      AddNamed(sounds[k].first, sounds[k].second, {100, 100, 0});
      std::filesystem::create_directories(folder + "Music");
      WriteFile(sounds[k].second, std::vector<uint8_t>(100 + 10 * k, uint8_t(k)));
    }
    Type(11, {2000});
    AddNamed(11, "Wipe.png");
    Save(wipe, "Wipe.png");
    Save(first, "First.png");
    Save(second, "Second.png");
    mapEntry = {};
    SystemDB.types[0].entries.assign(1, DatabaseEntry{{-2, -2, 0, -1}, {"MapData/Small.mps", "", "", ""}});
    Database variant(VariantDatabaseKind);
    variant.types.resize(1);
    variant.types[0].valueCodes = {1000};
    variant.types[0].entries = {DatabaseEntry{{7}, {}}};
    std::filesystem::create_directories(folder + "BasicData");
    for (const auto& [base, database] : {std::pair{"BasicData/SysDataBase", &SystemDB}, {"BasicData/DataBase", &userTypes},
                                         {"BasicData/CDataBase", &variant}}) {
      const fixture::DatabaseFiles files = FilesOf(*database);
      WriteFile(std::string(base) + ".dat", fixture::BuildDatabaseDat(files));
      WriteFile(std::string(base) + ".project", fixture::BuildDatabaseProject(files));
    }
    LoadDatabases(false);
    SetupDatabaseAliases();
    LinkDatabases();
    for (int kind = 0; kind < 3; ++kind) TheRunState.SoundIdLimits[size_t(kind)] = SystemDB.GetDataCount(kind + 1) - 10;
    TheSoundManager.SizeSlots();

    // The shell's links and load steps, with its reports kept here instead of its error window.
    LinkShellToData(frameSkipLevel);
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
      errors.push_back(a + "|" + b + "|" + c);
    });
    SetDataErrorWindowReady(nullptr);
    SetDataErrorLocation(nullptr);
  }
  void TearDown() override {
    std::filesystem::current_path(workingFolder);
    SmallGameTest::TearDown();
    SetSaveSectionHooks(SaveSectionHooks());
    TheSoundManager = SoundManager();
    SoundOps() = LibrarySoundOperations();
    SaveCache().GameStateBundle_Clear();
  }

  static Command Sound(int kind, int id, int frames) { return Command({140, kind << 4 | id << 8, frames}); }
  static Command ShowPicture(const std::string& name, int x, int y, uint8_t indent) {
    return Command({150, 0, 1, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0}, indent, {name});
  }
  static Command Indented(Command c) {
    c.indent = 1;
    return c;
  }

  // The handles of every graph the running game keeps, with where each is kept.
  std::vector<std::pair<std::string, int>> KeptGraphs() const {
    std::vector<std::pair<std::string, int>> kept;
    auto add = [&kept](const std::string& where, int handle) {
      if (handle != -1 && handle != 0) kept.emplace_back(where, handle);
    };
    const RunState& run = TheRunState;
    add("transition graph", run.TransitionGraph);
    add("still-screen graph", run.StillScreenGraph);
    add("system graphic", run.SystemGraphic);
    for (const ::Picture& p : LivePictures.pictures) {
      const std::string picture = "picture " + std::to_string(p.number);
      add(picture, p.graphHandle);
      add(picture + " filtered", p.filteredGraph);
      for (int g : p.patternGraphs) add(picture + " pattern", g);
    }
    const PictureImageCache& images = ThePictureImageCache;
    for (size_t e = 0; e < images.Size(); ++e) {
      add("picture image " + images.names[e], images.graphs[e]);
      for (int g : images.patternLists[e]) add("picture image pattern " + images.names[e], g);
    }
    for (size_t e = 0; e < GraphicCache.graphicLists.size(); ++e)
      for (int g : GraphicCache.graphicLists[e]) add("cached graphic " + std::to_string(e), g);
    for (int g : MessageFontTable.iconHandles) add("message icon", g);
    add("message cursor", context->Message.cursorGraph);
    for (int g : context->Choice.framePieces) add("choice frame", g);
    for (int g : context->Choice.cursorPieces) add("choice cursor", g);
    return kept;
  }
  static bool Live(int handle) {
    int w = 0, h = 0;
    return VaDed::Gfx_GetGraphSize(handle, &w, &h) == 0;
  }
  // Where the game keeps a handle that no longer names a graph, or empty.
  std::string Dangling() const {
    std::string found;
    for (const auto& [where, handle] : KeptGraphs())
      if (!Live(handle)) found += " " + where;
    return found;
  }

  std::filesystem::path workingFolder;
  WatchedSound sound;
  Database userTypes{UserDatabaseKind};
  MapEntry mapEntry;
  const FixtureImage wipe{W, H, [](int x, int) { return uint32_t(x * 255 / (W - 1)) * 0x010101u; }};
  const FixtureImage first{24, 16, [](int x, int y) { return uint32_t(0x204000 + x * 5 + y * 0x0700); }};
  const FixtureImage second{30, 20, [](int x, int y) { return uint32_t(0x600010 + y * 3 + x * 0x030000); }};
  Kept<std::string> exeFolder{ExeFolder};
  Kept<Database> users{UserDB}, variants{VariantDB};
  Kept<std::vector<std::vector<uint8_t>>> fieldKinds{VariantDbFieldKinds};
  Kept<std::vector<std::vector<int32_t>>> fieldDefaults{VariantDbFieldDefaults};
  Kept<std::vector<int32_t>> loadedCounts{VariantDbLoadedCounts};
};

TEST_F(SavedGameLoadTest, TheLoadedGameHasTheSavesMusicAndPictureItsTransitionGraphicAndNoDeadGraph) {
  SmallMap small;
  small.AddStarter({Command({111, 1, Started, 0, 2}), Command({401, 1}),
                    Indented(Set(Started, 1)), Indented(Sound(0, 0, 0)), Indented(Sound(1, 0, 0)),
                    ShowPicture("First.png", PictureX, PictureY, 1), Indented(Command({160, 0, 12})),
                    Indented(Command({220, 0, 1})),
                    // The music and the picture are changed before the save is loaded.
                    Indented(Sound(0, 1, 0)), ShowPicture("Second.png", 50, 40, 1),
                    Indented(Sound(2, 0, 30)), Indented(Set(Changed, 1)), Indented(Wait(1)),
                    Indented(Command({220, 1, 1})),
                    Command({420, 0}), Indented(Set(AfterLoad, 1)), Command({499})});
  // The tile set's image is cached though no cell shows it.
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  Save(FixtureImage(8 * T, T, [](int x, int y) { return uint32_t(x * 0x010203 + y); }), "Tiles/Base.png");
  Start(small, mapEntry);
  // The title reset has made the screen graphs before the first frame.
  RunState_MakeScreenGraphs(TheRunState);
  ASSERT_TRUE(FramesUntil(Changed, 1));
  const int secondMusic = sound.handleOfSize[110];
  const int rain = sound.handleOfSize[120], bell = sound.handleOfSize[130];
  ASSERT_TRUE(sound.Plays(secondMusic) && sound.Plays(rain)) << "the changed game plays the second music over the rain";
  ASSERT_EQ(TheSoundManager.seQueueHandles.size(), 1u) << "the bell waits in the queue";
  ASSERT_TRUE(Live(TheRunState.SystemGraphic)) << "the wipe is the transition graphic";
  const auto before = KeptGraphs();
  auto keeps = [&before](const std::string& where) {
    return std::any_of(before.begin(), before.end(), [&where](const auto& kept) { return kept.first.rfind(where, 0) == 0; });
  };
  ASSERT_TRUE(keeps("transition graph") && keeps("cached graphic") && keeps("picture image") && keeps("system graphic"));

  // The frame of the load ends right after it; the next one rebuilds the windows and the map view.
  Frame();
  ASSERT_TRUE(TheRunState.RebuildPending) << "the load happened in this frame" << AllReports();
  EXPECT_FALSE(sound.Plays(secondMusic)) << "the load stopped the music that played";
  EXPECT_FALSE(sound.Plays(rain)) << "the load stopped the background sound";
  EXPECT_TRUE(TheSoundManager.seQueueHandles.empty() && TheSoundManager.seQueueDelays.empty() &&
              TheSoundManager.seQueueTags.empty() && TheSoundManager.strayHandles.empty())
      << "the waiting bell is forgotten";
  for (const auto& [where, handle] : before) EXPECT_FALSE(Live(handle)) << where << " survived the load";
  EXPECT_EQ(Dangling(), "") << "right after the load";
  EXPECT_EQ(TheRunState.SystemGraphicName, DataFolderPath + "Wipe.png") << "the transition graphic in force";
  ASSERT_TRUE(Live(TheRunState.SystemGraphic)) << "the transition graphic is loaded again";
  EXPECT_EQ(TheRunState.TransitionLength, 12);

  ASSERT_TRUE(FramesUntil(AfterLoad, 1));
  for (int k = 0; k < 40; ++k) Frame();
  EXPECT_EQ(Dangling(), "") << "after the rebuild";
  EXPECT_EQ(LiveSystemState().currentBgm, 0);
  EXPECT_EQ(LiveSystemState().currentBgs, 0);
  // The files were loaded again after the load: their newest handles are the ones that play.
  EXPECT_EQ(TheSoundManager.currentBgm, sound.handleOfSize[100]) << "the first music is the current one";
  EXPECT_TRUE(sound.Plays(sound.handleOfSize[100])) << "the saved music plays again";
  EXPECT_EQ(TheSoundManager.currentBgs, sound.handleOfSize[120]);
  EXPECT_TRUE(sound.Plays(sound.handleOfSize[120])) << "the saved background sound plays again";
  EXPECT_FALSE(sound.Plays(secondMusic));
  EXPECT_EQ(std::count(sound.played.begin(), sound.played.end(), bell), 0) << "the bell never rang";

  Canvas expected;
  expected.Draw(first, 0, 0, first.width, first.height, PictureX, PictureY, false);
  EXPECT_EQ(CompareScreen(expected), "") << "the save's picture, and only it, shows";
  int w = 0, h = 0;
  VaDed::Gfx_GetGraphSize(TheRunState.SystemGraphic, &w, &h);
  EXPECT_EQ(w, W) << "the transition graphic is the wipe";
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// The switches that steer the party, set by their commands (moving on while events run, the scroll
// lock, the followers shown), belong to the game: a save holds them, the title leaves them at their
// start values for the next game, and loading the save brings its values back, whatever the game
// that loads it had set.
// A save cut inside the player's move route, whose move command claims 200 arguments where only a
// proper end of a save follows (no pictures, the marker, no variant types, no key record, the
// closing byte), has run out: the peek refuses it as damaged and moves it aside, where reading on
// from inside the route would take it.
TEST_F(SavedGameLoadTest, ASaveThatRunsOutInsideAMoveRouteIsDamaged) {
  ThePlayer.route.commands = {MoveRouteCommand{0x77, {0x5A5A5A5A}, ""}};
  ASSERT_TRUE(WriteSaveFile(0, true, "Save/Route.sav")) << AllReports();
  const std::string path = folder + "Save/Route.sav";
  std::vector<uint8_t> file;
  {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(file.size(), 20u);
  uint8_t unused = 0;
  UnscrambleAndCheck(file, 20, static_cast<int32_t>(file.size()), 3, {file[0], file[3], file[9]}, 0, unused);
  const std::vector<uint8_t> command = {0x77, 1, 0x5A, 0x5A, 0x5A, 0x5A, 1, 0};
  const auto at = std::search(file.begin() + 20, file.end(), command.begin(), command.end());
  ASSERT_NE(at, file.end());
  // Plain from here on: all three seeds 0, so no checksum either.
  file[0] = file[3] = file[9] = 0;
  file.erase(at + 1, file.end());
  file.insert(file.end(), {200, 0, 0, 0x6F, 0, 0, 0, 0, 0, 25});
  {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  SaveCache().GameStateBundle_Clear();
  errors.clear();
  EXPECT_FALSE(ReadSaveFile(0, false, false, "Save/Route.sav"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(path + ".broken"));
  ASSERT_EQ(errors.size(), 1u) << AllReports();
  EXPECT_EQ(errors[0], std::string(MessageCatalog(L"セーブデータが破損しています、.brokenファイルに置き換えました")) + "|" + path + "|");
}

TEST_F(SavedGameLoadTest, ThePartySwitchesAreSavedAndTheTitleStartsANewGameWithout) {
  const int32_t Saved = Normal(4), Fresh = Normal(5), Cleared = Normal(6);
  const auto switches = [] {
    const SystemState& s = LiveSystemState();
    return std::array<int, 3>{s.moveDuringEvents, s.scrollLock, s.followersShown};
  };
  const std::array<int, 3> on{1, 1, 1}, off{0, 0, 0};
  SmallMap first;
  first.AddStarter({Command({230}), Command({281, 2}), Command({270, 4 | 9 << 4}), Command({220, 0, 1}), Set(Saved, 1),
                    Command({174})});
  Start(first, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  for (int k = 0; k < 60 && TheRunState.Scene == 1; ++k) {
    context->Timing.DrawThisFrame = true;
    UpdateAndDrawFrame(*context);
  }
  ASSERT_EQ(TheRunState.Scene, 0) << "the game went back to the title" << AllReports();
  ASSERT_EQ(LiveVariableStore().ReadVariable(Saved), 1);
  EXPECT_EQ(switches(), on) << "set by the commands";

  // The next game starts on a map whose starter clears the switches and then loads the save.
  SmallMap second;
  second.AddStarter({Set(Fresh, 1), Wait(2), Command({231}), Command({281, 3}), Command({270, 4 | 10 << 4}),
                     Set(Cleared, 1), Wait(2), Command({220, 1, 1}), Wait(1000)});
  WriteFile("MapData/Small.mps", fixture::BuildMapFile(second.map));
  std::filesystem::current_path(folder);
  // What the scene loop does for scene 0.
  TheRunState.RebuildPending = 1;
  RunTitleReset();
  errors.clear();
  EXPECT_EQ(switches(), off) << "the title reset";
  ASSERT_TRUE(FramesUntil(Fresh, 1));
  EXPECT_EQ(switches(), off) << "a new game starts with the switches off";
  ASSERT_TRUE(FramesUntil(Cleared, 1));
  EXPECT_EQ(switches(), off);
  for (int k = 0; k < 10 && !TheRunState.RebuildPending; ++k) Frame();
  ASSERT_TRUE(TheRunState.RebuildPending) << "the save was loaded" << AllReports();
  EXPECT_EQ(LiveVariableStore().ReadVariable(Cleared), 0) << "the save's variables";
  EXPECT_EQ(switches(), on) << "the save's switches";
  Frame();
  EXPECT_EQ(switches(), on) << "after the rebuild";
}

// The title reset lets go of what the game that ends made: its soft images (the map capture the
// frame keeps for pictures), and it shows or hides the mouse cursor by that game's setting.
TEST_F(SavedGameLoadTest, TheTitleResetLetsGoOfTheSoftImagesAndSetsTheCursor) {
  ASSERT_EQ(VaDed::SoftImage_InitSystem(), 0);
  SmallMap small;
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  Frame();
  const int capture = LiveSystemState().mapCaptureSource;
  ASSERT_NE(VaDed::SoftImage_GetImage(capture), nullptr) << "the frame captured the map";
  const int kept = VaDed::Win_IsCursorVisible();
  LiveSystemState().mouseCursorVisible = 0;
  std::filesystem::current_path(folder);
  RunTitleReset();
  EXPECT_EQ(VaDed::SoftImage_GetImage(capture), nullptr) << "the capture is deleted";
  EXPECT_EQ(VaDed::Win_IsCursorVisible(), 0) << "hidden, as the game that ended had it";
  VaDed::Win_SetMouseCursorVisible(kept);
  VaDed::SoftImage_TermSystem();
}

// Image-tile mode reaches a game through a save made in it. Loaded, the map is zoomed to 150 and
// back to 100 by the zoom command, and every frame shows the cells a canvas composed from the map
// shows: rows whose empty cells lie in other columns than their neighbours' are drawn whole at
// either zoom, before and after it.
TEST_F(SavedGameLoadTest, ImageTilesFromASaveDrawEveryCellThroughAZoomAndBack) {
  const int32_t Saved = Normal(4), Zoomed = Normal(5), Back = Normal(6), Done = Normal(7);
  const uint32_t grassColour = 0x30A040, rockColour = 0x806050;
  Save(FixtureImage(T, T, [=](int, int) { return grassColour; }), "Tiles/Grass.png");
  Save(FixtureImage(T, T, [=](int, int) { return rockColour; }), "Tiles/Rock.png");
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) {
      if ((x + 2 * y) % 5 != 0) small.Cell(0, x, y) = 0;  // base tile 0: image 33
      if ((x * y) % 7 == 3) small.Cell(1, x, y) = 200000;  // autotile 2: image 2
    }
  const auto zoom = [](int32_t percent) { return Command({290, 2, 0, 0, 0, W / 2, H / 2, percent}, 1); };
  // The save holds the mode but not the image list (the system state's lists are not saved): the
  // loaded game fills it again.
  small.AddStarter({Command({111, 1, Started, 0, 2}), Command({401, 1}), Indented(Set(Started, 1)),
                    Indented(Command({220, 0, 1})), Indented(Set(Saved, 1)), Indented(Wait(2)),
                    Indented(Command({220, 1, 1})), Command({420, 0}),
                    Command({10001, 20}, 1, {"Tiles/Grass.png=>32,0,0"}),
                    Command({10001, 20}, 1, {"Tiles/Rock.png=>1,0,0"}), Indented(Set(AfterLoad, 1)), Indented(Wait(3)), zoom(150), Indented(Set(Zoomed, 1)),
                    Indented(Wait(3)), zoom(100), Indented(Set(Back, 1)), Indented(Wait(3)), Indented(Set(Done, 1)),
                    Command({499})});
  LiveSystemState().tileImageMode = 1;
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  ASSERT_TRUE(FramesUntil(Saved, 1));
  // The game goes on in tile mode until the load brings the save's mode back.
  LiveSystemState().tileImageMode = 0;
  ASSERT_TRUE(FramesUntil(AfterLoad, 1));
  ASSERT_EQ(LiveSystemState().tileImageMode, 1) << "the save's image-tile mode";

  // Each image covers its rectangle zoomed about the centre and one half pixel taller when zoomed,
  // as the map's smooth drawing places it, with the corners the software renderer takes (truncated
  // toward zero); cell by cell, row by row, layer over layer.
  auto expected = [&] {
    Canvas c;
    const MapObject& m = TheMapObject;
    const double z = m.zoomPercent;
    const auto zoomed = [&](double v, double centre) { return v + (v - centre) * (z - 100) / 100.0; };
    for (int row = 0; row < MapHeight; ++row)
      for (int column = 0; column < MapWidth; ++column)
        for (int layer = 0; layer < 3; ++layer) {
          const int32_t code = small.At(layer, column, row);
          if (code != 0 && code != 200000) continue;
          const double x1 = zoomed(column * T, m.zoomX), x2 = zoomed((column + 1) * T, m.zoomX);
          const double y1 = zoomed(row * T, m.zoomY);
          const double y2 = zoomed((row + 1) * T, m.zoomY) + (z == 100 ? 0 : 0.5 * z / 100.0);
          const auto corner = [](double v) { return int(float(v)); };
          for (int y = std::max(0, corner(y1)); y < std::min(H, corner(y2)); ++y)
            for (int x = std::max(0, corner(x1)); x < std::min(W, corner(x2)); ++x)
              c.At(x, y) = code == 0 ? grassColour : rockColour;
        }
    return c;
  };
  bool sawZoom = false, sawBack = false;
  for (int k = 0; k < 30 && LiveVariableStore().ReadVariable(Done) != 1; ++k) {
    Frame();
    SCOPED_TRACE(testing::Message() << "map frame " << TheMapObject.frameCounter << ", zoom " << TheMapObject.zoomPercent);
    ASSERT_EQ(CompareScreen(expected()), "");
    sawZoom = sawZoom || TheMapObject.zoomPercent == 150;
    sawBack = sawBack || (sawZoom && TheMapObject.zoomPercent == 100);
  }
  EXPECT_TRUE(sawZoom && sawBack) << "the frames at 150 and back at 100 were compared";
  EXPECT_EQ(LiveVariableStore().ReadVariable(Done), 1);
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// A character's save piece as a save of an older format holds it: the fields added since come last
// and are left out.
std::vector<uint8_t> CharacterPiece(const Game_Character& c, int version) {
  std::vector<uint8_t> bytes;
  Game_Character_WriteSave(c, bytes);
  DataReadBuffer piece;
  piece.Assign(bytes);
  piece.SetUtf8(1);
  Game_Character read;
  EXPECT_TRUE(Game_Character_ReadSave(read, piece, version));
  bytes.resize(size_t(piece.Cursor()));
  return bytes;
}

// A save of the running game in an older format, written field by field: the map section holds the
// map's place, the names and flags of its tile set as the format has room for them and its events;
// the layers are left to the map file.
std::vector<uint8_t> OlderSave(int version, const TileSet& set, const std::vector<Game_Event>& events) {
  std::vector<uint8_t> file(20, 0);
  file[6] = 'U';
  file.push_back(25);
  const std::string& title = GameBasicData.Title();
  AppendDataShort(file, int16_t(title.size() + 1));
  file.insert(file.end(), title.begin(), title.end());
  file.push_back(0);
  AppendDataShort(file, int16_t(version));

  for (int32_t v : {0, 0, 0}) AppendDataInt(file, v);  // map 0, scrolled nowhere
  if (version >= 105)
    for (int32_t v : {MapWidth, MapHeight, -1}) AppendDataInt(file, v);
  AppendDataText(file, set.imageNames[0]);
  for (int k = 1; k <= (version >= 138 ? 31 : version >= 115 ? 15 : 7); ++k) AppendDataText(file, set.imageNames[size_t(k)]);
  AppendDataInt(file, int32_t(set.passability.size()));
  for (uint32_t flag : set.passability) AppendDataInt(file, int32_t(flag));
  AppendDataInt(file, int32_t(events.size()));
  for (const Game_Event& event : events) {
    const std::vector<uint8_t> piece = CharacterPiece(event, version);
    file.insert(file.end(), piece.begin(), piece.end());
  }
  if (version >= 114)
    for (int32_t v : {0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100}) AppendDataInt(file, v);  // no zoom
  AppendDataInt(file, 0);

  std::vector<uint8_t> system;
  LiveSystemState().Save(system);
  DataReadBuffer systemSection;
  systemSection.Assign(system);
  systemSection.SetUtf8(1);
  SystemState read;
  EXPECT_TRUE(read.Load(systemSection, version));
  file.insert(file.end(), system.begin(), system.begin() + systemSection.Cursor());

  for (int k = 0; k < 6; ++k) AppendDataInt(file, 0);  // the seed, and no variables: the game's sizes
  const std::vector<uint8_t> player = CharacterPiece(ThePlayer, version);
  file.insert(file.end(), player.begin(), player.end());
  AppendDataInt(file, 0);  // no followers: they keep their defaults
  AppendDataByte(file, 0);
  AppendDataByte(file, 0);
  AppendDataInt(file, 0);
  AppendDataShort(file, 0);  // no pictures
  VariantDB.SaveVariant(file);
  AppendDataByte(file, 0);  // no key-input record
  AppendDataByte(file, 25);
  return file;
}

// Saves of older formats hold less of the map than a save of today. A load reads the map file the
// save names and lays what the save holds over it at the save's own format, so that what the save
// leaves out stays as the map file and its tile set give it: the size and the layers before format
// 105, the tile set's flags up to 114, the autotile names past the 7 or 15 it holds, and the event
// fields added since (here the page's stepping animation without its walking animation).
TEST_F(SavedGameLoadTest, OlderSavesLayWhatTheyHoldOverTheMapFile) {
  TheTileSetList.sets.resize(2);
  TileSet& set = TheTileSetList.sets[1];
  set.passability.resize(64);
  set.tags.assign(64, 0);
  for (size_t k = 0; k < set.passability.size(); ++k) set.passability[k] = uint32_t(k % 5 == 0 ? 0x0F : k % 3);
  for (size_t k = 0; k < set.imageNames.size(); ++k) set.imageNames[k] = "Tiles/One" + std::to_string(k) + ".png";
  SmallMap small;
  small.map.tileSet = 1;
  small.Cell(0, 3, 2) = 5;
  small.Cell(1, 6, 4) = 200000;
  small.AddEvent(1, 4, 3).pages[0].route.settings[4] = 1;
  Start(small, mapEntry);
  Frame();
  ASSERT_EQ(TheMapObject.events.size(), 1u);
  const Game_Event walker = TheMapObject.events[0];
  ASSERT_EQ(walker.steppingAnimation, 1);
  ASSERT_EQ(walker.walkingAnimation, 0);
  const std::vector<int32_t> setFlags(set.passability.begin(), set.passability.end());

  struct Case {
    int version;
    bool flagsOfTheTileSet;  // up to 114 the tile set's flags replace the saved ones
  };
  for (const Case& c : {Case{104, true}, Case{110, true}, Case{137, false}}) {
    SCOPED_TRACE(c.version);
    errors.clear();
    SaveCache().GameStateBundle_Clear();
    std::filesystem::create_directories(folder + "Save");
    WriteFile("Save/SaveData01.sav", OlderSave(c.version, set, {walker}));
    ASSERT_TRUE(ReadSaveFile(1, true, false, "Save/SaveData")) << AllReports();
    const MapObject& map = TheMapObject;
    EXPECT_EQ(map.width, MapWidth);
    EXPECT_EQ(map.height, MapHeight);
    EXPECT_EQ(MapObject_TileAt(map, 2 * 3, 2 * 2, 0), 5 + 32) << "the map file's layers";
    EXPECT_EQ(MapObject_TileAt(map, 2 * 6, 2 * 4, 1), 1) << "the map file's layers";
    if (c.flagsOfTheTileSet) {
      EXPECT_EQ(map.tileFlags, setFlags);
    }
    for (size_t k = 1; k < set.imageNames.size(); ++k) EXPECT_EQ(map.autotileImageNames[k], set.imageNames[k]) << k;
    ASSERT_EQ(map.events.size(), 1u);
    EXPECT_EQ(map.events[0].steppingAnimation, 1);
    EXPECT_EQ(map.events[0].walkingAnimation, 0);
    EXPECT_EQ(map.events[0].x, walker.x);
    EXPECT_TRUE(errors.empty()) << AllReports();
    // The frame after the load rebuilds the map view; the events keep what the load gave them.
    Frame();
    EXPECT_EQ(map.events[0].steppingAnimation, 1);
    EXPECT_EQ(map.events[0].walkingAnimation, 0);
    EXPECT_EQ(map.width, MapWidth);
  }
}

// A save made when the map had one event more than its file has now: loaded by the game's own
// command, the map is read again from its file and the saved characters are laid over it, and the
// event the save holds beyond the map's own is drawn where and as the save left it.
TEST_F(SavedGameLoadTest, AnEventASaveHoldsBeyondTheMapsOwnIsDrawn) {
  const int32_t Saved = Normal(4);
  const auto pattern = [](uint32_t salt) {
    return [salt](int x, int y) { return uint32_t(((x * 29 + salt * 53) & 0xFF) << 16 | ((y * 31 + salt) & 0xFF) << 8 | 0x40); };
  };
  const FixtureImage base(8 * T, T, pattern(7));
  const auto heroPixels = pattern(8);
  const FixtureImage hero(48, 96, [&heroPixels](int x, int y) { return x % 16 < 3 ? KeyColor : heroPixels(x, y); });
  Save(base, "Tiles/Base.png");
  Save(hero, "Hero.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x * y) % 8;
  small.AddStarter({Command({111, 1, Started, 0, 2}), Command({401, 1}), Indented(Set(Started, 1)),
                    Indented(Command({220, 0, 1})), Indented(Set(Saved, 1)), Indented(Wait(2)),
                    Indented(Command({220, 1, 1})), Command({420, 0}), Indented(Set(AfterLoad, 1)), Command({499})});
  small.AddEvent(4, 2, 2, "Hero.png");
  small.AddEvent(5, 6, 5, "Hero.png");
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  ASSERT_TRUE(FramesUntil(Saved, 1));
  // The author removes the last event from the map before the save is loaded.
  SmallMap edited = small;
  edited.map.events.pop_back();
  WriteFile("MapData/Small.mps", fixture::BuildMapFile(edited.map));
  ASSERT_TRUE(FramesUntil(AfterLoad, 1));
  ASSERT_EQ(TheMapObject.data.events.size(), 2u) << "the map as its file has it now";
  ASSERT_EQ(TheMapObject.events.size(), 3u) << "the events as the save has them";
  Frame();
  Frame();
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) expected.At(x, y) = base.At(small.At(0, x / T, y / T) * T + x % T, y % T);
  // Standing, facing down: the middle column of the first row, feet at the bottom of the cell.
  expected.Draw(hero, 16, 0, 16, 24, 2 * T + T / 2 - 8, 3 * T - 24);
  expected.Draw(hero, 16, 0, 16, 24, 6 * T + T / 2 - 8, 6 * T - 24);
  EXPECT_EQ(CompareScreen(expected), "");
  ASSERT_EQ(errors.size(), 1u) << "the load warns that the map has fewer events" << AllReports();
}

// Only the load's first map update keeps the looks the save gave the events. Saved with V = 5,
// event B shows "B1.png" (page 0); a parallel event armed in the same step raises V in that first
// update, and from the frame's own update on B shows its page 1 ("B2.png", V >= 6).
TEST_F(SavedGameLoadTest, OnlyTheFirstMapUpdateAfterALoadKeepsTheSavedLooks) {
  const int32_t V = Normal(5), Armed = Normal(6);
  Save(first, "B1.png");
  Save(second, "B2.png");
  SmallMap small;
  small.AddStarter({Command({111, 1, Started, 0, 2}), Command({401, 1}), Indented(Set(Started, 1)), Indented(Set(V, 5)),
                    Indented(Set(Armed, 1)), Indented(Command({220, 0, 1})), Indented(Wait(2)),
                    Indented(Command({220, 1, 1})), Command({420, 0}), Indented(Set(AfterLoad, 1)), Command({499})});
  fixture::Event& b = small.AddEvent(4, 2, 2, "B1.png");
  b.pages.push_back(b.pages[0]);
  b.pages[1].graphicName = "B2.png";
  b.pages[1].conditionFlags[0] = 1 | 1 << 4;  // V >= 6
  b.pages[1].conditionVariables[0] = V;
  b.pages[1].conditionValues[0] = 6;
  fixture::Event& p = small.AddEvent(6, 5, 5, "", 2, {Command({121, V, 1, 0, 1 << 8}), Wait(1000)});
  p.pages[0].conditionFlags[0] = 1 | 1 << 4;  // Armed >= 1
  p.pages[0].conditionVariables[0] = Armed;
  p.pages[0].conditionValues[0] = 1;
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  ASSERT_TRUE(FramesUntil(AfterLoad, 1));
  const auto eventB = [] {
    for (const Game_Event& event : TheMapObject.events)
      if (event.id == 4) return &event;
    return static_cast<const Game_Event*>(nullptr);
  };
  ASSERT_NE(eventB(), nullptr);
  EXPECT_EQ(LiveVariableStore().ReadVariable(V), 6) << "raised once after the load";
  EXPECT_EQ(eventB()->activePage, 1);
  EXPECT_EQ(eventB()->graphicName, "B2.png");
  Frame();
  EXPECT_EQ(eventB()->graphicName, "B2.png");
}

// The panorama's setting text and its divisor belong to the game that set them: a save made before
// they were set loads without them, so the layer no longer follows the map at their rate.
TEST_F(SavedGameLoadTest, ALoadedGameHasThePanoramaSettingTextAndDivisorOfItsOwn) {
  Save(first, "P.png");
  SmallMap small;
  small.AddStarter({Command({111, 1, Started, 0, 2}), Command({401, 1}), Indented(Set(Started, 1)),
                    Indented(Command({220, 0, 1})), Indented(Command({122, 9900030, 0, 0}, 0, {"P.png\n0\n0\n4"})),
                    Indented(Set(Changed, 1)), Indented(Wait(3)), Indented(Command({220, 1, 1})), Command({420, 0}),
                    Indented(Set(AfterLoad, 1)), Command({499})});
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  ASSERT_TRUE(FramesUntil(Changed, 1));
  Frame();
  ASSERT_EQ(LiveSystemState().panoramaText, "P.png") << "the draw keeps the file name";
  ASSERT_EQ(LiveSystemState().panoramaDivisor, 4) << "read from the text by the draw" << AllReports();
  ASSERT_TRUE(FramesUntil(AfterLoad, 1));
  EXPECT_EQ(LiveSystemState().panoramaText, "");
  EXPECT_EQ(LiveSystemState().panoramaDivisor, 0);
}

// A text box open while the game it belongs to goes away (a load, a title reset, the data update's
// reset of the main interpreter) ends as a cancelled one: it closes and its handle is deleted, no
// box is counted open any more, and its prefix is written to the target (seen in the watch log,
// since a load or a title reset replaces the variables right after).
class TextBoxAtAnEnd : public SavedGameLoadTest {
 protected:
  static constexpr int32_t Name = 3000001;
  void SetUp() override {
    SavedGameLoadTest::SetUp();
    // The watch log's line is the catalogue's text in the interface language: the Japanese one here,
    // whatever an earlier case left.
    keptLanguage = InterfaceLanguage;
    InterfaceLanguage = 0;
    TextInputOpen = 0;
    ValWatchList = {Name};
    DebugLogWindowIsOpen = [] { return true; };
    DebugLogText.clear();
  }
  void TearDown() override {
    DebugLogWindowIsOpen = nullptr;
    InterfaceLanguage = keptLanguage;
    SavedGameLoadTest::TearDown();
  }
  // The box appends to the name (operation 1 keeps the current text as the prefix).
  static Command TypeName() { return Command({122, Name, 3 | 1 << 8, 10}); }
  // The box the running game holds: the main interpreter's or a parallel event's.
  static int HeldBox() {
    if (LiveSystemState().mainInterpreter.textInputBox) return LiveSystemState().mainInterpreter.textInputBox;
    for (const Game_Event& event : TheMapObject.events)
      for (const EventInterpreter& parallel : event.parallel)
        if (parallel.textInputBox) return parallel.textInputBox;
    return 0;
  }
  // Frames until a box is open; its handle.
  int OpenBox() {
    for (int k = 0; k < 10 && HeldBox() == 0; ++k) Frame();
    EXPECT_EQ(TextInputOpen, 1);
    EXPECT_EQ(VaDed::KeyInput_GetState(HeldBox()), 0) << "the box waits for the player";
    return HeldBox();
  }
  // A game whose main event waits in its box, the name variable already holding the prefix.
  int StartWithTheMainEventInItsBox() {
    SmallMap small;
    small.AddStarter({TypeName()});
    Start(small, mapEntry);
    RunState_MakeScreenGraphs(TheRunState);
    LiveVariableStore().WriteStringVariable(Name, nullptr, "Sir ");
    return OpenBox();
  }
  void ExpectEnded(int box) {
    EXPECT_EQ(TextInputOpen, 0);
    EXPECT_EQ(VaDed::KeyInput_GetState(box), -1) << "the handle is deleted";
    EXPECT_NE(DebugLogText.find("3000001 = Sir \r\n"), std::string::npos) << "the prefix is written: " << DebugLogText;
  }
  int keptLanguage = 0;
  Kept<int32_t> keptOpen{TextInputOpen};
  Kept<std::set<int32_t>> keptWatch{ValWatchList};
  Kept<std::string> keptLog{DebugLogText};
};

// A parallel event waits in its box while the main event loads a save made before.
TEST_F(TextBoxAtAnEnd, ALoadEndsTheBoxOfTheGameItReplaces) {
  const int32_t Saved = Normal(1);
  SmallMap small;
  small.AddStarter({Command({220, 0, 1}), Set(Saved, 1), Wait(5), Command({220, 1, 1}), Wait(100)});
  small.AddEvent(1, 3, 3, "", 2, {TypeName(), Wait(100)});
  Start(small, mapEntry);
  RunState_MakeScreenGraphs(TheRunState);
  LiveVariableStore().WriteStringVariable(Name, nullptr, "Sir ");
  const int box = OpenBox();
  ASSERT_NE(box, 0);
  ASSERT_EQ(LiveVariableStore().ReadVariable(Saved), 1);
  for (int k = 0; k < 10 && !TheRunState.RebuildPending; ++k) Frame();
  ASSERT_TRUE(TheRunState.RebuildPending) << "the save was loaded" << AllReports();
  ExpectEnded(box);
}

// The main event waits in its box when the game goes back to the title.
TEST_F(TextBoxAtAnEnd, ATitleResetEndsTheBoxOfTheGameItEnds) {
  const int box = StartWithTheMainEventInItsBox();
  ASSERT_NE(box, 0);
  RunTitleReset();
  ExpectEnded(box);
}

// The data update reads the game's data again and resets the main interpreter in its box; the
// game goes on, with the box's result and prefix in its own variables.
TEST_F(TextBoxAtAnEnd, TheDataUpdatesResetEndsTheBoxOfTheMainEvent) {
  const int box = StartWithTheMainEventInItsBox();
  ASSERT_NE(box, 0);
  ReloadMapAfterDataUpdate();
  ExpectEnded(box);
  EXPECT_EQ(LiveSystemState().textInputResult, -1) << "the result of a cancelled box";
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Name), "Sir ");
}

}  // namespace
}  // namespace smallgame
