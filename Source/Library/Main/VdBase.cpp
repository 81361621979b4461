// Base functions: byte blocks, bindings of the string functions and the formatter to the library's
// code pages, 128-bit arithmetic and mathematics.
#include "VdBase.h"

#include "VdChar.h"
#include "VdFormat.h"
#include "VdString.h"

#include <cmath>

namespace VaDed {

// The 65,536 entries make one full turn, so the low 16 bits of an integer angle index the table
// and wrap on their own: 16,384 is a quarter turn and holds about 1. Until InitSineTable has run,
// the entries are 0.
float SineTable[65536];

// ---- Byte blocks ----------------------------------------------------------------------------------

void CopyBytes(void* dest, const void* source, size_t size) {
  // Runs upward from the first byte. Where the destination starts inside the source, that would
  // read bytes already overwritten, so overlapping blocks must go through MoveBytes.
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < size; ++i) d[i] = s[i];
}

void MoveBytes(void* dest, const void* source, size_t size) {
  if (size == 0) return;
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The direction keeps overlapping bytes from being overwritten before they are read. Moving
  // "abc" up by one byte runs from the end: c, b, a. Running upward would spread the first a over
  // all three places.
  if (d >= s) {
    for (size_t i = size; i > 0; --i) d[i - 1] = s[i - 1];
  } else {
    for (size_t i = 0; i < size; ++i) d[i] = s[i];
  }
}

void FillBytes(void* dest, int value, size_t size) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  // Just the low 8 bits of value count: 0x1FF fills with 0xFF.
  for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(value);
}

// The count is in 32-bit values, not bytes: 10 writes 40 bytes. dest must be aligned for an
// int32_t.
void FillInts(void* dest, int32_t value, size_t count) {
  int32_t* d = static_cast<int32_t*>(dest);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}

int CompareBytes(const void* first, const void* second, size_t size) {
  const uint8_t* a = static_cast<const uint8_t*>(first);
  const uint8_t* b = static_cast<const uint8_t*>(second);
  for (size_t i = 0; i < size; ++i) {
    // Bytes compare as unsigned, and the sign is the reverse of memcmp's: first {1} against second
    // {2} gives 1. Blocks of size 0 count as equal.
    if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
  }
  return 0;
}

// ---- Integer arithmetic ---------------------------------------------------------------------------

namespace {

inline uint64_t Join(const uint32_t* words) { return words[0] | (static_cast<uint64_t>(words[1]) << 32); }

inline void Split(uint64_t value, uint32_t* words) {
  words[0] = static_cast<uint32_t>(value);
  words[1] = static_cast<uint32_t>(value >> 32);
}

}  // namespace

void MulU64To128(const uint32_t* a, const uint32_t* b, uint32_t* result) {
  // Schoolbook multiplication on 32-bit words; every partial sum fits 64 bits.
  uint32_t out[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; ++j) {
      // The largest case just fits: (2^32 - 1)^2 plus two addends of 2^32 - 1 is exactly 2^64 - 1.
      const uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // No earlier row has touched word i + 2, so the last carry is stored, not added.
    out[i + 2] = static_cast<uint32_t>(carry);
  }
  // Stored only at the end, so result may share memory with a or b.
  for (int i = 0; i < 4; ++i) result[i] = out[i];
}

void DivU128ByU64(const uint32_t* dividend, const uint32_t* divisor, uint32_t* quotient) {
  // Shift and subtract, one quotient bit per step; only the low 64 quotient bits are kept.
  const uint64_t high = Join(dividend + 2);
  const uint64_t low = Join(dividend);
  const uint64_t d = Join(divisor);
  // The remainder is below the divisor after each step, so one subtraction per step is enough.
  // Dividing 7 by 2, the last three steps each bring in a 1: remainder 1 with quotient bit 0, then
  // 3 - 2 with bit 1, then 3 - 2 with bit 1, which gives 3.
  uint64_t remainder = 0;
  uint64_t q = 0;
  for (int bit = 127; bit >= 0; --bit) {
    // The shift below drops the top bit. When it was set, the true remainder is at least 2^64 and
    // so above any divisor: the subtraction must happen, and wrapping modulo 2^64 gives the right
    // difference.
    const bool overflow = (remainder >> 63) != 0;
    remainder = (remainder << 1) | ((bit >= 64 ? high >> (bit - 64) : low >> bit) & 1);
    q <<= 1;
    if (overflow || remainder >= d) {
      remainder -= d;
      q |= 1;
    }
  }
  Split(q, quotient);
}

