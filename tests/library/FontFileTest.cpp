// Fonts from font data images made by a small generator here: both versions, packed glyphs,
// repeated codes, kerning, the image glyphs, and a table of damaged images that must fail.
#include <fstream>
#include <functional>
#include <iterator>

#include <windows.h>
#include <psapi.h>

#include "FontTestSupport.h"
#include "HostileFixtures.h"
#include "LogCapture.h"
#include "VdArchiveDecoder.h"
#include "VdGraphicsMake.h"
#include "VdLog.h"
#include "../../tools/archive-tool/ArchiveWriter.h"

namespace VD_UNITY_ID {

using namespace fonttest;
using Bytes = std::vector<uint8_t>;

// Builds font data images in memory, loads them through the font library and checks glyph cells,
// text widths, metrics and refusals. A test fills FontImageContents; Build turns it into a plain
// 24-byte prefix, an LZ-packed header with glyph and kerning records, and the bitmap data behind
// it. Load passes the image to the library, and the test reads the font back through its handle or
// record. The damage tests change an image between Build and Load, so the offsets they patch must
// match the layout Build writes.
struct FileGlyph {
  uint32_t code;
  int16_t x, y, advance;
  uint16_t width, height;
  uint32_t pitch;
  Bytes bits;
  bool packed = false;
  Bytes prepacked;  // an LZ block made by hand, stored in place of packing bits
};

struct FontImageContents {
  int version = 1;
  int format = 0;  // 0 one bit, 1 four bits, 2 eight bits
  std::vector<FileGlyph> glyphs;
  std::vector<KerningPair> pairs;
  uint16_t size = 8, height = 10, cell = 8;
};

// Writes a value at its own byte width, growing the buffer with zeros when it is too short.
// Without an explicit T the width follows the argument, so a plain int meant for a two-byte field
// would also overwrite the next one.
template <typename T>
void Put(Bytes& b, size_t at, T v) {
  if (b.size() < at + sizeof(T)) b.resize(at + sizeof(T));
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// The image and, for the damage table, the offsets of its fields.
struct Built {
  Bytes image;
  // Length of the unpacked header, counting the 24 prefix bytes and after any version 0 cut. With
  // two glyphs and one pair in version 1 it is 412 + 2 * 32 + 16 = 492.
  size_t headerSize = 0;
};

// Fills the header at version 1 offsets, appends 32 bytes per glyph and then 16 per kerning pair,
// and collects the bitmaps separately. The header is packed before the prefix is written, because
// the data offset there depends on the packed size.
Built Build(const FontImageContents& s) {
  // The unpacked header as it lies behind the plain prefix (offsets from the image start).
  Bytes header(412, 0);
  const char16_t face[] = u"Generated";
  std::memcpy(header.data() + 24, face, sizeof(face));
  Put<uint16_t>(header, 280, 6);
  Put<uint16_t>(header, 282, s.size);
  Put<uint16_t>(header, 284, s.height);
  Put<uint16_t>(header, 290, s.cell);
  Put<uint16_t>(header, 294, 0xFFFF);
  Put<uint32_t>(header, 300, static_cast<uint32_t>(s.pairs.size()));
  header[344] = static_cast<uint8_t>(s.format);
  Bytes data;
  uint32_t decode = 0;
  uint32_t extended = 0;
  for (const FileGlyph& g : s.glyphs) {
    const size_t at = header.size();
    header.resize(at + 32);
    Put(header, at, g.code);
    header[at + 4] = g.packed ? 1 : 0;
    Put(header, at + 6, g.x);
    Put(header, at + 8, g.y);
    Put(header, at + 10, g.advance);
    Put(header, at + 12, g.width);
    Put(header, at + 14, g.height);
    // The offset counts from the start of the bitmap data, not of the image, and must be taken
    // before this glyph's own bytes are appended.
    Put<uint32_t>(header, at + 16, static_cast<uint32_t>(data.size()));
    Put(header, at + 20, g.pitch);
    uint32_t unpacked = static_cast<uint32_t>(g.bits.size());
    // The first four bytes of an LZ block hold its unpacked size; a glyph with a ready-made block
    // may leave its bits empty, so the size has to come from there.
    if (!g.prepacked.empty()) std::memcpy(&unpacked, g.prepacked.data(), 4);
    const Bytes stored = !g.prepacked.empty() ? g.prepacked
                         : g.packed           ? archive_writer::EncodeLz(g.bits.data(), g.bits.size())
                                              : g.bits;
    // The decode buffer takes the largest unpacked size among the packed glyphs, not their sum:
    // sizes of 4 and 2 give 4. It stays 0 when no glyph is packed.
    if (g.packed) decode = std::max(decode, unpacked);
    data.insert(data.end(), stored.begin(), stored.end());
    extended += g.code >= 0x10000;
  }
  for (const KerningPair& p : s.pairs) {
    const size_t at = header.size();
    header.resize(at + 16);
    Put(header, at, p.first);
    Put(header, at + 4, p.second);
    Put(header, at + 8, p.amount);
  }
  // Version 0 lacks the 44 bytes from 300 to 343, so the format byte moves from 344 to 300 and the
  // first glyph record from 412 to 368. The cut has to follow the writes above, which use version
  // 1 offsets. The pair count goes with it, though the pair records stay.
  if (s.version == 0) header.erase(header.begin() + 300, header.begin() + 344);
  const Bytes packed = archive_writer::EncodeLz(header.data() + 24, header.size() - 24);
  Built out;
  out.headerSize = header.size();
  Bytes& image = out.image;
  image.assign(24, 0);
  std::memcpy(image.data(), "FNTF", 4);
  Put<uint16_t>(image, 4, static_cast<uint16_t>(s.version));
  Put<uint32_t>(image, 8, static_cast<uint32_t>(24 + packed.size()));
  Put<uint32_t>(image, 12, decode);
  Put<uint32_t>(image, 16, static_cast<uint32_t>(s.glyphs.size()));
  Put<uint32_t>(image, 20, extended);
  image.insert(image.end(), packed.begin(), packed.end());
  image.insert(image.end(), data.begin(), data.end());
  return out;
}

// A 5 x 4 one-bit glyph: rows of 0b10001, 0b01010, 0b00100, 0b11111.
FileGlyph OneBitGlyph(uint32_t code, bool packed = false) {
  return {code, 1, 2, 7, 5, 4, 1, {0x88, 0x50, 0x20, 0xF8}, packed};
}
const std::vector<int> kOneBitLevels = {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1};

class FontFile : public FontFixture {
 protected:
  // Returns the font handle, or -1 when the image is refused. The bytes are copied into the
  // fixture, so they outlive the call and the caller's Built until the next Load replaces them.
  int Load(const Built& built, int edge = 0) {
    image_ = built.image;
    FontCreateParams params;
    Font_FillCreateParams(&params);
    return Font_CreateFromFontFileImage(&params, image_.data(), static_cast<int>(image_.size()), edge, -1, 0);
  }
  Bytes image_;
};

TEST_F(FontFile, OneBitGlyphsKerningAndMetricsComeFromTheImage) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A'), OneBitGlyph('B')};
  contents.glyphs[1].advance = 9;
  contents.pairs = {{'A', 'B', -2, 0}, {'A', 'C', 5, 0}};
  const int handle = Load(Build(contents));
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  EXPECT_EQ(font->type, 0u);
  EXPECT_EQ(font->metrics.size, 8);
  EXPECT_EQ(std::wstring(font->faceName), L"Generated");
  const GlyphCacheEntry* a = Font_FindGlyph(font, 'A', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->xOffset, 1);
  EXPECT_EQ(a->yOffset, 2);
  EXPECT_EQ(a->advance, 7);
  EXPECT_EQ(CellLevels(font, a), kOneBitLevels);
  EXPECT_EQ(Font_GetTextWidthW(L"AB", 0, -1, handle, 0), 7 + 9 - 2);
  // A pair applies in its own order only, so BA is the plain sum, 16, where AB gives 14.
  EXPECT_EQ(Font_GetTextWidthW(L"BA", 0, -1, handle, 0), 9 + 7);
  EXPECT_EQ(Font_FindGlyph(font, 'Z', 0, nullptr, nullptr, nullptr, 0, 0), nullptr);
  Font_SetSpacing(3, handle);
  EXPECT_EQ(Font_GetTextWidthW(L"AZ", 0, -1, handle, 0), 7 + 3 + 3) << "a missing character advances by the spacing";
}

// An LZ block of `size` bytes: one ink byte, then zeros copied from one byte back in runs of
// the longest length the format has. The encoder of the tests would need gigabytes of chains
// for a block of this size.
Bytes LzInkThenZeros(uint32_t size) {
  constexpr uint8_t kKey = 1;
  Bytes out(9, 0);
  // Behind the 9-byte block header (unpacked size, block size, key) come two literals: the ink
  // byte and the first zero, which the runs copy. The size must be at least 2, or the subtraction
  // below wraps.
  out.push_back(0xFF);
  out.push_back(0x00);
  uint64_t left = size - 2;
  while (left >= 4) {
    // A run covers 4 to 8195 bytes and is stored as its length less 4, in 13 bits. The low 5 go
    // into bits 3 to 7 of the control byte; bit 2 announces a second byte with the upper 8. A full
    // run stores 8191: control 31 << 3 | 4 = 252, second byte 255.
    const uint64_t length = std::min<uint64_t>(left, 8191 + 4) - 4;
    unsigned c = static_cast<unsigned>((length & 31) << 3);
    if (length >= 32) c |= 4;
    out.push_back(kKey);
    // Control values from the key upwards are stored one higher, so the byte after a key is never
    // the key itself: 252 becomes 253, while 0 stays 0.
    out.push_back(static_cast<uint8_t>(c < kKey ? c : c + 1));
    if (length >= 32) out.push_back(static_cast<uint8_t>(length >> 5));
    out.push_back(0);  // distance 0: one byte back
    left -= length + 4;
  }
  for (; left > 0; --left) out.push_back(0);
  Put<uint32_t>(out, 0, size);
  Put<uint32_t>(out, 4, static_cast<uint32_t>(out.size()));
  out[8] = kKey;
  return out;
}

TEST_F(FontFile, AGlyphWhoseBitmapUnpacksPast64MiBLoads) {
  // 8,200 x 8,200 eight-bit pixels: 67,240,000 bytes of decode buffer, held by 33 KB of data.
  constexpr uint16_t kSide = 8200;
  FontImageContents contents;
  contents.format = 2;
  FileGlyph big{'A', 0, 0, 11, kSide, kSide, kSide, {}, true};
  // 8,205 full runs of 4 bytes each cover 67,239,975 of the 67,239,998 bytes behind the two
  // literals, and a short run covers the last 23, so the block ends at 32,834 bytes.
  big.prepacked = LzInkThenZeros(uint32_t{kSide} * kSide);
  contents.glyphs = {big, OneBitGlyph('B')};
  contents.glyphs[1] = {'B', 0, 0, 5, 1, 1, 1, {0x80}, false};
  const Built built = Build(contents);
  uint32_t decode;
  std::memcpy(&decode, built.image.data() + 12, 4);
  ASSERT_GT(decode, 64u << 20);
  const int handle = Load(built);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Font_GetTextWidthW(L"AB", 0, -1, handle, 0), 11 + 5);
  const GlyphCacheEntry* a = Font_FindGlyph(Font_GetRecord(handle), 'A', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->advance, 11);
}

