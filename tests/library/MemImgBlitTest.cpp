// The plain and stretched blits: worked numbers of the blend modes, a slow reference written
// straight from the per-channel formulas compared with every kernel path (one pixel at a time,
// SSE2 and, where the processor has it, AVX2) over random images for every variant, and the geometry (clipping, mirroring, mapping, refusals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemImgReference.h"
#include "VdMemImg.h"
#include "VdMemImgKernels.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using namespace MemImgTest;

// Checks blits in two ways: single pixels against results worked out by hand, and whole random
// scenes against RefPixel. DrawOne sets up a tiny draw for the worked table and the refusal test,
// while CheckScene draws one scene through three kernel paths, builds the expected image itself
// and compares every pixel. Blend mode, brightness, clip rectangle, blend table and the vector
// switches are globals, so they must be set before each draw. The fixture resets most of them
// around every test, and CheckScene puts back the SSE2 limit itself.
class MemImgBlitTest : public MemImgFixture {};

// The stretched blit's source columns, by its error-term stepping.
std::vector<int> RefStretchMap(int extent, int sourceExtent, int cut, int count, bool mirror) {
  // Destination pixels per source pixel in 16.16 fixed point, rounded down. The extent must be
  // positive and large enough that this is not zero, because the next two lines divide by it.
  const int64_t step = int64_t(extent) * 65536 / sourceExtent;
  // The source column under the first visible pixel, found by division instead of stepping through
  // the cut pixels. With extent 4, source 2 and cut 1, step is 131072, so k is 0 and err is 65536:
  // one more pixel of column 0, then two of column 1.
  int64_t k = int64_t(cut) * 65536 / step;
  // What is left of column k after the cut, from 1 to step, so the first pixel always belongs to
  // k.
  int64_t err = step - int64_t(cut) * 65536 % step;
  std::vector<int> out;
  for (int j = 0; j < count; ++j) {
    // Mirroring only counts the column from the far end. The cut is still measured from the left
    // edge of the destination, so the stepping is the same both ways.
    out.push_back(static_cast<int>(mirror ? sourceExtent - 1 - k : k));
    err -= 65536;
    if (err <= 0) {
      // When shrinking, one destination pixel can pass several source columns. Two pixels from
      // five columns give step 26214: after column 0, err falls to -39322 and needs two steps to
      // turn positive, so column 2 is drawn next.
      do {
        err += step;
        ++k;
      } while (err <= 0);
    }
  }
  return out;
}

// ---- worked numbers ------------------------------------------------------------------------

// One pixel drawn from a 1 x 1 source into a 1 x 1 destination.
struct OnePixel {
  int depth;
  int mode;
  int P;
  // The low 24 bits scale each channel out of 255, and 0xFFFFFF means no scaling. 0xFFFFFE touches
  // blue alone: 31 * 254 / 255 gives 30.
  uint32_t bright;
  Kind kind;
  bool key;
  bool stretched;
  int blendEntry;  // -1: no blend image; else the MemImgBorderTable entry used
  uint32_t src;    // raw source pixel; for a palette source the palette entry (index 0)
  // Starting value of the destination; in a stretched draw both pixels get it.
  uint32_t dst;
  uint32_t expected;
  const char* what;
};

// Sets mode and brightness for every row, so no row depends on the one before. The choice of
// kernel is left to the caller.
uint32_t DrawOne(const OnePixel& t) {
  const int ct = t.depth == 16 ? 0 : 1;
  const int w = t.stretched ? 1 : 1;
  // The transparent colour 0x7FFFFFFF equals no source in the worked table, so its keyed rows,
  // which all have alpha sources, turn on alpha alone.
  Image src(w, 1, ct, t.kind == kPalette, t.kind == kAlpha, 0x7FFFFFFF);
  // A stretched draw goes from one pixel to two, so its size differs from the source's; only the
  // left pixel is read back.
  Image dst(t.stretched ? 2 : 1, 1, ct);
  Image blend(1, 1, 2);
  if (t.kind == kPalette) {
    src.SetPalette(0, t.src);
    // The pixel holds index 0, so the colour can reach the destination only through the palette.
    src.Set(0, 0, 0);
  } else {
    src.Set(0, 0, t.src);
  }
  dst.Set(0, 0, t.dst);
  if (t.stretched) dst.Set(1, 0, t.dst);
  blend.Set(0, 0, 7);
  // The blend pixel is an index into this table, not the factor itself. Entry 7 stays changed for
  // later rows, which does no harm: a row without a blend image passes null, and one with a blend
  // image writes the entry again.
  if (t.blendEntry >= 0) MemImgBorderTable[7] = static_cast<uint8_t>(t.blendEntry);
  MemImgSetBlendMode(t.mode, t.P);
  MemImgSetBrightColor(t.bright);
  const MEMIMG* b = t.blendEntry >= 0 ? &blend.view : nullptr;
  if (t.stretched) {
    MemImgBlitStretched(&dst.view, &src.view, 0, 0, 2, 1, t.key, b);
  } else {
    MemImgBlit(&dst.view, &src.view, 0, 0, t.key, b);
  }
  return dst.Get(0, 0);
}

