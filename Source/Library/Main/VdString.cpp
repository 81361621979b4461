// String functions for texts of any code page the library knows.
#include "VdString.h"

#include "VdChar.h"
#include "VdMemory.h"

#include <cstring>

namespace VaDed {
namespace {

// A code unit as a number, read in the code page's byte order.
inline uint32_t UnitAt(const uint8_t* p, int codePage, int unitSize) {
  // Built from single bytes, so the text needs no alignment. The bytes 30 42 give 0x3042 in
  // big-endian UTF-16 and 0x4230 in little-endian. A unit size other than 1 or 2 is read as four
  // bytes.
  switch (unitSize) {
    case 1:
      return p[0];
    case 2:
      return codePage == kCodePageUtf16Be ? (static_cast<uint32_t>(p[0]) << 8) | p[1]
                                          : p[0] | (static_cast<uint32_t>(p[1]) << 8);
    default:
      if (codePage == kCodePageUtf32Be) {
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3];
      }
      return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
  }
}

// Every byte of the unit has to be zero: 'A' in little-endian UTF-16 is 41 00, and its zero byte
// must not end the text.
inline bool IsZeroCodeUnit(const uint8_t* p, int unitSize) {
  for (int i = 0; i < unitSize; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

int UnitCount(const uint8_t* p, int unitSize) {
  int count = 0;
  while (!IsZeroCodeUnit(p + static_cast<size_t>(count) * unitSize, unitSize)) ++count;
  return count;
}

// Compared rather than subtracted, because the difference of two 32-bit codes may not fit an int.
inline int Compare(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// How far a character walk moves on from a character of the given byte length: in one-byte-unit
// code pages at most two bytes, so the inside of a longer UTF-8 character is passed byte by byte
// (where it fails to decode) rather than jumped.
inline int WalkStep(int length, int unitSize) {
  // A length of zero or less still moves one unit on, so that a walk cannot stall on a character
  // that gave no length.
  if (length <= 0) return unitSize;
  if (unitSize == 1 && length > 2) return 2;
  return length;
}

// Replaces every character whose code is from `first` to `last` by its code plus `delta`.
void* ChangeCase(int codePage, void* text, uint32_t first, uint32_t last, int delta) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(text);
  while (!IsZeroCodeUnit(p, unitSize)) {
    int length = 0;
    const uint32_t code = DecodeCharCodeCounted(p, codePage, &length, nullptr);
    // A negative delta works through unsigned wrap-around: 'a' (97) plus -32 gives 65, 'A'. The
    // text is changed in place, and the walk goes on by the length measured before the write.
    if (code >= first && code <= last) EncodeCharCodeUnbounded(code + delta, codePage, p);
    p += WalkStep(length, unitSize);
  }
  return text;
}

// The decimal digits of a text after blanks and sign, as character codes; false when the codes
// cannot be had.
class DecimalText {
 public:
  DecimalText(int codePage, const void* text) {
    if (text == nullptr) return;
    // The first call has no destination and only measures; the second one below fills the buffer.
    // Up to 1,024 codes (4,096 bytes) stay in the object itself, longer texts take a heap block.
    const int bytes = TextToCharCodes(text, codePage, nullptr);
    codes_ = local_;
    if (bytes > static_cast<int>(sizeof(local_))) {
      heap_ = static_cast<uint32_t*>(TrackedAlloc(static_cast<size_t>(bytes), "VdString", __LINE__));
      // digitCount_ stays 0 here, as for a null text, so both conversions then give 0.
      if (heap_ == nullptr) return;
      codes_ = heap_;
    }
    TextToCharCodes(text, codePage, codes_);
    const uint32_t* c = codes_;
    while ((*c >= 9 && *c <= 13) || *c == 32) ++c;
    // One sign is taken and no blanks are skipped after it: "--5" and "- 5" have no digits and
    // convert to 0.
    if (*c == '+' || *c == '-') {
      negative_ = *c == '-';
      ++c;
    }
    digits_ = c;
    while (c[digitCount_] >= '0' && c[digitCount_] <= '9') ++digitCount_;
  }
  ~DecimalText() { TrackedFree(heap_); }
  // Not copyable: codes_ and digits_ may point into this object's own local_, and the destructor
  // frees heap_.
  DecimalText(const DecimalText&) = delete;
  DecimalText& operator=(const DecimalText&) = delete;

  bool negative() const { return negative_; }
  int digitCount() const { return digitCount_; }
  // Valid for i from 0 to digitCount() - 1 only; digits_ is null when the constructor left early.
  uint32_t digit(int i) const { return digits_[i] - '0'; }

 private:
  uint32_t local_[1024];
  uint32_t* codes_ = nullptr;
  uint32_t* heap_ = nullptr;
  const uint32_t* digits_ = nullptr;
  int digitCount_ = 0;
  bool negative_ = false;
};

}  // namespace

// ---- Code-unit operations -------------------------------------------------------------------------

int CodePageStrLen(int codePage, const void* text) {
  const int unitSize = GetCodePageUnitSize(codePage);
  // A code page without a unit size gives 0, which the caller cannot tell from an empty text.
  if (unitSize < 0) return 0;
  return UnitCount(static_cast<const uint8_t*>(text), unitSize);
}

void CodePageStrCopy(int codePage, void* dest, const void* source) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return;
  const int units = UnitCount(static_cast<const uint8_t*>(source), unitSize);
  // The extra unit is the terminator. The length is taken before the move and memmove allows
  // overlap, so a text can be shifted within its own buffer.
  std::memmove(dest, source, static_cast<size_t>(units + 1) * unitSize);
}

void CodePageStrCopyBounded(int codePage, void* dest, int destBytes, const void* source) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0 || destBytes < unitSize) return;
  // One unit is held back for the terminator: 7 bytes of 2-byte units leave room for 2 units, and
  // the odd last byte is not touched. The cut counts units, so it can fall inside a character of
  // several units.
  const int room = destBytes / unitSize - 1;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(dest);
  int units = 0;
  while (units < room && !IsZeroCodeUnit(src + static_cast<size_t>(units) * unitSize, unitSize)) ++units;
  std::memmove(out, src, static_cast<size_t>(units) * unitSize);
  std::memset(out + static_cast<size_t>(units) * unitSize, 0, static_cast<size_t>(unitSize));
}