TEST_F(FontFile, VersionZeroHasNoKerningAndReadsTheFormatAfterTheInsertion) {
  FontImageContents contents;
  contents.version = 0;
  contents.format = 2;
  for (uint32_t code = 'a'; code < 'a' + 10; ++code)
    contents.glyphs.push_back({code, 0, 0, 3, 2, 2, 2, {0, 64, 128, 255}});
  // The pair record is in the image, but version 0 has no count for it, so the width of "ab" must
  // stay 3 + 3.
  contents.pairs = {{'a', 'b', -1, 0}};
  const int handle = Load(Build(contents));
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  EXPECT_EQ(font->metrics.kerningPairCount, 0u);
  EXPECT_EQ(font->kerning, nullptr);
  EXPECT_EQ(font->type, 34u) << "eight-bit bitmaps";
  EXPECT_EQ(Font_GetTextWidthW(L"ab", 0, -1, handle, 0), 6);
  const GlyphCacheEntry* g = Font_FindGlyph(font, 'j', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(g, nullptr);
  // 256 levels through the 17-level table, stored less one.
  EXPECT_EQ(CellLevels(font, g), (std::vector<int>{0, 64 * 16 / 255 - 1, 128 * 16 / 255 - 1, 15}));
}

TEST_F(FontFile, PackedRepeatedExtendedAndFourBitGlyphs) {
  FontImageContents contents;
  contents.format = 1;
  // One row of 3 four-bit pixels, high nibble first: 0x1F 0x00 is 1, 15, 0, and the record after
  // it is 0, 15, 8. If the first one won, the levels would be 1, 15, 0.
  contents.glyphs = {{'x', 0, 0, 4, 3, 1, 2, {0x1F, 0x00}},
                 {'x', 0, 0, 4, 3, 1, 2, {0x0F, 0x80}},  // the later record wins
                 {'y', 0, 0, 4, 3, 1, 2, {0xF0, 0x10}, true},
                 {0x20000, 0, 0, 5, 1, 1, 1, {0x80}}};
  const int handle = Load(Build(contents));
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  EXPECT_EQ(font->type, 18u);
  auto levels = [&](uint32_t code) {
    const GlyphCacheEntry* g = Font_FindGlyph(font, code, 0, nullptr, nullptr, nullptr, 0, 0);
    // A missing glyph gives a single -1, which matches no expected cell, so the comparison fails
    // instead of a null pointer being read.
    return g ? CellLevels(font, g) : std::vector<int>{-1};
  };
  // Nibbles through the 16-to-17 table (1 gives 2, 15 gives 16), stored less one.
  EXPECT_EQ(levels('x'), (std::vector<int>{0, 15, 8}));
  EXPECT_EQ(levels('y'), (std::vector<int>{15, 0, 1}));
  EXPECT_EQ(levels(0x20000), (std::vector<int>{8}));
  EXPECT_EQ(font->extendedCount, 1);
  EXPECT_EQ(Font_GetTextWidthW(L"xy\U00020000", 0, -1, handle, 0), 13);
}

TEST_F(FontFile, AnEdgeSizeMakesAnEdgeFont) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A')};
  const int handle = Load(Build(contents), 1);
  FontRecord* font = Font_GetRecord(handle);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->type, 1u);
  const GlyphCacheEntry* a = Font_FindGlyph(font, 'A', 0, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(a->width, 7);
  EXPECT_EQ(a->advance, 9);
  // Here a cell holds 0 for blank, 1 for ink and 2 for edge. The glyph's top left ink pixel moves
  // to (1, 1), so the plus around it reaches (1, 0) but not (0, 0).
  EXPECT_EQ(CellLevels(font, a)[0], 0) << "the corner is outside the plus-shaped edge";
  EXPECT_EQ(CellLevels(font, a)[1], 2);
}

