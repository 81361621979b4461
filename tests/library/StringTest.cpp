// Code-page string functions: one-, two- and four-byte code units, bounded copies, trail-byte safe
// character walks, and number parsing with saturation.
#include "VdString.h"

#include "VdChar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace VD_UNITY_ID {

using namespace VaDed;

// Pins the string functions to literal inputs and exact results. A code page number picks the unit
// size and byte order while the text passes as an untyped pointer, so the literal has to be laid
// out the way its number says. Sizes given to the Bounded functions are bytes, whereas the counts
// of the NCopy and NCmp functions are units. The tests share no state: each fills its own buffers,
// often with a marker value that shows which units a call left alone.
TEST(CodePageStrLen, CountsCodeUnits) {
  EXPECT_EQ(CodePageStrLen(1200, u"ab"), 2);
  EXPECT_EQ(CodePageStrLen(65001, "\xE3\x81\x82"), 3);
  // One character outside the 16-bit range is a surrogate pair, so it counts as two units.
  EXPECT_EQ(CodePageStrLen(1201, u"\U0001F600"), 2);
  EXPECT_EQ(CodePageStrLen(32766, U"xyz"), 3);
  EXPECT_EQ(CodePageStrLen(1234, "abc"), 0);
}

// The bound is in bytes and covers the terminator: 6 bytes are three units, so "ab" and a zero
// fit.
TEST(CodePageStrCopy, BoundedByWholeUnits) {
  char16_t dest[8];
  // Untouched units read 0x7777, so dest[3] shows whether the 6-byte copy wrote beyond its three
  // units.
  std::memset(dest, 0x77, sizeof(dest));
  CodePageStrCopyBounded(1200, dest, 6, u"abc");
  EXPECT_EQ(std::u16string(dest), u"ab");
  EXPECT_EQ(dest[3], 0x7777);
  // The odd fifth byte is no whole unit: two units remain, one for 'a' and one for the terminator.
  CodePageStrCopyBounded(1200, dest, 5, u"abc");
  EXPECT_EQ(std::u16string(dest), u"a");
  std::memset(dest, 0x77, sizeof(dest));
  CodePageStrCopyBounded(1200, dest, 1, u"abc");  // below one unit: nothing
  EXPECT_EQ(dest[0], 0x7777);
  char32_t wide[4];
  CodePageStrCopyBounded(32767, wide, 11, U"abc");  // 11 bytes: two whole units, one for the text
  EXPECT_EQ(std::u32string(wide), U"a");
  char bytes[8];
  CodePageStrCopy(932, bytes, "\x82\xA0z");
  EXPECT_STREQ(bytes, "\x82\xA0z");
}

// The bound is the size of the whole buffer, not the room left: 8 bytes less "abc" and the
// terminator take four more characters.
TEST(CodePageStrCat, BoundedAppend) {
  char buffer[8] = "abc";
  CodePageStrCatBounded(65001, buffer, 8, "defgh");
  EXPECT_STREQ(buffer, "abcdefg");
  CodePageStrCatBounded(65001, buffer, 8, "x");  // already full: unchanged
  EXPECT_STREQ(buffer, "abcdefg");
  char16_t wide[8] = u"ab";
  CodePageStrCat(1200, wide, u"cd");
  EXPECT_EQ(std::u16string(wide), u"abcd");
  // 12 bytes are six units: four already used, one for the terminator, so only 'e' is appended.
  CodePageStrCatBounded(1200, wide, 12, u"efgh");
  EXPECT_EQ(std::u16string(wide), u"abcde");
}

TEST(CodePageStrNCopy, FillsOrLeavesUnterminated) {
  char16_t dest[6];
  std::memset(dest, 0x77, sizeof(dest));
  // A text shorter than the count is padded with zeros up to it: two letters, two zeros, and the
  // fifth unit keeps its marker.
  CodePageStrNCopy(1200, dest, u"ab", 4);
  EXPECT_EQ(std::u16string(dest, 5), std::u16string(u"ab\0\0\x7777", 5));
  std::memset(dest, 0x77, sizeof(dest));
  // A text at least as long as the count gets no terminator, so the marker follows 'c' directly.
  CodePageStrNCopy(1200, dest, u"abcdef", 3);
  EXPECT_EQ(std::u16string(dest, 4), u"abc\x7777");
  std::memset(dest, 0x77, sizeof(dest));
  CodePageStrNCopyBounded(1200, dest, 4, u"abcdef", 5);  // n lowered to the two units that fit
  EXPECT_EQ(std::u16string(dest, 3), u"ab\x7777");
  // A count of 0 writes nothing, not even a terminator; the 'a' is left from the copy before.
  CodePageStrNCopy(1200, dest, u"zz", 0);
  EXPECT_EQ(dest[0], u'a');
}

