// Graph textures of every texture-format kind: the format table the device set-up fills, block-
// compressed images that go into their own formats unchanged, float textures, and the draw-target
// views of every cube face and mip level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Platform.h"
#include "VdD3D11TextureKinds.h"
#include "VdImageLoad.h"
#include "MipChainPattern.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// ---- the format table ------------------------------------------------------------------------

// A device that answers every format with texture, render-target and depth support, except the
// refused ones, which it answers with no support at all.
D3D11FormatProbe DeviceWithout(std::vector<DXGI_FORMAT> refused) {
  // The list is captured by value because the returned probe outlives the parameter; a reference
  // would dangle as soon as this function returns.
  return [refused](DXGI_FORMAT format, UINT* support) {
    const bool no = std::find(refused.begin(), refused.end(), format) != refused.end();
    *support = no ? 0 : 0x4020 | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    // A refused format still counts as answered: the refusal lies in the zero support bits, not in
    // the result. The next test uses probes that differ in the result as well.
    return true;
  };
}

// Every row builds a whole table from its own device and looks at one entry, so the rows do not
// depend on each other. The rows with refusals follow the order of candidates: entry 7 without
// B8G8R8X8 takes what entry 6 settled on, which without 5:6:5 is B5G5R5A1.
TEST(D3D11TextureFormatTable, EachRoleTakesItsFirstPassingCandidateElseItsFallback) {
  struct Case {
    const char* what;
    // Formats the device answers with no support; an empty list leaves only the role's own first
    // choice to be seen.
    std::vector<DXGI_FORMAT> refused;
    // Matters to the mask colour rows: entry 49 becomes B8G8R8X8 for 32 and B5G6R5 for 16 on the
    // same device.
    int screenBits;
    // Place in the table, which is also the texture-format kind the device tests below pass as a
    // kind.
    int index;
    DXGI_FORMAT expected;
  };
  // Falling back does not always end in a usable format. Entry 31 widens from two channels to four
  // and entry 44 from one float channel to four, but entry 28 ends in DXGI_FORMAT_UNKNOWN once its
  // one-, two- and four-channel formats are all refused. Entry 13 is R8G8B8A8 even on a device
  // that refuses nothing.
  const Case cases[] = {
      {"16-bit colour", {}, 32, 6, DXGI_FORMAT_B5G6R5_UNORM},
      {"16-bit colour without 565", {DXGI_FORMAT_B5G6R5_UNORM}, 32, 6, DXGI_FORMAT_B5G5R5A1_UNORM},
      {"16-bit colour without either", {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM}, 32, 6,
       DXGI_FORMAT_R8G8B8A8_UNORM},
      {"32-bit colour", {}, 32, 7, DXGI_FORMAT_B8G8R8X8_UNORM},
      {"32-bit colour falls to the 16-bit entry", {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B5G6R5_UNORM}, 32, 7,
       DXGI_FORMAT_B5G5R5A1_UNORM},
      {"palette images", {}, 32, 3, DXGI_FORMAT_R8G8B8A8_UNORM},
      {"DXT1", {}, 32, 12, DXGI_FORMAT_BC1_UNORM},
      {"DXT1 without BC1 takes the alpha-test entry", {DXGI_FORMAT_BC1_UNORM}, 32, 12, DXGI_FORMAT_B5G5R5A1_UNORM},
      {"DXT2 never compressed", {}, 32, 13, DXGI_FORMAT_R8G8B8A8_UNORM},
      {"DXT3", {}, 32, 14, DXGI_FORMAT_BC2_UNORM},
      {"DXT5 without BC3", {DXGI_FORMAT_BC3_UNORM}, 32, 16, DXGI_FORMAT_R8G8B8A8_UNORM},
      {"BC7 sRGB", {}, 32, 18, DXGI_FORMAT_BC7_UNORM_SRGB},
      {"kinds without a format", {}, 32, 21, DXGI_FORMAT_UNKNOWN},
      {"float 32 falls to float 16", {DXGI_FORMAT_R32G32B32A32_FLOAT}, 32, 26, DXGI_FORMAT_R16G16B16A16_FLOAT},
      {"one 16-bit channel, none at all",
       {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
       32,
       28,
       DXGI_FORMAT_UNKNOWN},
      {"two 8-bit channels in four", {DXGI_FORMAT_R8G8_UNORM}, 32, 31, DXGI_FORMAT_R8G8B8A8_UNORM},
      {"draw target of one float channel", {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT}, 32, 44,
       DXGI_FORMAT_R32G32B32A32_FLOAT},
      {"mask colour on a 32-bit screen", {}, 32, 49, DXGI_FORMAT_B8G8R8X8_UNORM},
      {"mask colour on a 16-bit screen", {}, 16, 49, DXGI_FORMAT_B5G6R5_UNORM},
      {"mask alpha", {}, 32, 50, DXGI_FORMAT_R8_UNORM},
  };
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the check: the builder has to write the entry itself, also
    // where the result is DXGI_FORMAT_UNKNOWN.
    DXGI_FORMAT table[kD3D11TextureFormatCount];
    Graphics_D3D11_BuildTextureFormatTable(DeviceWithout(c.refused), c.screenBits, table);
    EXPECT_EQ(table[c.index], c.expected) << c.what;
  }
}