// Red takes the top five bits and green the middle six; blue is written as a plain number in the
// low five. Nothing is masked, so arguments must stay within 31 and 63.
constexpr uint32_t R16(uint32_t r) { return r << 11; }
constexpr uint32_t G16(uint32_t g) { return g << 5; }

// Mode 1 at P 128 shows the rounding: 31 * 128 / 255 is 15, so red goes from 0 to 15 but from 31
// down to 16. In 32 bits the divisor is 256, and 255 becomes 127. Subtracting 0x0203 from 0x0409
// gives blue 9 - 3 = 6, green 4 - 2 = 2 plus a low bit because blue did not borrow, and red 0 plus
// a low bit because green did not, hence 0x010306.
const OnePixel kWorked[] = {
    // 16-bit destinations.
    {16, 1, 128, 0xFFFFFF, kDirect, false, false, -1, R16(31), 0, R16(15), "mode 1 truncates toward the destination"},
    {16, 1, 128, 0xFFFFFF, kDirect, false, false, -1, 0, R16(31), R16(16), "mode 1 truncates toward the destination"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 1, 31, 31 | G16(1), "blue overflow sets the lowest green bit"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, G16(1), G16(1), G16(1), "two greens of 1 add to 1"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, R16(2), R16(31), R16(31), "red saturates"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, G16(63), G16(2), G16(63) | R16(1),
     "green overflow sets the lowest red bit"},
    {16, 3, 0, 0xFFFFFF, kPalette, false, false, -1, 0xFFFF, 0x1234, (0x1234 & 0xFFDF) | 0x0800,
     "subtracting nothing from a palette source still rewrites"},
    {16, 4, 0, 0xFFFFFF, kDirect, false, false, -1, 0xFFFF, 0xFFFF, R16(30) | G16(62) | 30, "white times white"},
    {16, 0, 0, 0xFFFFFE, kDirect, false, false, -1, 31, 0, 30, "blue modulated by 254"},
    {16, 0, 0, 0xFFFFFF, kDirect, false, false, 255, R16(31), 0, R16(30), "blend factor 255 is not the full source"},
    {16, 11, 128, 0xFFFFFF, kAlpha, false, false, -1, G16(1) | (255u << 16), G16(63), G16(32),
     "mode 11 green keeps five more bits"},
    {16, 11, 128, 0xFFFFFE, kAlpha, false, false, -1, G16(1) | (255u << 16), G16(63), G16(31),
     "mode 11 green with a modulated colour"},
    {16, 10, 255, 0x808080, kDirect, false, false, -1, 0, 0, R16(15) | G16(31) | 15,
     "mode 10 modulates the inverted source"},
    {16, 1, 128, 0xFFFFFF, kAlpha, false, false, -1, R16(31) | (255u << 16), 0, R16(15),
     "mode 1 alpha 255 goes through the alpha formula"},
    {16, 4, 0, 0xFFFFFF, kAlpha, true, false, -1, 0xFFFF, 0xFFFF, 0, "plain mode 4 turns alpha 0 black"},
    {16, 4, 0, 0xFFFFFF, kAlpha, true, true, -1, 0xFFFF, 0xFFFF, 0xFFFF, "stretched mode 4 skips alpha 0"},
    {16, 0, 0, 0xFFFFFF, kAlpha, false, false, -1, 0x1234, 0xFFFF, 0x1234, "plain copy ignores alpha"},
    {16, 0, 0, 0xFFFFFF, kAlpha, false, true, -1, 0x1234, 0xFFFF, 0xFFFF, "stretched copy blends by alpha"},
    {16, 3, 255, 0xFFFFFF, kAlpha, false, false, -1, 0xFFFF, 0x1234, (0x1234 & 0xFFDF) | 0x0800,
     "alpha 0 subtracts t = 0"},
    {16, 0, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, 0x1234, "blend factor 0 keeps the pixel"},
    {16, 4, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, 0, "blend factor 0 in mode 4 is black"},
    // 32-bit destinations.
    {32, 4, 0, 0xFFFFFF, kDirect, false, false, -1, 0xFF, 0xFF, 0xFE, "255 times 255"},
    {32, 1, 128, 0xFFFFFF, kDirect, false, false, -1, 0xFF, 0, 0x7F, "mode 1 half of 255"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0, 0x12345678, 0x00345678, "adding zero clears byte 3"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0x020000, 0xFF0000, 0x01FF0000, "red saturates, flag set"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0x010000, 0xFF0000, 0x00FF0000, "red 1 plus 255, no flag"},
    {32, 3, 255, 0xFFFFFF, kDirect, false, false, -1, 0x0203, 0x0409, 0x010306,
     "blue no-borrow sets green's bit, green no-borrow red's"},
    {32, 3, 0, 0xFFFFFF, kPalette, false, false, -1, 0xFFFFFF, 0xAA102030, 0x00112130,
     "palette subtract of nothing sets the low bits"},
    {32, 0, 0, 0xFFFFFF, kAlpha, true, false, -1, 0xFF102030, 0x00000000, 0xFF102030, "alpha 255 copies whole"},
    {32, 4, 0, 0xFFFFFF, kAlpha, true, false, -1, 0x00FFFFFF, 0xAAFFFFFF, 0xAA000000, "plain mode 4 alpha 0 black"},
    {32, 0, 0, 0xFFFFFF, kAlpha, false, false, -1, 0x00102030, 0xAAFFFFFF, 0x00102030, "plain copy ignores alpha 0"},
    {32, 0, 0, 0xFFFFFF, kAlpha, false, true, -1, 0x00102030, 0xAAFFFFFF, 0xAAFFFFFF, "stretched copy blends"},
    {32, 0, 0, 0x00FFFFFE, kDirect, false, false, -1, 0x99FFFFFF, 0xAA000000, 0xAAFFFFFE,
     "modulated copy keeps byte 3"},
    {32, 10, 255, 0x808080, kDirect, false, false, -1, 0, 0, 0x7F7F7F, "mode 10 modulates after inverting"},
    {32, 2, 255, 0xFFFFFF, kAlpha, false, false, -1, 0x00FFFFFF, 0x00010203, 0x00010203, "alpha 0 adds t = 0"},
    {32, 2, 255, 0xFFFFFF, kAlpha, false, false, -1, 0xFF000080, 0, 0x7F, "alpha 255 adds s*255*P/2^16"},
    {32, 1, 255, 0xFFFFFF, kDirect, false, false, -1, 0x99102030, 0xAA000000, 0x99102030,
     "mode 1 at 255 copies like mode 0"},
    {32, 0, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFFFF, 0xAA123456, 0xAA123456, "blend factor 0 keeps"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, 0x1234, "blend factor 0 adds nothing"},
    {16, 3, 255, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, (0x1234 & 0xFFDF) | 0x0800,
     "blend factor 0 still subtracts t = 0"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, 0, 0xFFFFFF, 0xAA123456, 0x00123456,
     "blend factor 0 adds nothing but clears byte 3"},
    {32, 3, 255, 0xFFFFFF, kDirect, false, false, 0, 0xFFFFFF, 0xAA123456, 0x00133556,
     "blend factor 0 subtracts t = 0: low bits of green and red set"},
    {32, 4, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFFFF, 0xAA123456, 0xAA000000, "blend factor 0 in mode 4"},
};

