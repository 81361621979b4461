#include "game/shell/TextConvert.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

const char* const kJapanese = "jpn_jpn.932";
const char* const kKorean = "KOR_KOR.949";
const char* const kWestern = "ENU_USA.1252";

std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// --- Plain conversions ---

TEST(TextConvert, Utf8AndWideRoundTrip)
{
    const char* utf8 = "A\xE3\x81\x82\xF0\x9F\x98\x80";  // "A", U+3042, U+1F600
    const std::wstring wide = Utf8ToWide(utf8);
    EXPECT_EQ(wide, std::wstring(L"A\x3042\xD83D\xDE00"));
    EXPECT_STREQ(WideToUtf8(wide.c_str()), utf8);
    EXPECT_STREQ(Utf8ToWide(""), L"");
    EXPECT_STREQ(WideToUtf8(L""), "");
}

TEST(TextConvert, RingKeepsEachResultForTheNextNineCalls)
{
    std::vector<const char*> results;
    std::vector<std::wstring> inputs;
    for (int i = 1; i <= 11; ++i)
        inputs.push_back(L"r" + std::to_wstring(i));
    for (const std::wstring& input : inputs)
        results.push_back(WideToUtf8(input.c_str()));

    EXPECT_STREQ(results[0], "r11");  // the first slot was taken again by the eleventh call
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(std::string(results[i]), "r" + std::to_string(i + 1)) << "call " << i + 1;
}

TEST(TextConvert, RingsOfDifferentFunctionsAreSeparate)
{
    const char* held = Utf8ToCodePageText("keep", kWestern);
    for (int i = 0; i < 20; ++i) {
        WideToUtf8(L"other");
        WideToCodePageText(L"other", kWestern);
        Utf8ToWide("other");
    }
    EXPECT_STREQ(held, "keep");
}

TEST(TextConvert, AnotherThreadDoesNotOverwriteThisThreadsResults)
{
    const char* held = WideToUtf8(L"main thread");
    std::thread worker([] {
        for (int i = 0; i < 25; ++i)
            WideToUtf8(L"worker");
    });
    worker.join();
    EXPECT_STREQ(held, "main thread");
}

TEST(TextConvert, WideToCodePageDropsALeadingByteOrderMarkOnlyBeforeText)
{
    EXPECT_EQ(std::string(WideToCodePageText(L"\xFEFF" L"A", kJapanese)), "A");
    EXPECT_EQ(std::string(WideToCodePageText(L"\xFFFE" L"A", kJapanese)), "A");
    // A mark alone is the whole text and is converted like any other unit.
    EXPECT_NE(std::string(WideToCodePageText(L"\xFEFF", kJapanese)), "");
}

struct CodePageCase {
    const char* locale;
    std::string codePageText;
    const char* utf8;
};

void PrintTo(const CodePageCase& c, std::ostream* os)
{
    *os << c.locale << " " << testing::PrintToString(c.codePageText);
}

class CodePageConversion : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageConversion, ConvertsBothWays)
{
    const CodePageCase& c = GetParam();
    int length = -1;
    EXPECT_EQ(CodePageTextToUtf8(c.codePageText.c_str(), &length, c.locale), c.utf8);
    EXPECT_EQ(length, static_cast<int>(std::string(c.utf8).size()));
    EXPECT_EQ(std::string(Utf8ToCodePageText(c.utf8, c.locale)), c.codePageText);
    EXPECT_EQ(std::string(WideToCodePageText(Utf8ToWide(c.utf8), c.locale)), c.codePageText);
}

INSTANTIATE_TEST_SUITE_P(
    TextConvert, CodePageConversion,
    testing::Values(CodePageCase{kJapanese, Bytes({0x82, 0xA0, 0x41}), "\xE3\x81\x82" "A"},
                    CodePageCase{kKorean, Bytes({0xAA, 0xA2}), "\xE3\x81\x82"},
                    CodePageCase{kKorean, Bytes({0xB0, 0xA1}), "\xEA\xB0\x80"},  // U+AC00
                    CodePageCase{"cht_hkg.950", Bytes({0xA4, 0x40}), "\xE4\xB8\x80"},  // U+4E00
                    CodePageCase{"chs_chn.936", Bytes({0xD2, 0xBB}), "\xE4\xB8\x80"},
                    CodePageCase{kWestern, Bytes({0xE9, 0x80}), "\xC3\xA9\xE2\x82\xAC"},  // e acute, euro
                    // The number after the first full stop, read like a C integer.
                    CodePageCase{"x. 932", Bytes({0x82, 0xA0}), "\xE3\x81\x82"},
                    CodePageCase{"x.932abc.949", Bytes({0x82, 0xA0}), "\xE3\x81\x82"},
                    CodePageCase{"932", Bytes({0x82, 0xA0}), "\xE3\x81\x82"}));

