// The loop text beside a sound file: its name and the parser's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VdSound.h"

namespace VD_UNITY_ID {

using namespace VaDed;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Utf16(const std::u16string& s, bool bigEndian) {
  std::vector<uint8_t> v = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t c : s) {
    if (bigEndian) v.insert(v.end(), {uint8_t(c >> 8), uint8_t(c)});
    else v.insert(v.end(), {uint8_t(c), uint8_t(c >> 8)});
  }
  return v;
}

// A UTF-8 text with its mark: a comment of n characters (each three bytes), a line end, then rest.
std::vector<uint8_t> Utf8Comment(int n, const std::string& rest) {
  std::string s = "\xEF\xBB\xBF";
  for (int i = 0; i < n; ++i) s += "\xE3\x83\xAB";  // a katakana RU
  return Bytes(s + "\n" + rest);
}

TEST(LoopText, ParsesTheStartAndTheEndOrLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> text;
    int result;
    int64_t start, end;
  } cases[] = {
      {"start and length", Bytes("LOOPSTART=1000\r\nLOOPLENGTH=500\r\n"), 0, 1000, 1500},
      {"start and end", Bytes("LOOPSTART=1000\nLOOPEND=4000"), 0, 1000, 4000},
      {"end before start", Bytes("LOOPSTART=1000\nLOOPEND=900"), -1, 0, 0},
      {"end equal to start", Bytes("LOOPSTART=1000\nLOOPLENGTH=0"), -1, 0, 0},
      {"comment whose first capital L is not the key", Bytes("Loop settings\nLOOPSTART=1\nLOOPEND=9"), -1, 0, 0},
      {"lower-case key", Bytes("loopstart=1\nLOOPEND=9"), -1, 0, 0},
      {"text ends right after the start value", Bytes("LOOPSTART=1000"), -1, 0, 0},
      {"unknown second key", Bytes("LOOPSTART=1\nLOOPMID=9"), -1, 0, 0},
      {"no digits after the second key", Bytes("LOOPSTART=1\nLOOPEND=x"), -1, 0, 0},
      {"spaces and a sign are skipped as non-digits", Bytes("LOOPSTART = -5 LOOPEND = +8"), 0, 5, 8},
      {"digits saturate", Bytes("LOOPSTART=99999999999999999999 LOOPEND=1"), -1, 0, 0},
      {"saturated end", Bytes("LOOPSTART=7 LOOPEND=99999999999999999999"), 0, 7, 2147483647},
      {"length reaching the 32-bit limit", Bytes("LOOPSTART=147483647 LOOPLENGTH=2000000000"), 0, 147483647, 2147483647},
      {"start and length past 32 bits", Bytes("LOOPSTART=2000000000 LOOPLENGTH=2000000000"), -1, 0, 0},
      {"UTF-8 with its mark", Bytes("\xEF\xBB\xBFLOOPSTART=3\nLOOPEND=4"), 0, 3, 4},
      // The text read is limited in characters: a comment of 100 three-byte characters comes
      // well inside it.
      {"UTF-8 comment before the keys", Utf8Comment(100, "LOOPSTART=3\nLOOPEND=4"), 0, 3, 4},
      {"keys past the characters read", Utf8Comment(240, "LOOPSTART=3\nLOOPEND=4"), -1, 0, 0},
      {"UTF-16LE", Utf16(u"LOOPSTART=10 LOOPLENGTH=5", false), 0, 10, 15},
      {"UTF-16BE", Utf16(u"LOOPSTART=10 LOOPEND=12", true), 0, 10, 12},
      // A double-byte character whose trail byte is the letter L must not start a key.
      {"code page 932 trail byte", Bytes("\x83L LOOPSTART=2 LOOPEND=6"), 0, 2, 6},
      {"too short", Bytes("LO"), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t start = 0, end = 0;
    EXPECT_EQ(ParseLoopText(c.text.data(), c.text.size(), &start, &end), c.result);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(LoopText, NameReplacesTheExtension) {
  wchar_t out[64];
  ASSERT_EQ(MakeLoopTextFileName(L"BGM\\town.ogg", out, sizeof out), 0);
  EXPECT_STREQ(out, L"BGM\\town_loop.txt");
  ASSERT_EQ(MakeLoopTextFileName(L"noextension", out, sizeof out), 0);
  EXPECT_STREQ(out, L"noextension_loop.txt");
  wchar_t tiny[8];
  EXPECT_EQ(MakeLoopTextFileName(L"long_name.wav", tiny, sizeof tiny), -1);
}

}  // namespace
