// What the map drawing reads besides the map and its characters: the game shell's switches and
// settings, copied in by the shell each frame so that the map module need not link the shell.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct MapDrawSettings {
  int softModeFlag = 0;       // caps character and layer opacity at 255 - value
  bool maskScreenInUse = false;
  int mapMaskSetting = -1;    // -1 or 0 off, 1 on
  bool reloadAllCharacters = false;
  bool smoothDrawing = false;
  bool shadowsOn = false;
  int characterYOffset = 0;
  std::array<int16_t, 3> tone{};  // red, green, blue
};

inline MapDrawSettings TheMapDrawSettings;

// Whether the panorama's or the fog's image is to be loaded again at the next draw; everything
// else about them is kept in the system state.
struct MapLayerSettings {
  bool panoramaReload = false, fogReload = false;
};

inline MapLayerSettings TheMapLayerSettings;
