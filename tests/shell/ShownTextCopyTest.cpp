// F2 copies the text of the text picture under the mouse cursor, played through the running game's
// frame: only a picture the last frame drew counts, so a text turned invisible is not copied.
#include "ClipboardTestSupport.h"
#include "SmallGame.h"
#include "Source/Library/Main/VdFont.h"
#include "game/shell/GameInput.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TestPlayKeys.h"

namespace smallgame {
namespace VD_UNITY_ID {

Command ShowText(int32_t number, const std::string& text) {
  return Command({150, 2 << 4, number, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0}, 0, {text});
}
// A move of the picture to the top-left corner at once, with the opacity given.
Command MoveTo(int32_t number, int32_t opacity) {
  return Command({150, 1, number, 0, 1, 1, 1, opacity, 0, 0, 100, 0, 0, 0x646464, 0});
}

// The text pictures need glyphs: the font module runs for the test's length.
struct FontsForTheTest {
  FontsForTheTest() { VaDed::Font_InitModule(); }
  ~FontsForTheTest() { VaDed::Font_TerminateModule(); }
};

// A suite of its own: the clipboard makes its cases window cases, and the other small-game cases
// need no window.
class ShownTextCopyTest : public SmallGameTest {};

TEST_F(ShownTextCopyTest, TheCopyKeyTakesOnlyATextTheLastFrameDrew) {
  WindowTestTurn turn;
  FontsForTheTest fonts;
  const int savedF2 = SelectedText_to_ClipBoard_F2, savedUse = ClipBoard_Use;
  SelectedText_to_ClipBoard_F2 = 1;
  ClipBoard_Use = 1;
  auto pressCopyKey = [] {
    TheGameInput = GameInput();
    TheGameInput.mouseX = TheGameInput.mouseY = 2;
    TheGameInput.f2New = 1;
    HandleTestPlayKeys();
    TheGameInput = GameInput();
  };

  SmallMap small;
  small.AddStarter({ShowText(1, "secret"), Set(Normal(1), 1), Wait(3), MoveTo(1, 0), Set(Normal(1), 2), Wait(3),
                    MoveTo(1, 255), Set(Normal(1), 3)});
  Start(small);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  ASSERT_TRUE(CopyTextToClipboard("before"));
  pressCopyKey();
  EXPECT_EQ(ClipboardText(), L"secret") << "drawn in the last frame, under the cursor";

  ASSERT_TRUE(FramesUntil(Normal(1), 2));
  ASSERT_TRUE(CopyTextToClipboard("before"));
  pressCopyKey();
  EXPECT_EQ(ClipboardText(), L"before") << "at opacity 0 the last frame did not draw it";

  ASSERT_TRUE(FramesUntil(Normal(1), 3));
  pressCopyKey();
  EXPECT_EQ(ClipboardText(), L"secret") << "shown again";

  SelectedText_to_ClipBoard_F2 = savedF2;
  ClipBoard_Use = savedUse;
}

}  // namespace VD_UNITY_ID
}  // namespace smallgame
