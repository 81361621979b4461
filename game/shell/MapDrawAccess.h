// The map's drawing records as the shell and the data layer reach them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/map/CharacterSprite.h"
#include "game/map/MapDrawSettings.h"
#include "game/map/MapObject.h"
#include "game/map/PanoramaLayer.h"
#include "game/map/TileLayerDraw.h"
#include "game/map/TileSetImages.h"

// Writing the setting id of a layer as a system variable rebuilds that layer at once, when the map
// view holds one.
inline void SetFogImage(MapObject&) {
  if (TheFogLayer) SetFogImage(*TheFogLayer);
}
inline void SetPanoramaImage(MapObject&) {
  if (ThePanoramaLayer) SetPanoramaImage(*ThePanoramaLayer);
}
