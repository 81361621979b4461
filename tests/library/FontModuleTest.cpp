// Font handles, the default font and its settings, the built-in fallback, the reset and the
// restore of every font, and Japanese text under the replaced faces.
#include <windows.h>

#include <algorithm>
#include <string>

#include "FontTestSupport.h"
#include "HeldLoadingWorker.h"
#include "VdASyncLoad.h"
#include "VdGraphicsMake.h"

namespace VD_UNITY_ID {

using namespace fonttest;

class FontHandles : public FontFixture {};

TEST_F(FontHandles, DefaultsOfCreationAndTheStoredEdge) {
  const int handle = Make(kFace, -1, 1, -1);
  wchar_t face[256];
  int size, thickness, type, charSet, edge, italic;
  ASSERT_EQ(Font_GetInfo(face, &size, &thickness, handle, &type, &charSet, &edge, &italic), 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thickness, 6);
  EXPECT_EQ(edge, 1);
  const int plain = Make(kFace, 12, 2, 3);
  Font_GetInfo(nullptr, nullptr, nullptr, plain, &type, nullptr, &edge, nullptr);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(edge, 0) << "an edge size without the edge bit is stored as 0";
  std::wstring longName(300, L'x');
  const int cut = Make(longName.c_str(), 12, 0);
  ASSERT_GE(cut, 0);
  EXPECT_LE(std::wstring(Font_GetRecord(cut)->faceName).size(), 255u);
}

// The record keeps the italic value given, in its byte; a value whose byte would be 0 stays italic.
TEST_F(FontHandles, TheItalicValueIsStoredAsGiven) {
  const struct {
    int given, stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {300, 44}, {256, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const int handle = Make(kFace, 12, 0, -1, c.given);
    ASSERT_GE(handle, 0);
    int italic = -7;
    ASSERT_EQ(Font_GetInfo(nullptr, nullptr, nullptr, handle, nullptr, nullptr, nullptr, &italic), 0);
    EXPECT_EQ(italic, c.stored);
    Font_Delete(handle);
  }
}

TEST_F(FontHandles, ValidationRefusesOtherTypesStaleHandlesAndIndexesPastTheTable) {
  const int handle = Make(kFace, 12, 0);
  ASSERT_EQ(Font_IsValid(handle), 1);
  const int graph = Gfx_MakeScreenGraph(4, 4, 0);
  EXPECT_EQ(Font_IsValid(graph), 0);
  EXPECT_EQ(Font_GetSize(handle | 0x3FFFF), -1);
  EXPECT_EQ(Font_Delete(handle), 0);
  EXPECT_EQ(Font_IsValid(handle), 0);
  EXPECT_EQ(Font_GetSpacing(handle), -1);
  EXPECT_EQ(Font_IsValid(-2), 1) << "the default font";
}

TEST_F(FontHandles, LostFlagIsClearedAtOnceAndSetByDeletionAndTermination) {
  int first = 7, second = 7;
  const int a = Make(kFace, 12, 0), b = Make(kFace, 13, 0);
  Font_SetLostFlagPointer(a, &first);
  Font_SetLostFlagPointer(b, &second);
  EXPECT_EQ(first, 0);
  Font_Delete(a);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  Font_TerminateModule();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Font_InitModule(), 0);
}

TEST_F(FontHandles, NarrowOperationsReadTheFontsCodePage) {
  const int handle = Make(kFace, 16, 0);
  EXPECT_EQ(Font_GetCharCodeFormat(handle), 65001);
  EXPECT_EQ(Font_GetTextWidth("漢A", -1, handle, 0), Font_GetTextWidthW(L"漢A", 0, -1, handle, 0));
  Font_SetCharCodeFormat(932, handle);
  EXPECT_EQ(Font_GetTextWidth("\x8a\xbf" "A", -1, handle, 0), Font_GetTextWidthW(L"漢A", 0, -1, handle, 0));
}

// The length of a narrow text is counted in bytes whatever the font's char-code format: four
// bytes are two characters of UTF-16 text and one of UTF-32 text, and a unit cut in two by the
// count is left out.
TEST_F(FontHandles, ANarrowWidthCountsItsLengthInBytes) {
  const int handle = Make(kFace, 16, 0);
  const std::u16string utf16 = u"漢AWW";
  const std::u32string utf32 = U"漢AWW";
  const struct {
    int codePage;
    const void* text;
    int bytes;
    const wchar_t* same;
  } cases[] = {
      {kCodePageUtf16Le, utf16.c_str(), 4, L"漢A"},
      {kCodePageUtf16Le, utf16.c_str(), 5, L"漢A"},
      {kCodePageUtf16Le, utf16.c_str(), 8, L"漢AWW"},
      {kCodePageUtf32Le, utf32.c_str(), 4, L"漢"},
      {kCodePageUtf32Le, utf32.c_str(), 11, L"漢A"},
      {kCodePageUtf8, "漢AWW", 4, L"漢A"},
  };
  for (const auto& c : cases) {
    Font_SetCharCodeFormat(c.codePage, handle);
    EXPECT_EQ(Font_GetTextWidth(static_cast<const char*>(c.text), c.bytes, handle, 0),
              Font_GetTextWidthW(c.same, 0, -1, handle, 0))
        << c.codePage << ", " << c.bytes << " bytes";
  }
}

TEST_F(FontHandles, AsynchronousCreationsAreWaitedForByTheirFirstUse) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int handle = Font_CreateW(&params, kFace, 15, -1, 2, 0, -1, 0, -1, 1);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Font_GetSize(handle), 15);
  EXPECT_GT(Font_GetTextWidthW(L"漢字", 0, -1, handle, 0), 20);
  const char damaged[32] = "FNTF\x05";
  const int failed = Font_CreateFromFontFileImage(&params, damaged, sizeof(damaged), 0, -1, 1);
  ASSERT_GE(failed, 0) << "the handle exists until the worker has tried";
  EXPECT_EQ(Font_IsValid(failed), 0) << "a failed set-up deletes the handle";
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

