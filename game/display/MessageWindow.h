// The message window: takes the message command's text from the run state, types it out, shows
// the key-wait cursor and releases the waiting interpreter when it closes; and the choice window,
// which shows the choices in a nine-piece frame and writes the chosen branch into the waiting
// interpreter. Both are held by the game context and run once per frame.
#pragma once
#include <cstdint>
#include <vector>

#include "game/display/MessageText.h"

// The keys and the mouse as pressed in this frame; the mouse in game pixels.
struct WindowInput {
  bool decide = false, cancel = false, left = false, right = false;
  int direction = 0;  // numpad code: 2 down, 8 up
  bool mouseLeft = false, mouseRight = false;
  int mouseX = 0, mouseY = 0;
};

// The system database type holding the window images: the message frame, then the choice frame
// and its cursor.
inline constexpr int kWindowImageType = 10;

// The hand-over between the message and choice commands and their windows, in the linked run state.
struct MessageHandOver;
MessageHandOver& WindowHandOver();

struct MessageWindow {
  MessageWindow() = default;
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  ~MessageWindow();

  TextRecord text;
  uint8_t open = 0;
  uint8_t waitingForKey = 0;
  int cursorGraph = -1;
  int positioned = 0;
  int textTop = 0;
  int openDelay = 0;
  int cursorFrame = 0;
  int cursorPatternCount = 1;
  int cursorWidth = 0, cursorHeight = 0;
  uint8_t hasCursorImage = 0;
};

void MessageWindow_LoadImage(MessageWindow& window);
// Deletes the key-wait cursor's graph; the window draws no cursor until its image is loaded again.
void MessageWindow_ReleaseImage(MessageWindow& window);
void MessageWindow_Update(MessageWindow& window, const WindowInput& input);
void MessageWindow_Draw(MessageWindow& window);
void MessageWindow_Close(MessageWindow& window);

struct ChoiceWindow {
  ChoiceWindow();
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;
  ~ChoiceWindow();

  TextRecord text;
  int fadeEnabled = 0;
  uint8_t open = 0;
  std::vector<int> framePieces, cursorPieces;
  int framePieceWidth = 0, cursorPieceWidth = 0;
  int framePieceHeight = 0, cursorPieceHeight = 0;
  int cursorPatternCount = 1;
  int cursorFrame = 0;
  int cursorGraph = -1;
  int alpha = 0;
  int blinkPhase = 0;
  int cursorAlpha = 255;
  int selected = 0;
  int shown = 0;
  int windowX = 0, windowY = 0;
  int contentWidth = 0, contentHeight = 0;
  int cursorPatternDivisor = 1;
  int openDelay = 0;
  int closeTimer = 0;
  uint8_t hasFrameImage = 0, hasCursorImage = 0;
};

void ChoiceWindow_LoadImage(ChoiceWindow& window);
void ChoiceWindow_ReleaseImages(ChoiceWindow& window);
void ChoiceWindow_Open(ChoiceWindow& window);
void ChoiceWindow_Update(ChoiceWindow& window, const WindowInput& input);
void ChoiceWindow_Draw(ChoiceWindow& window);
void ChoiceWindow_Close(ChoiceWindow& window);

// Plays the system sound effect n (System DB type 3, data n); nothing for a negative n.

// The windows the game context holds, for the subsystems that read them.
inline MessageWindow* TheMessageWindow = nullptr;
inline ChoiceWindow* TheChoiceWindow = nullptr;
