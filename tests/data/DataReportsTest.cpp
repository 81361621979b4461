#include <gtest/gtest.h>

#include "DataTestSupport.h"

namespace VD_UNITY_ID {

// The report before the program ends is the error window's first line and nothing else: the
// window applies its own gate (start-up, a title reset, a pending rebuild), and no message box
// takes over while it is closed.
TEST_F(DataReportTest, FinalReportGoesToTheErrorWindowOnly) {
  for (const bool windowShows : {false, true}) {
    SetDataErrorWindowReady([windowShows] { return windowShows; });
    ShowDataFinalReport("damaged");
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(errors, (std::vector<std::vector<std::string>>(2, {"damaged", "", ""})));

  // Without an error window the report has nowhere to go.
  SetDataErrorWindow(nullptr);
  ShowDataFinalReport("dropped");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(errors.size(), 2u);
  SetDataErrorWindowReady(nullptr);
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