TEST(TextConvert, CodePageTextToUtf8OfEmptyTextGivesEmptyAndZero)
{
    int length = -1;
    EXPECT_EQ(CodePageTextToUtf8("", &length, kJapanese), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(CodePageTextToUtf8("abc", nullptr, kJapanese), "abc");
}

// The game languages whose locale name is empty (7 to 9) read their texts in the system's code
// page; a language code outside the table reads as the first row's, Japanese.
TEST(TextConvert, LanguagesWithoutALocaleNameUseTheSystemCodePage)
{
    const int saved = GameLanguageCode;
    const std::string text = Bytes({0x82, 0xA0, 0x41});
    const std::string systemName = "system." + std::to_string(GetACP());
    const std::string system = CodePageTextToUtf8(text.c_str(), nullptr, systemName.c_str());
    for (int code : {7, 8, 9}) {
        GameLanguageCode = code;
        EXPECT_EQ(CodePageTextToUtf8(text.c_str(), nullptr, CurrentLocaleName()), system) << code;
    }
    GameLanguageCode = 10;
    EXPECT_EQ(CodePageTextToUtf8(text.c_str(), nullptr, CurrentLocaleName()), "\xE3\x81\x82" "A");
    GameLanguageCode = saved;
}

TEST(TextConvert, UnknownCodePageGivesEmptyResults)
{
    const char* unknown = "xxx.12345";
    int length = -1;
    EXPECT_EQ(CodePageTextToUtf8("abc", &length, unknown), "");
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(Utf8ToCodePageText("abc", unknown), "");
    EXPECT_STREQ(WideToCodePageText(L"abc", unknown), "");
}

// --- Data strings with control sequences ---

struct DataTextCase {
    const char* name;
    std::string data;
    std::string utf8;
};

void PrintTo(const DataTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataText : public testing::TestWithParam<DataTextCase> {};

TEST_P(DataText, KeepsControlSequencesAndConvertsTheTextAroundThem)
{
    EXPECT_EQ(DataTextToUtf8(GetParam().data, kJapanese), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    TextConvert, DataText,
    testing::Values(
        DataTextCase{"AsciiAroundASequence", Bytes({0x61, 0x62, 0x01, 0x03, 0x10, 0x20, 0x63}),
                     Bytes({0x61, 0x62, 0x01, 0x03, 0x10, 0x20, 0x63})},
        // The sequence's bytes look like a Shift-JIS letter but must not be converted.
        DataTextCase{"SequenceBytesStayRaw", Bytes({0x82, 0xA0, 0x01, 0x03, 0x82, 0xA2, 0x20, 0x82, 0xA4}),
                     Bytes({0xE3, 0x81, 0x82, 0x01, 0x03, 0x82, 0xA2, 0x20, 0xE3, 0x81, 0x86})},
        DataTextCase{"SequencesBackToBack", Bytes({0x01, 0x01, 0x01, 0x02, 0x82, 0x82, 0xA0}),
                     Bytes({0x01, 0x01, 0x01, 0x02, 0x82, 0xE3, 0x81, 0x82})},
        // A length of 16 or more is no sequence: the whole string is text.
        DataTextCase{"LengthSixteenConvertsWhole", Bytes({0x61, 0x01, 0x10, 0x82, 0xA0}),
                     Bytes({0x61, 0x01, 0x10, 0xE3, 0x81, 0x82})},
        DataTextCase{"SequenceCutShortByTheEnd", Bytes({0x82, 0xA0, 0x01, 0x05, 0x82}),
                     Bytes({0xE3, 0x81, 0x82, 0x01, 0x05, 0x82})},
        DataTextCase{"NoSequence", Bytes({0x82, 0xA0}), Bytes({0xE3, 0x81, 0x82})},
        DataTextCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<DataTextCase>& info) { return std::string(info.param.name); });

// --- UTF-8 validity ---

TEST(TextConvert, IsValidUtf8)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {Bytes({0xE3, 0x81, 0x82}), true},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), true},
        // Only the byte pattern is checked: overlong forms, surrogates and values past U+10FFFF pass.
        {Bytes({0xC0, 0x80}), true},
        {Bytes({0xED, 0xA0, 0x80}), true},
        {Bytes({0xF4, 0x90, 0x80, 0x80}), true},
        {Bytes({0x80}), false},
        {Bytes({0x41, 0xBF}), false},
        {Bytes({0xF8, 0x80, 0x80, 0x80, 0x80}), false},
        {Bytes({0xFF}), false},
        {Bytes({0xE3, 0x81}), false},
        {Bytes({0xC3, 0x41}), false},
        {Bytes({0xF0, 0x9F, 0x98, 0x41}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text.c_str()), c.valid) << testing::PrintToString(c.text);
    EXPECT_FALSE(IsValidUtf8(nullptr));
}

