// Stand-in for the game presentation's services (sound manager, font tables, saved-text control
// codes): the real ones come with the game presentation module.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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


// The mask screen stands in until the graphics front end has it: nothing is drawn, every mask
// loads as an empty 0 x 0 mask.
inline void Mask_CreateScreen() {}
inline void Mask_SetEnable(int) {}
inline void Mask_DeleteScreen() {}
inline void Mask_FillScreen(int) {}
inline int Mask_LoadFile(const char*) { return 0; }
inline void Mask_GetSize(int* width, int* height, int) { *width = *height = 0; }
inline void Mask_DrawMask(int, int, int, int) {}
inline void Mask_DeleteAll() {}

// Pictures drawn by the map view: one picture, or a range of numbers (-1: -99,999 to -1).
inline void DrawPictureAt(int32_t number, int layer) {}
inline void DrawPictureRange(int range) {}
inline void ReloadPictureImages(int all) {}