// The one worker allowed is held by a load that waits for an event; a font queued behind it is
// made on the dedicated thread as soon as the main thread first uses it.
TEST_F(FontHandles, AFontQueuedBehindBusyWorkersIsMadeAtOnceByItsFirstUse) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  {
    HeldLoadingWorker held;
    ASSERT_TRUE(held.Held());
    FontCreateParams params;
    Font_FillCreateParams(&params);
    const int handle = Font_CreateW(&params, kFace, 15, -1, 0, 0, -1, 0, -1, 1);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Font_GetSize(handle), 15);
    EXPECT_EQ(held.Ended(), 0) << "the font waited for the busy worker instead of being made at once";
  }
  StopAsyncLoadWorkers();
  TermAsyncLoad();
}

TEST_F(FontHandles, FacesAreFoundAndListedOnceEach) {
  EXPECT_EQ(Font_FaceExists("VL Gothic", 0), 1);
  EXPECT_EQ(Font_FaceExists("No Such Face Anywhere", 0), 0);
  std::vector<char> names(64 * 1000);
  const int count = Font_EnumFaceNames(names.data(), 1000, 0, 0, 0, nullptr, 0);
  ASSERT_GT(count, 0);
  EXPECT_EQ(Font_EnumFaceNames(nullptr, 0, 0, 0, 0, nullptr, 0), count);
  std::vector<std::string> listed;
  for (int i = 0; i < count; ++i) listed.emplace_back(names.data() + 64 * i);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const std::string& n) { return n.rfind("VL Gothic", 0) == 0; }));
  std::sort(listed.begin(), listed.end());
  EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << "a name listed twice";
  EXPECT_EQ(Font_EnumFaceNames(names.data(), 2, 0, 0, 0, nullptr, 0), std::min(count, 2));
}

// A face the platform lists once per script it covers still counts each of its full names once,
// and the count without a buffer sizes the buffer that collects them exactly.
TEST_F(FontHandles, FaceMatchesCountEachFullNameOnce) {
  struct Case {
    const wchar_t* face;
    int charSet;
  };
  for (const Case c : {Case{L"VL Gothic", 0}, Case{L"VL Gothic", GetCharSetId()}, Case{L"No Such Face Anywhere", 0}}) {
    std::vector<wchar_t> slots(64 * 256);
    const int collected = Font_CountFaceMatches(slots.data(), 256, c.face, c.charSet);
    EXPECT_EQ(Font_CountFaceMatches(nullptr, 0, c.face, c.charSet), collected) << c.charSet;
  }
  EXPECT_GT(Font_CountFaceMatches(nullptr, 0, L"VL Gothic", 0), 0);
}

