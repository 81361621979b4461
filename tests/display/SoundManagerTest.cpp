#include <fstream>
#include <functional>

#include "SoundTestSupport.h"

namespace VD_UNITY_ID {

class BackgroundSoundTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    SetList(0, {{"town.ogg", 100, 0, 0}, {"field.ogg", 80, 150, 0}, {"quiet.ogg", 100, 0, 0}});
    SetList(1, {{"rain.ogg", 60, 0, 0}, {"wind.ogg", 0, 0, 0}});
    SetList(2, {{"cursor.wav", 0, 0, 0}, {"door.wav", 50, 200, 0}});
    for (const char* name : {"town.ogg", "field.ogg", "quiet.ogg", "rain.ogg", "wind.ogg", "cursor.wav", "door.wav"})
      WriteDataFile(name, "RIFF sound");
  }
  int Handle(int kind, int id) { return Manager().idHandles[static_cast<size_t>(kind)][id]; }
};

// A list without the loop field is the game's data error: each play reports the missing field and
// reads it as 0, and the sound still plays.
TEST_F(BackgroundSoundTest, AListWithoutALoopFieldReportsItAtEveryPlay) {
  SystemDB.types[1].valueCodes = {2000, 1000, 1001};
  for (DatabaseEntry& entry : SystemDB.types[1].entries) entry.numbers.resize(2);
  PlayGameSound(0, 0, 0, 0, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"エラー：存在しない内容番号を読みに行っています"));
  EXPECT_NE(Handle(0, 0), 0);
  EXPECT_EQ(fake.playing[Handle(0, 0)], 1);
  PlayGameSound(0, 1, 0, 0, 0);
  EXPECT_EQ(errors.size(), 2u);
  // A sound effect reads only its volume and tempo: a list without the loop field plays quietly.
  SystemDB.types[3].valueCodes = {2000, 1000, 1001};
  for (DatabaseEntry& entry : SystemDB.types[3].entries) entry.numbers.resize(2);
  PlayGameSound(2, 1, 0, 0, 0);
  Manager().PlaySystemSE(0);
  EXPECT_EQ(errors.size(), 2u);
}

// An id past the list, or below it, is read through the database like any other: each field a play
// reads reports the missing entry, and nothing plays.
TEST_F(BackgroundSoundTest, IdsOutsideTheListAreReadThroughTheDatabaseWithItsReports) {
  const auto missing = [](int type, int id) {
    return FormatDataMessage(MessageCatalog(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                             MessageCatalog(L"システムDB"), type, id);
  };
  struct Case {
    const char* what;
    std::function<void()> play;
    std::vector<std::string> reports;  // the first text of each window, in order
  };
  const Case cases[] = {
      // A BGM past the list counts as a file slot without a sound: its name is read for the window.
      {"BGM 5000", [] { PlayGameSound(0, 5000, 0, 0, 0); },
       {missing(1, 5000), std::string(MessageCatalog(L"サウンドデータを正常に読み込めませんでした"))}},
      // The name is read first, then the effect's volume and tempo.
      {"system SE 500", [this] { Manager().PlaySystemSE(500); }, {missing(3, 500), missing(3, 500), missing(3, 500)}},
      {"SE -5", [] { PlayGameSound(2, -5, 0, 0, 0); }, {missing(3, -5), missing(3, -5)}},
  };
  fake.failDuplicates = true;  // as the library refuses to duplicate handle 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    fake.calls.clear();
    c.play();
    Update(2);
    std::vector<std::string> shown;
    for (const auto& window : errors) shown.push_back(window[0]);
    EXPECT_EQ(shown, c.reports);
    // A queued effect without a sound plays handle 0, which the library refuses.
    for (const std::string& call : fake.Calls("play")) EXPECT_EQ(call.rfind("play h0 ", 0), 0u) << call;
    EXPECT_TRUE(fake.Calls("load").empty());
  }
  EXPECT_EQ(LiveSystemState().currentBgm, -1);
}