void CodePageStrCat(int codePage, void* dest, const void* source) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return;
  uint8_t* out = static_cast<uint8_t*>(dest);
  // The copy starts on the old terminator. The destination's size is not known here, so the caller
  // must have room for both texts and one terminator.
  CodePageStrCopy(codePage, out + static_cast<size_t>(UnitCount(out, unitSize)) * unitSize, source);
}

void CodePageStrCatBounded(int codePage, void* dest, int destBytes, const void* source) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return;
  uint8_t* out = static_cast<uint8_t*>(dest);
  const int usedBytes = UnitCount(out, unitSize) * unitSize;
  // Without room for one more unit beside the terminator the destination stays as it is. With 8
  // bytes and 2-byte units, 3 used units give 6 >= 6 and nothing is added; 2 used units leave 4
  // bytes, for one unit and the terminator.
  if (usedBytes >= destBytes - unitSize) return;
  CodePageStrCopyBounded(codePage, out + usedBytes, destBytes - usedBytes, source);
}

void CodePageStrNCopy(int codePage, void* dest, const void* source, int count) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0 || count <= 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(dest);
  int units = 0;
  while (units < count && !IsZeroCodeUnit(src + static_cast<size_t>(units) * unitSize, unitSize)) ++units;
  std::memmove(out, src, static_cast<size_t>(units) * unitSize);
  // Works like strncpy: "ab" with a count of 5 is followed by three zero units, but "abc" with a
  // count of 2 gives "ab" and no terminator.
  std::memset(out + static_cast<size_t>(units) * unitSize, 0, static_cast<size_t>(count - units) * unitSize);
}

void CodePageStrNCopyBounded(int codePage, void* dest, int destBytes, const void* source, int count) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0 || destBytes < unitSize) return;
  // Nothing is held back for a terminator here, unlike in CodePageStrCopyBounded, so a source that
  // fills the destination leaves it unterminated. The limit also bounds the zero padding.
  const int room = destBytes / unitSize;
  CodePageStrNCopy(codePage, dest, source, count < room ? count : room);
}

