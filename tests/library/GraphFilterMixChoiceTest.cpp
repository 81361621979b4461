// Which shader the RGBA mix of both Direct3D back ends takes for four channel selectors, whether it
// swaps source and blend graph for the pass, and the selectors its constants then carry.
#include <gtest/gtest.h>

#include "VdGraphFilterHardware.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using Kind = FilterRgbaMixChoice::Kind;

struct ChoiceCase {
  const char* name;
  int selectors[4];
  int pma;
  Kind kind;
  bool swap;
  int after[4];
  int slot;  // the prebuilt index or the named shader's cache slot; unchecked for the generic one
};

const ChoiceCase kChoices[] = {
    {"all source channels", {2, 1, 0, 3}, 0, FilterRgbaMixChoice::kPrebuilt, false, {2, 1, 0, 3}, 294},
    {"all source channels premultiplied", {2, 1, 0, 3}, 1, FilterRgbaMixChoice::kPrebuilt, false, {2, 1, 0, 3}, 295},
    {"all blend channels", {4, 5, 6, 7}, 0, FilterRgbaMixChoice::kPrebuilt, true, {0, 1, 2, 3}, 54},
    {"source colour, blend alpha", {0, 1, 2, 7}, 0, FilterRgbaMixChoice::kNamed, false, {0, 1, 2, 7},
     kFilterSlotMixSource + 6},
    {"blend colour, source alpha", {4, 5, 6, 1}, 0, FilterRgbaMixChoice::kNamed, true, {0, 1, 2, 5},
     kFilterSlotMixSource + 2},
    {"one blend channel, source alpha", {5, 5, 5, 0}, 0, FilterRgbaMixChoice::kNamed, true, {1, 1, 1, 4},
     kFilterSlotMixEqual + 8},
    {"one source channel, blend alpha, premultiplied", {0, 0, 0, 5}, 1, FilterRgbaMixChoice::kNamed, false,
     {0, 0, 0, 5}, kFilterSlotMixEqual + 3},
    {"alpha as colour", {3, 3, 3, 7}, 0, FilterRgbaMixChoice::kGeneric, false, {3, 3, 3, 7}, 0},
    {"a selector only the generic shader reads", {9, 0, 0, 0}, 0, FilterRgbaMixChoice::kGeneric, false, {9, 0, 0, 0},
     0},
    {"mixed images", {6, 0, 4, 2}, 0, FilterRgbaMixChoice::kGeneric, false, {6, 0, 4, 2}, 0},
    // One channel in all three colours with an alpha of the same image is a prebuilt choice.
    {"one source channel, source alpha", {0, 0, 0, 1}, 0, FilterRgbaMixChoice::kPrebuilt, false, {0, 0, 0, 1}, 2},
    {"one blend channel, blend alpha", {5, 5, 5, 6}, 0, FilterRgbaMixChoice::kPrebuilt, true, {1, 1, 1, 2}, 172},
};

TEST(GraphFilterMixChoice, SelectorsChooseTheShaderTheSwapAndTheConstants) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.name);
    const FilterRgbaMixChoice got =
        FilterRgbaMixChoose(c.selectors[0], c.selectors[1], c.selectors[2], c.selectors[3], c.pma);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.swap, c.swap);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.selectors[i], c.after[i]) << "selector " << i;
    if (c.kind != FilterRgbaMixChoice::kGeneric) EXPECT_EQ(got.slot, c.slot);
    // A named shader's alpha always comes from the other image: its letter is alpha - 4.
    if (got.kind == FilterRgbaMixChoice::kNamed) {
      EXPECT_GE(got.selectors[3], 4);
      EXPECT_LE(got.selectors[3], 7);
    }
  }
}

}  // namespace