TEST_F(BackgroundSoundTest, CrossFadeMovesBothSoundsOneStepPerUpdateAndUnloadsTheOldOne) {
  PlayGameSound(0, 0, 0, 0, 0);
  Update(2);
  const int town = Handle(0, 0);
  ASSERT_NE(town, 0);
  EXPECT_EQ(fake.volume[town], 250);

  PlayGameSound(0, 2, 30, 0, 0);
  const int quiet = Handle(0, 2);
  ASSERT_NE(quiet, 0);
  EXPECT_EQ(fake.volume[quiet], 0) << "the new BGM starts silent";
  EXPECT_EQ(fake.playing[quiet], 1);
  Update();
  EXPECT_EQ(fake.volume[town], 250) << "the old BGM still has its volume at the first update";
  EXPECT_EQ(fake.volume[quiet], 0);
  Update();
  // Each share is cut to a whole percent before the scale 2.5.
  EXPECT_EQ(fake.volume[town], static_cast<int>(96 * 2.5));
  EXPECT_EQ(fake.volume[quiet], static_cast<int>(3 * 2.5));
  Update(29);
  EXPECT_EQ(fake.volume[town], static_cast<int>(3 * 2.5));
  EXPECT_EQ(Handle(0, 0), town) << "not unloaded before the fade ends";
  Update();
  EXPECT_EQ(fake.volume[town], 0);
  EXPECT_EQ(fake.volume[quiet], 250);
  EXPECT_EQ(Handle(0, 0), 0) << "the faded-out BGM is unloaded";
  EXPECT_EQ(fake.deleted, std::vector<int>{town});
  EXPECT_EQ(Manager().bgmFadeLeft, -1) << "the fade has ended";
}

// A map's music replaced in the frame it started (a start map with music and an event that plays
// the title music at once) has not faded in yet, yet fades out from its target: it sounds at its
// full volume for one update. The recorded start of such a game hears this as a short burst of the
// map's music before the new music; it is the cross-fade the manager is built to do.
TEST_F(BackgroundSoundTest, AMusicReplacedBeforeItsFadeInRanFadesOutFromItsTarget) {
  PlayGameSound(0, 0, 5, -1, -1);
  const int town = Handle(0, 0);
  ASSERT_NE(town, 0);
  EXPECT_EQ(fake.volume[town], 0);
  PlayGameSound(0, 2, 0, 0, 0);
  const int quiet = Handle(0, 2);
  ASSERT_NE(quiet, 0);
  Update();
  EXPECT_EQ(fake.volume[town], 250) << "the replaced music at its target for one update";
  EXPECT_EQ(fake.volume[quiet], 0);
  Update();
  EXPECT_EQ(fake.volume[town], 0);
  EXPECT_EQ(fake.volume[quiet], 250);
  EXPECT_EQ(Handle(0, 0), 0) << "the replaced music is unloaded";
}

// A new BGM always starts silent and is raised by its fade of frames + 1 updates: without a fade
// it is silent at the first update and at its volume from the second, whether it replaces a BGM,
// one still fading out, or nothing.
TEST_F(BackgroundSoundTest, ANewBgmStartsSilentAndReachesItsVolumeThroughItsFade) {
  struct Case {
    const char* what;
    int before;  // 0 nothing, 1 a BGM playing, 2 a BGM stopped and still fading out
    int frames;
    int atPlay, afterFirstUpdate, afterSecondUpdate;
  };
  const Case cases[] = {
      {"nothing before, no fade", 0, 0, 0, 0, 250},
      {"nothing before, a fade of 10 frames", 0, 10, 0, 0, static_cast<int>(9 * 2.5)},
      {"a BGM playing, no fade", 1, 0, 0, 0, 250},
      {"a BGM fading out after its stop, no fade", 2, 0, 0, 0, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayGameSound(0, -1, 0, 0, 0);
    Update(3);
    Manager().ResizeSlots();
    if (c.before != 0) {
      PlayGameSound(0, 0, 0, 0, 0);
      Update(2);
    }
    if (c.before == 2) {
      PlayGameSound(0, -1, 30, 0, 0);
      Update(2);
    }
    const int town = Handle(0, 0);
    PlayGameSound(0, 2, c.frames, 0, 0);
    const int quiet = Handle(0, 2);
    ASSERT_NE(quiet, 0);
    EXPECT_EQ(fake.playing[quiet], 1);
    EXPECT_EQ(fake.volume[quiet], c.atPlay) << "as it starts";
    if (c.before == 2) {
      EXPECT_EQ(fake.volume[town], 0) << "the music fading out is silenced at once";
    }
    Update();
    EXPECT_EQ(fake.volume[quiet], c.afterFirstUpdate) << "after the first update";
    if (c.before == 1) {
      EXPECT_EQ(fake.volume[town], 250) << "the replaced music still sounds";
    }
    Update();
    EXPECT_EQ(fake.volume[quiet], c.afterSecondUpdate) << "after the second update";
  }
}

TEST_F(BackgroundSoundTest, PlayingTheSameSoundAgainJumpsOnlyForBgmWithAStartPosition) {
  PlayGameSound(0, 0, 0, 0, 0);
  PlayGameSound(1, 0, 0, 0, 0);
  Update(3);
  const int bgm = Handle(0, 0), bgs = Handle(1, 0);
  fake.calls.clear();
  PlayGameSound(0, 0, 20, 5000, 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"stop h" + std::to_string(bgm), "position 5000 h" + std::to_string(bgm),
                                                   "play h" + std::to_string(bgm) + " 3 0"}));
  EXPECT_EQ(Manager().bgmFadeLeft, -1) << "no fade";
  fake.calls.clear();
  PlayGameSound(0, 0, 20, 0, 0);
  PlayGameSound(1, 0, 20, 5000, 0);
  EXPECT_TRUE(fake.calls.empty()) << fake.calls.front();
  EXPECT_EQ(Handle(1, 0), bgs);
}

