// The screen effects of the live system state as the frame draws them: the colour tone, the two
// filter stages with their blurs, and the screen captures that pictures show.
#pragma once
#include <array>
#include <vector>

#include "game/data/SystemState.h"

// How the colour tone is drawn: the draw brightness to set (if any), the additive blend to set,
// and the colour to fill the screen with in that blend (if any).
struct ScreenToneDraw {
  bool setBrightness = false;
  std::array<int, 3> brightness{255, 255, 255};
  bool additive = false;
  bool fill = false;
  std::array<int, 3> fillColor{};
};
ScreenToneDraw ComputeScreenTone(const SystemState& state, bool additive, bool reset);
// Draws the tone of the live state; brightness receives the brightness set by the plain form.
void DrawScreenTone(bool additive, bool reset, std::array<int, 3>* brightness = nullptr);

// One application of a numbered image filter to the effect screen: kind 5 with the mode and three
// values, kind 1 (blur) with the width and the strength x 100.
struct GraphFilterCall {
  int kind = 0;
  std::array<int, 4> values{};
  bool operator==(const GraphFilterCall&) const = default;
};
// The filters one stage applies this frame, the filter first, then its blur.
std::vector<GraphFilterCall> ScreenFilterCalls(int mode, const ScreenFilter& filter);

// Stage 0 chooses the draw target, stages 1 and 2 apply the filters, stage 2 also puts the
// effect screen on the back buffer.
void DrawScreenEffectStage(int stage);
void MakeEffectScreen();
// Kind 1 captures the map, 2 the full screen, 99 remakes both captures after a device loss.
// 1 when a new capture was made.
int PrepareScreenEffect(int kind);
