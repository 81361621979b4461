/*
 * Turns a map character's state into pixels: it keeps the character's sheet, shadow and overlay
 * graphics loaded, picks the pattern for its direction and step, and draws the result.
 * DrawCharacterSprite first calls LoadCharacterGraphics, which compares the sprite's cached values
 * with the character and reloads what differs, and then works out position, opacity and blend
 * before the shadow, sheet and overlays go out. Sprites hold a character code rather than a
 * pointer and look the character up on each call. Graphic lists keep the whole image in entry 0
 * and the cut pieces from entry 1 on, which is why pattern numbers start at 1. A draw also records
 * the sprite in a registry, so other code can find it from the character.
 */
#include "CharacterSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "GameCharacter.h"
#include "game/display/GraphicList.h"
#include "MapArithmetic.h"
#include "MapDrawSettings.h"
#include "MapObject.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdMask.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/shell/ShellGlobals.h"

namespace {

// Both pointers are borrowed. Drawing adds or replaces an entry and ClearSpriteRegistry drops them
// together, so a listed sprite must stay at its address until then.
std::map<const Game_Character*, const CharacterSprite*> SpriteRegistry;

// The formulas give the eight-direction width, whose right half holds the diagonals;
// four-direction sheets have half of it. With n = 3, kind 0 has 6 or 3 columns, kind 1 has 8 or 4,
// and kind 2 has 12 or 6. A negative kind is one uncut picture.
int SheetColumns(int kind, int n, bool eightDirections) {
  if (kind < 0) return 1;
  int columns = kind == 1 ? 2 * n + 2 : kind == 2 ? 4 * n : 2 * n;
  return eightDirections ? columns : columns / 2;
}

// Returns the width and hands the height back through h; both start at 0, so a query that writes
// nothing yields an empty size.
int GraphSize(int graph, int& h) {
  int w = 0;
  h = 0;
  VaDed::Gfx_GetGraphSize(graph, &w, &h);
  return w;
}

// Loads name in columns x 4 pieces (or whole for a negative kind); the list index or -1.
int LoadSheet(const std::string& name, int kind, int columns) {
  if (!LoadGraphic(kind < 0 ? 1 : columns, kind < 0 ? 1 : 4, 0, name)) return -1;
  const int index = GraphicListIndex(name);
  return GraphicList(index).empty() ? -1 : index;
}

std::string ShadowFileName(int number) {
  // 255 is what CharacterShadowNumber gives for a character without attributes, and means no
  // shadow.
  if (number < 0 || number == 255) return "";
  // A number the shadow list does not reach is a shadow without a name: none is drawn, and no
  // report is made, since every character a save adds carries number 0 whatever the list holds.
  if (number >= SystemDB.GetDataCount(9)) return "";
  return SystemDB.ReadString(9, number, 0);
}

// The base sheet must be loaded first, because the overlay is cut with its kind and columns and
// measured against its pattern size. A file that does not load sets loadFailed, which stops the
// whole sprite from drawing; a wrong size is reported and drops just this overlay.
void LoadOverlay(CharacterSprite& sprite, Game_Character& ch, size_t slot) {
  CharacterOverlay& overlay = sprite.overlays[slot];
  overlay.name = ch.overlays[slot];
  overlay.index = -1;
  if (overlay.name.empty()) return;
  const int kind = sprite.cachedKind;
  const int index = LoadSheet(overlay.name, kind, sprite.columns);
  if (index < 0) {
    sprite.loadFailed = 1;
    return;
  }
  int h = 0;
  // Entry 0 is the uncut image, so its size divided by columns and rows gives one piece.
  const int w = GraphSize(GraphicList(index)[0], h);
  const int columns = kind < 0 ? 1 : sprite.columns;
  overlay.pieceWidth = w / columns;
  overlay.halfWidth = overlay.pieceWidth / 2;
  overlay.pieceHeight = overlay.height = kind < 0 ? h : h / 4;
  // The overlay shares the base's pattern number, so both sheets must have the same grid in
  // pixels. A base of 6 columns with 32 x 32 patterns expects an overlay of 192 x 128.
  const int expectedW = kind < 0 ? sprite.patternWidth : sprite.columns * sprite.patternWidth;
  const int expectedH = kind < 0 ? sprite.patternHeight : 4 * sprite.patternHeight;
  if (w != expectedW || h != expectedH) {
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
                                          w, h, expectedW, expectedH),
                        overlay.name, DataErrorLocation());
    // The name is cleared in the character itself, so a later load finds an empty slot instead of
    // reporting the same file again.
    ch.overlays[slot].clear();
    overlay.index = -1;
    return;
  }
  overlay.index = index;
}