// Two devices separate the probe's result from its support bits. With an answer but texture
// support only, entries 35 and 37 get a format while 38 and 45 stay unknown. With a failed check,
// the render-target bit alone is still enough for 35 and 36, and 37, whose format lacks the bit,
// stays unknown.
TEST(D3D11TextureFormatTable, ScreenLikeTargetsTakeAnyAnsweredFormatOtherTargetsNeedTargetSupport) {
  DXGI_FORMAT table[kD3D11TextureFormatCount];
  vdtest::LogCapture log;
  // Every check answers, with texture support only.
  Graphics_D3D11_BuildTextureFormatTable(
      [](DXGI_FORMAT, UINT* support) {
        *support = D3D11_FORMAT_SUPPORT_TEXTURE2D;
        return true;
      },
      32, table);
  EXPECT_EQ(table[35], DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(table[37], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[38], DXGI_FORMAT_UNKNOWN);
  EXPECT_EQ(table[45], DXGI_FORMAT_UNKNOWN);
  // Entry 24 is a plain texture role, so texture support is enough for it.
  EXPECT_EQ(table[24], DXGI_FORMAT_R16G16B16A16_UNORM);
  EXPECT_TRUE(log.Contains("ＤＸＴ１テクスチャフォーマットは DXGI_FORMAT_BC1_UNORM です\r\n")) << log.Text();
  EXPECT_TRUE(log.Contains("描画用 16bit カラーフォーマットは DXGI_FORMAT_B5G6R5_UNORM です\r\n")) << log.Text();
  log.Restart();
  // Every check fails; only B8G8R8X8 still reports render-target support.
  Graphics_D3D11_BuildTextureFormatTable(
      [](DXGI_FORMAT format, UINT* support) {
        *support = format == DXGI_FORMAT_B8G8R8X8_UNORM ? D3D11_FORMAT_SUPPORT_RENDER_TARGET : 0;
        // The support value is filled in although the check fails, so the expectations below show
        // that the builder reads it regardless of the result.
        return false;
      },
      32, table);
  // B5G6R5 is passed over here because it has neither a successful check nor the render-target
  // bit; B8G8R8X8 has the bit.
  EXPECT_EQ(table[35], DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(table[36], DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(table[37], DXGI_FORMAT_UNKNOWN);
  // An entry can hold a fallback while its message says the format cannot be used: DXT1 images
  // then go into an R8G8B8A8 texture, and the first line looked for below reports DXT1 itself as
  // unusable.
  EXPECT_EQ(table[12], DXGI_FORMAT_R8G8B8A8_UNORM);
  // The missing roles' messages: 24 to 34 end in a written-out "\n", the draw targets in a line break.
  for (const char* line : {"ＤＸＴ１テクスチャフォーマットは使えません\r\n",
                           "32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です\r\n",
                           "使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\\n",
                           "使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした\r\n"}) {
    EXPECT_TRUE(log.Contains(line)) << line << log.Text();
  }
}

// Graphics_D3D11_GraphFormatOfKind takes no table, so this test has to fill the global one. It
// therefore saves the table first and puts it back at the end, since the device tests choose their
// skips and textures by it.
TEST(D3D11TextureFormatTable, EveryKindTakesTheTablesFormat) {
  DXGI_FORMAT saved[kD3D11TextureFormatCount];
  std::memcpy(saved, D3D11TextureFormats, sizeof saved);
  Graphics_D3D11_BuildTextureFormatTable(DeviceWithout({}), 32, D3D11TextureFormats);
  const struct {
    int kind;
    DXGI_FORMAT format;
  } cases[] = {
      {0, DXGI_FORMAT_R8G8B8A8_UNORM},  {6, DXGI_FORMAT_B5G6R5_UNORM},   {7, DXGI_FORMAT_B8G8R8X8_UNORM},
      {8, DXGI_FORMAT_B4G4R4A4_UNORM},  {9, DXGI_FORMAT_R8G8B8A8_UNORM}, {10, DXGI_FORMAT_B5G5R5A1_UNORM},
      {13, DXGI_FORMAT_R8G8B8A8_UNORM}, {35, DXGI_FORMAT_B5G6R5_UNORM},  {36, DXGI_FORMAT_B8G8R8X8_UNORM},
      {37, DXGI_FORMAT_R8G8B8A8_UNORM}, {12, DXGI_FORMAT_BC1_UNORM},     {25, DXGI_FORMAT_R16G16B16A16_FLOAT},
      {27, DXGI_FORMAT_R8_UNORM},       {19, DXGI_FORMAT_UNKNOWN},       {51, DXGI_FORMAT_UNKNOWN},
  };
  // EXPECT and not ASSERT: a fatal failure would return from the test before the table is
  // restored, and later tests would run with the made-up device's formats.
  for (const auto& c : cases) EXPECT_EQ(Graphics_D3D11_GraphFormatOfKind(c.kind), c.format) << c.kind;
  std::memcpy(D3D11TextureFormats, saved, sizeof saved);
}

// ---- textures on the device ------------------------------------------------------------------

// One tile of `size` x `size` of a texture-format kind, with `levels` levels and `faces` faces.
struct KindGraph {
  // The four members point at one another once Make has run, so a KindGraph must stay where it is:
  // a copy would still refer to the tile and block of the first one, and both destructors would
  // release the same texture.
  OrigImage orig{};
  TextureTile tile{};
  TextureTileBackend block{};
  GraphEntry entry{};

  // Fills in the least an image needs for the back end to create its texture, and returns whether
  // creation succeeded. A false result leaves nothing for the destructor to release. Tests whose
  // image is smaller than the texture lower the tile's usedWidth and usedHeight after this call,
  // so that the texture itself keeps the full size.
  bool Make(int kind, int size, int levels, int faces, bool drawable, bool ownDepth = false) {
    orig.textureColorFormat = kind;
    orig.format.inTextures = 1;
    orig.format.alphaChannel = 1;
    orig.format.drawable = drawable ? 1 : 0;
    orig.format.mipCount = static_cast<uint8_t>(levels);
    // Six faces make a cube map; any other count is treated as a flat texture.
    orig.format.cubeMap = faces == 6 ? 1 : 0;
    orig.drawableDepthFlag = ownDepth ? 1 : 0;
    orig.width = orig.height = size;
    tile = {nullptr, 0, 0, size, size, size, size};
    orig.tileCount = 1;
    orig.tiles = &tile;
    orig.backendBlocks = &block;
    entry.origImage = &orig;
    entry.width = entry.height = size;
    return Graphics_D3D11_CreateOrigTexture(&orig, 0) == 0;
  }
  // A refused kind leaves tile.backend null, so a failed Make needs no clean-up of its own. The
  // texture goes with the graph, so views and readings have to be finished before the end of its
  // scope.
  ~KindGraph() {
    if (tile.backend != nullptr) Graphics_D3D11_ReleaseOrigTexture(&orig);
  }
  // The pointer is borrowed from the tile: callers do not release it, and it may be asked for only
  // after Make has succeeded.
  ID3D11Texture2D* Texture() const { return D3D11Tile(&tile)->texture; }
};

// A block image of `kind` (1 DXT1, 5 DXT5) over `size` x `size` with `levels` levels, every byte
// numbered from `seed` so that each block and level differs.
struct BlockImage {
  // Owns the block data; image.pixels points into it. It must not grow after the constructor, and
  // the image must not be given to BaseImage_Release.
  std::vector<uint8_t> bytes;
  BASEIMAGE image{};
  // Lays the levels one after another with no gaps, largest first. DXT5 at 8 x 8 with two levels
  // takes 4 blocks of 16 bytes and then 1 block, 80 bytes in all.
  BlockImage(int kind, int size, int levels, int seed) {
    const int blockBytes = kind == 1 ? 8 : 16;
    for (int l = 0, s = size; l < levels; ++l, s = std::max(s / 2, 1)) {
      // Sides are rounded up to whole blocks, as a level smaller than 4 pixels still takes a full
      // one: a side of 2 gives (2 + 3) / 4 = 1.
      const int blocks = ((s + 3) / 4) * ((s + 3) / 4);
      // The vector's size before the push numbers the byte, running on across levels. From seed 3
      // the bytes are 3, 10, 17 and so on; since 7 is odd, no value comes back within 256 bytes,
      // more than any image here holds.
      for (int i = 0; i < blocks * blockBytes; ++i) bytes.push_back(static_cast<uint8_t>(seed + bytes.size() * 7));
    }
    image.colorFormat.kind = static_cast<uint8_t>(kind);
    // A block covers 16 pixels, so 8 bytes make 4 bits per pixel and 16 bytes make 8.
    image.colorFormat.bitsPerPixel = static_cast<uint8_t>(kind == 1 ? 4 : 8);
    image.width = image.height = size;
    // A single level is written as 0, meaning the image brings no smaller levels of its own.
    image.mipmapCount = levels > 1 ? levels : 0;
    image.pixels = bytes.data();
  }
};

// The back end is set up in the constructor, where a fatal assertion cannot stop the test. Each
// test therefore begins with ASSERT_FALSE(HasFailure()), which ends it before it touches a device
// that did not come up.
class D3D11TextureFormatDevice : public vdtest::D3D11GraphFixture {
 protected:
  D3D11TextureFormatDevice() { ShareBackEnd(); }
  // Tells whether this machine's device gave the kind the expected format or a fallback; tests
  // that compare raw texture bytes skip themselves when it did not.
  static bool Has(int kind, DXGI_FORMAT format) { return D3D11TextureFormats[kind] == format; }
};

// A block image goes in as it is only when the texture is of the same block kind and is really
// held in textures. Kinds 13 and 15 convert even their own block kind, since DXT2 and DXT4 are
// never held compressed. Image kinds 0 and 8 are no case for unpacking and give 0 everywhere here.
TEST_F(D3D11TextureFormatDevice, BlockKindsNeedConversionUnlessTheTextureHoldsTheirOwnFormat) {
  ASSERT_FALSE(HasFailure());
  if (!Has(12, DXGI_FORMAT_BC1_UNORM) || !Has(16, DXGI_FORMAT_BC3_UNORM)) GTEST_SKIP() << "no BC1 or BC3 here";
  struct Case {
    int textureKind;
    int inTextures;
    int imageKind;
    int expected;
  };
  const Case cases[] = {
      {12, 1, 1, 0}, {12, 1, 3, 1}, {12, 1, 5, 1}, {16, 1, 5, 0}, {16, 1, 1, 1}, {13, 1, 2, 1},
      {15, 1, 4, 1}, {9, 1, 1, 1},  {9, 1, 0, 0},  {12, 0, 1, 1}, {12, 0, 0, 0}, {12, 1, 8, 0},
  };
  for (const Case& c : cases) {
    OrigImage image{};
    image.textureColorFormat = c.textureKind;
    image.format.inTextures = static_cast<uint8_t>(c.inTextures);
    // Neither flag can come out as -1 by itself, so a value still at -1 proves that the call did
    // not write it.
    int convert = -1, alpha = -1;
    EXPECT_EQ(Graphics_D3D11_CheckImageTextureFormat(&image, c.imageKind, &convert, -1, &alpha), 0);
    EXPECT_EQ(convert, c.expected) << c.textureKind << " " << c.inTextures << " " << c.imageKind;
    EXPECT_EQ(alpha, -1) << "no alpha image: its flag is left as it was";
    // The roles are swapped: a plain colour image with no flag to fill, and the block kind as the
    // alpha image. The same answer is expected, so both images follow one rule.
    Graphics_D3D11_CheckImageTextureFormat(&image, 0, nullptr, c.imageKind, &alpha);
    EXPECT_EQ(alpha, c.expected) << "as the alpha image";
  }
}

// Compressed blocks are copied, never merged with what the texture holds, so a transfer has to
// cover the whole texture. The second transfer covers exactly one block and is still turned down,
// with 0 as its result, so callers cannot tell a refusal from success by the result.
TEST_F(D3D11TextureFormatDevice, Dxt1ImagesReplaceOnlyWholeTexturesAndGoInUnchanged) {
  ASSERT_FALSE(HasFailure());
  if (!Has(12, DXGI_FORMAT_BC1_UNORM)) GTEST_SKIP() << "no BC1 here";
  KindGraph graph;
  ASSERT_TRUE(graph.Make(12, 8, 1, 1, false));
  D3D11_TEXTURE2D_DESC desc{};
  graph.Texture()->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_BC1_UNORM);
  BlockImage first(1, 8, 1, 3);
  const PixelRect all{0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &first.image, nullptr, 0), 0);
  // For a block format the rows read are rows of blocks: 8 x 8 pixels are 2 rows of two 8-byte
  // blocks, 16 bytes each.
  EXPECT_EQ(vdtest::ReadSubresourceRows(graph.Texture(), 0, 2, 16), first.bytes);
  // Part of the texture: refused without failing, the texture left as it was.
  BlockImage second(1, 4, 1, 90);
  const PixelRect part{0, 0, 4, 4};
  EXPECT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, part, 4, 0, &second.image, nullptr, 0), 0);
  EXPECT_EQ(vdtest::ReadSubresourceRows(graph.Texture(), 0, 2, 16), first.bytes);
}