TEST_F(FontFile, ImageGlyphsAreAtMost256AndReplacedInPlace) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A')};
  const int handle = Load(Build(contents));
  const int graph = Gfx_MakeScreenGraph(6, 10, 0);
  ASSERT_GE(graph, 0);
  for (int i = 0; i < 256; ++i) {
    const wchar_t code[2] = {static_cast<wchar_t>(0x100 + i), 0};
    ASSERT_EQ(Font_AddGraphGlyphW(handle, code, graph, 0, 0, 6), 0) << i;
  }
  EXPECT_EQ(Font_AddGraphGlyphW(handle, L"Q", graph, 0, 0, 6), -1);
  // 0x100 is already in the full list, so its entry is overwritten and the count stays 256; the
  // new advance of 11 shows in the width below. The escape ends at the x, which is no hexadecimal
  // digit.
  EXPECT_EQ(Font_AddGraphGlyphW(handle, L"\x100xyz", graph, 1, 2, 11), 0) << "only the first character counts";
  FontRecord* font = Font_GetRecord(handle);
  EXPECT_EQ(font->imageGlyphCount, 256);
  EXPECT_EQ(Font_GetTextWidthW(L"\x100\x101", 0, -1, handle, 0), 11 + 6);
  EXPECT_EQ(Font_AddGraphGlyph(handle, "A", graph, 0, 0, 20), -1) << "the list is still full";
}

