/*
 * Tests the camera projection, the light table, soft images and device resets through the
 * library's own calls, on fixtures built over GraphicsFixture. The camera tests draw to a target
 * of known size, so that world and screen positions can be worked out by hand. The light tests
 * read the shared Lights table after creating, deleting and applying lights, since device indexes
 * are given out on applying. The reset tests spoil a graph's pixels, reset in software mode,
 * restore, and then compare with the picture the graph should hold.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "GraphicsTestSupport.h"
#include "VdCamera.h"
#include "VdGraphicsStart.h"
#include "VdLight.h"
#include "VdShader.h"
#include "VdSoftImage.h"
#include "VdSystem.h"
#include "VdWinAPI.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

class CameraTest : public GraphicsFixture {
 protected:
  // An ASSERT in here returns from this helper alone: the calling test runs on after a failure,
  // though it is still marked as failed.
  void UseTarget(int w, int h) {
    target = MakeTargetGraph(w, h);
    ASSERT_NE(target, -1);
    ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  }
  int target = -1;
};

// The world point is the middle of a 640 by 480 target, (320, 240), at depth 0, and must land on
// the same pixel position: at z = 0 the default camera maps world units to pixels one to one
// there.
TEST_F(CameraTest, TheDefaultCameraLooksAtTheTargetsCentre) {
  UseTarget(640, 480);
  double screen[3];
  ASSERT_EQ(Gfx_ProjectToScreen(320.0, 240.0, 0.0, screen), 0);
  EXPECT_NEAR(screen[0], 320.0, 1e-6);
  EXPECT_NEAR(screen[1], 240.0, 1e-6);
  Gfx_SetDrawTarget(-2);
}

// Projecting must undo unprojecting in all three coordinates, depth included. The points lie off
// the centre and at different depths, since an error in the perspective divide could cancel out in
// the middle of the screen.
TEST_F(CameraTest, ScreenToWorldAndBack) {
  UseTarget(640, 480);
  for (const std::array<double, 3>& p : {std::array<double, 3>{10, 20, 0.25}, {600, 470, 0.9}, {320, 0, 0.5}}) {
    double world[3], back[3];
    ASSERT_EQ(Gfx_ScreenToWorld(p[0], p[1], p[2], world), 0);
    ASSERT_EQ(Gfx_ProjectToScreen(world[0], world[1], world[2], back), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-6) << i;
  }
  Gfx_SetDrawTarget(-2);
}

TEST_F(CameraTest, BoxOutsideTheViewVolume) {
  UseTarget(640, 480);
  auto box = [](double x, double y, double z, double size) {
    std::array<std::array<double, 3>, 8> corners{};
    // The bits of k pick the far side on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner
    // 5 (binary 101) of the box at (300, 220, 0) with size 40 is (340, 220, 40).
    for (int k = 0; k < 8; ++k) corners[k] = {x + (k & 1) * size, y + ((k >> 1) & 1) * size, z + ((k >> 2) & 1) * size};
    return corners;
  };
  struct Case {
    double x, y, z, size;
    int outside;
    const char* what;
  };
  // A result of 1 is for a box wholly out of view. The last one spans x from 620 to 720 on a
  // target 640 wide, so part of it still shows and it must give 0.
  for (const Case& c : {Case{300, 220, 0, 40, 0, "at the centre"}, Case{-5000, 220, 0, 40, 1, "far to the left"},
                        Case{300, 220, -1000, 40, 1, "behind the camera"}, Case{300, 220, 50000, 40, 1, "past far"},
                        Case{620, 220, 0, 100, 0, "across the right edge"}}) {
    const auto corners = box(c.x, c.y, c.z, c.size);
    EXPECT_EQ(Gfx_IsBoxOutsideView(reinterpret_cast<const double(*)[3]>(corners.data())), c.outside) << c.what;
  }
  Gfx_SetDrawTarget(-2);
}

TEST_F(CameraTest, CameraAngles) {
  UseTarget(640, 480);
  Gfx_CalcCameraAngles();
  EXPECT_NEAR(CameraDerived.horizontalAngle, 0, 1e-9);
  EXPECT_NEAR(CameraDerived.verticalAngle, 0, 1e-9);
  EXPECT_NEAR(CameraDerived.twistAngle, 0, 1e-9);
  // The up vector must not run along the line of sight, or no sideways axis can be formed from the
  // two. That is why the looks straight down and up below take a vector along z instead of (0, 1,
  // 0).
  const double position[3] = {0, 0, 0}, right[3] = {10, 0, 0}, down[3] = {0, -10, 0}, up[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  Gfx_SetCameraLookAt(position, right, up);
  // CameraDerived is read only after this call, which is repeated after each change of the camera
  // to bring the angles up to date.
  Gfx_CalcCameraAngles();
  EXPECT_NEAR(CameraDerived.horizontalAngle, 1.5707963, 1e-6) << "looking along +x";
  EXPECT_NEAR(CameraDerived.verticalAngle, 0, 1e-9);
  Gfx_SetCameraLookAt(position, down, z);
  Gfx_CalcCameraAngles();
  EXPECT_NEAR(CameraDerived.verticalAngle, 1.5707963, 1e-6) << "looking straight down";
  // Turned down or up from the look along +z with its top kept ahead or behind: no twist.
  EXPECT_NEAR(CameraDerived.twistAngle, 0, 1e-9) << "looking straight down, top ahead";
  const double upward[3] = {0, 10, 0}, back[3] = {0, 0, -1};
  Gfx_SetCameraLookAt(position, upward, back);
  Gfx_CalcCameraAngles();
  EXPECT_NEAR(CameraDerived.verticalAngle, -1.5707963, 1e-6) << "looking straight up";
  EXPECT_NEAR(CameraDerived.twistAngle, 0, 1e-9) << "looking straight up, top behind";
  Gfx_SetDrawTarget(-2);
}

class LightTest : public GraphicsFixture {};

// Fills the table to kLightMax, then deletes from its top to follow how usedEnd shrinks, and at
// last checks that deleting all lights spares the default one.
TEST_F(LightTest, TableOfLightsKeepsTheDefaultAndRefusesPastItsEnd) {
  const int base = Lights.count;
  ASSERT_NE(Gfx_FindLight(GraphicsState.defaultLight), nullptr) << "the reset makes the default light";
  EXPECT_EQ(Gfx_FindLight(GraphicsState.defaultLight)->params.type, 3);
  std::vector<int> made;
  // k starts from the count at loop entry, so exactly the free slots are filled and the next
  // creation must fail.
  for (int k = Lights.count; k < kLightMax; ++k) made.push_back(Gfx_CreateDirLight(0, 0, 2));
  EXPECT_EQ(Lights.count, kLightMax);
  EXPECT_EQ(std::count(made.begin(), made.end(), -1), 0);
  EXPECT_EQ(Gfx_CreateLight(), -1) << "every slot is live";
  // By slot: the last three are the highest slots of the table.
  std::sort(made.begin(), made.end(), [](int a, int b) { return (a & 0x3FFFF) < (b & 0x3FFFF); });
  ASSERT_EQ(made.back() & 0x3FFFF, kLightMax - 1);
  const LightRecord* light = Gfx_FindLight(made.back());
  ASSERT_NE(light, nullptr);
  // The light was made with direction (0, 0, 2), so reading 1 shows that the direction is stored
  // normalised.
  EXPECT_FLOAT_EQ(light->params.direction[2], 1.0f);
  // Deleting the highest slots lowers the used range past the empty slots below.
  ASSERT_EQ(Gfx_DeleteLight(made[made.size() - 3]), 0);
  ASSERT_EQ(Gfx_DeleteLight(made.back()), 0);
  // The slot at kLightMax - 3 was emptied first, but kLightMax - 2 is still live, so the used
  // range gives up just the top slot.
  EXPECT_EQ(Lights.usedEnd, kLightMax - 1);
  ASSERT_EQ(Gfx_DeleteLight(made[made.size() - 2]), 0);
  // With kLightMax - 2 gone as well, the end also passes the slot emptied earlier and drops by two
  // at once.
  EXPECT_EQ(Lights.usedEnd, kLightMax - 3);
  EXPECT_EQ(Gfx_DeleteLight(made.back()), -1) << "a deleted handle";
  const int reused = Gfx_CreateLight();
  EXPECT_NE(reused, -1) << "the first free slot is taken again";
  EXPECT_EQ(Gfx_DeleteAllLights(), 0);
  EXPECT_EQ(Lights.count, base);
  EXPECT_NE(Gfx_FindLight(GraphicsState.defaultLight), nullptr);
}

// The point light is made first yet must get index 1, behind the directional one. The default
// light is switched off so that it takes no index of its own.
TEST_F(LightTest, DirectionalLightsGoFirstToTheDevice) {
  const int point = Gfx_CreateLight();
  Gfx_FindLight(point)->params.type = 1;
  const int directional = Gfx_CreateDirLight(0, -1, 0);
  Gfx_SetLightEnableHandle(GraphicsState.defaultLight, 0);
  Gfx_ApplyLights();
  EXPECT_EQ(Gfx_FindLight(directional)->deviceIndex, 0);
  EXPECT_EQ(Gfx_FindLight(point)->deviceIndex, 1);
  Gfx_DeleteAllLights();
}

// Past the first 256 the lights keep counting up their device indexes.
TEST_F(LightTest, LightsPastTheFirst256KeepTheirOwnDeviceIndexes) {
  // With the default light off, the light made i-th gets device index i, which the checks on both
  // sides of 256 rely on.
  Gfx_SetLightEnableHandle(GraphicsState.defaultLight, 0);
  std::vector<int> made;
  for (int i = 0; i < 300; ++i) made.push_back(Gfx_CreateDirLight(0, 0, 1));
  ASSERT_EQ(std::count(made.begin(), made.end(), -1), 0);
  Gfx_ApplyLights();
  for (int i : {0, 255, 256, 299})
    EXPECT_EQ(Gfx_FindLight(made[static_cast<size_t>(i)])->deviceIndex, i) << "light " << i;
  EXPECT_EQ(Lights.highestDevice, 299);
  // Switching one off moves every later light down by one.
  Gfx_SetLightEnableHandle(made[10], 0);
  Gfx_ApplyLights();
  EXPECT_EQ(Gfx_FindLight(made[299])->deviceIndex, 298);
  EXPECT_EQ(Lights.highestDevice, 298);
  Gfx_DeleteAllLights();
}

// Real handles and data are refused with -1, while shader 0 and texture -1 are accepted with 0
// even here.
TEST_F(LightTest, ShadersAndBuffersRefuseWithoutADevice) {
  const uint8_t code[4] = {1, 2, 3, 4};
  EXPECT_EQ(Gfx_LoadShaderFromMemory(code, 4), -1);
  EXPECT_EQ(Gfx_SetUserPixelShader(12345), -1);
  EXPECT_EQ(Gfx_SetUserPixelShader(0), 0);
  EXPECT_EQ(Gfx_SetShaderTexture(16, 1), -1);
  EXPECT_EQ(Gfx_SetShaderTexture(3, -1), 0);
  EXPECT_EQ(Gfx_SetVertexBufferData(10, code, 10, 1), -1);
  EXPECT_EQ(Gfx_SetIndexBufferData(0, code, 1, 1), -1);
  EXPECT_EQ(Gfx_SetShadowMapLightDirection(1, nullptr, 0), -1);
}

class SoftImageTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_EQ(SoftImage_InitSystem(), 0);
  }
  // Takes down in the reverse order of SetUp: soft images go while the graphics they were started
  // on still stand.
  void TearDown() override {
    SoftImage_TermSystem();
    GraphicsFixture::TearDown();
  }
};

TEST_F(SoftImageTest, MadeFilledFromTheScreenAndDeleted) {
  EXPECT_EQ(SoftImage_InitSystem(), -1) << "already registered";
  FillScreen(Pattern);
  const int image = SoftImage_MakeXrgb8(kWidth, kHeight);
  ASSERT_NE(image, -1);
  EXPECT_EQ(SoftImage_CopyScreen(0, 0, kWidth + 1, kHeight, image), -1) << "wider than the image";
  // The numbers are edges, not a size: left and right are both 5, which leaves no width.
  EXPECT_EQ(SoftImage_CopyScreen(5, 5, 5, 9, image), -1) << "empty";
  EXPECT_EQ(SoftImage_CopyScreen(-1, 0, 4, 4, image), -1);
  BASEIMAGE* pixels = SoftImage_GetImage(image);
  ASSERT_NE(pixels, nullptr);
  int r = 0, g = 0, b = 0, a = 0;
  BaseImage_GetPixelRgba(pixels, 7, 3, &r, &g, &b, &a);
  EXPECT_EQ(r | g | b, 0) << "a refused copy leaves the image as made";
  ASSERT_EQ(SoftImage_CopyScreen(0, 0, kWidth, kHeight, image), 0);
  BaseImage_GetPixelRgba(pixels, 7, 3, &r, &g, &b, &a);
  // Alpha is masked off the pattern, since just the three colour channels are compared.
  EXPECT_EQ(uint32_t(r << 16 | g << 8 | b), Pattern(7, 3) & 0xFFFFFF);
  const int graph = Gfx_GraphFromSoftImage(image);
  EXPECT_NE(graph, -1);
  EXPECT_EQ(SoftImage_Delete(image), 0);
  EXPECT_EQ(SoftImage_Delete(image), -1);
  EXPECT_EQ(SoftImage_CopyScreen(0, 0, 4, 4, graph), -1) << "a handle of another type";
}

}  // namespace

namespace VD_UNITY_ID {

using namespace gfxtest;

int RestoreCalls = 0;
// Starts at -1, which is neither loading setting, so the check for 0 cannot pass unless the
// callback ran. Both values are globals because the callback is a lambda without captures.
int RestoreLoadAsync = -1;

// The software renderer's reset makes its v-blank object through COM, which the library's start
// sets up for the thread; this fixture starts the graphics alone, so it sets COM up itself.
class DeviceResetTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    GraphicsFixture::SetUp();
  }
  void TearDown() override {
    GraphicsFixture::TearDown();
    if (comStarted_) CoUninitialize();
  }

 private:
  // True also when COM was already set up on this thread in the same mode, as that success must be
  // balanced by CoUninitialize too. A failed start must not be.
  bool comStarted_ = false;
};

TEST_F(DeviceResetTest, GraphsKeepHandlesAndPixelsAndFlaggedGraphsGo) {
  Image image(8, 6);
  image.Fill(Pattern);
  const int kept = MakeGraph(image);
  const int dropped = MakeGraph(image);
  ASSERT_NE(kept, -1);
  ASSERT_EQ(Gfx_SetDeleteOnDeviceReset(dropped, 1), 0);
  // A lost device leaves the contents undefined: the restore must bring them back from the source.
  WriteView(Entry(kept)->memImg, 5, 4, 0);
  ASSERT_EQ(Gfx_ResetGraphicsDevice(0, -1, -1, -1, -1), 0) << "software mode";
  ASSERT_EQ(Gfx_RestoreDeviceContents(), 0);
  EXPECT_EQ(Gfx_IsGraphValid(dropped), 0);
  ASSERT_EQ(Gfx_IsGraphValid(kept), 1);
  // Blackens the screen first, so that the pattern's colour at (5, 4) can come from the restored
  // graph alone.
  FillScreen([](int, int) { return 0u; });
  Gfx_DrawGraphAt(0, 0, kept, 0);
  EXPECT_EQ(ScreenAt(5, 4) & 0xFFFFFF, Pattern(5, 4) & 0xFFFFFF);
  RestoreCalls = 0;
  // A game that loads asynchronously gets its restore callback run with loading made synchronous,
  // so that every graph is whole when the restore ends; its setting comes back afterwards.
  Gfx_SetRestoreCallback([] {
    ++RestoreCalls;
    RestoreLoadAsync = GetLoadAsync();
  });
  SetLoadAsync(1);
  Gfx_RestoreAllGraphs();
  EXPECT_EQ(GetLoadAsync(), 1);
  SetLoadAsync(0);
  EXPECT_EQ(RestoreCalls, 1) << "the game's callback replaces the built-in restore";
  EXPECT_EQ(RestoreLoadAsync, 0);
  // Takes the test's callback out again, so that later restores do not run it.
  Gfx_SetRestoreCallback(nullptr);
}

// The software renderer's reset makes its v-blank object again; when that cannot be had, the reset
// fails, and the next one that gets it succeeds.
TEST_F(DeviceResetTest, ASoftwareResetWithoutItsVBlankObjectFails) {
  // The function table must be bound before its entry is saved and replaced, so that real holds
  // the true function to put back.
  EnsureWinApiBound();
  const auto real = WinApi.CoCreateInstanceFunc;
  WinApi.CoCreateInstanceFunc = [](REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* object) -> HRESULT {
    *object = nullptr;
    return E_FAIL;
  };
  EXPECT_EQ(Gfx_ResetGraphicsDevice(0, -1, -1, -1, -1), -1);
  WinApi.CoCreateInstanceFunc = real;
  EXPECT_EQ(Gfx_ResetGraphicsDevice(0, -1, -1, -1, -1), 0);
}

// A graph written whole by a transfer (as the filters write their results and clears) comes back
// from a device restore as written, not as it was first loaded.
TEST_F(DeviceResetTest, AGraphWrittenByATransferComesBackAsWritten) {
  Image first(8, 6);
  first.Fill(Pattern);
  const int graph = MakeGraph(first);
  ASSERT_NE(graph, -1);
  Image written(5, 4);
  written.Fill([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(0x102030 + x * 0x10 + y * 0x1000); });
  // Places the 5 by 4 picture with its top left at (2, 1) in the 8 by 6 graph, so it covers x 2 to
  // 6 and y 1 to 4, the range checked at the end.
  ASSERT_EQ(Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, &written.image, nullptr, 2, 1, graph), 0);
  EXPECT_EQ(Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, graph), -1) << "no image";
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) WriteView(Entry(graph)->memImg, x, y, 0);
  ASSERT_EQ(Gfx_ResetGraphicsDevice(0, -1, -1, -1, -1), 0) << "software mode";
  ASSERT_EQ(Gfx_RestoreDeviceContents(), 0);
  // Takes the offset off again to find the source pixel: graph pixel (6, 4) is source pixel (4,
  // 3), whose colour is 0x102030 + 0x40 + 0x3000 = 0x105070. All pixels were zeroed before the
  // reset, so a match must come from the restore.
  for (int y = 1; y < 5; ++y)
    for (int x = 2; x < 7; ++x)
      EXPECT_EQ(ReadView(Entry(graph)->memImg, x, y) & 0xFFFFFF, static_cast<uint32_t>(0x102030 + (x - 2) * 0x10 + (y - 1) * 0x1000))
          << x << "," << y;
}

}  // namespace