TEST(CodePageStrCmp, UnitOrder) {
  const struct {
    int cp;
    // Untyped pointers let texts of every unit width share one table. In the 1201 row the bytes 00
    // FF and 01 00 are 0x00FF and 0x0100, giving -1; read in little-endian order they would be
    // 0xFF00 and 0x0001, giving 1.
    const void* a;
    const void* b;
    int expected;
  } cases[] = {
      {65001, "abc", "abc", 0}, {65001, "abc", "abd", -1}, {65001, "ab", "abc", -1},
      {65001, "\xE3", "a", 1},  // units are unsigned
      {1200, u"\u3042", u"z", 1}, {32766, U"\U0001F600", U"\U0001F601", -1},
      {1201, "\x00\xFF\0", "\x01\x00\0", -1},  // big-endian units compare by value
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageStrCmp(c.cp, c.a, c.b), c.expected) << c.cp;
  // The texts differ only in their fourth unit, so a count of 3 sees them as equal and a count of
  // 4 does not.
  EXPECT_EQ(CodePageStrNCmp(65001, "abcx", "abcy", 3), 0);
  EXPECT_EQ(CodePageStrNCmp(65001, "abcx", "abcy", 4), -1);
  EXPECT_EQ(CodePageStrCmpNarrow(1200, u"DATA", "DATA"), 0);
  EXPECT_EQ(CodePageStrCmpNarrow(1200, u"DATB", "DATA"), 1);
  // The whole unit 0x0141 is compared with the byte 0xC1; cut to its low byte, 0x41, it would sort
  // before it.
  EXPECT_EQ(CodePageStrCmpNarrow(1200, u"\u0141", "\xC1"), 1);
}

TEST(CodePageStrStr, MatchesUnits) {
  const char16_t text[] = u"abcabd";
  EXPECT_EQ(CodePageStrStr(1200, text, u"abd"), text + 3);
  EXPECT_EQ(CodePageStrStr(1200, text, u""), text);
  EXPECT_EQ(CodePageStrStr(1200, u"", u"a"), nullptr);
  EXPECT_EQ(CodePageStrStr(1200, text, u"abx"), nullptr);
  // By code units, so a match may begin at a trail byte.
  const char sjis[] = "\x95\x5C" "x";
  EXPECT_EQ(CodePageStrStr(932, sjis, "\\x"), sjis + 1);
}

// A text that ends where readable memory ends: a pattern longer than what is left after a
// position is never read against the memory behind the text's terminator.
TEST(CodePageStrStr, ReadsNothingPastTheTextsEnd) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  DWORD old = 0;
  // Any access to the second page now faults, so a read past the text ends the test instead of
  // going unnoticed.
  ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
  struct Case {
    int codePage;
    const void* text;
    // Includes the terminator: u"xxab" is five units of two bytes, 10 in all.
    size_t textBytes;
    const void* pattern;
    int found;  // unit index of the match, -1 for none
  };
  const Case cases[] = {
      {1200, u"xxab", 10, u"abcdefgh", -1},
      {1200, u"abcdefgh", 18, u"gh", 6},
      {32766, U"qa", 12, U"abcd", -1},
      {32766, U"zza", 16, U"a", 2},
      {65001, "wxyab", 6, "abcdefghijklmnop", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Puts the terminator's last byte on the last readable byte. The sizes are multiples of the
    // unit, so the text stays aligned.
    uint8_t* text = block + page - c.textBytes;
    std::memcpy(text, c.text, c.textBytes);
    const int unit = c.codePage == 32766 ? 4 : c.codePage == 1200 ? 2 : 1;
    // The text is a byte pointer here, so a unit index is scaled: index 6 in code page 1200 lies
    // 12 bytes in.
    EXPECT_EQ(CodePageStrStr(c.codePage, text, c.pattern), c.found < 0 ? nullptr : text + c.found * unit);
  }
  VirtualFree(block, 0, MEM_RELEASE);
}