// --- Display width ---

TEST(TextConvert, CountTextDisplayWidth)
{
    struct Case {
        std::string text;
        int width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\tb", 2},
        {"a\x7F" "b", 2},
        {Bytes({0xE3, 0x81, 0x82}), 2},
        {Bytes({0xC3, 0xA9}), 2},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 2},
        // Half-width forms U+FF66 to U+FFDF take one unit, their neighbours two.
        {Bytes({0xEF, 0xBD, 0xB1}), 1},
        {Bytes({0xEF, 0xBD, 0xA6}), 1},
        {Bytes({0xEF, 0xBD, 0xA5}), 2},
        {Bytes({0xEF, 0xBD, 0xA1}), 2},
        {Bytes({0xEF, 0xBE, 0x80}), 1},
        {Bytes({0xEF, 0xBF, 0x9F}), 1},
        {Bytes({0xEF, 0xBF, 0xA0}), 2},
        {Bytes({0xE3, 0xBE, 0x80}), 2},
        // Stray continuation bytes and invalid leads count nothing.
        {Bytes({0x80, 0xC1, 0xF5, 0xFF, 0x61}), 1},
        // A character cut short by the terminator counts two and ends the walk.
        {Bytes({0x61, 0xE3, 0x81}), 3},
        {Bytes({0x61, 0xF0}), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountTextDisplayWidth(c.text.c_str()), c.width) << testing::PrintToString(c.text);
}

// --- Paths from game data ---

class TextConvertSafePath : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ExeFolder;
        ExeFolder = "C:\\Games\\Quest\\";
    }
    void TearDown() override { ExeFolder = saved_; }

private:
    std::string saved_;
};

TEST_F(TextConvertSafePath, AcceptsPathsInsideTheGameFolder)
{
    const char* legal[] = {
        "Data/a.png",
        "Data\\\\BasicData\\Game.dat",
        "Save/SaveData01.sav",
        "Data/Picture/sub/dir/x.png",
        "a/b/",
        "..a",
        "a.b/c.d",
        "quest/Data",  // the folder's own name again, one level down
        "\xE7\x94\xBB\xE5\x83\x8F/a.png",
        // names that only resemble devices
        "CONSOLE.txt", "COM10", "COM0", "LPT", "nul_file.txt", "Data/CONx/a",
        // a folder of blanks alone stays inside the folder it stands in
        "a/ /b.txt", "  /b.txt",
    };
    for (const char* path : legal)
        EXPECT_TRUE(IsSafeDataPath(1, path)) << path;
    EXPECT_TRUE(IsSafeDataPath(0, "Data/a.png"));
}

TEST_F(TextConvertSafePath, RefusesPathsThatLeaveTheGameFolderOrNameADevice)
{
    const char* hostile[] = {
        // network, device namespace and rooted
        "//srv/a", "\\\\srv\\share\\a", "\\\\?\\C:\\Windows\\x", "\\\\.\\PhysicalDrive0", "/etc/passwd",
        "\\Windows\\win.ini", "/",
        // drives and streams
        "C:a", "C:\\x", "D:/x", "a.txt:stream",
        // climbing out
        "..", "../x", "..\\x", "a/../b", "a/../../x", "a\\..\\..\\x", "Data/..", "a/b/../../../x", "...",
        ".. ", "a/ . /b",
        // current-folder forms and variables
        "./a", ".\\a", "Data/./a", "%APPDATA%\\x", "a%b",
        // devices in any component, with or without extension, any letter case
        "CON", "con.txt", "Data/NUL", "Data/aux.png", "prn", "COM1", "com9.log", "LPT1", "lpt9.txt",
        "CON .txt", "NUL.", "a/CoM3/b", "COM\xC2\xB9", "lpt\xC2\xB3.txt",
    };
    for (const char* path : hostile) {
        EXPECT_FALSE(IsSafeDataPath(1, path)) << path;
        EXPECT_FALSE(IsSafeDataPath(0, path)) << path;
    }
    EXPECT_FALSE(IsSafeDataPath(1, nullptr));
}

TEST_F(TextConvertSafePath, WithoutAGameFolderTheCurrentFolderIsTheBase)
{
    ExeFolder.clear();
    EXPECT_TRUE(IsSafeDataPath(1, "Data/a.png"));
    EXPECT_FALSE(IsSafeDataPath(1, ".."));
    EXPECT_FALSE(IsSafeDataPath(1, "a/../../x"));
}

}  // namespace
