// Code pages and text conversion: reading and writing single characters, the code-page globals,
// ConvertOneChar and ConvertText on every path, with and without room.
#include "VdChar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace VD_UNITY_ID {

using namespace VaDed;
using Bytes = std::vector<uint8_t>;

// Braced ints are cut to their low eight bits, so values above 0x7F need no casts in the tables.
// An empty list gives an empty vector, which the tables use for an empty text or for nothing
// written.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Source bytes followed by four zero bytes, so every code page sees its terminator.
Bytes Terminated(Bytes bytes) {
  // Four zeros make one terminator of the widest unit, four bytes; pages with smaller units simply
  // get more zeros than they need. A source cut off after a lead byte therefore meets a zero as
  // its next byte.
  bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  std::string out;
  // Two digits, a space and the closing zero fill this exactly; a longer format would be cut by
  // snprintf.
  char piece[4];
  for (uint8_t b : bytes) {
    snprintf(piece, sizeof(piece), "%02X ", b);
    out += piece;
  }
  return out;
}

struct ConvertCase {
  const char* name;
  Bytes source;
  // -1 reads up to the terminator; any other value counts code units of the source page, not
  // characters or bytes.
  int sourceCount;
  int from;
  // Room in bytes, whatever the unit size of the target page.
  int destBytes;
  int to;
  Bytes expected;  // the bytes written, terminator included
  // Bytes written with the terminator included, so in each row it equals the size of expected.
  int result;
};

// Holds no state; it gives TEST_P its parameter type, so that each table row runs and is reported
// as a test of its own.
class ConvertTextCases : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTextCases, WritesExpectedBytes) {
  const ConvertCase& c = GetParam();
  const Bytes source = Terminated(c.source);
  // The eight extra 0xCC bytes are a guard zone behind the room that ConvertText is told about;
  // the last loop checks that they are unchanged.
  Bytes dest(static_cast<size_t>(c.destBytes) + 8, 0xCC);
  const int result = ConvertText(source.data(), c.sourceCount, c.from, dest.data(), c.destBytes, c.to);
  EXPECT_EQ(result, c.result);
  // Just the expected bytes are compared, so whatever lies between the terminator and the end of
  // the room is not checked. A row's expected list must stay within destBytes plus the guard, or
  // this range would run past dest.
  const Bytes written(dest.begin(), dest.begin() + static_cast<long>(c.expected.size()));
  EXPECT_EQ(Hex(written), Hex(c.expected));
  // Nothing is written beyond the given size.
  for (size_t i = static_cast<size_t>(c.destBytes); i < dest.size(); ++i) EXPECT_EQ(dest[i], 0xCC) << i;
  // Measuring gives the size the conversion needs when there is room for everything.
  if (c.destBytes >= 64) {
    // Rows with small rooms are left out because their result depends on the room. The size passed
    // here is large rather than 0 because the general path honours it even when the destination is
    // null.
    EXPECT_EQ(ConvertText(source.data(), c.sourceCount, c.from, nullptr, 0x10000, c.to), c.result);
  }
}

