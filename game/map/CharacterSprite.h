// The drawing side of one map character: its cached sheet, shadow and overlays, the pattern from
// its direction and step, and the draw with blend type, opacity, bush, flash, shadow and zoom.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Game_Character;

struct CharacterOverlay {
  int32_t index = -1;
  std::string name;
  int32_t halfWidth = 0, height = 0, pieceWidth = 0, pieceHeight = 0;
};

struct CharacterSprite {
  int32_t mainIndex = -1;
  int32_t pattern = 1, shadowPattern = 1;
  int32_t shadowIndex = -1;
  // The draw-order code of the character (a map event's index, the player's or a follower's
  // code): a title reset, load or map change replaces the characters, so the sprite finds its
  // character again each time it draws.
  int32_t characterCode = -1;
  int32_t screenX = 0, screenY = 0, priority = 0, sortY = 0, opacity = 0, blendType = 0;
  int32_t cachedTile = -1;
  int32_t halfWidth = 0, height = 0, shadowHalfWidth = 0, shadowHeight = 0;
  std::string cachedName;
  uint8_t loadFailed = 0;
  int32_t patternWidth = 0, patternHeight = 0;
  int32_t cachedKind = 0;
  int32_t columns = 6, shadowColumns = 0;
  int32_t cachedShadow = -1;
  std::vector<CharacterOverlay> overlays;
};

// Releases the sprite's cached name and overlay list; the graphs it names belong to the graphic
// caches and stay.
void MapRenderBase_Destroy(CharacterSprite& sprite);

// The character a sprite's code names; null when none does (set by the game shell).
using SpriteCharacterLookup = Game_Character* (*)(int32_t code);
inline SpriteCharacterLookup TheSpriteCharacterLookup = nullptr;
// The shadow number of a character (255 none).
int CharacterShadowNumber(const Game_Character& character);

// A sprite for the character code; it loads the graphics at once but draws nothing.
CharacterSprite CharacterSprite_Make(int32_t code);
// Sets the sprite up in its place for the character code and draws it once: the graphics are
// loaded and the sprite is registered as the character's. The sprite must not move afterwards.
void CharacterSprite_Init(CharacterSprite& sprite, int32_t code);
void LoadCharacterGraphics(CharacterSprite& sprite);
void DrawCharacterSprite(CharacterSprite& sprite);

// The pattern entry (1-based) of a sheet of the kind and columns for a direction and step.
struct SpritePatternInput {
  int kind = 0, columns = 3, patternCount = 3, direction = 2, step = 1;
  bool walking = false, eightDirections = false;
};
int SpritePattern(const SpritePatternInput& in);

// The sprite that last drew a character; null when none did since the map view was rebuilt.
const CharacterSprite* SpriteOfCharacter(const Game_Character& character);
void ClearSpriteRegistry();
int ShadowPattern(int direction, int step, int shadowColumns, bool eightDirections);
