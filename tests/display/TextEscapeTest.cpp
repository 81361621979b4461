/*
 * Checks how texts with backslash escapes expand into values and control codes, and how such codes
 * are turned back into escapes. The fixture fills a few variables, and its helper expands a text
 * with fixed numbers for the events and the map, so that self variables have a known place to be
 * read from. Reports gather in the errors list of the display fixture, which a test empties before
 * it counts again. The conversion tests need no fixture: they call the byte functions directly,
 * and the last one sends texts through both directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "DisplayTestSupport.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/TextEscape.h"

namespace VD_UNITY_ID {

// Lets codes such as 1 or 250 stand next to letters in the expected texts; the cast gives the same
// byte for values over 127 even where char is signed.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// One row of the expansion table. The errors field is the number of reports a single expansion
// must leave; many clamped values count 0, so it does not follow from the text having been
// changed.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string expected;
  size_t errors;
};

class TextEscapeTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The values let escapes feed each other: \v[5] gives 7, so \v[\v[5]] reads variable 7 and
    // gives 42.
    Put(2000005, 7);
    Put(2000007, 42);
    Put(2000012, 1212);
    Put(2300004, 34);  // spare set 3
    // The stored text looks like an escape itself, which shows whether a string value is scanned
    // again once it is put in.
    PutText(3000001, "\\c[2]");
  }
  // With these numbers \self[2] reads event 1 of map 3, and \cself[3] reads 15000000 + 100 + 3.
  static std::string Expand(const std::string& text, TextEscapeForm form = TextEscapeForm::Plain) {
    return ExpandTextEscapes(text, 1, 1, 3, form);
  }
};

TEST_F(TextEscapeTest, EscapesBecomeValuesAndControlCodes) {
  // A code is the byte 1, a length that counts itself and the rest of the code, a code number and
  // its data. Most numbers are split into base-64 digits, each raised by 14, which keeps them
  // clear of the bytes 0 and 1: 9999 is 2 * 4096 + 28 * 64 + 15. Values that may be negative are
  // shifted first, so \ay[10] is written as 5010, or 78 * 64 + 18, and \space[ 3] as 1003.
  const EscapeCase cases[] = {
      {"empty", "", "", 0},
      {"plain", "abc def", "abc def", 0},
      {"double backslash", "a\\\\b", "a" + B({1, 2, 1}) + "b", 0},
      {"unlisted escape", "\\q", B({1, 2, 1}) + "q", 0},
      {"letter of a form but no form", "\\ab", "\\ab", 0},
      {"backslash at the end", "x\\", "x" + B({1, 2, 1}), 0},
      {"no set zero", "\\v0[3]", "\\v0[3]", 0},
      {"nested value", "\\v[\\v[5]]", "42", 0},
      {"spare set", "<\\v3[4]>", "<34>", 0},
      {"colour", "\\c[3]", B({1, 6, 2, 14, 14, 17, 1}), 0},
      {"colour over 9999", "\\c[12000]", B({1, 6, 2, 14 + 2, 14 + 28, 14 + 15, 1}), 1},
      {"colour below 0", "\\c[-4]", B({1, 6, 2, 14, 14, 14, 1}), 0},
      {"colour from a variable", "\\c[\\v[5]]", B({1, 6, 2, 14, 14, 21, 1}), 0},
      {"speed 0", "\\sp[0]", B({1, 6, 12, 14 + 15, 14 + 63, 14 + 63, 1}), 0},
      {"speed over 60000", "\\sp[70000]", B({1, 6, 12, 14 + 14, 14 + 41, 14 + 32, 1}), 0},
      {"spacing floor", "\\space[-2000]", B({1, 4, 18, 14, 14}), 0},
      {"spacing", "\\space[ 3]", B({1, 4, 18, 14 + 15, 14 + 43}), 0},
      {"x-move floor", "\\mx[-6000]", B({1, 5, 24, 14, 14, 1}), 0},
      {"y-position", "\\ay[10]", B({1, 5, 30, 14 + 78, 14 + 18, 1}), 0},
      {"face out of range is written as given", "\\font[7]", B({1, 4, 17, 21, 1}), 1},
      {"face below 0 wraps into the byte", "\\font[-20]", B({1, 4, 17, 250, 1}), 1},
      {"faces whose byte would be 0 or 1 are face 0", "\\font[-14]\\font[243]", B({1, 4, 17, 14, 1, 1, 4, 17, 14, 1}), 2},
      {"face", "\\font[1]", B({1, 4, 17, 15, 1}), 0},
      {"size clamps", "\\f[1]\\f[1000]", B({1, 5, 3, 14, 16, 1}) + B({1, 5, 3, 14 + 15, 14 + 39, 1}), 0},
      {"line height to screen width", "\\m[900]", B({1, 5, 4, 14 + 10, 14, 1}), 0},
      {"letter adjust", "\\-[-5]", B({1, 3, 7, 115}), 0},
      {"icon", "\\i[12]", B({1, 5, 22, 14, 14, 26}), 0},
      {"second icon clamped", "\\iS[-3]", B({1, 5, 31, 14, 14, 14}), 0},
      {"icon size", "\\isize[1500]", B({1, 5, 37, 14, 14 + 15, 14 + 39}), 0},
      {"edge colour none", "\\cE[-5]", B({1, 5, 33, 14, 14, 14}), 0},
      {"edge width", "\\wE[9]", B({1, 5, 35, 14, 19, 1}), 0},
      {"flags", "\\E\\N\\<\\>\\.\\!\\^\\A+\\A-\\sh+\\sh-",
       B({1, 2, 5, 1, 2, 6, 1, 2, 11, 1, 2, 32, 1, 2, 14, 1, 2, 15, 1, 2, 16, 1, 2, 26, 1, 2, 27, 1, 2, 40, 1, 2, 41}), 0},
      {"tags", "<L><C><R><X>", B({1, 2, 19, 1, 2, 20, 1, 2, 21}) + "<X>", 0},
      {"ruby keeps its text", "\\r[kan,ji]", B({1, 2, 9}) + "kan,ji]", 0},
      {"image keeps its name", "\\img[a.png]\\imgS[b]", B({1, 2, 23}) + "a.png]" + B({1, 2, 34}) + "b]", 0},
      {"carriage return", "a\r\nb", "a\nb", 0},
      {"missing bracket", "\\v[12", "1212[12", 1},
      {"string value is not scanned again", "\\s[1]", "\\c[2]", 0},
      {"cut database escape", "\\udb[1:2:3", "\\udb[1:2:3", 1},
      {"database colon beyond the bracket", "\\udb[1]:x]!", "Entry0!", 0},
      {"database number field", "\\udb[1:2:0]", "201", 0},
      {"database text field", "\\cdb[1:3:1]", "cell 3", 0},
      {"database type name", "\\sdb[1]", "Cells", 0},
      {"multi-byte text", "\xE3\x81\x82\\\\", "\xE3\x81\x82" + B({1, 2, 1}), 0},
      {"existing codes are skipped", B({1, 2, 92}) + "\\E", B({1, 2, 92, 1, 2, 5}), 0},
      {"cut code ends the scan", "\\E" + B({1, 9, 2}) + "\\E", B({1, 2, 5, 1, 9, 2}) + "\\E", 0},
  };
  // Reports pile up, so the list is emptied for the count to belong to one row. TestPlayMode is
  // held at 0 because a clamp such as \-[150] leaves a report when it is 1.
  for (const EscapeCase& c : cases) {
    errors.clear();
    TestPlayMode = 0;
    EXPECT_EQ(Expand(c.text), c.expected) << c.name;
    EXPECT_EQ(errors.size(), c.errors) << c.name;
  }
}

TEST_F(TextEscapeTest, ReportsCarryTheirTextsAndLocation) {
  Expand("\\c[12000]");
  ASSERT_EQ(errors.size(), 1u);
  // A report holds its title, detail and location in this order. The detail names the 12000 that
  // was given, not the 9999 written in its place.
  EXPECT_EQ(errors[0][0], MessageCatalog(L"エラー：\\cの[]内は9999以下までしか受け付けません"));
  EXPECT_EQ(errors[0][1], FormatDataMessage(MessageCatalog(L"指定色 > %d"), 12000));
  EXPECT_EQ(errors[0][2], FormatErrorLocation());
  errors.clear();
  Expand("\\font[-14]");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][2], "");
  errors.clear();
  TestPlayMode = 1;
  // 150 is cut to 100 and stored as 120 + 100 = 220, while the report shows the number that was
  // asked for.
  EXPECT_EQ(Expand("\\-[150]"), B({1, 3, 7, 220}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], "150");
}

TEST_F(TextEscapeTest, DatabaseTextsGetASecondPass) {
  // The first pass puts in the cell's text; the second turns its \v[5] into 7 and its \s[1] into
  // \c[2], which arrives too late to be expanded.
  UserDB.types[1].entries[2].texts[0] = "<\\v[5]\\s[1]>";
  EXPECT_EQ(Expand("\\udb[1:2:1]"), "<7\\c[2]>");
  UserDB.schemas[1].dataNames[1] = "\\v[7]";
  EXPECT_EQ(Expand("\\udb[1:1]"), "42");
  // A third level stays as written.
  UserDB.types[1].entries[2].texts[0] = "\\udb[1:1]";
  EXPECT_EQ(Expand("\\udb[1:2:1]"), "\\v[7]");
}

TEST_F(TextEscapeTest, SelfVariablesReadTheCallersMapAndEvent) {
  // The current map is 8 while the expansion is given map 3, so 55 comes out only if the caller's
  // map is used.
  TheMapObject.currentMap = 8;
  LiveVariableStore().VariableMapOverride = 3;
  Put(1000000 + 1 * 10 + 2, 55);  // map 3, event 1, slot 2
  LiveVariableStore().mapSelfVariables.resize(9);
  EXPECT_EQ(Expand("\\self[2]"), "55");
  Put(15000000 + 100 + 3, 9);
  PutText(15000000 + 100 + 6, "six");
  EXPECT_EQ(Expand("\\cself[3]/\\cself[6]"), "9/six");
  Put(9000000 + 40, 4);
  EXPECT_EQ(Expand("\\sys[40]"), "4");
}

TEST_F(TextEscapeTest, VariablesOnlyExpandsValuesAndLeavesTheRest) {
  // Only value escapes are replaced in this form. The doubled backslash stays two characters and
  // still shields the v[5] behind it, and the carriage return, dropped in the plain form, is kept.
  EXPECT_EQ(Expand("\\\\v[5]/\\v[5]\\c[2]\\E<C>\r\\pic[1]\\q", TextEscapeForm::FileName),
                   "\\\\v[5]/7\\c[2]\\E<C>\r\\pic[1]\\q");
  EXPECT_EQ(Expand("\\udb[1:0:1].png", TextEscapeForm::FileName), "cell 0.png");
  EXPECT_TRUE(errors.empty());
}

TEST_F(TextEscapeTest, MessageFormTakesTheAtLineAndWraps) {
  // The message form puts these two texts around the message and expands the second as well, so it
  // ends as 7].
  PutText(9900026, "[");
  PutText(9900027, "\\v[5]]");
  EXPECT_EQ(Expand("@12\nHello\nWorld", TextEscapeForm::Message), "[Hello\nWorld7]");
  EXPECT_EQ(Get(9000000), 12);
  EXPECT_TRUE(errors.empty());
  // This number is refused: 0 is stored with one report, yet the line still leaves the text.
  EXPECT_EQ(Expand("@1234567890\nX", TextEscapeForm::Message), "[X7]");
  EXPECT_EQ(Get(9000000), 0);
  EXPECT_EQ(errors.size(), 1u);
  // Without a line break the whole text is the @ line, so only the two wrapping texts remain.
  EXPECT_EQ(Expand("@12", TextEscapeForm::Message), "[7]");
  // With atLine alone nothing is wrapped around the text, and just the first @ line is taken: 5 is
  // stored and @6 stays.
  TextEscapeOptions bare;
  bare.atLine = true;
  EXPECT_EQ(ExpandTextEscapes("@5\n@6\nA", 0, 0, 3, bare), "@6\nA");
  EXPECT_EQ(Get(9000000), 5);
}

TEST_F(TextEscapeTest, PictureNamesComeFromThePictures) {
  EXPECT_EQ(Expand("\\pic[4]"), "<<NotFound>>");
  SetTextEscapePictureNames([](int32_t n) { return "pic" + std::to_string(n) + ".png"; });
  EXPECT_EQ(Expand("\\pic[4]"), "pic4.png");
  // Taken out again, since the first expectation of this test counts on no function being set.
  SetTextEscapePictureNames(nullptr);
}

// The old layout has no length byte. The colour 1, 2, 20, 21, 22, 1 gets a 6, which counts the
// length itself, the code, three digits and the closing 1. The pair 1, 31 becomes the literal
// backslash 1, 2, 1.
TEST(ControlCodeConversion, OldFormsGetTheirLengthByte) {
  EXPECT_EQ(ReplaceControlCodePairs("plain"), "plain");
  EXPECT_EQ(ReplaceControlCodePairs(B({1, 2, 20, 21, 22, 1}) + "a" + B({1, 0x1F})), B({1, 6, 2, 20, 21, 22, 1}) + "a" + B({1, 2, 1}));
  EXPECT_EQ(ReplaceControlCodePairs(B({1, 0x16, 14, 14, 20, 1, 0x13})), B({1, 5, 0x16, 14, 14, 20, 1, 2, 0x13}));
  EXPECT_EQ(ReplaceControlCodePairs(B({1, 0x7F})), B({1, 0x7F}));
  EXPECT_EQ(ReplaceControlCodePairs(B({'a', 1})), B({'a', 1}));
}

// Icon and font-size codes vanish with their data, while colour and line-height codes stay as
// bytes. Taking the icon code 1, 5, 22, 14, 14, 20 out from between 1 and 2, 1 leaves 1, 2, 1,
// which then becomes a backslash.
TEST(ControlCodeConversion, CodesBackToEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {B({1, 2, 23}) + "pics/a.png]", "\\img[pics/a.png]"},
      {B({1, 2, 21}) + "x" + B({1, 2, 1}), "<R>x\\"},
      {B({1, 2, 16}) + "stays", B({1, 2, 16}) + "stays"},  // no escape text: left in place
      {B({1, 5, 22, 14, 14, 20}) + "a" + B({1, 5, 3, 14, 30, 1}), "a"},
      {B({1, 5, 4, 14, 30, 1}), B({1, 5, 4, 14, 30, 1})},
      {B({1, 6, 2, 14, 14, 17, 1}) + "c", B({1, 6, 2, 14, 14, 17, 1}) + "c"},
      {"a" + B({1, 5, 22, 14}), "a" + B({1, 5, 22, 14})},  // cut code kept as it is
      // The pairs count wherever they stand, not where the length bytes would walk.
      {B({1, 1, 2, 1}) + "pic", B({1}) + "\\pic"},
      {B({1, 4, 1, 2, 5}) + "x", B({1, 4}) + "\\E" + "x"},
      // A value code removed closes up its neighbours into a new code, converted in turn.
      {B({1, 1, 5, 22, 14, 14, 20, 2, 1}) + "z", "\\z"},
      {B({1, 1, 5, 22, 14, 14, 20, 5, 3, 14, 14, 20}) + "z", "z"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ControlCodesToEscapes(text), expected);
  EXPECT_EQ(RestoreLiteralBackslashes("C:" + B({1, 2, 1}) + "x" + B({1, 2, 1}) + "y" + B({1, 2, 5})),
            "C:\\x\\y" + B({1, 2, 5}));
  EXPECT_EQ(RestoreLiteralBackslashes(B({1, 1, 2, 1}) + "pic"), B({1}) + "\\pic");
  // The three bytes match even inside the stretch that the length 3 would cover, so the 1, 3
  // before them and the 1 after them remain.
  EXPECT_EQ(RestoreLiteralBackslashes(B({1, 3, 1, 2, 1, 1})), B({1, 3}) + "\\" + B({1}));
}

TEST(ControlCodeConversion, ExpansionRoundTripsThroughEscapes) {
  // An icon or size would be dropped on the way back and a colour would stay a code, so the texts
  // hold none of these.
  for (const char* text : {"<C>\\E\\img[a]\\!\\.\\<\\>\\A+\\A-\\sh+\\sh-\\N\\r[x]", "\\imgS[b.png]<L><R>"})
    EXPECT_EQ(ControlCodesToEscapes(ExpandTextEscapes(text, 0, 0, 0, TextEscapeForm::Plain)), text);
}

}  // namespace
