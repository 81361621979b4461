#include <algorithm>
#include <cmath>
#include <optional>

#include "MapDrawTestSupport.h"
#include "library/MemImgReference.h"

namespace VD_UNITY_ID {

int Mod(int a, int b) { return (a % b + b) % b; }

// Distinct colours per position; every fifth pixel of a tile is the key colour, so a tile that
// ignored transparency would show.
uint32_t TilePixel(int x, int y, uint32_t salt) {
  if ((x * 7 + y * 3) % 5 == 0) return KeyColor;
  return ((x * 29 + salt * 53) & 0xFF) << 16 | ((y * 31 + salt * 11) & 0xFF) << 8 | ((x * y + salt) & 0xFF);
}

// The fixture: a base-tile row, a 3 x 3 autotile block, a character on a bush tile and one that
// adds its colours, over a panorama that follows the map at half speed.
class MapDrawSceneTest : public MapDrawFixture {
 protected:
  static constexpr int MW = 10, MH = 8;
  static constexpr int BushPiece = 9;

  FixtureImage base{8 * T, 2 * T, [](int x, int y) { return TilePixel(x, y, 1); }};
  FixtureImage water{2 * T, 5 * T, [](int x, int y) { return TilePixel(x, y, 2) ^ 0x00400000u; }};
  FixtureImage sheet{3 * 16, 4 * 24, [](int x, int y) { return x % 16 == 0 ? KeyColor : TilePixel(x, y, 3); }};
  FixtureImage pano{W, H, [](int x, int y) { return uint32_t((x * 2) << 16 | (y * 2) << 8 | 0x30); }};
  int32_t autotiles[3][3] = {{201234, 204321, 200000}, {203142, 204444, 201111}, {202222, 203333, 200123}};
  TileSetImages images;

  void SetUp() override {
    MapDrawFixture::SetUp();
    base.Save(FixtureFolder() + "base.png");
    water.Save(FixtureFolder() + "water.png");
    sheet.Save(FixtureFolder() + "hero.png");
    pano.Save(FixtureFolder() + "pano.png");
    BuildMap(MW, MH, {});
    for (int x = 0; x < MW; ++x)
      for (int y = 0; y < MH; ++y)
        for (int l = 0; l < 3; ++l) TheMapObject.data.SetChip(l, x, y, EmptyChip);
    for (int x = 0; x < 8; ++x) TheMapObject.data.SetChip(0, x, 0, x);
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) TheMapObject.data.SetChip(0, 4 + x, 2 + y, autotiles[y][x]);
    TheMapObject.data.SetChip(1, 2, 3, BushPiece);
    TheMapObject.tileFlags.assign(64, 0);
    TheMapObject.tileFlags[BushPiece + 32] = 0x40;
    TheMapObject.tileImageName = "base.png";
    TheMapObject.autotileImageNames[1] = "water.png";

    MapEventData bushEvent = EventAt(1, 2, 3, 0, false, "hero.png");
    MapEventData addEvent = EventAt(2, 5, 6, 0, false, "hero.png");
    addEvent.pages[0].displayValue = 1;
    TheMapObject.data.events = {bushEvent, addEvent};
    TheMapObject.events.clear();
    for (const MapEventData& data : TheMapObject.data.events) {
      TheMapObject.events.emplace_back();
      Game_Event_Init(TheMapObject.events.back(), 1, data);
    }
    MapObject_RefreshEvents(TheMapObject);
    images = TileSetImages(TheMapObject);

    LiveSystemState().panoramaText = "pano.png\n0\n0\n2";
    TheMapLayerSettings.panoramaReload = true;
  }

  // Draws the frame in the map view's order.
  void DrawFrame(PanoramaLayer& panorama, std::vector<CharacterSprite>& sprites) {
    DrawPanorama(panorama);
    TheTileWindow.firstColumn = TileWindow::Stale;
    images.scrollX = TheMapObject.scrollX / 4;
    images.scrollY = TheMapObject.scrollY / 4;
    DrawTiles(images, 0, -1);
    std::vector<size_t> order{0, 1};
    std::sort(order.begin(), order.end(), [](size_t a, size_t b) {
      return Game_Character_SortY(TheMapObject.events[a]) < Game_Character_SortY(TheMapObject.events[b]);
    });
    for (size_t i : order) {
      DrawTiles(images, 1, TheMapObject.events[i].y / 2);
      DrawCharacterSprite(sprites[i]);
    }
    DrawTiles(images, 2, -1);
  }

