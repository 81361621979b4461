// Stand-in for the game presentation's services (sound manager, font tables, saved-text control
// codes): the real ones come with the game presentation module.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Source/Library/Main/VdMask.h"
#include "game/map/MapDrawGraphicLoader.h"

// One background kind of the sound manager: 0 music (BGM), 1 background sound (BGS).
struct BackgroundSoundState {
  int32_t playingVolume = 100;
  int32_t fadeRemaining = -1;  // negative while no fade runs
  int32_t fadeTotal = 0;
  int32_t fadeStartVolume = 0;
  std::string fileName;
};

struct SoundManager {
  std::array<BackgroundSoundState, 2> background;
  int32_t managerValue = 0;        // system variable 96
  int32_t frequencyPercent = 100;  // system variable 98
  int32_t baseFrequency = 44100;
  bool musicThroughMidi = false;
};

inline SoundManager TheSoundManager;

// Plays a sound of a kind (0 BGM, 1 BGS, 2 SE) by its number.
inline void PlayGameSound(int32_t kind, int32_t number, int32_t a, int32_t b, int32_t c) {}

inline void SetMusicFrequency(int32_t hertz) {}
inline void SetMidiVolume(double volume) {}

inline void ResetFontSizeTables() {}
inline std::string ReplaceControlCodePairs(const std::string& text) { return text; }

// The message window and the choice window the game context holds.
struct MessageWindow {
  int windowGraph = -1;
  std::string text;
};
struct ChoiceWindow {
  int selected = -1;  // the selected choice, 0-9, else none
  std::vector<std::string> choices;
};
inline MessageWindow* TheMessageWindow = nullptr;
inline ChoiceWindow* TheChoiceWindow = nullptr;
inline void MessageWindow_LoadImage(MessageWindow& window) { window = MessageWindow(); }
inline void ChoiceWindow_LoadImage(ChoiceWindow& window) { window = ChoiceWindow(); }
inline void ChoiceWindow_ReleaseImages(ChoiceWindow&) {}
inline void MessageWindow_Close(MessageWindow& window) { window.text.clear(); }
inline void ChoiceWindow_Close(ChoiceWindow& window) {
  window.selected = -1;
  window.choices.clear();
}

using VaDed::Mask_CreateScreen;
using VaDed::Mask_SetEnable;

// Pictures drawn by the map view: one picture, or a range of numbers (-1: -99,999 to -1).
inline void DrawPictureAt(int32_t number, int layer) {}
inline void DrawPictureRange(int range) {}
inline void LoadMessageIcons() {}
inline void ReloadPictureImages(int all) {}