TEST_F(FontFile, TheHandleDumpNamesTheFileFaceAndMetrics) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A')};
  const int handle = Load(Build(contents));
  vdtest::LogCapture capture;
  ASSERT_EQ(Font_DumpHandle(FindHandleEntry(handle)), 0);
  const std::string log = capture.Text();
  char expected[200];
  std::snprintf(expected, sizeof(expected),
                "Handle:0x%08x IsFontFile:true  FontName:Generated FontType:RE_ZUZEVOVI_NORMAL Size:8 Thickness:6 "
                "Height:10",
                handle);
  EXPECT_NE(log.find(expected), std::string::npos) << expected;
}

// The glyph cache evens the font's height out and, with an edge, grows it by the edge on both
// sides: lines advance by that height; the handle dump still names the file's own height.
TEST_F(FontFile, TheCacheEvensTheHeightAndGrowsItByTheEdge) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A')};
  contents.height = 9;
  for (const int edge : {0, 1, 2}) {
    SCOPED_TRACE(edge);
    const int handle = Load(Build(contents), edge);
    ASSERT_GE(handle, 0);
    // Adding 1 and clearing the lowest bit rounds up to even: 9 gives 10, edge 1 makes 11 and
    // gives 12, edge 2 makes 13 and gives 14.
    const int expected = ((9 + 2 * edge) + 1) & ~1;
    EXPECT_EQ(Font_GetRecord(handle)->metrics.height, expected);
    int width = 0, height = 0, lines = 0;
    Font_GetTextSizeW(L"A\nA", -1, handle, 0, &width, &height, &lines);
    EXPECT_EQ(height, 2 * expected);
    vdtest::LogCapture capture;
    Font_DumpHandle(FindHandleEntry(handle));
    EXPECT_NE(capture.Text().find("Height:9"), std::string::npos) << capture.Text();
  }
}

