// The conversion tables against the platform's own converter: every one of the 65,536 codes of each
// double-byte code page (and the 256 of Windows-1252) converts to UTF-16 exactly as the platform
// converts that code alone, and every UTF-16 unit converts back to a code that the platform turns
// into that same unit again.
#include "VdChar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace VD_UNITY_ID {

using namespace VaDed;

bool IsLeadByte(int cp, unsigned b) {
  if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (cp == 1252) return false;
  return b >= 0x80;
}

// The bytes of a code as the library writes it: one byte below 256, else high byte then low byte.
std::string CodeBytes(unsigned code) {
  std::string bytes;
  if (code >= 256) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
  return bytes;
}

// The platform's strict conversion of one code: the UTF-16 unit when the bytes are exactly one
// character, else 0.
unsigned PlatformUnit(int cp, const std::string& bytes) {
  wchar_t out[8];
  const int n = MultiByteToWideChar(static_cast<UINT>(cp), MB_ERR_INVALID_CHARS, bytes.c_str(), -1, out, 8);
  return n == 2 ? static_cast<unsigned>(out[0]) : 0u;
}

std::string Describe(unsigned code) {
  char text[16];
  snprintf(text, sizeof(text), "0x%04X", code);
  return text;
}

void CompareForward(int cp) {
  int compared = 0;
  int defined = 0;
  int mismatches = 0;
  const unsigned last = cp == 1252 ? 0xFF : 0xFFFF;
  for (unsigned code = 0; code <= last; ++code) {
    // A pair whose first byte is no lead byte reads as two characters in this code page, and a lead
    // byte is never read alone.
    if (code >= 256 && !IsLeadByte(cp, code >> 8)) continue;
    if (code < 256 && IsLeadByte(cp, code)) continue;
    if (code >= 256 && (code & 0xFF) == 0) continue;  // the same bytes as the lead byte alone
    const std::string bytes = CodeBytes(code);
    const unsigned expected = PlatformUnit(cp, bytes);
    char16_t out[8] = {0x7777, 0x7777, 0x7777, 0x7777};
    const int result = ConvertText(bytes.c_str(), -1, cp, out, sizeof(out), 1200);
    const unsigned got = result >= 4 ? static_cast<unsigned>(out[0]) : 0u;
    const unsigned one = code == 0 ? 0u : ConvertOneChar(code, cp, 1200);
    ++compared;
    if (expected != 0) ++defined;
    if (got != expected || one != expected) {
      if (++mismatches <= 20) {
        ADD_FAILURE() << "code page " << cp << " code " << Describe(code) << ": platform " << Describe(expected)
                      << ", ConvertText " << Describe(got) << ", ConvertOneChar " << Describe(one);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "code page " << cp;
  ::testing::Test::RecordProperty("codes_compared", compared);
  ::testing::Test::RecordProperty("codes_defined", defined);
  EXPECT_GT(defined, cp == 1252 ? 200 : 7000);
}

void CompareReverse(int cp) {
  int mismatches = 0;
  int otherChoice = 0;
  for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const char16_t source[2] = {static_cast<char16_t>(unit), 0};
    char ours[8] = {};
    ConvertText(source, -1, 1200, ours, sizeof(ours), cp);
    const std::string oursBytes(ours);

    // What the platform gives for this unit without best-fit substitutes, when it comes back whole.
    const wchar_t wide[2] = {static_cast<wchar_t>(unit), 0};
    char platform[8] = {};
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(static_cast<UINT>(cp), WC_NO_BEST_FIT_CHARS, wide, -1, platform,
                                      sizeof(platform), nullptr, &usedDefault);
    std::string platformBytes = n > 0 && !usedDefault ? std::string(platform) : std::string();
    if (!platformBytes.empty() && PlatformUnit(cp, platformBytes) != unit) platformBytes.clear();

    bool bad = false;
    if (!oursBytes.empty()) {
      // Our code must be one character that the platform turns into this unit again.
      bad = PlatformUnit(cp, oursBytes) != unit;
    } else {
      bad = !platformBytes.empty();
    }
    if (!bad && !platformBytes.empty() && oursBytes != platformBytes) {
      // Several codes stand for this unit; the table keeps the highest of them.
      unsigned oursCode = 0;
      unsigned platformCode = 0;
      for (unsigned char c : oursBytes) oursCode = oursCode * 256 + c;
      for (unsigned char c : platformBytes) platformCode = platformCode * 256 + c;
      bad = oursCode < platformCode;
      ++otherChoice;
    }
    if (bad && ++mismatches <= 20) {
      unsigned oursCode = 0;
      unsigned platformCode = 0;
      for (unsigned char c : oursBytes) oursCode = oursCode * 256 + c;
      for (unsigned char c : platformBytes) platformCode = platformCode * 256 + c;
      ADD_FAILURE() << "code page " << cp << " unit " << Describe(unit) << ": ours " << Describe(oursCode)
                    << ", platform " << Describe(platformCode);
    }
  }
  EXPECT_EQ(mismatches, 0) << "code page " << cp;
  ::testing::Test::RecordProperty("units_with_higher_code", otherChoice);
}

TEST(CodePageTables, ShiftJisMatchesPlatform) {
  CompareForward(932);
  CompareReverse(932);
}

TEST(CodePageTables, GbkMatchesPlatform) {
  CompareForward(936);
  CompareReverse(936);
}

TEST(CodePageTables, UhcMatchesPlatform) {
  CompareForward(949);
  CompareReverse(949);
}

TEST(CodePageTables, Big5MatchesPlatform) {
  CompareForward(950);
  CompareReverse(950);
}

TEST(CodePageTables, WesternMatchesPlatform) {
  CompareForward(1252);
  CompareReverse(1252);
}

}  // namespace
