// The map's drawing with the values a game may give its events: zooms far past the screen, a
// character on a bush zoomed, the panorama's offsets in eighths of a pixel on a doubled screen and
// after the map scrolled by more than the image, and a divisor the panorama list gives.
#include "MapDrawTestSupport.h"
#include "game/data/Database.h"
#include "game/data/VariableStore.h"

namespace VD_UNITY_ID {

class MapDrawArgumentsTest : public MapDrawFixture {
 protected:
  static constexpr uint32_t Coat = 0x804020;
  // A sheet of three columns of 16 x 24 patterns in four rows, all of one colour.
  void OneEventOnABush() {
    FixtureImage(3 * 16, 4 * 24, [](int, int) { return Coat; }).Save(FixtureFolder() + "coat.png");
    BuildMap(8, 6, {EventAt(1, 2, 3, 0, false, "coat.png")});
    TheMapObject.data.SetChip(1, 2, 3, 9);
    TheMapObject.tileFlags.assign(64, 0);
    TheMapObject.tileFlags[9 + 32] = 0x40;
  }
  bool Drawn(int x, int y) const { return ScreenAt(x, y) != 0; }
};

// Zoomed twice about its feet, a character on a bush shows its lower half tile, lighter, standing
// on its feet and its upper part right above: nothing between them, nothing below the feet.
TEST_F(MapDrawArgumentsTest, ACharacterOnABushZoomedStandsOnItsFeet) {
  OneEventOnABush();
  const Game_Event& event = TheMapObject.events[0];
  const int x = Game_Character_ScreenX(event, true), feet = Game_Character_ScreenY(event, true);
  TheMapObject.zoomPercent = 200;
  TheMapObject.zoomX = x;
  TheMapObject.zoomY = feet;
  CharacterSprite sprite = CharacterSprite_Make(0);
  DrawCharacterSprite(sprite);
  // Zoomed: 48 pixels tall, the lower 16 of them the bush's half tile.
  for (int y = feet - 48; y < feet; ++y) EXPECT_TRUE(Drawn(x, y)) << "row " << y;
  EXPECT_FALSE(Drawn(x, feet - 49));
  for (int y = feet; y < feet + 16; ++y) EXPECT_FALSE(Drawn(x, y)) << "below the feet, row " << y;
  EXPECT_EQ(ScreenAt(x, feet - 40), Coat) << "the upper part";
  EXPECT_NE(ScreenAt(x, feet - 8), Coat) << "the lower half tile is drawn lighter";
}

// A zoom of 67,108,964 percent about a centre 64 pixels left of the character puts it 43 million
// pixels to the right: nothing of it is on the screen. (Taken in 32 bits, 64 times the zoom's
// excess over 100 is 2^32, which left it where it stood, stretched over the screen.)
TEST_F(MapDrawArgumentsTest, ACharacterZoomedFarOffTheScreenIsNotDrawn) {
  OneEventOnABush();
  TheMapObject.tileFlags[9 + 32] = 0;
  const Game_Event& event = TheMapObject.events[0];
  const int x = Game_Character_ScreenX(event, true), feet = Game_Character_ScreenY(event, true);
  TheMapObject.zoomPercent = (1 << 26) + 100;
  TheMapObject.zoomX = x - 64;
  TheMapObject.zoomY = feet;
  CharacterSprite sprite = CharacterSprite_Make(0);
  DrawCharacterSprite(sprite);
  for (int px = 0; px < W; px += 7)
    for (int py = 0; py < H; py += 5) ASSERT_FALSE(Drawn(px, py)) << px << ", " << py;
}

uint32_t PanoramaPixel(int x, int y) { return uint32_t(x << 16 | y << 8 | 0x11); }

// On a doubled screen the panorama's offset keeps its eighths: 12 eighths (one and a half pixels)
// are 3 screen pixels, where the image's last column shows before its first.
TEST_F(MapDrawArgumentsTest, APanoramaOnADoubledScreenKeepsTheEighthsOfItsOffset) {
  ScreenScale = 2;
  const int w = W / 2, h = H / 2;
  FixtureImage(w, h, PanoramaPixel).Save(FixtureFolder() + "pd.png");
  PanoramaLayer layer = PanoramaLayer_Make(false);
  LiveSystemState().panoramaText = "pd.png\n12\n0\n0";
  LoadPanoramaImage(layer);
  UpdatePanoramaScroll(layer);
  ASSERT_EQ(layer.offsetX, 12);
  VaDed::Gfx_ClearDrawTarget(nullptr);
  DrawPanorama(layer);
  EXPECT_TRUE(reports.empty()) << reports.front();
  for (int x = 0; x < 3; ++x) EXPECT_EQ(ScreenAt(x, 5), PanoramaPixel(w - 1, 2)) << "x " << x;
  EXPECT_EQ(ScreenAt(3, 5), PanoramaPixel(0, 2));
}

// A map scrolled by more than the panorama's width, with the panorama following it, gives an offset
// below zero: the image still wraps without a gap, as if the offset were counted from its width.
TEST_F(MapDrawArgumentsTest, APanoramaBehindAMapScrolledPastItsWidthWrapsWithoutAGap) {
  BuildMap(40, 6, {});
  FixtureImage(W, H, PanoramaPixel).Save(FixtureFolder() + "pw.png");
  PanoramaLayer layer = PanoramaLayer_Make(false);
  LiveSystemState().panoramaText = "pw.png\n0\n0\n1";
  LoadPanoramaImage(layer);
  TheMapObject.scrollX = 4 * 400;  // 400 pixels
  UpdatePanoramaScroll(layer);
  ASSERT_LT(layer.offsetX, 0);
  VaDed::Gfx_ClearDrawTarget(nullptr);
  DrawPanorama(layer);
  // The layer moved 400 pixels left with the map: screen column x shows image column x + 400.
  for (int x : {0, 15, 16, 111, 112, 120, W - 1}) EXPECT_EQ(ScreenAt(x, 5), PanoramaPixel((x + 400) % W, 5)) << "x " << x;
}

// The panorama list's divisor is taken as the list gives it; only a setting text is limited.
TEST_F(MapDrawArgumentsTest, ThePanoramaListsDivisorIsTakenAsItIs) {
  FixtureImage(W, H, PanoramaPixel).Save(FixtureFolder() + "pl.png");
  const Kept<Database> keptSystem{SystemDB};
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.types.resize(14);
  SystemDB.schemas.resize(14);
  SystemDB.types[13].valueCodes = {2000, 1000, 1001, 1002};
  SystemDB.types[13].entries = {DatabaseEntry{{3, 0, 5000}, {"pl.png"}}};
  LiveSystemState().value66 = 0;
  PanoramaLayer layer = PanoramaLayer_Make(false);
  SetPanoramaImage(layer);
  EXPECT_EQ(layer.index != -1, true);
  EXPECT_EQ(LiveSystemState().value67, 3);
  EXPECT_EQ(LiveSystemState().panoramaDivisor, 5000);
}


// The panorama list's file name is taken as written: its backslash separates a folder and starts
// no code. An entry past the list is read as the list answers any missing entry: each read is
// reported, the speeds take what it answers and no image is shown.
// A shadow number the shadow list does not reach is a shadow without a name: no shadow, and no
// report, as for an entry whose name is empty.
TEST_F(MapDrawArgumentsTest, AShadowNumberPastTheShadowListGivesNoShadowQuietly) {
  OneEventOnABush();
  const Kept<Database> keptSystem{SystemDB};
  const Kept<MapDrawSettings> keptSettings{TheMapDrawSettings};
  const Kept<int> readError{DbReadErrorFlag};
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.types.resize(14);
  SystemDB.schemas.resize(14);
  SystemDB.types[9].valueCodes = {2000};
  SystemDB.types[9].entries = {DatabaseEntry{{}, {""}}, DatabaseEntry{{}, {""}}};
  TheMapDrawSettings.shadowsOn = true;
  for (int number : {1, 5}) {
    SCOPED_TRACE(number);
    reports.clear();
    TheMapObject.events[0].attributes.assign(3, 0);
    TheMapObject.events[0].attributes[0] = static_cast<uint8_t>(number);
    CharacterSprite sprite = CharacterSprite_Make(0);
    LoadCharacterGraphics(sprite);
    EXPECT_EQ(sprite.shadowIndex, -1);
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

TEST_F(MapDrawArgumentsTest, ThePanoramaListsNamesAndEntriesAreReadAsTheyAre) {
  CreateDirectoryA((FixtureFolder() + "pv").c_str(), nullptr);
  FixtureImage(W, H, PanoramaPixel).Save(FixtureFolder() + "pv/v[5].png");
  FixtureImage(W / 2, H / 2, PanoramaPixel).Save(FixtureFolder() + "pv3.png");
  const Kept<Database> keptSystem{SystemDB};
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  const Kept<int> readError{DbReadErrorFlag};
  LiveVariableStore().numberSets[0].assign(20, 0);
  LiveVariableStore().WriteVariable(2000005, 3);
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.types.resize(14);
  SystemDB.schemas.resize(14);
  SystemDB.types[13].valueCodes = {2000, 1000, 1001, 1002};
  SystemDB.types[13].entries = {DatabaseEntry{{3, 0, 1}, {"pv\\v[5].png"}}};
  LiveSystemState().value66 = 0;
  PanoramaLayer layer = PanoramaLayer_Make(false);
  SetPanoramaImage(layer);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(layer.width, W) << "the image in the folder";
  EXPECT_EQ(LiveSystemState().panoramaText, "pv\\v[5].png");

  LiveSystemState().value66 = 4;
  LiveSystemState().value67 = LiveSystemState().value68 = 9;
  SetPanoramaImage(layer);
  EXPECT_EQ(layer.index, -1);
  EXPECT_FALSE(reports.empty()) << "the reads of the missing entry";
  EXPECT_EQ(LiveSystemState().value67, 0);
  EXPECT_EQ(LiveSystemState().value68, 0);
}

}  // namespace
