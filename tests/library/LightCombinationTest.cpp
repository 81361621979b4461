// Light-combination numbers: the non-increasing sequences of light kinds (and of light classes)
// counted in lexicographic order, and their reverse lists.
#include <gtest/gtest.h>

#include "VdGraphicsLightCombination.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks hand-worked rows against the lookup functions first, then walks the tables from number to
// slots and back. Slots must not increase from left to right; a row that rises anywhere, or holds
// a kind outside 0 to 3, has to give -1. The tables come from one shared accessor and are only
// read, so the tests can run in any order.
TEST(LightCombination, SixSlotSequencesAreNumberedInLexicographicOrder) {
  struct Case {
    int kinds[6];
    int number;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0},  {{1, 0, 0, 0, 0, 0}, 1},  {{1, 1, 0, 0, 0, 0}, 2},
      {{1, 1, 1, 1, 1, 1}, 6},  {{2, 0, 0, 0, 0, 0}, 7},  {{2, 2, 2, 2, 2, 2}, 27},
      {{3, 0, 0, 0, 0, 0}, 28}, {{3, 2, 1, 0, 0, 0}, 35}, {{3, 3, 3, 3, 3, 3}, 83},
      {{0, 1, 0, 0, 0, 0}, -1}, {{3, 3, 0, 0, 0, 1}, -1}, {{4, 0, 0, 0, 0, 0}, -1},
      {{-1, 0, 0, 0, 0, 0}, -1},
  };
  // Counting up to 35: {3, 0, ...} is 28, the five rows starting 3, 1 take 29 to 33, {3, 2, 0,
  // ...} is 34, then {3, 2, 1, ...}.
  for (const Case& c : cases) {
    EXPECT_EQ(Graphics_LightCombinationL6(c.kinds), c.number)
        << c.kinds[0] << c.kinds[1] << c.kinds[2] << c.kinds[3] << c.kinds[4] << c.kinds[5];
  }
}

TEST(LightCombination, ThreeSlotKindsAndClassesAreNumberedInLexicographicOrder) {
  struct Case {
    int kinds[3];
    int number, classNumber;
  } cases[] = {
      // Classes: 0 off, 1 point or spot, 2 directional.
      {{0, 0, 0}, 0, 0},  {{1, 0, 0}, 1, 1},  {{1, 1, 0}, 2, 2},  {{1, 1, 1}, 3, 3},   {{2, 0, 0}, 4, 1},
      {{2, 2, 1}, 8, 3},  {{3, 0, 0}, 10, 4}, {{3, 2, 0}, 13, 5}, {{3, 2, 2}, 15, 6},  {{3, 3, 0}, 16, 7},
      {{3, 3, 2}, 18, 8}, {{3, 3, 3}, 19, 9}, {{0, 0, 1}, -1, -1}, {{2, 3, 0}, -1, -1},
  };
  // Kinds 1 and 2 share class 1, so {3, 2, 0} is kind number 13 but class sequence {2, 1, 0},
  // number 5.
  for (const Case& c : cases) {
    EXPECT_EQ(Graphics_LightCombinationL3(c.kinds), c.number) << c.kinds[0] << c.kinds[1] << c.kinds[2];
    EXPECT_EQ(Graphics_LightCombinationC3(c.kinds), c.classNumber) << c.kinds[0] << c.kinds[1] << c.kinds[2];
  }
}

// Every number's kinds, read back through the lookup, give the number again; and every table
// holds exactly as many numbers as there are sequences.
TEST(LightCombination, TheReverseListsGiveEachNumberBack) {
  const LightCombinationTables& t = Graphics_LightCombinationTables();
  for (int n = 0; n < kLightCombinations6; ++n) {
    const uint8_t* k = t.sixKinds[n];
    const int kinds[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    EXPECT_EQ(Graphics_LightCombinationL6(kinds), n);
  }
  for (int n = 0; n < kLightCombinations3; ++n) {
    const uint8_t* k = t.threeKinds[n];
    const int kinds[3] = {k[0], k[1], k[2]};
    EXPECT_EQ(Graphics_LightCombinationL3(kinds), n);
  }
  for (int n = 0; n < kLightClassCombinations3; ++n) {
    const uint8_t* c = t.classKinds[n];
    // Indexed directly because the class lookup takes kinds, not classes. The index is base 3: {2,
    // 1, 0} is 21.
    EXPECT_EQ(t.classes[c[0] * 9 + c[1] * 3 + c[2]], n);
  }
  // A negative entry marks a slot sequence without a number.
  auto count = [](const int8_t* table, int size) {
    int numbered = 0;
    for (int i = 0; i < size; ++i) numbered += table[i] >= 0 ? 1 : 0;
    return numbered;
  };
  // The sizes are every possible index: 4^6, 4^3 and 3^3. With the round trips above, an exact
  // count rules out a number given twice.
  EXPECT_EQ(count(t.six, 4096), kLightCombinations6);
  EXPECT_EQ(count(t.three, 64), kLightCombinations3);
  EXPECT_EQ(count(t.classes, 27), kLightClassCombinations3);
}

}  // namespace