TEST_F(MemImgBlitTest, WorkedNumbersOfTheModes) {
  // The expected values hold for both settings, so a vector kernel may not round differently from
  // the single-pixel one.
  for (int simd = 0; simd < 2; ++simd) {
    MemImgSetUseSimd(simd);
    for (const OnePixel& t : kWorked) {
      EXPECT_EQ(DrawOne(t), t.expected) << t.what << " (depth " << t.depth << ", mode " << t.mode << ", simd " << simd
                                        << ")";
    }
  }
}

// A blend image smaller than the source serves a plain draw whose clipped part lies within it:
// the 3 x 3 pixels drawn are those a full-size blend image with the same values gives. A part
// reaching past it draws nothing rather than read outside it.
TEST_F(MemImgBlitTest, ABlendImageCoveringTheClippedPartIsEnough) {
  Image src(10, 10, 1), small(5, 5, 2), whole(10, 10, 2);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Every source channel is above zero and every blend value is at least 100, so a drawn pixel
      // cannot come out as 0. The count of nine below relies on this.
      src.Set(x, y, 0x00FF8040u + static_cast<uint32_t>(x * 10 + y));
      whole.Set(x, y, static_cast<uint32_t>(100 + x * 7 + y * 3));
      // Set does not check bounds, so the small image must be guarded here.
      if (x < 5 && y < 5) small.Set(x, y, static_cast<uint32_t>(100 + x * 7 + y * 3));
    }
  // Each call starts from a cleared destination, so whatever is not zero was drawn by that call.
  const auto draw = [&](const Image& blend, int clip) {
    Image dst(10, 10, 1);
    SetClip(0, 0, clip, clip);
    MemImgBlit(&dst.view, &src.view, 0, 0, 0, &blend.view);
    return dst.All();
  };
  const std::vector<uint32_t> partial = draw(small, 3);
  EXPECT_EQ(partial, draw(whole, 3));
  EXPECT_EQ(std::count_if(partial.begin(), partial.end(), [](uint32_t v) { return v != 0; }), 9);
  // With a clip of 6 the drawn part passes the 5 x 5 blend image, and the whole draw is refused,
  // not just the pixels outside it.
  EXPECT_EQ(draw(small, 6), std::vector<uint32_t>(100, 0));
}