// The levels come from the image and are not made by halving. Each level's bytes differ, so a
// second level computed from the first, or taken from the wrong offset, would not match.
TEST_F(D3D11TextureFormatDevice, Dxt5ImagesWithTheirOwnLevelsFillEveryLevelAsTheyAre) {
  ASSERT_FALSE(HasFailure());
  if (!Has(16, DXGI_FORMAT_BC3_UNORM)) GTEST_SKIP() << "no BC3 here";
  KindGraph graph;
  ASSERT_TRUE(graph.Make(16, 8, 2, 1, false));
  BlockImage image(5, 8, 2, 11);
  const PixelRect all{0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image.image, nullptr, 0), 0);
  // Level 0 is 2 x 2 blocks of 16 bytes, hence 64; what remains is the single block of the 4 x 4
  // level.
  const std::vector<uint8_t> level0(image.bytes.begin(), image.bytes.begin() + 64);
  const std::vector<uint8_t> level1(image.bytes.begin() + 64, image.bytes.end());
  EXPECT_EQ(vdtest::ReadSubresourceRows(graph.Texture(), 0, 2, 32), level0);
  EXPECT_EQ(vdtest::ReadSubresourceRows(graph.Texture(), 1, 1, 16), level1);
}

TEST_F(D3D11TextureFormatDevice, Dxt1GraphsDrawTheColoursTheirBlocksDecodeTo) {
  ASSERT_FALSE(HasFailure());
  if (!Has(12, DXGI_FORMAT_BC1_UNORM)) GTEST_SKIP() << "no BC1 here";
  // Four blocks of one colour each in 5:6:5: red, green, blue and white.
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  BlockImage image(1, 8, 1, 0);
  // Blocks run left to right, then down: red and green on top, blue and white below. Both end
  // colours of a block are equal and its index bits are zero, so every pixel takes the first
  // colour and the result does not hang on how a decoder rounds mixed colours.
  for (int i = 0; i < 4; ++i) {
    std::memset(&image.bytes[i * 8], 0, 8);
    std::memcpy(&image.bytes[i * 8], &colours[i], 2);
    std::memcpy(&image.bytes[i * 8 + 2], &colours[i], 2);
  }
  KindGraph graph;
  ASSERT_TRUE(graph.Make(12, 8, 1, 1, false));
  const PixelRect all{0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image.image, nullptr, 0), 0);
  // The library's own decoder is the reference.
  BASEIMAGE decoded = image.image;
  // The decoder gets its own copy of the blocks, so the bytes that image points to stay as they
  // were uploaded.
  std::vector<uint8_t> copy = image.bytes;
  decoded.pixels = copy.data();
  ASSERT_EQ(BaseImage_DecompressDxt(&decoded, 0), 0);
  graph.entry.drawTileCount = 1;
  // Each vertex is a position and a texture coordinate, in the order top left, top right, bottom
  // left, bottom right. Positions span 8 pixels for 8 texels, so the graph is drawn at its own
  // size and each pixel can be compared exactly with one texel.
  GraphDrawTile& t = graph.entry.drawTiles[0];
  t.vertices[0] = {0, 0, 0, 0};
  t.vertices[1] = {8, 0, 1, 0};
  t.vertices[2] = {0, 8, 0, 1};
  t.vertices[3] = {8, 8, 1, 1};
  t.tile = &graph.tile;
  // Make fills only the whole-number sizes; drawing needs the float ones too.
  graph.entry.widthF = graph.entry.heightF = 8;
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(10, 6, 10.0f, 6.0f, &graph.entry, nullptr, 0, 1), 0);
  const std::vector<uint8_t> screen = Screen();
  ASSERT_FALSE(screen.empty());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int r = 0, g = 0, b = 0, a = 0;
      BaseImage_GetPixelRgba(&decoded, x, y, &r, &g, &b, &a);
      const uint8_t* p = At(screen, 10 + x, 6 + y);  // red, green, blue, alpha bytes
      EXPECT_EQ(p[0], r) << x << "," << y;
      EXPECT_EQ(p[1], g) << x << "," << y;
      EXPECT_EQ(p[2], b) << x << "," << y;
    }
  }
  BaseImage_Release(&decoded);
}

