// A small game written into a folder of its own and played through the running game's own frame
// on a software screen: a map list, one tile set and one map whose events run the commands a test
// gives, with the test's images saved beside them as PNG files. The expected frames are composed
// pixel by pixel from the same images, with the blend formulas of the renderer's reference.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/MemImgReference.h"
#include "map/FixtureImage.h"
#include "map/MapTestSupport.h"
#include "tests/data/DataFixtures.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMask.h"
#include "game/data/BasicGameData.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/TileSet.h"
#include "game/data/VariableStore.h"
#include "game/display/GraphicCache.h"
#include "game/display/Picture.h"
#include "game/events/EventMapAccess.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/GameContext.h"
#include "game/shell/GameScene.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"

namespace smallgame {

using fixture::Command;

inline constexpr int W = 160, H = 120, T = 16;
// The cell that holds nothing, in tile mode and in image-tile mode alike.
inline constexpr int32_t EmptyCell = 100000;
inline constexpr int32_t MapWidth = 10, MapHeight = 8;

inline int32_t Normal(int32_t n) { return 2000000 + n; }
inline Command Set(int32_t variable, int32_t value) { return Command({121, variable, value, 0, 0}); }
inline Command Wait(int32_t frames) { return Command({180, frames}); }
// The running event erases itself, so that an auto-start page runs once.
inline Command EraseSelf() { return Command({173, -1, 0}); }

// The map list's entry of the small map: its panorama number (-3 for a file) and panorama text.
struct MapEntry {
  int32_t panorama = -1;
  std::string panoramaText;
};

// A map of MapWidth x MapHeight cells, every layer empty unless a test fills it.
struct SmallMap {
  fixture::Map map;
  SmallMap() {
    map.width = MapWidth;
    map.height = MapHeight;
    map.cells.assign(size_t(3 * MapWidth * MapHeight), EmptyCell);
  }
  int32_t& Cell(int layer, int x, int y) { return map.cells[size_t((layer * MapWidth + x) * MapHeight + y)]; }
  int32_t At(int layer, int x, int y) const { return map.cells[size_t((layer * MapWidth + x) * MapHeight + y)]; }
  // An event standing at the cell, with a page that stays still.
  fixture::Event& AddEvent(int32_t id, int x, int y, const std::string& graphic = "", uint8_t start = 0,
                           std::vector<Command> commands = {}) {
    fixture::Event event;
    event.id = id;
    event.x = x;
    event.y = y;
    fixture::Page& page = event.pages[0];
    page.graphicName = graphic;
    page.startKind = start;
    page.route.settings = {0, 3, 3, 3, 2, 0};  // walking animation only: a standing page keeps its pattern
    page.commands = fixture::CommandList(std::move(commands));
    map.events.push_back(std::move(event));
    return map.events.back();
  }
  // The page that runs the commands once when the map is entered.
  void AddStarter(std::vector<Command> commands) {
    commands.push_back(EraseSelf());
    AddEvent(0, MapWidth - 1, MapHeight - 1, "", 1, std::move(commands));
  }
};

// A picture the test composes: the screen as it should look.
struct Canvas {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(W * H), 0);
  uint32_t& At(int x, int y) { return pixels[size_t(y * W + x)]; }
  // The part of the image at (sx, sy) of size w x h put at (x, y) in blend mode `mode` with the
  // parameter; key-coloured pixels are left out when keyed.
  void Draw(const FixtureImage& image, int sx, int sy, int w, int h, int x, int y, bool keyed = true, int mode = 0,
            int parameter = 255) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int px = x + i, py = y + j;
        if (px < 0 || py < 0 || px >= W || py >= H) continue;
        const uint32_t source = image.At(sx + i, sy + j);
        if (keyed && source == KeyColor) continue;
        const MemImgTest::Draw draw{32, mode, parameter, 0xFFFFFF, false, MemImgTest::kDirect, false, false};
        At(px, py) = *MemImgTest::RefPixel(draw, source, 0, 0, 0, At(px, py)) & 0xFFFFFF;
      }
  }
};

class SmallGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (std::filesystem::temp_directory_path() / ("vd-smallgame-" + std::to_string(GetCurrentProcessId()))).string() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "MapData");
    std::filesystem::create_directories(folder + "BasicData");
    frames = 0;
    errors.clear();
    // A database miss an earlier case left unreported would be reported at this game's first step end.
    DbReadErrorFlag = 0;
    DataFolderPath = DataFolderName = folder;
    ScreenWidth = W;
    ScreenHeight = H;
    ScreenScale = 1;
    TileSize = T;
    FrameDivisor = 1;
    SoftModeFlag = 0;
    SEandBGM = 0;
    GameBasicData.optionBytes[OptionTileSize] = T;
    GameBasicData.optionBytes[OptionEightDirectionCharacters] = 0;
    GameBasicData.optionBytes[OptionEightDirectionSteps] = 4;
    GameBasicData.optionBytes[OptionFrameRate] = 60;
    GameBasicData.optionBytes[OptionAnimationPatterns] = 3;
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = 0;
    GameBasicData.optionBytes[OptionDrawing] = 1;
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(W, H, 32), 0);
    VaDed::Mask_InitSystem();
    LinkShellValues({&TheRunState, &FrameSkip, &frameSkipLevel, &Proxy, &ProxyPort});
    SetEventMap(&TheLiveMapAccess());
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
      errors.push_back(a + "|" + b + "|" + c);
    });
    SetDataMessageBox([this](const std::wstring& text, const std::wstring&, unsigned) {
      errors.push_back("box: " + std::string(text.begin(), text.end()));
      return 1;
    });

    SystemDB = Database(SystemDatabaseKind);
    // Every type the game may read, empty; the variable sets are types 14 to 23.
    for (int32_t type = 0; type <= 23; ++type) Type(type, type >= 14 ? std::vector<int32_t>{1000} : std::vector<int32_t>{});
    Type(0, {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003});  // the map list
    Type(9, {2000});                                          // shadows
    Type(10, {2000, 1000});                                   // window images: none, one pattern
    for (int k = 0; k < 3; ++k) AddNamed(10, "", {1});
    Type(13, {2000, 1000, 1001, 1002});                       // panoramas and fogs
    Type(14, {1000}).entries.assign(100, DatabaseEntry{{0}, {}});  // normal variables
    TheTileSetList = TileSetList();
    TileSet& set = TheTileSetList.sets[0];
    set.passability.assign(64, 0);
    set.tags.assign(64, 0);
    CommonEventList.assign(1, CommonEvent());
    LiveSystemState() = SystemState();
    LiveVariableStore() = VariableStore();
    LiveVariableStore().owner = &LiveSystemState();
    LiveVariableStore().Reset();
    TheRunState = RunState();
    TheRunState.Scene = 1;
    TheRunState.MapChangeTarget = MapChangeTarget{0, 0, 0};
    TheMapObject = MapObject();
    TheMapObject.currentMap = -1;
    ThePlayer = Game_Player();
    TheParty = PartySettings();
    TheMapLayerSettings = MapLayerSettings();
    MaskGraphicCache = MaskGraphicCacheRecord();
    LiveSystemState().mainInterpreter.Reset(true);
  }

  void TearDown() override {
    context.reset();
    PictureList_Clear(LivePictures, true);
    DeleteCachedGraphics();
    MaskGraphicCache = MaskGraphicCacheRecord();
    VaDed::Mask_EndSystem();
    VaDed::Gfx_EndSoftwareForTesting();
    SetDataErrorWindow(nullptr);
    SetDataMessageBox(nullptr);
    SetEventMap(nullptr);
    LinkShellValues({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  DatabaseTypeTable& Type(int32_t type, std::vector<int32_t> codes) {
    if (SystemDB.types.size() <= size_t(type)) SystemDB.types.resize(size_t(type) + 1);
    if (SystemDB.schemas.size() < SystemDB.types.size()) SystemDB.schemas.resize(SystemDB.types.size());
    DatabaseTypeTable& table = SystemDB.types[size_t(type)];
    table.valueCodes = std::move(codes);
    table.entries.clear();
    return table;
  }
  // An entry of a type of one text field followed by number fields.
  void AddNamed(int32_t type, const std::string& name, std::vector<int32_t> numbers = {}) {
    SystemDB.types[size_t(type)].entries.push_back(DatabaseEntry{std::move(numbers), {name}});
  }

  void Save(const FixtureImage& image, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(folder + name).parent_path());
    image.Save(folder + name);
  }

  // Writes the map and its list entry, and starts the game on it with the player on cell (0, 0).
  void Start(const SmallMap& small, const MapEntry& entry = {}) {
    WriteFile("MapData/Small.mps", fixture::BuildMapFile(small.map));
    // The common events, which a load reads again: none.
    WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(fixture::CommonEventFile{}));
    SystemDB.types[0].entries.assign(1, DatabaseEntry{{-2, -2, 0, entry.panorama}, {"MapData/Small.mps", "", "", entry.panoramaText}});
    context.emplace();
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen((folder + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // One pass of the running game's frame, drawn.
  void Frame() {
    context->Timing.DrawThisFrame = true;
    UpdateAndDrawFrame(*context);
    ++frames;
    ASSERT_EQ(TheRunState.Scene, 1) << (errors.empty() ? std::string("the game ended") : errors.front());
  }
  // Frames until the variable holds the value; false past the limit.
  bool FramesUntil(int32_t variable, int32_t value, int limit = 60) {
    for (int k = 0; k < limit; ++k) {
      Frame();
      if (testing::Test::HasFatalFailure()) return false;
      if (LiveVariableStore().ReadVariable(variable) == value) return true;
    }
    ADD_FAILURE() << "variable " << variable << " holds " << LiveVariableStore().ReadVariable(variable) << " after "
                  << limit << " frames; map " << TheMapObject.currentMap << " with " << TheMapObject.events.size()
                  << " events; " << errors.size() << " reports" << AllReports();
    return false;
  }

  std::string AllReports() const {
    std::string all;
    for (const std::string& e : errors) all += "\n  " + e;
    return all;
  }

  static uint32_t ScreenAt(int x, int y) {
    const VaDed::MEMIMG& s = VaDed::GraphicsState.screenImage;
    return reinterpret_cast<const uint32_t*>(s.Pixels + y * s.Base->Pitch)[x] & 0xFFFFFF;
  }
  // The first pixel that differs from the composed picture, as text, or empty.
  static std::string CompareScreen(const Canvas& expected) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t want = expected.pixels[size_t(y * W + x)];
        if (ScreenAt(x, y) != want) {
          char text[96];
          snprintf(text, sizeof text, "(%d, %d): drawn %06X, expected %06X", x, y, ScreenAt(x, y), want);
          return text;
        }
      }
    return "";
  }

  std::string folder;
  std::vector<std::string> errors;
  int frames = 0;
  int frameSkipLevel = 0;
  std::optional<GameContext> context;

  Kept<std::string> folderPath{DataFolderPath}, folderName{DataFolderName};
  Kept<int> screenWidth{ScreenWidth}, screenHeight{ScreenHeight}, screenScale{ScreenScale}, tileSize{TileSize};
  Kept<int> frameDivisor{FrameDivisor}, softMode{SoftModeFlag}, sound{SEandBGM};
  Kept<BasicGameData> basic{GameBasicData};
  Kept<Database> system{SystemDB};
  Kept<TileSetList> tileSets{TheTileSetList};
  Kept<std::vector<CommonEvent>> commonEvents{CommonEventList};
  Kept<SystemState> state{LiveSystemState()};
  Kept<VariableStore> store{LiveVariableStore()};
  Kept<RunStateValues> runState{TheRunState};
  Kept<MapObject> map{TheMapObject};
  Kept<Game_Player> player{ThePlayer};
  Kept<PartySettings> party{TheParty};
  Kept<MapLayerSettings> layers{TheMapLayerSettings};
  Kept<MapDrawSettings> drawSettings{TheMapDrawSettings};
};

}  // namespace smallgame
