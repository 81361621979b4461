/*
 * Checks the position lookup and the range shows of the live picture list, which is kept sorted by
 * number. The lookup is compared with a plain binary search while pictures are inserted and erased
 * at random, then with fixed answers on an empty and a three-picture list. The tests work on the
 * shared LivePictures, so one that needs an empty list half way clears it first.
 */
#include <algorithm>
#include <random>

#include "PictureTestSupport.h"

namespace pictest {
namespace VD_UNITY_ID {

using PictureListTest = PictureTest;

int32_t LowerBound(int32_t number) {
  const auto& list = LivePictures.pictures;
  return static_cast<int32_t>(std::lower_bound(list.begin(), list.end(), number,
                                               [](const Picture& p, int32_t n) { return p.number < n; }) -
                              list.begin());
}

TEST_F(PictureListTest, FindAgreesWithALowerBoundAfterRandomInsertsAndErases) {
  // The fixed seed repeats the same steps in each run, so a failing step can be reached again.
  std::mt19937 random(26);
  for (int step = 0; step < 300; ++step) {
    const int32_t n = static_cast<int32_t>(random() % 400) - 200;
    if (random() % 3 != 0 || LivePictures.pictures.empty()) {
      // Inserted as the show commands insert: the index is only rebuilt after the range.
      if (!FindPicture(n)) PictureList_InsertAt(LivePictures, PictureList_Find(n), n);
      // About three times in four the index stays as it was, so the probes below also search with
      // an index older than the list.
      if (random() % 4 == 0) PictureList_Reindex(LivePictures);
    } else {
      // Erased pictures leave at the next update, which rebuilds the index.
      const size_t count = 1 + random() % 3;
      // The same record can be drawn twice, so count is the most that leave, not the exact number.
      for (size_t k = 0; k < count; ++k)
        LivePictures.pictures[random() % LivePictures.pictures.size()].erased = 1;
      UpdateAllPictures();
    }
    // Numbers lie in -200..199, so the probes also fall below the first and above the last
    // picture.
    for (int32_t probe = -205; probe <= 205; probe += 3) ASSERT_EQ(PictureList_Find(probe), LowerBound(probe)) << step << " " << probe;
    ASSERT_TRUE(std::is_sorted(LivePictures.pictures.begin(), LivePictures.pictures.end(),
                               [](const Picture& a, const Picture& b) { return a.number < b.number; }));
  }
}

TEST_F(PictureListTest, FindOnSmallListsAndTheIndexSlots) {
  EXPECT_EQ(PictureList_Find(7), 0) << "an empty list";
  for (int32_t n : {10, 20, 30}) Add(n);
  // A missing number answers the place where it would be inserted: 25 goes between 20 and 30, at
  // 2, and 31 past the end, at 3.
  const std::pair<int32_t, int32_t> cases[] = {{5, 0}, {20, 1}, {25, 2}, {31, 3}};
  for (const auto& [number, position] : cases) EXPECT_EQ(PictureList_Find(number), position) << number;
  PictureList_Clear(LivePictures, false);
  Add(42);
  for (size_t i = 0; i < 31; ++i) EXPECT_EQ(LivePictures.index[i], 42) << i;
  EXPECT_EQ(LivePictures.index[31], 0) << "the 32nd slot stays 0";
}

TEST_F(PictureListTest, AShowOverARangeKeepsExistingRecordsAndFillsTheGaps) {
  Picture& six = ShowShape(6, "<SQUARE>", {.x = 50});
  six.shakeX = 3;  // state only the existing record has
  ShowPictureCommand(7, 5, "<SQUARE>", 10, 10, 1, 2, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, 1);
  EXPECT_EQ(LivePictures.pictures.size(), 1u) << "a range whose last is below its first";
  ShowPictureCommand(5, 7, "<SQUARE>", 10, 10, 1, 2, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, 1);
  ASSERT_EQ(LivePictures.pictures.size(), 3u);
  EXPECT_EQ(FindPicture(6)->shakeX, 3);
  EXPECT_EQ(FindPicture(5)->x, 1);
  EXPECT_EQ(LivePictures.count, 3);
}

TEST_F(PictureListTest, ARangeOfMoreThanTenThousandWarnsAndStillShows) {
  ShowPictureCommand(0, 9999, "<LINE>", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, 1);
  EXPECT_TRUE(errors.empty());
  PictureList_Clear(LivePictures, false);
  // 0 to 10000 is 10001 numbers, one over the limit; 0 to 9999 above is exactly 10000.
  ShowPictureCommand(0, 10000, "<LINE>", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, PictureNeutralColour, 0, 0, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], "0 - 10000");
  EXPECT_EQ(LivePictures.pictures.size(), 10001u);
}

}  // namespace
}  // namespace pictest
