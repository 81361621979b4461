// The library's printf-style and scanf-style engines.
//
// Format and input are decoded into 32-bit character codes first, so one engine serves every code
// page. Floating-point digits are generated here rather than by the C run-time, so the log reads the
// same whatever run-time the program is linked with; NaN and infinity have the library's own texts.
#include "VdFormat.h"

#include "VdChar.h"
#include "VdMemory.h"
#include "VdString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VaDed {
namespace {

constexpr int kStackCodeBytes = 4032;
constexpr int kStackStringBytes = 512;
// Room for the longest number text besides its precision: 309 integer digits of the largest double,
// a point, an exponent and the special texts.
constexpr int kFloatTextExtra = 344;
constexpr int kStackPrecision = 1024;

// ---- Decoded texts --------------------------------------------------------------------------------

// Decodes like TextToCharCodes while the codes and their 0 entry fit; false when they do not.
// ASCII, which is one code unit of its own value in every code page, skips the general decoder.
bool DecodeInto(const uint8_t* p, int codePage, uint32_t* codes, int capacity) {
  const int unitSize = GetCodePageUnitSize(codePage);
  const bool littleEndian16 = codePage == kCodePageUtf16Le;
  int count = 0;
  for (;;) {
    if (count == capacity) return false;
    uint32_t code;
    if (unitSize == 1 && p[0] < 0x80) {
      code = p[0];
      ++p;
    } else if (littleEndian16 && p[1] == 0 && p[0] < 0x80) {
      code = p[0];
      p += 2;
    } else {
      int length = 0;
      code = DecodeCharCodeAt(p, codePage, &length);
      p += length;
    }
    codes[count] = code;
    if (code == 0) return true;
    ++count;
  }
}

class CodeBuffer {
 public:
  CodeBuffer() = default;
  ~CodeBuffer() { TrackedFree(heap_); }
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;

  // False when a block for a long text cannot be had. A null text decodes as empty.
  bool Decode(const void* text, int codePage) {
    codes_ = local_;
    local_[0] = 0;
    if (text == nullptr) return true;
    // Usual texts fit the stack buffer and are decoded in one pass; longer ones are measured first.
    if (DecodeInto(static_cast<const uint8_t*>(text), codePage, local_, kStackCodeBytes / 4)) return true;
    const int bytes = TextToCharCodes(text, codePage, nullptr);
    heap_ = static_cast<uint32_t*>(TrackedAlloc(static_cast<size_t>(bytes), "VdFormat", __LINE__));
    if (heap_ == nullptr) return false;
    codes_ = heap_;
    TextToCharCodes(text, codePage, codes_);
    return true;
  }

  const uint32_t* codes() const { return codes_; }

 private:
  uint32_t local_[kStackCodeBytes / 4];
  uint32_t* codes_ = local_;
  uint32_t* heap_ = nullptr;
};

// ---- Output ---------------------------------------------------------------------------------------

class Output {
 public:
  Output(uint8_t* dest, int64_t room, int codePage, int terminator)
      : dest_(dest), room_(room), codePage_(codePage), terminator_(terminator),
        asciiUnit_(terminator == 1 ? 1 : (codePage == kCodePageUtf16Le ? 2 : 0)) {}

  // Writes one character when it and the terminator both fit.
  bool Put(uint32_t code) {
    if (code < 0x80 && asciiUnit_ != 0) {
      // ASCII is one code unit of its own value in every code page.
      if (used_ + asciiUnit_ + terminator_ > room_) return false;
      if (asciiUnit_ == 1) {
        dest_[used_] = static_cast<uint8_t>(code);
      } else {
        dest_[used_] = static_cast<uint8_t>(code);
        dest_[used_ + 1] = 0;
      }
      used_ += asciiUnit_;
      return true;
    }
    uint8_t encoded[8];
    const int n = EncodeCharCodeUnbounded(code, codePage_, encoded);
    if (n == 0 || used_ + n + terminator_ > room_) return false;
    std::memcpy(dest_ + used_, encoded, static_cast<size_t>(n));
    used_ += n;
    return true;
  }

  // Writes as many of the units as fit before the terminator; false when not all of them did.
  bool PutUnits(const uint8_t* units, int64_t count, int unitSize) {
    int64_t fit = (room_ - terminator_ - used_) / unitSize;
    if (fit < 0) fit = 0;
    int64_t n = count < fit ? count : fit;
    // A text cut at the destination's end keeps whole characters: half of a multi-unit character
    // left at the end would be a character of its own to whoever reads the text.
    if (n < count) {
      int64_t whole = 0;
      while (whole < n) {
        int bytes = 0;
        DecodeCharCodeAt(units + whole * unitSize, codePage_, &bytes);
        const int64_t step = bytes >= unitSize ? bytes / unitSize : 1;
        if (whole + step > n) break;
        whole += step;
      }
      n = whole;
    }
    std::memcpy(dest_ + used_, units, static_cast<size_t>(n * unitSize));
    used_ += n * unitSize;
    return n == count;
  }

  bool Full() const { return room_ - used_ <= terminator_; }
  void Finish() { EncodeCharCodeUnbounded(0, codePage_, dest_ + used_); }
  int64_t used() const { return used_; }

 private:
  uint8_t* dest_;
  int64_t room_;
  int codePage_;
  int terminator_;
  int asciiUnit_;  // the unit size where ASCII is written directly, else 0
  int64_t used_ = 0;
};

// One converted field: it is cut at its first character that does not fit.
class Field {
 public:
  explicit Field(Output& out) : out_(out) {}