int CodePageStrCmp(int codePage, const void* first, const void* second) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return 0;
  const uint8_t* a = static_cast<const uint8_t*>(first);
  const uint8_t* b = static_cast<const uint8_t*>(second);
  for (;; a += unitSize, b += unitSize) {
    const uint32_t x = UnitAt(a, codePage, unitSize);
    const uint32_t y = UnitAt(b, codePage, unitSize);
    // The order is that of unit values, not of character codes: in UTF-16 a surrogate such as
    // 0xD83D sorts before 0xFF21. A text that is the beginning of the other sorts first, as its
    // terminator is the smaller unit.
    if (x != y) return Compare(x, y);
    if (x == 0) return 0;
  }
}

int CodePageStrNCmp(int codePage, const void* first, const void* second, int count) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return 0;
  const uint8_t* a = static_cast<const uint8_t*>(first);
  const uint8_t* b = static_cast<const uint8_t*>(second);
  for (int i = 0; i < count; ++i, a += unitSize, b += unitSize) {
    const uint32_t x = UnitAt(a, codePage, unitSize);
    const uint32_t y = UnitAt(b, codePage, unitSize);
    if (x != y) return Compare(x, y);
    if (x == 0) return 0;
  }
  // Reached when `count` units are equal, and at once for a count of 0 or less.
  return 0;
}

int CodePageStrCmpNarrow(int codePage, const void* text, const char* narrow) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return 0;
  const uint8_t* a = static_cast<const uint8_t*>(text);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(narrow);
  for (;; a += unitSize, ++b) {
    const uint32_t x = UnitAt(a, codePage, unitSize);
    // Each narrow byte stands for one whole unit, without conversion. Reading it as unsigned keeps
    // bytes from 0x80 up from being sign-extended.
    const uint32_t y = *b;
    if (x != y) return Compare(x, y);
    if (x == 0) return 0;
  }
}

void* CodePageStrStr(int codePage, const void* text, const void* pattern) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return nullptr;
  const uint8_t* t = static_cast<const uint8_t*>(text);
  const uint8_t* p = static_cast<const uint8_t*>(pattern);
  const int patternUnits = UnitCount(p, unitSize);
  // An empty pattern is found at the start of the text, even of an empty one.
  if (patternUnits == 0) return const_cast<uint8_t*>(t);
  const size_t unitBytes = static_cast<size_t>(unitSize);
  for (; !IsZeroCodeUnit(t, unitSize); t += unitSize) {
    // Unit by unit: the pattern holds no zero unit, so the first unit that differs is at the
    // latest the text's terminator, and nothing after it is read.
    int matched = 0;
    while (matched < patternUnits && std::memcmp(t + matched * unitBytes, p + matched * unitBytes, unitBytes) == 0)
      ++matched;
    if (matched == patternUnits) return const_cast<uint8_t*>(t);
  }
  return nullptr;
}

// ---- Character operations -------------------------------------------------------------------------

void* CodePageStrChr(int codePage, const void* text, uint32_t code) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(text);
  while (!IsZeroCodeUnit(p, unitSize)) {
    int length = 0;
    const uint32_t c = DecodeCharCodeCounted(p, codePage, &length, nullptr);
    // Code 0 is never found, so a search for it returns null rather than the terminator as strchr
    // does.
    if (c != 0 && c == code) return const_cast<uint8_t*>(p);
    p += WalkStep(length, unitSize);
  }
  return nullptr;
}

