/*
 * Connects the numbered system variables and strings of the game's scripts to the places that hold
 * their values: a system record, the run state, the player, the map, the input, the sound manager
 * and the window. Each of the four public access functions is one switch over the number; a number
 * without a case reads as -1 or an empty text, and a write to it does nothing. The caller passes
 * the record, which may belong to a saved game, yet some numbers go to the live record whichever
 * one is passed. Writes to fog, panorama, master volume and map scroll reach the running game only
 * when the passed record is the live one. The helpers at the top hold the conversions and window
 * steps that the switches share.
 */
#include "SystemVariables.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "BasicGameData.h"
#include "DataReports.h"
#include "SystemState.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/MidiPlayer.h"
#include "game/shell/ErrorWindow.h"
#include "game/events/EventInterpreter.h"
#include "game/events/NetDownload.h"
#include "game/shell/GameRandom.h"
#include "game/shell/GraphicsCalls.h"
#include "game/shell/GameInput.h"
#include "game/shell/MapDrawAccess.h"
#include "game/display/SoundManager.h"
#include "game/display/MessageFont.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/ScriptLocation.h"
#include "game/shell/WindowView.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/Windows/VdWindow.h"

namespace {

// Compares addresses, not contents, so a saved game's record that equals the running one still
// counts as not live.
bool IsLive(const SystemState& state) { return &state == &LiveSystemState(); }

// The current time plus the clock offset, in universal time in clock mode 1, else local time.
std::tm ClockTime() {
  const RunState& run = LinkedRunState();
  // The offset goes in before the time is split into parts, so it carries over into the date: 3600
  // at 23:30 gives 00:30 of the next day.
  const __time64_t now = _time64(nullptr) + run.ClockOffsetSeconds;
  std::tm parts{};
  if (run.ClockMode == 1) _gmtime64_s(&parts, &now);
  else _localtime64_s(&parts, &now);
  return parts;
}

// Asks about the real local time and ignores the clock mode and offset, unlike ClockTime. A
// negative tm_isdst means the state is unknown and counts as 0.
int32_t DaylightSavingFlag() {
  const __time64_t now = _time64(nullptr);
  std::tm parts{};
  _localtime64_s(&parts, &now);
  return parts.tm_isdst > 0 ? 1 : 0;
}

// Needs an exact match of both width and height; any other size gives -1.
int32_t ScreenSizeCode() {
  const int w = GameBasicData.Width(), h = GameBasicData.Height();
  if (w == 320 && h == 240) return 0;
  if (w == 640 && h == 480) return 1;
  if (w == 800 && h == 600) return 2;
  return -1;
}

// The map view's scroll in pixels along one axis, brought into the map's span.
int32_t ScrollPosition(int32_t scroll, int32_t tiles, double visibleTiles) {
  // The map keeps its scroll in quarter pixels; the writes of variables 104 and 105 multiply by 4
  // in turn.
  int32_t position = scroll / 4;
  const int32_t size = tiles * TileSize;
  // A map without tiles would make the remainder below divide by zero.
  if (size <= 0) return position;
  position %= size;
  // Positions past the limit are expressed as negative ones. With 32-pixel tiles, a width of 20
  // and 10 visible tiles, the size is 640 and the limit 320, so 500 becomes -140. The remainder
  // above keeps its sign, so a scroll that is already negative stays negative.
  const double limit = (tiles - visibleTiles) * TileSize;
  while (position > limit) position -= size;
  return position;
}

// The lower bound is applied last and wins when the bounds cross, as on a map narrower than the
// view: 15 tiles wide against 20 gives a negative upper bound, and the result is 0. std::clamp
// does not allow crossed bounds.
int32_t ClampScroll(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

// Follows the live record's setting only while the window is active and the mouse's window y is
// not negative; otherwise the cursor is shown, even in a game that hides it.
void ApplyMouseCursorVisibility() {
  if (VaDed::Win_IsActive() && TheGameInput.windowMouseY >= 0)
    VaDed::Win_SetMouseCursorVisible(LiveSystemState().mouseCursorVisible);
  else
    VaDed::Win_SetMouseCursorVisible(1);
}

// The small addend keeps the cast from losing a percent to rounding: 0.29 * 100 is slightly below
// 29 in floating point and would read as 28. A scale of 0 or less reads as 100.
int32_t WindowScalePercent() {
  const double scale = WindowScale() > 0 ? WindowScale() : 1.0;
  return static_cast<int32_t>(scale * 100 + 0.001);
}

void SetWindowScalePercent(int32_t value) {
  int width = 0, height = 0;
  FullScreenClientSize(width, height);
  // The largest whole percentage at which both sides still fit. A 640x480 game in a client area of
  // 1920x1080 gets min(300, 225) = 225. The floor of 25 is applied last, so it holds even where
  // less would fit.
  const int fitting = std::min(width * 100 / std::max(1, ScreenWidth), height * 100 / std::max(1, ScreenHeight));
  value = std::max(25, std::min(value, fitting));
  RestoreMainWindow();
  // This first call sets a scale one hundredth too large, so that the second call is a real change
  // even when the wanted scale was already in force.
  SetWindowScale(value / 100.0 + 0.01);
  SetWindowScale(value / 100.0);
}

// Modes are those that variable 138 reads: 0 for a normal window, 1 for maximized, 2 for full
// screen. Any other number leaves the window as it is.
void SetWindowMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  // Both states must be taken before the switch, since the steps below change them and the later
  // decisions depend on where the window came from.
  const bool wasFullScreen = IsFullScreenMode();
  const bool wasMaximized = IsMainWindowMaximized();
  if (mode == 2) {
    VaDed::ChangeWindowMode(0);
  } else {
    // Full screen has to be left before the window can be maximized or scaled.
    if (wasFullScreen) VaDed::ChangeWindowMode(1);
    if (mode == 1) {
      MaximizeMainWindow();
    } else {
      double scale = WindowScale();
      if (wasMaximized) RestoreMainWindow();
      // Only a window that was already normal keeps its scale. One coming from full screen or from
      // maximized starts again at 1.0, as does one without a usable scale.
      if (scale <= 0.01 || wasFullScreen || wasMaximized) scale = 1.0;
      SetWindowScale(scale);
    }
  }
  Gfx_SetDrawTarget(-2);
  // True only when the switch crossed between window and full screen; going from normal to
  // maximized reloads nothing.
  if (wasFullScreen != (mode == 2)) LinkedReloadAllGraphics();
  ApplyMouseCursorVisibility();
}

// A write of the volume of the current music (kind 0) or background sound (kind 1).
void WriteBackgroundVolume(int kind, int32_t value) {
  // No record is passed in, because these volumes belong to the running game. The live record and
  // the run state each hold a copy, and both must change together with the sound itself.
  SystemState& live = LiveSystemState();
  RunState& run = LinkedRunState();
  (kind == 0 ? live.bgmVolumePercent : live.bgsVolumePercent) = value;
  (kind == 0 ? run.BgmVolumePercent : run.BgsVolumePercent) = value;
  SetBackgroundVolumePercent(kind, value);
}

// A write to a saved game's record changes only the stored number, not the sound being played.
// Negative values are stored as 0.
void WriteMasterVolume(SystemState& state, int kind, int32_t value) {
  if (IsLive(state)) SetBackgroundMasterVolume(kind, value);
  (kind == 0 ? state.bgmMasterVolume : state.bgsMasterVolume) = std::max(0, value);
}

// Gives null for a position with no follower, which the callers must check. The pointer leads into
// the player's own list, so use it at once and do not keep it.
Game_Character* Follower(int index) {
  return index >= 0 && index < static_cast<int>(ThePlayer.followers.size()) ? &ThePlayer.followers[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// Turns each three-byte control sequence, and then each double slash, into one slash. The search
// restarts from the beginning after every replacement, so longer runs collapse too: "a///b"
// becomes "a//b" and then "a/b". Each replacement shortens the name, so the loop ends. The order
// matters, as a slash made from the first pattern may stand next to another one.
std::string CleanGraphicFileName(std::string name) {
  for (const char* pattern : {"\x01\x02\x01", "//"}) {
    const size_t length = std::char_traits<char>::length(pattern);
    for (size_t at; (at = name.find(pattern)) != std::string::npos;) name.replace(at, length, "/");
  }
  return name;
}

// A result of -1 does not prove that the number is unknown, since several members hold -1 as an
// ordinary value.
int32_t ReadSystemVariable(SystemState& s, int32_t n) {
  const RunState& run = LinkedRunState();
  switch (n) {
    case 0: return s.value0;
    case 1: return s.value1;
    case 2: return s.value2;
    case 3: return s.value3;
    case 4: return s.value4;
    case 5: return s.value5;
    case 6: return s.value6;
    case 7: return s.value7;
    case 8: return s.defaultFontSize;
    case 9: return s.value9;
    case 10: return s.value10;
    case 11: return s.value11;
    case 12: return run.MessageWindowValue;
    // Tells whether the running game's main interpreter has a command list, whichever record is
    // passed.
    case 13: return LiveSystemState().mainInterpreter.commandList ? 1 : 0;
    // The byte is stored unsigned but read as signed, so a written -1 is kept as 255 and comes
    // back as -1.
    case 14: return static_cast<int8_t>(s.value14);
    case 15: return s.keyRepeatDelay;
    case 16: return s.keyRepeatInterval;
    case 17: return s.value17;
    case 18: return s.value18;
    case 19: return s.value19;
    case 20: return run.ChoiceWindowValue;
    case 21: return LiveSystemState().value21;
    case 22: return LiveSystemState().value22;
    case 23: return LiveSystemState().value23;
    case 24: return s.loadedFromSave;
    case 25: return s.lastSaveSlot;
    case 26: return s.value26;
    case 27: return s.value27;
    case 28: return s.value28;
    case 29: return s.playTimeSeconds;
    // The play-time clock runs in the live game only: a saved game reads the running one's.
    case 30: return LiveSystemState().playTimeMilliseconds;
    case 31: return s.frameRate;
    case 32: return s.frameStatistic;
    case 33: return s.frameSkipLevel;
    case 35: {
      // Worked out anew on each read, and also stored in the player's flag, so this read changes
      // the player object.
      const bool between = ThePlayer.pixelX != ThePlayer.tilePixelX || ThePlayer.pixelY != ThePlayer.tilePixelY;
      ThePlayer.betweenTiles = between ? 1 : 0;
      return ThePlayer.betweenTiles;
    }
    case 36: return s.playerShadow;
    case 37: return s.value37;
    case 39: return s.textInputResult;
    case 40: return s.value40;
    case 41: return s.value41;
    case 42: return s.value42;
    case 43: case 44: case 45: case 46: case 47: return DownloadStatusValues[static_cast<size_t>(n - 43)];
    case 48: return DownloadLastStatus;
    case 49: return s.value49;
    case 50: return s.value50;
    case 51: return DownloadWorkerValue;
    case 52: return s.keyDecide;
    case 53: return s.keyCancel;
    case 54: return s.keySub;
    case 55: case 56: case 57: return GetKeyConfig(n - 55, false, s);
    case 59: return s.value59;
    case 60: return s.value60;
    case 61: return s.value61;
    case 62: return s.value62;
    case 63: return s.value63;
    case 64: return s.value64;
    case 65: return s.value65;
    case 66: return s.value66;
    case 67: return s.value67;
    case 68: return s.value68;
    case 69: return TestPlayKeyValue69;
    case 70: return TestPlayKeyValue70;
    case 71: return TheGameInput.mouseX;
    case 72: return TheGameInput.mouseY;
    case 73: return s.afterValue14[2];
    case 74: return s.mouseCursorVisible;
    case 75: return run.ClockMode;
    case 76: return DaylightSavingFlag();
    // The C library counts years from 1900 and months from 0, hence the additions here and in 78.
    // Each of 77 to 82 asks the clock again, so parts read one after another can fall on either
    // side of a midnight.
    case 77: return ClockTime().tm_year + 1900;
    case 78: return ClockTime().tm_mon + 1;
    case 79: return ClockTime().tm_mday;
    case 80: return ClockTime().tm_hour;
    case 81: return ClockTime().tm_min;
    case 82: return ClockTime().tm_sec;
    case 83: return run.ClockOffsetSeconds;
    case 84: return ScreenSizeCode();
    case 85: return VaDed::Gfx_IsHardwareRendering() ? 0 : 1;
    case 87: case 88: case 89: case 90: case 91: {
      const auto index = static_cast<size_t>(n - 87);
      // The list can have fewer than five entries; a missing one reads as -1.
      return index < s.followerShadows.size() ? s.followerShadows[index] : -1;
    }
    case 95: return LiveSystemState().bgmVolumePercent;
    case 96: return TheSoundManager.bgmTempo;
    case 97: return LiveSystemState().bgsVolumePercent;
    // Shares its field with 96, so a write to either number shows in both.
    case 98: return TheSoundManager.bgmTempo;
    case 100: return s.bgmMasterVolume;
    case 101: return s.bgsMasterVolume;
    case 102: return s.seMasterVolume;
    // 10 and 7.5 tiles are half of the 20 by 15 tile view used when 104 and 105 are written. On a
    // looping map, a view more than halfway over the far edge therefore reads as a negative
    // position, matching the range that a write accepts.
    case 104: return ScrollPosition(TheMapObject.scrollX, TheMapObject.width, 10.0);
    case 105: return ScrollPosition(TheMapObject.scrollY, TheMapObject.height, 7.5);
    case 108: return FrameCommandCount;
    case 110: return static_cast<int32_t>(GameRandom(1, 0));
    case 111: return VaDed::Win_IsActive() ? 1 : 0;
    case 112: return TestPlayMode ? 1 : 0;
    case 113: case 114: case 143: return 0;
    case 115: return 311;
    // Gives the size in unscaled game pixels: a width of 1280 at scale 2 reads as 640. The lower
    // bound of 1 avoids a division by zero.
    case 116: return ScreenWidth / std::max(1, ScreenScale);
    case 117: return ScreenHeight / std::max(1, ScreenScale);
    case 118: return GameBasicData.Option(0);
    case 119: return ScreenScale;
    case 120: return ResetCause;
    case 121: return s.tileImageMode;
    case 122: return s.value122;
    case 123: return s.value123;
    case 125: return s.value125;
    case 127: return s.value127;
    case 129: return s.value129;
    case 130: return s.value130;
    case 131: return s.viewOffsetX;
    case 132: return s.viewOffsetY;
    case 134: return s.hatAsDirections;
    case 135: return s.stickAsDirections;
    case 137: return WindowScalePercent();
    case 138: return IsFullScreenMode() ? 2 : IsMainWindowMaximized() ? 1 : 0;
    default: return -1;
  }
}

// Several readable numbers have no case here, such as 13, 24 and 111, so scripts cannot change
// them.
void WriteSystemVariable(SystemState& s, int32_t n, int32_t value) {
  switch (n) {
    case 0: s.value0 = value; break;
    // For 1 to 4, a written -1 asks for a default and is not stored itself. With 32-pixel tiles, 1
    // to 3 become 16, 304 and 320; 4 becomes 85 at a frame divisor of 2.
    case 1: s.value1 = value == -1 ? TileSize / 2 : value; break;
    case 2: s.value2 = value == -1 ? static_cast<int32_t>(TileSize * 9.5) : value; break;
    case 3: s.value3 = value == -1 ? TileSize * 10 : value; break;
    // A game whose frame rate exceeds 60 leaves a divisor of 0; it counts as 1.
    case 4: s.value4 = value == -1 ? 170 / std::max(1, FrameDivisor) : value; break;
    // The 16-bit members keep only the low half of the value, so 40000 reads back as -25536.
    case 5: s.value5 = static_cast<int16_t>(value); break;
    case 6: s.value6 = static_cast<int16_t>(value); break;
    case 7: s.value7 = value; break;
    case 8: s.defaultFontSize = value; break;
    case 9: s.value9 = value; break;
    case 10: s.value10 = value; break;
    case 11: s.value11 = value; break;
    case 14: s.value14 = static_cast<uint8_t>(value); break;
    case 15: s.keyRepeatDelay = std::max(1, value); break;
    case 16: s.keyRepeatInterval = std::max(1, value); break;
    case 17: s.value17 = value; break;
    case 18: s.value18 = value; break;
    case 19: s.value19 = value; break;
    case 21: LiveSystemState().value21 = value; break;
    case 22: LiveSystemState().value22 = std::clamp(value, 0, 3); break;
    case 23: LiveSystemState().value23 = std::max(0, value); break;
    case 25: s.lastSaveSlot = value; break;
    case 26:
      // With basic data of a version below 230, the write is dropped and the old value stays.
      if (GameBasicData.basicDataVersion() >= 230) s.value26 = value;
      break;
    case 27:
      if (GameBasicData.basicDataVersion() >= 230) s.value27 = value;
      break;
    case 28: s.value28 = value; break;
    case 29: s.playTimeSeconds = value; break;
    case 30: s.playTimeMilliseconds = value; break;
    case 33: {
      // The passed record keeps the number as written, while the running game always takes the
      // clamped level. Writing 5 to a saved game's record leaves 5 there and puts the running game
      // at level 2, with speed factor 0.25. If the passed record is the live one, the clamped
      // level replaces the raw value.
      s.frameSkipLevel = value;
      const int level = std::clamp(value, 0, 2);
      SystemState& live = LiveSystemState();
      live.frameSkipLevel = level;
      LinkedRunFrameSkipLevel() = level;
      live.speedFactor = SpeedFactorForLevel(level);
      break;
    }
    case 36: s.playerShadow = static_cast<int16_t>(value); break;
    case 37: s.value37 = static_cast<int16_t>(value); break;
    case 40: s.value40 = static_cast<int16_t>(value); break;
    case 41: s.value41 = static_cast<int16_t>(value); break;
    case 42: s.value42 = std::clamp(value, 0, 3); break;
    case 48:
      // Only -1 has an effect: it aborts the download. The status itself cannot be set.
      if (value == -1) AbortNetDownload();
      break;
    case 52: case 53: case 54: SetKeyConfig(value, n - 52, true, s); break;
    case 55: case 56: case 57: SetKeyConfig(value, n - 55, false, s); break;
    case 59: s.value59 = value; break;
    case 60: s.value60 = value; break;
    case 61:
      s.value61 = value;
      // The call gets the map but not the new value, so the record must be updated first. A saved
      // game's record just stores the number. The panorama in 66 works the same way.
      if (IsLive(s)) SetFogImage(TheMapObject);
      break;
    case 62: s.value62 = value; break;
    case 63: s.value63 = value; break;
    case 64: s.value64 = value; break;
    case 65: s.value65 = value; break;
    case 66:
      s.value66 = value;
      if (IsLive(s)) SetPanoramaImage(TheMapObject);
      break;
    case 67: s.value67 = value; break;
    case 68: s.value68 = value; break;
    case 71:
      // Script coordinates are unscaled, so at scale 2 an x of 100 moves the pointer to 200. The
      // other axis is sent again from its last known position. Storing the value afterwards lets a
      // read of 71 return it at once.
      VaDed::Input_SetMousePos(value * ScreenScale, TheGameInput.mouseY * ScreenScale);
      TheGameInput.mouseX = value;
      break;
    case 72:
      VaDed::Input_SetMousePos(TheGameInput.mouseX * ScreenScale, value * ScreenScale);
      TheGameInput.mouseY = value;
      break;
    case 73: s.afterValue14[2] = value; break;
    case 74:
      s.mouseCursorVisible = value != 0 ? 1 : 0;
      // Applies the live record's setting, so a write to a saved game's record does not alter the
      // cursor on screen.
      ApplyMouseCursorVisibility();
      break;
    // The clock mode and offset are what scripts set to read the clock in another zone.
    case 75: LinkedRunState().ClockMode = value; break;
    case 83: LinkedRunState().ClockOffsetSeconds = value; break;
    case 87: case 88: case 89: case 90: case 91: {
      const auto index = static_cast<size_t>(n - 87);
      // A write past the end of the list is dropped; the list does not grow.
      if (index < s.followerShadows.size()) s.followerShadows[index] = value;
      break;
    }
    case 95: WriteBackgroundVolume(0, value); break;
    case 97: WriteBackgroundVolume(1, value); break;
    // 96 hands music the MIDI library plays value / 100 as its volume; 98 is the playback rate in
    // percent of music the game plays itself. Both keep the value.
    case 96:
      TheSoundManager.bgmTempo = value;
      if (TheSoundManager.currentBgmIsMidi) MidiCallSetMasterVolume(value / 100);
      break;
    case 98:
      // For MIDI music the rate is merely remembered, without a call to the player.
      if (!TheSoundManager.currentBgmIsMidi) SetBgmTempo(value);
      else TheSoundManager.bgmTempo = value;
      break;
    case 100: WriteMasterVolume(s, 0, value); break;
    case 101: WriteMasterVolume(s, 1, value); break;
    case 102: s.seMasterVolume = value; break;
    case 104:
      if (IsLive(s)) {
        const MapObject& map = TheMapObject;
        // With 32-pixel tiles and a map 30 tiles wide, a looping map accepts -319 to 640 and any
        // other map 0 to 320. On a map that does not loop, the view thus stays inside the edges.
        const int32_t x = map.loopX ? ClampScroll(value, 1 - 10 * TileSize, (map.width - 10) * TileSize)
                                    : ClampScroll(value, 0, (map.width - 20) * TileSize);
        TheMapObject.scrollX = x * 4;
      }
      break;
    case 105:
      if (IsLive(s)) {
        const MapObject& map = TheMapObject;
        // The same scheme with half a view of 7.5 tiles: for 32-pixel tiles and a height of 30, a
        // looping map accepts -241 to 721 and any other map 0 to 481.
        const int32_t y = map.loopY ? ClampScroll(value, -static_cast<int32_t>(7.5 * TileSize) - 1,
                                                  static_cast<int32_t>((map.height - 7.5) * TileSize + 1))
                                    : ClampScroll(value, 0, (map.height - 15) * TileSize + 1);
        TheMapObject.scrollY = y * 4;
      }
      break;
    case 110: GameRandom(2, static_cast<uint32_t>(value)); break;
    case 120: ResetCause = std::clamp(value, 0, 2); break;
    case 122: s.value122 = std::clamp(value, 0, 1); break;
    case 123: s.value123 = std::clamp(value, 0, 1); break;
    case 125: {
      const int32_t size = std::clamp(value, 1, 10);
      // Compared after clamping, so writing 12 over a stored 10 does not reset the tables. The new
      // size is stored before the reset.
      const bool changed = size != s.value125;
      s.value125 = size;
      if (changed) ResetFontSizeTables();
      break;
    }
    case 127: s.value127 = std::clamp(value, 0, 1); break;
    case 129: s.value129 = std::clamp(value, 0, 10000); break;
    case 130: s.value130 = std::clamp(value, 0, 10000); break;
    case 131: s.viewOffsetX = std::clamp(value, -99999, 99999); break;
    case 132: s.viewOffsetY = std::clamp(value, -99999, 99999); break;
    // Only positive values switch this and 135 on, so -1 turns them off, whereas in 74 any value
    // but 0 counts as on.
    case 134: s.hatAsDirections = value > 0 ? 1 : 0; break;
    case 135: s.stickAsDirections = value > 0 ? 1 : 0; break;
    case 137: SetWindowScalePercent(value); break;
    case 138: SetWindowMode(value); break;
    default: break;
  }
}

std::string ReadSystemString(SystemState& s, int32_t n) {
  switch (n) {
    // The key names are fetched without the record, so a saved game's record gives the same texts
    // as the live one.
    case 1: case 2: case 3: return GetKeyConfigName(n - 1, true);
    case 4: case 5: case 6: return GetKeyConfigName(n - 4, false);
    case 10: return ThePlayer.graphicName;
    case 11: case 12: case 13: case 14: case 15: {
      const Game_Character* follower = Follower(n - 11);
      // A place in the party with no follower reads as an empty text.
      return follower ? follower->graphicName : std::string();
    }
    case 20: return LinkedProxy();
    case 21: return LinkedProxyPort();
    case 25: return LinkedRunState().Windows.lastMessageText;
    case 26: return s.textPair[0];
    case 27: return s.textPair[1];
    case 30: return s.panoramaText;
    case 31: return s.fogText;
    case 33: return s.groupTexts[0];
    case 34: return s.groupTexts[1];
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
      // Numbers 40 to 49 become slots 0 to 9 without a bounds check here, so the slots must number
      // at least ten.
      return LinkedRunState().Windows.choiceSlots[static_cast<size_t>(n - 40)];
    case 52: return DataFolderName;
    case 54: return LastErrorText;
    case 55: return FormatScriptLocation(LinkedRunState().ReportedInterpreter, true);
    default: return {};
  }
}

// The result is an empty text for every number, written or not. Some readable numbers, such as 33
// and 34, cannot be written.
std::string WriteSystemString(SystemState& s, int32_t n, const std::string& text) {
  switch (n) {
    // Names are cleaned before they are set, so a later read returns the cleaned name and not
    // necessarily the text that was written.
    case 10: Game_Character_SetGraphic(ThePlayer, CleanGraphicFileName(text)); break;
    case 11: case 12: case 13: case 14: case 15:
      if (Game_Character* follower = Follower(n - 11)) Game_Character_SetGraphic(*follower, CleanGraphicFileName(text));
      break;
    case 20: LinkedProxy() = text; break;
    case 21: LinkedProxyPort() = text; break;
    case 26: s.textPair[0] = text; break;
    case 27: s.textPair[1] = text; break;
    case 30:
      s.panoramaText = text;
      // Only requests the reload; nothing is loaded here. The request is raised whichever record
      // was passed, as it is for the fog in 31.
      TheMapLayerSettings.panoramaReload = true;
      break;
    case 31:
      s.fogText = text;
      TheMapLayerSettings.fogReload = true;
      break;
    default: break;
  }
  return {};
}