// Asked to test the face against the library's character set, creation keeps that set for an
// installed face, a vertical-writing name (leading at sign) included, which the listing never
// names itself, and falls back to the default set for a face that is not there.
TEST_F(FontHandles, TheFaceIsTestedAgainstTheCharacterSetWithoutItsAtSign) {
  const int library = GetCharSetId();
  ASSERT_NE(library, 0) << "the library's set must differ from the fallback to show it";
  struct Case {
    const wchar_t* face;
    int charSet;
  };
  // A face whose full name is its family name: the test compares full names.
  const std::wstring vertical = std::wstring(L"@") + kLatinFace;
  const Case cases[] = {{kLatinFace, library}, {vertical.c_str(), library}, {L"No Such Face Anywhere", 0}};
  for (const Case& c : cases) {
    FontCreateParams params;
    Font_FillCreateParams(&params);
    const int handle = Font_CreateW(&params, c.face, 16, -1, 0, 9, -1, 0, -1, 0);
    ASSERT_GE(handle, 0);
    int charSet = -1;
    Font_GetInfo(nullptr, nullptr, nullptr, handle, nullptr, &charSet, nullptr, nullptr);
    EXPECT_EQ(charSet, c.charSet) << std::string(c.face, c.face + wcslen(c.face));
    DeleteHandle(handle);
  }
}

class FontDefault : public FontFixture {};

TEST_F(FontDefault, SettingsMadeBeforeTheStartSurviveIt) {
  Font_TerminateModule();
  FontDefaults = {};
  FontModule = {};
  Font_SetDefaultSize(24);
  Font_SetDefaultType(2);
  ASSERT_EQ(Font_InitModule(), 0);
  int size, thickness, type;
  Font_GetInfo(nullptr, &size, &thickness, -2, &type, nullptr, nullptr, nullptr);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(thickness, 6) << "a setting not made takes its initial value";
  EXPECT_EQ(Font_InitModule(), -1) << "a second start is refused";
}

// The start settles the character set and marks it changed; the default font the start makes
// leaves that mark, so the first refresh makes the default font once more, and only that one.
TEST_F(FontDefault, TheFirstRefreshAfterTheStartMakesTheDefaultFontAgain) {
  const int started = FontDefaults.handle;
  ASSERT_GT(started, 0);
  EXPECT_EQ(FontDefaults.charSetChanged, 1);
  const int refreshed = Font_GetDefaultHandle();
  EXPECT_NE(refreshed, started);
  EXPECT_EQ(Font_IsValid(started), 0);
  EXPECT_EQ(Font_GetDefaultHandle(), refreshed) << "nothing changed since";
  EXPECT_EQ(HandleTables[HandleType_Font].liveCount, 1);
}

TEST_F(FontDefault, SettersRefreshOnlyWhenSomethingChanged) {
  Font_SetDefaultFaceW(kFace, 0);
  const int handle = Font_GetDefaultHandle();
  Font_SetDefaultFaceW(kFace, 0);
  EXPECT_EQ(Font_GetDefaultHandle(), handle) << "the same face keeps the font";
  Font_SetDefaultFaceW(kFace, 1);
  EXPECT_NE(Font_GetDefaultHandle(), handle) << "another character set makes a new font";
  Font_SetDefaultSize(-1);
  EXPECT_EQ(Font_GetSize(-2), 16);
  Font_SetDefaultSize(-5);
  EXPECT_EQ(FontDefaults.size, -5);
  EXPECT_EQ(Font_GetSize(-2), 16);
  Font_SetDefaultAll(kFace, -3, -1, 0, 0, 2, 0);
  EXPECT_EQ(FontDefaults.type, 1) << "an edge size above 1 adds the edge bit";
  EXPECT_EQ(FontDefaults.size, 16);
  int type, edge;
  Font_GetInfo(nullptr, nullptr, nullptr, -2, &type, nullptr, &edge, nullptr);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(edge, 2);
  Font_SetDefaultSpacing(3);
  EXPECT_EQ(Font_GetSpacing(-2), 3);
}