int CodePageStrICmp(int codePage, const void* first, const void* second) {
  if (GetCodePageUnitSize(codePage) < 0) return 0;
  const uint8_t* a = static_cast<const uint8_t*>(first);
  const uint8_t* b = static_cast<const uint8_t*>(second);
  for (;;) {
    int d = 0;
    int f = 0;
    uint32_t c = DecodeCharCodeCounted(a, codePage, &d, nullptr);
    uint32_t e = DecodeCharCodeCounted(b, codePage, &f, nullptr);
    // Only ASCII letters are folded, and to upper case, which decides the order against the signs
    // between the cases: '_' (95) sorts after "a", folded to 65.
    if (c >= 'a' && c <= 'z') c -= 32;
    if (e >= 'a' && e <= 'z') e -= 32;
    if (c != e) {
      // The byte length decides before the code, so a one-byte character sorts before any longer
      // one.
      if (d != f) return d < f ? -1 : 1;
      return c < e ? -1 : 1;
    }
    // Equal codes of different length also count as different. Past this line d equals f, so one
    // step serves both texts.
    if (d != f) return d < f ? -1 : 1;
    if (c == 0) return 0;
    a += d;
    b += d;
  }
}

void* CodePageStrUpr(int codePage, void* text) { return ChangeCase(codePage, text, 'a', 'z', -32); }

void* CodePageStrLwr(int codePage, void* text) { return ChangeCase(codePage, text, 'A', 'Z', 32); }

// ---- Numbers --------------------------------------------------------------------------------------

int CodePageTextToInt(int codePage, const void* text) {
  if (text == nullptr) return 0;
  const DecimalText number(codePage, text);
  const int64_t saturated = number.negative() ? INT32_MIN : INT32_MAX;
  uint64_t value = 0;
  uint64_t place = 1;
  bool placeBeyondRange = false;
  // From the last digit, so that leading zeros never count toward the range.
  for (int i = number.digitCount() - 1; i >= 0; --i) {
    const uint32_t digit = number.digit(i);
    // Places from the eleventh digit on exceed the 32-bit range, so only zeros are accepted there:
    // "00000000007" is 7, while any other digit saturates.
    if (placeBeyondRange) {
      if (digit != 0) return static_cast<int>(saturated);
      continue;
    }
    value += digit * place;
    // "2147483648" reaches 147483648 after nine digits, then passes the limit with 2 x 1000000000
    // and gives INT32_MAX. With a minus sign the same path gives INT32_MIN, which is the exact
    // value.
    if (value > INT32_MAX) return static_cast<int>(saturated);
    place *= 10;
    if (place > INT32_MAX) placeBeyondRange = true;
  }
  return number.negative() ? static_cast<int>(-static_cast<int64_t>(value)) : static_cast<int>(value);
}

int64_t CodePageTextToInt64(int codePage, const void* text) {
  if (text == nullptr) return 0;
  const DecimalText number(codePage, text);
  // The limit counts leading zeros too, and the result is -1 whatever the sign.
  if (number.digitCount() >= 256) return -1;
  uint64_t value = 0;
  for (int i = 0; i < number.digitCount(); ++i) value = value * 10 + number.digit(i);
  // Negated as unsigned, so the magnitude 2^63 becomes the smallest 64-bit value without signed
  // overflow.
  if (number.negative()) value = 0 - value;
  return static_cast<int64_t>(value);
}

void* CodePageIntToText(int codePage, int value, void* dest, int radix) {
  const int unitSize = GetCodePageUnitSize(codePage);
  if (unitSize < 0) return nullptr;
  if (radix < 2 || radix > 36) radix = 10;
  uint8_t* p = static_cast<uint8_t*>(dest);
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    p += EncodeCharCodeUnbounded('-', codePage, p);
    // Unsigned negation also holds for the smallest value, whose magnitude 2147483648 does not fit
    // an int. The sign is kept in every radix: -255 in radix 16 is "-ff".
    magnitude = 0u - magnitude;
  }
  char digits[33];
  int count = 0;
  // Runs at least once, so that 0 gives "0". Digits come out last first: 26 in radix 16 stores
  // 'a', then '1', and the loop below writes them backwards as "1a". Radix 2 needs at most 32 of
  // the 33 places.
  do {
    const uint32_t d = magnitude % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  while (count > 0) p += EncodeCharCodeUnbounded(static_cast<uint8_t>(digits[--count]), codePage, p);
  // The terminator goes through the encoder as well, so that it has the code page's unit width.
  EncodeCharCodeUnbounded(0, codePage, p);
  return dest;
}

}  // namespace VaDed