TEST_F(D3D11TextureFormatDevice, FloatGraphsKeepValuesOutsideTheByteRange) {
  ASSERT_FALSE(HasFailure());
  if (!Has(26, DXGI_FORMAT_R32G32B32A32_FLOAT)) GTEST_SKIP() << "no 32-bit float textures here";
  KindGraph graph;
  ASSERT_TRUE(graph.Make(26, 4, 1, 1, false));
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgbF32(4, 4, &image), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The pitch counts bytes, so the row is found through a byte pointer before stepping four
      // floats per pixel.
      float* p = reinterpret_cast<float*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch) + x * 4;
      // Red runs from 1.5 to 4.5 and green is below zero; a detour through bytes would clamp both
      // to the range 0 to 1.
      p[0] = 1.5f + x;
      p[1] = -0.25f;
      p[2] = 0.5f * y;
      p[3] = 1.0f;
    }
  }
  const PixelRect all{0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
  // Four rows of 4 texels at 16 bytes each, 256 bytes in all.
  const std::vector<uint8_t> bytes = vdtest::ReadSubresourceRows(graph.Texture(), 0, 4, 64);
  ASSERT_EQ(bytes.size(), 256u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      float texel[4];
      std::memcpy(texel, &bytes[y * 64 + x * 16], 16);
      EXPECT_FLOAT_EQ(texel[0], 1.5f + x);
      EXPECT_FLOAT_EQ(texel[1], -0.25f);
      EXPECT_FLOAT_EQ(texel[2], 0.5f * y);
      EXPECT_FLOAT_EQ(texel[3], 1.0f);
    }
  }
  BaseImage_Release(&image);
}

