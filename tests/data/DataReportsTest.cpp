#include <gtest/gtest.h>

#include "DataTestSupport.h"

namespace VD_UNITY_ID {

// The last words before the program ends must reach the player: the error window stays closed
// during start-up and the title reset, so the report then goes to a message box.
TEST_F(DataReportTest, FinalReportUsesTheErrorWindowOnlyWhenItShows) {
  ShowDataFinalReport("first");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].caption, Text(L"エラー"));
  EXPECT_TRUE(errors.empty());

  bool windowShows = false;
  SetDataErrorWindowReady([&windowShows] { return windowShows; });
  ShowDataFinalReport("second");
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(errors.empty());

  // A window that shows but cannot draw its text would leave the player before an empty box.
  windowShows = true;
  ShowDataFinalReport("third");
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(errors.empty());

  SetDataErrorWindowDrawsText([] { return true; });
  ShowDataFinalReport("fourth");
  EXPECT_EQ(boxes.size(), 3u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::vector<std::string>{"fourth", "", ""}));

  // Without an error window there is nothing to show it in.
  SetDataErrorWindow(nullptr);
  ShowDataFinalReport("fifth");
  EXPECT_EQ(boxes.size(), 4u);
  SetDataErrorWindowReady(nullptr);
  SetDataErrorWindowDrawsText(nullptr);
}

TEST_F(DataReportTest, LocationTextComesFromTheInterpreterOnceItIsThere) {
  EXPECT_EQ(DataErrorLocation(), "");
  SetDataErrorLocation([] { return std::string("line 4"); });
  EXPECT_EQ(DataErrorLocation(), "line 4");
  SetDataErrorLocation(nullptr);
  EXPECT_EQ(DataErrorLocation(), "");
}

}  // namespace

// The title line passes 64-bit values to its catalogue row, and the glyph-cache row's English text
// prints the character through "% s": both must come out whole through the game's formatter.
TEST(DataReportFormat, CatalogueRowsWith64BitAndBlankFlagConversionsFormatWhole) {
  const int saved = InterfaceLanguage;
  InterfaceLanguage = 1;
  EXPECT_EQ(FormatDataMessage(MessageCatalog(L"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
                              60, static_cast<long long>(4294967296LL), static_cast<long long>(7), "||", 59, 10, 20,
                              3, 1, 2, "NoSkip"),
            "FPS[Screen60=4294967296.7ms<||>/Inner59]MouseX10 Y20/Sprite3 [(1.2k)Ev time]=NoSkip");
  EXPECT_EQ(FormatDataMessage(MessageCatalog(L"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                              "\xE6\xBC\xA2", 16),
            "The next character could not be cached => Character [\xE6\xBC\xA2] font size 16");
  InterfaceLanguage = saved;
}
