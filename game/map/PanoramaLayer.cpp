/*
 * Loads, scrolls and draws the map's two wrapped picture layers, fog and panorama, with one set of
 * functions. The wanted image, speeds and divisor live in the shared system state, which
 * SettingsOf reaches by pointer, while the layer record holds what is loaded and how far it has
 * scrolled. DrawPanorama notices a changed setting id or a raised reload flag and reloads before
 * drawing. UpdatePanoramaScroll turns speeds, map scroll and shake into the offsets that the
 * drawing uses.
 */
#include "PanoramaLayer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "GameCharacter.h"
#include "game/display/GraphicList.h"
#include "MapArithmetic.h"
#include "MapDrawSettings.h"
#include "MapObject.h"
#include "Source/Library/Main/VdGraphics.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/display/TextEscape.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Pointers into the shared state, because loading an image also writes speeds, divisor, text and
// id back.
struct LayerSettings {
  int32_t* id;
  int32_t* speedX;
  int32_t* speedY;
  int32_t* divisor;
  std::string* text;
  bool* reload;
};

LayerSettings SettingsOf(const PanoramaLayer& layer) {
  SystemState& s = LiveSystemState();
  MapLayerSettings& m = TheMapLayerSettings;
  if (layer.fog) return {&s.value61, &s.value62, &s.value63, &s.fogDivisor, &s.fogText, &m.fogReload};
  return {&s.value66, &s.value67, &s.value68, &s.panoramaDivisor, &s.panoramaText, &m.panoramaReload};
}

// Index and size change only on success, so after a failure the caller decides what the layer
// shows.
bool LoadWhole(PanoramaLayer& layer, const std::string& name) {
  if (!LoadGraphic(1, 1, 0, name)) return false;
  const int index = GraphicListIndex(name);
  const auto& list = GraphicList(index);
  if (list.empty()) return false;
  layer.index = index;
  VaDed::Gfx_GetGraphSize(list[0], &layer.width, &layer.height);
  return true;
}

// The accumulators must go with the offsets, or the next scroll update would bring the old
// position back.
void ResetScroll(PanoramaLayer& layer) {
  layer.offsetX = layer.offsetY = layer.accumulatorX = layer.accumulatorY = 0;
}

// Gives at least one line, so an empty text yields one empty string. Carriage returns are dropped
// first, so both line-ending styles split alike.
std::vector<std::string> SplitLines(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A layer's file name with the variable and database codes put in, as the event commands' file
// names are; no event runs the layers, so the event codes find none.
std::string ExpandedFileName(const std::string& name) {
  return ControlCodesToEscapes(ExpandTextEscapes(name, -1, -1, TheMapObject.currentMap, TextEscapeForm::FileName));
}

// Applies the lines of a setting text; the expanded image name, or empty.
std::string ParseSettingText(const LayerSettings& settings) {
  const auto lines = SplitLines(*settings.text);
  // A line that is not there leaves its setting as it was, but a line without a leading number
  // sets it to 0.
  auto number = [&](size_t i, int32_t* out) {
    if (i < lines.size()) *out = static_cast<int32_t>(std::strtol(lines[i].c_str(), nullptr, 10));
  };
  number(1, settings.speedX);
  number(2, settings.speedY);
  // Only a divisor the text gives is limited; one the list gave stays as it is.
  if (lines.size() > 3) {
    number(3, settings.divisor);
    *settings.divisor = std::clamp(*settings.divisor, -999, 999);
  }
  return lines.empty() ? std::string() : ExpandedFileName(lines[0]);
}

}  // namespace

// The new layer's setting id is -1, so the first draw loads an image as soon as the shared id is
// something else.
PanoramaLayer PanoramaLayer_Make(bool fog) {
  PanoramaLayer layer;
  layer.fog = fog;
  return layer;
}

// Rebuilds the layer from its id: -1 means no image, -2 takes the name from the setting text, and
// 0 or more is a row of system database type 13, which also supplies the speeds.
void SetPanoramaImage(PanoramaLayer& layer) {
  const LayerSettings settings = SettingsOf(layer);
  ResetScroll(layer);
  // Cleared before loading, so that each path without an image leaves a layer that DrawPanorama
  // passes over.
  layer.index = -1;
  layer.width = layer.height = 2;
  const int32_t id = *settings.id;
  if (id == -1) {
    settings.text->clear();
  } else {
    std::string name;
    if (id == -2) {
      name = ExpandedFileName(*settings.text);
    } else if (id >= 0) {
      // The list's file name is taken as written: its backslashes are part of the name.
      name = ControlCodesToEscapes(SystemDB.ReadString(13, id, 0));
      *settings.speedX = SystemDB.ReadInt(13, id, 1);
      *settings.speedY = SystemDB.ReadInt(13, id, 2);
      // A list without the fourth field leaves the divisor as it was.
      if (SystemDB.GetFieldCount(13) > 3) *settings.divisor = SystemDB.ReadInt(13, id, 3);
    }
    if (!name.empty()) {
      if (!LoadWhole(layer, name)) {
        ShowDataErrorWindow(FormatDataMessage(MessageCatalog(layer.fog ? L"フォグ画像%d番に変更されましたが、画像がありません！"
                                                                       : L"遠景画像%d番に変更されましたが、画像がありません！"),
                                              id),
                            "", "");
        settings.text->clear();
        // The id is recorded even though loading failed; otherwise DrawPanorama would see a
        // difference and show the error again at each draw.
        layer.settingId = id;
        return;
      }
      *settings.text = name;
    }
  }
  layer.settingId = id;
  UpdatePanoramaScroll(layer);
}