TEST_F(D3D11TextureFormatDevice, WideFloatPixelsRepeatTheUsedAreasLastColumnAndRow) {
  ASSERT_FALSE(HasFailure());
  if (!Has(26, DXGI_FORMAT_R32G32B32A32_FLOAT)) GTEST_SKIP() << "no 32-bit float textures here";
  KindGraph graph;
  ASSERT_TRUE(graph.Make(26, 4, 1, 1, false));
  // A 3 x 3 image in a 4 x 4 texture.
  graph.tile.usedWidth = graph.tile.usedHeight = 3;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgbF32(3, 3, &image), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      float* p = reinterpret_cast<float*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch) + x * 4;
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = 2.5f;
      p[3] = 1.0f;
    }
  }
  const PixelRect all{0, 0, 3, 3};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
  const std::vector<uint8_t> bytes = vdtest::ReadSubresourceRows(graph.Texture(), 0, 4, 64);
  ASSERT_EQ(bytes.size(), 256u);
  const auto texel = [&](int x, int y, int c) {
    float v = 0;
    std::memcpy(&v, &bytes[y * 64 + x * 16 + c * 4], 4);
    return v;
  };
  for (int y = 0; y < 3; ++y) {
    EXPECT_FLOAT_EQ(texel(3, y, 0), 2.0f) << y;  // column 3 repeats column 2
    EXPECT_FLOAT_EQ(texel(3, y, 1), static_cast<float>(y)) << y;
  }
  for (int x = 0; x < 3; ++x) {
    EXPECT_FLOAT_EQ(texel(x, 3, 0), static_cast<float>(x)) << x;  // row 3 repeats row 2
    EXPECT_FLOAT_EQ(texel(x, 3, 1), 2.0f) << x;
  }
  // The corner lies beyond the used area both ways and takes texel (2, 2), so the column and the
  // row have to be repeated together.
  EXPECT_FLOAT_EQ(texel(3, 3, 0), 2.0f);
  EXPECT_FLOAT_EQ(texel(3, 3, 1), 2.0f);
  EXPECT_FLOAT_EQ(texel(3, 3, 2), 2.5f);
  BaseImage_Release(&image);
}

// A texture of 4096 x 4096 whose image fills 4095 x 4095 of it is converted whole into a work copy
// of the used area and its repeated edge (64 MiB, kept by the main thread for the next transfer),
// with every row in its place and the used area's last column and row repeated.
TEST_F(D3D11TextureFormatDevice, LargeImagesGoInThroughOneWorkCopyOfTheUsedAreaWithEveryRowInPlace) {
  ASSERT_FALSE(HasFailure());
  // One texel short of the full side leaves exactly one column and one row to be filled by
  // repeating.
  constexpr int kSide = 4096, kUsed = kSide - 1;
  KindGraph graph;
  ASSERT_TRUE(graph.Make(0, kSide, 1, 1, false));
  graph.tile.usedWidth = graph.tile.usedHeight = kUsed;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(kUsed, kUsed, &image), 0);
  // Packs x into the low 12 bits and y into the next 12. Both stay below 4096, so every texel has
  // its own value and a row or column out of place shows up with its origin readable in the
  // failure.
  const auto colour = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); };
  for (int y = 0; y < kUsed; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch);
    for (int x = 0; x < kUsed; ++x) row[x] = colour(x, y);
  }
  // Drops whatever an earlier transfer left, so the size checked below is the one this transfer
  // asked for.
  Graphics_D3D11_Texture_ReleaseCommonBuffer();
  const PixelRect all{0, 0, kUsed, kUsed};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
  BaseImage_Release(&image);
  // 4096 rows of 4096 x 4 bytes: the 4095 used texels and one repeated texel each way make
  // 67,108,864 bytes.
  EXPECT_EQ(Graphics_D3D11_TextureCommonBuffer.size, size_t{kSide} * 4 * kSide);
  const std::vector<uint8_t> bytes = vdtest::ReadGraphSubresource(graph.Texture(), 0, kSide, kSide);
  ASSERT_EQ(bytes.size(), size_t{kSide} * kSide * 4);
  // Failures are capped at five; a transfer that goes wrong altogether would otherwise report more
  // than 16 million texels.
  int wrong = 0;
  for (int y = 0; y < kSide && wrong < 5; ++y) {
    for (int x = 0; x < kSide && wrong < 5; ++x) {
      uint32_t texel = 0;
      std::memcpy(&texel, &bytes[(static_cast<size_t>(y) * kSide + x) * 4], 4);
      // Clamping gives the repeated edge: texel (4095, 10) must equal (4094, 10), and (4095, 4095)
      // must equal (4094, 4094).
      const uint32_t expected = colour(std::min(x, kUsed - 1), std::min(y, kUsed - 1));
      if (texel != expected) {
        ADD_FAILURE() << "texel " << x << ", " << y << ": " << std::hex << texel << " for " << expected;
        ++wrong;
      }
    }
  }
}