// A glyph larger than its cell is cut to the cell: written whole it would run into the cell after
// its own. The ring of three cells is walked so that the large glyph lands just before another.
TEST_F(FontFile, AGlyphLargerThanItsCellIsCutToTheCell) {
  FontImageContents contents;
  const FileGlyph big{'W', 0, 0, 13, 12, 15, 2, Bytes(2 * 15, 0xFF)};
  contents.glyphs = {OneBitGlyph('A'), OneBitGlyph('B'), OneBitGlyph('C'), big};
  // This setting lies outside the font and takes effect when the font is made. It goes back to 0
  // right after the load, before an assertion can leave the test, or fonts made later would get
  // three-cell caches too.
  Font_SetCacheGlyphCount(3);
  const int handle = Load(Build(contents));
  Font_SetCacheGlyphCount(0);
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  ASSERT_FALSE(font->textureCache);
  ASSERT_EQ(font->capacity, 3);
  const int cell = font->metrics.cellSize;
  ASSERT_LT(cell, 15);
  auto find = [&](uint32_t code) { return Font_FindGlyph(font, code, 0, nullptr, nullptr, nullptr, 0, 0); };
  // W in cell 0, A in 1, B in 2; C takes cell 0, so W comes back in cell 1, just before B.
  for (const uint32_t code : {'W', 'A', 'B', 'C', 'W'}) ASSERT_NE(find(code), nullptr) << code;
  const GlyphCacheEntry* w = find('W');
  EXPECT_EQ(w->slot, 1);
  EXPECT_LE(w->width, cell);
  EXPECT_LE(w->height, cell);
  EXPECT_EQ(w->advance, 13);
  // B must still be in its cell from the walk above. Were it rendered again here, the fresh pixels
  // would hide whatever the second W had written over it.
  const GlyphCacheEntry* b = find('B');
  EXPECT_EQ(b->slot, 2);
  EXPECT_EQ(CellLevels(font, b), kOneBitLevels) << "the cell after the large glyph's is untouched";
}

