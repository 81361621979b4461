/*
 * Tests the key replay: the random generator it depends on, recording, playback, loading from a
 * save, the restart at the title and the live buttons during a replay. A recording is two parallel
 * lists, where counts[i] says how to read values[i]: 250 marks a starting seed, 251 a seed check,
 * and the recorder's run lengths go up to 240 frames of one button byte. The generator, the replay
 * flags and the live recording are global, so the fixture saves them before a test and puts them
 * back after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/shell/GameRandom.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/KeyReplayFrame.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

class KeyReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A peek reads the generator's state without advancing it, so saving it does not disturb the
    // sequence.
    savedSeed = GameRandom(GameRandomPeek);
    savedLanguage = InterfaceLanguage;
    InterfaceLanguage = 0;
    savedFlags = {ReplayRunning, ReplayEnded};
    ReplayRunning = ReplayEnded = 0;
    savedLive = LiveInputReplay();
    // The three lines of a report are joined with bars, so a message with only a first line is
    // stored as "message||". The lambda holds this, so TearDown must remove it before the fixture
    // is destroyed.
    SetDataErrorWindow([this](const std::string& l1, const std::string& l2, const std::string& l3) { reports.push_back(l1 + "|" + l2 + "|" + l3); });
  }
  void TearDown() override {
    SetDataErrorWindow(nullptr);
    GameRandom(GameRandomSeed, savedSeed);
    InterfaceLanguage = savedLanguage;
    ReplayRunning = savedFlags.first;
    ReplayEnded = savedFlags.second;
    LiveInputReplay() = savedLive;
  }

  std::vector<std::string> reports;
  uint32_t savedSeed = 0;
  int savedLanguage = 0;
  std::pair<uint8_t, uint8_t> savedFlags;
  InputReplay savedLive;
};

TEST_F(KeyReplayTest, TheGeneratorDrawsTheMinimalStandardSequenceBelowTwoBillion) {
  GameRandom(GameRandomSeed, 1);
  EXPECT_EQ(GameRandom(GameRandomDraw), 16807u);
  EXPECT_EQ(GameRandom(GameRandomDraw), 282475249u);
  EXPECT_EQ(GameRandom(GameRandomDraw), 1622650073u);
  EXPECT_EQ(GameRandom(GameRandomPeek), 1622650073u);
  // Results above two billion are drawn over again.
  uint64_t x = 1;
  // The reference sequence is computed in 64 bits because x * 16807 does not fit in 32. A rejected
  // x still becomes the state for the next step; only its output is skipped.
  std::vector<uint32_t> expected;
  while (expected.size() < 2000) {
    x = x * 16807 % 2147483647;
    if (x <= 2000000000u) expected.push_back(static_cast<uint32_t>(x));
  }
  GameRandom(GameRandomSeed, 1);
  for (uint32_t value : expected) ASSERT_EQ(GameRandom(GameRandomDraw), value);
}

TEST_F(KeyReplayTest, ASeedOfZeroBecomesTheTickCount) {
  // Read before seeding, so a seed taken from the later tick count is not below it.
  const auto before = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  const uint32_t seed = GameRandom(GameRandomSeed, 0);
  EXPECT_GE(seed, before);
  EXPECT_NE(seed, 0u);
  EXPECT_EQ(GameRandom(GameRandomPeek), seed);
  GameRandom(GameRandomSeed, 2147483647);  // a multiple of the modulus would draw 0 for ever
  EXPECT_NE(GameRandom(GameRandomDraw), 0u);
}

TEST_F(KeyReplayTest, RecordingCountsRunsOfAtMost240Frames) {
  GameRandom(GameRandomSeed, 42);
  InputReplay replay;
  // A new recording already opens with one entry, the generator's current seed.
  EXPECT_EQ(replay.counts, std::vector<uint8_t>{250});
  EXPECT_EQ(replay.values, std::vector<int32_t>{42});
  // 500 equal frames split into 240 + 240 + 20. The last 20 stay pending until the buttons change
  // or Flush is called, so the first frame of 0x02 is what appends them.
  for (int frame = 0; frame < 500; ++frame) replay.RecordFrame(0x11);
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{250, 240, 240})) << "the run in progress is not appended yet";
  replay.RecordFrame(0x02);
  replay.RecordFrame(0x02);
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{250, 240, 240, 20}));
  replay.Flush();
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{250, 240, 240, 20, 2}));
  EXPECT_EQ(replay.values, (std::vector<int32_t>{42, 0x11, 0x11, 0x11, 0x02}));
  replay.Flush();
  EXPECT_EQ(replay.counts.size(), 5u) << "nothing pending, nothing added";
}

TEST_F(KeyReplayTest, ReplayPlaysTheRunsFrameByFrameAndEndsOnce) {
  InputReplay replay;
  // Seed 7, two frames of 0x11, a run of zero frames that is skipped without using up a frame, one
  // frame of 0x82, then a seed check as the last entry.
  replay.counts = {250, 2, 0, 1, 251};
  replay.values = {7, 0x11, 0x20, 0x82, 99};
  std::vector<uint8_t> states;
  for (int frame = 0; frame < 3; ++frame) {
    const ReplayButtons b = replay.NextFrame();
    states.push_back(b.StateByte());
  }
  EXPECT_EQ(states, (std::vector<uint8_t>{0x11, 0x11, 0x82}));
  EXPECT_EQ(replay.replayedFrames, 3);
  EXPECT_TRUE(reports.empty()) << "a seed check this early is not compared";
  EXPECT_EQ(ReplayEnded, 0);
  const ReplayButtons after = replay.NextFrame();
  EXPECT_EQ(after.StateByte(), 0);
  EXPECT_EQ(ReplayEnded, 1);
  // A second call past the end adds no second report, yet it still counts as a replayed frame,
  // which brings the total to 5.
  replay.NextFrame();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::string(MessageCatalog(L"リプレイデータが終了しました")) + "||");
  EXPECT_EQ(replay.replayedFrames, 5);
}

TEST_F(KeyReplayTest, ALateSeedCheckReportsADifferentSeedAndGoesOn) {
  InputReplay replay;
  // Ten empty runs move the seed checks far enough into the list to be compared. One NextFrame
  // call then passes all of them: 500 differs from the current 600 and is reported, 600 matches,
  // and the run of 0x01 supplies the frame's buttons.
  replay.counts.assign(10, 0);
  replay.values.assign(10, 0);
  replay.counts.insert(replay.counts.end(), {251, 251, 1});
  replay.values.insert(replay.values.end(), {500, 600, 0x01});
  GameRandom(GameRandomSeed, 600);
  EXPECT_EQ(replay.NextFrame().up, 1);
  ASSERT_EQ(reports.size(), 1u);
  char expected[128];
  std::snprintf(expected, sizeof expected, MessageCatalog(L"乱数シードが違います 保存=%d 現在=%d"), 500, 600);
  EXPECT_EQ(reports[0], std::string(expected) + "||");
}

TEST_F(KeyReplayTest, TheSaveSectionReadsARecordingOrLeavesTheRecordAlone) {
  InputReplay replay;
  replay.counts = {250, 9};
  replay.values = {1, 2};
  DataReadBuffer save;
  // A leading 0 byte means the save holds no recording, which counts as success.
  save.Assign({0});
  EXPECT_TRUE(replay.LoadFromSave(save));
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{250, 9}));

  // A leading 1, the entry count 3 as four little-endian bytes, then the entries. Values after 250
  // and 251 take four bytes, so 0x39 0x30 0 0 is 12345 and four 0xFF bytes are -1; the value after
  // a run length takes one byte.
  const std::vector<uint8_t> section = {1, 3, 0, 0, 0, 250, 0x39, 0x30, 0, 0, 4, 0x21, 251, 0xFF, 0xFF, 0xFF, 0xFF};
  save.Assign(section);
  ASSERT_TRUE(replay.LoadFromSave(save));
  EXPECT_EQ(save.Cursor(), save.Size());
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{250, 4, 251}));
  EXPECT_EQ(replay.values, (std::vector<int32_t>{12345, 0x21, -1}));

  // Every shorter prefix must fail, including the empty one, which lacks even the leading byte.
  for (size_t length = 0; length < section.size(); ++length) {
    save.Assign(std::vector<uint8_t>(section.begin(), section.begin() + static_cast<ptrdiff_t>(length)));
    EXPECT_FALSE(replay.LoadFromSave(save)) << length;
    EXPECT_TRUE(save.Overrun()) << length;
  }
  save.Assign({1, 0xFF, 0xFF, 0xFF, 0x7F, 250});
  EXPECT_FALSE(replay.LoadFromSave(save)) << "a count the save cannot hold";

  // A save that runs out keeps what it held of the recording over the one there before.
  replay.counts = {250, 5, 7};
  replay.values = {1, 2, 3};
  // Three entries are announced but only the first, 10 with value 3, is there: it replaces entry
  // 0, and entries 1 and 2 keep their old contents.
  save.Assign({1, 3, 0, 0, 0, 10, 3});
  EXPECT_FALSE(replay.LoadFromSave(save));
  EXPECT_TRUE(save.Overrun());
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{10, 5, 7}));
  EXPECT_EQ(replay.values, (std::vector<int32_t>{3, 2, 3}));
}

TEST_F(KeyReplayTest, TheTitleResetRecordsAfreshOrSeedsTheReplay) {
  GameRandom(GameRandomSeed, 77);
  // Leaves a run pending, which the restart must drop along with the old lists.
  LiveInputReplay().RecordFrame(1);
  RestartInputReplayForTitle();
  EXPECT_EQ(LiveInputReplay().counts, std::vector<uint8_t>{250});
  EXPECT_EQ(LiveInputReplay().values, std::vector<int32_t>{77});

  LiveInputReplay().counts = {250, 3};
  LiveInputReplay().values = {4711, 1};
  // With a replay running, the restart keeps the recording and seeds the generator from its first
  // value, 4711.
  ReplayRunning = 1;
  RestartInputReplayForTitle();
  EXPECT_EQ(GameRandom(GameRandomPeek), 4711u);
  EXPECT_EQ(LiveInputReplay().counts.size(), 2u);
}

// While a replay plays, the player's live buttons speed it up or cancel it; outside a replay they
// change nothing.
TEST_F(KeyReplayTest, LiveButtonsSpeedAReplayUpOrCancelIt) {
  struct Case {
    uint8_t running, decide, sub, cancel;
    int frameTime;
    uint8_t ended;
  };
  // Decide shortens the frame time from 17 to 5, and decide with sub to 1; sub alone changes
  // nothing. Cancel keeps 17 but ends the replay. The last case presses everything with no replay
  // running.
  const Case cases[] = {
      {1, 0, 0, 0, 17, 0}, {1, 1, 0, 0, 5, 0}, {1, 1, 1, 0, 1, 0}, {1, 0, 1, 0, 17, 0},
      {1, 0, 0, 1, 17, 1}, {0, 1, 1, 1, 17, 0},
  };
  // The fixture does not save the scene, so this test restores it itself.
  const int scene = TheRunState.Scene;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.running) << int(c.decide) << int(c.sub) << int(c.cancel));
    ReplayRunning = c.running;
    ReplayEnded = 0;
    GameInput input;
    input.liveDecide = c.decide;
    input.liveSub = c.sub;
    input.liveCancel = c.cancel;
    EXPECT_EQ(ReplayPassFrameTime(input, 17), c.frameTime);
    EXPECT_EQ(ReplayEnded, c.ended);
    // The next pass ends a cancelled replay before anything else of the frame runs.
    EXPECT_EQ(EndFinishedReplay(), c.ended != 0);
    EXPECT_EQ(ReplayRunning, c.ended ? 0 : c.running);
  }
  TheRunState.Scene = scene;
}

}  // namespace
