// Stand-in for the game presentation's services (font tables, saved-text control codes, the
// windows): the real ones come with the game presentation module.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

inline void Mask_CreateScreen() {}
inline void Mask_SetEnable(int) {}

inline void DeleteCachedGraphics() {}
inline void LoadMessageIcons() {}
inline void ReLoadGraphic(int all) {}