TEST_F(BackgroundSoundTest, StoppingAListBgmDeletesItAtOnceWhileAFileSlotBgmFadesForOneMoreUpdate) {
  PlayGameSound(0, 0, 0, 0, 0);
  Update(2);
  const int town = Handle(0, 0);
  PlayGameSound(0, -1, 0, 0, 0);
  EXPECT_EQ(fake.deleted, std::vector<int>{town});
  EXPECT_EQ(Handle(0, 0), 0);
  EXPECT_EQ(LiveSystemState().currentBgm, -1);

  WriteDataFile("bgm/slot.ogg", "RIFF slot");
  const int slot = Manager().RegisterSoundFile(0, 0, 0, 100, 100, 0, "bgm/slot.ogg");
  ASSERT_EQ(slot, 3);
  PlayGameSound(0, slot, 0, 0, 0);
  Update(2);
  const int slotHandle = Handle(0, slot);
  ASSERT_NE(slotHandle, 0);
  PlayGameSound(0, -1, 0, 0, 0);
  Update();
  EXPECT_EQ(fake.volume[slotHandle], 250) << "it keeps its volume through the next update";
  EXPECT_EQ(fake.playing[slotHandle], 1);
  Update();
  EXPECT_EQ(fake.volume[slotHandle], 0);
  EXPECT_EQ(Handle(0, slot), 0) << "released at the update after";
  EXPECT_EQ(fake.deleted.back(), slotHandle);
}

TEST_F(BackgroundSoundTest, VolumeScaleFollowsTheDataVersionAndTempoScalesTheRate) {
  struct Case {
    int version, bgmVolume;
  } cases[] = {{210, 100}, {211, 250}};
  for (const Case& c : cases) {
    TheSoundManager = SoundManager();
    LiveSystemState() = SystemState();
    GameBasicData.numbers[NumberVersion] = static_cast<int16_t>(c.version);
    PlayGameSound(0, 0, 0, 0, 0);
    Update(2);
    EXPECT_EQ(fake.volume[Handle(0, 0)], c.bgmVolume) << c.version;
  }
  PlayGameSound(0, 1, 0, 0, 0);
  EXPECT_EQ(fake.frequency[Handle(0, 1)], 66150) << "tempo 150 of a 44100 Hz file";
  EXPECT_EQ(Manager().bgmTargetVolume, 80);
  EXPECT_EQ(LiveSystemState().groupValues[1], 150) << "the recorded tempo";
}

