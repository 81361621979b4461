/*
 * Steps pictures through UpdateAllPictures and checks what each update changes: when an erased
 * picture leaves the list, how a shake swings and which pattern an animation shows. A case shows a
 * shape or a small strip image through the shared fixture, starts an erase, a move or an effect,
 * and then reads the state, the drawn position or the list. Updates can remove records, so the
 * loops that update look the picture up by number each time round.
 */
#include "PictureTestSupport.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureUpdateTest = PictureTest;

TEST_F(PictureUpdateTest, AnEraseWithThirtyFadeFramesLeavesInTheThirtiethUpdate) {
  Picture& p = ShowShape(1, "<SQUARE>", {.divX = 10, .divY = 10});
  ErasePicture(p, 30, 0, PictureKeepColour);
  // One above the highest opacity, 255, so the first drawn value passes the strict comparison too.
  int32_t last = 256;
  for (int update = 1; update < 30; ++update) {
    UpdateAllPictures();
    Picture* shown = FindPicture(1);
    ASSERT_NE(shown, nullptr) << update;
    EXPECT_EQ(GetPictureState(*shown, 9), 1) << update;
    DrawPicture(*shown, 1);
    EXPECT_LT(shown->lastDrawOpacity, last) << "falling opacity";
    last = shown->lastDrawOpacity;
    ErasePicture(*shown, 100, 0, PictureKeepColour);  // a second erase while fading changes nothing
  }
  UpdateAllPictures();
  EXPECT_EQ(FindPicture(1), nullptr);
}

TEST_F(PictureUpdateTest, AnImmediateEraseHidesAtOnceAndLeavesInThatFramesUpdate) {
  Picture& p = ShowShape(1, "<SQUARE>", {});
  ErasePicture(p, 0, 0, PictureKeepColour);
  EXPECT_EQ(GetPictureState(p, 9), 0);
  UpdateAllPictures();
  EXPECT_EQ(FindPicture(1), nullptr);
}

TEST_F(PictureUpdateTest, ErasedNeighboursLeaveTogetherAndTheNextIsUpdatedOnce) {
  for (int32_t n = 1; n <= 6; ++n) ShowShape(n, "<SQUARE>", {});
  // 2 and 3 are neighbours and 5 stands alone: when a record goes, the next one moves into its
  // place and must be neither skipped nor updated twice.
  for (int32_t n : {2, 3, 5}) ErasePicture(*FindPicture(n), 0, 0, PictureKeepColour);
  // A queued move counts the updates of picture 4; a queued erase keeps picture 6 in the list.
  MovePicture(*FindPicture(4), 0, 0, PictureKeep, PictureKeep, PictureKeepBlend, 0, PictureKeep, PictureKeep,
              PictureKeep, PictureKeepColour, 10, 0);
  ErasePicture(*FindPicture(6), 0, 0, PictureKeepColour);
  ErasePicture(*FindPicture(6), 0, 3, PictureKeepColour);
  UpdateAllPictures();
  std::vector<int32_t> numbers;
  for (const Picture& p : LivePictures.pictures) numbers.push_back(p.number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 4, 6})) << "an erased picture with queued commands stays";
  // The delay of 10 has lost exactly one; 8 would mean that picture 4 was updated twice.
  EXPECT_EQ(FindPicture(4)->delayedCommands[0][0], 9);
}

TEST_F(PictureUpdateTest, ShakesSwingOutAndBackInAlternatingDirections) {
  Picture& p = ShowShape(1, "<SQUARE>", {.divX = 10, .divY = 10, .x = 100});
  ApplyPictureEffect(p, 3, 10, 0, 3, 10);
  std::vector<int> signs;
  for (int update = 1; update <= 65; ++update) {
    UpdateAllPictures();
    Picture& shown = *FindPicture(1);
    DrawPicture(shown, 0);
    const int offset = static_cast<int>(shown.drawnLeft) - 100;
    const int sign = offset > 0 ? 1 : offset < 0 ? -1 : 0;
    // Still frames and repeats of the last direction are left out, so each swing adds one entry.
    if (sign != 0 && (signs.empty() || signs.back() != sign)) signs.push_back(sign);
    if (update >= 60) {
      EXPECT_EQ(offset, 0) << "three swings of 20 updates, then still";
    }
    EXPECT_LE(std::abs(offset), 10);
  }
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1}));
  ApplyPictureEffect(p, 3, 10, 0, 100000, 1);
  Updates(1000);
  EXPECT_GT(FindPicture(1)->shakeSwings, 0) << "100,000 swings never end";
}

TEST_F(PictureUpdateTest, PatternAnimations) {
  WriteBmp(folder + "/cells.bmp", 40, 10, [](int x, int) { return static_cast<uint32_t>(x / 10 * 0x101010); });
  struct Case {
    int32_t type, first, last;
    std::vector<int32_t> patterns;  // shown after each update
  };
  const Case cases[] = {
      {8, 1, 4, {1, 2, 2, 3, 3, 4, 4, 4, 4}},  // once: stops on the last
      {9, 1, 3, {1, 2, 2, 3, 3, 1, 1, 2, 2}},  // loop
      {10, 1, 3, {1, 2, 2, 3, 3, 2, 2, 1, 1}},  // forward and back
  };
  for (const Case& c : cases) {
    PictureList_Clear(LivePictures, false);
    Picture& p = ShowFile(1, "cells.bmp", {.divX = 4});
    // At an interval of 2 the first change comes in the second update, and each later pattern
    // stays for two updates.
    ApplyPictureEffect(p, c.type, c.first, c.last, 0, 2);
    std::vector<int32_t> shown;
    for (size_t k = 0; k < c.patterns.size(); ++k) {
      UpdateAllPictures();
      const Picture& q = *FindPicture(1);
      // Once an animation has stopped, its interval is no longer above 0 and the picture's own
      // pattern counts.
      shown.push_back(q.animInterval > 0 ? q.animPattern : q.pattern);
    }
    EXPECT_EQ(shown, c.patterns) << c.type;
  }
}

}  // namespace
}  // namespace pictest
