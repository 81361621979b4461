// The game's saveable system record: the main interpreter, the values behind the system
// variables, the screen's colour tone, flash and filter effects, and a few texts and lists. One
// belongs to the running game; every saved game state holds another.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DataReadBuffer.h"
#include "game/events/EventInterpreter.h"

struct RunState;

// The places of the shell's values that the data layer reads and writes. The data layer is built
// below the shell and cannot name the shell's globals, so the shell hands their places in at
// start; a null place keeps a private value of the data layer, which is what the data tests use.
struct ShellLinks {
  RunState* runState = nullptr;
  int* frameSkipSetting = nullptr;   // FrameSkip of Game.ini
  int* runFrameSkipLevel = nullptr;  // the level in force, kept across title resets
  std::string* proxy = nullptr;
  std::string* proxyPort = nullptr;
  void (*reloadAllGraphics)() = nullptr;  // after a change between window and full screen
  // Loads a system graphic (index, value, flag) into the run state's transition settings.
  void (*loadSystemGraphic)(int, int, int) = nullptr;
};
void LinkShellValues(const ShellLinks& links);
RunState& LinkedRunState();
int& LinkedFrameSkipSetting();
int& LinkedRunFrameSkipLevel();
std::string& LinkedProxy();
std::string& LinkedProxyPort();
void LinkedReloadAllGraphics();
void LinkedLoadSystemGraphic(int index, int value, int flag);

// The speed of the running game at a frame-skip level: 1.0, 0.5 or 0.25 for levels 0, 1 and 2.
float SpeedFactorForLevel(int level);

// One of the two screen filters with its blur: the values it is changing to, the values it is
// changing from, and the countdowns of both changes.
struct ScreenFilter {
  std::array<int32_t, 3> values{};
  std::array<int32_t, 3> oldValues{};
  int32_t blurStrength = 0, blurOldStrength = 0;
  int32_t remaining = 0, total = 0;
  int32_t blurRemaining = 0, blurTotal = 0;
};

class SystemState;
// Destroys the record's interpreter and empties its texts and lists; the graphs and soft images it
// names are shared with its copies and stay.
void SystemState_Destroy(SystemState& state);
// Copies the whole record.
void SystemState_Assign(SystemState& target, const SystemState& source);

class SystemState {
 public:
  // The start values of a new game, then the values that follow from the screen.
  SystemState();
  SystemState(const SystemState& other) = default;
  SystemState(SystemState&& other) noexcept = default;
  SystemState& operator=(const SystemState& other) {
    SystemState_Assign(*this, other);
    return *this;
  }
  SystemState& operator=(SystemState&& other) noexcept = default;
  ~SystemState();

