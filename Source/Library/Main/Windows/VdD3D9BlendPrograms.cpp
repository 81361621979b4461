// The 336 texture-stage programs, generated at compile time from the rules that reproduce each
// pixel-shader variant with fixed-function stages. A program is indexed by variant, case (texture
// alone or one of the three blend-graph kinds), the vertex colour and alpha flags and the alpha
// case h (0 none, 1 texture alpha blending, 2 alpha test).
#include "VdD3D9Blend.h"

namespace VaDed {

namespace {
// The rules name the stage arguments and operations by their short names; they stay inside this
// namespace so that no later file of a batch sees them.
namespace StageProgramRules {

using namespace d3d9ta;
using namespace d3d9top;

constexpr int16_t T = Texture, C = Current, D = Diffuse, S = Specular, F = TFactor;
constexpr int16_t NT = Texture | Complement, NC = Current | Complement, DA = Diffuse | AlphaReplicate;
constexpr int16_t kNoProgram = -1;

struct Op {
  int16_t op, arg1, arg2;
};
constexpr Op Sel1(int16_t a) { return {SelectArg1, a, kNoProgram}; }
constexpr Op Sel2(int16_t a) { return {SelectArg2, kNoProgram, a}; }
constexpr Op Two(int16_t op, int16_t a, int16_t b) { return {op, a, b}; }

struct Builder {
  D3D9StageProgram program{};
  int count = 0;
  constexpr Builder() {
    for (auto& s : program) s = {0, -1, -1, kNoProgram, kNoProgram, Disable, kNoProgram, kNoProgram, Disable};
  }
  constexpr void Stage(int coord, Op alpha, Op colour) {
    program[count] = {0, coord, 0, alpha.arg1, alpha.arg2, alpha.op, colour.arg1, colour.arg2, colour.op};
    ++count;
  }
  constexpr D3D9StageProgram Done() {
    program[0].texture = count;
    return program;
  }
};

// The colour operation of the stage that samples the texture.
constexpr Op TextureColour(int variant, int colour, int alpha) {
  switch (variant) {
    case 0:
    case 1:
      return colour ? Two(Modulate, T, D) : Sel1(T);
    case 2:
      return colour ? Two(Modulate, NT, D) : Sel1(NT);
    case 3:
    case 6:
      return Two(Modulate4x, T, D);
    case 4:
      return colour ? Two(Modulate, T, D) : alpha ? Two(Modulate, T, DA) : Sel1(T);
    default:
      return colour ? Two(Modulate, NT, D) : alpha ? Two(Modulate, NT, DA) : Sel1(NT);
  }
}

// The premultiply stage applies to variants 4 and 5 with colour and alpha, and 6 with alpha.
constexpr bool PremultiplyApplies(int variant, int colour, int alpha) {
  return ((variant == 4 || variant == 5) && colour && alpha) || (variant == 6 && alpha);
}
constexpr void Premultiply(Builder& b, int variant, int colour, int alpha) {
  if (PremultiplyApplies(variant, colour, alpha)) b.Stage(0, Sel1(C), Two(Modulate, C, DA));
}

constexpr void TextureAlone(Builder& b, int v, int colour, int alpha, int h) {
  const Op alphaOp = h == 0 ? Sel2(D) : alpha ? Two(Modulate, T, D) : Sel1(T);
  b.Stage(0, alphaOp, TextureColour(v, colour, alpha));
  if (v == 1) b.Stage(1, Sel1(C), Two(BlendCurrentAlpha, C, F));
  Premultiply(b, v, colour, alpha);
}

constexpr void BlendKind0(Builder& b, int v, int colour, int alpha) {
  if (v == 3 || v == 6) {
    b.Stage(1, Sel1(T), Sel1(T));
    b.Stage(0, Two(Subtract, C, T), Two(Subtract, C, T));
    b.Stage(0, Two(Modulate, C, F), Two(Modulate, C, F));
    b.Stage(0, Two(Add, C, T), Two(Add, C, T));
    b.Stage(0, Two(Modulate, C, D), Two(Modulate4x, C, D));
    Premultiply(b, v, colour, alpha);
    return;
  }
  b.Stage(0, Sel1(T), Sel1(T));
  b.Stage(1, Two(BlendFactorAlpha, C, T), Two(BlendFactorAlpha, C, T));
  const Op vertexAlpha = Two(Modulate, C, D);
  if (v == 0) {
    if (colour || alpha) b.Stage(0, vertexAlpha, Two(Modulate, C, D));
  } else if (v == 2) {
    b.Stage(0, vertexAlpha, Two(Modulate, NC, D));
  } else if (v == 4) {
    if (colour) {
      b.Stage(0, vertexAlpha, Two(Modulate, C, D));
    } else if (alpha) {
      b.Stage(0, vertexAlpha, Two(Modulate, C, DA));
    }
  } else {
    b.Stage(0, vertexAlpha, !colour && alpha ? Two(Modulate, NC, DA) : Two(Modulate, NC, D));
  }
  Premultiply(b, v, colour, alpha);
}

constexpr void BlendKind1(Builder& b, int v, int colour, int alpha, int h) {
  // Stage 0 adds the factor's alpha to the blend value for every variant. A hard border leaves
  // the factor's alpha at 0 and tests the blend value itself against the border; a modulate here
  // would test 0 and hide the whole graph of a wipe drawn without blending. A soft border replaces
  // this operation anyway.
  b.Stage(0, Two(Add, T, F), Sel2(D));
  const Op x = TextureColour(v, colour, alpha);
  const Op lastColour = PremultiplyApplies(v, colour, alpha) ? Two(Modulate, C, DA) : Sel1(C);
  if (h == 0) {
    b.Stage(1, Two(Modulate, C, D), x);
    Premultiply(b, v, colour, alpha);
  } else if (h == 1) {
    b.Stage(1, Two(Modulate, S, C), Sel1(C));
    b.Stage(1, Two(Modulate, T, C), x);
    if (alpha) b.Stage(0, Two(Modulate, D, C), lastColour);
  } else {
    b.Stage(1, Two(Modulate, T, C), x);
    if (alpha) b.Stage(1, Two(Modulate, D, C), lastColour);
  }
}

constexpr void BlendKind2(Builder& b, int v, int colour, int alpha) {
  if (v == 0 || v == 4) {
    b.Stage(1, Sel1(T), v == 4 && alpha ? Two(Modulate, T, DA) : Sel1(T));
    b.Stage(0, Two(Modulate, C, T), Sel1(C));
    if (colour || alpha) b.Stage(0, Two(Modulate, C, D), Two(Modulate, C, D));
  } else if (v == 2 || v == 5) {
    b.Stage(0, Sel1(T), Sel1(T));
    b.Stage(1, Two(Modulate, C, T), Sel1(C));
    b.Stage(0, Two(Modulate, C, D), Two(Modulate, NC, D));
    if (v == 5 && alpha) Premultiply(b, 4, 1, 1);
  } else {
    b.Stage(0, Sel1(T), Sel1(T));
    if (!colour && !alpha) {
      b.Stage(1, Two(Modulate, C, T), Two(Modulate4x, C, D));
    } else {
      b.Stage(1, Two(Modulate, C, T), Sel1(C));
      b.Stage(0, Two(Modulate, C, D), Two(Modulate4x, C, D));
    }
    if (v == 6 && alpha) Premultiply(b, 6, colour, alpha);
  }
}

constexpr D3D9StageProgram Program(int index) {
  const int h = index % 3;
  const int alpha = index / 3 % 2;
  const int colour = index / 6 % 2;
  const int programCase = index / 12 % 4;
  const int variant = index / 48;
  Builder b;
  if (programCase == 0) {
    TextureAlone(b, variant, colour, alpha, h);
  } else if (variant != 1) {
    if (programCase == 1) BlendKind0(b, variant, colour, alpha);
    if (programCase == 2) BlendKind1(b, variant, colour, alpha, h);
    if (programCase == 3) BlendKind2(b, variant, colour, alpha);
  }
  return b.Done();
}

constexpr std::array<D3D9StageProgram, kD3D9StageProgramCount> BuildAll() {
  std::array<D3D9StageProgram, kD3D9StageProgramCount> all{};
  for (int i = 0; i < kD3D9StageProgramCount; ++i) all[i] = Program(i);
  return all;
}

}  // namespace StageProgramRules
}  // namespace

constexpr std::array<D3D9StageProgram, kD3D9StageProgramCount> Graphics_D3D9_StageProgramTable =
    StageProgramRules::BuildAll();

}  // namespace VaDed
