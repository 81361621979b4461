/*
 * Runs picture commands (code 150) through the event interpreter and checks what they leave in the
 * global LivePictures list. A builder fills the argument list with its own indexes, so an expected
 * value such as divX 4 tells which argument it came from. The fixture loads the commands as common
 * event 0 and requires them to finish in one frame, after which the tests read the pictures back
 * by number. Variables, the watch list and the debug window hook have to be set before the
 * commands run.
 */
#include <functional>

#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

// The control word in argument 1 is packed: operation in the lowest four bits, source from bit 4,
// blend from bit 8, anchor from bit 12, zoom form from bit 20. The tests build it by or-ing
// shifted values, so each must fit its field.
constexpr int32_t ShowOp = 0, MoveOp = 1, EraseOp = 2, DelayResetOp = 3;
// These flags sit above the zoom form: the largest form tested, 7 << 20, ends at bit 22 and cannot
// reach Range at bit 24.
constexpr int32_t Range = 1 << 24, Scroll = 1 << 25, Extended = 1 << 26, EdgeRepeat = 1 << 27;
constexpr int32_t ShapeSource = 3 << 4;

// A show or move with every argument through 25: argument k holds k unless set.
Command Picture(int32_t control, std::vector<std::pair<size_t, int32_t>> set, std::vector<std::string> texts = {},
                size_t count = 26) {
  // The writes below are unchecked, so count must be at least 2 and each index in set must be
  // below count.
  std::vector<int32_t> ints(count, 0);
  ints[0] = 150;
  ints[1] = control;
  for (size_t k = 2; k < count; ++k) ints[k] = static_cast<int32_t>(k);
  // Three packed bytes of 100 each, the channel value that ends up as 0 in the picture, so a
  // command that sets no colour stays neutral.
  if (count > 13) ints[13] = 0x646464;
  if (count > 14) ints[14] = 0;
  // Applied last so that a test's own values win over the index filler and over the defaults for
  // 13 and 14.
  for (const auto& [k, v] : set) ints[k] = v;
  return Command(ints, 0, texts);
}

class PictureCommandTest : public EventTest {
 protected:
  // The commands become common event 0, so their index in the vector is the line number seen in
  // shownLine and movedLine. prepare runs after loading and before the first command. The
  // assertion leaves this helper only; the calling test goes on after a failure.
  void Run(std::vector<Command> commands, const std::function<void()>& prepare = [] {}) {
    LoadCommonEvents({Event(std::move(commands))});
    prepare();
    ASSERT_EQ(RunCommon(0), 1);
  }
  static const ::Picture& At(int32_t number) {
    const ::Picture* p = FindPicture(number);
    EXPECT_NE(p, nullptr) << number;
    static const ::Picture none;
    return p ? *p : none;
  }
  // Erased and not yet shown pictures stay in the list, so their numbers are returned too.
  static std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (const ::Picture& p : LivePictures.pictures) numbers.push_back(p.number);
    return numbers;
  }
};

TEST_F(PictureCommandTest, AShapeShowTakesTheResolvedArguments) {
  Put(Normal(1), 0);
  // Add blend, centre anchor, relative, map-relative and tiled, zoom 150, angle from a variable.
  Run({Picture(ShowOp | ShapeSource | 1 << 8 | 1 << 12 | 1 << 16 | Scroll | EdgeRepeat,
               {{2, 5}, {10, 150}, {11, Normal(1)}, {13, 0x2000000}, {16, 200}, {17, 100}, {18, -3}},
               {"<SQUARE>FRAME"})});
  const ::Picture& p = At(5);
  EXPECT_EQ(p.shapeKind, 0);
  EXPECT_EQ(p.shapeFill, 0) << "FRAME outlines the square";
  EXPECT_EQ(std::make_pair(p.divX, p.divY), std::make_pair(4, 5)) << "the shape's width and height";
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(8.0, 9.0));
  EXPECT_EQ(std::make_pair(p.pattern, p.opacity), std::make_pair(6, 7));
  EXPECT_EQ(p.blend, 1);
  EXPECT_EQ(std::make_pair(p.framesLeft, p.moveFrames), std::make_pair(3, 3));
  EXPECT_EQ(std::make_pair(p.zoomX, p.zoomY), std::make_pair(150.0, 150.0));
  EXPECT_EQ(p.angle, 0);
  EXPECT_EQ(p.anchor, 1);
  EXPECT_EQ(p.mapRelative, 0) << "a tiled frame does not follow the map";
  EXPECT_EQ(p.tiledFrame, 1);
  // Argument 13 set to 0x2000000 takes the channels from arguments 16 to 18. 200 gives 254, 100
  // gives 0, and -3 is first clamped to 0, which gives -254.
  EXPECT_EQ((std::vector<int32_t>{p.colorR, p.colorG, p.colorB}), (std::vector<int32_t>{254, 0, -255 + 1}))
      << "colour channels clamped to 0..200";
  EXPECT_EQ(p.fromOpacity, 0) << "a fresh picture fades in";
  EXPECT_EQ(p.shownCommon, 0);
  EXPECT_EQ(p.shownLine, 0);
}

