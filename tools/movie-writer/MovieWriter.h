// A small Ogg Theora movie writer for tests and the sample game: flat-colour frames (each frame
// one Y, U and V value) or one still colour pattern, optionally with a Vorbis track, and with the damage the decoder must
// survive (no picture packet, granule positions rewritten).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace moviewriter {

struct MoviePlan {
  int width = 64;
  int height = 48;
  int fpsNumerator = 30;
  int fpsDenominator = 1;
  int frames = 10;
  int keyFrameEvery = 8;  // at most this many frames between key frames
  // Y, U and V of frame k; the default gives frame k the Y of FrameLuma(k, frames).
  std::function<std::array<uint8_t, 3>(int)> color;
  // Every frame the same still pattern instead of a flat colour: Y rising to the right over the
  // whole range, U rising downwards and V falling to the right, so that one frame shows many
  // colours and its picture does not depend on when it is looked at.
  bool pattern = false;
  bool sound = false;
  int sampleRate = 22050;
  double soundSeconds = -1;  // below 0: as long as the pictures
  // Every picture on a page of its own, so that each carries its granule position when read.
  bool pagePerFrame = false;
  // Rewrites the granule position of picture packet k before it is written; null keeps it.
  std::function<int64_t(int, int64_t)> granule;
};

// The Y of frame k of an n-frame movie: distinct for every frame, from 16 up to 235.
int FrameLuma(int k, int n);

// The whole file; empty when the encoder refuses the plan.
std::vector<uint8_t> WriteTheoraMovie(const MoviePlan& plan);

}  // namespace moviewriter
