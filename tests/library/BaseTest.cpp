// Base functions: byte blocks, 128-bit arithmetic, mathematics, the sine table, and the string and
// formatting functions bound to the library's char and wide code pages.
#include "VdBase.h"

#include "VdChar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks the base functions at the places where a plausible replacement would differ: overlapping
// moves, the sign of comparisons, results that don't fit and the unit in which a buffer's size is
// given. The arithmetic tests pass wide numbers as arrays of 32-bit words, lowest first. The
// string tests go through the Bindings fixture, because the functions they call depend on global
// code pages that a test may change midway.
TEST(ByteBlocks, MoveHandlesOverlap) {
  char right[] = "abcdef";
  // The target overlaps the end of the source, so the bytes must move from the last to the first;
  // going forwards would give "ababab". The move to the left below needs the opposite order.
  MoveBytes(right + 2, right, 4);
  EXPECT_STREQ(right, "ababcd");
  char left[] = "abcdef";
  MoveBytes(left, left + 2, 4);
  EXPECT_STREQ(left, "cdefef");
  MoveBytes(left, nullptr, 0);
  EXPECT_STREQ(left, "cdefef");
}

TEST(ByteBlocks, CopyFillCompare) {
  uint8_t a[6] = {};
  CopyBytes(a, "\x01\x02\x03", 3);
  EXPECT_EQ(a[2], 3);
  // Only the low byte of the value is used: 0x1AB fills with 0xAB.
  FillBytes(a, 0x1AB, 6);
  EXPECT_EQ(a[0], 0xAB);
  EXPECT_EQ(a[5], 0xAB);
  int32_t ints[4] = {};
  // The count is in integers, not bytes, so the fourth element stays 0.
  FillInts(ints, -2, 3);
  EXPECT_EQ(ints[2], -2);
  EXPECT_EQ(ints[3], 0);
  EXPECT_EQ(CompareBytes("abc", "abc", 3), 0);
  // The sign is the reverse of memcmp's: a greater first block gives -1. Callers that sort by it
  // depend on this.
  EXPECT_EQ(CompareBytes("b", "a", 1), -1);
  EXPECT_EQ(CompareBytes("a", "b", 1), 1);
  EXPECT_EQ(CompareBytes("\xFF", "\x01", 1), -1);  // bytes compare unsigned
  EXPECT_EQ(CompareBytes("x", "y", 0), 0);
}