// An italic default of 2 is the font's italic value: setting the same defaults again keeps the font.
TEST_F(FontDefault, AnItalicDefaultOtherThanOneKeepsItsFont) {
  Font_SetDefaultAll(kFace, 16, -1, 0, 0, 1, 2);
  const int handle = Font_GetDefaultHandle();
  int italic = 0;
  Font_GetInfo(nullptr, nullptr, nullptr, -2, nullptr, nullptr, nullptr, &italic);
  EXPECT_EQ(italic, 2);
  Font_SetDefaultAll(kFace, 16, -1, 0, 0, 1, 2);
  EXPECT_EQ(Font_GetDefaultHandle(), handle);
}

TEST_F(FontDefault, ResetMakesEveryFontAgainWithThePreviousDefault) {
  Font_SetDefaultAll(kFace, 20, 4, 2, 0, 1, 0);
  const int mine = Make(kFace, 12, 0);
  ASSERT_EQ(Font_ResetAll(), 0);
  EXPECT_EQ(Font_IsValid(mine), 0);
  EXPECT_EQ(HandleTables[HandleType_Font].liveCount, 1);
  int size, thickness, type;
  Font_GetInfo(nullptr, &size, &thickness, -2, &type, nullptr, nullptr, nullptr);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(thickness, 4);
  EXPECT_EQ(type, 2);
}

TEST_F(FontDefault, RestoreKeepsHandlesAndSpacingButNotImageGlyphs) {
  const int font = Make(kFace, 14, 2);
  Font_SetSpacing(4, font);
  Font_SetLineSpacing(21, font);
  const int graph = Gfx_MakeScreenGraph(8, 8, 0);
  Font_AddGraphGlyphW(font, L"@", graph, 0, 0, 8);
  const int before = Font_GetTextWidthW(L"ABC", 0, -1, font, 0);
  ASSERT_EQ(Font_RestoreAll(), 0);
  ASSERT_EQ(Font_IsValid(font), 1);
  FontRecord* record = Font_GetRecord(font);
  EXPECT_EQ(record->spacing, 4);
  EXPECT_EQ(record->lineSpacing, 21);
  EXPECT_EQ(record->imageGlyphCount, 0);
  EXPECT_EQ(Font_GetTextWidthW(L"ABC", 0, -1, font, 0), before);
  EXPECT_EQ(Font_IsValid(-2), 1);
}

// Without a platform font the default font is the built-in one: its image glyphs draw the picture.
TEST_F(FontDefault, FallsBackToTheBuiltInFont) {
  WindowState.windowDestroyed = 1;  // the platform back end refuses every font then
  Font_SetDefaultSize(18);
  WindowState.windowDestroyed = 0;
  ASSERT_EQ(FontDefaults.builtIn, 1);
  EXPECT_EQ(Font_GetTextWidthDefault("Hi!", -1, 0), 24);
  ClearScreen();
  Font_DrawText(16, 16, "A", 0xFFFFFF, 0);
  const int a = FontDefaults.builtInGraphs['A'];
  int inked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool bit = (FontDefaults.builtInPicture[(('A' / 16) * 16 + y) * 16 + 'A' % 16] >> (7 - x)) & 1;
      EXPECT_EQ((ScreenAt(16 + x, 16 + y) & 0xFFFFFF) != 0, bit) << x << "," << y;
      inked += bit;
    }
  EXPECT_GT(inked, 10);
  EXPECT_TRUE(Gfx_IsGraphValid(a));
  Font_SetDefaultType(2);
  EXPECT_EQ(FontDefaults.builtIn, 1) << "the built-in font stays while its graphs exist";
}