// Damage applied to a sound image; each must make the creation fail.
struct Damage {
  const char* name;
  std::function<void(Built&)> apply;
};

TEST_F(FontFile, DamagedImagesFail) {
  FontImageContents contents;
  contents.glyphs = {OneBitGlyph('A'), OneBitGlyph('B', true)};
  contents.pairs = {{'A', 'B', -2, 0}};
  const size_t recordA = 412, recordB = 444;
  // Four bytes are written whatever the field, so a two-byte field takes its neighbour along: at
  // recordA + 12 the value 40 | 4 << 16 sets the width to 40 and keeps the height at 4. A failed
  // assertion leaves only the lambda; the image then stays undamaged, loads, and fails the
  // expected refusal.
  auto header = [](Built& b, size_t at, uint32_t v) {
    // Rebuild the packed header with one field changed.
    Bytes raw(b.headerSize - 24);
    ASSERT_EQ(DecodeLzBlock(b.image.data() + 24, raw.data(), b.image.size() - 24, raw.size()),
              static_cast<int64_t>(raw.size()));
    std::memcpy(raw.data() + at - 24, &v, 4);
    const Bytes packed = archive_writer::EncodeLz(raw.data(), raw.size());
    uint32_t dataOffset;
    std::memcpy(&dataOffset, b.image.data() + 8, 4);
    // The bitmap data is saved before the image is cut to its prefix, then put back behind a
    // header whose packed size may differ. Glyph offsets count from the data start, so they stay
    // right.
    Bytes data(b.image.begin() + dataOffset, b.image.end());
    b.image.resize(24);
    Put<uint32_t>(b.image, 8, static_cast<uint32_t>(24 + packed.size()));
    b.image.insert(b.image.end(), packed.begin(), packed.end());
    b.image.insert(b.image.end(), data.begin(), data.end());
  };
  // The values overstep by small sums: 40 glyph records need 1,280 bytes where the whole header
  // has 492; 1,000 pairs need 16,000; a row of 40 one-bit pixels needs 5 bytes against a pitch of
  // 1; the packed B unpacks to 4 bytes against a decode buffer of 2; code 0x10041 is extended
  // while the prefix counts none.
  const std::vector<Damage> damages = {
      {"too short", [](Built& b) { b.image.resize(20); }},
      {"wrong magic", [](Built& b) { b.image[0] = 'X'; }},
      {"version 2", [](Built& b) { Put<uint16_t>(b.image, 4, 2); }},
      {"more glyphs than the header holds", [](Built& b) { Put<uint32_t>(b.image, 16, 40); }},
      {"data offset past the end", [](Built& b) { Put<uint32_t>(b.image, 8, 0x7FFFFFF0); }},
      {"header block cut", [](Built& b) { b.image.resize(30); }},
      {"kerning pairs past the header", [&](Built& b) { header(b, 300, 1000); }},
      {"bitmap past the data", [&](Built& b) { header(b, recordA + 16, 5000); }},
      {"pitch times height past the data", [&](Built& b) { header(b, recordA + 20, 0x10000); }},
      {"pitch shorter than a row", [&](Built& b) { header(b, recordA + 12, 40 | 4 << 16); }},
      {"packed bitmap larger than the decode buffer", [](Built& b) { Put<uint32_t>(b.image, 12, 2); }},
      {"extended glyph not counted", [&](Built& b) { header(b, recordB, 0x10041); }},
      {"no cell size", [&](Built& b) { header(b, 290, 0); }},
      // A cell of 65536 wraps the cell size field to 0 (a division by zero); one above 46340
      // wraps cell x cell; either asks for gigabytes of cache.
      {"cell size rounding to 65536", [&](Built& b) { header(b, 290, 65535); }},
      {"cell size whose square wraps", [&](Built& b) { header(b, 290, 46344); }},
      {"height of 65535", [&](Built& b) { header(b, 284, 65535); }},
      {"a header block claiming 256 MiB and holding no codes", [](Built& b) {
         uint32_t dataOffset;
         std::memcpy(&dataOffset, b.image.data() + 8, 4);
         const Bytes data(b.image.begin() + dataOffset, b.image.end());
         b.image.resize(24);
         // Claims 0x0FFFFE00 unpacked bytes, 512 short of 256 MiB, in a block of 9 bytes that is
         // nothing but its own header. The data offset below is therefore 24 + 9.
         const uint8_t empty[9] = {0x00, 0xFE, 0xFF, 0x0F, 9, 0, 0, 0, 1};
         b.image.insert(b.image.end(), empty, empty + 9);
         Put<uint32_t>(b.image, 8, 33);
         b.image.insert(b.image.end(), data.begin(), data.end());
       }},
      {"a decode buffer no glyph data could fill", [](Built& b) { Put<uint32_t>(b.image, 12, 0x3FFFFFF); }},
  };
  Built good = Build(contents);
  // The undamaged image has to load, or the refusals below would prove nothing about the damage.
  // The live count is read anew for each entry, so this font does not disturb the comparison.
  ASSERT_GE(Load(good), 0);
  for (const Damage& d : damages) {
    Built bad = Build(contents);
    d.apply(bad);
    const int before = HandleTables[HandleType_Font].liveCount;
    EXPECT_EQ(Load(bad), -1) << d.name;
    EXPECT_EQ(HandleTables[HandleType_Font].liveCount, before) << d.name << ": the handle is deleted";
  }
}