// Two room rows show the difference between the paths. With 4 bytes, 0x61, 0x3042, 0x62 to UTF-8
// on the direct path: the second character would need 1 + 3 + 1 = 5 bytes and is skipped, then
// 0x62 fits with 1 + 1 + 1 = 3. The general path meets the same misfit after 0x61 and stops, so
// its 0x62 is lost and the result is 2. In LoneHighSurrogateTakesNextUnit the unit after D800 is
// not checked: 0x41 is added to 0x10000, and F0 90 81 81 is the UTF-8 form of 0x10041.
const ConvertCase kConvertCases[] = {
    // Direct paths.
    {"SjisIdeographicSpaceToUtf16", B({0x81, 0x40}), -1, 932, 64, 1200, B({0x00, 0x30, 0, 0}), 4},
    {"SjisToUtf8", B({0x82, 0xA0, 0x41, 0xB1}), -1, 932, 64, 65001,
     B({0xE3, 0x81, 0x82, 0x41, 0xEF, 0xBD, 0xB1, 0}), 8},
    {"Utf8ToSjis", B({0xE3, 0x81, 0x82, 0x5C, 0xEF, 0xBD, 0xB1}), -1, 65001, 64, 932, B({0x82, 0xA0, 0x5C, 0xB1, 0}), 5},
    {"LoneLowSurrogateToUtf8", B({0x00, 0xDC}), -1, 1200, 64, 65001, B({0xED, 0xB0, 0x80, 0}), 4},
    {"LoneHighSurrogateTakesNextUnit", B({0x00, 0xD8, 0x41, 0x00}), -1, 1200, 64, 65001,
     B({0xF0, 0x90, 0x81, 0x81, 0}), 5},
    {"HighSurrogateBeforeTerminatorEndsText", B({0x61, 0x00, 0x00, 0xD8}), -1, 1200, 64, 65001, B({0x61, 0}), 2},
    {"EmojiToUtf16", B({0xF0, 0x9F, 0x98, 0x80}), -1, 65001, 64, 1200, B({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), 6},
    {"EmojiToUtf16Be", B({0xF0, 0x9F, 0x98, 0x80}), -1, 65001, 64, 1201, B({0xD8, 0x3D, 0xDE, 0x00, 0, 0}), 6},
    {"EmojiLeftOutOfSjis", B({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}), -1, 65001, 64, 932, B({0x41, 0x42, 0}), 3},
    {"Utf32BeToUtf16Le", B({0, 0x01, 0xF6, 0x00, 0, 0, 0, 0x41}), -1, 32767, 64, 1200,
     B({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0, 0, 0}), 8},
    {"Utf16BeToUtf32Le", B({0x30, 0x42}), -1, 1201, 64, 32766, B({0x42, 0x30, 0, 0, 0, 0, 0, 0}), 8},
    {"Utf8ToLatin1KeepsOnlyLowCodes", B({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), -1, 65001, 64, 32765, B({0x41, 0xE9, 0}),
     3},
    {"Utf8BadByteEndsSource", B({0x61, 0x80, 0x62}), -1, 65001, 64, 1200, B({0x61, 0, 0, 0}), 4},
    {"Utf8CutOffLeadEndsSource", B({0x61, 0xE3, 0x81}), -1, 65001, 64, 1200, B({0x61, 0, 0, 0}), 4},
    {"Utf8FiveByteFormToUtf32", B({0xF8, 0x88, 0x80, 0x80, 0x80}), -1, 65001, 64, 32766,
     B({0x00, 0x00, 0x20, 0x00, 0, 0, 0, 0}), 8},
    {"Utf8FiveByteFormLeftOutOfUtf16", B({0xF8, 0x88, 0x80, 0x80, 0x80, 0x41}), -1, 65001, 64, 1200,
     B({0x41, 0, 0, 0}), 4},
    // An undefined Shift-JIS pair becomes code 0, so the text reads as ending there.
    {"SjisUndefinedPairBecomesZero", B({0x85, 0x40, 0x41}), -1, 932, 64, 1200, B({0, 0, 0x41, 0, 0, 0}), 6},
    {"SjisLeadBeforeTerminatorEndsText", B({0x41, 0x82}), -1, 932, 64, 1200, B({0x41, 0, 0, 0}), 4},
    // Room: a character is written only with its terminator; in the direct paths a shorter
    // character after one that did not fit is still written.
    {"DirectPathSkipsWhatDoesNotFit", B({0x61, 0x00, 0x42, 0x30, 0x62, 0x00}), -1, 1200, 4, 65001,
     B({0x61, 0x62, 0}), 3},
    {"DirectPathNoRoomForSurrogatePair", B({0x61, 0xF0, 0x9F, 0x98, 0x80}), -1, 65001, 5, 1200, B({0x61, 0, 0, 0}), 4},
    {"GeneralPathStopsAtFirstMisfit", B({0x61, 0xC4, 0xE3, 0x62}), -1, 936, 4, 65001, B({0x61, 0}), 2},
    {"SameCodePageKeepsRoomForTerminator", B({0x61, 0x62, 0x63}), -1, 65001, 3, 65001, B({0x61, 0x62, 0}), 3},
    {"SameCodePageUtf16", B({0x61, 0, 0x62, 0, 0x63, 0}), -1, 1200, 5, 1200, B({0x61, 0, 0, 0}), 4},
    {"TooSmallForOneUnit", B({0x61}), -1, 65001, 1, 1200, B({}), 0},
    // Source counts are code units of the source; a character begun before the limit is whole.
    {"CountTakesWholeSjisCharacter", B({0x82, 0xA0, 0x82, 0xA2}), 1, 932, 64, 1200, B({0x42, 0x30, 0, 0}), 4},
    {"CountLimitsUtf16Units", B({0x61, 0, 0x62, 0, 0x63, 0}), 2, 1200, 64, 65001, B({0x61, 0x62, 0}), 3},
    {"CountOnGeneralPath", B({0x61, 0x62, 0x63}), 2, 32765, 64, 1200, B({0x61, 0, 0x62, 0, 0, 0}), 6},
    {"CountOnSameCodePage", B({0x61, 0x62, 0x63}), 1, 932, 64, 932, B({0x61, 0}), 2},
    // General paths through the tables.
    {"EuroToWesternEuro", B({0x41, 0xE2, 0x82, 0xAC}), -1, 65001, 64, 32764, B({0x41, 0xA4, 0}), 3},
    {"EuroToWestern", B({0x41, 0xE2, 0x82, 0xAC}), -1, 65001, 64, 1252, B({0x41, 0x80, 0}), 3},
    {"EuroToLatin1LeftOut", B({0x41, 0xE2, 0x82, 0xAC}), -1, 65001, 64, 32765, B({0x41, 0}), 2},
    {"WesternEuroKeepsReplacedLatin1Bytes", B({0xC2, 0xA4, 0xC5, 0xA0}), -1, 65001, 64, 32764, B({0xA4, 0xA6, 0}), 3},
    {"WesternEuroToUtf16", B({0xA4, 0xBE, 0x80}), -1, 32764, 64, 1200, B({0xAC, 0x20, 0x78, 0x01, 0xAC, 0x20, 0, 0}), 8},
    {"WesternToUtf8", B({0x80, 0xE9}), -1, 1252, 64, 65001, B({0xE2, 0x82, 0xAC, 0xC3, 0xA9, 0}), 6},
    {"Latin1ToUtf8", B({0xE9, 0x41}), -1, 32765, 64, 65001, B({0xC3, 0xA9, 0x41, 0}), 4},
    {"Latin1ToSjisKeepsCode", B({0x41, 0xB1}), -1, 32765, 64, 932, B({0x41, 0xB1, 0}), 3},
    {"Utf8ToUhc", B({0xEA, 0xB0, 0x80, 0x41}), -1, 65001, 64, 949, B({0xB0, 0xA1, 0x41, 0}), 4},
    {"Big5ToUtf16", B({0xA4, 0x40, 0x41}), -1, 950, 64, 1200, B({0x00, 0x4E, 0x41, 0, 0, 0}), 6},
    {"GbkToUtf8", B({0xC4, 0xE3, 0x41}), -1, 936, 64, 65001, B({0xE4, 0xBD, 0xA0, 0x41, 0}), 5},
    // ASCII stays ASCII in the double-byte code pages.
    {"AsciiToGbk", B({0x41, 0x5C, 0x7E}), -1, 65001, 64, 936, B({0x41, 0x5C, 0x7E, 0}), 4},
    {"AsciiToUhc", B({0x41, 0x7A}), -1, 65001, 64, 949, B({0x41, 0x7A, 0}), 3},
    {"SjisToGbk", B({0x82, 0xA0, 0x41}), -1, 932, 64, 936, B({0xA4, 0xA2, 0x41, 0}), 4},
    {"GeneralPathToUtf32Be", B({0xA4, 0x40}), -1, 950, 64, 32767, B({0, 0, 0x4E, 0x00, 0, 0, 0, 0}), 8},
};

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Vectors, ConvertTextCases, ::testing::ValuesIn(kConvertCases),
                         [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(ConvertText, UnknownCodePages) {
  const char text[] = "abc";
  char dest[16];
  // An unknown page gives -1 when it stands on both sides, but 0 when only the target is unknown.
  EXPECT_EQ(ConvertText(text, -1, 1234, dest, sizeof(dest), 1234), -1);
  EXPECT_EQ(ConvertText(text, -1, 65001, dest, sizeof(dest), 1234), 0);
  // An unknown source gives an empty, terminated text.
  EXPECT_EQ(ConvertText(text, -1, 1234, dest, sizeof(dest), 65001), 1);
  // The result 1 counts the terminator alone, and this checks that it was really written.
  EXPECT_EQ(dest[0], 0);
}

TEST(ConvertText, MeasuringWithNullDestination) {
  const char utf8[] = "\xE3\x81\x82\xE3\x81\x84";
  // Two characters of two bytes each plus a two-byte terminator make 6. The direct paths ignore
  // the size 0 when there is no destination.
  EXPECT_EQ(ConvertText(utf8, -1, 65001, nullptr, 0, 1200), 6);
  EXPECT_EQ(ConvertText(utf8, -1, 65001, nullptr, 0, 932), 5);
  // The same-page copy also measures without regard to the size: 3 + 3 + 1 = 7.
  EXPECT_EQ(ConvertText(utf8, -1, 65001, nullptr, 0, 65001), 7);
  // The general path measures within the given size only.
  EXPECT_EQ(ConvertText(utf8, -1, 65001, nullptr, 1000, 936), 5);
  // With size 0 not even the terminator fits, so a caller that measures towards such a page must
  // pass a size large enough for the whole result.
  EXPECT_EQ(ConvertText(utf8, -1, 65001, nullptr, 0, 936), 0);
}

// ---- ConvertOneChar -------------------------------------------------------------------------------

struct OneCharCase {
  // A double-byte page takes its two bytes as one number, lead byte high, so 82 A0 is 0x82A0. The
  // Unicode pages take the code point, so 0x1F600 is passed whole even for UTF-16.
  uint32_t code;
  int from;
  int to;
  // 0 stands for a code without a counterpart as well as for an unknown page.
  uint32_t expected;
};

TEST(ConvertOneChar, Vectors) {
  // Some rows do not come back to where they began: 0x20AC and 0xA4 both become 0xA4 in 32764, and
  // 0xA4 from there gives 0x20AC. Between 32765 and 932 the number is kept as it is, but 0x100 is
  // refused because 32765 holds nothing above 0xFF. Equal page numbers return the code untouched
  // even when the page is unknown, where ConvertText reports -1.
  const OneCharCase cases[] = {
      {0x8140, 932, 1200, 0x3000},     {0x3000, 1200, 932, 0x8140},    {0x3000, 65001, 932, 0x8140},
      {0x82A0, 932, 936, 0xA4A2},      {0x20AC, 65001, 32764, 0xA4},   {0xA4, 32764, 1200, 0x20AC},
      {0xA4, 1200, 32764, 0xA4},       {0x20AC, 1200, 1252, 0x80},     {0x80, 1252, 32766, 0x20AC},
      {0x1F600, 1200, 65001, 0x1F600}, {0x1F600, 65001, 932, 0},       {0x1F600, 65001, 32765, 0},
      {0xE9, 65001, 32765, 0xE9},      {0x100, 932, 32765, 0},         {0xB1, 932, 32765, 0xB1},
      {0x1234, 32765, 932, 0x1234},    {0x1234, 32765, 1200, 0x1234},  {0x41, 932, 1234, 0},
      {0x41, 1234, 1200, 0},           {0x12345, 932, 1200, 0},        {0x77, 1234, 1234, 0x77},
      {0x41, 65001, 936, 0x41},        {0x41, 65001, 949, 0x41},       {0x41, 65001, 950, 0x41},
  };
  for (const OneCharCase& c : cases) {
    EXPECT_EQ(ConvertOneChar(c.code, c.from, c.to), c.expected)
        << std::hex << c.code << " from " << std::dec << c.from << " to " << c.to;
  }
}

// ---- Single characters ----------------------------------------------------------------------------

TEST(GetCharByteCount, Vectors) {
  // The length comes from the first unit alone: E3 followed by zeros still counts as 3. The 932
  // rows sit on both sides of the lead ranges 81 to 9F and E0 to FC. The bytes 00 D8 are a high
  // surrogate in 1200, giving 4, but the plain unit 0x00D8 in 1201, giving 2. In UTF-8, a byte
  // that cannot start a character gives -1.
  struct Case {
    int cp;
    Bytes text;
    int expected;
  } cases[] = {
      {932, B({0x81, 0x40}), 2},      {932, B({0x9F, 0x40}), 2},      {932, B({0xE0, 0x40}), 2},
      {932, B({0xFC, 0x40}), 2},      {932, B({0x80}), 1},            {932, B({0xA0}), 1},
      {932, B({0xDF}), 1},            {932, B({0xFD}), 1},            {936, B({0x80}), 2},
      {949, B({0x7F}), 1},            {950, B({0xFF}), 2},            {1252, B({0xFF}), 1},
      {32765, B({0x81}), 1},          {1200, B({0x00, 0xD8}), 4},     {1200, B({0x00, 0xDC}), 2},
      {1201, B({0xD8, 0x00}), 4},     {1201, B({0x00, 0xD8}), 2},     {32767, B({1, 2, 3, 4}), 4},
      {65001, B({0x7F}), 1},          {65001, B({0xC2}), 2},          {65001, B({0xE3}), 3},
      {65001, B({0xF0}), 4},          {65001, B({0xF8}), 5},          {65001, B({0xFC}), 6},
      {65001, B({0x80}), -1},         {65001, B({0xFE}), -1},         {65001, B({0xFF}), -1},
      {1234, B({0x41}), -1},
  };
  for (const Case& c : cases) {
    const Bytes text = Terminated(c.text);
    EXPECT_EQ(GetCharByteCount(c.cp, text.data()), c.expected) << c.cp << " " << Hex(c.text);
  }
}

TEST(DecodeCharCode, Vectors) {
  struct Case {
    int cp;
    Bytes text;
    uint32_t code;
    // Bytes used by the character. A code of 0 is ambiguous by itself: with length 0 nothing could
    // be decoded, otherwise a zero was really read.
    int length;
    // Code units added to the caller's counter. The terminator has a length but adds 0 here, while
    // the overlong zero adds its 2 units.
    int units;
  } cases[] = {
      {932, B({0x82, 0xA0}), 0x82A0, 2, 2},
      {932, B({0x41}), 0x41, 1, 1},
      {932, B({}), 0, 1, 0},
      {932, B({0x82}), 0, 0, 0},
      {949, B({0xB0, 0xA1}), 0xB0A1, 2, 2},
      {65001, B({0xE3, 0x81, 0x82}), 0x3042, 3, 3},
      {65001, B({0xC0, 0x80}), 0, 2, 2},  // an overlong zero is accepted
      {65001, B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 0x7FFFFFFF, 6, 6},
      // The following bytes are not checked: 41 and 42 give their low six bits like 81 and 82.
      {65001, B({0xE3, 0x41, 0x42}), 0x3042, 3, 3},
      {65001, B({0x80}), 0, 0, 0},
      {65001, B({}), 0, 1, 0},
      {1200, B({0x3D, 0xD8, 0x00, 0xDE}), 0x1F600, 4, 2},
      {1201, B({0xD8, 0x3D, 0xDE, 0x00}), 0x1F600, 4, 2},
      {1200, B({}), 0, 2, 0},
      {32766, B({0x00, 0xF6, 0x01, 0x00}), 0x1F600, 4, 1},
      {32767, B({}), 0, 4, 0},
      {1234, B({0x41}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes text = Terminated(c.text);
    // No row expects -7, so a length that the call leaves unset shows up.
    int length = -7;
    // Starting from 10 rather than 0 proves that the call adds to the counter instead of
    // overwriting it.
    int counter = 10;
    EXPECT_EQ(DecodeCharCodeCounted(text.data(), c.cp, &length, &counter), c.code) << c.cp << " " << Hex(c.text);
    EXPECT_EQ(length, c.length) << c.cp << " " << Hex(c.text);
    EXPECT_EQ(counter, 10 + c.units) << c.cp << " " << Hex(c.text);
    // The length pointer may be null, and the code must not change because of it.
    EXPECT_EQ(DecodeCharCodeAt(text.data(), c.cp, nullptr), c.code);
  }
}

TEST(EncodeCharCode, Vectors) {
  // The code's fit to the page is barely checked: 0x1234 is written to 949 as 12 34 although 12 is
  // no lead byte, and 0x1E9 in 1252 loses its high bits and becomes E9. For 0x1F600 in UTF-16,
  // 0xF600 is left after taking off 0x10000; its upper bits 0x3D give D83D and its low ten bits
  // 0x200 give DE00. The UTF-8 rows are the largest codes of each length from one to six bytes.
  struct Case {
    uint32_t code;
    int cp;
    Bytes expected;  // empty: the code cannot be encoded
  } cases[] = {
      {0x41, 932, B({0x41})},
      {0x82A0, 932, B({0x82, 0xA0})},
      {0x1234, 949, B({0x12, 0x34})},
      {0x1E9, 1252, B({0xE9})},
      {0xD800, 1200, B({0x00, 0xD8})},
      {0x1F600, 1200, B({0x3D, 0xD8, 0x00, 0xDE})},
      {0x1F600, 1201, B({0xD8, 0x3D, 0xDE, 0x00})},
      {0x110000, 1200, B({})},
      {0x12345678, 32766, B({0x78, 0x56, 0x34, 0x12})},
      {0x12345678, 32767, B({0x12, 0x34, 0x56, 0x78})},
      {0x7F, 65001, B({0x7F})},
      {0x7FF, 65001, B({0xDF, 0xBF})},
      {0xFFFF, 65001, B({0xEF, 0xBF, 0xBF})},
      {0x1FFFFF, 65001, B({0xF7, 0xBF, 0xBF, 0xBF})},
      {0x3FFFFFF, 65001, B({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x7FFFFFFF, 65001, B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x80000000, 65001, B({})},
      {0x41, 1234, B({})},
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    const int n = EncodeCharCode(c.code, c.cp, out, 8);
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << std::hex << c.code << " " << std::dec << c.cp;
    EXPECT_EQ(Hex(Bytes(out, out + n)), Hex(c.expected));
    // A null buffer measures: the same length comes back with nothing stored.
    EXPECT_EQ(EncodeCharCode(c.code, c.cp, nullptr, 8), n);
    EXPECT_EQ(EncodeCharCodeUnbounded(c.code, c.cp, out), n);
    if (n > 0) {
      // One byte short of the room it needs: nothing is written.
      uint8_t small[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
      EXPECT_EQ(EncodeCharCode(c.code, c.cp, small, n - 1), 0);
      EXPECT_EQ(small[0], 0xCC);
      // Measuring one character still honours the room, unlike ConvertText on its direct paths.
      EXPECT_EQ(EncodeCharCode(c.code, c.cp, nullptr, n - 1), 0);
    }
  }
}

TEST(CharPointerAt, IndexUpToTheTerminator) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it. The characters start at offsets 0, 1 and 4, with the terminator at 5.
  const char text[] = "a\xE3\x81\x82" "b";
  EXPECT_EQ(CharPointerAt(text, 65001, 0), text);
  EXPECT_EQ(CharPointerAt(text, 65001, 1), text + 1);
  EXPECT_EQ(CharPointerAt(text, 65001, 2), text + 4);
  // An index equal to the character count is valid and gives the terminator; one more gives null.
  EXPECT_EQ(CharPointerAt(text, 65001, 3), text + 5);
  EXPECT_EQ(CharPointerAt(text, 65001, 4), nullptr);
  EXPECT_EQ(CodePageCharCount(text, 65001), 3);
  const char broken[] = "a\x80z";
  EXPECT_EQ(CharPointerAt(broken, 65001, 1), broken + 1) << "only the characters before the index are decoded";
  // Reaching index 2 means stepping over 0x80, which starts no character, so the walk fails.
  EXPECT_EQ(CharPointerAt(broken, 65001, 2), nullptr);
  // Counting ends at the undecodable byte without reporting an error, so the z behind it is not
  // counted.
  EXPECT_EQ(CodePageCharCount(broken, 65001), 1);
  const char16_t wide[] = u"x\U0001F600y";
  EXPECT_EQ(CodePageCharCount(wide, 1200), 3);
  // Index 2 lies three units in, because the surrogate pair is one character but takes two units.
  EXPECT_EQ(CharPointerAt(wide, 1200, 2), wide + 3);
}

TEST(TextToCharCodes, DecodesAndMeasures) {
  const char sjis[] = "A\x82\xA0\xB1";
  // The result is in bytes, not codes: three characters and the terminator, four bytes each.
  EXPECT_EQ(TextToCharCodes(sjis, 932, nullptr), 16);
  // The array has exactly the measured size, and the nines make a terminator that was not stored
  // visible in codes[3].
  uint32_t codes[4] = {9, 9, 9, 9};
  EXPECT_EQ(TextToCharCodes(sjis, 932, codes), 16);
  EXPECT_EQ(codes[0], 0x41u);
  EXPECT_EQ(codes[1], 0x82A0u);
  EXPECT_EQ(codes[2], 0xB1u);
  EXPECT_EQ(codes[3], 0u);
  // An overlong zero ends the text like the terminator.
  const char overlong[] = "a\xC0\x80" "b";
  // Only the code for a and a terminator are measured, 2 times 4 bytes; the b is never reached.
  EXPECT_EQ(TextToCharCodes(overlong, 65001, nullptr), 8);
}

TEST(GetCodePageUnitSize, EveryCodePage) {
  // Double-byte pages have a unit of one byte too, so their counts are in bytes and not in
  // characters.
  for (int cp : {932, 936, 949, 950, 1252, 32764, 32765, 65001}) EXPECT_EQ(GetCodePageUnitSize(cp), 1) << cp;
  for (int cp : {1200, 1201}) EXPECT_EQ(GetCodePageUnitSize(cp), 2) << cp;
  for (int cp : {32766, 32767}) EXPECT_EQ(GetCodePageUnitSize(cp), 4) << cp;
  // An unsupported page gives -1, so the result must be checked before it is used as a size.
  for (int cp : {0, 437, 1250, 65000, -1}) EXPECT_EQ(GetCodePageUnitSize(cp), -1) << cp;
}

// ---- Code-page globals ----------------------------------------------------------------------------

class CodePageState : public ::testing::Test {
 protected:
  // The three globals outlive each test, so they are saved first and then set to 0, the state in
  // which no page has been chosen and the default is still to be taken.
  void SetUp() override {
    savedChar_ = CharCodePage;
    savedWide_ = WideCodePage;
    savedId_ = CharSetId;
    CharCodePage = 0;
    WideCodePage = 0;
    CharSetId = 0;
  }
  // Restores the globals even after a failed expectation, so tests that run later do not depend on
  // this fixture.
  void TearDown() override {
    CharCodePage = savedChar_;
    WideCodePage = savedWide_;
    CharSetId = savedId_;
  }

 private:
  int savedChar_ = 0;
  int savedWide_ = 0;
  int savedId_ = 0;
};

TEST_F(CodePageState, SetCharCodePageToUtf8) {
  EXPECT_EQ(SetCharCodePage(65001), 0);
  EXPECT_EQ(CharCodePage, 65001);
  EXPECT_EQ(GetCharSetId(), 7);
  // The wide page was 0, and choosing the char page filled it in as well.
  EXPECT_EQ(WideCodePage, 1200);
  // The set id marks the choice as made, so this call must leave UTF-8 in place.
  InitDefaultCodePage();
  EXPECT_EQ(CharCodePage, 65001);
  EXPECT_EQ(GetCharSetId(), 7);
}

TEST_F(CodePageState, ApplyCharCodePageSetsIdsByTable) {
  // The order matters: 65001 must stay last, because the check after the loop expects its id 7 to
  // be kept.
  const struct {
    int cp;
    int id;
  } table[] = {{932, 1}, {949, 2}, {950, 3}, {936, 4}, {1252, 5}, {32764, 6}, {65001, 7}};
  for (const auto& row : table) {
    ApplyCharCodePage(row.cp);
    EXPECT_EQ(CharSetId, row.id) << row.cp;
  }
  // Anything else keeps a set id, or sets 1 when none is set; the value itself is stored unchecked.
  ApplyCharCodePage(32765);
  EXPECT_EQ(CharSetId, 7);
  EXPECT_EQ(CharCodePage, 32765);
  CharSetId = 0;
  ApplyCharCodePage(4321);
  EXPECT_EQ(CharSetId, 1);
  EXPECT_EQ(CharCodePage, 4321);
  WideCodePage = 1201;
  ApplyCharCodePage(932);
  // A wide page that is already set is kept; only 0 is replaced by 1200.
  EXPECT_EQ(WideCodePage, 1201);
}

TEST_F(CodePageState, DefaultFollowsTheSystem) {
  // The default depends on the machine's OEM code page, so the expected value is worked out here.
  // A page outside the kept ones, 437 or 65001 for instance, falls back to 932.
  const int oem = static_cast<int>(GetOEMCP());
  const bool kept = oem == 936 || oem == 949 || oem == 950 || oem == 1252 || oem == 32764;
  const int expected = kept ? oem : 932;
  EXPECT_EQ(GetCharCodePage(), expected);
  EXPECT_EQ(GetWideCodePage(), 1200);
  EXPECT_NE(GetCharSetId(), 0);
  // Once an id is set, the default is never taken again.
  CharCodePage = 65001;
  InitDefaultCodePage();
  EXPECT_EQ(CharCodePage, 65001);
}

TEST_F(CodePageState, WideCodePageReadFirstTakesDefault) {
  // Reading the wide page alone runs the whole default setup, so the char page is no longer 0
  // afterwards.
  EXPECT_EQ(GetWideCodePage(), 1200);
  EXPECT_NE(CharCodePage, 0);
}

}  // namespace
