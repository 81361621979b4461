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

// The settings of the panorama and the fog besides the numbers the system state keeps (setting
// id, speeds, blend and opacity): the parallax divisors, the setting texts and the reload flags.
struct MapLayerSettings {
  int32_t panoramaDivisor = 0, fogDivisor = 0;
  std::string panoramaText, fogText;
  bool panoramaReload = false, fogReload = false;
};

inline MapLayerSettings TheMapLayerSettings;
