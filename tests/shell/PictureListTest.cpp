/*
 * Tests the debug list of pictures in two ways. The first tests call its helpers directly: page
 * size, page entries, scroll bar, values in motion and the three text lines of an entry. The later
 * ones run the whole list with a script of inputs, one for each poll, and judge it by the drawn
 * texts, the presents and the number of polls. The page number is a global that outlives the list,
 * so one opening affects the next unless a test sets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugScreenTestSupport.h"
#include "game/display/Picture.h"
#include "game/shell/PictureList.h"

namespace VD_UNITY_ID {

class PictureListTest : public DebugScreenTest {
 protected:
  void SetUp() override {
    DebugScreenTest::SetUp();
    // The page is kept aside because the list itself changes it; TearDown puts it back so that
    // other tests find it unchanged.
    savedPage = PictureListPage;
    PictureListPage = 0;
    LivePictures.pictures.clear();
  }
  void TearDown() override {
    LivePictures.pictures.clear();
    PictureListPage = savedPage;
    DebugScreenTest::TearDown();
  }

  // Numbers start at 0, so 25 pictures are 0 to 24, and on an unfiltered list page 1 begins with
  // number 10.
  void AddPictures(int count) {
    for (int n = 0; n < count; ++n) {
      Picture picture;
      picture.number = n;
      picture.fileName = "p" + std::to_string(n) + ".png";
      LivePictures.pictures.push_back(picture);
    }
  }

  // The footers drawn, in order, as "shown / total".
  std::vector<std::string> Footers() const {
    // The text between these two is the footer's count: "■■■■  10 / 25 ■■■■" gives "10 / 25". Only
    // the length of the tail is used, and the size check keeps the subtraction from wrapping below
    // zero on a short text.
    const std::string head = "■■■■  ", tail = " ■■■■";
    std::vector<std::string> footers;
    for (const DrawnText& text : DrawnTexts)
      if (text.text.rfind(head, 0) == 0 && text.text.size() >= head.size() + tail.size())
        footers.push_back(text.text.substr(head.size(), text.text.size() - head.size() - tail.size()));
    return footers;
  }

  // The picture numbers that present k shows.
  std::vector<int> NumbersOfPresent(size_t k) const {
    std::vector<int> numbers;
    // An entry's first line begins with its number, and stoi stops at the first character that is
    // no digit, so "■ID: 5 / X:..." gives 5.
    for (const DrawnText& text : TextsOfPresent(k))
      if (text.text.rfind("■ID: ", 0) == 0) numbers.push_back(std::stoi(text.text.substr(std::string("■ID: ").size())));
    return numbers;
  }

  int savedPage = 0;
};

// Both ends are included: Range(20, 24) has five numbers.
std::vector<int> Range(int from, int to) {
  std::vector<int> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(n);
  return numbers;
}

TEST_F(PictureListTest, PageSizeFollowsTheScreenAndTileSize) {
  struct Case {
    int tileSize, scale, height;
    int rowHeight, perPage;
  };
  // An entry takes four rows; two rows and 28 pixels are set aside. For a height of 600 that is
  // (600 - 20 - 28) / 40 = 13, and for 60 the division gives 0, which is raised to 1 so that
  // paging never divides by zero.
  const Case cases[] = {
      {32, 1, 480, 10, 10},  // (480 - 20 - 28) / 40
      {16, 1, 240, 9, 5},    // (240 - 18 - 28) / 36
      {16, 2, 480, 10, 10},  // small tiles shown doubled keep the wider rows
      {32, 1, 600, 10, 13},
      {32, 1, 60, 10, 1},    // too low for one entry: still one per page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const int h = PictureListRowHeight(c.tileSize, c.scale);
    EXPECT_EQ(h, c.rowHeight);
    EXPECT_EQ(PicturesPerPage(c.height, h), c.perPage);
  }
  struct LastPage {
    int total, perPage, last;
  };
  // Pages count from 0. Ten pictures still fit on page 0 and the eleventh opens page 1; an empty
  // list has page 0 as its last, not -1.
  for (const LastPage& c : {LastPage{0, 10, 0}, LastPage{1, 10, 0}, LastPage{10, 10, 0}, LastPage{11, 10, 1},
                            LastPage{25, 10, 2}})
    EXPECT_EQ(PictureListLastPage(c.total, c.perPage), c.last) << c.total;
}

// The start is an index into all pictures, one past the last listed picture of the earlier pages.
// In the filtered list 0, 2, 3, 5 and 6 are listed, so page 1 of two entries starts at 3, after 0
// and 2. A page past the end starts at the size, 7, and has no entries.
TEST_F(PictureListTest, APageStartsPastThePicturesOfTheEarlierPages) {
  const std::vector<bool> all(7, true);
  const std::vector<bool> some{true, false, true, true, false, true, true};
  struct Case {
    const std::vector<bool>* listed;
    int page, perPage;
    size_t start;
    std::vector<size_t> entries;
  };
  const Case cases[] = {
      {&all, 0, 3, 0, {0, 1, 2}},  {&all, 1, 3, 3, {3, 4, 5}}, {&all, 2, 3, 6, {6}},
      {&some, 0, 2, 0, {0, 2}},    {&some, 1, 2, 3, {3, 5}},   {&some, 2, 2, 6, {6}},
      {&some, 3, 2, 7, {}},  // past the listed pictures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << (c.listed == &all ? " all" : " filtered"));
    EXPECT_EQ(PictureListStartIndex(c.page, c.perPage, *c.listed), c.start);
    EXPECT_EQ(PictureListPageEntries(c.page, c.perPage, *c.listed), c.entries);
  }
}

TEST_F(PictureListTest, TheScrollBarStandsAtTheRightEdgeOfNarrowAndWideScreens) {
  struct Case {
    int width, height, first, shown, total;
    PictureListScrollBar bar;
  };
  // The bar lies 20 to 4 pixels from the right edge and 5 from the top and bottom. A 320 by 240
  // screen gets the coordinates of a 640 by 480 one, and a width of 700 gets no bar. The thumb
  // covers the share of entries on the page: in the first case 5 + 188 = 193 to 5 + 376 = 381.
  const Case cases[] = {
      {640, 480, 10, 10, 25, {true, 620, 636, 5, 475, 5 + 10 * 470 / 25, 5 + 20 * 470 / 25}},
      {320, 240, 0, 0, 0, {true, 620, 636, 5, 475, 5, 5}},  // an empty list counts as one
      {800, 600, 0, 13, 13, {true, 780, 796, 5, 595, 5, 595}},
      {700, 480, 0, 10, 10, {false, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const PictureListScrollBar bar = PictureListScrollBarFor(c.width, c.height, c.first, c.shown, c.total);
    EXPECT_EQ(bar.shown, c.bar.shown);
    // For a hidden bar only the flag matters, so its coordinates are not compared.
    if (!c.bar.shown) continue;
    EXPECT_EQ((std::vector<int>{bar.left, bar.right, bar.top, bar.bottom, bar.thumbTop, bar.thumbBottom}),
              (std::vector<int>{c.bar.left, c.bar.right, c.bar.top, c.bar.bottom, c.bar.thumbTop, c.bar.thumbBottom}));
  }
}

TEST_F(PictureListTest, AMovingQuantityLiesBetweenStartAndTarget) {
  struct IntCase {
    int32_t target, start, left, length, value;
  };
  // The way still to go is taken off the target, and the division cuts that part: from 0 to 10
  // with 1 of 3 frames left gives 10 - 10 / 3 = 7, where counting up from the start would give 6.
  // The last case spans 4000000000, more than a 32-bit int holds.
  const IntCase ints[] = {
      {100, 0, 5, 10, 50}, {10, 0, 1, 3, 7},        // integer steps toward the target
      {100, 0, -4, 10, 100},                        // frames left below 0 count as none
      {100, 0, 1, 0, 0},                            // a length below 1 counts as 1
      {2000000000, -2000000000, 1, 2, 0},           // no overflow on wide moves
  };
  for (const IntCase& c : ints) EXPECT_EQ(MovingValue(c.target, c.start, c.left, c.length), c.value) << c.target;
  // With doubles the fraction survives: 200 - 100 * 1 / 4 = 175.
  EXPECT_DOUBLE_EQ(MovingValue(200.0, 100.0, 1, 4), 175.0);
  EXPECT_DOUBLE_EQ(MovingValue(0.5, 0.0, 0, 4), 0.5);
}

TEST_F(PictureListTest, EntryLinesDescribeEachKindOfPicture) {
  Picture file;
  file.number = 5;
  file.fileName = "Picture/a.png";
  file.x = 100;
  file.fromX = 0;
  file.y = file.fromY = 40;
  file.framesLeft = 5;
  file.moveFrames = 10;
  file.mapRelative = 1;
  file.wrapOffsetX = 3;
  file.anchor = 1;
  file.width = 64;
  file.height = 48;

  // Half way through its move from 0 to 5: x 2.5, 97.5 pixels left of the scrolled map's edge.
  Picture halfPixel = file;
  // The sum is cut toward zero only at the end: 2.5 - 100 = -97.5 is shown as -97. Cutting 2.5 to
  // 2 first would show -98.
  halfPixel.x = 5;
  halfPixel.framesLeft = 1;
  halfPixel.moveFrames = 2;
  halfPixel.wrapOffsetX = 0;

  Picture window;
  window.number = 1;
  window.isShape = 1;
  window.fileName = "win.png";
  // A window's size comes from these two fields times its zoom: 200 at 150 % is 300 and 100 at 50
  // % is 50. Anchor 7 has no name, so its brackets stay empty.
  window.divX = 200;
  window.divY = 100;
  window.zoomX = 150;
  window.zoomY = 50;
  window.anchor = 7;

  Picture longText;
  longText.number = 2;
  longText.isString = 1;
  // Longer than the 150 characters an entry shows, so the expected line ends after 150 of them.
  longText.text.sourceText = std::string(200, 'x');
  Picture codedText = longText;
  // The literal is split because \x01b would be read as one hexadecimal escape. The three control
  // bytes 1, 2, 1 are shown as a single backslash.
  codedText.text.sourceText = "a\x01\x02\x01" "b";

  // The name goes through the second stage of the message expansion: the image escape becomes
  // its control code, its argument and "]" stay.
  Picture imageText = longText;
  imageText.text.sourceText = "AB\\img[x.png]";

  Picture corners;
  corners.number = 9;
  corners.fourCorner = 1;
  corners.fileName = "free.png";
  // The corners are ordered top left, top right, bottom left, bottom right. Halfway through the
  // move each value is half its target, so the top right corner (30, 20) is shown as [15,10].
  corners.cornerX = {10, 30, 10, 30};
  corners.cornerY = {20, 20, 40, 40};
  corners.framesLeft = 1;
  corners.moveFrames = 2;

  struct Case {
    const char* name;
    const Picture* picture;
    std::string line1;
  };
  const Case cases[] = {
      // x 50 on its move, less the map's 100 pixels of scroll, plus the offset; y 40 less -1.
      {"file", &file, "■ID: 5 / X:-47 Y:41 [中心] サイズ=X:64 Y:48 / ファイル:Picture/a.png"},
      {"half-pixel position", &halfPixel, "■ID: 5 / X:-97 Y:41 [中心] サイズ=X:64 Y:48 / ファイル:Picture/a.png"},
      {"window", &window, "■ID: 1 / X:0 Y:0 [] サイズ=X:300 Y:50 / ウィンドウ:win.png"},
      {"long text", &longText, "■ID: 2 / X:0 Y:0 [左上] サイズ=X:0 Y:0 / 文字列:" + std::string(150, 'x')},
      {"coded text", &codedText, "■ID: 2 / X:0 Y:0 [左上] サイズ=X:0 Y:0 / 文字列:a\\b"},
      {"image escape", &imageText, "■ID: 2 / X:0 Y:0 [左上] サイズ=X:0 Y:0 / 文字列:AB\x01\x02\x17" "x.png]"},
      {"four corners", &corners, "■ID: 9 / 左上[5,10] 右上[15,10] 左下[5,20] 右下[15,20] / 自由変形:free.png"},
  };
  // The scroll of 400 and -6 is in quarter pixels cut toward zero, 100 and -1. Only the pictures
  // with mapRelative set subtract it; the others keep their own position.
  for (const Case& c : cases) EXPECT_EQ(FormatPictureListEntry(*c.picture, 400, -6).line1, c.line1) << c.name;
}

TEST_F(PictureListTest, SecondAndThirdLinesShowTheMoveDelayAndOrigins) {
  Picture picture;
  picture.opacity = 255;
  // Halfway from 0 to 255 shows 128, not 127: half the way left, 127 after the cut, is taken off
  // the target.
  picture.fromOpacity = 0;
  picture.angle = 90;
  picture.fromAngle = 0;
  picture.zoomX = 200;
  picture.fromZoomX = 100;
  picture.framesLeft = 1;
  picture.moveFrames = 2;
  picture.delayedCommands = {{7, 1, 2}};
  EXPECT_EQ(FormatPictureListEntry(picture, 0, 0).line2,
            "　不透明度:128 / 角度:45 / 拡大率 横150％ 縦100％ /動作フレーム:残1(ディレイ:0)")
      << "one queued command shows no delay";
  picture.delayedCommands.push_back({9});
  // Frames below 0 are shown as 0 and the values stand at their targets. With two commands queued,
  // the delay shown is the first number of the first one, 7.
  picture.framesLeft = -3;
  EXPECT_EQ(FormatPictureListEntry(picture, 0, 0).line2,
            "　不透明度:255 / 角度:90 / 拡大率 横200％ 縦100％ /動作フレーム:残0(ディレイ:7)");

  EXPECT_EQ(FormatPictureListEntry(picture, 0, 0).line3, "　最後に[表示]したEv 【】 /  最後に[移動]したEv 【】");
  picture.shownMap = 3;
  picture.shownEvent = 5;
  picture.shownLine = 12;
  picture.movedMap = 2;
  picture.movedCommon = 4;
  picture.movedLine = 0;
  EXPECT_EQ(FormatPictureListEntry(picture, 0, 0).line3,
            "　最後に[表示]したEv 【 Map3 Ev5 / 12行 】 /  最後に[移動]したEv 【 コモン4 / 0行 】");
  picture.movedEvent = 8;
  EXPECT_EQ(FormatPictureListEntry(picture, 0, 0).line3,
            "　最後に[表示]したEv 【 Map3 Ev5 / 12行 】 /  最後に[移動]したEv 【 Map2 MapEv8 コモン4 / 0行 】");
}

// The check comes before the first poll, so the list neither draws nor reads input.
TEST_F(PictureListTest, OutsideTestPlayNothingOpens) {
  TestPlayMode = 0;
  AddPictures(3);
  ShowPictureList();
  EXPECT_TRUE(presents.empty());
  EXPECT_EQ(polls, 0);
  EXPECT_TRUE(DrawnTexts.empty());
}

TEST_F(PictureListTest, AnEmptyListShowsNoneOfNoneAndDecideLeaves) {
  // Page 0 is also the last page of an empty list, which is why decide closes it here rather than
  // turning the page. The idle poll is followed by a 16 ms wait, the closing one by none.
  Script({input::Idle(), input::DecidePress()});
  ShowPictureList();
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(Footers(), (std::vector<std::string>{"0 / 0"}));
  EXPECT_EQ(DrawnTexts.front().text,
            "■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）");
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(waits, std::vector<int>{16});
  EXPECT_EQ(fontWhilePresented.size, 11);
  EXPECT_EQ(fontWhilePresented.face, MessageCatalog(L"Meiryo"));
  EXPECT_EQ(GameDefaultFont().size, 22) << "the game's font size is back";
}

TEST_F(PictureListTest, DownStopsAtTheLastPageAndDecideThereClosesForAFreshStart) {
  AddPictures(25);
  // A press turns the page at once, and so does one wheel step down. The third step down meets the
  // last page, and the idle poll after it must not redraw either.
  Script({input::Direction(2, 2), input::Wheel(-1), input::Direction(2, 2), input::Idle(), input::DecidePress()});
  ShowPictureList();
  ASSERT_EQ(presents.size(), 3u) << "down on the last page draws nothing";
  // The first number counts the pictures up to the end of the page, not those on it: the last page
  // shows 5 pictures and says 25.
  EXPECT_EQ(Footers(), (std::vector<std::string>{"10 / 25", "20 / 25", "25 / 25"}));
  EXPECT_EQ(NumbersOfPresent(0), Range(0, 9));
  EXPECT_EQ(NumbersOfPresent(1), Range(10, 19));
  EXPECT_EQ(NumbersOfPresent(2), Range(20, 24));
  // Closing with decide on the last page resets the stored page, so the next opening starts at the
  // front.
  EXPECT_EQ(PictureListPage, 0);

  DrawnTexts.clear();
  presents.clear();
  Script({input::CtrlPress()});
  ShowPictureList();
  EXPECT_EQ(Footers(), (std::vector<std::string>{"10 / 25"}));
}

TEST_F(PictureListTest, OtherWaysOutKeepThePageForTheNextOpening) {
  AddPictures(25);
  const GameInput leaves[] = {input::CtrlPress(), input::CancelHeld(), input::RightButton()};
  for (const GameInput& leave : leaves) {
    PictureListPage = 0;
    DrawnTexts.clear();
    presents.clear();
    // The click turns page 0 to page 1, and the way out under test then has to leave that page
    // stored.
    Script({input::Click(), leave});
    ShowPictureList();
    EXPECT_EQ(PictureListPage, 1);
    DrawnTexts.clear();
    Script({leave});
    ShowPictureList();
    EXPECT_EQ(Footers(), (std::vector<std::string>{"20 / 25"}));
  }
  // A page that no longer exists opens as the last one.
  PictureListPage = 7;
  DrawnTexts.clear();
  Script({input::CtrlPress()});
  ShowPictureList();
  EXPECT_EQ(Footers(), (std::vector<std::string>{"25 / 25"}));
  // The corrected page is stored, not only shown, so the stale 7 is gone after one opening.
  EXPECT_EQ(PictureListPage, 2);
}

TEST_F(PictureListTest, HeldKeysTurnThePageOnTheThirteenthPoll) {
  AddPictures(25);
  struct Case {
    const char* name;
    int startPage;
    GameInput held;
    std::vector<std::string> footers;
    int presentPoll;  // the poll after which the second page was drawn; 0 none
    int pageAfter;
  };
  const Case cases[] = {
      {"decide turns", 0, input::DecideHeld(), {"10 / 25", "20 / 25"}, 13, 1},
      {"down turns", 1, input::Direction(0, 2), {"20 / 25", "25 / 25"}, 13, 2},
      {"up goes back", 1, input::Direction(0, 8), {"20 / 25", "10 / 25"}, 13, 0},
      {"down on the last page stays", 2, input::Direction(0, 2), {"25 / 25"}, 0, 2},
      {"decide on the last page closes", 2, input::DecideHeld(), {"25 / 25"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureListPage = c.startPage;
    DrawnTexts.clear();
    presents.clear();
    polls = 0;
    // Thirteen polls of the held key are just enough for one page turn; Ctrl then closes the list
    // and keeps the page, so pageAfter shows what the key did. In the last case the held key
    // closes the list itself and resets the page.
    std::vector<GameInput> inputs(13, c.held);
    inputs.push_back(input::CtrlPress());
    Script(inputs);
    ShowPictureList();
    EXPECT_EQ(Footers(), c.footers);
    // With 0 there is no second page, and the footers alone show that nothing more was drawn.
    if (c.presentPoll != 0) {
      ASSERT_EQ(presents.size(), 2u);
      EXPECT_EQ(presents[1].polls, c.presentPoll);
    }
    EXPECT_EQ(PictureListPage, c.pageAfter);
  }
}

TEST_F(PictureListTest, ShiftListsOnlyThePicturesUnderTheCursor) {
  AddPictures(25);
  // Every other picture from 1 on lies under the cursor at (100, 100); 12 in all.
  auto place = [](Picture& p, double left, double top, double right, double bottom) {
    p.drawnLeft = left, p.drawnTop = top, p.drawnRight = right, p.drawnBottom = bottom;
  };
  std::vector<Picture>& pictures = LivePictures.pictures;
  for (Picture& picture : pictures)
    if (picture.number % 2 == 1) place(picture, 50, 50, 150, 150);
  // Left is greater than right and top greater than bottom; picture 3 must still count as under
  // the cursor.
  place(pictures[3], 150, 150, 50, 50);  // corners given the other way round
  // The left edge at 101 is one pixel to the right of the cursor at 100.
  place(pictures[0], 101, 0, 300, 300);  // near, but not under it
  // Shift and the cursor are set before the list opens, not in the script, because the filter is
  // decided at the opening.
  TheGameInput.shift = 1;
  TheGameInput.mouseX = TheGameInput.mouseY = 100;
  // The cursor moves away once the list is open; the list keeps the pictures of the opening.
  GameInput moved = input::Click();
  moved.mouseX = moved.mouseY = 400;
  Script({moved});
  ShowPictureList();
  ASSERT_EQ(presents.size(), 2u);
  EXPECT_EQ(Footers(), (std::vector<std::string>{"10 / 12", "12 / 12"}));
  EXPECT_EQ(NumbersOfPresent(0), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
  EXPECT_EQ(NumbersOfPresent(1), (std::vector<int>{21, 23}));

  TheGameInput = GameInput();
  TheGameInput.mouseMiddle = 1;
  TheGameInput.mouseX = 120;
  // At (120, 60) the cursor is inside the 12 odd pictures and now inside picture 0 as well, so 13
  // are listed. Shift was cleared above, which leaves the middle button as the only reason to
  // filter.
  TheGameInput.mouseY = 60;
  DrawnTexts.clear();
  Script({input::CtrlPress()});
  ShowPictureList();
  EXPECT_EQ(Footers(), (std::vector<std::string>{"10 / 13"})) << "the middle button filters too";
}

TEST_F(PictureListTest, AnEndRequestEndsTheRunAtOnce) {
  AddPictures(25);
  PictureListPage = 1;
  // The end comes at the second pump, after one poll: the second scripted input is not read. The
  // page stays stored, but unlike an ordinary closing the font size is not put back.
  endAtPump = 2;
  Script({input::Idle(), input::Idle()});
  ShowPictureList();
  EXPECT_EQ(TheRunState.Scene, -1);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(PictureListPage, 1);
  EXPECT_EQ(GameDefaultFont().size, 11) << "the font is left as the list set it";
}

}  // namespace
