#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/catalogue/MessageCatalog.h"

namespace VD_UNITY_ID {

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

// The download worker looks texts up while the main thread switches the language. Each result
// must be the text of the language in force for the whole of its call, and must stay intact through
// the worker's own next 29 lookups whatever the main thread looks up meanwhile.
TEST_F(MessageCatalogTest, AWorkerThreadsLookupsStayRightWhileTheMainThreadSwitchesLanguage) {
  struct Row {
    const wchar_t* key;
    const char* japanese;
    const char* english;
  };
  const Row rows[] = {{L"エラー", "エラー", "Error"},
                      {L"書き込みエラー", "書き込みエラー", "Write Error"},
                      {L"ｺﾓﾝ%d/", "ｺﾓﾝ%d/", "Common%d/"}};
  // Even while the language is steady; odd while the main thread is changing it.
  std::atomic<int> switches{0};
  std::atomic<bool> stop{false};
  int wrong = 0, overwritten = 0, checked = 0;
  std::thread worker([&] {
    std::vector<std::pair<const char*, std::string>> kept;
    for (int n = 0; n < 20000; ++n) {
      const Row& row = rows[n % 3];
      const int before = switches.load();
      const int language = InterfaceLanguage.load();
      const char* text = MessageCatalog(row.key);
      const int after = switches.load();
      if (before == after && before % 2 == 0) {
        ++checked;
        if (std::string(text) != (language == 0 ? row.japanese : row.english)) ++wrong;
      }
      kept.emplace_back(text, text);
      if (kept.size() > 30) kept.erase(kept.begin());
      for (size_t k = 0; k < kept.size(); ++k)
        if (kept[k].first != std::string_view(kept[k].second)) ++overwritten;
    }
    stop = true;
  });
  while (!stop) {
    switches.fetch_add(1);
    InterfaceLanguage = 1 - InterfaceLanguage.load();
    switches.fetch_add(1);
    for (int k = 0; k < 40; ++k) MessageCatalog(L"読み込みエラー");
  }
  worker.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(overwritten, 0) << "a result was overwritten within 29 of its thread's own lookups";
  EXPECT_GT(checked, 0);
}

}  // namespace