TEST_F(MemImgBlitTest, ParameterGatesDrawNothing) {
  struct Gate {
    int mode;
    int P;
    Kind kind;
  };
  // Mode 3 with P 0 is refused only for sources without a palette; a palette source still rewrites
  // the pixel, as the worked table shows. In 32 bits, a subtract of nothing that got through would
  // turn 0x0F0F into 0x010F0F.
  const Gate gates[] = {{1, 0, kDirect}, {2, 0, kDirect}, {3, 0, kDirect}, {5, 128, kDirect},
                        {7, 128, kDirect}, {9, 128, kDirect}, {12, 128, kDirect}, {-1, 128, kDirect}};
  for (int depth : {16, 32}) {
    for (const Gate& g : gates) {
      for (bool stretched : {false, true}) {
        const OnePixel t{depth, g.mode, g.P, 0xFFFFFF, g.kind, false, stretched, -1, 0x123456, 0x0F0F, 0x0F0F, ""};
        EXPECT_EQ(DrawOne(t), 0x0F0Fu) << "mode " << g.mode << " P " << g.P << " depth " << depth;
      }
    }
  }
}

// ---- reference against both kernel paths ---------------------------------------------------

std::string Describe(const Draw& g) {
  // Brightness prints in decimal, so white is 16777215, and the kind prints as its enum value: 0
  // palette, 1 direct, 2 alpha.
  return "depth " + std::to_string(g.depth) + " mode " + std::to_string(g.mode) + " P " + std::to_string(g.P) +
         " bright " + std::to_string(g.bright) + " blend " + std::to_string(g.blend) + " kind " +
         std::to_string(g.kind) + " key " + std::to_string(g.key) + " stretched " + std::to_string(g.stretched);
}

// The sizes of a random scene: source and destination, and the most a stretched draw may add to
// the destination corner it starts at.
struct SceneSize {
  int sw, sh, dw, dh;
  int stretchW, stretchH;
};
constexpr SceneSize kSmallScene{9, 4, 23, 9, 20, 9};

