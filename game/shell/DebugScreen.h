// What the test-play screens that stop the game (the picture list and the variable watch) share:
// the operations of their wait loop, which tests replace to script the input, their font, and
// the cutting of long texts.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

struct DebugScreenPlatform {
  std::function<bool()> pumpMessages;  // true when the pump reports an end request
  std::function<void()> updateInput;   // refreshes TheGameInput
  std::function<void(int)> wait;       // milliseconds
  std::function<void()> present;       // shows what was drawn
};
DebugScreenPlatform DefaultDebugScreenPlatform();
// An empty member keeps the default.
void SetDebugScreenPlatform(DebugScreenPlatform platform);
DebugScreenPlatform& DebugScreen();

// The screens draw in the small face of the debugging aids, and give the game its own size back
// when they close.
void SetDebugScreenFont();
void RestoreGameFontSize();

// An end request while a screen waits: the run ends and the screen returns at once.
void EndRunFromDebugScreen();

// The first bytes of a text, at most count of them, cut before a character that would not fit
// whole.
std::string CutTextToBytes(const std::string& text, size_t count);