  void Put(uint32_t code) {
    if (!cut_ && !out_.Put(code)) cut_ = true;
  }
  void Repeat(uint32_t code, int64_t count) {
    for (int64_t i = 0; i < count && !cut_; ++i) Put(code);
  }
  void PutText(const char* text, int64_t length) {
    for (int64_t i = 0; i < length && !cut_; ++i) Put(static_cast<uint8_t>(text[i]));
  }
  void PutUnits(const uint8_t* units, int64_t count, int unitSize) {
    if (!cut_ && !out_.PutUnits(units, count, unitSize)) cut_ = true;
  }

 private:
  Output& out_;
  bool cut_ = false;
};

// ---- Conversion directives ---------------------------------------------------------------------

enum class SizeLetter { kNone, kH, kL, kLL, kW, kI, kI32, kI64 };

struct Directive {
  bool space = false;
  bool alternate = false;
  bool plus = false;
  bool minus = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
  SizeLetter size = SizeLetter::kNone;
};

int StringArgumentCodePage(uint32_t conversion, int wideFlag, int charCodePage, int wideCodePage) {
  const bool otherKind = conversion == 'C' || conversion == 'S';
  return ((wideFlag != 0) != otherKind) ? wideCodePage : charCodePage;
}

// ---- Integers -------------------------------------------------------------------------------------

void FormatInteger(Field& field, const Directive& directive, uint64_t magnitude, bool negative, int base, bool upper,
                   bool hasSign) {
  const int64_t precision = directive.precision < 0 ? 1 : directive.precision;
  const bool zeroPad = directive.zero && !directive.minus && directive.precision < 0;
  char sign = 0;
  if (hasSign && base == 10) {
    if (negative) {
      sign = '-';
    } else if (directive.plus) {
      sign = '+';
    } else if (directive.space) {
      sign = ' ';
    }
  }
  const char* prefix = "";
  if (directive.alternate && base == 8) prefix = "0";
  if (directive.alternate && base == 16) prefix = upper ? "0X" : "0x";
  const int64_t prefixLength = static_cast<int64_t>(std::strlen(prefix));

  char digits[24];
  int digitCount = 0;
  if (magnitude == 0) {
    if (precision == 0) digits[digitCount++] = '0';
  } else {
    const char* letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[24];
    // Fixed divisors let the compiler divide by multiplication.
    if (base == 10) {
      while (magnitude != 0) {
        reversed[digitCount++] = letters[magnitude % 10];
        magnitude /= 10;
      }
    } else {
      const int shift = base == 16 ? 4 : 3;
      while (magnitude != 0) {
        reversed[digitCount++] = letters[magnitude & static_cast<uint64_t>(base - 1)];
        magnitude >>= shift;
      }
    }
    for (int i = 0; i < digitCount; ++i) digits[i] = reversed[digitCount - 1 - i];
  }

  const int64_t zeros = precision > digitCount ? precision - digitCount : 0;
  const int64_t signLength = sign != 0 ? 1 : 0;
  const int64_t padding = static_cast<int64_t>(directive.width) - zeros - signLength - prefixLength - digitCount;
  if (directive.minus) {
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.PutText(prefix, prefixLength);
    field.Repeat('0', zeros);
    field.PutText(digits, digitCount);
    field.Repeat(' ', padding);
  } else if (zeroPad) {
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.PutText(prefix, prefixLength);
    field.Repeat('0', padding);
    field.Repeat('0', zeros);
    field.PutText(digits, digitCount);
  } else {
    field.Repeat(' ', padding);
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.PutText(prefix, prefixLength);
    field.Repeat('0', zeros);
    field.PutText(digits, digitCount);
  }
}

// ---- Floating point -------------------------------------------------------------------------------

// The text of one floating-point field and the digits it is made from, on the stack for the usual
// precisions.
class FloatText {
 public:
  FloatText() = default;
  ~FloatText() { TrackedFree(heap_); }
  FloatText(const FloatText&) = delete;
  FloatText& operator=(const FloatText&) = delete;

  // Makes room for a precision; a precision whose block cannot be had is lowered to 1,024. Any
  // precision is tried: the size is counted in 64 bits and is only refused when it does not fit the
  // address space (a 32-bit build with a precision near 2^31).
  void Reserve(int64_t& precision) {
    if (precision > kStackPrecision) {
      const uint64_t bytes = 2 * (static_cast<uint64_t>(precision) + kFloatTextExtra);
      if (bytes <= SIZE_MAX) {
        heap_ = static_cast<char*>(TrackedAlloc(static_cast<size_t>(bytes), "VdFormat", __LINE__));
      }
      if (heap_ == nullptr) precision = kStackPrecision;
    }
    const int64_t capacity = precision + kFloatTextExtra;
    text_ = heap_ != nullptr ? heap_ : local_;
    digits_ = text_ + capacity;
    capacity_ = capacity;
  }

