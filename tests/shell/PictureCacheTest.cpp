// The upkeep of the picture image cache, played through the running game's frame: an image two
// pictures show stays cached until the last of them shows another, a picture's image is loaded
// again by its name whatever the letter case, and a text picture's source is its text.
#include <algorithm>
#include <filesystem>

#include "SmallGame.h"
#include "game/display/PictureImage.h"
#include "game/display/TextEscape.h"
#include "Source/Library/Main/VdChar.h"

namespace smallgame {
namespace VD_UNITY_ID {

Command ShowPicture(int32_t number, const std::string& name, int x = 0, int y = 0, int32_t kind = 0) {
  return Command({150, kind << 4, number, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0}, 0, {name});
}

bool Cached(const std::string& name) {
  const auto& names = ThePictureImageCache.names;
  return std::any_of(names.begin(), names.end(), [&name](const std::string& n) {
    return n.size() >= name.size() && n.compare(n.size() - name.size(), name.size(), name) == 0;
  });
}

TEST_F(SmallGameTest, AnImageStaysCachedUntilTheLastPictureShowingItShowsAnother) {
  Save(FixtureImage(8, 8, [](int, int) { return 0x336699u; }), "Pics/A.png");
  Save(FixtureImage(8, 8, [](int, int) { return 0x996633u; }), "Pics/B.png");
  SmallMap small;
  small.AddStarter({ShowPicture(1, "Pics/A.png"), ShowPicture(2, "Pics/A.png"), Set(Normal(1), 1), Wait(2),
                    ShowPicture(1, "Pics/B.png"), Set(Normal(1), 2), Wait(2), ShowPicture(2, "Pics/B.png"),
                    Set(Normal(1), 3)});
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  EXPECT_TRUE(Cached("Pics/A.png"));
  ASSERT_TRUE(FramesUntil(Normal(1), 2));
  Frame();
  EXPECT_TRUE(Cached("Pics/A.png")) << "picture 2 still shows it";
  ASSERT_TRUE(FramesUntil(Normal(1), 3));
  Frame();
  EXPECT_FALSE(Cached("Pics/A.png")) << "no picture shows it any more";
  EXPECT_TRUE(Cached("Pics/B.png"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The file changes on disk; loading the pictures of its name again, given in capitals, shows the
// new image in the picture that names it in small letters; the start of the name alone does not.
TEST_F(SmallGameTest, PicturesAreLoadedAgainByANameInAnyLetterCase) {
  Save(FixtureImage(8, 8, [](int, int) { return 0x336699u; }), "pics/a.png");
  SmallMap small;
  small.AddStarter({ShowPicture(1, "pics/a.png", 4, 4), Set(Normal(1), 1)});
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  Frame();
  ASSERT_EQ(ScreenAt(6, 6), 0x336699u);
  Save(FixtureImage(8, 8, [](int, int) { return 0x20C040u; }), "pics/a.png");
  // Only the whole name counts: the start of it names another file.
  ReloadPicturesFromPath("PICS/A");
  Frame();
  ASSERT_EQ(ScreenAt(6, 6), 0x336699u);
  ReloadPicturesFromPath("PICS/A.PNG");
  Frame();
  EXPECT_EQ(ScreenAt(6, 6), 0x20C040u);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// "\pic[n]" in a text names the source of picture n: the text of a text picture, the file name of
// an image, and "<<NotFound>>" for a number no picture has.
TEST_F(SmallGameTest, APicturesSourceIsItsTextOrItsFileName) {
  Save(FixtureImage(8, 8, [](int, int) { return 0x336699u; }), "Pics/A.png");
  // The shell hands the source names to the text escapes at start.
  SetTextEscapePictureNames(GetPictureFileName);
  SmallMap small;
  small.AddStarter({ShowPicture(1, "Hello", 0, 0, 2), ShowPicture(2, "Pics/A.png"),
                    ShowPicture(3, "[\\pic[1]][\\pic[2]][\\pic[9]]", 0, 40, 2), Set(Normal(1), 1)});
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  // (The text pictures report that they cannot draw their glyphs: no font runs here.)
  EXPECT_EQ(GetPictureFileName(3), "[Hello][Pics/A.png][<<NotFound>>]");
  SetTextEscapePictureNames(nullptr);
}

// The game hands file names over in UTF-8: a mask with a Japanese name, in a folder with one, loads
// through the mask command whatever the system's own code page.
TEST_F(SmallGameTest, AMaskWithAJapaneseNameInAJapaneseFolderLoads) {
  Save(FixtureImage(4, 2, [](int x, int) { return x == 1 ? 0x0000FFu : 0x000000u; }), "mask.png");
  std::filesystem::create_directories(std::filesystem::u8path(folder + "画像"));
  std::filesystem::rename(std::filesystem::u8path(folder + "mask.png"), std::filesystem::u8path(folder + "画像/マスク.png"));
  SmallMap small;
  small.AddStarter({Command({290, 3 | 6 << 4, 0, 0, 0, 40, 50, 0}, 0, {"画像/マスク.png"}), Set(Normal(1), 1)});
  Start(small);
  const int savedPage = VaDed::GetCharCodePage();
  VaDed::SetCharCodePage(VaDed::kCodePageUtf8);
  const bool ran = FramesUntil(Normal(1), 1);
  VaDed::SetCharCodePage(savedPage);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(errors.empty()) << AllReports();
  ASSERT_NE(VaDed::MaskState.memory, nullptr);
  const auto byteAt = [](int x, int y) { return VaDed::MaskState.memory[y * VaDed::MaskState.pitch + x]; };
  EXPECT_EQ(byteAt(40, 50), 0);
  EXPECT_EQ(byteAt(41, 50), 0xFF);
  EXPECT_EQ(byteAt(41, 51), 0xFF);
}

}  // namespace
}  // namespace smallgame
