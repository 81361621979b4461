/*
 * Draws the effects that cover the whole screen from the live system state: the colour tone, two
 * filters with blur, and captures of the screen kept as graphs. The tone and filter values are
 * worked out by functions that draw nothing, and separate functions pass the results to the
 * graphics calls. Filters work on an off-screen effect screen, which is copied to the back buffer
 * in the last stage.
 */
#include "SystemStateScreen.h"

#include <algorithm>
#include <cstdint>

#include "GraphicsCalls.h"
#include "ShellGlobals.h"

namespace {

constexpr int BackBuffer = -2;

void Apply(int screen, const std::vector<GraphFilterCall>& calls) {
  for (const GraphFilterCall& call : calls)
    ApplyGraphFilter(screen, call.kind, call.values[0], call.values[1], call.values[2], call.values[3]);
}

// Takes a new capture when there is no copy yet or when a request is still open, and returns 1
// only then. The soft image is made once and reused, while the graph is deleted and rebuilt each
// time so that the old handle does not leak. Clearing the request and setting done keeps the next
// call from capturing again.
int Capture(int& source, int& copy, int32_t& request, int32_t& done) {
  if (copy != -1 && !(request && !done)) return 0;
  if (source == -1) source = SoftImage_MakeXrgb8(ScreenWidth, ScreenHeight);
  SoftImage_CopyScreen(0, 0, ScreenWidth, ScreenHeight, source);
  if (copy != -1) Gfx_DeleteGraph(copy);
  copy = Gfx_GraphFromSoftImage(source);
  request = 0;
  done = 1;
  return 1;
}

}  // namespace

ScreenToneDraw ComputeScreenTone(const SystemState& state, bool additive, bool reset) {
  ScreenToneDraw draw;
  const std::array<int16_t, 3>& tone = state.toneCurrent;
  if (reset) {
    draw.setBrightness = true;
    return draw;
  }
  // The additive pass takes only the positive parts: a tone of 40, -20, 0 fills with 40, 0, 0.
  if (additive) {
    draw.additive = true;
    draw.setBrightness = true;
    draw.fill = std::any_of(tone.begin(), tone.end(), [](int16_t c) { return c > 0; });
    for (size_t c = 0; c < 3; ++c) draw.fillColor[c] = std::clamp<int>(tone[c], 0, 255);
    return draw;
  }
  // Brightness can only darken, so a tone with three positive parts leaves it untouched here.
  // Otherwise -55, 0, 30 gives 200, 255, 255.
  if (std::all_of(tone.begin(), tone.end(), [](int16_t c) { return c > 0; })) return draw;
  draw.setBrightness = true;
  for (size_t c = 0; c < 3; ++c) draw.brightness[c] = tone[c] <= 0 ? 255 + tone[c] : 255;
  return draw;
}

void DrawScreenTone(bool additive, bool reset, std::array<int, 3>* brightness) {
  const ScreenToneDraw draw = ComputeScreenTone(LiveSystemState(), additive, reset);
  if (draw.additive) Gfx_SetBlendMode(2, 255);
  if (draw.setBrightness) Gfx_SetDrawBrightness(draw.brightness[0], draw.brightness[1], draw.brightness[2]);
  if (draw.fill)
    Gfx_DrawRect(0, 0, ScreenWidth, ScreenHeight, MakeColorCode(draw.fillColor[0], draw.fillColor[1], draw.fillColor[2]), 1);
  // The caller's value is written only by the plain pass, and only if that pass set a brightness;
  // otherwise it keeps what it held.
  if (brightness && draw.setBrightness && !additive && !reset) *brightness = draw.brightness;
}

// The colour filter comes before the blur in the list, and Apply runs the calls in that order.
// Equal remaining and total means that no fade is under way.
std::vector<GraphFilterCall> ScreenFilterCalls(int mode, const ScreenFilter& f) {
  std::vector<GraphFilterCall> calls;
  if (f.remaining == f.total) {
    const bool anyValue = std::any_of(f.values.begin(), f.values.end(), [](int32_t v) { return v != 0; });
    if (mode == 1 || (f.remaining <= 0 && anyValue)) calls.push_back({5, {mode, f.values[0], f.values[1], f.values[2]}});
  } else {
    // Fades from old to new as remaining falls: old 100, new 0 with 3 of 10 left gives 30. A total
    // of zero or less counts as 1, which avoids dividing by zero.
    const int64_t total = f.total <= 0 ? 1 : f.total;
    GraphFilterCall call{5, {mode, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i)
      call.values[i + 1] = static_cast<int>(f.values[i] + int64_t{f.oldValues[i] - f.values[i]} * f.remaining / total);
    calls.push_back(call);
  }
  if (f.blurRemaining != f.blurTotal) {
    const int64_t total = std::max(f.blurTotal, 1);
    // Strength is in hundredths here, so that a fade moves in fine steps: from 4 to 10 with 5 of
    // 10 left gives 1000 - 300 = 700, which takes the 8 below.
    const int64_t strength = std::min<int64_t>(
        int64_t{f.blurStrength} * 100 + int64_t{f.blurOldStrength - f.blurStrength} * f.blurRemaining * 100 / total, 1600);
    calls.push_back({1, {strength <= 800 ? 8 : 16, static_cast<int>(strength), 0, 0}});
  } else if (f.blurRemaining <= 0 && f.blurStrength != 0) {
    calls.push_back({1, {f.blurStrength < 9 ? 8 : 16, f.blurStrength * 100, 0, 0}});
  }
  return calls;
}

void DrawScreenEffectStage(int stage) {
  SystemState& state = LiveSystemState();
  if (stage == 0) {
    Gfx_SetDrawTarget(state.effectSwitch ? state.effectScreen : BackBuffer);
    return;
  }
  if (state.effectSwitch != 1) return;
  if (stage == 1) {
    Apply(state.effectScreen, ScreenFilterCalls(state.filter1Mode, state.filter1));
  } else if (stage == 2) {
    Apply(state.effectScreen, ScreenFilterCalls(state.filter2Mode, state.filter2));
    // The target has to change before the draw, or the effect screen would be drawn onto itself.
    Gfx_SetDrawTarget(BackBuffer);
    Gfx_DrawGraphAt(0, 0, state.effectScreen, 0);
  }
}

void MakeEffectScreen() {
  SystemState& state = LiveSystemState();
  if (state.effectScreen == -1) state.effectScreen = Gfx_MakeScreenGraph(ScreenWidth, ScreenHeight, 0);
}

int PrepareScreenEffect(int kind) {
  SystemState& s = LiveSystemState();
  switch (kind) {
    case 1: return Capture(s.mapCaptureSource, s.mapCapture, s.mapCaptureRequest, s.mapCaptureDone);
    case 2: return Capture(s.fullCaptureSource, s.fullCapture, s.fullCaptureRequest, s.fullCaptureDone);
    // Rebuilds both graphs from the kept soft images without reading the screen, and leaves the
    // request and done marks alone.
    case 99:
      s.mapCapture = Gfx_GraphFromSoftImage(s.mapCaptureSource);
      s.fullCapture = Gfx_GraphFromSoftImage(s.fullCaptureSource);
      return 0;
    default: return 0;
  }
}
