// Stand-ins for what the variable operation+ command reads of the pictures and the sound
// manager, until those modules answer it themselves: picture items come from the picture record
// as it stands, the play position and length of the music and background sound read 0.
#pragma once
#include <cstdint>

#include "PictureManagerStandIn.h"

inline int32_t Picture_GetAttribute(const Picture& p, int item) {
  switch (item) {
    case 0: return static_cast<int32_t>(p.x);
    case 1: return static_cast<int32_t>(p.y);
    case 2: return static_cast<int32_t>(p.imageWidth * p.zoomX / 100);
    case 3: return static_cast<int32_t>(p.imageHeight * p.zoomY / 100);
    case 5: return p.opacity;
    case 6: return p.angle;
    case 7: return static_cast<int32_t>(p.zoomX != 100 ? p.zoomX : p.zoomY);
    case 9: return p.shown ? 1 : 0;
    case 10: return p.isText ? 0 : -1;
    case 11: return static_cast<int32_t>(p.zoomX);
    case 12: return static_cast<int32_t>(p.zoomY);
    default: return item >= 13 && item <= 20 && !p.fourCorner ? -1 : 0;
  }
}

// Play position (milliseconds) and length of the music (kind 0) or background sound (kind 1).
inline int32_t BackgroundSoundPosition(int) { return 0; }
inline int32_t BackgroundSoundLength(int) { return 0; }
