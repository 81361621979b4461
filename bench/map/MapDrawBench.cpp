// The sample's Field view drawn in software mode at 640 x 480 x 32, a frame a round: panorama,
// three tile layers with the water autotile, ten character sprites and the fog, in the map view's
// order. The anchor copies as many pixels with memcpy as the frame writes (the bandwidth floor);
// the 60 fps budget is 16.7 ms a frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "VdGraphics.h"
#include "game/data/BasicGameData.h"
#include "game/data/MapData.h"
#include "game/data/SystemState.h"
#include "game/data/TileSet.h"
#include "game/map/CharacterSprite.h"
#include "game/display/GraphicList.h"
#include "game/map/MapDrawSettings.h"
#include "game/map/MapObject.h"
#include "game/map/PanoramaLayer.h"
#include "game/map/TileLayerDraw.h"
#include "game/map/TileSetImages.h"
#include "game/shell/ShellGlobals.h"

namespace {

constexpr int W = 640, H = 480, T = 32, Sprites = 10;

struct FieldView {
  TileSetImages images;
  PanoramaLayer panorama = PanoramaLayer_Make(false), fog = PanoramaLayer_Make(true);
  std::vector<CharacterSprite> sprites;
  std::vector<size_t> order;
  uint64_t writtenPixels = 0;
};

Game_Character* EventOfCode(int32_t code) {
  return code >= 0 && size_t(code) < TheMapObject.events.size() ? &TheMapObject.events[size_t(code)] : nullptr;
}

FieldView& Field() {
  static FieldView* view = [] {
    auto* v = new FieldView;
    ScreenWidth = W;
    ScreenHeight = H;
    ScreenScale = 1;
    DataFolderPath = VD_SAMPLE_DATA;
    GameBasicData.optionBytes.assign(35, 0);
    GameBasicData.optionBytes[OptionTileSize] = T;
    GameBasicData.optionBytes[OptionEightDirectionCharacters] = 8;
    GameBasicData.optionBytes[OptionFrameRate] = 60;
    GameBasicData.optionBytes[OptionAnimationPatterns] = 3;
    VaDed::Gfx_StartSoftwareForTesting(W, H, 32);
    LoadTileSetFile(TheTileSetList);
    MapData data;
    if (!LoadMapFile(data, "MapData/Field.mps")) std::printf("the sample's Field map did not load\n");
    // Flowers on layer 1 and a row of trees on layer 2 make three layers.
    int upper = 0;
    for (int x = 2; x < 18; ++x)
      for (int y = 2; y < 13; ++y)
        if ((x + y) % 3 == 0) data.SetChip(1, x, y, 1), ++upper;
    for (int x = 1; x < 19; x += 2) data.SetChip(2, x, 13, 40), ++upper;
    data.events.clear();
    const char* sheets[] = {"CharaChip/Hero.png", "CharaChip/Ann.png", "CharaChip/Bob.png",
                            "CharaChip/Villager.png"};
    for (int i = 0; i < Sprites; ++i) {
      MapEventData event;
      event.id = i + 1;
      event.x = 2 + (i * 7) % 16;
      event.y = 2 + (i * 5) % 11;
      event.pages.resize(1);
      event.pages[0].graphicName = sheets[i % 4];
      data.events.push_back(event);
    }
    MapObject_Build(TheMapObject, 1, std::move(data));
    MapObject_RefreshEvents(TheMapObject);
    TheSpriteCharacterLookup = EventOfCode;
    v->images = TileSetImages(TheMapObject);
    for (int i = 0; i < Sprites; ++i) v->sprites.push_back(CharacterSprite_Make(i));
    for (size_t i = 0; i < Sprites; ++i) v->order.push_back(i);
    std::sort(v->order.begin(), v->order.end(), [](size_t a, size_t b) {
      return Game_Character_SortY(TheMapObject.events[a]) < Game_Character_SortY(TheMapObject.events[b]);
    });
    LiveSystemState().panoramaText = "Picture/Sky.png\n1\n0\n2";
    LiveSystemState().fogText = "Picture/Mist.png\n-6\n3\n1";
    TheMapLayerSettings.panoramaReload = TheMapLayerSettings.fogReload = true;
    LiveSystemState().value65 = 110;
    // Panorama, layer 0 and fog cover the screen; layers 1 and 2 and the sprites add their pieces.
    v->writtenPixels = 3ull * W * H + uint64_t(upper) * T * T + uint64_t(Sprites) * 32 * 48;
    return v;
  }();
  return *view;
}

void DrawField() {
  FieldView& v = Field();
  UpdatePanoramaScroll(v.panorama);
  UpdateFogScroll(v.fog);
  ++TheMapObject.frameCounter;
  DrawPanorama(v.panorama);
  TheTileWindow.firstColumn = TileWindow::Stale;
  v.images.scrollX = TheMapObject.scrollX / 4;
  v.images.scrollY = TheMapObject.scrollY / 4;
  DrawTiles(v.images, 0, -1);
  for (size_t i : v.order) {
    DrawTiles(v.images, 1, TheMapObject.events[i].y / 2);
    DrawCharacterSprite(v.sprites[i]);
  }
  DrawTiles(v.images, 2, -1);
  DrawFog(v.fog);
}

}  // namespace

ANCHOR_CASE("memcpy of the written pixels", 200, 0) {
  static std::vector<uint32_t> from(size_t(Field().writtenPixels)), to(size_t(Field().writtenPixels));
  std::memcpy(to.data(), from.data(), from.size() * 4);
  bench::Keep(to);
  bench::Count(from.size() * 4);
}

BENCHMARK_CASE_ANCHORED("Field view frame (budget 16.7 ms at 60 fps)", 200, 0, "memcpy of the written pixels") {
  DrawField();
  bench::Count(Field().writtenPixels * 4);
}
