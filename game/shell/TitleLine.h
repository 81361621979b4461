// The window title line, drawn once per frame near the end of the frame's drawing: the game's title
// with the function-key hints, or frame-rate information; a short notice after the window size
// changed; the replay clock in the screen's corner while a key-input replay runs; and in test play,
// while F8 is held, an overlay over the whole screen that lists the running events, the loaded
// pictures and sprites and the picture numbers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The notice after a change of the window size stays this long.
inline constexpr int WindowSizeNoticeMs = 3500;
// The frame-time bar never grows beyond this many symbols.
inline constexpr int FrameTimeBarMaxSymbols = 21;

// Draws the title line for this frame; speedFactor is the speed setting's factor (1.0, 0.5, 0.25).
void DrawTitleLine(double speedFactor);

// The frame-time text of the test-play title: the longest update of the last frames as
// milliseconds and tenths, "ms", and a bar of one symbol per whole millisecond ("|" below 10 ms,
// then a "■" every third and from 26 ms a "★" every fifth millisecond). Negative times count as 0.
std::string FrameTimeText(int64_t longestUpdateUs);
// The replay clock: hours, minutes and seconds of the replayed frames at 60 frames per second.
std::string ReplayClockText(int32_t replayedFrames);

// What the title line reads from the window and the library; tests replace it.
struct TitleLinePlatform {
  std::function<int()> milliseconds;
  std::function<double()> extendRate;                   // the window's size extend rate
  std::function<void(const std::string&)> setTitle;     // UTF-8
  std::function<int()> internalRate;                    // the measured frame rate, not counting a frame
  std::function<void(int&, int&)> mousePosition;        // window pixels
  std::function<int()> graphHandleCount;
  std::function<bool()> overlayKeyHeld;                 // F8
  std::function<int()> cursorLock;                      // -1 the game offers no cursor lock, else 0 off, 1 on
};
TitleLinePlatform DefaultTitleLinePlatform();
// An empty member keeps the default.
void SetTitleLinePlatform(TitleLinePlatform platform);
// Forgets the counters, the notice and what was last shown, as at program start.
void ResetTitleLineState();
