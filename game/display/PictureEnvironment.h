// What the pictures read of the game around them that the shell owns: its input, its screen
// capture and its settings. The shell fills these each frame (tests set them directly); the
// process-wide values (frame divider, screen size, pixel scale, test play) come from ShellGlobals.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct PictureEnvironment {
  int32_t mouseX = 0, mouseY = 0;  // game pixels
  bool decidePressed = false;      // the decide key went down in this frame
  int32_t defaultDrawMode = 0;     // the game's draw mode, restored after a nearest-filter draw
  int32_t toneR = 0, toneG = 0, toneB = 0;  // the screen colour tone
  bool safeMode = false;           // started in window mode with software drawing after a failure
  // Captures the screen for "<SCREENSHOT>" (kind 2); 1 when a new capture graph was made.
  std::function<int(int kind)> prepareScreenEffect;
};
inline PictureEnvironment ThePictureEnvironment;

// The frame divider, at least 1.
int32_t PictureFrameDivider();
// What the game last wrote as the picture nearest-filter setting (system variable 123), taken by
// every picture set up from then on.
int32_t PictureNearestFilterSetting();
// What the game last wrote as the typing speed of string pictures (system variable 11).
double StringPictureTypingSpeed();
// 2 for a 320 x 240 game shown doubled, else 1.
int32_t PicturePixelScale();
// The data folder path that picture names are relative to.
std::string PictureDataFolder();
// Whether a picture name from events, string variables or a save would leave the game folder
// (an absolute path, a drive, or ".." climbing past the game folder).
bool PictureNameLeavesGameFolder(const std::string& name);
// Shows the error window with up to three texts (already looked up and formatted).
void ShowPictureError(const std::string& first, const std::string& second, const std::string& third);