// The search steps by whole characters, unlike CodePageStrStr: 95 5C is one Shift-JIS character,
// so the backslash is found at the third byte.
TEST(CodePageStrChr, NeverMatchesTrailBytes) {
  const char sjis[] = "\x95\x5C\x5C";
  EXPECT_EQ(CodePageStrChr(932, sjis, 0x5C), sjis + 2);
  EXPECT_EQ(CodePageStrChr(932, "\x95\x5C", 0x5C), nullptr);
  // A two-byte character is asked for as its lead byte times 256 plus its trail byte.
  EXPECT_EQ(CodePageStrChr(932, sjis, 0x955C), sjis);
  const char gbk[] = "\xB0\x5C/";
  EXPECT_EQ(CodePageStrChr(936, gbk, '\\'), nullptr);
  EXPECT_EQ(CodePageStrChr(936, gbk, '/'), gbk + 2);
  // Bytes inside a UTF-8 character never match, however the walk reaches them.
  const char utf8[] = "\xF0\x9F\x98\x80\xE3\x81\x82/";
  EXPECT_EQ(CodePageStrChr(65001, utf8, 0x80), nullptr);
  EXPECT_EQ(CodePageStrChr(65001, utf8, 0x3042), utf8 + 4);
  EXPECT_EQ(CodePageStrChr(65001, utf8, '/'), utf8 + 7);
  const char16_t wide[] = u"a\U0001F600b";
  // In UTF-16 the code point is matched as a whole and the answer points at the pair's first unit;
  // the pair takes units 1 and 2, which puts 'b' at 3.
  EXPECT_EQ(CodePageStrChr(1200, wide, 0x1F600), wide + 1);
  EXPECT_EQ(CodePageStrChr(1200, wide, 'b'), wide + 3);
}

TEST(CodePageStrICmp, FoldsAsciiLettersOnly) {
  EXPECT_EQ(CodePageStrICmp(65001, "abc", "ABC"), 0);
  // Without folding, 'a' (0x61) would sort after 'B' (0x42); the -1 comes from comparing them in
  // one case.
  EXPECT_EQ(CodePageStrICmp(65001, "a", "B"), -1);
  EXPECT_EQ(CodePageStrICmp(65001, "b", "A"), 1);
  EXPECT_EQ(CodePageStrICmp(65001, "ab", "AB c"), -1);
  // The sharp s is neither folded nor expanded: after four equal letters its code 0xDF is compared
  // with an S and is greater.
  EXPECT_EQ(CodePageStrICmp(1200, u"Straße", u"STRASSE"), 1);
  EXPECT_EQ(CodePageStrICmp(1200, u"\uFF41", u"\uFF21"), 1);  // full-width letters stay apart
  // A longer character sorts after a shorter one, whatever its code.
  EXPECT_EQ(CodePageStrICmp(65001, "\xC3\xA9", "z"), 1);
  // The trail byte 0x61 of a Shift-JIS character is not folded.
  EXPECT_EQ(CodePageStrICmp(932, "\x83\x61", "\x83\x41"), 1);
}

TEST(CodePageStrUpr, ChangesOnlyWholeAsciiLetters) {
  char sjis[] = "\x83\x61\x61";
  EXPECT_EQ(CodePageStrUpr(932, sjis), sjis);
  // The first 0x61 is the trail byte of 83 61 and must stay, or the character would turn into
  // another; the second is a letter of its own.
  EXPECT_STREQ(sjis, "\x83\x61\x41");
  char mixed[] = "a\xE3\x81\x82z\xC3\xA9";
  CodePageStrUpr(65001, mixed);
  EXPECT_STREQ(mixed, "A\xE3\x81\x82Z\xC3\xA9");
  CodePageStrLwr(65001, mixed);
  EXPECT_STREQ(mixed, "a\xE3\x81\x82z\xC3\xA9");
  char16_t wide[] = u"Ab\uFF41\U0001F600c";
  CodePageStrUpr(1200, wide);
  EXPECT_EQ(std::u16string(wide), u"AB\uFF41\U0001F600C");
  char32_t big[] = U"xY";
  CodePageStrLwr(32767, big);
  // The literal stores 'Y' as 59 00 00 00, which a big-endian reader takes as 0x59000000, no ASCII
  // letter.
  EXPECT_EQ(std::u32string(big), U"xY");  // the units are big-endian: 'Y' reads as another code
}

