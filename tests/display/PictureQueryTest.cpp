#include "PictureTestSupport.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureQueryTest = PictureTest;

TEST_F(PictureQueryTest, PositionSizeAndZoomAnswers) {
  Picture& p = ShowShape(1, "<SQUARE>", {.divX = 50, .divY = 20, .x = 100, .zoomX = 200});
  MovePicture(p, 200, 0, PictureKeep, PictureKeep, PictureKeepBlend, 10, PictureKeep, PictureKeep, PictureKeep,
              PictureKeepColour, 0, 0);
  Updates(6);
  Picture& q = *FindPicture(1);
  struct Case {
    int32_t code, answer;
  };
  const Case cases[] = {{0, 160}, {2, 100}, {3, 20}, {4, 1}, {5, 255}, {7, 200}, {9, 1}, {10, -1},
                        {11, 200}, {12, 100}, {13, -1}, {23, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(GetPictureState(q, c.code), c.answer) << c.code;
  q.zoomX = q.fromZoomX = 100;
  q.zoomY = q.fromZoomY = 100;
  EXPECT_EQ(GetPictureState(q, 7), 100) << "the y zoom when the x zoom is 100";
  q.mapRelative = 1;
  TheMapObject.scrollX = 64;
  EXPECT_EQ(GetPictureState(q, 0), 160 - 16);
  // Half way from x zoom 50 to 100 the x zoom is 75, so that is the answer, not the y zoom.
  q.fromZoomX = 50, q.zoomY = q.fromZoomY = 300;
  q.framesLeft = 5, q.moveFrames = 10;
  EXPECT_EQ(GetPictureState(q, 7), 75);
  q.framesLeft = 0;
  EXPECT_EQ(GetPictureState(q, 7), 300);
  // Half way between opacities at the ends of the 32-bit range: the distance needs 33 bits.
  q.opacity = -2000000000, q.fromOpacity = 2000000000;
  q.framesLeft = 5;
  EXPECT_EQ(GetPictureState(q, 5), 0);
}

// A text shown in this frame has typed nothing yet; it is finished once its progress covers its
// bytes, less what one more frame of typing would add.
TEST_F(PictureQueryTest, AStringPictureNotYetDrawnHasNotFinishedTyping) {
  Picture& p = Add(1);
  SetupStringPicture(p, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, "abc");
  p.text.typingSpeed = 30;
  EXPECT_EQ(GetPictureState(p, 10), 0);
  p.text.typingProgress = 3;
  EXPECT_EQ(GetPictureState(p, 10), 1);
  // Between a new text's arrival and the draw that starts it, the text being typed is the old
  // one: half of ten bytes typed is not finished, however short the new text.
  p.text.text = "abcdefghij";
  p.text.typingProgress = 5;
  p.text.sourceText = "abc";
  EXPECT_EQ(GetPictureState(p, 10), 0);
}

TEST_F(PictureQueryTest, AnImageAnswersItsCellWidthWhateverItsZoom) {
  WriteBmp(folder + "/a.bmp", 64, 32, [](int, int) { return 0xFFFFFFu; });
  Picture& p = ShowFile(1, "a.bmp", {.divX = 2, .zoomX = 300});
  EXPECT_EQ(GetPictureState(p, 2), 32);
  EXPECT_EQ(GetPictureState(p, 3), 32);
}

TEST_F(PictureQueryTest, TheMouseOverATurnedPictureFollowsItsTurnedShape) {
  WriteBmp(folder + "/bar.bmp", 100, 20, [](int, int) { return 0xFFFFFFu; });
  // Centred at (200, 200), turned by 90 degrees: it covers x 190..210 and y 150..250.
  Picture& p = ShowFile(1, "bar.bmp", {.x = 200, .y = 200, .angle = 900, .anchor = 1});
  struct Case {
    int32_t x, y, over;
  };
  const Case cases[] = {{200, 200, 1}, {200, 240, 1}, {240, 200, 0}, {160, 195, 0}, {205, 160, 1}};
  for (const Case& c : cases) {
    ThePictureEnvironment.mouseX = c.x;
    ThePictureEnvironment.mouseY = c.y;
    EXPECT_EQ(GetPictureState(p, 8), c.over) << c.x << "," << c.y;
  }
  // Older game data tests the unturned box.
  GameBasicData.numbers[NumberVersion] = 229;
  ThePictureEnvironment.mouseX = 240;
  ThePictureEnvironment.mouseY = 200;
  EXPECT_EQ(GetPictureState(p, 8), 1);
  ErasePicture(p, 0, 0, PictureKeepColour);
  EXPECT_EQ(GetPictureState(p, 8), 0) << "an erased picture is never under the mouse";
}

TEST_F(PictureQueryTest, FourCornerAnswers) {
  WriteBmp(folder + "/a.bmp", 10, 10, [](int, int) { return 0xFFFFFFu; });
  Picture& p = Add(1);
  SetupPictureExtended(p, 1, 1, {0, 0, 100, 0, 0, 50, 100, 50}, 1, 255, 0, 0, PictureKeep, PictureKeep, PictureKeep,
                       0, PictureNeutralColour, 0, 0, "a.bmp");
  const std::pair<int32_t, int32_t> cases[] = {{0, 50}, {1, 25}, {13, 0}, {15, 100}, {18, 50}, {20, 50}};
  for (const auto& [code, answer] : cases) EXPECT_EQ(GetPictureState(p, code), answer) << code;
  ThePictureEnvironment.mouseX = 90;
  ThePictureEnvironment.mouseY = 10;
  EXPECT_EQ(GetPictureState(p, 8), 1);
  ThePictureEnvironment.mouseX = 120;
  EXPECT_EQ(GetPictureState(p, 8), 0);
}

// A mouse within a pixel of a corner has a vector whose truncated length is 0; the angle to a
// corner ahead of it is a straight one, so the point counts as inside.
TEST_F(PictureQueryTest, TheMouseNextToAFourCornerPicturesCornerIsOverIt) {
  WriteBmp(folder + "/a.bmp", 10, 10, [](int, int) { return 0xFFFFFFu; });
  Picture& p = Add(1);
  SetupPictureExtended(p, 1, 1, {10, 10, 110, 10, 10, 110, 110, 110}, 1, 255, 0, 0, PictureKeep, PictureKeep,
                       PictureKeep, 0, PictureNeutralColour, 0, 0, "a.bmp");
  for (size_t i = 0; i < 4; ++i) {
    p.cornerX[i] += 0.5, p.cornerY[i] += 0.5;
    p.fromCornerX[i] = p.cornerX[i], p.fromCornerY[i] = p.cornerY[i];
  }
  ThePictureEnvironment.mouseX = 11;
  ThePictureEnvironment.mouseY = 11;
  EXPECT_EQ(GetPictureState(p, 8), 1);
  ThePictureEnvironment.mouseX = 60;
  ThePictureEnvironment.mouseY = 60;
  EXPECT_EQ(GetPictureState(p, 8), 1);
}

}  // namespace
}  // namespace pictest