Game_Character* SpriteCharacter(const CharacterSprite& sprite) {
  return TheSpriteCharacterLookup ? TheSpriteCharacterLookup(sprite.characterCode) : nullptr;
}

// Positions count half tiles, so a character stands on two cells side by side, and both need bit
// 0x40 on the same layer. One that is jumping or raised is above the bush and gets false.
bool BushUnder(const Game_Character& ch) {
  const MapObject& map = TheMapObject;
  if (map.currentMap < 0 && map.data.LayerWidth() == 0) return false;
  const auto& flags = map.tileFlags;
  if (flags.empty()) return false;
  auto flagAt = [&](int x, int y, int layer) {
    const int entry = MapObject_TileAt(map, x, y, layer);
    // Tile entries outside the flag table are pulled to its ends: negative ones read flag 0, too
    // large ones the last flag.
    const size_t i = std::min(static_cast<size_t>(std::max(entry, 0)), flags.size() - 1);
    return flags[i];
  };
  for (int layer = 2; layer >= 0; --layer) {
    if ((flagAt(ch.x, ch.y + 1, layer) & 0x40) && (flagAt(ch.x + 1, ch.y + 1, layer) & 0x40))
      return ch.jumpFramesLeft <= 0 && ch.height < 1;
  }
  return false;
}

// The flash brightness offset of each channel, from the flash and the blink. Frame counts and
// periods are event arguments of any size, so their shares in thousandths are taken in 64 bits;
// past 510 either way every brightness the draw sets saturates alike.
bool FlashOffsets(const Game_Character& ch, int (&v)[3]) {
  if (ch.flashFramesLeft <= 0 && ch.blinkPeriod <= 0) return false;
  // f1 is the share of the flash still to run, in thousandths: it falls from 1000 at the start to
  // 0 at the end.
  const int64_t f1 = int64_t{ch.flashFramesLeft} * 1000 / std::max(ch.flashLength, 1);
  int64_t f2 = f1;
  const int64_t period = ch.blinkPeriod;
  // Mode 0 swings and mode 1 falls and jumps back. With period 10, mode 0 gives 1000 at index 0, 0
  // at index 10 and 500 at index 15; mode 1 gives 1000 at index 0 and 100 at index 9. In other
  // modes the blink colour follows the flash's own share.
  if (ch.blinkMode == 0) f2 = std::abs(ch.blinkIndex - period) * 1000 / std::max<int64_t>(period, 1);
  else if (ch.blinkMode == 1) f2 = (period - ch.blinkIndex) * 1000 / std::max<int64_t>(period, 1);
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;
    const int64_t c1 = (ch.flashColor >> shift) & 0xFF, c2 = (ch.blinkColor >> shift) & 0xFF;
    // A colour channel of 100 is neutral: above it brightens, below it darkens, and 2.55 turns
    // percent into brightness steps. A flash channel of 200 at half time gives 100 * 500 / 1000 =
    // 50, which adds 127.
    const double value = double((c2 - 100) * f2 / 1000) * 2.55 + std::trunc(double((c1 - 100) * f1 / 1000) * 2.55);
    v[c] = static_cast<int>(std::clamp(value, -100000.0, 100000.0));
  }
  return true;
}

// In bush the opacity is cut to a third, so an opaque character's feet get 255 / 3 = 85. A type
// outside 0 to 3 leaves the blend mode that was set before.
void SetBlendForType(int type, int opacity, bool bush) {
  const int q = bush ? 3 : 1;
  switch (type) {
    case 0:
      if (opacity == 255 && !bush) VaDed::Gfx_SetBlendMode(0, 255);
      else VaDed::Gfx_SetBlendMode(1, opacity / q);
      break;
    case 1: VaDed::Gfx_SetBlendMode(2, opacity / q); break;
    case 2: VaDed::Gfx_SetBlendMode(3, opacity / q); break;
    case 3: VaDed::Gfx_SetBlendMode(11, opacity / q); break;
    default: break;
  }
}