// Rebuilds the layer from its setting text, whose lines are name, horizontal speed, vertical speed
// and divisor. The flag is lowered first, so a failed load is not repeated at the next draw.
void LoadPanoramaImage(PanoramaLayer& layer) {
  const LayerSettings settings = SettingsOf(layer);
  *settings.reload = false;
  const std::string name = ParseSettingText(settings);
  // Only the name stays in a text of several lines, so its numbers are not applied a second time.
  if (SplitLines(*settings.text).size() > 1) *settings.text = name;
  if (name.empty()) {
    *settings.id = -1;
    return;
  }
  if (!LoadWhole(layer, name)) {
    ShowDataErrorWindow(MessageCatalog(layer.fog ? L"フォグ画像が変更されましたが、以下の画像はありません！"
                                                 : L"遠景画像が変更されましたが、以下の画像はありません！"),
                        name, "");
    layer.index = -1;
    return;
  }
  const int scale = std::max(1, ScreenScale);
  // The size needed is in unscaled pixels: a screen width of 640 at scale 2 needs 320. A smaller
  // image is reported but still used.
  const int needW = ScreenWidth / scale, needH = ScreenHeight / scale;
  if (layer.width < needW || layer.height < needH)
    ShowDataErrorWindow(
        FormatDataMessage(MessageCatalog(layer.fog ? L"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"
                                                   : L"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"),
                          layer.width, layer.height, needW, needH),
        name, MessageCatalog(L"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
  ResetScroll(layer);
  *settings.id = -2;
  // Both ids become -2 together, so that DrawPanorama does not take this for a change and rebuild
  // the layer.
  layer.settingId = -2;
}

void UpdatePanoramaScroll(PanoramaLayer& layer) {
  const LayerSettings settings = SettingsOf(layer);
  if (*settings.id == -1 || layer.index < 0) return;
  const MapObject& map = TheMapObject;
  // Scrolling counts in eighths of a pixel, so a width of 100 wraps at 800.
  const int w8 = layer.width * 8, h8 = layer.height * 8;
  if (w8 <= 0 || h8 <= 0) return;
  const int d = std::max(1, CharacterFrameStep());
  if (layer.fog) {
    // Fog divides its speed by the frame step and the panorama multiplies: speed 8 at step 2 gives
    // 4 and 16. The added width vanishes in the remainder and keeps ordinary backward speeds from
    // going below zero.
    layer.accumulatorX += *settings.speedX / d + w8;
    layer.accumulatorY += *settings.speedY / d + h8;
  } else {
    layer.accumulatorX += d * *settings.speedX + w8;
    layer.accumulatorY += d * *settings.speedY + h8;
  }
  const int divisor = *settings.divisor;
  // A divisor of 0 frees the layer from the map scroll; a scroll of 800 with divisor 4 shifts it
  // by -400 eighths.
  const int px = divisor == 0 ? 0 : (-2 * map.scrollX) / divisor;
  const int py = divisor == 0 ? 0 : (-2 * map.scrollY) / divisor;
  const int rx = layer.accumulatorX + px + map.shakeOffsetX + w8;
  // Only whole widths leave the accumulator, so map scroll and shake never build up in it. With w8
  // at 800 and rx at 1608, it loses 1600 and the offset is 8.
  if (rx > w8) layer.accumulatorX -= rx - rx % w8;
  layer.offsetX = rx % w8;
  const int ry = layer.accumulatorY + py + map.shakeOffsetY + h8;
  if (ry > h8) layer.accumulatorY -= ry - ry % h8;
  layer.offsetY = ry % h8;
}

void DrawPanorama(PanoramaLayer& layer) {
  const LayerSettings settings = SettingsOf(layer);
  // The id comes before the reload flag, so a text waiting to be loaded has the last word on the
  // image.
  if (layer.settingId != *settings.id) SetPanoramaImage(layer);
  if (*settings.reload) LoadPanoramaImage(layer);
  if (*settings.id == -1 || layer.index < 0) return;
  const auto& list = GraphicList(layer.index);
  if (list.empty()) return;
  const int graph = list[0];
  const int soft = TheMapDrawSettings.softModeFlag;
  if (!layer.fog) {
    // Any other soft mode keeps the blend mode that was set before.
    if (soft == 0) VaDed::Gfx_SetBlendMode(0, 255);
    else if (soft == 1) VaDed::Gfx_SetBlendMode(1, 254);
  } else {
    const SystemState& s = LiveSystemState();
    // The soft mode value lowers the highest opacity fog can have: at 55, a setting of 255 draws
    // at 200.
    const int o = std::max(0, std::min<int>(s.value65, 255 - soft));
    const int type = s.value64;
    VaDed::Gfx_SetBlendMode(type < 1 ? 1 : type == 1 ? 2 : type == 2 ? 3 : 4, o);
  }
  const int trans = layer.fog ? 1 : 0;
  const int w = layer.width, h = layer.height;
  // Offsets below zero come from a scroll that moved the layer by more than its size backward.
  int ox = ((layer.offsetX / 8) % w + w) % w, oy = ((layer.offsetY / 8) % h + h) % h;
  const MapObject& map = TheMapObject;
  const int scale = std::max(1, ScreenScale);
  const int zoom = map.zoomPercent;
  struct Part {
    int sx, sy, w, h, x, y;
  };
  // One image pixel covers one screen pixel here, so the parts can be copied without stretching.
  if (int64_t{zoom} * scale == 100) {
    // At width 100 and offset 30, the first part puts columns 0 to 69 at x 30 and the second and
    // third fill x 0 to 29 with columns 70 to 99.
    const Part parts[4] = {{0, 0, w - ox, h - oy, ox, oy},
                           {w - ox, h - oy, ox, oy, 0, 0},
                           {w - ox, 0, ox, h - oy, 0, oy},
                           {0, h - oy, w - ox, oy, ox, 0}};
    for (const Part& p : parts)
      if (p.w > 0 && p.h > 0) VaDed::Gfx_DrawGraphPart(p.x, p.y, p.sx, p.sy, p.w, p.h, graph, trans, 0, 0);
    return;
  }
  // An offset of 4 to 7 eighths becomes one whole pixel. The accumulators are untouched, so the
  // next scroll update works out the offset afresh.
  for (int32_t* offset : {&layer.offsetX, &layer.offsetY})
    if (*offset >= 4 && *offset <= 7) *offset = 8;
  const int64_t w8 = int64_t{w} * 8, h8 = int64_t{h} * 8;
  const int64_t ex = (layer.offsetX % w8 + w8) % w8, ey = (layer.offsetY % h8 + h8) % h8;
  ox = static_cast<int>(ex / 8);
  oy = static_cast<int>(ey / 8);
  // The rectangles' edges in eighths of a pixel: the offsets keep their eighths through the
  // screen scale, while their whole pixels are what the zoom moves about its centre.
  struct Stretched {
    Part part;
    int64_t x1, y1, x2, y2;
  };
  // Neighbouring parts share the same edge values, so both sides map to one screen coordinate and
  // no gap opens between them.
  const Stretched parts[4] = {{{0, 0, w - ox, h - oy, ox, oy}, ex, ey, w8, h8},
                              {{w - ox, h - oy, ox, oy, 0, 0}, 0, 0, ex, ey},
                              {{w - ox, 0, ox, h - oy, 0, oy}, 0, ey, ex, h8},
                              {{0, h - oy, w - ox, oy, ox, 0}, ex, 0, w8, ey}};
  auto mapped = [&](int64_t eighths, int32_t centre) {
    // At zoom 100 and scale 2, 84 eighths become 21, where whole pixels alone would give 20.
    return DrawCoordinate(eighths * scale / 8 + TimesPercent(eighths / 8 - centre, (int64_t{zoom} - 100) * scale));
  };
  for (const Stretched& s : parts) {
    const Part& p = s.part;
    if (p.w <= 0 || p.h <= 0) continue;
    const int part = VaDed::Gfx_DeriveGraph(p.sx, p.sy, p.w, p.h, graph);
    if (part == -1) continue;
    VaDed::Gfx_DrawGraphStretched(mapped(s.x1, map.zoomX), mapped(s.y1, map.zoomY), mapped(s.x2, map.zoomX),
                                  mapped(s.y2, map.zoomY), part, trans);
    // The derived graph belongs to this loop and must be freed after each part, or handles would
    // pile up with every draw.
    VaDed::Gfx_DeleteGraph(part);
  }
}