  // The same frame composed pixel by pixel from the fixture images; `flash`, when given, is the draw
  // brightness of the bush character's repeat pass in additive blending; `addingAtZero` draws the
  // adding character first at a blend of 0 and then repeats it at full strength (with the flash's
  // brightness when given, and no repeat for the bush character).
  std::vector<uint32_t> Expected(int panoramaShiftX, int panoramaShiftY, int frame,
                                 std::optional<uint32_t> flash = std::nullopt, bool addingAtZero = false) const {
    std::vector<uint32_t> out(size_t(W * H));
    const MapObject& map = TheMapObject;
    const int sx = map.scrollX / 4, sy = map.scrollY / 4;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t& p = out[size_t(y * W + x)];
        p = pano.At(Mod(x + panoramaShiftX, W), Mod(y + panoramaShiftY, H));
        int wx = x + sx, wy = y + sy;
        if (map.loopX) wx = Mod(wx, MW * T);
        if (map.loopY) wy = Mod(wy, MH * T);
        if (wx < 0 || wy < 0 || wx >= MW * T || wy >= MH * T) continue;
        const int ix = wx % T, iy = wy % T;
        for (int l = 0; l < 3; ++l) {
          const int32_t code = map.data.Chip(l, wx / T, wy / T);
          uint32_t source = KeyColor;
          if (code < 100000) {
            source = base.At((code % 8) * T + ix, (code / 8) * T + iy);
          } else if (code / 100000 == 2) {
            const int quarter = (ix >= T / 2 ? 1 : 0) + (iy >= T / 2 ? 2 : 0);
            static constexpr int Divisors[4] = {1000, 100, 10, 1};
            const int digit = (code / Divisors[quarter]) % 10;
            source = water.At(frame * T + ix, digit * T + iy);
          }
          if (source != KeyColor) p = source;
        }
      }
    for (const Game_Event* event : SortedEvents()) {
      const int cx = Game_Character_ScreenX(*event, true), cy = Game_Character_ScreenY(*event, true);
      const bool bush = event->id == 1;
      for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 16; ++i) {
          const uint32_t source = sheet.At(16 + i, j);
          const int x = cx - 8 + i, y = cy - 24 + j;
          if (source == KeyColor || x < 0 || y < 0 || x >= W || y >= H) continue;
          MemImgTest::Draw draw{32, event->blendMode == 1 ? 2 : 0, 255, 0xFFFFFF, false, MemImgTest::kDirect, false,
                                false};
          if (bush && j >= 24 - T / 2) {
            draw.mode = 1;
            draw.P = 255 / 3;
          }
          uint32_t& p = out[size_t(y * W + x)];
          if (addingAtZero && event->id == 2) {
            MemImgTest::Draw first = draw;
            first.P = 0;
            p = *MemImgTest::RefPixel(first, source, 0, 0, 0, p) & 0xFFFFFF;
            draw.bright = flash.value_or(0xFFFFFF);
          }
          p = *MemImgTest::RefPixel(draw, source, 0, 0, 0, p) & 0xFFFFFF;
          if (bush && flash && !addingAtZero) {
            draw.mode = 2;
            draw.P = 255;
            draw.bright = *flash;
            p = *MemImgTest::RefPixel(draw, source, 0, 0, 0, p) & 0xFFFFFF;
          }
        }
    }
    return out;
  }

  std::vector<const Game_Event*> SortedEvents() const {
    std::vector<const Game_Event*> events{&TheMapObject.events[0], &TheMapObject.events[1]};
    std::sort(events.begin(), events.end(),
              [](const Game_Event* a, const Game_Event* b) { return Game_Character_SortY(*a) < Game_Character_SortY(*b); });
    return events;
  }
};

TEST_F(MapDrawSceneTest, FrameEqualsTheComposedImage) {
  PanoramaLayer panorama = PanoramaLayer_Make(false);
  std::vector<CharacterSprite> sprites{CharacterSprite_Make(0), CharacterSprite_Make(1)};
  ASSERT_EQ(TheMapObject.events[1].blendMode, 1);
  DrawFrame(panorama, sprites);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(CompareScreen(Expected(0, 0, 0)), "");
}