// x is the horizontal centre and y the bottom edge, both zoomed already but not yet multiplied by
// the screen scale. The sizes passed beside it are in the same units, so the draw helpers apply
// just the scale.
struct SpriteGeometry {
  int x, y, scale, zoom, tile;
};

// One sheet (main or overlay) drawn whole at the pattern.
void DrawWhole(const SpriteGeometry& g, int graph, int halfWidth, int height) {
  // The plain call suffices at scale 1 and zoom 100; otherwise both corners are scaled. A sprite
  // at 100,200 with half width 16 and height 48 at scale 2 fills 168,304 to 232,400.
  if (g.scale == 1 && g.zoom == 100) {
    VaDed::Gfx_DrawGraphAt(g.x - halfWidth, g.y - height, graph, 1);
    return;
  }
  const int s = g.scale;
  VaDed::Gfx_DrawGraphStretched((g.x - halfWidth) * s, (g.y - height) * s, (g.x + halfWidth) * s, g.y * s, graph, 1);
}

// A part of the sheet's whole image, cut out when it must be stretched.
void DrawPart(const SpriteGeometry& g, int whole, int sx, int sy, int w, int h, int x, int y, int drawW, int drawH) {
  // A pattern no taller than half a tile has no upper part, and its height arrives here as 0 or
  // less.
  if (w <= 0 || h <= 0) return;
  if (g.scale == 1 && g.zoom == 100) {
    VaDed::Gfx_DrawGraphPart(x, y, sx, sy, w, h, whole, 1, 0, 0);
    return;
  }
  // The derived graph belongs to this call, so it must be deleted after the draw or one would pile
  // up per frame.
  const int part = VaDed::Gfx_DeriveGraph(sx, sy, w, h, whole);
  if (part == -1) return;
  const int s = g.scale;
  VaDed::Gfx_DrawGraphStretched(x * s, y * s, (x + drawW) * s, (y + drawH) * s, part, 1);
  VaDed::Gfx_DeleteGraph(part);
}

}  // namespace

int CharacterShadowNumber(const Game_Character& ch) { return ch.attributes.empty() ? 255 : ch.attributes[0]; }

const CharacterSprite* SpriteOfCharacter(const Game_Character& character) {
  const auto found = SpriteRegistry.find(&character);
  return found == SpriteRegistry.end() ? nullptr : found->second;
}

void ClearSpriteRegistry() { SpriteRegistry.clear(); }

// Directions 2, 4, 6, 8 take rows 0 to 3, and the diagonals 1, 3, 7, 9 take the same rows in the
// right half. Kind 0 with 6 columns, direction 9 and step 1 gives row 3, base 18 + 3 = 21, pattern
// 23. That number indexes the graphic list directly, since entry 0 is the whole image.
int SpritePattern(const SpritePatternInput& in) {
  const int d = in.direction, c = in.columns, n = in.patternCount, s = in.step;
  if (in.eightDirections && d % 2 == 1) {
    const int row = d <= 3 ? (d - 1) / 2 : (d - 3) / 2;
    const int base = row * c + c / 2;
    if (in.kind == 0) return base + s + 1;
    // Kind 1 keeps its standing picture in the first column of the block and the walking steps
    // after it, hence s + 2.
    if (in.kind == 1) return base + (in.walking ? s + 2 : 1);
    return base + (in.walking ? c / 4 : 0) + s + 1;
  }
  const int row = (d - 2) / 2;
  if (in.kind == 0) return row * c + s + 1;
  if (in.kind == 1) return row * c + (in.walking ? s + 2 : 1);
  // Kind 2 places n standing steps before n walking ones. With eight directions the row holds 4n
  // columns, so the walking block starts at n; with four it holds 2n, and c / 2 is n again.
  const int walkOffset = in.eightDirections ? n : c / 2;
  return row * c + (in.walking ? walkOffset : 0) + s + 1;
}

// Same layout as a kind 0 sheet: the diagonals sit in the right half of the row. Standing and
// walking share the steps, as shadows have no walking block.
int ShadowPattern(int d, int s, int sc, bool eightDirections) {
  if (eightDirections && d % 2 == 1) {
    const int row = d <= 3 ? (d - 1) / 2 : (d - 3) / 2;
    return row * sc + s + 1 + sc / 2;
  }
  return (d - 2) / 2 * sc + s + 1;
}