  // Members in record order; a number in brackets is the system variable that reads the member.
  float speedFactor = 1.0f;
  EventInterpreter mainInterpreter;
  // Steering of the party on the map: the events move on while an event runs (commands 230,
  // 231), and the view does not follow the player (the scroll command's lock).
  uint8_t moveDuringEvents = 0, scrollLock = 0;
  int32_t playTimeSeconds = 0;       // [29]
  int32_t valueAfterPlayTime = 0;
  int32_t playTimeMilliseconds = 0;  // [30], not saved
  int32_t currentBgm = -1, currentBgs = -1;
  int32_t frameRate = 0;       // [31]
  int32_t frameStatistic = 0;  // [32]
  int32_t value0 = 0, value1 = -1, value2 = -1, value3 = -1, value4 = -1;
  int32_t value17 = -1, value18 = -1, value19 = -1, value7 = 0;
  std::array<int16_t, 3> toneCurrent{}, toneNew{}, toneOld{};  // red, green, blue
  int16_t toneRemaining = -1, toneTotal = -1;
  std::array<int16_t, 3> flashColor{};
  int16_t flashRemaining = -1, flashTotal = -1;
  int32_t loadedFromSave = 0;  // [24]
  int32_t frameSkipLevel = 0;  // [33]
  int32_t defaultFontSize = 0;  // [8]
  int32_t value66 = -1, value67 = 0, value68 = 0;  // panorama
  int32_t value61 = -1, value62 = 0, value63 = 0, value64 = 0, value65 = 255;  // fog
  int16_t playerShadow = 0;       // [36]
  int32_t keyRepeatDelay = 16;    // [15]
  int32_t keyRepeatInterval = 5;  // [16]
  int32_t lastSaveSlot = -1;      // [25]
  uint8_t byteAfterSlot = 0;
  int16_t value5 = 0, value6 = 0;
  int16_t unsavedShort = 1;
  int16_t value37 = 2;
  int32_t textInputResult = 0;  // not saved
  int16_t value40 = 0, value41 = 0;
  int32_t value9 = 120, value11 = 1000000, value10 = 1;
  uint8_t value14 = 1;
  std::array<int32_t, 4> afterValue14{0, 0, 0, -1};  // the third is [73]
  int32_t valueTwenty = 20;
  uint8_t followersShown = 0;  // the party command's switch: followers walk behind the player
  std::vector<std::string> textList;
  std::vector<int32_t> followerShadows = std::vector<int32_t>(5, -1);  // [87] to [91]
  // The system graphic command's entry, value and flag, as it last gave them; a load gives the run
  // state the graphic they name.
  int32_t systemGraphicIndex = 0, systemGraphicValue = 0, systemGraphicFlag = 0;
  int32_t value59 = 0, value60 = 0;
  int32_t keyDecide = 144, keyCancel = 145, keySub = 146;  // [52] to [54]
  int32_t padDecide = 16, padCancel = 32, padSub = 64;     // masks behind [55] to [57]
  int32_t value28 = 0;
  std::array<std::string, 2> textPair;
  int32_t bgmMasterVolume = 100, bgsMasterVolume = 100, seMasterVolume = 100;  // [100] to [102]
  std::array<std::string, 2> groupTexts;
  // The panorama's and the fog's parallax divisors and setting texts; a save does not hold them.
  int32_t panoramaDivisor = 0, fogDivisor = 0;
  std::string panoramaText, fogText;
  std::array<int32_t, 6> groupValues{};
  std::array<std::string, 5> fiveTexts;
  uint8_t mouseCursorVisible = 1;  // [74]
  uint8_t liveMapShown = 1;  // 0: the frame shows the still-screen graph instead of the map
  int32_t value49 = 0, value42 = 1, value50 = 0;
  int32_t valueAfter50 = 0;
  int32_t tileImageMode = 0;  // [121]
  // The image-tile lists, indexed by image number, always of equal length.
  std::vector<std::string> imageTileNames;
  std::vector<int32_t> imageTileX, imageTileY, imageTileFrames, imageTilePeriods;
  int32_t value123 = 0, value122 = 0, value125 = 5, value127 = 0, value129 = 100, value130 = 100;
  int32_t viewOffsetX = 0, viewOffsetY = 0;  // [131], [132]
  uint8_t hatAsDirections = 1, stickAsDirections = 1;  // [134], [135]
  int32_t valueAfter135 = 0;
  int effectScreen = -1;  // graph, made on demand
  int32_t effectSwitch = 0;
  int32_t filter1Mode = 0, filter2Mode = 0;
  ScreenFilter filter1, filter2;
  int mapCaptureSource = -1, fullCaptureSource = -1;  // soft images
  int mapCapture = -1, fullCapture = -1;              // graphs made from them
  int32_t mapCaptureRequest = 0, fullCaptureRequest = 0;
  int32_t mapCaptureDone = 0, fullCaptureDone = 0;
  int32_t valueBefore26 = 0;
  int32_t value26 = 0, value27 = 0;
  std::string savedText;
  std::vector<std::string> savedTextList = std::vector<std::string>(5);
  std::string unsavedText;
  std::vector<int32_t> unsavedList;
  int32_t languageOverride = -1;
  // Read and written only in the live state, never saved: [21], [22], [23] and the volumes of
  // the current music and background sound in percent, [95] and [97]. The message text reads [21]
  // as its shadow distance and [23] as its ruby size, the choice window [22] as its cursor's blend
  // mode.
  int32_t value21 = 0, value22 = 0, value23 = 0;
  int32_t bgmVolumePercent = 0, bgsVolumePercent = 0;
  // The map mask: 1 draws the map through the mask screen, -1 or 0 does not.
  int32_t mapMask = -1;
  // Pixels added to the drawn y of every map character; no system variable or save field holds it.
  int32_t characterYOffset = 0;

  // The member-wise copy behind SystemState_Assign.
  void CopyFrom(const SystemState& other);

  // Sets the values that follow from the screen and tile size and the basic data's version, the
  // frame-skip level from the settings, and the speed factor of the live state.
  void SetScreenDefaults();

  // Appends the save section.
  void Save(std::vector<uint8_t>& out) const;
  // Reads the save section of a save of this format version at the cursor. False when the data
  // ran out (the buffer is then marked overrun); the fields read so far stay.
  bool Load(DataReadBuffer& buffer, int formatVersion);

  // The per-frame step of the colour tone, the flash and the filter countdowns.
  void UpdateScreenEffects();
  // The opacity of the flash fill this frame, 0 when no flash is shown.
  int FlashAlpha() const;
};

// The record of the running game. The first call makes it.
SystemState& LiveSystemState();

// A text16 field holds at most this many bytes: its length with the terminator fits 16 bits.
inline constexpr size_t MaxText16Bytes = 32766;