// A mip-mapped texture of 2048 x 2048 is halved level by level between two work areas of the whole
// texture (16 MiB each, kept by the main thread), and every texel of every level is the two-by-two
// mean of the level above.
TEST_F(D3D11TextureFormatDevice, LargeMipChainsAreHalvedBetweenTwoWholeAreasWithEveryTexelHalved) {
  ASSERT_FALSE(HasFailure());
  // 2048 is 2 to the 11th, so 12 levels reach down to a single texel.
  constexpr int kSide = 2048, kLevels = 12;
  KindGraph graph;
  ASSERT_TRUE(graph.Make(0, kSide, kLevels, 1, false));
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(kSide, kSide, &image), 0);
  // The expected level, first the source pattern and then halved in step with the loop below. It
  // is computed from the previous expected level and not from the texture, so an error in one
  // level cannot excuse the next.
  std::vector<uint32_t> level(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch);
    for (int x = 0; x < kSide; ++x) {
      row[x] = level[static_cast<size_t>(y) * kSide + x] = vdtest::MipPatternTexel(x, y);
    }
  }
  Graphics_D3D11_Texture_ReleaseCommonBuffer();
  const PixelRect all{0, 0, kSide, kSide};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
  BaseImage_Release(&image);
  // Two areas of 2048 x 2048 x 4 bytes, 33,554,432 together.
  EXPECT_EQ(Graphics_D3D11_TextureCommonBuffer.size, size_t{2} * kSide * 4 * kSide);
  int wrong = 0;
  for (int l = 0, side = kSide; l < kLevels && wrong < 5; ++l, side /= 2) {
    // side has already been halved by the loop, so this passes the new level's side: 1024 when l
    // is 1.
    if (l > 0) level = vdtest::HalvedLevel(level, side);
    const std::vector<uint8_t> bytes = vdtest::ReadGraphSubresource(graph.Texture(), l, side, side);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(side) * side * 4) << "level " << l;
    for (int i = 0; i < side * side && wrong < 5; ++i) {
      uint32_t texel = 0;
      std::memcpy(&texel, &bytes[static_cast<size_t>(i) * 4], 4);
      if (texel != level[i]) {
        ADD_FAILURE() << "level " << l << " texel " << i % side << ", " << i / side << ": " << std::hex << texel
                      << " for " << level[i];
        ++wrong;
      }
    }
  }
}

// An image narrower than its power-of-two work area is halved together with the area beyond it:
// the smallest levels come out the same whatever an earlier transfer left in the work memory.
TEST_F(D3D11TextureFormatDevice, SmallLevelsOfAnImageThatIsNoPowerOfTwoDoNotTakeLeftOverMemory) {
  ASSERT_FALSE(HasFailure());
  // Runs one transfer that fills the work memory with a grey of the given value, then one with a 3
  // x 3 image in a 4 x 4 texture, and returns that texture's single-texel level. The checks inside
  // are EXPECT because a fatal assertion needs a function that returns nothing.
  const auto smallestLevelAfter = [](uint8_t leftOver) {
    // An earlier transfer leaves its converted pixels in the work memory.
    KindGraph earlier;
    EXPECT_TRUE(earlier.Make(0, 8, 4, 1, false));
    BASEIMAGE fill{};
    EXPECT_EQ(BaseImage_CreateArgb8(8, 8, &fill), 0);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) BaseImage_SetPixelRgba(&fill, x, y, leftOver, leftOver, leftOver, 255);
    }
    const PixelRect whole{0, 0, 8, 8};
    EXPECT_EQ(Graphics_D3D11_BltImageToOrigImage(&earlier.orig, whole, 0, 0, &fill, nullptr, 0), 0);
    BaseImage_Release(&fill);
    KindGraph graph;
    EXPECT_TRUE(graph.Make(0, 4, 3, 1, false));
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_CreateArgb8(3, 3, &image), 0);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) BaseImage_SetPixelRgba(&image, x, y, 200, 100, 50, 255);
    }
    const PixelRect part{0, 0, 3, 3};
    EXPECT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, part, 0, 0, &image, nullptr, 0), 0);
    BaseImage_Release(&image);
    // Level 2 of a 4 x 4 texture is 1 x 1, 4 bytes; it gathers the whole work area, so anything
    // left beyond the image would show here.
    return vdtest::ReadSubresourceRows(graph.Texture(), 2, 1, 4);
  };
  // The inputs differ only in what the earlier transfer left behind, so any difference between the
  // two results comes from old memory.
  const std::vector<uint8_t> afterWhite = smallestLevelAfter(255), afterBlack = smallestLevelAfter(0);
  // Two failed readings would both be empty and compare equal, so the size is checked first.
  ASSERT_EQ(afterWhite.size(), 4u);
  EXPECT_EQ(afterWhite, afterBlack);
}