void MapRenderBase_Destroy(CharacterSprite& sprite) {
  // Swapping with an empty temporary frees the storage at once, where clear() may keep its
  // capacity.
  std::string().swap(sprite.cachedName);
  std::vector<CharacterOverlay>().swap(sprite.overlays);
}

// Does not draw, because a draw would register the address of this local, which need not be the
// address of the returned sprite.
CharacterSprite CharacterSprite_Make(int32_t code) {
  CharacterSprite sprite;
  sprite.characterCode = code;
  LoadCharacterGraphics(sprite);
  return sprite;
}

void CharacterSprite_Init(CharacterSprite& sprite, int32_t code) {
  // A fresh sprite also drops loadFailed and the cached values, so nothing of the slot's former
  // character is taken for loaded.
  sprite = CharacterSprite();
  sprite.characterCode = code;
  DrawCharacterSprite(sprite);
}

// Works in the order main sheet, shadow, overlays, because overlays are measured against the
// sheet. It runs before each draw and is cheap when the cached values still match the character. A
// main or overlay file that fails sets loadFailed and ends the call; a missing shadow just goes
// undrawn.
void LoadCharacterGraphics(CharacterSprite& sprite) {
  Game_Character* chPointer = SpriteCharacter(sprite);
  if (!chPointer) return;
  Game_Character& ch = *chPointer;
  const int t = CharacterTileSize();
  const int n = PatternCount() == 5 ? 5 : 3;
  const bool reloadAll = TheMapDrawSettings.reloadAllCharacters;
  const bool eight = ch.eightDirection != 0;
  bool sheetRefreshed = false;
  // Taken before cachedKind is overwritten, because the overlay step below still needs to know
  // that the kind changed.
  const bool kindChanged = sprite.cachedKind != ch.sheetKind;
  if (reloadAll || sprite.cachedTile != ch.tileGraphic || sprite.cachedName != ch.graphicName || kindChanged) {
    // The cache is updated before loading, so a sheet that failed is not requested again on the
    // next draw unless a reload is forced.
    sprite.cachedTile = ch.tileGraphic;
    sprite.cachedName = ch.graphicName;
    sprite.cachedKind = ch.sheetKind;
    if (ch.tileGraphic >= 0) {
      const std::string& base = TheMapObject.tileImageName;
      LoadGraphic(t, t, 1, base);
      sprite.mainIndex = GraphicListIndex(base);
      // Entry 0 of the list is the whole tile image, so tile k is entry k + 1.
      sprite.pattern = ch.tileGraphic + 1;
      sprite.patternWidth = sprite.patternHeight = t;
      sprite.columns = 8;
    } else {
      sheetRefreshed = true;
      const int kind = ch.sheetKind;
      sprite.columns = SheetColumns(kind, n, eight);
      if (ch.graphicName.empty()) {
        // With mainIndex at -1 the draw ends before the shadow and overlays too.
        sprite.mainIndex = sprite.shadowIndex = -1;
      } else {
        sprite.mainIndex = LoadSheet(ch.graphicName, kind, sprite.columns);
        if (sprite.mainIndex < 0) {
          sprite.loadFailed = 1;
          return;
        }
        int h = 0;
        const int w = GraphSize(GraphicList(sprite.mainIndex)[0], h);
        sprite.patternWidth = kind < 0 ? w : w / sprite.columns;
        sprite.patternHeight = kind < 0 ? h : h / 4;
      }
    }
    sprite.halfWidth = sprite.patternWidth / 2;
    sprite.height = sprite.patternHeight;
  }
  // Written on each call that gets this far, not just after a load, so a character that has
  // replaced another under the same code also learns its size. The values are unzoomed.
  ch.graphicValues[0] = sprite.patternWidth;
  ch.graphicValues[1] = sprite.patternHeight;
  ch.graphicHeight = sprite.patternHeight;

  const int shadow = CharacterShadowNumber(ch);
  // A new sheet may change the direction layout and with it the shadow's columns, so it reloads
  // the shadow even when the number is the same.
  if (sheetRefreshed || (shadow != sprite.cachedShadow && !ch.graphicName.empty())) {
    sprite.cachedShadow = shadow;
    sprite.shadowColumns = eight ? 2 * n : n;
    sprite.shadowIndex = -1;
    const std::string name = TheMapDrawSettings.shadowsOn ? ShadowFileName(shadow) : "";
    if (!name.empty() && LoadGraphic(sprite.shadowColumns, 4, 0, name)) {
      sprite.shadowIndex = GraphicListIndex(name);
      const auto& list = GraphicList(sprite.shadowIndex);
      if (list.empty()) {
        sprite.shadowIndex = -1;
      } else {
        int h = 0;
        const int w = GraphSize(list[0], h);
        sprite.shadowHalfWidth = w / sprite.shadowColumns / 2;
        sprite.shadowHeight = h / 4;
      }
    }
  }

  if (ch.overlaysChanged) {
    const size_t count = std::min<size_t>(ch.overlays.size(), 5);
    // The overlay list is rebuilt whole when kind or count differ; otherwise just the slots whose
    // name changed are loaded. The flag is cleared after the loop, so a failed load leaves it set.
    if (kindChanged || reloadAll || count != sprite.overlays.size()) {
      sprite.overlays.assign(count, CharacterOverlay());
      for (size_t i = 0; i < count; ++i) {
        LoadOverlay(sprite, ch, i);
        if (sprite.loadFailed) return;
      }
    } else {
      for (size_t i = 0; i < count; ++i) {
        if (sprite.overlays[i].name == ch.overlays[i]) continue;
        LoadOverlay(sprite, ch, i);
        if (sprite.loadFailed) return;
      }
    }
    ch.overlaysChanged = 0;
  }
}

