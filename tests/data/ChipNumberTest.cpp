/*
 * Checks which chip numbers ConvertChipNumber maps and which it reports.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "game/data/ChipNumber.h"

namespace VD_UNITY_ID {

TEST_F(DataReportTest, ChipNumbersMapToTheMapsChipIndex) {
  // From 8 on, 24 is added: 100 gives 124. From -11 to -34 the index is -number - 3: -20 gives 17.
  const std::pair<int32_t, int32_t> good[] = {{0, 0}, {7, 7}, {8, 32}, {100, 124}, {-11, 8}, {-34, 31}, {-20, 17}};
  for (auto [number, index] : good) EXPECT_EQ(ConvertChipNumber(number), index) << number;
  EXPECT_TRUE(errors.empty());
  for (int32_t bad : {-1, -10, -35, -1000}) {
    errors.clear();
    EXPECT_EQ(ConvertChipNumber(bad), 0) << bad;
    ASSERT_EQ(errors.size(), 1u) << bad;
    EXPECT_EQ(errors[0][0], Text(L"チップ番号変換に失敗しました、開発者に連絡してください"));
    EXPECT_EQ(errors[0][1], FormatDataMessage(Text(L"変換しようとしたチップ番号 [%d]"), bad));
  }
}

}  // namespace
