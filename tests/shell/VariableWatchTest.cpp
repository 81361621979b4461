/*
 * Checks the debug screen that lists the game's variables page by page with their names. The
 * helpers for page width, line placement, scroll thumb and text cutting are tested alone with
 * small tables. The other tests name entries in the System DB, fill the live variable store, queue
 * input with Script and run ShowVariableWatch, then compare the texts, presents, polls and waits
 * recorded meanwhile. Since the watch reads global state, the fixture empties that state before a
 * test and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DebugScreenTestSupport.h"
#include "game/data/Database.h"
#include "game/data/VariableStore.h"
#include "game/shell/VariableWatch.h"

namespace VD_UNITY_ID {

// Gives a test an empty System DB, empty variable lists, a known event position and no shift, so
// that the lines on screen come from what the test itself puts in. The base fixture is set up
// first and torn down last, around everything done here.
class VariableWatchTest : public DebugScreenTest {
 protected:
  void SetUp() override {
    DebugScreenTest::SetUp();
    savedSystemDb = std::move(SystemDB);
    SystemDB = Database(SystemDatabaseKind);
    SystemDB.types.clear();
    SystemDB.schemas.clear();
    VariableStore& store = LiveVariableStore();
    savedSets = store.numberSets;
    savedStrings = store.stringVariables;
    // The sets are emptied one by one and not removed, so that tests can still assign to
    // numberSets[0] or numberSets[2] by index.
    for (auto& set : store.numberSets) set.clear();
    store.stringVariables.clear();
    EventInterpreter& main = LiveSystemState().mainInterpreter;
    // TearDown reads these back by index, so the order of the three must match there.
    savedPosition = {main.eventId, main.commonEventId, main.programCounter};
    // This position makes the first line of the screen "Ev4 CommonEv-1 12行".
    main.eventId = 4;
    main.commonEventId = -1;
    main.programCounter = 12;
    savedShift = VariableWatchShift;
    // The shift outlives a call of the watch, so a value left from elsewhere would move the x of
    // every expected line.
    VariableWatchShift = 0;
  }
  void TearDown() override {
    VariableWatchShift = savedShift;
    EventInterpreter& main = LiveSystemState().mainInterpreter;
    main.eventId = savedPosition[0];
    main.commonEventId = savedPosition[1];
    main.programCounter = savedPosition[2];
    LiveVariableStore().numberSets = savedSets;
    LiveVariableStore().stringVariables = savedStrings;
    SystemDB = std::move(savedSystemDb);
    DebugScreenTest::TearDown();
  }

  // A System DB type whose entries carry these names; the types passed over have no entries.
  static void NameType(int32_t type, std::vector<std::string> names) {
    // Adds types until the index exists: on the empty database, NameType(4, ...) makes types 0 to
    // 4. Types already there keep their entries, so calls for different types can follow in any
    // order.
    for (size_t t = SystemDB.types.size(); t <= static_cast<size_t>(type); ++t) {
      SystemDB.types.emplace_back();
      SystemDB.types.back().valueCodes.clear();
      SystemDB.types.back().entries.clear();
    }
    // Schemas are matched to types by index, so both lists must have the same length before the
    // names are stored.
    SystemDB.schemas.resize(SystemDB.types.size());
    SystemDB.types[static_cast<size_t>(type)].valueCodes = {1000};
    // One entry for each name, with a single value for the single code above. The count has to be
    // taken before the names are moved away on the next line.
    SystemDB.types[static_cast<size_t>(type)].entries.assign(names.size(), DatabaseEntry{{0}, {}});
    SystemDB.schemas[static_cast<size_t>(type)].dataNames = std::move(names);
  }

  // Pads to at least five places, as the watch shows numbers: 12 gets three spaces in front, while
  // 123456 keeps all six digits.
  static std::string Padded(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5d", value);
    return text;
  }

  Database savedSystemDb;
  std::vector<std::vector<int32_t>> savedSets;
  std::vector<std::string> savedStrings;
  std::array<int32_t, 3> savedPosition{};
  int savedShift = 0;
};

// The place and words of a drawn text, so that whole screens can be compared without regard to
// anything else a DrawnText holds.
struct Line {
  int x, y;
  std::string text;
  bool operator==(const Line&) const = default;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Line; without it a
// failed comparison would print raw bytes.
void PrintTo(const Line& line, std::ostream* os) { *os << "(" << line.x << "," << line.y << ") " << line.text; }

std::vector<Line> Lines(const std::vector<DrawnText>& texts) {
  std::vector<Line> lines;
  for (const DrawnText& text : texts) lines.push_back({text.x, text.y, text.text});
  return lines;
}

TEST_F(VariableWatchTest, PageWidthHoldsWholeColumns) {
  struct Case {
    int width, scale, pageWidth;
  };
  // A column is 320 wide at scale 1 and what is left over is dropped: 800 holds two columns, so
  // 640. A screen of 100 is narrower than one column and still gets 320.
  for (const Case& c : {Case{640, 1, 640}, Case{320, 1, 320}, Case{800, 1, 640}, Case{960, 1, 960}, Case{641, 2, 640},
                        Case{100, 1, 320}})
    EXPECT_EQ(VariableWatchPageWidth(c.width, c.scale), c.pageWidth) << c.width << " x" << c.scale;
}

TEST_F(VariableWatchTest, LinesFillColumnsAndColumnsFillPages) {
  enum Kind { Heading, Entry };
  struct Step {
    Kind kind;
    int x, y;
    bool newPage;
  };
  // 100 pixels high, one column to a page as wide as the screen: entries stop above 72, headings
  // above 92.
  const std::vector<Step> steps = {
      {Heading, 0, 10, false}, {Entry, 0, 20, false},   {Entry, 0, 30, false},  {Entry, 0, 40, false},
      {Entry, 0, 50, false},   {Entry, 0, 60, false},   {Entry, 0, 70, false},  {Heading, 0, 80, false},
      {Heading, 0, 90, false}, {Heading, 0, 0, true},  // a heading past the screen leads the new page
      {Entry, 0, 10, false},   {Entry, 0, 20, false},   {Entry, 0, 30, false},  {Entry, 0, 40, false},
      {Entry, 0, 50, false},   {Entry, 0, 60, false},   {Entry, 0, 70, false},  {Entry, 0, 0, true},
  };
  // One cursor takes all the steps in order, since each place follows from the one before. After
  // the entry at 70 the next line is 80: a heading may stand there, but an entry is past 72 and
  // turns the page.
  VariableWatchCursor cursor(320, 100, 320);
  for (size_t k = 0; k < steps.size(); ++k) {
    const WatchPlacement at = steps[k].kind == Heading ? cursor.PlaceHeading() : cursor.PlaceEntry();
    EXPECT_EQ((std::vector<int>{at.x, at.y, at.newPage}), (std::vector<int>{steps[k].x, steps[k].y, steps[k].newPage}))
        << "step " << k;
  }
}

TEST_F(VariableWatchTest, TheThumbSpansTheDrawnEntriesOfTheTotal) {
  struct Case {
    int before, soFar, total, left, right;
  };
  // The track runs from 5 to 635, and each end of the thumb is 5 + 630 * count / total. With 12 of
  // 3 the right end is 5 + 2520 = 2525, as nothing clamps it. A total of zero or less gives the
  // full track and avoids the division.
  const Case cases[] = {
      {0, 10, 100, 5, 5 + 630 * 10 / 100},
      {90, 100, 100, 5 + 630 * 90 / 100, 635},
      // Empty lists count -1, so more can be drawn than counted: the thumb runs past the track.
      {90, 104, 100, 5 + 630 * 90 / 100, 5 + 630 * 104 / 100},
      {0, 12, 3, 5, 2525},  // nine empty sets and twelve entries on one page
      {0, 0, 0, 5, 635},                        // nothing counted: the thumb fills the track
      {0, 3, -2, 5, 635},
  };
  for (const Case& c : cases) {
    const WatchThumb thumb = VariableWatchThumb(640, c.before, c.soFar, c.total);
    EXPECT_EQ((std::vector<int>{thumb.left, thumb.right}), (std::vector<int>{c.left, c.right})) << c.soFar << "/" << c.total;
  }
}

TEST_F(VariableWatchTest, LongTextsAreCutToTheirFirstBytes) {
  struct Case {
    std::string text;
    size_t count;
    std::string cut;
  };
  // The kana take three bytes each in UTF-8. After 31 letters one would end at byte 34, so it is
  // dropped whole; after 29 the first ends exactly at 32 and stays, and the second goes.
  const Case cases[] = {
      {std::string(40, 'a'), 32, std::string(32, 'a')},
      {"short", 32, "short"},
      {std::string(31, 'a') + "あ", 32, std::string(31, 'a')},  // no half character
      {std::string(29, 'a') + "あい", 32, std::string(29, 'a') + "あ"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutTextToBytes(c.text, c.count), c.cut) << c.text;
}

// Type 4 names the string variables, 5 the system strings and 6 the system variables; set n of the
// normal variables takes its names from type 14 + n, so set 2 reads type 16.
TEST_F(VariableWatchTest, EveryListIsShownWithItsNames) {
  NameType(4, {"Name"});
  NameType(5, {"Title"});
  NameType(6, {"A", "B"});
  NameType(14, {"HP", "MP", "Gold"});
  NameType(15, {});
  NameType(16, {"Spare"});
  VariableStore& store = LiveVariableStore();
  store.numberSets[0] = {12, -5, 123456};
  store.numberSets[2] = {9};
  store.stringVariables = {std::string(40, 'a')};
  // System values are not set by the test, so the expected lines read them from the store, with
  // the same cut to 32 bytes.
  const std::string systemString = CutTextToBytes(store.ReadStringVariable(VariableId::SystemString), 32);
  const std::vector<Line> expected = {
      {0, 0, "Ev4 CommonEv-1 12行"},
      {0, 10, "■通常変数-----"},
      {0, 20, "■V0-00:   12(HP)"},
      {0, 30, "■V0-01:   -5(MP)"},
      {0, 40, "■V0-02:123456(Gold)"},
      {0, 50, "■V2-00:    9(Spare)"},  // set 1 names no entries
      {0, 60, "■文字列変数---"},
      {0, 70, "●S00:" + std::string(32, 'a') + "(Name)"},
      {0, 80, "■ｼｽﾃﾑ変数-----"},
      {0, 90, "★Sys00:" + Padded(store.ReadVariable(VariableId::System)) + "(A)"},
      {0, 100, "★Sys01:" + Padded(store.ReadVariable(VariableId::System + 1)) + "(B)"},
      {0, 110, "■ｼｽﾃﾑ文字列(読み取り専用)---"},
      {0, 120, "※SysS00:" + systemString + "(Title)"},
  };
  // The idle poll is followed by one wait of 16 and the press ends the watch: two polls, one wait,
  // and still one present, as the page is not drawn again while it waits.
  Script({input::Idle(), input::DecidePress()});
  ShowVariableWatch(true);
  EXPECT_EQ(Lines(DrawnTexts), expected);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].texts, expected.size());
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(waits, std::vector<int>{16});
  // The small font is in use only while the watch is open; the game's size of 22 must be back
  // afterwards.
  EXPECT_EQ(fontWhilePresented.size, 11);
  EXPECT_EQ(GameDefaultFont().size, 22);
}

// Lists a hundred named variables where two columns hold ninety, so the watch needs a second page.
// The names and values must come after the parent's SetUp, which empties both stores.
class VariableWatchPagesTest : public VariableWatchTest {
 protected:
  void SetUp() override {
    VariableWatchTest::SetUp();
    NameType(14, std::vector<std::string>(100, "n"));
    LiveVariableStore().numberSets[0].assign(100, 0);
  }
};

TEST_F(VariableWatchPagesTest, A640PixelGameShowsTwoColumnsAPage) {
  // Both widths must give the same pages, because 800 has room for two whole columns only.
  for (int width : {640, 800}) {
    SCOPED_TRACE(width);
    ScreenWidth = width;
    DrawnTexts.clear();
    presents.clear();
    Script({input::DecidePress(), input::DecidePress()});
    ShowVariableWatch(true);
    ASSERT_EQ(presents.size(), 2u);
    const std::vector<DrawnText> first = TextsOfPresent(0), second = TextsOfPresent(1);
    for (const DrawnText& text : first) EXPECT_TRUE(text.x == 0 || text.x == 320) << text.text;
    // The heading and 44 entries in the first column, 46 in the second.
    ASSERT_EQ(first.size(), 1u + 1u + 44u + 46u);
    // The position line, the heading and entries 0 to 43 take indexes 0 to 45, so index 46 is
    // entry 44, the first of the second column.
    EXPECT_EQ(Lines({first[46]}), (std::vector<Line>{{320, 0, "■V0-44:    0(n)"}}));
    EXPECT_EQ(Lines({first.back()}), (std::vector<Line>{{320, 450, "■V0-89:    0(n)"}}));
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(Lines({second.front()}), (std::vector<Line>{{0, 0, "■V0-90:    0(n)"}}));
    // The last ten entries take y 0 to 90; the three lists without entries still show their
    // headings, at 100, 110 and 120.
    EXPECT_EQ(Lines({second.back()}), (std::vector<Line>{{0, 120, "■ｼｽﾃﾑ文字列(読み取り専用)---"}}));
  }
}

// The normal variables fill two columns to the last entry line; the empty string and system lists
// leave their headings below it, and the system strings' heading starts a third column at x = 640,
// past a page of two columns. Where the screen reaches that far the heading is shown there and its
// entry starts the next page; on a 640-pixel screen it would stand beyond the edge, so it leads the
// next page.
TEST_F(VariableWatchTest, AHeadingPastThePageStaysWhileTheScreenShowsIt) {
  NameType(5, {"Title"});
  NameType(14, std::vector<std::string>(90, "n"));
  LiveVariableStore().numberSets[0].assign(90, 0);
  const std::string heading = "■ｼｽﾃﾑ文字列(読み取り専用)---";
  struct Case {
    int width;
    std::vector<Line> firstPageEnd, secondPage;
  } cases[] = {
      {800, {{320, 460, "■文字列変数---"}, {320, 470, "■ｼｽﾃﾑ変数-----"}, {640, 0, heading}}, {{0, 10, ""}}},
      {640, {{320, 460, "■文字列変数---"}, {320, 470, "■ｼｽﾃﾑ変数-----"}}, {{0, 0, heading}, {0, 10, ""}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.width);
    ScreenWidth = c.width;
    DrawnTexts.clear();
    presents.clear();
    Script({input::DecidePress(), input::DecidePress()});
    ShowVariableWatch(true);
    ASSERT_EQ(presents.size(), 2u);
    std::vector<Line> first = Lines(TextsOfPresent(0)), second = Lines(TextsOfPresent(1));
    ASSERT_GE(first.size(), c.firstPageEnd.size());
    EXPECT_EQ(std::vector<Line>(first.end() - static_cast<std::ptrdiff_t>(c.firstPageEnd.size()), first.end()),
              c.firstPageEnd);
    // The system string's value depends on the run; its place and its start are what count here.
    ASSERT_EQ(second.size(), c.secondPage.size());
    EXPECT_TRUE(second.back().text.starts_with("※SysS00:")) << second.back().text;
    // With its start checked, the text is blanked so that the comparison below judges only the
    // place.
    second.back().text.clear();
    EXPECT_EQ(second, c.secondPage);
  }
}

TEST_F(VariableWatchPagesTest, HeldDecideTurnsTheFirstPageAfter31PollsAndLaterOnesAtOnce) {
  Script(std::vector<GameInput>(40, input::DecideHeld()));
  ShowVariableWatch(true);
  ASSERT_EQ(presents.size(), 2u);
  EXPECT_EQ(presents[0].polls, 0);
  // A held key has to last 31 polls on the first page, with a wait between polls and none after
  // the last, hence 30 waits. The second page goes at its first poll, which makes 32.
  EXPECT_EQ(presents[1].polls, 31);
  EXPECT_EQ(polls, 32);
  EXPECT_EQ(waits.size(), 30u);
  EXPECT_EQ(GameDefaultFont().size, 22);

  // Letting go on the way starts the count again.
  presents.clear();
  polls = 0;
  std::vector<GameInput> inputs(20, input::DecideHeld());
  inputs.push_back(input::Idle());
  // The 20 held polls are lost at the idle one, so the page turns at 20 + 1 + 31 = 52. Forty more
  // leave enough for the second page too.
  inputs.insert(inputs.end(), 40, input::DecideHeld());
  Script(inputs);
  ShowVariableWatch(true);
  ASSERT_EQ(presents.size(), 2u);
  EXPECT_EQ(presents[1].polls, 52);
}

TEST_F(VariableWatchPagesTest, AnEndRequestEndsTheRunAtOnce) {
  // The request arrives at the first pump, after the page was presented but before any input is
  // read, hence one present and no polls.
  endAtPump = 1;
  ShowVariableWatch(true);
  EXPECT_EQ(TheRunState.Scene, -1);
  EXPECT_EQ(presents.size(), 1u);
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(GameDefaultFont().size, 11) << "the font is left as the watch set it";
}

TEST_F(VariableWatchTest, TheShiftMovesEveryLineAndF9PutsItBack) {
  NameType(14, {"HP"});
  LiveVariableStore().numberSets[0] = {1};
  // The shift is subtracted from x, so lines of the first column land at -100. Passing false keeps
  // it; true sets it to 0 before anything is drawn.
  VariableWatchShift = 100;
  Script({input::DecidePress()});
  ShowVariableWatch(false);
  ASSERT_FALSE(DrawnTexts.empty());
  for (const DrawnText& text : DrawnTexts) EXPECT_EQ(text.x, -100) << text.text;
  EXPECT_EQ(VariableWatchShift, 100);

  // The lines of the first run stand at -100 and would fail the check for 0 below.
  DrawnTexts.clear();
  Script({input::DecidePress()});
  ShowVariableWatch(true);
  for (const DrawnText& text : DrawnTexts) EXPECT_EQ(text.x, 0) << text.text;
  EXPECT_EQ(VariableWatchShift, 0);
}

TEST_F(VariableWatchTest, OutsideTestPlayNothingOpens) {
  TestPlayMode = 0;
  // The call asks for the shift to be put back, so finding 100 afterwards shows that the test play
  // check comes before the reset.
  VariableWatchShift = 100;
  ShowVariableWatch(true);
  EXPECT_TRUE(presents.empty());
  EXPECT_TRUE(DrawnTexts.empty());
  EXPECT_EQ(VariableWatchShift, 100);
}

}  // namespace