TEST_F(PictureCommandTest, RangesShortCommandsAndMissingArguments) {
  // Argument 15 is the other end of the range, so 10 and 3 show pictures 3 to 10. The second
  // command has 15 arguments, 0 to 14, and therefore no range end: it shows picture 20 alone. The
  // third stops at argument 15, before the channels at 16 to 18.
  Run({Picture(ShowOp | ShapeSource | Range, {{2, 10}, {15, 3}}, {"<LINE>"}),
       Picture(ShowOp | ShapeSource | Range, {{2, 20}}, {"<CIRCLE>"}, 15),
       // Too short for the colour arguments it asks for: they read as 0.
       Picture(ShowOp | ShapeSource, {{2, 30}, {13, 0x2000000}}, {"<LINE>"}, 16)});
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 20, 30})) << "a range given backwards, then one too short";
  EXPECT_EQ(At(20).colorR, 0) << "no colour word: neutral";
  EXPECT_EQ(At(30).colorR, -254);
}

TEST_F(PictureCommandTest, ZoomFormsAndMoveColours) {
  struct ZoomCase {
    int32_t form;
    double zoomX, zoomY;
  };
  // Argument 10 holds 150 and argument 19 holds 60. Form 0 uses 150 for both axes, 1 for the
  // height alone, 2 for the width alone, and 3 takes 150 and 60 separately. Forms 4 and 7 leave
  // both axes at 100.
  for (const ZoomCase& z : std::vector<ZoomCase>{{0, 150, 150}, {1, 100, 150}, {2, 150, 100}, {3, 150, 60}, {4, 100, 100}, {7, 100, 100}}) {
    // Each form starts with no pictures, so nothing from the previous form can satisfy the checks.
    LivePictures.pictures.clear();
    Run({Picture(ShowOp | ShapeSource | z.form << 20, {{2, 1}, {10, 150}, {19, 60}}, {"<SQUARE>"}),
         Picture(MoveOp | z.form << 20, {{2, 1}, {10, 150}, {19, 60}, {13, 0x2000000}, {16, Normal(1)}, {17, Normal(2)}, {18, 100}})},
        [&] {
          Put(Normal(1), 250);
          Put(Normal(2), -5);
        });
    const ::Picture& p = At(1);
    EXPECT_EQ(p.zoomX, z.zoomX) << z.form;
    EXPECT_EQ(p.zoomY, z.zoomY) << z.form;
    // The show left the colour neutral, so these values come from the move: the variables hold 250
    // and -5, clamped to 200 and 0.
    EXPECT_EQ((std::vector<int32_t>{p.colorR, p.colorG, p.colorB}), (std::vector<int32_t>{254, -254, 0})) << z.form;
    EXPECT_EQ(p.movedCommon, 0);
    EXPECT_EQ(p.movedLine, 1);
  }
}

TEST_F(PictureCommandTest, MoveEraseAndDelayResetActOnExistingPicturesOnly) {
  // The move covers 0 to 9 while only 2, 3 and 4 exist. Argument 3 of an erase is its frame count:
  // picture 3 fades over 20 frames, picture 4 has 0. Picture 7 is shown with a delay of 5 in
  // argument 14, and the reset follows in the same frame, before the delay can pass.
  Run({Picture(ShowOp | ShapeSource | Range, {{2, 2}, {15, 4}}, {"<SQUARE>"}), Picture(MoveOp | Range, {{2, 0}, {15, 9}}),
       Command({150, EraseOp, 3, 20, 0}), Command({150, EraseOp | Range, 4, 0, 0, 0, 100}),
       Picture(ShowOp | ShapeSource, {{2, 7}, {14, 5}}, {"<SQUARE>"}), Command({150, DelayResetOp, 7})});
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{2, 3, 4, 7})) << "moves and erases add no picture";
  EXPECT_EQ(At(2).movedLine, 1);
  EXPECT_EQ(At(3).movedLine, 1);
  EXPECT_TRUE(At(3).fadingOut);
  EXPECT_EQ(At(3).framesLeft, 20);
  EXPECT_TRUE(At(4).erased) << "an erase without frames hides at once";
  EXPECT_TRUE(At(7).delayedCommands.empty()) << "the delayed show was reset before it ran";
  EXPECT_TRUE(At(7).notShown);
}

