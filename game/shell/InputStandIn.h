// Stand-in for the game's input record and key configuration: the real ones come with the input
// module. It reads only what the error window's wait needs, straight from the keyboard.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "game/data/SystemState.h"

struct GameInput {
  uint8_t decide = 0, decideNew = 0;
  uint8_t mouseLeft = 0, mouseLeftNew = 0;
  uint8_t f11 = 0, f12 = 0;
  int32_t mouseX = 0, mouseY = 0;  // game pixels
  int32_t mouseValue = 0;          // negative while the mouse is not to be used
};

inline GameInput TheGameInput;

inline void UpdateInput(GameInput& input) {
  auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
  const bool decide = down(VK_RETURN) || down(VK_SPACE) || down('Z');
  const bool left = down(VK_LBUTTON);
  input.decideNew = decide && !input.decide;
  input.mouseLeftNew = left && !input.mouseLeft;
  input.decide = decide;
  input.mouseLeft = left;
  input.f11 = down(VK_F11);
  input.f12 = down(VK_F12);
}

inline void ResetGameInput(GameInput& input) { input = GameInput(); }

// The pad part of the key configuration (role 0 decide, 1 cancel, 2 sub): a pad code 301-315
// becomes its mask bit 16 << (code - 301), and a role already holding that mask takes the
// previous mask of the given role. Other codes are refused.
inline void SetKeyConfig(int32_t code, int role, bool keyboard, SystemState& target) {
  if (keyboard || role < 0 || role > 2 || code < 301 || code > 315) return;
  int32_t* masks[3] = {&target.padDecide, &target.padCancel, &target.padSub};
  const int32_t mask = 16 << (code - 301);
  for (int other = 0; other < 3; ++other)
    if (other != role && *masks[other] == mask) *masks[other] = *masks[role];
  *masks[role] = mask;
}

inline std::string GetKeyConfigName(int role, bool keyboard) { return {}; }

inline void Input_SetMousePos(int32_t x, int32_t y) {}
