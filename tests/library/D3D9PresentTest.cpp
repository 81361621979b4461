// Where the Direct3D 9 present puts the picture in the window and the borders it paints around it.
#include <gtest/gtest.h>

#include <vector>

#include "VdD3D9Present.h"

namespace VD_UNITY_ID {

using namespace VaDed;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(D3D9Present, ThePicturesRectangleInTheWindow) {
  struct Case {
    const char* name;
    double rateX, rateY;
    int fullScreen, maximised, fixedLayout;
    RECT client, expected;
  };
  const Case cases[] = {
      {"window at the extend rate", 1.5, 2.0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 480, 480}},
      {"rates truncate", 1.33, 1.0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 425, 240}},
      {"exclusive full screen", 2.0, 2.0, 1, 0, 0, {0, 0, 0, 0}, {0, 0, 320, 240}},
      {"maximised, centred", 2.0, 2.0, 0, 1, 0, {0, 0, 800, 600}, {80, 60, 720, 540}},
      // A window of fixed layout keeps the picture at the top-left corner, maximised too.
      {"maximised, fixed layout", 2.0, 2.0, 0, 1, 1, {0, 0, 800, 600}, {0, 0, 640, 480}},
      // One pixel more than the picture on the right and bottom: the edges snap to the client's.
      {"maximised, 1 pixel larger", 2.0, 2.0, 0, 1, 0, {0, 0, 641, 481}, {0, 0, 641, 481}},
      {"maximised, 3 pixels larger", 2.0, 2.0, 0, 1, 0, {0, 0, 643, 480}, {0, 0, 641, 480}},
      {"maximised, 4 pixels larger", 2.0, 2.0, 0, 1, 0, {0, 0, 644, 480}, {2, 0, 642, 480}},
  };
  for (const Case& c : cases) {
    const RECT r = Graphics_D3D9_PresentDestRect(320, 240, c.rateX, c.rateY, c.fullScreen, c.maximised, c.fixedLayout,
                                                  c.client);
    EXPECT_TRUE(Same(r, c.expected)) << c.name << ": " << r.left << "," << r.top << "," << r.right << ","
                                     << r.bottom;
  }
}

TEST(D3D9Present, BordersAreTheBandsOutsideThePicture) {
  const RECT client{0, 0, 800, 600};
  RECT bands[4];
  ASSERT_EQ(Graphics_D3D9_BorderBands(client, {80, 60, 720, 540}, bands), 4);
  EXPECT_TRUE(Same(bands[0], {0, 0, 800, 60}));
  EXPECT_TRUE(Same(bands[1], {0, 540, 800, 600}));
  EXPECT_TRUE(Same(bands[2], {0, 60, 80, 540}));
  EXPECT_TRUE(Same(bands[3], {720, 60, 800, 540}));
  // Only the sides where the edges differ.
  ASSERT_EQ(Graphics_D3D9_BorderBands(client, {80, 0, 720, 600}, bands), 2);
  EXPECT_TRUE(Same(bands[0], {0, 0, 80, 600}));
  EXPECT_TRUE(Same(bands[1], {720, 0, 800, 600}));
  EXPECT_EQ(Graphics_D3D9_BorderBands(client, client, bands), 0);
}

TEST(D3D9Present, ARepaintRequestPaintsTheBordersAtTheNextThreePresents) {
  int countdown = 0, request = 0;
  EXPECT_FALSE(Graphics_D3D9_BorderCountdownStep(&countdown, &request));
  request = 1;
  std::vector<bool> painted;
  for (int i = 0; i < 5; ++i) painted.push_back(Graphics_D3D9_BorderCountdownStep(&countdown, &request));
  EXPECT_EQ(painted, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(request, 0);
  EXPECT_EQ(countdown, 0);
  // A request while counting down starts again at three.
  request = 1;
  Graphics_D3D9_BorderCountdownStep(&countdown, &request);
  request = 1;
  int more = 0;
  while (Graphics_D3D9_BorderCountdownStep(&countdown, &request)) ++more;
  EXPECT_EQ(more, 3);
}

}  // namespace