TEST_F(PictureCommandTest, SourcesByKind) {
  // The source number picks where the content comes from: 1 is a file named by a string variable,
  // 2 a text, 3 a shape keyword in the command, 4 a shape keyword in a string variable. Argument
  // 12 names the variable.
  Run({Picture(ShowOp | 1 << 4, {{2, 1}, {12, Text(2)}}), Picture(ShowOp | 4 << 4, {{2, 2}, {12, Text(3)}}),
       Picture(ShowOp | 2 << 4, {{2, 4}}, {"text"}), Picture(ShowOp | 5 << 4, {{2, 5}}, {"none"}),
       Picture(ShowOp | ShapeSource | Extended, {{2, 6}}, {"<TRI-UP>"})},
      [] {
        LiveVariableStore().WriteStringVariable(Text(2), nullptr, "two\nlines");
        LiveVariableStore().WriteStringVariable(Text(3), nullptr, "<GRADX-900-009>");
      });
  // The file named by a string variable has its line feeds written as "\n"; it is missing.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0][1].find("two\\nlines"), std::string::npos) << errors[0][1];
  EXPECT_TRUE(At(1).erased);
  EXPECT_EQ(At(2).shapeKind, 4) << "a shape keyword from a string variable";
  // The two digit groups are joined into one number: 900 * 1000 + 9.
  EXPECT_EQ(At(2).shapeParam, 900009);
  EXPECT_TRUE(At(4).isString);
  EXPECT_EQ(At(4).text.sourceText, "text");
  // Looked up directly, because At would report the absence expected here as a failure.
  EXPECT_EQ(FindPicture(5), nullptr) << "source kinds above 4 show nothing";
  EXPECT_EQ(At(6).shapeKind, 3) << "a shape ignores the extended flag";
  EXPECT_EQ(At(6).shapeParam, 4);
  EXPECT_FALSE(At(6).fourCorner);
}

// A show takes the nearest-filter setting and the string pictures' typing speed that the game last
// wrote as system variables 123 and 11; a later write changes the pictures shown after it.
TEST_F(PictureCommandTest, ShowsTakeTheNearestFilterAndStringSpeedTheGameWrote) {
  constexpr int32_t StringSource = 2 << 4;
  Run({Set(9000123, 1), Set(9000011, 45), Picture(ShowOp | ShapeSource, {{2, 1}}, {"<SQUARE>"}),
       Picture(ShowOp | StringSource, {{2, 2}}, {"text"}), Set(9000123, 0), Set(9000011, 90),
       Picture(ShowOp | ShapeSource, {{2, 3}}, {"<SQUARE>"}), Picture(ShowOp | StringSource, {{2, 4}}, {"text"})});
  // All checks come after the last write, so pictures 1 and 2 still holding 1 and 45 shows that a
  // show keeps its values when the settings change later.
  EXPECT_EQ(At(1).nearestFilter, 1);
  EXPECT_EQ(At(2).nearestFilter, 1);
  EXPECT_EQ(At(2).text.nearestAfterImages, 1);
  EXPECT_EQ(At(2).text.typingSpeed, 45.0);
  EXPECT_EQ(At(3).nearestFilter, 0);
  EXPECT_EQ(At(4).nearestFilter, 0);
  EXPECT_EQ(At(4).text.typingSpeed, 90.0);
}

TEST_F(PictureCommandTest, PictureWatchLinesForWatchedNumbersInRange) {
  InterfaceLanguage = 1;
  // The first number of each pair is the picture watched. Of the range 3 to 10 only 5 matches, and
  // of the reset's 20 to 30 only 20, which gets its line although no picture 20 was shown here.
  PictureWatchList = {{5, 1}, {20, 1}};
  Run({Picture(ShowOp | ShapeSource | Range, {{2, 3}, {15, 10}, {14, 2}}, {"<SQUARE>"})});
  EXPECT_EQ(DebugLogText, "") << "the debug window is closed";
  DebugLogWindowIsOpen = [] { return true; };
  Run({Picture(ShowOp | ShapeSource | Range, {{2, 3}, {15, 10}, {14, 2}}, {"<SQUARE>"}),
       Command({150, DelayResetOp | Range, 20, 30})});
  EXPECT_EQ(DebugLogText,
            "# PictureWatch=> 5 <New(D2)>\r\n     -->[Common0/0line]\r\n"
            "# PictureWatch=> 20 <Reset Delay>\r\n     -->[Common0/1line]\r\n");
  EXPECT_EQ(DebugLogChanged, 1);
  // An operation past the delay reset does nothing but still leaves a line without a kind word.
  DebugLogText.clear();
  Run({Command({150, 5, 20})});
  EXPECT_EQ(DebugLogText, "# PictureWatch=> 20 <>\r\n     -->[Common0/0line]\r\n");
}

}  // namespace
}  // namespace ev
