#include <gtest/gtest.h>

#include "DisplayFiles.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageIcon.h"
#include "Source/Library/Main/VdGraphics.h"

namespace VD_UNITY_ID {

std::vector<std::pair<std::string, int>> Entries(const std::vector<IconSource>& sources) {
  std::vector<std::pair<std::string, int>> entries;
  for (const IconSource& s : sources) entries.emplace_back(s.name, s.number);
  return entries;
}

TEST(IconList, LinesGiveNamesAndNumbers) {
  using E = std::vector<std::pair<std::string, int>>;
  const std::pair<std::string, E> cases[] = {
      {"icon001.png\r\nicon1000.png\r\n", {{"BasicData/icon001.png", 1}, {"BasicData/icon1000.png", 1000}}},
      {"x.png\nicon12.png", {{"BasicData/x.png", 0}, {"BasicData/icon12.png", 12}}},  // last line without a feed
      {"\n\nab\nicon0999.png\n", {{"BasicData/icon0999.png", 999}}},                  // short lines skipped
      {std::string("icon7.png\n\0icon8.png\n", 21), {{"BasicData/icon7.png", 7}}},    // up to the first zero byte
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Entries(ParseIconList(text)), expected) << text;
}

class MessageIconTest : public DisplayFileTest {
 protected:
  void SetUp() override {
    DisplayFileTest::SetUp();
    MessageFontTable = MessageFontTableRecord();
  }
  void TearDown() override {
    MessageFontTable = MessageFontTableRecord();
    DisplayFileTest::TearDown();
  }
};

TEST_F(MessageIconTest, FolderSearchTakesThreeDigitsAndFourFromAThousand) {
  for (const char* name : {"icon7.png", "ICON1234.PNG", "icon0999.png", "icon12345.png", "icon.png", "iconx.bmp"})
    WriteBmp(std::string("BasicData/") + name, 2, 2);
  auto found = Entries(SearchIconFolder(DataFolderPath + "BasicData/"));
  std::sort(found.begin(), found.end());
  // As with the platform's wildcards, "icon.png" is "icon" with no characters: icon 0.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{
                       {"BasicData/ICON1234.PNG", 1234}, {"BasicData/icon.png", 0}, {"BasicData/icon7.png", 7}}));
  // The search leaves the executable's folder current, whatever was current before it.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(folder / "elsewhere");
  std::filesystem::create_directories(folder / "exe");
  ExeFolder = (folder / "exe").generic_string() + "/";
  std::filesystem::current_path(folder / "elsewhere");
  LoadMessageIcons();
  const std::filesystem::path after = std::filesystem::current_path();
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::equivalent(after, folder / "exe")) << after;
  ASSERT_EQ(MessageFontTable.iconHandles.size(), 1235u);
  EXPECT_GT(MessageFontTable.iconHandles[7], 0);
  EXPECT_EQ(MessageFontTable.iconHandles[999], 0);
  EXPECT_EQ(MessageFontTable.iconWidths[1234], 2);
  EXPECT_EQ(MessageFontTable.iconWidths.size(), 10000u);
}

TEST_F(MessageIconTest, ListFileNamesTheIcons) {
  WriteBmp("BasicData/icon0999.png", 3, 5);
  WriteBmp("BasicData/pics/first.png", 4, 4);
  WriteBmp("BasicData/pics/secnd.png", 6, 6);
  WriteBmp("outside.png", 6, 6);
  Write("BasicData/EncodedIconList.xxxxx",
        "icon0999.png\r\npics/first.png\r\npics/secnd.png\r\nmissing.png\r\n../../../outside.png\r\n");
  const int graphsBefore = VaDed::Gfx_GetGraphHandleCount();
  LoadMessageIcons();
  // The icon a later file of the same number replaced is deleted, not left behind unreachable.
  EXPECT_EQ(VaDed::Gfx_GetGraphHandleCount(), graphsBefore + 2);
  // pics/first.png and pics/secnd.png both read as number 0 ("/fir", "/sec"): the later one stays.
  ASSERT_EQ(MessageFontTable.iconHandles.size(), 1000u);
  EXPECT_EQ(MessageFontTable.iconWidths[999], 3);
  EXPECT_EQ(MessageFontTable.iconHeights[999], 5);
  EXPECT_EQ(MessageFontTable.iconWidths[0], 6);
  EXPECT_TRUE(errors.empty());
  Write("BasicData/EncodedIconList.xxxxx", "");
  LoadMessageIcons();  // an empty list: no icons and no folder search
  EXPECT_TRUE(MessageFontTable.iconHandles.empty());
  EXPECT_EQ(VaDed::Gfx_GetGraphHandleCount(), graphsBefore);
  EXPECT_EQ(MessageFontTable.iconWidths[999], 0);
}

}  // namespace