// The sound command takes its fade frames from a variable as well: a fade of fewer than -1 frames
// is no fade. The new sound is at its volume (never past it) from the first update on, and a
// sound stopped that way is silenced, stopped and unloaded.
TEST_F(BackgroundSoundTest, AFadeOfFewerThanMinusOneFramesIsNoFade) {
  SetList(0, {{"town.ogg", 40, 0, 0}, {"field.ogg", 80, 150, 0}});
  for (const int frames : {-1, -5, INT32_MIN}) {
    SCOPED_TRACE(frames);
    PlayGameSound(0, -1, 0, 0, 0);
    PlayGameSound(1, -1, 0, 0, 0);
    Update(3);
    Manager().ResizeSlots();
    PlayGameSound(0, 0, frames, 0, 0);
    PlayGameSound(1, 0, frames, 0, 0);
    const int town = Handle(0, 0), rain = Handle(1, 0);
    ASSERT_NE(town, 0);
    ASSERT_NE(rain, 0);
    for (int update = 0; update < 3; ++update) {
      Update();
      EXPECT_EQ(fake.volume[town], 100) << "40 percent at the scale 2.5, update " << update;
      EXPECT_EQ(fake.volume[rain], 150) << "60 percent, update " << update;
    }
    PlayGameSound(0, -1, frames, 0, 0);
    PlayGameSound(1, -1, frames, 0, 0);
    Update();
    EXPECT_EQ(fake.volume[town], 0);
    EXPECT_EQ(fake.volume[rain], 0);
    EXPECT_EQ(Manager().bgmFadeLeft, -1);
    EXPECT_EQ(Manager().bgsFadeLeft, -1);
  }
  // The longest fade does not wrap into a negative count.
  PlayGameSound(0, 1, INT32_MAX, 0, 0);
  EXPECT_EQ(Manager().bgmFadeLeft, INT32_MAX);
}

TEST_F(BackgroundSoundTest, BgsFadesInToAtLeastOneAndIsNeverGivenALoopEnd) {
  WriteDataFile("tagged.ogg", OggWithTags("LOOPSTART=44100.LOOPLENGTH=88200."));
  SetList(1, {{"rain.ogg", 60, 0, 0}, {"tagged.ogg", 0, 0, 0}});
  LiveSystemState().bgsMasterVolume = 1;
  PlayGameSound(1, 0, 4, 0, 0);
  EXPECT_EQ(Manager().bgsTargetVolume, 1) << "60 x 1 / 100 is raised to 1";
  PlayGameSound(1, 1, 0, 0, 0);
  const int tagged = Handle(1, 1);
  EXPECT_EQ(fake.loopPointSample[tagged], 44100);
  EXPECT_EQ(fake.loopEnd.count(tagged), 0u);
}

TEST_F(BackgroundSoundTest, SoundEffectsPlayWhenTheirDelayRunsOut) {
  struct Case {
    int divider, playsOnUpdate;
  } cases[] = {{1, 11}, {2, 6}};
  for (const Case& c : cases) {
    FrameDivisor = c.divider;
    TheSoundManager = SoundManager();
    fake.calls.clear();
    PlayGameSound(2, 1, 10, 0, 0);
    const int door = Handle(2, 1);
    EXPECT_EQ(fake.volume[door], static_cast<int>(50 * 2.5));
    EXPECT_EQ(fake.frequency[door], 88200);
    int played = 0;
    for (int update = 1; update <= 12 && played == 0; ++update) {
      Update();
      if (!fake.Calls("play h" + std::to_string(door)).empty()) played = update;
    }
    EXPECT_EQ(played, c.playsOnUpdate) << "frame step " << c.divider;
  }
}

TEST_F(BackgroundSoundTest, TaggedSoundEffectsUseTheirOwnHandleUntilStoppedByTag) {
  PlayGameSound(2, 0, 0, 0, 3);
  PlayGameSound(2, 0, 0, 0, 0);
  const int shared = Handle(2, 0);
  ASSERT_EQ(Manager().seQueueHandles.size(), 2u);
  const int own = Manager().seQueueHandles[0];
  EXPECT_NE(own, shared);
  Update();
  EXPECT_EQ(fake.playing[own], 1);
  Manager().StopSE(3);
  EXPECT_EQ(fake.playing.count(own), 0u) << "stopped and deleted";
  EXPECT_EQ(fake.deleted, std::vector<int>{own});
  EXPECT_EQ(Manager().seQueueHandles, std::vector<int32_t>{shared}) << "the untagged one stays";

  fake.playing[shared] = 0;
  Update();
  EXPECT_TRUE(Manager().seQueueHandles.empty()) << "a played entry leaves the queue once it has stopped";
  EXPECT_EQ(Handle(2, 0), 0) << "and its list entry is unloaded";
}

