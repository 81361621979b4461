// Character code pages and text conversion.
//
// The double-byte and Western code pages convert through a pair of 64 Ki-entry tables each, built
// from the system's own conversion the first time a conversion needs them. Shift-JIS, UTF-8 and the
// UTF-16 and UTF-32 forms, the conversions the library makes most, convert directly between each
// other; every other pair goes character by character through ConvertOneChar.
#include "VdChar.h"

#include "VdThread.h"

#include <atomic>
#include <cstring>

namespace VaDed {

// In these three, 0 means not set yet. GetCharCodePage and GetWideCodePage call for the defaults
// when their page is 0, and a CharSetId other than 0 keeps InitDefaultCodePage from acting.
int CharCodePage = 0;
int WideCodePage = 0;
int CharSetId = 0;

namespace {

// ---- Code-page classes ----------------------------------------------------------------------------

bool IsUnicodeForm(int cp) {
  return cp == kCodePageUtf16Le || cp == kCodePageUtf16Be || cp == kCodePageUtf32Le ||
         cp == kCodePageUtf32Be || cp == kCodePageUtf8;
}

// Gives 0 for UTF-16, UTF-32, Latin-1 and unknown pages, which ApplyCharCodePage takes as a reason
// to keep the id in force.
int CharSetIdOf(int cp) {
  switch (cp) {
    case kCodePageShiftJis: return 1;
    case kCodePageUhc: return 2;
    case kCodePageBig5: return 3;
    case kCodePageGbk: return 4;
    case kCodePageWestern: return 5;
    case kCodePageWesternEuro: return 6;
    case kCodePageUtf8: return 7;
    default: return 0;
  }
}

// 0x81 to 0x9F and 0xE0 to 0xFC.
inline bool IsSjisLeadByte(uint32_t b) { return static_cast<uint8_t>((b ^ 0x20) + 0x5F) < 0x3C; }

// Built from single bytes, so the text needs no alignment and the processor's byte order plays no
// part.
inline uint32_t Read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (static_cast<uint32_t>(p[0]) << 8) | p[1] : p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t Read32(const uint8_t* p, bool bigEndian) {
  if (bigEndian) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  }
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void Write16(uint8_t* p, uint32_t unit, bool bigEndian) {
  if (bigEndian) {
    p[0] = static_cast<uint8_t>(unit >> 8);
    p[1] = static_cast<uint8_t>(unit);
  } else {
    p[0] = static_cast<uint8_t>(unit);
    p[1] = static_cast<uint8_t>(unit >> 8);
  }
}

inline void Write32(uint8_t* p, uint32_t v, bool bigEndian) {
  if (bigEndian) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}

// ---- Reading one character --------------------------------------------------------------------------

// A decoded character. At the terminator `bytes` is the unit size; where the text cannot go on (a
// byte that starts no character, or a character cut off by the terminator) it is 0. In both cases
// the code is 0 and `units` is 0.
struct CharRead {
  // In the numbering of the code page read: Unicode for the UTF forms, lead byte x 256 + second
  // byte for double-byte characters. ReadDirect gives the UTF-16 unit for Shift-JIS instead.
  uint32_t code;
  int bytes;
  // Source units used, the measure sourceCount is given in: bytes for pages with one-byte units, 1
  // or 2 for UTF-16, 1 for UTF-32. A double-byte character counts 2.
  int units;
};

constexpr CharRead kCutOff = {0, 0, 0};

// Decodes by the lead byte's pattern, five- and six-byte forms included. For E3 81 82 the lead
// gives 3, then 3 x 64 + 1 = 0xC1, then 0xC1 x 64 + 2 = 0x3042.
inline CharRead ReadUtf8(const uint8_t* p) {
  const uint32_t b = p[0];
  if (b == 0) return {0, 1, 0};
  if (b < 0x80) return {b, 1, 1};
  int length;
  uint32_t code;
  if ((b & 0xE0) == 0xC0) {
    length = 2;
    code = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3;
    code = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4;
    code = b & 0x07;
  } else if ((b & 0xFC) == 0xF8) {
    length = 5;
    code = b & 0x03;
  } else if ((b & 0xFE) == 0xFC) {
    length = 6;
    code = b & 0x01;
  } else {
    return kCutOff;
  }
  // The following bytes are taken as they are, but never past the terminator.
  for (int i = 1; i < length; ++i) {
    if (p[i] == 0) return kCutOff;
    code = (code << 6) | (p[i] & 0x3F);
  }
  return {code, length, length};
}

// A surrogate pair becomes one code: D83D DE00 gives 0x3D x 0x400 + 0x200 + 0x10000 = 0x1F600. A
// second half without a first is returned as a plain unit.
inline CharRead ReadUtf16(const uint8_t* p, bool bigEndian) {
  const uint32_t unit = Read16(p, bigEndian);
  if (unit == 0) return {0, 2, 0};
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // The partner is taken whatever it is, as long as the text goes on.
    const uint32_t second = Read16(p + 2, bigEndian);
    if (second == 0) return kCutOff;
    return {((unit & 0x3FF) << 10) + (second & 0x3FF) + 0x10000, 4, 2};
  }
  return {unit, 2, 1};
}

// Reads one character in the code page's own numbering, with no conversion: Shift-JIS 82 A0 comes
// out as 0x82A0. An unknown code page reads as cut off, so any text in it looks empty to the
// callers.
CharRead ReadChar(const uint8_t* p, int cp) {
  switch (cp) {
    case kCodePageShiftJis: {
      const uint32_t b = p[0];
      if (b == 0) return {0, 1, 0};
      if (!IsSjisLeadByte(b)) return {b, 1, 1};
      if (p[1] == 0) return kCutOff;
      return {(b << 8) | p[1], 2, 2};
    }
    case kCodePageGbk:
    case kCodePageUhc:
    case kCodePageBig5: {
      const uint32_t b = p[0];
      if (b == 0) return {0, 1, 0};
      if (b < 0x80) return {b, 1, 1};
      if (p[1] == 0) return kCutOff;
      return {(b << 8) | p[1], 2, 2};
    }
    case kCodePageWestern:
    case kCodePageWesternEuro:
    case kCodePageLatin1:
      return p[0] == 0 ? CharRead{0, 1, 0} : CharRead{p[0], 1, 1};
    case kCodePageUtf8:
      return ReadUtf8(p);
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      return ReadUtf16(p, cp == kCodePageUtf16Be);
    case kCodePageUtf32Le:
    case kCodePageUtf32Be: {
      const uint32_t v = Read32(p, cp == kCodePageUtf32Be);
      return v == 0 ? CharRead{0, 4, 0} : CharRead{v, 4, 1};
    }
    default:
      return kCutOff;
  }
}

// ---- Writing one character ------------------------------------------------------------------------

// Encodes into out (at least 6 bytes); the byte count, 0 when the code page cannot hold the code.
inline int WriteUtf8(uint32_t code, uint8_t* out) {
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  int length;
  uint8_t lead;
  if (code < 0x800) {
    length = 2;
    lead = 0xC0;
  } else if (code < 0x10000) {
    length = 3;
    lead = 0xE0;
  } else if (code <= 0x1FFFFF) {
    length = 4;
    lead = 0xF0;
  } else if (code <= 0x3FFFFFF) {
    length = 5;
    lead = 0xF8;
  } else if (code <= 0x7FFFFFFF) {
    length = 6;
    lead = 0xFC;
  } else {
    return 0;
  }
  // Fills from the last byte back, six bits at a time; what remains goes under the lead mark.
  // 0x3042 gives 82, then 81, then 0xE0 | 3 = E3.
  for (int i = length - 1; i > 0; --i) {
    out[i] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  out[0] = static_cast<uint8_t>(lead | code);
  return length;
}

inline int WriteUtf16(uint32_t code, uint8_t* out, bool bigEndian) {
  if (code > 0x10FFFF) return 0;
  if (code < 0x10000) {
    Write16(out, code, bigEndian);
    return 2;
  }
  Write16(out, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
  // Subtracting 0x10000 does not change the low ten bits, so they come straight from code: 0x1F600
  // gives D83D DE00.
  Write16(out + 2, 0xDC00 + (code & 0x3FF), bigEndian);
  return 4;
}

// Expects a code already in cp's numbering; ConvertOneChar brings it there for ConvertGeneral.
// Code 0 encodes as the page's terminator, which is how ConvertGeneral learns the terminator's
// size.
int WriteChar(uint32_t code, int cp, uint8_t* out) {
  switch (cp) {
    case kCodePageShiftJis:
    case kCodePageGbk:
    case kCodePageUhc:
    case kCodePageBig5:
      if (code < 256) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
      }
      out[0] = static_cast<uint8_t>(code >> 8);
      out[1] = static_cast<uint8_t>(code);
      return 2;
    case kCodePageWestern:
    case kCodePageWesternEuro:
    case kCodePageLatin1:
      out[0] = static_cast<uint8_t>(code);
      return 1;
    case kCodePageUtf8:
      return WriteUtf8(code, out);
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      return WriteUtf16(code, out, cp == kCodePageUtf16Be);
    case kCodePageUtf32Le:
    case kCodePageUtf32Be:
      Write32(out, code, cp == kCodePageUtf32Be);
      return 4;
    default:
      return 0;
  }
}

// ---- Conversion tables ----------------------------------------------------------------------------

constexpr int kTableCount = 6;
constexpr int kTableEntries = 65536;

// Indexed directly, so a lookup is a single read. A pair takes 256 KiB and the six of them 1.5 MiB
// of static memory, filled only for code pages that are asked for.
struct TablePair {
  uint16_t forward[kTableEntries];  // character code -> UTF-16 unit, 0 = undefined
  uint16_t reverse[kTableEntries];  // UTF-16 unit -> character code, 0 = no mapping
};

TablePair g_Tables[kTableCount];
// Set to 1 once the pair of the same index is complete. The release store and acquire load make a
// thread that sees 1 also see the finished entries.
std::atomic<int> g_TableBuilt[kTableCount];

// Whichever thread first converts with a code page builds its tables; others wait for it.
LockRecord* TableBuildLock() {
  // The initialiser of a local static runs once even when several threads arrive together, so the
  // lock is initialised before any of them can enter it.
  static LockRecord* const lock = [] {
    static LockRecord record;
    InitializeLock(&record);
    return &record;
  }();
  return lock;
}

// The slot in g_Tables and g_TableBuilt. -1 marks the pages that have no table: the Unicode forms,
// Latin-1 and unknown values.
int TableIndex(int cp) {
  switch (cp) {
    case kCodePageShiftJis: return 0;
    case kCodePageGbk: return 1;
    case kCodePageUhc: return 2;
    case kCodePageBig5: return 3;
    case kCodePageWestern: return 4;
    case kCodePageWesternEuro: return 5;
    default: return -1;
  }
}

// Offers one code to the system conversion and records what it gives.
void OfferCode(TablePair& table, int systemCodePage, uint32_t code, const char* bytes, int byteCount) {
  // A two-byte code stands for a character only when its two bytes are one character: "A" followed
  // by another byte (or by a zero byte) converts without error, yet it is no double-byte character,
  // and taking its first unit would make every "A" convert back to that byte pair.
  if (byteCount == 2 && bytes[1] == 0) return;
  wchar_t out[8];
  const int units = Char_SystemMultiByteToWide(systemCodePage, bytes, out, 8);
  if (units <= 0) return;
  // Two units are one character and the terminator; more mean that the bytes were taken as two
  // characters.
  if (byteCount == 2 && units != 2) return;
  const uint16_t unit = static_cast<uint16_t>(out[0]);
  table.forward[code] = unit;
  // Codes are offered in rising order, so when several give the same unit the highest one stays as
  // its reverse mapping.
  table.reverse[unit] = static_cast<uint16_t>(code);
}

void BuildTable(int cp, TablePair& table) {
  // Entries that are not offered, or are refused, stay 0, which stands for no mapping.
  std::memset(&table, 0, sizeof(table));
  if (cp == kCodePageWestern || cp == kCodePageWesternEuro) {
    // Both Western pages start from the system's kCodePageWestern conversion; kCodePageWesternEuro
    // then has eight entries replaced below.
    for (uint32_t code = 0; code < 256; ++code) {
      const char bytes[2] = {static_cast<char>(code), 0};
      OfferCode(table, kCodePageWestern, code, bytes, 1);
    }
  } else {
    for (uint32_t code = 0; code < kTableEntries; ++code) {
      if (code < 256) {
        const char bytes[2] = {static_cast<char>(code), 0};
        OfferCode(table, cp, code, bytes, 1);
        continue;
      }
      if (cp == kCodePageShiftJis && !IsSjisLeadByte(code >> 8)) continue;
      const char bytes[3] = {static_cast<char>(code >> 8), static_cast<char>(code), 0};
      OfferCode(table, cp, code, bytes, 2);
    }
  }
  if (cp == kCodePageWesternEuro) {
    static const struct {
      uint8_t byte;
      uint16_t unit;
    } kIso885915[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                      {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
    // The replaced Latin-1 characters keep their reverse entries, so they still convert to a byte.
    for (const auto& letter : kIso885915) {
      table.forward[letter.byte] = letter.unit;
      table.reverse[letter.unit] = letter.byte;
    }
  }
}

// The table pair of a table code page, built on first use; null for any other code page.
const TablePair* CodePageTables(int cp) {
  const int index = TableIndex(cp);
  if (index < 0) return nullptr;
  // Tested twice: without the lock, so that a finished table costs no locking, and again inside
  // it, since another thread may have built the table while this one waited.
  if (g_TableBuilt[index].load(std::memory_order_acquire) == 0) {
    LockRecord* lock = TableBuildLock();
    EnterLock(lock, "VdChar", __LINE__);
    if (g_TableBuilt[index].load(std::memory_order_relaxed) == 0) {
      BuildTable(cp, g_Tables[index]);
      g_TableBuilt[index].store(1, std::memory_order_release);
    }
    LeaveLock(lock);
  }
  return &g_Tables[index];
}

// ---- Direct conversions ---------------------------------------------------------------------------

enum DirectForm { kFormSjis, kFormUtf16Le, kFormUtf16Be, kFormUtf32Le, kFormUtf32Be, kFormUtf8, kFormLatin1 };

// Any page without a form gives -1, and its texts go through ConvertGeneral unless source and
// target page are the same.
int DirectFormOf(int cp) {
  switch (cp) {
    case kCodePageShiftJis: return kFormSjis;
    case kCodePageUtf16Le: return kFormUtf16Le;
    case kCodePageUtf16Be: return kFormUtf16Be;
    case kCodePageUtf32Le: return kFormUtf32Le;
    case kCodePageUtf32Be: return kFormUtf32Be;
    case kCodePageUtf8: return kFormUtf8;
    case kCodePageLatin1: return kFormLatin1;
    default: return -1;
  }
}

constexpr int FormUnitSize(int form) {
  return form == kFormUtf16Le || form == kFormUtf16Be ? 2 : form == kFormUtf32Le || form == kFormUtf32Be ? 4 : 1;
}

// Reads one source character for the direct paths; a Shift-JIS character comes out as its UTF-16
// unit straight from the table (0 when the table leaves it undefined).
template <int From>
inline CharRead ReadDirect(const uint8_t* p, const uint16_t* sjisForward) {
  if constexpr (From == kFormSjis) {
    const uint32_t b = p[0];
    if (b == 0) return {0, 1, 0};
    if (!IsSjisLeadByte(b)) return {sjisForward[b], 1, 1};
    if (p[1] == 0) return kCutOff;
    return {sjisForward[(b << 8) | p[1]], 2, 2};
  } else if constexpr (From == kFormUtf8) {
    const uint32_t b = p[0];
    if (b < 0x80) return b == 0 ? CharRead{0, 1, 0} : CharRead{b, 1, 1};
    return ReadUtf8(p);
  } else if constexpr (From == kFormUtf16Le || From == kFormUtf16Be) {
    return ReadUtf16(p, From == kFormUtf16Be);
  } else {
    const uint32_t v = Read32(p, From == kFormUtf32Be);
    return v == 0 ? CharRead{0, 4, 0} : CharRead{v, 4, 1};
  }
}

// Encodes for the direct paths; 0 leaves the character out.
template <int To>
inline int WriteDirect(uint32_t code, uint8_t* out, const uint16_t* sjisReverse) {
  if constexpr (To == kFormSjis) {
    if (code == 0) {
      out[0] = 0;
      return 1;
    }
    // The table reaches only to 0xFFFF, so characters that UTF-16 writes as surrogate pairs have
    // no entry and are left out.
    if (code > 0xFFFF) return 0;
    const uint32_t t = sjisReverse[code];
    // From 256 up the entry holds two bytes, lead byte first: unit 0x3042 finds 0x82A0 and writes
    // 82 A0.
    if (t >= 256) {
      out[0] = static_cast<uint8_t>(t >> 8);
      out[1] = static_cast<uint8_t>(t);
      return 2;
    }
    if (t == 0) return 0;
    out[0] = static_cast<uint8_t>(t);
    return 1;
  } else if constexpr (To == kFormUtf8) {
    if (code < 0x80) {
      out[0] = static_cast<uint8_t>(code);
      return 1;
    }
    return WriteUtf8(code, out);
  } else if constexpr (To == kFormUtf16Le || To == kFormUtf16Be) {
    return WriteUtf16(code, out, To == kFormUtf16Be);
  } else if constexpr (To == kFormUtf32Le || To == kFormUtf32Be) {
    Write32(out, code, To == kFormUtf32Be);
    return 4;
  } else {
    if (code > 255) return 0;
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
}

// Converts a whole text for one fixed pair of forms, with the choice of form resolved at compile
// time. sourceCount is in source units, negative for text up to its terminator. With a null dest
// it only measures and ignores destBytes. The result counts bytes including the terminator;
// ConvertText has made sure that a dest holds at least the terminator.
template <int From, int To>
int ConvertDirect(const uint8_t* src, int sourceCount, uint8_t* dest, int destBytes) {
  constexpr int kTerminator = FormUnitSize(To);
  const uint16_t* sjisForward = From == kFormSjis ? CodePageTables(kCodePageShiftJis)->forward : nullptr;
  const uint16_t* sjisReverse = To == kFormSjis ? CodePageTables(kCodePageShiftJis)->reverse : nullptr;
  const bool bounded = sourceCount >= 0;
  int64_t consumed = 0;
  int64_t written = 0;
  const int64_t room = destBytes;
  uint8_t encoded[8];
  while (!bounded || consumed < sourceCount) {
    const CharRead c = ReadDirect<From>(src, sjisForward);
    if (c.units == 0) break;
    src += c.bytes;
    consumed += c.units;
    const int n = WriteDirect<To>(c.code, encoded, sjisReverse);
    if (n == 0) continue;
    if (dest == nullptr) {
      written += n;
      continue;
    }
    // A character that does not fit is left out; a shorter one after it may still fit.
    if (written + n + kTerminator > room) continue;
    // With room for 6 bytes and UTF-8 characters of 3, 1 and 3 bytes, 0 + 3 + 1 fits, 3 + 1 + 1
    // fits and 4 + 3 + 1 = 8 does not: two characters are written and the result is 5.
    std::memcpy(dest + written, encoded, static_cast<size_t>(n));
    written += n;
  }
  if (dest != nullptr) std::memset(dest + written, 0, kTerminator);
  return static_cast<int>(written + kTerminator);
}

using DirectConverter = int (*)(const uint8_t*, int, uint8_t*, int);

template <int From>
DirectConverter DirectTo(int to) {
  switch (to) {
    case kFormSjis: return ConvertDirect<From, kFormSjis>;
    case kFormUtf16Le: return ConvertDirect<From, kFormUtf16Le>;
    case kFormUtf16Be: return ConvertDirect<From, kFormUtf16Be>;
    case kFormUtf32Le: return ConvertDirect<From, kFormUtf32Le>;
    case kFormUtf32Be: return ConvertDirect<From, kFormUtf32Be>;
    case kFormUtf8: return ConvertDirect<From, kFormUtf8>;
    case kFormLatin1: return ConvertDirect<From, kFormLatin1>;
    default: return nullptr;
  }
}

DirectConverter FindDirectConverter(int fromCp, int toCp) {
  const int from = DirectFormOf(fromCp);
  const int to = DirectFormOf(toCp);
  // Latin-1 is a direct target only: ReadDirect has no branch for it and would read four bytes as
  // UTF-32. Null sends ConvertText on to ConvertGeneral.
  if (from < 0 || to < 0 || from == to || from == kFormLatin1) return nullptr;
  switch (from) {
    case kFormSjis: return DirectTo<kFormSjis>(to);
    case kFormUtf16Le: return DirectTo<kFormUtf16Le>(to);
    case kFormUtf16Be: return DirectTo<kFormUtf16Be>(to);
    case kFormUtf32Le: return DirectTo<kFormUtf32Le>(to);
    case kFormUtf32Be: return DirectTo<kFormUtf32Be>(to);
    case kFormUtf8: return DirectTo<kFormUtf8>(to);
    default: return nullptr;
  }
}

// ---- Other conversion paths -----------------------------------------------------------------------

int CopySameCodePage(const uint8_t* src, int sourceCount, uint8_t* dest, int destBytes, int unitSize) {
  int64_t limit = INT64_MAX;
  if (sourceCount >= 0) limit = sourceCount;
  if (dest != nullptr) {
    // Whole units, less one for the terminator: 7 bytes of UTF-16 room give 7 / 2 - 1 = 2 units.
    // ConvertText has checked that at least one unit fits, so this does not go negative.
    const int64_t roomUnits = destBytes / unitSize - 1;
    if (roomUnits < limit) limit = roomUnits;
  }
  int64_t units = 0;
  while (units < limit) {
    const uint8_t* unit = src + units * unitSize;
    bool zero = true;
    // A unit ends the text only when all of its bytes are 0, since a single zero byte is normal in
    // UTF-16 and UTF-32. Testing the bytes makes the byte order irrelevant.
    for (int i = 0; i < unitSize; ++i) zero = zero && unit[i] == 0;
    if (zero) break;
    ++units;
  }
  const int64_t bytes = units * unitSize;
  if (dest != nullptr) {
    std::memmove(dest, src, static_cast<size_t>(bytes));
    std::memset(dest + bytes, 0, static_cast<size_t>(unitSize));
  }
  return static_cast<int>(bytes + unitSize);
}

// Decodes each character in the source page's numbering, maps it with ConvertOneChar and encodes
// it in the target's. This serves pairs with no direct converter, such as GBK to UTF-8. destBytes
// limits the result here even when dest is null.
int ConvertGeneral(const uint8_t* src, int sourceCount, int fromCp, uint8_t* dest, int destBytes, int toCp) {
  const int terminator = EncodeCharCode(0, toCp, dest, destBytes);
  if (terminator == 0) return 0;
  int consumed = 0;
  int64_t written = 0;
  while (sourceCount < 0 || consumed < sourceCount) {
    int length = 0;
    const uint32_t code = DecodeCharCodeCounted(src, fromCp, &length, &consumed);
    if (code == 0) break;
    src += length;
    const uint32_t converted = ConvertOneChar(code, fromCp, toCp);
    if (converted == 0) continue;
    const int64_t left = destBytes - written;
    const int n = EncodeCharCode(converted, toCp, dest != nullptr ? dest + written : nullptr,
                                 static_cast<int>(left));
    // Room for the terminator is kept back. Unlike ConvertDirect, this stops at the first
    // character that does not fit, so nothing after it is tried.
    if (n == 0 || left - n < terminator) break;
    written += n;
    if (destBytes - written == terminator) break;
  }
  if (dest != nullptr) EncodeCharCode(0, toCp, dest + written, terminator);
  return static_cast<int>(written + terminator);
}

}  // namespace

// ---- Code-page state ------------------------------------------------------------------------------

int SetCharCodePage(int codePage) {
  ApplyCharCodePage(codePage);
  return 0;
}

int ApplyCharCodePage(int codePage) {
  CharCodePage = codePage;
  const int id = CharSetIdOf(codePage);
  // A page with an id of its own sets CharSetId. Without one, as with UTF-16, the earlier id
  // stays, and 1 is used when there was none, so CharSetId is not 0 after this call.
  if (id != 0) {
    CharSetId = id;
  } else if (CharSetId == 0) {
    CharSetId = 1;
  }
  if (WideCodePage == 0) WideCodePage = kCodePageUtf16Le;
  return 0;
}

int InitDefaultCodePage() {
  // An id already set keeps the defaults from replacing an earlier choice, and makes a second call
  // do nothing.
  if (CharSetId != 0) return 0;
  SetWideCodePage(kCodePageUtf16Le);
  int cp = Char_GetSystemOemCodePage();
  // Only the pages listed are taken over from the system; any other, kCodePageUtf8 included, falls
  // back to Shift-JIS.
  if (cp != kCodePageGbk && cp != kCodePageUhc && cp != kCodePageBig5 && cp != kCodePageWestern &&
      cp != kCodePageWesternEuro) {
    cp = kCodePageShiftJis;
  }
  SetCharSetId(CharSetIdOf(cp));
  ApplyCharCodePage(cp);
  return 0;
}

int GetCharSetId() { return CharSetId; }

int SetCharSetId(int id) {
  CharSetId = id;
  return 0;
}

int SetWideCodePage(int codePage) {
  WideCodePage = codePage;
  return 0;
}

int GetCharCodePage() {
  if (CharCodePage == 0) InitDefaultCodePage();
  return CharCodePage;
}

int GetWideCodePage() {
  if (WideCodePage == 0) InitDefaultCodePage();
  return WideCodePage;
}

// ---- Characters -----------------------------------------------------------------------------------

int GetCodePageUnitSize(int codePage) {
  // The smallest step of the encoding, which is also the size of its terminator. ConvertText
  // relies on the -1 for unknown pages.
  switch (codePage) {
    case kCodePageShiftJis:
    case kCodePageGbk:
    case kCodePageUhc:
    case kCodePageBig5:
    case kCodePageWestern:
    case kCodePageWesternEuro:
    case kCodePageLatin1:
    case kCodePageUtf8:
      return 1;
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      return 2;
    case kCodePageUtf32Le:
    case kCodePageUtf32Be:
      return 4;
    default:
      return -1;
  }
}

// Judges by the first unit alone and looks at nothing after it, so a lead byte right before the
// terminator still counts as 2 in Shift-JIS, where ReadChar gives 0. At the terminator the result
// is the unit size.
int GetCharByteCount(int codePage, const void* text) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  switch (codePage) {
    case kCodePageShiftJis:
      return IsSjisLeadByte(p[0]) ? 2 : 1;
    case kCodePageGbk:
    case kCodePageUhc:
    case kCodePageBig5:
      return p[0] >= 0x80 ? 2 : 1;
    case kCodePageWestern:
    case kCodePageWesternEuro:
    case kCodePageLatin1:
      return 1;
    case kCodePageUtf16Le:
    case kCodePageUtf16Be: {
      const uint32_t unit = Read16(p, codePage == kCodePageUtf16Be);
      return unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2;
    }
    case kCodePageUtf32Le:
    case kCodePageUtf32Be:
      return 4;
    case kCodePageUtf8: {
      const uint32_t b = p[0];
      if (b < 0x80) return 1;
      if ((b & 0xE0) == 0xC0) return 2;
      if ((b & 0xF0) == 0xE0) return 3;
      if ((b & 0xF8) == 0xF0) return 4;
      if ((b & 0xFC) == 0xF8) return 5;
      if ((b & 0xFE) == 0xFC) return 6;
      return -1;
    }
    default:
      return -1;
  }
}

// A code of 0 means stop: byteLength is then the unit size at the terminator, or 0 where the text
// cannot go on, and a loop stepping by 0 would not advance.
uint32_t DecodeCharCodeAt(const void* text, int codePage, int* byteLength) {
  const CharRead c = ReadChar(static_cast<const uint8_t*>(text), codePage);
  if (byteLength != nullptr) *byteLength = c.bytes;
  return c.code;
}

uint32_t DecodeCharCodeCounted(const void* text, int codePage, int* byteLength, int* unitCounter) {
  const CharRead c = ReadChar(static_cast<const uint8_t*>(text), codePage);
  if (byteLength != nullptr) *byteLength = c.bytes;
  if (unitCounter != nullptr) *unitCounter += c.units;
  return c.code;
}

int EncodeCharCode(uint32_t code, int codePage, void* dest, int destBytes) {
  // Encoded into a local buffer first, so a character that does not fit leaves dest untouched
  // instead of half written. The limit also holds for a null dest, which only asks for the size.
  uint8_t encoded[8];
  const int n = WriteChar(code, codePage, encoded);
  if (n == 0 || n > destBytes) return 0;
  if (dest != nullptr) std::memcpy(dest, encoded, static_cast<size_t>(n));
  return n;
}

int EncodeCharCodeUnbounded(uint32_t code, int codePage, void* dest) {
  uint8_t encoded[8];
  const int n = WriteChar(code, codePage, encoded);
  if (n != 0 && dest != nullptr) std::memcpy(dest, encoded, static_cast<size_t>(n));
  return n;
}

// Goes through the UTF-16 unit when both pages have tables: Shift-JIS 0x82A0 gives unit 0x3042,
// whose entry in the GBK reverse table is 0xA4A2. A result of 0 makes ConvertGeneral leave the
// character out.
uint32_t ConvertOneChar(uint32_t code, int fromCodePage, int toCodePage) {
  const TablePair* from = CodePageTables(fromCodePage);
  const TablePair* to = CodePageTables(toCodePage);
  if (fromCodePage == toCodePage) return code;
  if (from != nullptr) {
    if (toCodePage == kCodePageLatin1) return code < 256 ? code : 0;
    const uint32_t unit = code < kTableEntries ? from->forward[code] : 0;
    if (to != nullptr) return to->reverse[unit];
    return IsUnicodeForm(toCodePage) ? unit : 0;
  }
  if (IsUnicodeForm(fromCodePage)) {
    // The Unicode forms share one numbering and differ only in how WriteChar encodes it.
    if (IsUnicodeForm(toCodePage)) return code;
    if (to != nullptr) return code < kTableEntries ? to->reverse[code] : 0;
    if (toCodePage == kCodePageLatin1) return code < 256 ? code : 0;
    return 0;
  }
  if (fromCodePage == kCodePageLatin1) return code;
  return 0;
}

// ---- Whole texts ----------------------------------------------------------------------------------

int CodePageCharCount(const void* text, int codePage) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  int count = 0;
  for (;;) {
    const CharRead c = ReadChar(p, codePage);
    // This also ends the count at a broken or cut-off character, whose length of 0 would otherwise
    // keep p in place forever.
    if (c.code == 0) return count;
    p += c.bytes;
    ++count;
  }
}

// An index equal to the character count gives the terminator's address, and anything beyond gives
// null: for "ab", index 2 points at the terminator and 3 is null.
const void* CharPointerAt(const void* text, int codePage, int index) {
  if (index < 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(text);
  for (int i = 0; i < index; ++i) {
    const CharRead c = ReadChar(p, codePage);
    if (c.code == 0) return nullptr;
    p += c.bytes;
  }
  return p;
}

// Writes codes in the page's own numbering, followed by a 0. The result is in bytes: "abc" gives 3
// x 4 + 4 = 16. Nothing limits the writing, so a first call with a null dest tells how much room
// to provide.
int TextToCharCodes(const void* text, int codePage, uint32_t* dest) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  int count = 0;
  for (;;) {
    const CharRead c = ReadChar(p, codePage);
    if (c.code == 0) break;
    if (dest != nullptr) dest[count] = c.code;
    ++count;
    p += c.bytes;
  }
  if (dest != nullptr) dest[count] = 0;
  return count * 4 + 4;
}

// Builds the tables ahead of time, so that a later conversion need not wait for the system calls.
// Pages without tables are accepted and nothing is built.
int BuildCodePageTables(int codePage) {
  CodePageTables(codePage);
  return 0;
}

// Returns the bytes written, or needed when dest is null, terminator included. The result is 0
// when the terminator does not fit or only the target page is unknown, and -1 when both pages are
// the same unknown value. sourceCount is in source units, negative for text up to its terminator.
int ConvertText(const void* source, int sourceCount, int sourceCodePage, void* dest, int destBytes,
                int destCodePage) {
  CodePageTables(sourceCodePage);
  CodePageTables(destCodePage);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (sourceCodePage == destCodePage) {
    const int unitSize = GetCodePageUnitSize(sourceCodePage);
    if (unitSize < 0) return -1;
    if (out != nullptr && destBytes < unitSize) return 0;
    return CopySameCodePage(src, sourceCount, out, destBytes, unitSize);
  }
  const int targetUnit = GetCodePageUnitSize(destCodePage);
  if (out != nullptr && (targetUnit < 0 || destBytes < targetUnit)) return 0;
  if (const DirectConverter direct = FindDirectConverter(sourceCodePage, destCodePage)) {
    return direct(src, sourceCount, out, destBytes);
  }
  return ConvertGeneral(src, sourceCount, sourceCodePage, out, destBytes, destCodePage);
}

}  // namespace VaDed