// The fallback reports only a glyph picture it cannot unpack: when its graphs cannot be made yet it
// still stands in, and the next refresh builds it again with its graphs.
TEST_F(FontDefault, TheBuiltInFontStandsInWhileItsGraphsCannotBeMade) {
  WindowState.windowDestroyed = 1;
  GraphicsState.started = 0;
  const int result = Font_SetDefaultSize(18);
  GraphicsState.started = 1;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FontDefaults.builtIn, 1);
  EXPECT_EQ(Font_IsValid(-2), 1);
  EXPECT_FALSE(Gfx_IsGraphValid(FontDefaults.builtInGraphs['A']));
  EXPECT_EQ(Font_RefreshDefault(), 0);
  WindowState.windowDestroyed = 0;
  EXPECT_EQ(FontDefaults.builtIn, 1);
  EXPECT_TRUE(Gfx_IsGraphValid(FontDefaults.builtInGraphs['A']));
  EXPECT_EQ(Font_GetTextWidthDefault("Hi!", -1, 0), 24);
}

// A reset while the built-in font stands in makes the new default from the settings, not from the
// fallback's own face and metrics, and the settings rule it from then on.
TEST_F(FontDefault, AResetAfterTheBuiltInFontMakesTheDefaultFromTheSettings) {
  Font_SetDefaultFaceW(kFace, 0);
  WindowState.windowDestroyed = 1;
  Font_SetDefaultSize(18);
  WindowState.windowDestroyed = 0;
  ASSERT_EQ(FontDefaults.builtIn, 1);
  ASSERT_NE(Font_GetSize(-2), 18) << "the fallback keeps its own size";
  ASSERT_EQ(Font_ResetAll(), 0);
  EXPECT_EQ(FontDefaults.builtIn, 0);
  EXPECT_EQ(Font_GetSize(-2), 18);
  wchar_t face[256];
  Font_GetInfo(face, nullptr, nullptr, -2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(face, kFace);
  Font_SetDefaultSize(30);
  EXPECT_EQ(Font_GetSize(-2), 30) << "a setting made after the reset reaches the default font";
}

// Deleting a font's handle on restore clears the default handle field; the font made again under
// the same value stays the default, so no second default font is made at the next use.
TEST_F(FontDefault, RestoreKeepsTheDefaultFontAndTheBuiltInGlyphs) {
  const int handle = Font_GetDefaultHandle();
  ASSERT_EQ(Font_RestoreAll(), 0);
  EXPECT_EQ(FontDefaults.handle, handle);
  EXPECT_EQ(Font_GetDefaultHandle(), handle);
  EXPECT_EQ(HandleTables[HandleType_Font].liveCount, 1);
  ASSERT_EQ(Font_RestoreAll(), 0);
  EXPECT_EQ(Font_GetDefaultHandle(), handle) << "also after a second restore";

  WindowState.windowDestroyed = 1;
  Font_SetDefaultSize(18);
  ASSERT_EQ(FontDefaults.builtIn, 1);
  const int builtIn = FontDefaults.handle;
  ASSERT_EQ(Font_RestoreAll(), 0);
  WindowState.windowDestroyed = 0;
  EXPECT_EQ(FontDefaults.handle, builtIn);
  EXPECT_EQ(HandleTables[HandleType_Font].liveCount, 1);
  EXPECT_EQ(Font_GetTextWidthDefault("Hi!", -1, 0), 24) << "the built-in glyphs are back";
  ClearScreen();
  Font_DrawText(16, 16, "A", 0xFFFFFF, 0);
  EXPECT_GT(InkCount(), 10);
}

TEST_F(FontDefault, JapaneseTextShowsItsKanjiUnderTheReplacedFaces) {
  const int direct = Make(kFace, 16, 0);
  ClearScreen();
  Font_DrawTextCore(10, 10, L"漢字の表示", -1, 0xFFFFFF, direct, 0, 0);
  const std::vector<uint32_t> reference = Snapshot();
  ASSERT_GT(InkCount(), 100);
  const wchar_t* faces[] = {L"", L"ＭＳ ゴシック", L"MS UI Gothic", L"Meiryo"};
  for (int i = 0; i < 4; ++i) {
    Font_SetDefaultFaceW(faces[i], 0);
    ClearScreen();
    Font_DrawText(10, 10, "漢字の表示", 0xFFFFFF, 0);
    EXPECT_TRUE(Snapshot() == reference) << "face " << i;
  }
}

}  // namespace