TEST_F(MapDrawSceneTest, ScrolledAndLoopingFrameEqualsTheComposedImage) {
  PanoramaLayer panorama = PanoramaLayer_Make(false);
  std::vector<CharacterSprite> sprites{CharacterSprite_Make(0), CharacterSprite_Make(1)};
  DrawFrame(panorama, sprites);
  struct Case {
    int scrollX, scrollY;
    bool loop;
    int counter;
  };
  for (const Case& c : {Case{24, 8, false, 0}, Case{100, 90, true, 20}, Case{-36, -20, true, 45}}) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.scrollX << "," << c.scrollY << " loop " << c.loop);
    TheMapObject.loopX = TheMapObject.loopY = c.loop ? 1 : 0;
    TheMapObject.scrollX = c.scrollX * 4;
    TheMapObject.scrollY = c.scrollY * 4;
    TheMapObject.frameCounter = c.counter;
    panorama = PanoramaLayer_Make(false);
    TheMapLayerSettings.panoramaReload = true;
    DrawPanorama(panorama);
    UpdatePanoramaScroll(panorama);
    VaDed::Gfx_ClearDrawTarget(nullptr);
    DrawFrame(panorama, sprites);
    // Divisor 2: the panorama moves at half the map's speed.
    EXPECT_EQ(CompareScreen(Expected(c.scrollX / 2, c.scrollY / 2, (c.counter / 20) % 2)), "");
  }
}

// A character on bush tiles with a flash: the lower half tile and the part above are drawn as
// without the flash, and only their repeat in additive blending takes the flash's brightness, a
// channel the flash darkens giving that pass nothing.
TEST_F(MapDrawSceneTest, UnderBushAFlashBrightensOnlyTheRepeatPass) {
  PanoramaLayer panorama = PanoramaLayer_Make(false);
  std::vector<CharacterSprite> sprites{CharacterSprite_Make(0), CharacterSprite_Make(1)};
  Game_Event& bushed = TheMapObject.events[0];
  ASSERT_EQ(bushed.id, 1);
  const int red = 200, green = 130, blue = 20;  // 100 is neutral
  bushed.flashColor = red << 16 | green << 8 | blue;
  bushed.flashFramesLeft = bushed.flashLength = 12;
  // The whole flash at its start: each channel's offset is (colour - 100) x 2.55, truncated.
  const auto offset = [](int colour) { return std::clamp(int(std::trunc(double(colour - 100) * 2.55)), 0, 255); };
  const uint32_t brightness = uint32_t(offset(red)) << 16 | uint32_t(offset(green)) << 8 | uint32_t(offset(blue));
  DrawFrame(panorama, sprites);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(CompareScreen(Expected(0, 0, 0, brightness)), "");
}

// An opacity change that ran out below 0 (100 changed by 0 to -200: -100) leaves the character's
// own pass blended at 0, and a white flash's additive repeat at full strength shows it as the
// adding character it is; the sprite keeps where it was drawn.
TEST_F(MapDrawSceneTest, AFlashShowsACharacterWhoseOpacityRanBelowZero) {
  Game_Event& adding = TheMapObject.events[1];
  ASSERT_EQ(adding.id, 2);
  adding.opacity = 100;
  adding.opacityStart = 0;
  adding.opacityTarget = -200;
  adding.opacityTotal = 10;
  adding.opacityFramesLeft = 0;
  adding.flashColor = 200 << 16 | 200 << 8 | 200;
  adding.flashFramesLeft = adding.flashLength = 12;
  PanoramaLayer panorama = PanoramaLayer_Make(false);
  std::vector<CharacterSprite> sprites{CharacterSprite_Make(0), CharacterSprite_Make(1)};
  DrawFrame(panorama, sprites);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(sprites[1].opacity, -100);
  // A white flash's offset: (200 - 100) x 2.55, truncated, is 254.
  EXPECT_EQ(CompareScreen(Expected(0, 0, 0, 0xFEFEFEu, true)), "");
  EXPECT_EQ(sprites[1].screenX, Game_Character_ScreenX(adding, true));
  EXPECT_EQ(sprites[1].sortY, Game_Character_SortY(adding));
}

}  // namespace
