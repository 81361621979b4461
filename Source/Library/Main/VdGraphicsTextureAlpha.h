// How a textured draw uses its texture's alpha, worked out alike by both hardware back ends'
// draw preparation from the draw-kind flags and the front end's blend and filter settings.
#pragma once

namespace VaDed {

struct TextureAlphaUse {
  int blend;  // A: the texture's alpha blends
  int test;   // B: the texture's alpha is tested
};

// flags: 0x1 transparency, 0x2 texels on whole pixels, 0x8000 textured graph, 0x10000 texture
// with alpha channel, 0x20000 alpha-test texture. A blend mode other than 0 and 8, or bilinear
// filtering off whole pixels, smooths the edges an alpha test would cut, so the alpha blends.
inline TextureAlphaUse Gfx_TextureAlphaUse(int flags, int blendMode, int drawMode) {
  if (!(flags & 0x8000) || !(flags & 0x1) || !(flags & (0x10000 | 0x20000))) return {0, 0};
  if (blendMode != 0 && blendMode != 8) return {1, 0};
  if (!(flags & 0x2) && drawMode == 1) return {1, 0};
  return {(flags & 0x10000) ? 1 : 0, (flags & 0x20000) ? 1 : 0};
}

// The alpha reference of a textured draw without a blend graph or an alpha test of its own, tested
// "greater than"; -1 without a test. A keyed texture (tested, not blended) drops the faint fringe
// its key leaves; a texture with an alpha channel blends every texel above 0, as the software
// renderer mixes all but alpha 0 whatever test flag the graph was loaded with.
// rowTests: the effective blend mode blends and tests by default.
inline int Gfx_TextureAlphaTestRef(const TextureAlphaUse& use, bool rowTests) {
  if (use.test && !use.blend) return 16;
  return rowTests ? 0 : -1;
}

}  // namespace VaDed
