/*
 * Checks that numbered system variables and system strings read back what was written to them,
 * after the limiting, narrowing or redirecting that applies to each number. Most tests go through
 * Read and Write, which use the state the base fixture supplies and which stands for a save slot.
 * Some numbers act on the running game instead, so tests also look at LiveSystemState(), the sound
 * manager, the map, the player and several globals. Because that data is shared between tests, the
 * fixture copies part of it before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include "Source/Library/Main/VdGraphics.h"

#include <ctime>

#include "VariableTestSupport.h"
#include "game/events/NetDownload.h"
#include "game/data/BasicGameData.h"
#include "game/shell/GameRandom.h"

namespace VD_UNITY_ID {

class SystemVariablesTest : public VariableTest {
 protected:
  // The base fixture runs first, so the copies hold the values as it leaves them. TearDown goes
  // the other way round: these values are restored before the base fixture cleans up.
  void SetUp() override {
    VariableTest::SetUp();
    savedLive = LiveSystemState();
    savedBasic = GameBasicData;
    savedTile = TileSize;
    savedDivisor = FrameDivisor;
    savedFolder = DataFolderName;
  }
  void TearDown() override {
    LiveSystemState() = savedLive;
    GameBasicData = savedBasic;
    TileSize = savedTile;
    FrameDivisor = savedDivisor;
    DataFolderName = savedFolder;
    // Put back to a fixed 0 instead of a saved value, since SetUp takes no copy of it.
    // RunTimeValues sets it to 1 to read it through number 120.
    ResetCause = 0;
    VariableTest::TearDown();
  }
  int32_t Read(int32_t n) { return ReadSystemVariable(*state, n); }
  void Write(int32_t n, int32_t value) { WriteSystemVariable(*state, n, value); }
  // Serialises the state so that a test can compare everything Save writes at once, without naming
  // the fields.
  std::vector<uint8_t> Saved(const SystemState& s) {
    std::vector<uint8_t> out;
    s.Save(out);
    return out;
  }

  SystemState savedLive;
  BasicGameData savedBasic;
  int savedTile = 0, savedDivisor = 0;
  std::string savedFolder;
};

// Writing -1 to 1 to 4 asks for a default worked out from the tile size and frame divisor. With
// 32-pixel tiles that is half a tile (16), nine and a half tiles (304) and ten tiles (320). The
// fourth is 170 divided by the divisor in whole numbers, so a divisor of 3 gives 56.
TEST_F(SystemVariablesTest, MinusOneGivesTheLayoutDefaults) {
  TileSize = 32;
  FrameDivisor = 1;
  for (int32_t n : {1, 2, 3, 4}) Write(n, -1);
  EXPECT_EQ(Read(1), 16);
  EXPECT_EQ(Read(2), 304);
  EXPECT_EQ(Read(3), 320);
  EXPECT_EQ(Read(4), 170);
  TileSize = 40;
  FrameDivisor = 3;
  for (int32_t n : {1, 2, 3, 4}) Write(n, -1);
  EXPECT_EQ(Read(1), 20);
  EXPECT_EQ(Read(2), 380);
  EXPECT_EQ(Read(3), 400);
  EXPECT_EQ(Read(4), 56);
  // Only -1 is the request for a default; another negative number is stored as it is.
  Write(2, -2);
  EXPECT_EQ(Read(2), -2);
}

TEST_F(SystemVariablesTest, WritesAreLimitedOrNarrowedByNumber) {
  struct Row {
    int32_t n, value, read;
  };
  // Three outcomes are mixed here. Some numbers clamp, as 42 does to 0..3 and 125 to 1..10. Others
  // keep only the low bits as a signed value: 14 keeps eight, so 200 becomes 200 - 256 = -56, and
  // 5 keeps sixteen, so 70000 becomes 70000 - 65536 = 4464. The rest return the value unchanged.
  const Row rows[] = {
      {15, 0, 1},        {15, 30, 30},       {16, -4, 1},        {42, 9, 3},          {42, -1, 0},
      {120, 5, 2},       {120, -1, 0},       {122, 2, 1},        {123, -3, 0},        {125, 0, 1},
      {125, 11, 10},     {127, 4, 1},        {129, 20000, 10000}, {130, -1, 0},       {131, -200000, -99999},
      {132, 123456, 99999}, {134, 5, 1},     {134, -5, 0},       {135, 0, 0},         {14, 200, -56},
      {5, 70000, 4464},  {36, -40000, 25536}, {37, 32768, -32768}, {40, 7, 7},        {41, -7, -7},
      {0, -123, -123},   {8, 30, 30},        {73, 4, 4},         {102, -20, -20},     {29, 3600, 3600},
      {100, -5, 0},      {101, 250, 250},
  };
  for (const Row& row : rows) {
    Write(row.n, row.value);
    EXPECT_EQ(Read(row.n), row.read) << row.n << " <- " << row.value;
  }
}

TEST_F(SystemVariablesTest, FreeAndReadOnlyNumbersIgnoreWrites) {
  const std::vector<uint8_t> before = Saved(*state);
  // Numbers with nothing to read answer -1, including a negative one and one far beyond the range
  // in use.
  for (int32_t n : {-1, 34, 38, 58, 86, 92, 93, 94, 99, 103, 106, 107, 109, 124, 126, 128, 133, 136, 139, 140, 141, 142,
                    144, 100000})
    EXPECT_EQ(Read(n), -1) << n;
  // These writes must leave the serialised state byte for byte as it was. Some of the numbers,
  // such as 113 and 115, still read a value of their own, which must not turn into 77.
  for (int32_t n : {-1, 12, 13, 20, 24, 31, 32, 34, 35, 39, 43, 49, 50, 51, 69, 76, 77, 84, 85, 108, 111, 112, 113, 115,
                    116, 118, 119, 121, 143, 144})
    Write(n, 77);
  EXPECT_EQ(Saved(*state), before);
  EXPECT_EQ(Read(113), 0);
  EXPECT_EQ(Read(143), 0);
  EXPECT_EQ(Read(115), 311);
}

TEST_F(SystemVariablesTest, LoadedFlagAndLastSlot) {
  EXPECT_EQ(Read(24), 0);
  EXPECT_EQ(Read(25), -1);
  // Set directly in the state because number 24 reports this flag but ignores writes.
  state->loadedFromSave = 1;
  Write(25, 7);
  EXPECT_EQ(Read(24), 1);
  EXPECT_EQ(Read(25), 7);
}

// The level applied to the game is limited to 0..2 and each level halves the speed factor: 1.0,
// 0.5, 0.25. Asking for 5 through a save slot therefore runs at level 2 while the slot still reads
// 5. Through the live state the limited level is what reads back, so -1 gives 0.
TEST_F(SystemVariablesTest, FrameSkipSetsTheRunningGameAndStoresTheValueAsked) {
  Write(33, 5);
  EXPECT_EQ(runFrameSkipLevel, 2);
  EXPECT_EQ(LiveSystemState().frameSkipLevel, 2);
  EXPECT_EQ(LiveSystemState().speedFactor, 0.25f);
  EXPECT_EQ(Read(33), 5) << "a save slot keeps the value written";
  WriteSystemVariable(LiveSystemState(), 33, -1);
  EXPECT_EQ(runFrameSkipLevel, 0);
  EXPECT_EQ(ReadSystemVariable(LiveSystemState(), 33), 0);
  EXPECT_EQ(LiveSystemState().speedFactor, 1.0f);
  WriteSystemVariable(LiveSystemState(), 33, 1);
  EXPECT_EQ(LiveSystemState().speedFactor, 0.5f);
}

// The three roles 52, 53 and 54 never share a code here: a role given a code already in use hands
// its own old code to the role that had it. They start as 144, 145 and 146, so giving 144 to 54
// after the first swap moves 146 to 53. A code nobody uses, such as 200, changes one role only.
TEST_F(SystemVariablesTest, KeyboardRolesSwapAndRefuseCodesOutOfRange) {
  Write(52, 145);
  EXPECT_EQ(Read(52), 145);
  EXPECT_EQ(Read(53), 144) << "cancel took decide's old code";
  Write(54, 144);
  EXPECT_EQ(Read(54), 144);
  EXPECT_EQ(Read(53), 146);
  Write(52, 200);
  EXPECT_EQ(Read(52), 200);
  EXPECT_EQ(Read(53), 146);

  // One step outside each end of the range, plus zero; all are dropped and the earlier code stays.
  for (int32_t code : {0, 99, 356}) Write(53, code);
  EXPECT_EQ(Read(53), 146);
  EXPECT_TRUE(errors.empty()) << "reported only in test play";
  TestPlayMode = 1;
  Write(52, 356);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::vector<std::string>{"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました", "", ""}));
  // Both ends of the range, 100 and 355, are accepted.
  Write(52, 100);
  Write(53, 355);
  EXPECT_EQ(Read(52), 100);
  EXPECT_EQ(Read(53), 355);
}

// The state holds a pad role as a single bit, and reading turns it into a code: 16 shifted left by
// k reads as 301 + k. Code 315 is thus stored as 16 << 14. Roles swap on a clash as the keyboard
// ones do.
TEST_F(SystemVariablesTest, PadRolesReadAsButtonCodes) {
  EXPECT_EQ(Read(55), 301);
  EXPECT_EQ(Read(56), 302);
  EXPECT_EQ(Read(57), 303);
  Write(55, 302);
  EXPECT_EQ(Read(55), 302);
  EXPECT_EQ(Read(56), 301);
  Write(57, 315);
  EXPECT_EQ(state->padSub, 16 << 14);
  EXPECT_EQ(Read(57), 315);
  // One bit past the last button has no code and reads 0.
  state->padSub = 16 << 15;
  EXPECT_EQ(Read(57), 0);
  // 48 has two button bits set, 16 and 32, so it matches no single button and reads 0.
  state->padSub = 48;
  EXPECT_EQ(Read(57), 0);
}

TEST_F(SystemVariablesTest, ClockModeAndOffsetSetTheClock) {
  Write(75, 1);
  Write(83, 3600);
  EXPECT_EQ(run.ClockMode, 1);
  EXPECT_EQ(run.ClockOffsetSeconds, 3600);
  EXPECT_EQ(Read(75), 1);
  EXPECT_EQ(Read(83), 3600);
  EXPECT_EQ(state->followerShadows, (std::vector<int32_t>(5, -1))) << "no follower's shadow changes";

  // Works out the expected hour independently from the system clock, in UTC for mode 1 and in
  // local time for mode 0.
  auto hourAt = [](bool universal, std::time_t offset) {
    const __time64_t now = _time64(nullptr) + offset;
    std::tm parts{};
    if (universal) _gmtime64_s(&parts, &now);
    else _localtime64_s(&parts, &now);
    return parts.tm_hour;
  };
  for (int mode : {0, 1}) {
    Write(75, mode);
    // The hour is taken on both sides of the read, because it may change between the calls;
    // matching either one is correct. The offset is the 3600 seconds written to 83 above.
    const int before = hourAt(mode == 1, 3600);
    const int hour = Read(80);
    const int after = hourAt(mode == 1, 3600);
    EXPECT_TRUE(hour == before || hour == after) << mode;
  }
  const int month = Read(78), day = Read(79), second = Read(82);
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_TRUE(day >= 1 && day <= 31);
  EXPECT_TRUE(second >= 0 && second <= 60);
  EXPECT_GE(Read(77), 2024);
}

TEST_F(SystemVariablesTest, FollowerShadowsAndSeed) {
  // Numbers 87 to 91 map to the five followers in order, so 89 is the third one and reads 89 * 2 =
  // 178.
  for (int32_t n = 87; n <= 91; ++n) Write(n, n * 2);
  EXPECT_EQ(state->followerShadows, (std::vector<int32_t>{174, 176, 178, 180, 182}));
  EXPECT_EQ(Read(89), 178);

  Write(110, 1234);
  EXPECT_EQ(Read(110), 1234);
  Write(110, 0);
  // Writing 0 picks a seed once and stores it, so a second read must return the same number.
  const int32_t seed = Read(110);
  EXPECT_NE(seed, 0) << "seeded from the tick count";
  EXPECT_EQ(Read(110), seed);
}

TEST_F(SystemVariablesTest, VersionGatesTwoStoredValues) {
  // The version in the basic data decides whether 26 accepts a write: at 229 it is ignored, at 230
  // it is stored.
  GameBasicData.numbers[NumberVersion] = 229;
  Write(26, 5);
  EXPECT_EQ(Read(26), state->value26);
  EXPECT_NE(Read(26), 5);
  GameBasicData.numbers[NumberVersion] = 230;
  Write(26, 5);
  Write(27, 6);
  EXPECT_EQ(Read(26), 5);
  EXPECT_EQ(Read(27), 6);
}

// The writes go through the save slot, yet the values land in the live state, limited on the way:
// 7 becomes 3 for number 22 and -4 becomes 0 for 23. The slot's own value21 stays 0.
TEST_F(SystemVariablesTest, LiveOnlyNumbersUseTheRunningGameWhicheverStoreAsks) {
  Write(21, 9);
  Write(22, 7);
  Write(23, -4);
  EXPECT_EQ(LiveSystemState().value21, 9);
  EXPECT_EQ(LiveSystemState().value22, 3);
  EXPECT_EQ(LiveSystemState().value23, 0);
  EXPECT_EQ(state->value21, 0);
  EXPECT_EQ(Read(22), 3);
}

// The target volume is the written percentage of the live master volume: 80% of 50 is 40. The fade
// starts from the previous target, 90, and lasts 3 frames unless one is already running.
TEST_F(SystemVariablesTest, BackgroundVolumesStartAShortFade) {
  LiveSystemState().bgmMasterVolume = 50;
  SoundManager& sound = TheSoundManager;
  sound.bgmTargetVolume = 90;
  Write(95, 80);
  EXPECT_EQ(sound.bgmTargetVolume, 40);
  EXPECT_EQ(sound.bgmFadeInFrom, 90);
  EXPECT_EQ(sound.bgmFadeLeft, 3);
  EXPECT_EQ(sound.bgmFadeLength, 3);
  EXPECT_EQ(run.BgmVolumePercent, 80);
  EXPECT_EQ(Read(95), 80);
  sound.bgmFadeLeft = 1;
  Write(95, 100);
  EXPECT_EQ(sound.bgmFadeLeft, 1) << "a running fade keeps its frames";
  EXPECT_EQ(sound.bgmTargetVolume, 50);

  run.BgsVolumePercent = 60;
  Write(101, 50);
  EXPECT_EQ(sound.bgsFadeLeft, -1) << "a save slot's master volume leaves the sound alone";
  EXPECT_EQ(Read(101), 50);
  // The same write through the live state does reach the sound: 50% of 60 gives a target of 30.
  WriteSystemVariable(LiveSystemState(), 101, 50);
  EXPECT_EQ(sound.bgsFadeLeft, 0);
  EXPECT_EQ(sound.bgsFadeLength, 1);
  EXPECT_EQ(sound.bgsTargetVolume, 30);
  EXPECT_EQ(LiveSystemState().bgsMasterVolume, 50);
}

// 96 reaches only music the MIDI library plays (as its volume), 98 the playback rate in percent of
// music the game plays itself: each changes only its own kind of music, and both read the value.
TEST_F(SystemVariablesTest, MusicTempoReachesOnlyItsOwnKindOfMusic) {
  const SoundOperations savedOps = SoundOps();
  std::vector<std::pair<int, int>> rates;
  // Records each call instead of changing a playing sound. The lambda holds a reference to the
  // local rates, so the saved operations must be put back before the test ends.
  SoundOps().setFrequency = [&rates](int hertz, int handle) { return rates.push_back({hertz, handle}), 0; };
  SoundManager& sound = TheSoundManager;
  sound.currentBgmIsMidi = false;
  sound.currentBgm = 7;
  sound.baseFrequency[7] = 44100;
  // In the variable store, 9000000 plus n addresses system variable n, so this writes number 96.
  LiveVariableStore().WriteVariable(9000096, 150);
  EXPECT_TRUE(rates.empty()) << "the MIDI tempo leaves music the game plays alone";
  EXPECT_EQ(Read(96), 150);
  LiveVariableStore().WriteVariable(9000098, 150);
  // The new rate is the base frequency times the percentage: 44100 * 150 / 100 = 66150, sent to
  // handle 7.
  EXPECT_EQ(rates, (std::vector<std::pair<int, int>>{{66150, 7}}));
  EXPECT_EQ(Read(98), 150);

  sound.currentBgmIsMidi = true;
  sound.currentBgm = 0;
  sound.midiTempoState = 6;
  LiveVariableStore().WriteVariable(9000098, 80);
  EXPECT_EQ(sound.midiTempoState, 6) << "the playback rate leaves MIDI music alone";
  LiveVariableStore().WriteVariable(9000096, 80);
  EXPECT_EQ(sound.midiTempoState, 6) << "96 gives the MIDI library a volume, not a tempo";
  EXPECT_EQ(Read(96), 80);
  EXPECT_EQ(rates.size(), 1u);
  SoundOps() = savedOps;
}

// The milliseconds of the play-time clock are the running game's, also when a saved game's state
// is asked for them.
TEST_F(SystemVariablesTest, ThePlayClocksMillisecondsAreTheRunningGames) {
  // The two states hold different values, 0 and 400, so the result shows which one was read.
  SystemState saved;
  saved.playTimeMilliseconds = 0;
  LiveSystemState().playTimeMilliseconds = 400;
  EXPECT_EQ(ReadSystemVariable(saved, 30), 400);
  EXPECT_EQ(ReadSystemVariable(LiveSystemState(), 30), 400);
}

// The map stores its scroll in quarter pixels, while 104 and 105 use whole pixels. The map is 960
// by 640 pixels, and without looping X stops at 320, and Y at 161, one pixel past five tiles.
TEST_F(SystemVariablesTest, MapScrollIsReadInTheMapAndClampedOnlyThroughTheLiveStore) {
  TileSize = 32;
  TheMapObject.width = 30;
  TheMapObject.height = 20;
  Write(104, 100);
  EXPECT_EQ(TheMapObject.scrollX, 0) << "a save slot cannot scroll the map";
  SystemState& live = LiveSystemState();
  WriteSystemVariable(live, 104, 10000);
  EXPECT_EQ(TheMapObject.scrollX, 320 * 4);
  EXPECT_EQ(ReadSystemVariable(live, 104), 320);
  WriteSystemVariable(live, 105, -50);
  EXPECT_EQ(TheMapObject.scrollY, 0);
  WriteSystemVariable(live, 105, 10000);
  EXPECT_EQ(TheMapObject.scrollY, (5 * 32 + 1) * 4);

  // Looping lets the view go past the edges, so the limits widen: X may go down to -319, and Y
  // runs from -241 to 401.
  TheMapObject.loopX = TheMapObject.loopY = 1;
  WriteSystemVariable(live, 104, -10000);
  EXPECT_EQ(TheMapObject.scrollX, (1 - 320) * 4);
  WriteSystemVariable(live, 105, -10000);
  EXPECT_EQ(TheMapObject.scrollY, (-240 - 1) * 4);
  WriteSystemVariable(live, 105, 10000);
  EXPECT_EQ(TheMapObject.scrollY, (12 * 32 + 16 + 1) * 4);

  // 965 pixels and three quarters: the fraction is dropped, then 965 modulo 960 leaves 5.
  TheMapObject.scrollX = (960 + 5) * 4 + 3;
  EXPECT_EQ(Read(104), 5) << "taken modulo the map width";
  TheMapObject.scrollX = 700 * 4;
  EXPECT_EQ(Read(104), 700 - 960) << "beyond the last screen it wraps";
  TheMapObject.scrollY = -30 * 4;
  EXPECT_EQ(Read(105), -30);
}

TEST_F(SystemVariablesTest, RunTimeValues) {
  // Number 35 tells whether the player is off its tile position. Both X values agree at first, so
  // it reads 0; moving Y by 8 makes it 1, and the player's betweenTiles field then holds the same
  // answer.
  ThePlayer.pixelX = ThePlayer.tilePixelX = 64;
  EXPECT_EQ(Read(35), 0);
  ThePlayer.pixelY = 8;
  EXPECT_EQ(Read(35), 1);
  EXPECT_EQ(ThePlayer.betweenTiles, 1);

  struct Size {
    int16_t width, height;
    int32_t code;
  };
  // Three screen sizes have a code of their own; any other size, like the last row, gives -1.
  for (Size size : {Size{320, 240, 0}, Size{640, 480, 1}, Size{800, 600, 2}, Size{1280, 720, -1}}) {
    GameBasicData.numbers[NumberScreenWidth] = size.width;
    GameBasicData.numbers[NumberScreenHeight] = size.height;
    EXPECT_EQ(Read(84), size.code) << size.width;
  }
  EXPECT_EQ(Read(116), ScreenWidth / ScreenScale);
  EXPECT_EQ(Read(119), ScreenScale);
  FrameCommandCount = 42;
  EXPECT_EQ(Read(108), 42);
  // The fixture does not restore this counter, so the test resets it itself.
  FrameCommandCount = 0;
  ResetCause = 1;
  EXPECT_EQ(Read(120), 1);
  DownloadStatusValues = {1, 2, 3, 4, 5};
  EXPECT_EQ(Read(45), 3);
  DownloadStatusValues = {};
  // 85 tells the software renderer from a hardware back end as the library answers it.
  VaDed::Gfx_SetNoHardware(0);
  EXPECT_EQ(Read(85), 1);
  VaDed::Gfx_SetNoHardware(1);
  EXPECT_EQ(Read(85), 0);
}

TEST_F(SystemVariablesTest, SystemStrings) {
  // The byte sequence 1, 2, 1 stands for a slash, and runs of slashes shrink to one. The literal
  // is split because a following b would otherwise be read as part of the hex escape.
  WriteSystemString(*state, 10, "a\x01\x02\x01" "b//c");
  EXPECT_EQ(ReadSystemString(*state, 10), "a/b/c");
  // Two markers in a row also end as a single slash. Number 12 is the second follower, as the
  // numbering starts with 11 for the first.
  WriteSystemString(*state, 12, "\x01\x02\x01\x01\x02\x01x");
  EXPECT_EQ(ThePlayer.followers[1].graphicName, "/x");
  WriteSystemString(*state, 15, "last.png");
  EXPECT_EQ(ReadSystemString(*state, 15), "last.png") << "the fifth follower always exists";
  WriteSystemString(*state, 16, "nobody.png");
  EXPECT_EQ(ReadSystemString(*state, 16), "");
  EXPECT_EQ(ReadSystemString(*state, 11), "friend1.png");

  WriteSystemString(*state, 20, "proxy.example");
  WriteSystemString(*state, 21, "8080");
  EXPECT_EQ(proxy, "proxy.example");
  EXPECT_EQ(ReadSystemString(*state, 21), "8080");
  WriteSystemString(*state, 27, "second");
  EXPECT_EQ(ReadSystemString(*state, 27), "second");
  DataFolderName = "Data/";
  EXPECT_EQ(ReadSystemString(*state, 52), "Data/");
  LastErrorText = "one\ntwo\nthree";
  EXPECT_EQ(ReadSystemString(*state, 54), "one\ntwo\nthree");
  // These numbers have no string behind them, so a write is dropped and the read stays empty.
  for (int32_t n : {0, 7, 25, 53, 56, 100, -3}) {
    WriteSystemString(*state, n, "x");
    EXPECT_EQ(ReadSystemString(*state, n), "") << n;
  }
  EXPECT_EQ(CleanGraphicFileName("a///b"), "a/b");
}

}  // namespace