// Draws in layers: shadow, sheet, overlays, then a second pass for a flash. The early returns skip
// sprites that have no graphic, are fully transparent or lie off screen.
void DrawCharacterSprite(CharacterSprite& sprite) {
  Game_Character* chPointer = SpriteCharacter(sprite);
  if (!chPointer) return;
  LoadCharacterGraphics(sprite);
  if (sprite.loadFailed) return;
  Game_Character& ch = *chPointer;
  // Done before the visibility tests, so a character that is off screen or transparent can still
  // be traced to its sprite.
  SpriteRegistry[&ch] = &sprite;
  const MapDrawSettings& settings = TheMapDrawSettings;
  const MapObject& map = TheMapObject;
  if (settings.maskScreenInUse) {
    if (ch.maskFlag == 0) VaDed::Mask_SetEnable(0);
    else if (ch.maskFlag == 1) VaDed::Mask_SetEnable(1);
  }
  const int t = CharacterTileSize();
  const int n = PatternCount() == 5 ? 5 : 3;
  const bool eight = ch.eightDirection != 0;
  // The two past frames bridge short gaps between steps, so the walking picture does not drop to
  // the standing one for a moment.
  const bool walking = ch.moving || ch.movingLastFrame || ch.movingTwoFramesAgo || ch.animateStanding == 1;
  if (ch.tileGraphic < 0 && sprite.cachedKind >= 0 && sprite.cachedKind <= 2) {
    sprite.pattern = SpritePattern({sprite.cachedKind, sprite.columns, n, ch.direction, ch.pattern, walking, eight});
    sprite.shadowPattern = ShadowPattern(ch.direction, ch.pattern, sprite.shadowColumns, eight);
    const auto& list = GraphicList(sprite.mainIndex);
    // effectValue replaces the computed pattern if the list has such an entry.
    if (ch.effectValue > 0 && ch.effectValue < static_cast<int>(list.size())) sprite.pattern = ch.effectValue;
  } else if (ch.tileGraphic < 0) {
    sprite.pattern = 1;
  }

  int x = Game_Character_ScreenX(ch, true) + map.shakeOffsetX;
  int y = Game_Character_ScreenY(ch, true) + map.shakeOffsetY;
  // Leaves out jump and height, so it marks the ground under the character; the shadow is placed
  // from it.
  int sortY = Game_Character_SortY(ch) + map.shakeOffsetY;
  // The timed change moves by an amount added to the character's own opacity, from its start to
  // its target; the target's amount stays once the change has run out.
  // Event arguments may give any 32-bit target and frame count: the product needs 64 bits.
  const int64_t elapsed = int64_t{ch.opacityTotal} - ch.opacityFramesLeft;
  // Own opacity 255, start 0, target -255 and 30 of 60 frames left give 255 - 255 * 30 / 60 = 128.
  // A softModeFlag of 1 caps the character's opacity at 254, which makes blend type 0 take its
  // blended branch.
  const int64_t wide = std::min<int>(ch.opacity, 255 - settings.softModeFlag) + int64_t{ch.opacityStart} -
                       (int64_t{ch.opacityStart} - ch.opacityTarget) * elapsed / std::max(ch.opacityTotal, 1);
  const int opacity = static_cast<int>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  sprite.opacity = opacity;
  sprite.blendType = ch.blendMode;
  sprite.priority = ch.drawAbove ? 999 : 0;
  // Only an opacity of exactly 0 skips the draw; below it the blend takes 0, and a flash's
  // additive repeat still shows the character as it does at any small opacity.
  if (opacity == 0) return;
  const bool bush = BushUnder(ch);
  SetBlendForType(ch.blendMode, opacity, bush);

  const auto& lists = GraphicCache.graphicLists;
  if (sprite.mainIndex < 0 || static_cast<size_t>(sprite.mainIndex) >= lists.size()) return;
  const std::vector<int>& list = lists[size_t(sprite.mainIndex)];
  if (sprite.pattern < 0 || sprite.pattern >= static_cast<int>(list.size())) return;

  const int zoom = map.zoomPercent;
  int halfWidth = sprite.halfWidth, height = sprite.height;
  int shadowHalf = sprite.shadowHalfWidth, shadowHeight = sprite.shadowHeight;
  int patternWidth = sprite.patternWidth, patternHeight = sprite.patternHeight;
  // Zoom is applied to copies: the sprite's own sizes must stay in sheet pixels, because the bush
  // parts are cut from the sheet with them.
  if (zoom != 100) {
    x = ZoomedPosition(x, map.zoomX, zoom);
    y = ZoomedPosition(y, map.zoomY, zoom);
    sortY = ZoomedPosition(sortY, map.zoomY, zoom);
    for (int* v : {&halfWidth, &height, &shadowHalf, &shadowHeight, &patternWidth, &patternHeight}) *v = ZoomedSize(*v, zoom);
  }
  const int scale = std::max(1, ScreenScale);
  const int viewW = ScreenWidth / scale, viewH = ScreenHeight / scale;
  // Keeps a margin of one tile around the view. The top is tested with sortY and four tiles of
  // room, so a character high in a jump is not dropped for its raised y alone.
  if (x + patternWidth < -t || x - patternWidth > viewW + t || sortY < -4 * t || y - patternHeight > viewH + t) return;
  y += settings.characterYOffset;
  sortY += settings.characterYOffset;
  // Stored after the tests, so a sprite that is not drawn keeps the position of its last draw.
  sprite.screenX = x;
  sprite.screenY = y;
  sprite.sortY = sortY;

  if (sprite.shadowIndex != -1 && settings.shadowsOn) {
    const auto& shadowList = GraphicList(sprite.shadowIndex);
    if (shadowList.size() > 1) {
      const int p = std::clamp(sprite.shadowPattern, 1, static_cast<int>(shadowList.size()) - 1);
      const int j = std::max(0, ch.height);
      // The shadow shrinks as ch.height grows, up to a limit so that it does not vanish. With
      // height 40 and half width 16, a is min(10, 12) = 10 and b is min(5, 8) = 5, so its width
      // falls from 32 to 12.
      const int a = std::min(j / 4, 4 * shadowHalf / 5), b = std::min(j / 8, shadowHalf / 2);
      int r[4] = {x - shadowHalf + a, sortY - shadowHeight + b, x + shadowHalf - a, sortY - b};
      if (scale > 1)
        for (int& v : r) v *= scale;
      VaDed::Gfx_DrawGraphStretched(r[0], r[1], r[2], r[3], shadowList[size_t(p)], 1);
    }
  }

  int offsets[3] = {0, 0, 0};
  const bool flash = FlashOffsets(ch, offsets);
  const SpriteGeometry g{x, y, scale, zoom, t};
  // The sheet goes first and the overlays over it in slot order, using the sheet's pattern number.
  // Sheet sizes are passed unzoomed and screen sizes zoomed.
  auto drawAll = [&](auto&& drawOne) {
    drawOne(list, sprite.halfWidth, halfWidth, height, sprite.patternWidth, sprite.patternHeight);
    for (const CharacterOverlay& overlay : sprite.overlays) {
      if (overlay.index < 0) continue;
      const auto& overlayList = GraphicList(overlay.index);
      if (sprite.pattern >= static_cast<int>(overlayList.size())) continue;
      drawOne(overlayList, overlay.halfWidth, ZoomedSize(overlay.halfWidth, zoom), ZoomedSize(overlay.height, zoom),
              overlay.pieceWidth, overlay.pieceHeight);
    }
  };
  const int p = sprite.pattern;
  if (!bush) {
    auto drawOne = [&](const std::vector<int>& l, int, int hw, int h, int, int) { DrawWhole(g, l[size_t(p)], hw, h); };
    // A flash takes two passes: brightness cannot exceed 255, so this one can just darken, and the
    // additive repeat brightens. An offset of -100 draws here at 155; one of 127 draws here at 255
    // and adds 127 in the repeat.
    if (flash)
      VaDed::Gfx_SetDrawBrightness(std::min(255, 255 + offsets[0]), std::min(255, 255 + offsets[1]),
                                   std::min(255, 255 + offsets[2]));
    drawAll(drawOne);
    if (flash) {
      VaDed::Gfx_SetBlendMode(2, 255);
      VaDed::Gfx_SetDrawBrightness(std::min(offsets[0], 255), std::min(offsets[1], 255), std::min(offsets[2], 255));
      drawAll(drawOne);
    }
  } else {
    const int columns = std::max(1, ch.tileGraphic >= 0 ? 8 : sprite.columns);
    // Turns the 1-based pattern back into a cell: pattern 23 of 6 columns is column 4, row 3.
    const int col = (p - 1) % columns, row = (p - 1) / columns;
    // The lower half tile stands on the feet at every zoom, and the upper part ends where it begins.
    const int lowerHeight = DrawCoordinate(int64_t{zoom} * t / 200);
    auto drawParts = [&](bool lower, bool upper, int upperOpacity) {
      auto drawOne = [&](const std::vector<int>& l, int, int hw, int h, int pw, int ph) {
        // The parts are cut from the whole image in entry 0. With patterns 48 high, tiles of 32
        // and row 3, the lower part starts at 176 and is 16 high, and the upper starts at 144 and
        // is 32 high.
        if (lower)
          DrawPart(g, l[0], col * pw, (row + 1) * ph - t / 2, pw, t / 2, x - hw, y - lowerHeight, 2 * hw, lowerHeight);
        if (upper) {
          if (upperOpacity >= 0) SetBlendForType(ch.blendMode + 1, upperOpacity, false);
          DrawPart(g, l[0], col * pw, row * ph, pw, ph - t / 2, x - hw, y - h, 2 * hw, h - lowerHeight);
        }
      };
      drawAll(drawOne);
    };
    // Under bush the flash shows only in the additive repeat: the parts themselves keep the
    // brightness they had.
    drawParts(true, false, -1);
    // The lower part went out with the reduced opacity set before the shadow; the upper part
    // stands clear of the bush and gets the full one.
    VaDed::Gfx_SetBlendMode(ch.blendMode + 1, opacity);
    drawParts(false, true, -1);
    if (flash) {
      VaDed::Gfx_SetDrawBrightness(std::min(offsets[0], 255), std::min(offsets[1], 255), std::min(offsets[2], 255));
      VaDed::Gfx_SetBlendMode(2, 255);
      drawParts(true, false, -1);
      VaDed::Gfx_SetBlendMode(2, opacity);
      drawParts(false, true, -1);
    }
  }
  const auto& tone = settings.tone;
  if (!(tone[0] > 0 && tone[1] > 0 && tone[2] > 0)) {
    // A channel at or below 0 dims by its amount, -55 giving 200, and one above 0 counts as 255.
    // This comes after the sprite's draws because a flash changes the brightness for what follows.
    auto channel = [](int c) { return c <= 0 ? 255 + c : 255; };
    VaDed::Gfx_SetDrawBrightness(channel(tone[0]), channel(tone[1]), channel(tone[2]));
  }
}
