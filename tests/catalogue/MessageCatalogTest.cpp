#include <gtest/gtest.h>

#include <string>

#include "game/catalogue/MessageCatalog.h"

namespace {

class MessageCatalogTest : public ::testing::Test {
 protected:
  void TearDown() override { InterfaceLanguage = 1; }
};

TEST_F(MessageCatalogTest, AnswersInTheInterfaceLanguage) {
  InterfaceLanguage = 0;
  EXPECT_STREQ(MessageCatalog(L"エラー"), "エラー");
  EXPECT_STREQ(MessageCatalogWide(L"ｺﾓﾝ%d/"), L"ｺﾓﾝ%d/");
  InterfaceLanguage = 1;
  EXPECT_STREQ(MessageCatalog(L"ｺﾓﾝ%d/"), "Common%d/");
  EXPECT_STREQ(MessageCatalogWide(L"ｺﾓﾝ%d/"), L"Common%d/");
  InterfaceLanguage = 2;
  EXPECT_STREQ(MessageCatalog(L"エラー"), "<ERROR STRING>");
}

TEST_F(MessageCatalogTest, MissingKeysAnswerTheErrorTextWithoutUsingASlot) {
  EXPECT_STREQ(MessageCatalog(L"no such row"), "<ERROR STRING>");
  EXPECT_STREQ(MessageCatalogWide(L"エラー "), L"<ERROR STRING>") << "keys match exactly";
}

TEST_F(MessageCatalogTest, ResultsSurviveTwentyNineLaterLookups) {
  const char* first = MessageCatalog(L"エラー");
  const char* again = MessageCatalog(L"エラー");
  EXPECT_NE(first, again);
  EXPECT_STREQ(first, again);
  for (int i = 0; i < 28; ++i) {
    MessageCatalog(L"書き込みエラー");
    MessageCatalog(L"no such row");
  }
  EXPECT_STREQ(first, "Error") << "29 lookups after it";
  MessageCatalog(L"書き込みエラー");
  EXPECT_STREQ(first, "Write Error") << "the 30th reuses its slot";
}

}  // namespace
