// Checks over the whole compiled table: every row answers in both languages, English texts are
// English, and no translation asks for an argument its callers do not pass.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/catalogue/CatalogRows.h"
#include "game/catalogue/MessageCatalog.h"

namespace VD_UNITY_ID {

class CatalogTableTest : public ::testing::Test {
 protected:
  void TearDown() override { InterfaceLanguage = 1; }
};

bool IsJapaneseLetter(wchar_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF66 && c <= 0xFF9F);
}

// The argument kinds of a printf-style text in order: 'i' integer, 'I' 64-bit integer, 'f' floating,
// 's' text, 'c' character. A '%' that starts no conversion ("[%]", "％") is a label and yields none.
std::string Conversions(const std::wstring& text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == L'%') {
      i = j;
      continue;
    }
    while (j < text.size() && std::wstring(L"-+ #0").find(text[j]) != std::wstring::npos) ++j;
    while (j < text.size() && iswdigit(text[j])) ++j;
    if (j < text.size() && text[j] == L'.') {
      ++j;
      while (j < text.size() && iswdigit(text[j])) ++j;
    }
    bool wide = false;
    if (text.compare(j, 3, L"I64") == 0) {
      wide = true;
      j += 3;
    } else if (text.compare(j, 2, L"ll") == 0) {
      wide = true;
      j += 2;
    } else if (j < text.size() && (text[j] == L'l' || text[j] == L'h')) {
      ++j;
    }
    if (j >= text.size()) break;
    const wchar_t type = text[j];
    if (std::wstring(L"diouxX").find(type) != std::wstring::npos) {
      kinds += wide ? 'I' : 'i';
    } else if (std::wstring(L"feEgG").find(type) != std::wstring::npos) {
      kinds += 'f';
    } else if (type == L's' || type == L'c') {
      kinds += static_cast<char>(type);
    } else {
      continue;  // not a conversion: a label such as "[%]"
    }
    i = j;
  }
  return kinds;
}

TEST_F(CatalogTableTest, ConversionParserReadsTheFormsTheRowsUse) {
  struct Case {
    const wchar_t* text;
    const char* kinds;
  };
  const Case cases[] = {
      {L"%d行]", "i"},
      {L"FPS[%d=%I64d.%I64dms<%s>]", "iIIs"},
      {L"■V%d-%.2i:%5d(%s)", "iiis"},
      {L"Character [% s] font size %d", "si"},
      {L"BGM音量補正[%]", ""},
      {L"Zoom X%d％ Y%d％ 100%%", "ii"},
      {L"(%.2f %2dms)", "fi"},
  };
  for (const Case& c : cases) EXPECT_EQ(Conversions(c.text), c.kinds) << std::string(c.kinds);
}

TEST_F(CatalogTableTest, KeysAreUniqueAndEveryRowAnswersInBothLanguages) {
  std::set<std::wstring> keys;
  for (size_t i = 0; i < CatalogTableSize; ++i) {
    const CatalogRow& row = CatalogTable[i];
    EXPECT_TRUE(keys.insert(row.key).second) << "row " << i << " repeats a key";
    InterfaceLanguage = 0;
    EXPECT_STREQ(MessageCatalogWide(row.key), row.key) << "row " << i;
    InterfaceLanguage = 1;
    EXPECT_STREQ(MessageCatalogWide(row.key), row.english) << "row " << i;
  }
  EXPECT_EQ(CatalogTableSize, 710u);
  // A text no row holds has no English form.
  InterfaceLanguage = 1;
  EXPECT_STREQ(MessageCatalog(L"マップイベント %d ページ %d"), "<ERROR STRING>");
}

TEST_F(CatalogTableTest, EnglishTextsHoldNoJapaneseUnlessTheyAnswerTheKey) {
  for (size_t i = 0; i < CatalogTableSize; ++i) {
    const std::wstring key = CatalogTable[i].key, english = CatalogTable[i].english;
    if (english == key) continue;
    std::wstring letters;
    for (wchar_t c : english)
      if (IsJapaneseLetter(c)) letters += c;
    // One given English text carries a stray half-width sound mark before its first number.
    if (letters == L"\uFF9F") continue;
    EXPECT_TRUE(letters.empty()) << "row " << i << " has Japanese in its English text";
  }
}

TEST_F(CatalogTableTest, EnglishTextsTakeTheKeysArgumentsInOrderOrALeadingPart) {
  for (size_t i = 0; i < CatalogTableSize; ++i) {
    const std::string key = Conversions(CatalogTable[i].key), english = Conversions(CatalogTable[i].english);
    EXPECT_EQ(key.compare(0, english.size(), english), 0)
        << "row " << i << ": key takes \"" << key << "\", English takes \"" << english << "\"";
  }
}

}  // namespace