TEST_F(D3D11TextureFormatDevice, HalfFloatMipChainsHalveInTheirOwnFormat) {
  ASSERT_FALSE(HasFailure());
  if (!Has(25, DXGI_FORMAT_R16G16B16A16_FLOAT)) GTEST_SKIP() << "no 16-bit float textures here";
  KindGraph graph;
  ASSERT_TRUE(graph.Make(25, 4, 2, 1, false));
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(4, 4, &image), 0);
  // Columns alternate 0 and 255 in red; green is 51 everywhere.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) BaseImage_SetPixelRgba(&image, x, y, x % 2 ? 255 : 0, 51, 0, 255);
  }
  const PixelRect all{0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
  // Takes a byte offset: a texel is four 2-byte halves, so red of texel (1, 0) is at 8 and green
  // of texel (0, 0) at 2.
  const auto channel = [](const std::vector<uint8_t>& bytes, size_t at) {
    uint16_t h = 0;
    std::memcpy(&h, &bytes[at], 2);
    return HalfToFloat(h);
  };
  const std::vector<uint8_t> top = vdtest::ReadSubresourceRows(graph.Texture(), 0, 4, 32);
  ASSERT_EQ(top.size(), 128u);
  EXPECT_FLOAT_EQ(channel(top, 8), 1.0f);  // (1, 0) red
  EXPECT_NEAR(channel(top, 2), 0.2f, 1e-3);
  const std::vector<uint8_t> below = vdtest::ReadSubresourceRows(graph.Texture(), 1, 2, 16);
  ASSERT_EQ(below.size(), 32u);
  // The mean of 0 and 1 is 0.5. Halving in bytes would give 127 or 128, about 0.498 or 0.502, and
  // the tolerance of 0.001 is narrow enough to tell these apart. Green needs the tolerance as
  // well, as a half cannot hold 0.2 exactly.
  EXPECT_NEAR(channel(below, 0), 0.5f, 1e-3);
  EXPECT_NEAR(channel(below, 2), 0.2f, 1e-3);
  BaseImage_Release(&image);
}

TEST_F(D3D11TextureFormatDevice, KindsWithoutADeviceFormatAreRefused) {
  ASSERT_FALSE(HasFailure());
  KindGraph graph;
  EXPECT_FALSE(graph.Make(20, 8, 1, 1, false));
  // No back-end block may be left on the tile, as the destructor would otherwise try to release
  // it.
  EXPECT_EQ(graph.tile.backend, nullptr);
}

// An image goes into a texture of its kind's own format, converted to that format's layout: the
// 32-bit alpha kind holds red first, a 16-bit kind holds 5:6:5 pixels where the device has them.
TEST_F(D3D11TextureFormatDevice, ImagesGoInConvertedToTheFormatOfTheirKind) {
  ASSERT_FALSE(HasFailure());
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(2, 2, &image), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const uint32_t argb = x == 0 ? 0xFF102030u : 0x80F8FC08u;
      // Stored little-endian, the value lies in memory as blue, green, red, alpha, so the
      // red-first texture below can only be right if the bytes are reordered.
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &argb, 4);
    }
  }
  const PixelRect all{0, 0, 2, 2};
  {
    KindGraph graph;
    ASSERT_TRUE(graph.Make(9, 2, 1, 1, false));
    D3D11_TEXTURE2D_DESC desc{};
    graph.Texture()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
    const std::vector<uint8_t> row = vdtest::ReadSubresourceRows(graph.Texture(), 0, 1, 8);
    EXPECT_EQ(row, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xF8, 0xFC, 0x08, 0x80}));
  }
  // A plain condition instead of a skip: the first half is worth checking on every device, and the
  // image still has to be released below.
  if (Has(6, DXGI_FORMAT_B5G6R5_UNORM)) {
    KindGraph graph;
    ASSERT_TRUE(graph.Make(6, 2, 1, 1, false));
    D3D11_TEXTURE2D_DESC desc{};
    graph.Texture()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B5G6R5_UNORM);
    ASSERT_EQ(Graphics_D3D11_BltImageToOrigImage(&graph.orig, all, 0, 0, &image, nullptr, 0), 0);
    const std::vector<uint8_t> row = vdtest::ReadSubresourceRows(graph.Texture(), 0, 1, 4);
    // (0x10, 0x20, 0x30) is 0x1106; (0xF8, 0xFC, 0x08) is 0xFFE1.
    EXPECT_EQ(row, (std::vector<uint8_t>{0x06, 0x11, 0xE1, 0xFF}));
  }
  BaseImage_Release(&image);
}

// ---- draw-target views -----------------------------------------------------------------------