// Font data files found by fuzzing: each is refused, without a crash and without taking the
// memory its header claims.
TEST_F(FontFile, FuzzedFontFilesAreRefusedWithinTheirSize) {
  struct Case {
    const char* name;
    const uint8_t* data;
    size_t size;
  };
  const Case cases[] = {
      {"cell 46344", hostile::kFontCell46344, sizeof(hostile::kFontCell46344)},
      {"cell 65535", hostile::kFontCell65535, sizeof(hostile::kFontCell65535)},
      {"header of 256 MiB", hostile::kFontHeader256MiB, sizeof(hostile::kFontHeader256MiB)},
      {"division by zero", hostile::kFontDivZero, sizeof(hostile::kFontDivZero)},
      {"height 65535", hostile::kFontHeight65535, sizeof(hostile::kFontHeight65535)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROCESS_MEMORY_COUNTERS before{}, after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before));
    Built built;
    built.image.assign(c.data, c.data + c.size);
    const int live = HandleTables[HandleType_Font].liveCount;
    EXPECT_EQ(Load(built), -1);
    EXPECT_EQ(HandleTables[HandleType_Font].liveCount, live);
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after));
    // Peaks are high marks of the whole process and do not fall, so the difference is how far this
    // load pushed past the greatest use before it. The pagefile figure also counts memory
    // committed but not touched; the working set counts what was in RAM.
    EXPECT_LT(after.PeakPagefileUsage - before.PeakPagefileUsage, SIZE_T{64} << 20);
    EXPECT_LT(after.PeakWorkingSetSize - before.PeakWorkingSetSize, SIZE_T{64} << 20);
  }
}

}  // namespace
