// The printf-style and scanf-style engines: every conversion, flag, width, precision and size, the
// library's own floating-point digits and special texts, malformed directives, code pages of
// string arguments, and cutting at the end of the destination.
#include <windows.h>
#include "VdFormat.h"

#include "VdBase.h"
#include "VdChar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace VD_UNITY_ID {

using namespace VaDed;

// Char-style formatting into UTF-8 with UTF-16 as the wide code page.
std::string F(const char* format, ...) {
  char buffer[2048];
  std::memset(buffer, 0xCC, sizeof(buffer));
  va_list args;
  va_start(args, format);
  const int n = FormatTextCore(65001, 0, 65001, 1200, buffer, sizeof(buffer), format, args);
  va_end(args);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buffer))) << format;
  return std::string(buffer);
}

// The same into a destination of the given size; the result and the text.
std::pair<int, std::string> FSized(int units, const char* format, ...) {
  char buffer[64];
  std::memset(buffer, 0xCC, sizeof(buffer));
  va_list args;
  va_start(args, format);
  const int n = FormatTextCore(65001, 0, 65001, 1200, buffer, units, format, args);
  va_end(args);
  for (int i = units; i < static_cast<int>(sizeof(buffer)); ++i) EXPECT_EQ(static_cast<uint8_t>(buffer[i]), 0xCC);
  return {n, units > 0 ? std::string(buffer) : std::string()};
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(Format, Integers) {
  EXPECT_EQ(F("%d|%i", 42, -42), "42|-42");
  EXPECT_EQ(F("%-5d|", 42), "42   |");
  EXPECT_EQ(F("%05d", -42), "-0042");
  EXPECT_EQ(F("%+d % d %+ d", 0, 5, 5), "+0  5 +5");
  EXPECT_EQ(F("%8.3d|%-8.3d|", 7, -7), "     007|-007    |");
  EXPECT_EQ(F("%08.3d", 7), "     007");  // a precision turns zero padding off
  EXPECT_EQ(F("%u %o %x %X", 4294967295u, 8u, 0xbeefu, 0xBEEFu), "4294967295 10 beef BEEF");
  EXPECT_EQ(F("%#o %#x %#X %#d", 8u, 255u, 255u, 5), "010 0xff 0XFF 5");
  EXPECT_EQ(F("%#x|%#o", 0u, 0u), "0x0|00");
  EXPECT_EQ(F("%#08x", 255u), "0x0000ff");
  EXPECT_EQ(F("%d|%.0d|%.3d|%5.0d|", 0, 0, 0, 0), "0|0|000|    0|");
  EXPECT_EQ(F("%+u % x", 5u, 5u), "5 5");  // only signed decimals have a sign
  EXPECT_EQ(F("%d", INT32_MIN), "-2147483648");
}

TEST(Format, SizesTakeTheirRealTypes) {
  EXPECT_EQ(F("%hd %hd %hu %hx", 0x12345, 0xFFFF, 70000, 0x1ABCD), "9029 -1 4464 abcd");
  EXPECT_EQ(F("%lld %I64d", INT64_MIN, INT64_C(-1)), "-9223372036854775808 -1");
  EXPECT_EQ(F("%llu %I64x %llX", UINT64_MAX, UINT64_C(0x123456789A), UINT64_C(0xABCDEF0123)),
            "18446744073709551615 123456789a ABCDEF0123");
  EXPECT_EQ(F("%ld %lu %wd %I32d %I32u", -3L, 3UL, 4, -5, 6u), "-3 3 4 -5 6");
  // "I" alone is a 32-bit size: of a wider slot only the low half is read.
  EXPECT_EQ(F("%Iu %Id %Ix", 7u, -5, 0xABCu), "7 -5 abc");
  if (sizeof(void*) == 8) EXPECT_EQ(F("%Id|%Iu", INT64_C(0x100000005), UINT64_C(0x7FFFFFFFF)), "5|4294967295");
  // A pointer has eight digits at least, and every digit of a wider address.
  EXPECT_EQ(F("%p", reinterpret_cast<void*>(0x12AB)), "000012AB");
  if (sizeof(void*) == 8)
    EXPECT_EQ(F("%p", reinterpret_cast<void*>(static_cast<uintptr_t>(UINT64_C(0x123456789AB)))), "123456789AB");
  // Mixed sizes after one another stay in step.
  EXPECT_EQ(F("%d %lld %d %f %d", 1, INT64_C(2), 3, 4.5, 5), "1 2 3 4.500000 5");
}

TEST(Format, StarWidthAndPrecision) {
  EXPECT_EQ(F("%*d|", 4, 7), "   7|");
  EXPECT_EQ(F("%*d|", -4, 7), "7|");  // a negative width counts as none
  EXPECT_EQ(F("%.*d|", 3, 7), "007|");
  EXPECT_EQ(F("%*.*f|", 8, 2, 3.14159), "    3.14|");
  EXPECT_EQ(F("%-*s|", 4, "ab"), "ab  |");
  // A width from an argument is no width digit: flags and the zero flag may still follow it.
  EXPECT_EQ(F("%*-d|", 5, 1), "1    |");
  EXPECT_EQ(F("%*05d|", 3, 42), "00042|");
  EXPECT_EQ(F("%*0d|", 4, 7), "0007|");
  EXPECT_EQ(F("%*+d|%5-d|", 4, 7, 1), "  +7|-d|");
}

// A negative precision from an argument is a given precision that cuts like 0; -1 reads as none.
TEST(Format, NegativeStarPrecision) {
  EXPECT_EQ(F("%.*d|%.*d|%.*d|", -3, 7, -3, 0, -1, 0), "7|0|0|");
  EXPECT_EQ(F("%05.*d|%05.*d|", -3, 42, -1, 42), "   42|00042|");
  EXPECT_EQ(F("%.*s|%5.*s|%-5.*s|", -3, "abc", -3, "ab", -2, "ab"), "|     |     |");
  EXPECT_EQ(F("%.*f|%.*e|%.*g|", -3, 2.5, -2, 16.0, -2, 25.0), "2|2e+001|2e+001|");
  EXPECT_EQ(F("%.*f|%.*e|%.*a|%.*g|", -3, kInf, -3, kInf, -3, kInf, -3, kInf), "10|10e+000|0x10p+0|1|");
}

TEST(Format, Fixed) {
  EXPECT_EQ(F("%5.2f", 3.14159), " 3.14");
  EXPECT_EQ(F("%f", 1.5), "1.500000");
  EXPECT_EQ(F("%.0f|%#.0f", 7.0, 7.0), "7|7.");
  EXPECT_EQ(F("%f|%f", 0.0, -0.0), "0.000000|0.000000");
  EXPECT_EQ(F("%+.1f|% .1f", 1.0, 1.0), "+1.0| 1.0");
  EXPECT_EQ(F("%010.3f|%-10.3f|", -3.5, -3.5), "-00003.500|-3.500    |");
  EXPECT_EQ(F("%.3f", 0.0006), "0.001");
  EXPECT_EQ(F("%.2f", 123456789.125), "123456789.12");
  EXPECT_EQ(F("%.0f", 1e22), "10000000000000000000000");
  EXPECT_EQ(F("%f", 1e-7), "0.000000");
}

// Digits come from double arithmetic; ten times the fraction left must be above 5 to round up.
TEST(Format, RoundingBoundaries) {
  EXPECT_EQ(F("%.0f", 2.5), "2");
  EXPECT_EQ(F("%.0f", 2.6), "3");
  EXPECT_EQ(F("%.0f|%.0f", 0.5, 1.5), "0|1");
  EXPECT_EQ(F("%.1f", 0.25), "0.2");
  EXPECT_EQ(F("%.2f", 0.125), "0.12");
  EXPECT_EQ(F("%.2f", 9.999), "10.00");
  EXPECT_EQ(F("%.1f", 99.96), "100.0");
  EXPECT_EQ(F("%.0f", 0.51), "1");
  EXPECT_EQ(F("%e", 9.9999999), "1.000000e+001");
  EXPECT_EQ(F("%.2e", 1.125), "1.12e+000");
  EXPECT_EQ(F("%.2e", 1.126), "1.13e+000");
  EXPECT_EQ(F("%g|%g", 999999.0, 9999999.0), "999999|1e+007");
  EXPECT_EQ(F("%.3g|%.3g", 0.00099949, 0.0009996), "0.000999|0.001");
  EXPECT_EQ(F("%.0g", 25.0), "2e+001");
}

TEST(Format, Exponent) {
  EXPECT_EQ(F("%e", 15.0), "1.500000e+001");
  EXPECT_EQ(F("%E", 0.00012345), "1.234500E-004");
  EXPECT_EQ(F("%.0e|%#.0e", 3.0, 3.0), "3e+000|3.e+000");
  EXPECT_EQ(F("%e", 0.0), "0.000000e+000");
  EXPECT_EQ(F("%e", 1e300), "1.000000e+300");
  EXPECT_EQ(F("%.3e", 1e-300), "1.000e-300");
  EXPECT_EQ(F("%e", -2.0), "-2.000000e+000");
  EXPECT_EQ(F("%12.2e|", 12345.0), "   1.23e+004|");
}

TEST(Format, General) {
  EXPECT_EQ(F("%g", 0.0001), "0.0001");
  EXPECT_EQ(F("%g", 1234567.0), "1.23457e+006");
  EXPECT_EQ(F("%g|%g|%g", 100000.0, 1e6, 0.0), "100000|1e+006|0");
  EXPECT_EQ(F("%g|%g", 1.5, 123.456), "1.5|123.456");
  EXPECT_EQ(F("%g", 0.00001234), "1.234e-005");
  EXPECT_EQ(F("%g", 0.00012345), "0.00012345");
  EXPECT_EQ(F("%G", 1e-10), "1E-010");
  EXPECT_EQ(F("%#g|%#g", 1.0, 0.0001), "1.00000|0.000100000");
  EXPECT_EQ(F("%#g", 1e6), "1.00000e+006");
  EXPECT_EQ(F("%.0g|%.1g", 36.0, 0.5), "4e+001|0.5");
  EXPECT_EQ(F("%.10g", 1.0 / 3.0), "0.3333333333");
}

TEST(Format, Hexadecimal) {
  EXPECT_EQ(F("%a", 1.0), "0x1.000000p+0");
  EXPECT_EQ(F("%a", 0.0), "0x0.000000p+0");
  EXPECT_EQ(F("%A", 255.5), "0x1.FF0000P+7");
  EXPECT_EQ(F("%.2a", 0.1), "0x1.9ap-4");
  EXPECT_EQ(F("%.0a|%#.0a", 1.5, 1.0), "0x1p+0|0x1.p+0");
  EXPECT_EQ(F("%.0a", 1.75), "0x1p+1");
  EXPECT_EQ(F("%a", -0.25), "-0x1.000000p-2");
}

TEST(Format, NanAndInfinity) {
  EXPECT_EQ(F("%f", kInf), "1.#INF00");
  EXPECT_EQ(F("%f|%f", -kInf, kNan), "-1.#INF00|1.#QNAN0");
  EXPECT_EQ(F("%e", kNan), "1.#QNAN0e+000");
  EXPECT_EQ(F("%E", kInf), "1.#INF00E+000");
  EXPECT_EQ(F("%a|%A", kInf, kNan), "0x1.#INF00p+0|0x1.#QNAN0P+0");
  EXPECT_EQ(F("%g|%g|%G", kInf, kNan, -kInf), "1.#INF|1.#QNAN|-1.#INF");
  // Shortened by the precision, then padded with "0" to two characters more than it, at precision 0 too.
  EXPECT_EQ(F("%.0f|%#.0f|%.1f|%.2f|%.3f|%.4f|%.5f", kNan, kNan, kNan, kNan, kNan, kNan, kNan),
            "10|1.|1.$|1.#R|1.#QO|1.#QNB|1.#QNAN");
  EXPECT_EQ(F("%.0f|%.1f|%.2f|%.3f|%.4f|%.5f", kInf, kInf, kInf, kInf, kInf, kInf), "10|1.$|1.#J|1.#IO|1.#INF|1.#INF0");
  EXPECT_EQ(F("%.0e|%.0a|%#.0f|%#.0e|%5.0f|%-5.0E|%#.0A", kNan, kInf, kInf, kNan, -kInf, kInf, kNan),
            "10e+000|0x10p+0|1.|1.e+000|  -10|10E+000|0x1.P+0");
  EXPECT_EQ(F("%.3e|%.9f", -kInf, kInf), "-1.#IOe+000|1.#INF00000");
  EXPECT_EQ(F("%.1g|%.2g|%.3g|%.5g", kNan, kNan, kNan, kInf), "1|1.$|1.#R|1.#INF");
  // Sign, width and padding as for numbers; NaN never takes a minus sign.
  EXPECT_EQ(F("%+f|%10f|%-10f|%010f", kNan, kInf, kInf, -kInf), "+1.#QNAN0|  1.#INF00|1.#INF00  |-01.#INF00");
  EXPECT_EQ(F("%f", -kNan), "1.#QNAN0");
}

TEST(Format, CharactersAndStrings) {
  EXPECT_EQ(F("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(F("%3c|%-3c|%03c", 'x', 'x', 'x'), "  x|x  |00x");
  EXPECT_EQ(F("%s|%5s|%-5s|%05s", "ab", "ab", "ab", "ab"), "ab|   ab|ab   |000ab");
  EXPECT_EQ(F("%.2s|%.0s|%.9s", "abcdef", "abc", "abc"), "ab||abc");
  EXPECT_EQ(F("[%s][%5s]", nullptr, nullptr), "[][]");
  // The precision counts code units of the output, so it can cut inside a character.
  EXPECT_EQ(F("%.1s", "\xE3\x81\x82"), "\xE3");
  // In a char-style call "%S" and "%C" are in the wide code page.
  EXPECT_EQ(F("%S|%C|%4S", u"\u3042\u3044", static_cast<int>(u'\u3046'), u"z"),
            "\xE3\x81\x82\xE3\x81\x84|\xE3\x81\x86|   z");
  // Strings of the other code page are converted to the output's.
  char sjis[16];
  const int n = FormatTextWithCodePages(932, 0, 932, 1200, sjis, 16, "%S%s", u"\u3042A", "\x82\xA2");
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(sjis, "\x82\xA0" "A\x82\xA2");
}

TEST(Format, WideStyleCall) {
  char16_t out[64];
  // %s takes the wide code page (UTF-16), %S the char code page (UTF-8).
  const int n = FormatTextWithCodePages(1200, 1, 65001, 1200, out, 64, u"%s-%S-%c-%C-%d", u"\u3042", "\xE3\x81\x84",
                                        static_cast<int>(u'\u3046'), static_cast<int>('k'), 42);
  EXPECT_EQ(std::u16string(out), u"\u3042-\u3044-\u3046-k-42");
  EXPECT_EQ(n, 10);
  // UTF-32 output from a UTF-32 format.
  char32_t out32[16];
  EXPECT_EQ(FormatTextWithCodePages(32766, 1, 65001, 32766, out32, 16, U"%s%x", U"\U0001F600", 255u), 3);
  EXPECT_EQ(std::u32string(out32), U"\U0001F600ff");
}

TEST(Format, MalformedDirectives) {
  EXPECT_EQ(F("%F"), "F");
  EXPECT_EQ(F("%5-d %d", 1), "-d 1");  // abandoned at the minus sign; the argument stays for later
  EXPECT_EQ(F("abc%"), "abc");
  EXPECT_EQ(F("%.5.2f|%d", 3), ".2f|3");
  EXPECT_EQ(F("%hl5d|%d", 4), "5d|4");
  EXPECT_EQ(F("%Lf"), "Lf");
  EXPECT_EQ(F("%5%|%%"), "%|%");
  EXPECT_EQ(F("a%nb%d", 5), "ab5");
  EXPECT_EQ(F("%Zx%d", static_cast<void*>(nullptr), 6), "x6");
  EXPECT_EQ(F("%I16d", 1), "16d");
}

TEST(Format, CutAtTheDestinationEnd) {
  EXPECT_EQ(FSized(4, "abcdef"), std::make_pair(3, std::string("abc")));
  EXPECT_EQ(FSized(4, "%s!", "abcdef"), std::make_pair(3, std::string("abc")));
  EXPECT_EQ(FSized(1, "abc"), std::make_pair(0, std::string()));
  EXPECT_EQ(FSized(0, "abc"), std::make_pair(0, std::string()));
  // A character that does not fit ends the text, even where a shorter one would follow.
  EXPECT_EQ(FSized(3, "a\xE3\x81\x82" "b"), std::make_pair(1, std::string("a")));
  // A field is cut at its first character that does not fit, and the format goes on after it.
  EXPECT_EQ(FSized(3, "%C%c", static_cast<int>(u'\u3042'), 'x'), std::make_pair(1, std::string("x")));
  EXPECT_EQ(FSized(6, "%8d", 1), std::make_pair(5, std::string("     ")));
  EXPECT_EQ(FSized(6, "%.3f|", 3.14159), std::make_pair(5, std::string("3.142")));
  // A string cut at the end keeps whole characters, never the first bytes of one.
  EXPECT_EQ(FSized(4, "%s", "ab\xC3\xA9"), std::make_pair(2, std::string("ab")));
  EXPECT_EQ(FSized(5, "%s", "a\xE3\x81\x82\xE3\x81\x84"), std::make_pair(4, std::string("a\xE3\x81\x82")));
}

TEST(Format, UnknownOutputCodePage) {
  char out[16] = "x";
  EXPECT_EQ(FormatTextWithCodePages(1234, 0, 65001, 1200, out, 16, "abc"), 0);
  EXPECT_EQ(FormatTextWithCodePages(65001, 0, 65001, 1200, nullptr, 16, "abc"), 0);
}

TEST(Format, LongFormatsAndPrecisions) {
  // A format beyond the stack buffer for its codes, and precisions beyond the stack digit buffer.
  std::string format(3000, 'x');
  format += "%d";
  std::string big(4000, '\0');
  EXPECT_EQ(FormatTextWithCodePages(65001, 0, 65001, 1200, big.data(), 4000, format.c_str(), 7), 3001);
  EXPECT_EQ(std::string(big.c_str()), std::string(3000, 'x') + "7");
  EXPECT_EQ(FormatTextWithCodePages(65001, 0, 65001, 1200, big.data(), 4000, "%.1500d", 7), 1500);
  EXPECT_EQ(std::string(big.c_str()), std::string(1499, '0') + "7");
  EXPECT_EQ(FormatTextWithCodePages(65001, 0, 65001, 1200, big.data(), 4000, "%.2000f", 0.5), 2002);
  EXPECT_EQ(std::string(big.c_str()), "0.5" + std::string(1999, '0'));
  // The largest double has 309 integer digits.
  const int n = FormatTextWithCodePages(65001, 0, 65001, 1200, big.data(), 4000, "%.1100f",
                                        std::numeric_limits<double>::max());
  EXPECT_EQ(n, 309 + 1 + 1100);
  EXPECT_EQ(big.substr(0, 5), "17976");
}

// A precision whose digits take more than 2 GiB is tried, not lowered to 1,024 beforehand: the text
// keeps its zeros to the end of the destination.
TEST(Format, PrecisionsBeyondTwoGigabytesAreTried) {
  // The digits' block is about 2.15 GB: where this machine cannot give that much, the formatter
  // rightly falls back to 1,024 digits and there is nothing to see.
  void* room = VirtualAlloc(nullptr, size_t{2200} << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!room) GTEST_SKIP() << "2.2 GB cannot be had here";
  VirtualFree(room, 0, MEM_RELEASE);
  std::string big(4000, '\0');
  EXPECT_EQ(FormatTextWithCodePages(65001, 0, 65001, 1200, big.data(), 4000, "%.1073741500f", 1.0), 3999);
  EXPECT_EQ(std::string(big.c_str()), "1." + std::string(3997, '0'));
}

TEST(Format, Unbounded) {
  char out[64];
  EXPECT_EQ(FormatTextWithCodePagesUnbounded(65001, 0, 65001, 1200, out, "%s=%d", "key", 12), 6);
  EXPECT_STREQ(out, "key=12");
}

// ---- Scanning -------------------------------------------------------------------------------------

int Scan(const char* input, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = ScanTextCore(65001, 0, 65001, 1200, input, format, args);
  va_end(args);
  return n;
}

TEST(Scan, DeviceIdentifiers) {
  int vid = 0;
  int pid = 0;
  EXPECT_EQ(Scan("VID_045E&PID_0A12\\x", "VID_%4X&PID_%4X", &vid, &pid), 2);
  EXPECT_EQ(vid, 0x045E);
  EXPECT_EQ(pid, 0x0A12);
  vid = 0;
  EXPECT_EQ(Scan("VID_045E", "VID_%4X", &vid), 1);
  EXPECT_EQ(vid, 0x045E);
}

TEST(Scan, Integers) {
  int a = 0;
  int b = 0;
  int c = 0;
  EXPECT_EQ(Scan("  12 \t-34", "%d %d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -34);
  EXPECT_EQ(Scan("+5", "%d", &a), 0);  // a plus sign is not accepted
  EXPECT_EQ(Scan("0x1f 017 9", "%i %i %i", &a, &b, &c), 3);
  EXPECT_EQ(a, 31);
  EXPECT_EQ(b, 15);
  EXPECT_EQ(Scan("17 ff -10", "%o %x %u", &a, &b, &c), 3);
  EXPECT_EQ(a, 15);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(c, -10);
  EXPECT_EQ(Scan("12345", "%3d%d", &a, &b), 2);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 45);
  EXPECT_EQ(Scan("-123", "%3d", &a), 1);  // the sign counts toward the width
  EXPECT_EQ(a, -12);
  EXPECT_EQ(Scan("1 2", "%*d %d", &a), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(Scan("7", "%d %d", &a, &b), 1);
  EXPECT_EQ(Scan("x", "%d", &a), 0);
}

TEST(Scan, StoreSizes) {
  int16_t shorts[2] = {0x1111, 0x1111};
  EXPECT_EQ(Scan("-2", "%hd", &shorts[0]), 1);
  EXPECT_EQ(shorts[0], -2);
  EXPECT_EQ(shorts[1], 0x1111);
  int64_t wide = 0;
  EXPECT_EQ(Scan("-9000000000", "%I64d", &wide), 1);
  EXPECT_EQ(wide, INT64_C(-9000000000));
  int32_t narrow[2] = {7, 7};
  EXPECT_EQ(Scan("9000000001", "%ld", &narrow[0]), 1);
  EXPECT_EQ(narrow[0], static_cast<int32_t>(INT64_C(9000000001)));
  EXPECT_EQ(narrow[1], 7);
}

TEST(Scan, Floats) {
  float f = 0;
  double d = 0;
  EXPECT_EQ(Scan("3.5e2 -0.25", "%f %lf", &f, &d), 2);
  EXPECT_EQ(f, 350.0f);
  EXPECT_EQ(d, -0.25);
  EXPECT_EQ(Scan(".5 7. 1E-2", "%lf %f %lg", &d, &f, &d), 3);
  EXPECT_EQ(f, 7.0f);
  EXPECT_DOUBLE_EQ(d, 0.01);
  EXPECT_EQ(Scan("1.25e+1x", "%5lf", &d), 1);  // the width ends the number at "1.25e"
  EXPECT_EQ(d, 1.25);
  EXPECT_EQ(Scan(".", "%lf", &d), 0);
}

TEST(Scan, CharactersStringsAndSets) {
  char text[16];
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(Scan("hello world", "%s", text), 1);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(Scan("hello", "%3s", text), 1);
  EXPECT_STREQ(text, "hel");
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(Scan(" xyz", "%2c", text), 1);  // blanks included, no terminator
  EXPECT_EQ(std::string(text, 3), " x#");
  EXPECT_EQ(Scan("abcd,e", "%[a-c]", text), 1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(Scan("xy,z", "%[^,]", text), 1);
  EXPECT_STREQ(text, "xy");
  EXPECT_EQ(Scan("xy,z", "%l[^,]", text), 0);
  // "%S" in a char-style call stores in the wide code page.
  char16_t wide[8];
  EXPECT_EQ(Scan("\xE3\x81\x82z rest", "%S", wide), 1);
  EXPECT_EQ(std::u16string(wide), u"\u3042z");
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// A set names any number of characters above the byte range, each taken wherever it stands in the set.
TEST(Scan, SetsOfManyCharactersAboveTheByteRange) {
  std::string set;
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) set += Utf8(c);
  const std::string plain = "%[" + set + "]";
  const std::string inverted = "%[^" + set + "]";
  const std::string last = Utf8(0x4E00 + 299);
  const std::string middle = Utf8(0x4E00 + 150);
  const std::string first = Utf8(0x4E00);
  const std::string outside = Utf8(0x4E00 + 300);
  struct Case {
    const std::string& format;
    std::string input;
    std::string stored;
  } cases[] = {
      {plain, last + middle + first + outside + last, last + middle + first},
      {plain, Utf8(0x4E00 + 257) + "a", Utf8(0x4E00 + 257)},
      {plain, outside + last, ""},
      {inverted, "ab" + outside + last + "c", "ab" + outside},
      {inverted, last + "c", ""},
  };
  for (const Case& c : cases) {
    char text[64];
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(Scan(c.input.c_str(), c.format.c_str(), text), 1) << c.stored;
    EXPECT_EQ(std::string(text), c.stored);
  }
  // Ranges and single characters mix in one set.
  char text[64];
  const std::string mixed = "%[a-c" + set + "x]";
  EXPECT_EQ(Scan(("bx" + last + "ad").c_str(), mixed.c_str(), text), 1);
  EXPECT_EQ(std::string(text), "bx" + last + "a");
}

TEST(Scan, LiteralsAndMismatches) {
  int a = 0;
  // A mismatch consumes the input code and scanning goes on with the next element.
  EXPECT_EQ(Scan("b5", "a%d", &a), 1);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(Scan("100%", "%d%%", &a), 1);
  EXPECT_EQ(a, 100);
  EXPECT_EQ(Scan("", "%d", &a), 0);
}

}  // namespace