TEST(Arithmetic, WideMultiplyAndDivide) {
  // 2^64 + 5 divided by 2.
  const uint32_t dividend[4] = {5, 0, 1, 0};
  const uint32_t two[2] = {2, 0};
  uint32_t quotient[2] = {};
  // The result is 2^63 + 2, with the remainder of 1 dropped.
  DivU128ByU64(dividend, two, quotient);
  EXPECT_EQ(quotient[0], 2u);
  EXPECT_EQ(quotient[1], 0x80000000u);

  // (2^64 - 1)^2 = 2^128 - 2^65 + 1, and back.
  const uint32_t max[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t product[4] = {};
  MulU64To128(max, max, product);
  EXPECT_EQ(product[0], 1u);
  EXPECT_EQ(product[1], 0u);
  EXPECT_EQ(product[2], 0xFFFFFFFEu);
  EXPECT_EQ(product[3], 0xFFFFFFFFu);
  DivU128ByU64(product, max, quotient);
  EXPECT_EQ(quotient[0], 0xFFFFFFFFu);
  EXPECT_EQ(quotient[1], 0xFFFFFFFFu);

  // Performance-counter ticks to microseconds: ticks x 1,000,000 / frequency.
  const uint64_t ticks = UINT64_C(123456789012345);
  const uint32_t t[2] = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  const uint32_t million[2] = {1000000, 0};
  const uint32_t frequency[2] = {10000000, 0};
  // The product is about 1.2 x 10^20 and passes 2^64, so the step in between needs all 128 bits
  // although the quotient fits in 64.
  MulU64To128(t, million, product);
  DivU128ByU64(product, frequency, quotient);
  EXPECT_EQ(quotient[0] | (static_cast<uint64_t>(quotient[1]) << 32), ticks / 10);

  // A quotient beyond 64 bits keeps its low 64 bits.
  const uint32_t huge[4] = {0, 0, 0, 1};  // 2^96
  const uint32_t one[2] = {1, 0};
  DivU128ByU64(huge, one, quotient);
  EXPECT_EQ(quotient[0], 0u);
  EXPECT_EQ(quotient[1], 0u);

  const uint64_t value = UINT64_C(0x123456789ABCDEF);
  EXPECT_EQ(Mod64By32(&value, 1000u), static_cast<uint32_t>(value % 1000));
}

TEST(Arithmetic, Truncation) {
  EXPECT_EQ(DoubleToInt64(-2.9), -2);
  // 2^53 + 1 has no double of its own, and the literal is already 2^53 before the call.
  EXPECT_EQ(DoubleToInt64(9007199254740993.0), INT64_C(9007199254740992));
  // Values out of range and NaN give the lowest integer whatever their sign, as the x86 conversion
  // instructions do; nothing is held at the upper end.
  EXPECT_EQ(DoubleToInt64(1e30), INT64_MIN);
  EXPECT_EQ(DoubleToInt64(std::numeric_limits<double>::quiet_NaN()), INT64_MIN);
  // The 32-bit conversion: the range's ends, just past them, and NaN.
  const struct {
    double in;
    int32_t out;
  } narrow[] = {{-2.9, -2},          {2147483647.9, INT32_MAX}, {-2147483648.9, INT32_MIN}, {2147483648.0, INT32_MIN},
                {-2147483649.0, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), INT32_MIN}};
  for (const auto& c : narrow) EXPECT_EQ(DoubleToInt(c.in), c.out) << c.in;
  const float f[4] = {1.9f, -1.9f, 0.5f, -0.0f};
  int32_t out[4];
  TruncFloat4ToInt4(f, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  const double d[4] = {2147483647.9, -2147483648.5, 3e9, -7.7};
  TruncDouble4ToInt4(d, out);
  EXPECT_EQ(out[0], 2147483647);
  EXPECT_EQ(out[1], -2147483647 - 1);
  EXPECT_EQ(out[2], -2147483647 - 1);
  EXPECT_EQ(out[3], -7);
}

TEST(Mathematics, Wrappers) {
  float s = 0;
  float c = 0;
  SineCosineF(3.14159265358979f / 2, &s, &c);
  EXPECT_EQ(s, 1.0f);
  // Half of pi rounded to float isn't exact, so the cosine comes out near -4.4e-8 and not 0.
  EXPECT_NEAR(c, 0.0f, 1e-7f);
  double sd = 0;
  double cd = 0;
  SineCosineD(0.0, &sd, &cd);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(cd, 1.0);
  EXPECT_EQ(SqrtF(2.0f), static_cast<float>(std::sqrt(2.0)));
  EXPECT_TRUE(std::isnan(SqrtD(-1.0)));
  EXPECT_EQ(PowF(2.0f, 10.0f), 1024.0f);
  EXPECT_FLOAT_EQ(ExpF(1.0f), 2.7182817f);
  EXPECT_FLOAT_EQ(AcosF(-1.0f), 3.1415927f);
  // The first argument is y: (1, -1) is three quarters of pi, while swapped arguments would give
  // minus a quarter.
  EXPECT_DOUBLE_EQ(Atan2D(1.0, -1.0), 3 * std::atan(1.0));
  EXPECT_EQ(Log10D(1000.0), 3.0);
}

TEST(SineTable, Quadrants) {
  InitSineTable();
  EXPECT_EQ(SineTable[0], 0.0f);
  // A full turn has 65536 steps, so 16384 is a quarter turn. Quarter turns must be exactly 1 and
  // -1, while the half turn may miss 0 slightly.
  EXPECT_EQ(SineTable[16384], 1.0f);
  EXPECT_EQ(SineTable[49152], -1.0f);
  EXPECT_NEAR(SineTable[32768], 0.0f, 1e-6f);
  EXPECT_NEAR(SineTable[8192], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(SineTable[1], std::sin(2 * 3.14159265358979 / 65536), 1e-9);
}

// The bindings read the code-page globals; each test sets the ones it needs.
class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    savedChar_ = CharCodePage;
    savedWide_ = WideCodePage;
    savedId_ = CharSetId;
    // 65001 is UTF-8 and 1200 is UTF-16, so tests start from the same pages whatever ran before.
    SetCharCodePage(65001);
    SetWideCodePage(1200);
  }
  void TearDown() override {
    // Writes the saved globals back directly, the character set included, and not through the
    // setters.
    CharCodePage = savedChar_;
    WideCodePage = savedWide_;
    CharSetId = savedId_;
  }

 private:
  int savedChar_ = 0;
  int savedWide_ = 0;
  int savedId_ = 0;
};

