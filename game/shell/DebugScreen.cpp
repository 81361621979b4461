/*
 * Keeps one shared set of replaceable operations for the screens that stop the game, built from
 * the engine's defaults on first use. SetDebugScreenPlatform swaps the whole set and fills empty
 * members from those defaults, so callers can invoke them unchecked. Helpers beside it switch the
 * default font and cut UTF-8 text.
 */
#include "DebugScreen.h"

#include <utility>

#include "GameFont.h"
#include "GameInput.h"
#include "RunState.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/SystemState.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdSystem.h"

DebugScreenPlatform DefaultDebugScreenPlatform() {
  DebugScreenPlatform platform;
  platform.pumpMessages = [] { return VaDed::PumpMessages() != 0; };
  platform.updateInput = [] { UpdateInput(TheGameInput); };
  platform.wait = [](int ms) { VaDed::WaitMilliseconds(ms); };
  platform.present = [] { VaDed::Gfx_Flip(); };
  return platform;
}

DebugScreenPlatform& DebugScreen() {
  static DebugScreenPlatform platform = DefaultDebugScreenPlatform();
  return platform;
}

void SetDebugScreenPlatform(DebugScreenPlatform platform) {
  DebugScreenPlatform defaults = DefaultDebugScreenPlatform();
  auto pick = [](auto& given, auto& fallback) {
    if (!given) given = std::move(fallback);
  };
  pick(platform.pumpMessages, defaults.pumpMessages);
  pick(platform.updateInput, defaults.updateInput);
  pick(platform.wait, defaults.wait);
  pick(platform.present, defaults.present);
  DebugScreen() = std::move(platform);
}

void SetDebugScreenFont() {
  Font_SetDefaultFace(MessageCatalog(L"Meiryo"));
  Font_SetDefaultSize(11);
  Font_SetDefaultType(2);
  Font_SetDefaultThickness(5);
}

void RestoreGameFontSize() { Font_SetDefaultSize(LiveSystemState().defaultFontSize); }

void EndRunFromDebugScreen() { TheRunState.Scene = -1; }

std::string CutTextToBytes(const std::string& text, size_t count) {
  if (text.size() <= count) return text;
  // text[cut] is the first byte left out; a continuation byte there means the cut splits a
  // character. "aé" (61 C3 A9) with count 2 moves back to 1 and gives "a".
  size_t cut = count;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}
