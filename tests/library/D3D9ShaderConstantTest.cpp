// The Direct3D 9 shader-constant manager: range lists, providers across use areas and what
// reaches the device, recorded through the send seam.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VdD3D9ShaderConstant.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// One send as the hook receives it. For a run of several registers just the start, the length and
// the first float are kept, so the values of the later registers take no part in a comparison.
struct Sent {
  int kind, first, count;
  float x;  // first component of the first register
  bool operator==(const Sent& o) const { return kind == o.kind && first == o.first && count == o.count && x == o.x; }
};
std::vector<Sent> Log;
void Record(int kind, int first, const void* values, int count) {
  Log.push_back({kind, first, count, *static_cast<const float*>(values)});
}

class D3D9Constants : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<D3D9ShaderConstantManager>();
    Graphics_D3D9_ShaderConstant_Reset(manager_.get());
    Graphics_D3D9_ShaderConstant_SendHookForTesting = Record;
    Log.clear();
  }
  // The hook is a global pointer, so it is cleared here; otherwise it would stay installed for
  // whatever runs next in the process.
  void TearDown() override { Graphics_D3D9_ShaderConstant_SendHookForTesting = nullptr; }
  // Sets one register of kind 0. The value goes into its first component, the one Record keeps, so
  // each send can be told by its number.
  void SetFloat(int area, int reg, float value, int track = 1) {
    const float v[4] = {value, 0, 0, 0};
    Graphics_D3D9_ShaderConstant_Set(manager_.get(), 0, area, reg, v, 1, track);
  }
  std::unique_ptr<D3D9ShaderConstantManager> manager_;
};

std::vector<std::pair<int, int>> Ranges(const D3D9ConstRangeList& list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.ranges[i].start, list.ranges[i].end);
  return out;
}

TEST(D3D9ConstantRanges, AddingMergesTouchingRangesAndRemovingCutsThemApart) {
  using R = std::vector<std::pair<int, int>>;
  // The steps build on one another in a single list, so their order matters. Ranges are half-open:
  // adding 4 registers at 8 to {4, 8} touches it and gives {4, 12}, and removing register 6 leaves
  // {4, 6} and {7, 12}. Adding 16 at 5 spans 5 to 21, which bridges three ranges into {4, 22}. A
  // count of 0 changes nothing.
  struct Step {
    int add, first, count;
    R after;
  } steps[] = {
      {1, 4, 4, {{4, 8}}},
      {1, 8, 4, {{4, 12}}},
      {0, 6, 1, {{4, 6}, {7, 12}}},
      {1, 20, 2, {{4, 6}, {7, 12}, {20, 22}}},
      {1, 0, 2, {{0, 2}, {4, 6}, {7, 12}, {20, 22}}},
      {1, 5, 16, {{0, 2}, {4, 22}}},
      {0, 0, 5, {{5, 22}}},
      {0, 10, 20, {{5, 10}}},
      {1, 3, 0, {{5, 10}}},
  };
  auto list = std::make_unique<D3D9ConstRangeList>();
  for (const Step& s : steps) {
    Graphics_D3D9_ShaderConstant_UpdateRanges(list.get(), s.add, s.first, s.count);
    EXPECT_EQ(Ranges(*list), s.after) << s.add << " " << s.first << " " << s.count;
  }
}

TEST(D3D9ConstantRanges, AFullListWidensANeighbourInsteadOfOverflowing) {
  auto list = std::make_unique<D3D9ConstRangeList>();
  // Single registers 0, 4, 8 and so on leave gaps of three, so no two merge and every slot is
  // used.
  for (int i = 0; i < kD3D9ConstMaxRanges; ++i) Graphics_D3D9_ShaderConstant_UpdateRanges(list.get(), 1, i * 4, 1);
  ASSERT_EQ(list->count, kD3D9ConstMaxRanges);
  // Register 2 touches neither {0, 1} nor {4, 5}, so it would need a slot of its own.
  Graphics_D3D9_ShaderConstant_UpdateRanges(list.get(), 1, 2, 1);
  EXPECT_LE(list->count, kD3D9ConstMaxRanges);
  bool covered = false;
  for (int i = 0; i < list->count; ++i) covered |= list->ranges[i].start <= 2 && list->ranges[i].end >= 3;
  EXPECT_TRUE(covered);
  // Ranges may touch after the widening but must stay ordered and must not overlap.
  for (int i = 1; i < list->count; ++i) EXPECT_LT(list->ranges[i - 1].end, list->ranges[i].start + 1);
}

TEST_F(D3D9Constants, AnInactiveAreaStoresUntilItIsSelected) {
  // The second argument is a bit mask: 1 selects area 0 alone, 3 selects areas 0 and 1.
  ASSERT_EQ(Graphics_D3D9_ShaderConstant_SelectAreas(manager_.get(), 1), 0);
  SetFloat(0, 5, 1.0f);
  EXPECT_EQ(Log, (std::vector<Sent>{{0, 5, 1, 1.0f}}));
  SetFloat(1, 5, 2.0f);
  SetFloat(1, 6, 3.0f);
  EXPECT_EQ(Log.size(), 1u) << "area 1 is not active";
  Graphics_D3D9_ShaderConstant_SelectAreas(manager_.get(), 3);
  EXPECT_EQ(Log.back(), (Sent{0, 5, 2, 2.0f})) << "one run for registers 5 and 6";
  // Area 0 is shadowed by area 1 for register 5: nothing changes on the device.
  const size_t before = Log.size();
  SetFloat(0, 5, 4.0f);
  // The write still causes one send, but it carries the 2.0 of area 1, the higher active area.
  EXPECT_EQ(Log.size(), before + 1);
  EXPECT_EQ(Log.back().x, 2.0f);
  // Withdrawing area 1 hands register 5 back to area 0; register 6 has no provider below.
  Graphics_D3D9_ShaderConstant_Unset(manager_.get(), 0, 1, 5, 2);
  // The run still spans both registers, and its first value is the 4.0 that area 0 stored while
  // shadowed.
  EXPECT_EQ(Log.back(), (Sent{0, 5, 2, 4.0f}));
  EXPECT_EQ(manager_->provider[0][5], 0);
  EXPECT_EQ(manager_->provider[0][6], kD3D9NoProvider);
}

// A reset empties the manager: no area stays active, so a value set afterwards is only stored
// until an area is selected again.
TEST_F(D3D9Constants, AResetLeavesNoAreaActive) {
  ASSERT_EQ(Graphics_D3D9_ShaderConstant_SelectAreas(manager_.get(), 1), 0);
  SetFloat(0, 5, 1.0f);
  ASSERT_EQ(Log.size(), 1u);
  Graphics_D3D9_ShaderConstant_Reset(manager_.get());
  SetFloat(0, 5, 2.0f);
  EXPECT_EQ(Log.size(), 1u) << "nothing is active after the reset";
  EXPECT_EQ(manager_->provider[0][5], kD3D9NoProvider);
  Graphics_D3D9_ShaderConstant_SelectAreas(manager_.get(), 1);
  // The 2.0 set while no area was active was kept, and selecting area 0 sends it.
  EXPECT_EQ(Log.back(), (Sent{0, 5, 1, 2.0f}));
}

TEST_F(D3D9Constants, WithoutADeviceSelectingAreasFails) {
  // With neither hook nor device there is nowhere to send, which the selection reports as -1.
  Graphics_D3D9_ShaderConstant_SendHookForTesting = nullptr;
  EXPECT_EQ(Graphics_D3D9_ShaderConstant_SelectAreas(manager_.get(), 1), -1);
}

}  // namespace