TEST_F(Bindings, WideSnprintfCutsAtTheDestination) {
  wchar_t out[16];
  // The size counts characters with the terminator, and the result is the 7 written, not the 20
  // that the full text needs.
  EXPECT_EQ(WideSnprintf(out, 8, L"%s", L"abcdefghijklmnopqrst"), 7);
  EXPECT_EQ(std::wstring(out), L"abcdefg");
  // In the wide function %s takes wide text and %S takes char text, decoded by the char code page;
  // in CharSnprintf the two change places.
  EXPECT_EQ(WideSnprintf(out, 16, L"%s|%S|%d", L"\u3042", "\xE3\x81\x84", -5), 6);
  EXPECT_EQ(std::wstring(out), L"\u3042|\u3044|-5");
  EXPECT_EQ(WideSprintf(out, L"%04X", 0xBEEFu), 4);
  EXPECT_EQ(std::wstring(out), L"BEEF");
}

TEST_F(Bindings, CharSnprintfUsesTheCharCodePage) {
  char out[32];
  EXPECT_EQ(CharSnprintf(out, 32, "%s=%S", "\xE3\x81\x82", L"\u3044"), 7);
  EXPECT_STREQ(out, "\xE3\x81\x82=\xE3\x81\x84");
  SetCharCodePage(932);
  EXPECT_EQ(CharSnprintf(out, 32, "%S", L"\u3044"), 2);
  EXPECT_STREQ(out, "\x82\xA2");
  // The second byte equals an ASCII backslash but belongs to a two-byte character. The length
  // counts bytes, hence 2.
  EXPECT_EQ(CharStrLen("\x95\x5C"), 2);
}

TEST_F(Bindings, StringFunctions) {
  char c[8];
  CharStrCopyBounded(c, 4, "abcdef");
  EXPECT_STREQ(c, "abc");
  // The bound is the size of the whole buffer, not of the added text: 6 leaves room for five
  // characters and the terminator.
  CharStrCatBounded(c, 6, "xyz");
  EXPECT_STREQ(c, "abcxy");
  CharStrCopy(c, "q");
  EXPECT_EQ(CharStrCmp(c, "q"), 0);
  wchar_t w[16];
  WideStrCopy(w, L"ab");
  WideStrCat(w, L"CD");
  // Here the bound is in bytes: 14 bytes are 7 wide characters, six of text and the terminator.
  WideStrCatBounded(w, 14, L"efgh");
  EXPECT_EQ(std::wstring(w), L"abCDef");
  EXPECT_EQ(WideStrICmp(w, L"ABcdEF"), 0);
  EXPECT_EQ(WideStrCmp(w, L"abCDef"), 0);
  EXPECT_EQ(WideStrChr(w, L'C'), w + 2);
  EXPECT_EQ(WideStrStr(w, L"def"), nullptr);
  EXPECT_EQ(WideStrStr(w, L"Def"), w + 3);
  EXPECT_EQ(WideStrUpr(w), w);
  EXPECT_EQ(std::wstring(w), L"ABCDEF");
  // Six bytes hold three characters, and the bound wins over the count of 9. No room is left for a
  // terminator, so only those three are compared.
  WideStrNCopyBounded(w, 6, L"123456", 9);
  EXPECT_EQ(std::wstring(w, 3), L"123");
  WideStrCopyBounded(w, 6, L"123456");
  EXPECT_EQ(std::wstring(w), L"12");
  EXPECT_EQ(std::wstring(WideIntToText(-255, w, 16)), L"-ff");
}

}  // namespace