TEST_F(BackgroundSoundTest, ATaggedEffectWithoutItsOwnHandleStopsNothing) {
  PlayGameSound(2, 0, 0, 0, 4);
  fake.failDuplicates = true;
  PlayGameSound(2, 0, 0, 0, 4);
  Update();
  EXPECT_EQ(Manager().seQueueHandles.size(), 2u) << "the first effect was not stopped by the second";
}

TEST_F(BackgroundSoundTest, QueuedStopRunsWhenItsDelayRunsOut) {
  PlayGameSound(2, 0, 0, 0, 5);
  PlayGameSound(2, -1, 2, 0, 5);
  Update();
  ASSERT_EQ(Manager().seQueueHandles.size(), 2u);
  Update(2);
  EXPECT_TRUE(Manager().seQueueHandles.empty());
}

TEST_F(BackgroundSoundTest, SoundSettingGatesWhatPlays) {
  struct Case {
    int setting;
    bool bgm, se;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SEandBGM = c.setting;
    TheSoundManager = SoundManager();
    LiveSystemState() = SystemState();
    fake.playing.clear();
    PlayGameSound(0, 0, 0, 0, 0);
    PlayGameSound(2, 0, 0, 0, 0);
    Update();
    EXPECT_EQ(LiveSystemState().currentBgm, 0) << "the BGM id is recorded either way, setting " << c.setting;
    EXPECT_EQ(Handle(0, 0) != 0, c.bgm) << c.setting;
    EXPECT_EQ(!Manager().seQueueHandles.empty(), c.se) << c.setting;
  }
  SEandBGM = 1;
  TheSoundManager = SoundManager();
  EXPECT_TRUE(Manager().LoadSoundFile(0, 0));
  EXPECT_EQ(Handle(0, 0), 0);
}

TEST_F(BackgroundSoundTest, SystemSoundsNeedANumberAndAFileName) {
  SetList(2, {{"cursor.wav", 0, 0, 0}, {"", 0, 0, 0}});
  Manager().PlaySystemSE(-1);
  Manager().PlaySystemSE(1);
  EXPECT_TRUE(Manager().seQueueHandles.empty());
  Manager().PlaySystemSE(0);
  EXPECT_EQ(Manager().seQueueHandles.size(), 1u);
  EXPECT_EQ(Manager().seQueueTags[0], -1);
}

TEST_F(BackgroundSoundTest, ReleasingKeepsWhatPlaysUnlessAllIsAsked) {
  PlayGameSound(0, 0, 0, 0, 0);
  Manager().LoadSoundFile(1, 0);
  const int bgs = Handle(1, 0);
  fake.playing[bgs] = 0;
  EXPECT_FALSE(Manager().ReleaseSoundEntry(0, 0)) << "the current BGM is not released";
  Manager().ReleaseSoundHandles(false);
  EXPECT_NE(Handle(0, 0), 0);
  EXPECT_EQ(Handle(1, 0), 0);
  Manager().ReleaseSoundHandles(true);
  EXPECT_EQ(Handle(0, 0), 0);
  EXPECT_EQ(fake.Calls("deleteall").size(), 1u);
}

TEST_F(BackgroundSoundTest, MissingAndEscapingFilesAreReportedWithTheirNamesUnchanged) {
  SetList(0, {{"bgm/100%s.ogg", 0, 0, 0}, {"../../outside.ogg", 0, 0, 0}, {"", 0, 0, 0}});
  std::ofstream(folder.parent_path() / "outside.ogg") << "RIFF";
  for (int id = 0; id < 3; ++id) EXPECT_FALSE(Manager().LoadSoundFile(0, id)) << id;
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0][1], "ｼｽﾃﾑDBﾀｲﾌﾟ1-0:" + DataFolderPath + "bgm/100%s.ogg が見つかりません");
  EXPECT_EQ(errors[1][1], "ｼｽﾃﾑDBﾀｲﾌﾟ1-1:" + DataFolderPath + "../../outside.ogg が見つかりません");
  EXPECT_NE(errors[2][1].find("空欄"), std::string::npos);
  EXPECT_EQ(fake.loads, 0);
}

}  // namespace