// Multiplying first at full width keeps the result exact up to the final truncation. With a and b
// of 2^40 and c of 2^50, the product 2^80 would wrap to 0 in 64 bits; here the result is 2^30. A
// quotient of 2^63 or more comes back negative.
int64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c) {
  const uint32_t x[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)};
  const uint32_t y[2] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
  const uint32_t d[2] = {static_cast<uint32_t>(c), static_cast<uint32_t>(c >> 32)};
  uint32_t product[4], quotient[4];
  MulU64To128(x, y, product);
  DivU128ByU64(product, d, quotient);
  return static_cast<int64_t>(quotient[0] | static_cast<uint64_t>(quotient[1]) << 32);
}

uint32_t Mod64By32(const uint64_t* value, uint32_t divisor) { return static_cast<uint32_t>(*value % divisor); }

int64_t DoubleToInt64(double value) {
  // Outside the range (and for NaN) the processor's truncating conversion gives the smallest value.
  if (!(value > -9223372036854775808.0 - 1024.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// The lower bound lies one below the range because truncation brings fractions back in:
// -2147483648.5 is accepted and gives -2147483648.
int32_t DoubleToInt(double value) {
  // As the processor's truncating conversion: the smallest value outside the range and for NaN.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void TruncFloat4ToInt4(const float* values, int32_t* result) {
  for (int i = 0; i < 4; ++i) result[i] = DoubleToInt(values[i]);
}

void TruncDouble4ToInt4(const double* values, int32_t* result) {
  for (int i = 0; i < 4; ++i) result[i] = DoubleToInt(values[i]);
}

// ---- Mathematics ----------------------------------------------------------------------------------

float SqrtF(float value) { return static_cast<float>(std::sqrt(static_cast<double>(value))); }
double SqrtD(double value) { return std::sqrt(value); }
float PowF(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
float ExpF(float value) { return static_cast<float>(std::exp(static_cast<double>(value))); }
// The result is NaN outside -1 to 1, so a caller whose argument may have been rounded past 1 has
// to clamp it first.
float AcosF(float value) { return static_cast<float>(std::acos(static_cast<double>(value))); }
double Atan2D(double y, double x) { return std::atan2(y, x); }
double Log10D(double value) { return std::log10(value); }

void SineCosineF(float angle, float* sine, float* cosine) {
  const double a = angle;
  *sine = static_cast<float>(std::sin(a));
  *cosine = static_cast<float>(std::cos(a));
}

void SineCosineD(double angle, double* sine, double* cosine) {
  *sine = std::sin(angle);
  *cosine = std::cos(angle);
}

int InitSineTable() {
  const float pi = 3.14159265358979323846f;
  for (int i = 0; i < 65536; i += 2) {
    // The angle is rounded to float before the sine is taken in double, which fixes the low bits
    // of the entries; computing the angle in double could change some of them.
    const float first = static_cast<float>(i) * pi * 2.0f / 65536.0f;
    const float second = static_cast<float>(i + 1) * pi * 2.0f / 65536.0f;
    SineTable[i] = static_cast<float>(std::sin(static_cast<double>(first)));
    SineTable[i + 1] = static_cast<float>(std::sin(static_cast<double>(second)));
  }
  return 0;
}

// ---- Char code page -------------------------------------------------------------------------------

int CharStrLen(const char* text) { return CodePageStrLen(GetCharCodePage(), text); }
// The code page is fetched on each call, so a change of page takes effect with the next one, and
// the first call may set up the defaults.
int CharStrCmp(const char* first, const char* second) { return CodePageStrCmp(GetCharCodePage(), first, second); }
void CharStrCopy(char* dest, const char* source) { CodePageStrCopy(GetCharCodePage(), dest, source); }
void CharStrCopyBounded(char* dest, int destBytes, const char* source) {
  CodePageStrCopyBounded(GetCharCodePage(), dest, destBytes, source);
}
void CharStrCatBounded(char* dest, int destBytes, const char* source) {
  CodePageStrCatBounded(GetCharCodePage(), dest, destBytes, source);
}

int CharSnprintf(char* dest, int destUnits, const char* format, ...) {
  const int charCodePage = GetCharCodePage();
  const int wideCodePage = GetWideCodePage();
  va_list args;
  va_start(args, format);
  // The flag is 0 for a format and destination in the char code page and 1 in the wide functions;
  // both code pages go along either way.
  const int result = FormatTextCore(charCodePage, 0, charCodePage, wideCodePage, dest, destUnits, format, args);
  va_end(args);
  return result;
}

// ---- Wide code page -------------------------------------------------------------------------------

void WideStrCopy(wchar_t* dest, const wchar_t* source) { CodePageStrCopy(GetWideCodePage(), dest, source); }
void WideStrCopyBounded(wchar_t* dest, int destBytes, const wchar_t* source) {
  CodePageStrCopyBounded(GetWideCodePage(), dest, destBytes, source);
}
void WideStrNCopyBounded(wchar_t* dest, int destBytes, const wchar_t* source, int count) {
  CodePageStrNCopyBounded(GetWideCodePage(), dest, destBytes, source, count);
}
void WideStrCat(wchar_t* dest, const wchar_t* source) { CodePageStrCat(GetWideCodePage(), dest, source); }
void WideStrCatBounded(wchar_t* dest, int destBytes, const wchar_t* source) {
  CodePageStrCatBounded(GetWideCodePage(), dest, destBytes, source);
}
int WideStrCmp(const wchar_t* first, const wchar_t* second) { return CodePageStrCmp(GetWideCodePage(), first, second); }
int WideStrICmp(const wchar_t* first, const wchar_t* second) {
  return CodePageStrICmp(GetWideCodePage(), first, second);
}
wchar_t* WideStrChr(const wchar_t* text, wchar_t code) {
  return static_cast<wchar_t*>(CodePageStrChr(GetWideCodePage(), text, static_cast<uint16_t>(code)));
}
wchar_t* WideStrStr(const wchar_t* text, const wchar_t* pattern) {
  return static_cast<wchar_t*>(CodePageStrStr(GetWideCodePage(), text, pattern));
}
wchar_t* WideStrUpr(wchar_t* text) { return static_cast<wchar_t*>(CodePageStrUpr(GetWideCodePage(), text)); }
wchar_t* WideIntToText(int value, wchar_t* dest, int radix) {
  return static_cast<wchar_t*>(CodePageIntToText(GetWideCodePage(), value, dest, radix));
}

// WideSnprintf runs on this too. The caller starts and ends args, and must not read from it after
// the call without starting it again.
int WideVsnprintf(wchar_t* dest, int destUnits, const wchar_t* format, va_list args) {
  const int wideCodePage = GetWideCodePage();
  return FormatTextCore(wideCodePage, 1, GetCharCodePage(), wideCodePage, dest, destUnits, format, args);
}

int WideSnprintf(wchar_t* dest, int destUnits, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = WideVsnprintf(dest, destUnits, format, args);
  va_end(args);
  return result;
}

// No size is passed on, so dest must have room for the whole formatted text.
int WideSprintf(wchar_t* dest, const wchar_t* format, ...) {
  const int wideCodePage = GetWideCodePage();
  va_list args;
  va_start(args, format);
  const int result = FormatTextUnbounded(wideCodePage, 1, GetCharCodePage(), wideCodePage, dest, format, args);
  va_end(args);
  return result;
}

}  // namespace VaDed