// Draws one random scene with both kernel paths and checks every destination pixel against the
// reference.
void CheckScene(const Draw& g, RandomDraw& r, const SceneSize& size = kSmallScene) {
  const int ct = g.depth == 16 ? 0 : 1;
  const int sw = size.sw, sh = size.sh, dw = size.dw, dh = size.dh;
  Image src(sw, sh, ct, g.kind == kPalette, g.kind == kAlpha, 0);
  // One column wider than the source, so the two images cannot be stepped by a shared width.
  Image blend(sw + 1, sh, 2);
  std::vector<uint32_t> palette(256);
  FillRandomSource(g, r, src, blend, palette);
  std::vector<uint32_t> startDest;
  // Filled once, so all three paths and the reference start from the same pixels.
  for (int i = 0; i < dw * dh; ++i) startDest.push_back(r.Pixel(g.depth));

  MemImgSetBlendMode(g.mode, g.P);
  MemImgSetBrightColor(g.bright);

  // Geometry: a plain draw at a position that may be cut by the clip rectangle, or a stretched one
  // into a rectangle of another size, perhaps mirrored.
  const int clipL = static_cast<int>(r.rng() % 3), clipT = static_cast<int>(r.rng() % 2);
  // The clip rectangle stays inside the destination, which lets the reference index its pixels
  // without further checks.
  const int clipR = dw - static_cast<int>(r.rng() % 3), clipB = dh - static_cast<int>(r.rng() % 2);
  int x1 = static_cast<int>(r.rng() % 16) - 3, y1 = static_cast<int>(r.rng() % 8) - 2;
  int x2 = x1 + sw, y2 = y1 + sh;
  if (g.stretched) {
    x2 = x1 + 1 + static_cast<int>(r.rng() % static_cast<uint32_t>(size.stretchW));
    y2 = y1 + 1 + static_cast<int>(r.rng() % static_cast<uint32_t>(size.stretchH));
    // Alpha sources follow different rules in plain and stretched draws, so a stretched scene must
    // not end up at the source's own size. This has to come before the swaps, while x2 is still
    // the larger.
    if (x2 - x1 == sw && y2 - y1 == sh) ++x2;
    // Corners in reverse order ask for a mirrored draw, chosen separately for each axis.
    if (r.rng() % 2) std::swap(x1, x2);
    if (r.rng() % 2) std::swap(y1, y2);
  }

  // Path 0 draws a pixel at a time, 1 with the widest vectors the processor has, 2 with SSE2.
  std::vector<uint32_t> results[3];
  for (int simd = 0; simd < 3; ++simd) {
    Image dst(dw, dh, ct);
    for (int i = 0; i < dw * dh; ++i) dst.Set(i % dw, i / dw, startDest[i]);
    SetClip(clipL, clipT, clipR, clipB);
    MemImgSetUseSimd(simd != 0);
    MemImgOps::LimitKernelsToSse2(simd == 2);
    const MEMIMG* b = g.blend ? &blend.view : nullptr;
    if (g.stretched) {
      MemImgBlitStretched(&dst.view, &src.view, x1, y1, x2, y2, g.key, b);
    } else {
      MemImgBlit(&dst.view, &src.view, x1, y1, g.key, b);
    }
    results[simd] = dst.All();
  }
  // The fixture does not undo this limit, so without the reset it would carry over into later
  // tests.
  MemImgOps::LimitKernelsToSse2(false);

  // The reference, pixel by pixel.
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Clamping both edges leaves an empty span when the draw lies wholly outside. A plain draw at x1
  // = -3 of a source 9 wide with clipL 1 gives cl 1 and cr 6, hence source columns 4 to 8.
  const int cl = std::clamp(left, clipL, clipR), cr = std::clamp(right, clipL, clipR);
  const int ct2 = std::clamp(top, clipT, clipB), cb = std::clamp(bottom, clipT, clipB);
  std::vector<int> cols, rows;
  if (g.stretched) {
    if (cr > cl) cols = RefStretchMap(right - left, sw, cl - left, cr - cl, x1 > x2);
    if (cb > ct2) rows = RefStretchMap(bottom - top, sh, ct2 - top, cb - ct2, y1 > y2);
  } else {
    for (int x = cl; x < cr; ++x) cols.push_back(x - left);
    for (int y = ct2; y < cb; ++y) rows.push_back(y - top);
  }
  std::vector<uint32_t> expected = startDest;
  // When the state refuses the draw, the expected image stays the starting one, so a path that
  // writes anything fails.
  if (RefDraws(g)) {
    for (size_t j = 0; j < rows.size(); ++j) {
      for (size_t i = 0; i < cols.size(); ++i) {
        const int sx = cols[i], sy = rows[j];
        const int dx = cl + static_cast<int>(i), dy = ct2 + static_cast<int>(j);
        const uint32_t s = src.Get(sx, sy);
        const uint32_t pal = g.kind == kPalette ? palette[s] : 0;
        // The blend image is read at the source position, not the destination one, so it stretches
        // and mirrors with the source. RefPixel ignores the factor when the scene has no blend
        // image.
        const int bo = MemImgBorderTable[blend.Get(sx, sy)];
        uint32_t& d = expected[static_cast<size_t>(dy * dw + dx)];
        // No value means a skipped pixel, which must keep its starting colour.
        const std::optional<uint32_t> v = RefPixel(g, s, pal, src.view.Base->TransColor, bo, d);
        if (v) d = g.depth == 16 ? (*v & 0xFFFF) : *v;
      }
    }
  }
  for (int simd = 0; simd < 3; ++simd) {
    for (int i = 0; i < dw * dh; ++i) {
      if (results[simd][static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
        // Only the first wrong pixel is reported. This does not end the test by itself, so callers
        // look at HasFailure after each scene.
        ADD_FAILURE() << Describe(g) << " path " << simd << " pixel (" << i % dw << ", " << i / dw << "): got 0x"
                      << std::hex << results[simd][static_cast<size_t>(i)] << " want 0x"
                      << expected[static_cast<size_t>(i)] << " from 0x" << startDest[static_cast<size_t>(i)];
        return;
      }
    }
  }
}


TEST_F(MemImgBlitTest, EveryVariantMatchesTheReferenceOnBothPaths) {
  // One generator with a fixed seed serves all 2688 scenes, so each scene depends on the draws
  // before it; adding or removing a draw changes every later scene.
  RandomDraw r;
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  for (int depth : {16, 32}) {
    for (int mode : modes) {
      for (bool blend : {false, true}) {
        for (bool white : {false, true}) {
          for (Kind kind : {kPalette, kDirect, kAlpha}) {
            for (bool key : {false, true}) {
              for (bool stretched : {false, true}) {
                for (int trial = 0; trial < 4; ++trial) {
                  // Pick returns one of the listed edges about a third of the time, so factors 0
                  // and 255 turn up often.
                  for (int e = 0; e < 256; ++e) MemImgBorderTable[e] = static_cast<uint8_t>(r.Pick({0, 255}, 255));
                  // Byte 3 of the brightness must not matter, so some trials set it. The first
                  // trial that is not white uses 0xFFFFFE, which is as close to white as a colour
                  // can be without taking the unscaled path.
                  const uint32_t bright =
                      white ? (trial % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu)
                            : (trial == 0 ? 0x00FFFFFEu : (r.rng() & 0xFFFFFF) | (trial == 1 ? 0xFF000000u : 0));
                  // At 255 mode 1 turns into a plain copy. Later trials can also pick 0, which
                  // checks the refusals in whole scenes.
                  const int P = trial == 0 ? 255 : trial == 1 ? 1 : static_cast<int>(r.Pick({0, 128, 254}, 255));
                  // A random brightness may happen to be white, which would repeat the other
                  // branch, so it is replaced.
                  const Draw g{depth, mode, P, (bright & 0xFFFFFF) == 0xFFFFFF && !white ? 0x00FEFEFEu : bright,
                               blend, kind, key, stretched};
                  CheckScene(g, r);
                  if (HasFailure()) return;
                }
              }
            }
          }
        }
      }
    }
  }
}

// Stretched rows wider than the strip the vector paths lay a source row out in, cut by the clip
// on both sides and perhaps mirrored: the strips must join without a seam, and destination rows
// that repeat a source row must draw from that row's layout, not the one before.
TEST_F(MemImgBlitTest, WideStretchedRowsMatchTheReferenceAcrossStrips) {
  RandomDraw r;
  // The longest draws reach into a third strip. Up to seven rows from a source of five make some
  // source rows repeat.
  const SceneSize wide{29, 5, MemImgOps::kStretchStrip * 2 + 45, 7, MemImgOps::kStretchStrip * 2 + 40, 7};
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  for (int depth : {16, 32}) {
    for (int mode : modes) {
      for (bool blend : {false, true}) {
        for (Kind kind : {kPalette, kDirect, kAlpha}) {
          for (bool key : {false, true}) {
            for (int trial = 0; trial < 2; ++trial) {
              for (int e = 0; e < 256; ++e) MemImgBorderTable[e] = static_cast<uint8_t>(r.Pick({0, 255}, 255));
              const int P = trial == 0 ? 255 : static_cast<int>(r.Pick({1, 128, 254}, 255));
              // The second brightness scales red, green and blue by 192, 128 and 64, so channels
              // that were mixed up would show.
              const Draw g{depth, mode, P, trial == 0 ? 0x00FFFFFFu : 0x00C08040u, blend, kind, key, true};
              CheckScene(g, r, wide);
              if (HasFailure()) return;
            }
          }
        }
      }
    }
  }
}

}  // namespace