  char* digits() { return digits_; }
  void Push(char c) {
    if (length_ < capacity_) text_[length_++] = c;
  }
  void Push(const char* text) {
    while (*text != 0) Push(*text++);
  }
  void PushDigits(const char* digits, int64_t count) {
    const int64_t n = std::min(count, capacity_ - length_);
    if (n <= 0) return;
    std::memcpy(text_ + length_, digits, static_cast<size_t>(n));
    length_ += n;
  }
  void PushExponent(char letter, int exponent, int minimumDigits) {
    Push(letter);
    Push(exponent < 0 ? '-' : '+');
    const uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    char reversed[12];
    int count = 0;
    uint32_t rest = magnitude;
    do {
      reversed[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    while (count < minimumDigits) reversed[count++] = '0';
    while (count > 0) Push(reversed[--count]);
  }
  const char* text() const { return text_; }
  int64_t length() const { return length_; }

 private:
  char local_[2 * (kStackPrecision + kFloatTextExtra)];
  char* heap_ = nullptr;
  char* text_ = local_;
  char* digits_ = local_;
  int64_t capacity_ = 0;
  int64_t length_ = 0;
};

inline int DigitOf(double value, int limit) {
  int digit = static_cast<int>(value);
  if (digit < 0) digit = 0;
  if (digit > limit) digit = limit;
  return digit;
}

// Adds one unit to the last of `count` digits of the given base; true when the carry runs out of
// the first digit (the digits are then all zero).
bool CarryIntoDigits(char* digits, int64_t count, int base) {
  for (int64_t i = count - 1; i >= 0; --i) {
    const int value = digits[i] <= '9' ? digits[i] - '0' : (digits[i] | 0x20) - 'a' + 10;
    if (value + 1 < base) {
      const int next = value + 1;
      const bool upper = digits[i] >= 'A' && digits[i] <= 'F';
      digits[i] = static_cast<char>(next < 10 ? '0' + next : (upper ? 'A' : 'a') + next - 10);
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The first `count` significant decimal digits of a positive value and the decimal exponent of the
// first one. The value is normalised by steps of ten in double arithmetic and each digit is the
// integer part of ten times the fraction left. When ten times the fraction left after the last digit
// is above 5, the digits are rounded up by one unit of the last place; an exact half is therefore
// not rounded up. The carry is made on the digits themselves: adding the unit to the value and
// normalising again would bring the normalisation's own error back into the last digit.
void SignificantDigits(double value, int64_t count, char* digits, int* exponent) {
  if (value == 0) {
    std::memset(digits, '0', static_cast<size_t>(count));
    *exponent = 0;
    return;
  }
  double m = value;
  int e = 0;
  while (m >= 10) {
    m /= 10;
    ++e;
  }
  while (m < 1) {
    m *= 10;
    --e;
  }
  for (int64_t i = 0; i < count; ++i) {
    const int digit = DigitOf(m, 9);
    digits[i] = static_cast<char>('0' + digit);
    m = (m - digit) * 10;
  }
  if (m > 5 && CarryIntoDigits(digits, count, 10)) {
    digits[0] = '1';
    ++e;
  }
  *exponent = e;
}

// "1.#QNAN" and "1.#INF", shortened by the precision.
const char* SpecialText(bool nan, int64_t precision, bool alternate) {
  static const char* const kNan[] = {"1", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
  static const char* const kInfinity[] = {"1", "1.$", "1.#J", "1.#IO", "1.#INF", "1.#INF"};
  if (precision == 0 && alternate) return "1.";
  const int row = precision > 5 ? 5 : static_cast<int>(precision);
  return nan ? kNan[row] : kInfinity[row];
}

void SpecialFloat(FloatText& out, uint32_t conversion, const Directive& directive, bool nan) {
  const bool upper = conversion == 'E' || conversion == 'A' || conversion == 'G';
  if (conversion == 'g' || conversion == 'G') {
    const int64_t precision = directive.precision < 0 ? 5 : (directive.precision > 0 ? directive.precision - 1 : 0);
    out.Push(SpecialText(nan, precision, directive.alternate));
    return;
  }
  const int64_t precision = directive.precision < 0 ? 6 : directive.precision;
  const char* text = SpecialText(nan, precision, directive.alternate);
  const bool hex = conversion == 'a' || conversion == 'A';
  if (hex) out.Push("0x");
  out.Push(text);
  // Padded to two characters more than the precision, at precision 0 too: "1" becomes "10".
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  const int64_t wanted = precision + 2;
  for (int64_t i = length; i < wanted; ++i) out.Push('0');
  if (conversion == 'e' || conversion == 'E') {
    out.Push(upper ? 'E' : 'e');
    out.Push("+000");
  } else if (hex) {
    out.Push(upper ? 'P' : 'p');
    out.Push("+0");
  }
}

void FormatFloatFixed(FloatText& out, const Directive& directive, double value, int64_t precision) {
  // One spare place in front for a carry out of the integer part.
  char* digits = out.digits() + 1;
  const double integerPart = std::floor(value);
  int64_t integerCount = 0;
  if (integerPart < 1) {
    digits[integerCount++] = '0';
  } else {
    double rest = integerPart;
    while (rest >= 1) {
      digits[integerCount++] = static_cast<char>('0' + DigitOf(std::fmod(rest, 10), 9));
      rest = std::floor(rest / 10);
    }
    for (int64_t i = 0; i < integerCount / 2; ++i) {
      const char c = digits[i];
      digits[i] = digits[integerCount - 1 - i];
      digits[integerCount - 1 - i] = c;
    }
  }
  double fraction = value - integerPart;
  for (int64_t i = 0; i < precision; ++i) {
    // A fraction used up gives nothing but zeros: a precision of a billion places is one fill.
    if (fraction == 0) {
      std::memset(digits + integerCount + i, '0', static_cast<size_t>(precision - i));
      break;
    }
    fraction *= 10;
    const int digit = DigitOf(fraction, 9);
    digits[integerCount + i] = static_cast<char>('0' + digit);
    fraction -= digit;
  }
  if (fraction * 10 > 5 && CarryIntoDigits(digits, integerCount + precision, 10)) {
    --digits;
    digits[0] = '1';
    ++integerCount;
  }
  out.PushDigits(digits, integerCount);
  if (precision >= 1 || directive.alternate) out.Push('.');
  out.PushDigits(digits + integerCount, precision);
}

void FormatFloatExp(FloatText& out, bool upper, bool alternate, const char* digits, int64_t decimals, int exponent) {
  out.Push(digits[0]);
  if (decimals >= 1 || alternate) out.Push('.');
  out.PushDigits(digits + 1, decimals);
  out.PushExponent(upper ? 'E' : 'e', exponent, 3);
}

void FormatFloatGeneral(FloatText& out, const Directive& directive, bool upper, double value, int64_t precision) {
  char* digits = out.digits();
  int x = 0;
  SignificantDigits(value, precision, digits, &x);
  int64_t h = -1;
  for (int64_t i = precision - 1; i >= 1; --i) {
    if (digits[i] != '0') {
      h = i - 1;
      break;
    }
  }
  if (x >= -4 && x <= -1) {
    int64_t decimals = precision - x - 1;
    if (!directive.alternate && h - x + 1 < decimals) decimals = h - x + 1;
    out.Push('0');
    out.Push('.');
    const int64_t leadingZeros = -x - 1;
    for (int64_t i = 0; i < leadingZeros; ++i) out.Push('0');
    out.PushDigits(digits, decimals - leadingZeros);
  } else if (x >= 0 && x <= precision - 1) {
    int64_t decimals = directive.alternate ? precision - x - 1 : h - x + 1;
    if (decimals < 0) decimals = 0;
    out.PushDigits(digits, x + 1);
    if (decimals >= 1 || directive.alternate) out.Push('.');
    out.PushDigits(digits + x + 1, decimals);
  } else {
    FormatFloatExp(out, upper, directive.alternate, digits, directive.alternate ? precision - 1 : h + 1, x);
  }
}

void FormatFloatHex(FloatText& out, bool upper, bool alternate, double value, int64_t precision) {
  const char* letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* digits = out.digits();
  int lead = 0;
  int exponent = 0;
  if (value == 0) {
    std::memset(digits, '0', static_cast<size_t>(precision));
  } else {
    double m = value;
    while (m >= 2) {
      m /= 2;
      ++exponent;
    }
    while (m < 1) {
      m *= 2;
      --exponent;
    }
    lead = 1;
    double fraction = m - 1;
    for (int64_t i = 0; i < precision; ++i) {
      fraction *= 16;
      const int digit = DigitOf(fraction, 15);
      digits[i] = letters[digit];
      fraction -= digit;
    }
    // Rounded up when sixteen times the fraction left is above 8; 2.000... is written 1.000... with
    // the next exponent.
    if (fraction * 16 > 8 && CarryIntoDigits(digits, precision, 16)) ++exponent;
  }
  out.Push("0x");
  out.Push(static_cast<char>('0' + lead));
  if (precision >= 1 || alternate) out.Push('.');
  out.PushDigits(digits, precision);
  out.PushExponent(upper ? 'P' : 'p', exponent, 1);
}

void FormatFloat(Field& field, const Directive& directive, uint32_t conversion, double value) {
  const bool nan = std::isnan(value);
  const bool infinite = std::isinf(value);
  const bool negative = nan ? false : value < 0;
  if (negative) value = -value;
  char sign = 0;
  if (negative) {
    sign = '-';
  } else if (directive.plus) {
    sign = '+';
  } else if (directive.space) {
    sign = ' ';
  }
  const bool zeroPad = directive.zero && !directive.minus;
  const int64_t width = directive.width < 0 ? 0 : directive.width;
  const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'A';

  int64_t precision = directive.precision;
  if (precision < 0) precision = 6;
  if ((conversion == 'g' || conversion == 'G') && precision == 0) precision = 1;
  FloatText text;
  text.Reserve(precision);
  if (nan || infinite) {
    SpecialFloat(text, conversion, directive, nan);
  } else {
    switch (conversion) {
      case 'e':
      case 'E': {
        int exponent = 0;
        SignificantDigits(value, precision + 1, text.digits(), &exponent);
        FormatFloatExp(text, upper, directive.alternate, text.digits(), precision, exponent);
        break;
      }
      case 'f':
        FormatFloatFixed(text, directive, value, precision);
        break;
      case 'g':
      case 'G':
        FormatFloatGeneral(text, directive, upper, value, precision);
        break;
      default:
        FormatFloatHex(text, upper, directive.alternate, value, precision);
        break;
    }
  }

  const int64_t padding = width - (sign != 0 ? 1 : 0) - text.length();
  if (directive.minus) {
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.PutText(text.text(), text.length());
    field.Repeat(' ', padding);
  } else if (zeroPad) {
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.Repeat('0', padding);
    field.PutText(text.text(), text.length());
  } else {
    field.Repeat(' ', padding);
    if (sign != 0) field.Put(static_cast<uint8_t>(sign));
    field.PutText(text.text(), text.length());
  }
}

// ---- Characters and strings -----------------------------------------------------------------------

void FormatChar(Field& field, const Directive& directive, int argument, int argumentCodePage, int outCodePage) {
  const int unitSize = GetCodePageUnitSize(argumentCodePage);
  uint32_t code = static_cast<uint32_t>(argument);
  if (unitSize == 1) code &= 0xFF;
  if (unitSize == 2) code &= 0xFFFF;
  if (argumentCodePage != outCodePage) code = ConvertOneChar(code, argumentCodePage, outCodePage);
  const int64_t padding = static_cast<int64_t>(directive.width) - 1;
  if (directive.minus) {
    field.Put(code);
    field.Repeat(' ', padding);
  } else {
    field.Repeat(directive.zero ? '0' : ' ', padding);
    field.Put(code);
  }
}

void FormatString(Field& field, const Directive& directive, const void* text, int argumentCodePage, int outCodePage) {
  if (text == nullptr) return;
  const int outUnit = GetCodePageUnitSize(outCodePage);
  const uint8_t* units = static_cast<const uint8_t*>(text);
  uint8_t local[kStackStringBytes];
  void* heap = nullptr;
  if (argumentCodePage != outCodePage) {
    const int64_t length = CodePageStrLen(argumentCodePage, text);
    int64_t bytes = 8 * (length + 1) * outUnit;
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    uint8_t* buffer = local;
    if (bytes > kStackStringBytes) {
      heap = TrackedAlloc(static_cast<size_t>(bytes), "VdFormat", __LINE__);
      if (heap == nullptr) return;
      buffer = static_cast<uint8_t*>(heap);
    }
    ConvertText(text, -1, argumentCodePage, buffer, static_cast<int>(bytes), outCodePage);
    units = buffer;
  }
  int64_t length = CodePageStrLen(outCodePage, units);
  if (directive.precision >= 0 && length > directive.precision) length = directive.precision;
  const int64_t padding = directive.width < 0 ? 0 : directive.width - length;
  if (directive.minus) {
    field.PutUnits(units, length, outUnit);
    field.Repeat(' ', padding);
  } else {
    field.Repeat(directive.zero ? '0' : ' ', padding);
    field.PutUnits(units, length, outUnit);
  }
  TrackedFree(heap);
}

// ---- The walk over the format ---------------------------------------------------------------------

inline bool IsFormatDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Carries out one conversion, taking its argument.
void ConvertField(Field& field, const Directive& directive, uint32_t conversion, va_list& args, int outCodePage,
             int wideFlag, int charCodePage, int wideCodePage) {
  const bool wide64 = directive.size == SizeLetter::kLL || directive.size == SizeLetter::kI64;
  switch (conversion) {
    case 'c':
    case 'C': {
      const int argument = va_arg(args, int);
      FormatChar(field, directive, argument, StringArgumentCodePage(conversion, wideFlag, charCodePage, wideCodePage),
                 outCodePage);
      break;
    }
    case 's':
    case 'S': {
      const void* text = va_arg(args, const void*);
      FormatString(field, directive, text, StringArgumentCodePage(conversion, wideFlag, charCodePage, wideCodePage),
                   outCodePage);
      break;
    }
    case 'd':
    case 'i': {
      int64_t value;
      if (directive.size == SizeLetter::kH) {
        value = static_cast<int16_t>(va_arg(args, int));
      } else if (wide64) {
        value = va_arg(args, long long);
      } else {
        value = va_arg(args, int);
      }
      const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      FormatInteger(field, directive, magnitude, value < 0, 10, false, true);
      break;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      uint64_t value;
      if (directive.size == SizeLetter::kH) {
        value = static_cast<uint16_t>(va_arg(args, unsigned int));
      } else if (wide64) {
        value = va_arg(args, unsigned long long);
      } else {
        value = va_arg(args, unsigned int);
      }
      const int base = conversion == 'o' ? 8 : (conversion == 'u' ? 10 : 16);
      FormatInteger(field, directive, value, false, base, conversion == 'X', false);
      break;
    }
    case 'p': {
      // The whole pointer is written: a 64-bit address keeps its high digits beyond the eight.
      const uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
      Directive pointer = directive;
      pointer.precision = 8;
      FormatInteger(field, pointer, value, false, 16, true, false);
      break;
    }
    default: {
      const double value = va_arg(args, double);
      FormatFloat(field, directive, conversion, value);
      break;
    }
  }
}

bool IsConversion(uint32_t c) {
  switch (c) {
    case 'c': case 'C': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A': case 's': case 'S':
      return true;
    default:
      return false;
  }
}

// Reads a run of up to 1,024 digits; the value wraps at 32 bits.
int ReadNumber(const uint32_t* codes, size_t& i) {
  uint32_t value = 0;
  for (int n = 0; n < 1024 && IsFormatDigit(codes[i]); ++n, ++i) value = value * 10 + (codes[i] - '0');
  return static_cast<int>(value);
}

}  // namespace

int FormatTextCore(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest, int destUnits,
                   const void* format, va_list args) {
  const int unitSize = GetCodePageUnitSize(outCodePage);
  if (unitSize < 0 || dest == nullptr || destUnits <= 0) return 0;
  CodeBuffer decoded;
  if (!decoded.Decode(format, outCodePage)) return -1;
  const int64_t room = static_cast<int64_t>(destUnits) * unitSize;
  const int terminator = EncodeCharCode(0, outCodePage, dest, static_cast<int>(room < 8 ? room : 8));
  if (terminator == 0) return 0;

  Output out(static_cast<uint8_t*>(dest), room, outCodePage, terminator);
  va_list ap;
  va_copy(ap, args);
  const uint32_t* codes = decoded.codes();
  size_t i = 0;
  while (codes[i] != 0 && !out.Full()) {
    if (codes[i] != '%') {
      if (!out.Put(codes[i])) break;
      ++i;
      continue;
    }
    if (codes[i + 1] == '%') {
      if (!out.Put('%')) break;
      i += 2;
      continue;
    }
    // A directive: flags, width, precision, size, then the conversion. Anything out of place
    // drops what was read, and the code it stopped at is written as ordinary text.
    Directive directive;
    enum { kFlags, kWidth, kPrecision, kSize } phase = kFlags;
    // A width taken from an argument ("*") is no width digit: flags and the zero flag may follow it.
    bool widthDigits = false;
    size_t j = i + 1;
    bool abandoned = false;
    auto takeSize = [&](SizeLetter size, size_t letters) {
      directive.size = size;
      phase = kSize;
      j += letters;
    };
    for (;;) {
      const uint32_t c = codes[j];
      if (c == 0) {
        abandoned = true;
        break;
      }
      if (c == ' ' || c == '#' || c == '+' || c == '-') {
        if (widthDigits || phase == kPrecision || phase == kSize) {
          abandoned = true;
          break;
        }
        if (c == ' ') directive.space = true;
        if (c == '#') directive.alternate = true;
        if (c == '+') directive.plus = true;
        if (c == '-') directive.minus = true;
        ++j;
      } else if (c == '0' && !widthDigits && (phase == kFlags || phase == kWidth)) {
        directive.zero = true;
        ++j;
      } else if (IsFormatDigit(c)) {
        if (phase == kSize) {
          abandoned = true;
          break;
        }
        const int value = ReadNumber(codes, j);
        if (phase == kPrecision) {
          directive.precision = value;
        } else {
          directive.width = value;
          widthDigits = true;
          phase = kWidth;
        }
      } else if (c == '.') {
        if (phase == kPrecision || phase == kSize) {
          abandoned = true;
          break;
        }
        directive.precision = 0;
        phase = kPrecision;
        ++j;
      } else if (c == '*') {
        if (phase == kSize) {
          abandoned = true;
          break;
        }
        const int value = va_arg(ap, int);
        if (phase == kPrecision) {
          // A negative precision stays a given precision (-1 reads as none): zero padding is off,
          // and as no count of digits or units can be below none, it cuts like a precision of 0.
          // Taken below 0 it would write nothing at all for the integer 0 and pad a string field
          // beyond its width.
          directive.precision = value < -1 ? 0 : value;
        } else {
          directive.width = value < 0 ? -1 : value;
          phase = kWidth;
        }
        ++j;
      } else if (c == 'h') {
        takeSize(SizeLetter::kH, 1);
      } else if (c == 'l') {
        if (codes[j + 1] == 'l') {
          takeSize(SizeLetter::kLL, 2);
        } else {
          takeSize(SizeLetter::kL, 1);
        }
      } else if (c == 'w') {
        takeSize(SizeLetter::kW, 1);
      } else if (c == 'I') {
        if (codes[j + 1] == '3' && codes[j + 2] == '2') {
          takeSize(SizeLetter::kI32, 3);
        } else if (codes[j + 1] == '6' && codes[j + 2] == '4') {
          takeSize(SizeLetter::kI64, 3);
        } else {
          takeSize(SizeLetter::kI, 1);
        }
      } else if (c == 'Z') {
        va_arg(ap, void*);
        ++j;
        break;
      } else if (c == 'n') {
        ++j;
        break;
      } else if (IsConversion(c)) {
        Field field(out);
        ConvertField(field, directive, c, ap, outCodePage, wideFlag, charCodePage, wideCodePage);
        ++j;
        break;
      } else {
        abandoned = true;
        break;
      }
    }
    if (abandoned) {
      if (codes[j] == 0) break;
      if (!out.Put(codes[j])) break;
      ++j;
    }
    i = j;
  }
  va_end(ap);
  out.Finish();
  return static_cast<int>(out.used() / unitSize);
}

int FormatTextWithCodePages(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                            int destUnits, const void* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatTextCore(outCodePage, wideFlag, charCodePage, wideCodePage, dest, destUnits, format, args);
  va_end(args);
  return result;
}

int FormatTextUnbounded(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                        const void* format, va_list args) {
  return FormatTextCore(outCodePage, wideFlag, charCodePage, wideCodePage, dest, 0x7FFFFFFF, format, args);
}

int FormatTextWithCodePagesUnbounded(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                                     const void* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatTextUnbounded(outCodePage, wideFlag, charCodePage, wideCodePage, dest, format, args);
  va_end(args);
  return result;
}

// ---- Scanning -------------------------------------------------------------------------------------

namespace {

inline bool IsScanBlank(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

inline int DigitValue(uint32_t c, int base) {
  int value;
  if (c >= '0' && c <= '9') {
    value = static_cast<int>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<int>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<int>(c - 'A' + 10);
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

enum class ScanSize { kNone, kShort, kLong, kInt64 };

void StoreInteger(void* target, ScanSize size, uint64_t value) {
  if (size == ScanSize::kShort) {
    *static_cast<int16_t*>(target) = static_cast<int16_t>(value);
  } else if (size == ScanSize::kInt64) {
    *static_cast<int64_t*>(target) = static_cast<int64_t>(value);
  } else {
    *static_cast<int32_t*>(target) = static_cast<int32_t>(value);
  }
}

// Reads an integer; false when no digit is found.
bool ScanInteger(const uint32_t*& in, int64_t width, uint32_t conversion, uint64_t* result) {
  const int64_t limit = width < 0 ? INT64_MAX : width;
  int64_t used = 0;
  bool negative = false;
  if (used < limit && *in == '-') {
    negative = true;
    ++in;
    ++used;
  }
  int base = 10;
  if (conversion == 'o' || conversion == 'O') base = 8;
  if (conversion == 'x' || conversion == 'X') base = 16;
  bool anyDigit = false;
  if ((conversion == 'i' || conversion == 'I') && used < limit && in[0] == '0') {
    if (used + 1 < limit && in[1] == 'x') {
      base = 16;
      in += 2;
      used += 2;
    } else {
      base = 8;
    }
    anyDigit = true;
  }
  uint64_t value = 0;
  int digits = 0;
  while (used < limit && digits < 255) {
    const int d = DigitValue(*in, base);
    if (d < 0) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    ++in;
    ++used;
    ++digits;
    anyDigit = true;
  }
  if (!anyDigit) return false;
  *result = negative ? 0 - value : value;
  return true;
}

// Reads a decimal floating-point number; false when no digit is found.
bool ScanFloat(const uint32_t*& in, int64_t width, double* result) {
  const int64_t limit = width < 0 ? INT64_MAX : width;
  int64_t used = 0;
  auto take = [&](uint32_t c) {
    if (used < limit && *in == c) {
      ++in;
      ++used;
      return true;
    }
    return false;
  };
  auto digitRun = [&](auto&& onDigit) {
    int count = 0;
    while (used < limit && count < 255 && IsFormatDigit(*in)) {
      onDigit(static_cast<int>(*in - '0'));
      ++in;
      ++used;
      ++count;
    }
    return count;
  };
  const bool negative = take('-');
  double integerPart = 0;
  const int integerDigits = digitRun([&](int d) { integerPart = integerPart * 10 + d; });
  double fraction = 0;
  int fractionDigits = 0;
  if (take('.')) {
    double place = 0.1;
    fractionDigits = digitRun([&](int d) {
      fraction += d * place;
      place /= 10;
    });
  }
  if (integerDigits == 0 && fractionDigits == 0) return false;
  int64_t exponent = 0;
  if (take('e') || take('E')) {
    bool negativeExponent = false;
    if (!take('+')) negativeExponent = take('-');
    digitRun([&](int d) {
      if (exponent < 100000) exponent = exponent * 10 + d;
    });
    if (negativeExponent) exponent = -exponent;
  }
  double value = integerPart + fraction;
  for (int64_t e = exponent; e > 0 && value != 0 && std::isfinite(value); --e) value *= 10;
  for (int64_t e = exponent; e < 0 && value != 0; ++e) value /= 10;
  *result = negative ? -value : value;
  return true;
}

// Stores one character into a string argument; false when it would go past the width.
bool StoreChar(uint8_t*& out, int64_t& unitsUsed, int64_t widthUnits, uint32_t code, int codePage) {
  uint8_t encoded[8];
  const int n = EncodeCharCodeUnbounded(code, codePage, encoded);
  const int unitSize = GetCodePageUnitSize(codePage);
  if (n == 0 || unitSize <= 0) return true;
  const int64_t units = n / unitSize;
  if (widthUnits >= 0 && unitsUsed + units > widthUnits) return false;
  std::memcpy(out, encoded, static_cast<size_t>(n));
  out += n;
  unitsUsed += units;
  return true;
}

// The set of a "%[" conversion: single characters and ranges. Characters below 256 are kept in a
// bit table; the others are looked up in the format's own codes, so a set can name any number of
// them.
class ScanSet {
 public:
  // Parses from just after "["; returns the position after "]" (or at the end of the format).
  const uint32_t* Parse(const uint32_t* f) {
    if (*f == '^') {
      inverted_ = true;
      ++f;
    }
    begin_ = f;
    while (*f != 0 && *f != ']') {
      if (IsRange(f)) {
        const uint32_t a = f[0] & 0xFF;
        const uint32_t b = f[2] & 0xFF;
        AddRange(a < b ? a : b, a < b ? b : a);
        f += 3;
      } else {
        if (*f < 256) ranges_[*f >> 5] |= 1u << (*f & 31);
        ++f;
      }
    }
    end_ = f;
    return *f == ']' ? f + 1 : f;
  }

  bool Contains(uint32_t c) const {
    bool found = false;
    if (c < 256) {
      found = (ranges_[c >> 5] >> (c & 31)) & 1u;
    } else {
      for (const uint32_t* f = begin_; f < end_ && !found;) {
        if (IsRange(f)) {
          f += 3;
        } else {
          found = *f++ == c;
        }
      }
    }
    return found != inverted_;
  }

 private:
  static bool IsRange(const uint32_t* f) { return f[1] == '-' && f[2] != 0 && f[2] != ']'; }
  void AddRange(uint32_t low, uint32_t high) {
    for (uint32_t c = low; c <= high; ++c) ranges_[c >> 5] |= 1u << (c & 31);
  }

  uint32_t ranges_[8] = {};
  const uint32_t* begin_ = nullptr;
  const uint32_t* end_ = nullptr;
  bool inverted_ = false;
};

}  // namespace

int ScanTextCore(int codePage, int wideFlag, int charCodePage, int wideCodePage, const void* input,
                 const void* format, va_list args) {
  if (GetCodePageUnitSize(codePage) < 0) return 0;
  CodeBuffer formatCodes;
  CodeBuffer inputCodes;
  if (!formatCodes.Decode(format, codePage) || !inputCodes.Decode(input, codePage)) return 0;
  const uint32_t* f = formatCodes.codes();
  const uint32_t* in = inputCodes.codes();
  va_list ap;
  va_copy(ap, args);
  int stored = 0;
  bool ended = false;

  while (*f != 0 && !ended) {
    if (IsScanBlank(*f)) {
      while (IsScanBlank(*f)) ++f;
      while (IsScanBlank(*in)) ++in;
      if (*in == 0) break;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      // A literal run up to the next blank or directive; a doubled "%" is a literal "%".
      bool mismatch = false;
      while (*f != 0 && !IsScanBlank(*f) && (*f != '%' || f[1] == '%')) {
        const uint32_t wanted = *f;
        f += (wanted == '%') ? 2 : 1;
        if (mismatch) continue;
        if (*in == 0) {
          ended = true;
          break;
        }
        if (*in++ != wanted) mismatch = true;
      }
      continue;
    }

    ++f;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      ++f;
    }
    int64_t width = -1;
    if (IsFormatDigit(*f)) {
      width = 0;
      while (IsFormatDigit(*f)) {
        if (width < 0x7FFFFFFF) width = width * 10 + (*f - '0');
        ++f;
      }
    }
    ScanSize size = ScanSize::kNone;
    bool sizeGiven = false;
    if (*f == 'h' || *f == 'H') {
      size = ScanSize::kShort;
      sizeGiven = true;
      ++f;
    } else if (*f == 'l' || *f == 'L') {
      size = ScanSize::kLong;
      sizeGiven = true;
      ++f;
    } else if (*f == 'I' && f[1] == '6' && f[2] == '4') {
      size = ScanSize::kInt64;
      sizeGiven = true;
      f += 3;
    }
    const uint32_t conversion = *f;
    if (conversion == 0) break;
    ++f;

    if (conversion != 'c' && conversion != 'C') {
      while (IsScanBlank(*in)) ++in;
      if (*in == 0) break;
    } else if (*in == 0) {
      break;
    }

    switch (conversion) {
      case 'd': case 'D': case 'u': case 'U': case 'i': case 'I':
      case 'o': case 'O': case 'x': case 'X': {
        uint64_t value = 0;
        if (!ScanInteger(in, width, conversion, &value)) {
          ended = true;
          break;
        }
        if (!suppress) {
          StoreInteger(va_arg(ap, void*), size, value);
          ++stored;
        }
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
        double value = 0;
        if (!ScanFloat(in, width, &value)) {
          ended = true;
          break;
        }
        if (!suppress) {
          void* target = va_arg(ap, void*);
          if (size == ScanSize::kLong) {
            *static_cast<double*>(target) = value;
          } else {
            *static_cast<float*>(target) = static_cast<float>(value);
          }
          ++stored;
        }
        break;
      }
      case 'c': case 'C': case 's': case 'S': {
        const int targetCodePage = StringArgumentCodePage(conversion, wideFlag, charCodePage, wideCodePage);
        const bool isChar = conversion == 'c' || conversion == 'C';
        const int64_t widthUnits = width >= 0 ? width : (isChar ? 1 : -1);
        uint8_t* out = suppress ? nullptr : static_cast<uint8_t*>(va_arg(ap, void*));
        uint8_t discard[8];
        int64_t unitsUsed = 0;
        while (*in != 0 && (isChar || !IsScanBlank(*in))) {
          const uint32_t code = ConvertOneChar(*in, codePage, targetCodePage);
          if (code == 0) {
            // No counterpart in the argument's code page: the character is passed over.
            ++in;
            continue;
          }
          uint8_t* cursor = out != nullptr ? out : discard;
          if (!StoreChar(cursor, unitsUsed, widthUnits, code, targetCodePage)) break;
          if (out != nullptr) out = cursor;
          ++in;
        }
        if (out != nullptr) {
          if (!isChar) EncodeCharCodeUnbounded(0, targetCodePage, out);
          ++stored;
        }
        break;
      }
      case '[': {
        if (sizeGiven) {
          ended = true;
          break;
        }
        ScanSet set;
        f = set.Parse(f);
        uint8_t* out = suppress ? nullptr : static_cast<uint8_t*>(va_arg(ap, void*));
        uint8_t discard[8];
        int64_t unitsUsed = 0;
        while (*in != 0 && set.Contains(*in)) {
          uint8_t* cursor = out != nullptr ? out : discard;
          if (!StoreChar(cursor, unitsUsed, width, *in, codePage)) break;
          if (out != nullptr) out = cursor;
          ++in;
        }
        if (out != nullptr) {
          EncodeCharCodeUnbounded(0, codePage, out);
          ++stored;
        }
        break;
      }
      default:
        ended = true;
        break;
    }
  }
  va_end(ap);
  return stored;
}

int ScanTextWithCodePages(int codePage, int wideFlag, int charCodePage, int wideCodePage, const void* input,
                          const void* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = ScanTextCore(codePage, wideFlag, charCodePage, wideCodePage, input, format, args);
  va_end(args);
  return result;
}

}  // namespace VaDed