TEST_F(D3D11TextureFormatDevice, CubeTargetsHaveAViewOfEveryFaceAndLevel) {
  ASSERT_FALSE(HasFailure());
  KindGraph graph;
  ASSERT_TRUE(graph.Make(0, 8, 2, 6, true));
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < 2; ++level) {
      ID3D11RenderTargetView* view = Graphics_D3D11_TileTargetView(&graph.orig, &graph.tile, face, level);
      ASSERT_NE(view, nullptr) << face << " " << level;
      // Every face and level gets its own colour: red is 10, 50, 90 up to 210 by face, and green
      // is 255 on level 0 and 0 on level 1. All views are cleared before the first reading, so two
      // views of the same place would leave one of the colours missing.
      const FLOAT colour[4] = {(face * 40 + 10) / 255.0f, level == 0 ? 1.0f : 0.0f, 0, 1};
      D3D11Api.context->ClearRenderTargetView(view, colour);
    }
  }
  // Face 6 and level 2 are the first values past the end; they give null and not a neighbour's
  // view.
  EXPECT_EQ(Graphics_D3D11_TileTargetView(&graph.orig, &graph.tile, 6, 0), nullptr);
  EXPECT_EQ(Graphics_D3D11_TileTargetView(&graph.orig, &graph.tile, 0, 2), nullptr);
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < 2; ++level) {
      const UINT side = level == 0 ? 8 : 4;
      // Direct3D numbers subresources level first, then face: with two levels, face 3 level 1 is 3
      // * 2 + 1 = 7.
      const std::vector<uint8_t> texels = vdtest::ReadGraphSubresource(graph.Texture(), face * 2 + level, side, side);
      ASSERT_EQ(texels.size(), side * side * 4u);
      // Blue, green, red, alpha bytes.
      EXPECT_EQ(texels[2], face * 40 + 10) << face << " " << level;
      EXPECT_EQ(texels[1], level == 0 ? 255 : 0) << face << " " << level;
      // Red of the last texel, two bytes from the end; with the first texel it shows that the
      // clear reached across the level.
      EXPECT_EQ(texels[texels.size() - 2], face * 40 + 10) << face << " " << level;
    }
  }
}

TEST_F(D3D11TextureFormatDevice, TheDrawScreenIsTheFaceAndLevelSlotZeroNames) {
  ASSERT_FALSE(HasFailure());
  KindGraph graph;
  ASSERT_TRUE(graph.Make(0, 8, 2, 6, true));
  graph.entry.header.handle = 0x1234;
  // Ties the slot to the graph by its handle and names face 3, level 1 as the place to draw.
  GraphicsState.draw.slots[0] = {0x1234, 3, 1};
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(&graph.entry, nullptr), 0);
  // The draw area is that of level 1, 4 x 4, and not the 8 x 8 of the texture. It is written to
  // the state by hand here, as whole numbers and as floats, so settingsChanged is set by hand too.
  ASSERT_EQ(Graphics_D3D11_SetAreaTransform({0, 0, 4, 4}), 0);
  GraphicsState.draw.drawArea = {0, 0, 4, 4};
  for (int i = 0; i < 4; ++i) GraphicsState.draw.drawAreaF[i] = i < 2 ? 0.0f : 4.0f;
  GraphicsState.settingsChanged = 1;
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(1, 1, 3, 3, 0xFFFFFF), 0);
  // The rectangle waits in the vertex batch until it is flushed; reading the texture earlier would
  // miss it.
  Graphics_D3D11_FlushVertexBatch(0);
  const std::vector<uint8_t> drawn = vdtest::ReadSubresource(graph.Texture(), 3 * 2 + 1, 4, 4);
  ASSERT_EQ(drawn.size(), 64u);
  // The right and bottom edges are exclusive, so the rectangle covers texels 1 and 2 each way. One
  // byte of each of its two diagonal corners is checked, and texel (0, 0) must have stayed empty.
  EXPECT_EQ(drawn[(1 * 4 + 1) * 4], 255);
  EXPECT_EQ(drawn[(2 * 4 + 2) * 4 + 1], 255);
  EXPECT_EQ(drawn[0], 0);
  // Face 0 level 0, then the same face at the other level, then the neighbouring face at the same
  // level: the places a mistake in either number would reach.
  for (int other : {0, 3 * 2, 2 * 2 + 1}) {
    const UINT side = other % 2 == 0 ? 8 : 4;
    const std::vector<uint8_t> untouched = vdtest::ReadSubresource(graph.Texture(), other, side, side);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0), static_cast<long>(untouched.size())) << other;
  }
  // The state is shared with other tests. The slot and the draw screen are cleared while the graph
  // still lives, so neither refers to its texture once the destructor has released it.
  GraphicsState.draw.slots[0] = {0, 0, 0};
  Graphics_D3D11_SetDrawScreen(nullptr, nullptr);
}

// Direct3D wants a depth view of the same size as the target bound with it, so each level needs
// its own: level 1 of this 16 x 16 texture is drawn at 8 x 8. Both views of a level are therefore
// checked for the same mip slice.
TEST_F(D3D11TextureFormatDevice, MipTargetsWithTheirOwnDepthHaveADepthViewPerLevel) {
  ASSERT_FALSE(HasFailure());
  KindGraph graph;
  ASSERT_TRUE(graph.Make(0, 16, 3, 1, true, true));
  for (int level = 0; level < 3; ++level) {
    ID3D11DepthStencilView* depth = Graphics_D3D11_TileDepthView(&graph.orig, &graph.tile, level);
    ASSERT_NE(depth, nullptr) << level;
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(desc.Texture2D.MipSlice, static_cast<UINT>(level));
    ID3D11RenderTargetView* target = Graphics_D3D11_TileTargetView(&graph.orig, &graph.tile, 0, level);
    ASSERT_NE(target, nullptr);
    D3D11_RENDER_TARGET_VIEW_DESC targetDesc{};
    target->GetDesc(&targetDesc);
    EXPECT_EQ(targetDesc.Texture2D.MipSlice, static_cast<UINT>(level));
  }
  EXPECT_EQ(Graphics_D3D11_TileDepthView(&graph.orig, &graph.tile, 3), nullptr);
  // The tile's depthView is the very view of level 0, not a second one made for it.
  EXPECT_EQ(D3D11Tile(&graph.tile)->depthView, Graphics_D3D11_TileDepthView(&graph.orig, &graph.tile, 0));
}

}  // namespace