// Leading white space, one optional sign, then digits up to the first other character; " - 5"
// gives 0 because a space follows the sign. Leading zeros do not count towards the overflow,
// however many there are. The limits are tested at the last value that fits and the first that
// does not.
TEST(CodePageTextToInt, ParsesAndSaturates) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"  -12abc", -12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"000000000000042", 42},
      {"+", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483647", -2147483647},
      {"\t\n\v\f\r 7", 7},
      {"+15x", 15},
      {"0000000000000000000000000000000000000000000000000000000000000000000000000001", 1},
      {"1000000000000000000000000000000000", 2147483647},
      {" - 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageTextToInt(65001, c.text), c.expected) << c.text;
  EXPECT_EQ(CodePageTextToInt(1200, u"  -321"), -321);
  EXPECT_EQ(CodePageTextToInt(32766, U"1\U0001F600"), 1);
  EXPECT_EQ(CodePageTextToInt(65001, nullptr), 0);
  // Texts longer than the stack buffer for their codes.
  std::string longText(3000, ' ');
  longText += "123";
  EXPECT_EQ(CodePageTextToInt(65001, longText.c_str()), 123);
}

TEST(CodePageTextToInt64, WrapsWithoutSaturation) {
  EXPECT_EQ(CodePageTextToInt64(65001, "18446744073709551617"), 1);  // 2^64 + 1
  EXPECT_EQ(CodePageTextToInt64(65001, "-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(CodePageTextToInt64(65001, " +9000000000"), INT64_C(9000000000));
  EXPECT_EQ(CodePageTextToInt64(1200, u"-5"), -5);
  // 255 characters are still parsed. The value has wrapped many times, so the test asks only that
  // it is not the -1 of a refused text.
  EXPECT_EQ(CodePageTextToInt64(65001, std::string(255, '1').c_str()) != -1, true);
  // The length alone decides: 256 zeros would be worth 0, yet the answer is -1.
  EXPECT_EQ(CodePageTextToInt64(65001, std::string(256, '0').c_str()), -1);
  EXPECT_EQ(CodePageTextToInt64(65001, nullptr), 0);
}

TEST(CodePageIntToText, RadixAndCodeUnits) {
  // The longest result here is 31 binary digits and a terminator, 32 characters.
  char text[40];
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, 255, text, 16)), "ff");
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, -7, text, 10)), "-7");
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, 0, text, 2)), "0");
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, 35, text, 36)), "z");
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, -2147483647 - 1, text, 10)), "-2147483648");
  // Negative numbers are written as a minus sign and a magnitude in radix 2 too, not as 32
  // two's-complement bits.
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, -1, text, 2)), "-1");
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, 2147483647, text, 2)),
               "1111111111111111111111111111111");
  // 99 is no usable radix, and the number comes out in decimal.
  EXPECT_STREQ(static_cast<char*>(CodePageIntToText(65001, 12, text, 99)), "12");
  char16_t wide[40];
  CodePageIntToText(1200, -7, wide, 10);
  EXPECT_EQ(std::u16string(wide), u"-7");
  EXPECT_EQ(wide[2], 0);
  char32_t big[40];
  CodePageIntToText(32767, 10, big, 16);
  // The unit is big-endian, so the letter sits in the last of its four bytes.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(big)[3], 'a');
  EXPECT_EQ(big[1], 0u);
}

// A code page the library does not know answers null or 0 and leaves every buffer as it was.
TEST(CodePageStrings, UnknownCodePageAnswersNullAndWritesNothing) {
  constexpr int kUnknown = 1234;
  char text[8] = "abc";
  // Keeps all eight bytes, not just the text up to its terminator, so a write behind it would show
  // as well.
  const std::string before(text, sizeof(text));
  EXPECT_EQ(CodePageIntToText(kUnknown, 255, text, 16), nullptr);
  EXPECT_EQ(CodePageStrUpr(kUnknown, text), nullptr);
  EXPECT_EQ(CodePageStrLwr(kUnknown, text), nullptr);
  EXPECT_EQ(CodePageStrChr(kUnknown, text, 'b'), nullptr);
  EXPECT_EQ(CodePageStrStr(kUnknown, text, "b"), nullptr);
  // With a known code page this would be -1; the 0 given here looks the same as equality.
  EXPECT_EQ(CodePageStrCmp(kUnknown, "a", "b"), 0);
  EXPECT_EQ(CodePageStrICmp(kUnknown, "a", "b"), 0);
  EXPECT_EQ(CodePageTextToInt(kUnknown, "42"), 0);
  EXPECT_EQ(CodePageTextToInt64(kUnknown, "42"), 0);
  EXPECT_EQ(std::string(text, sizeof(text)), before);
}

}  // namespace
