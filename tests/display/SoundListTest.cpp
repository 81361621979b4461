/*
 * Checks how the sound manager registers, loads and plays files, against a fake sound device that
 * records loads, calls, volumes and frequencies. A registration text names a file, and further
 * lines may give its volume, frequency and loop start; the manager writes them into the next of
 * ten slots of that kind and answers with the slot's id. Kind 0 is BGM, 1 is BGS and 2 is SE, and
 * SystemDB holds each kind under type kind + 1. The tests read results back from the database, the
 * manager's handles and the fake.
 */
#include "SoundTestSupport.h"

namespace VD_UNITY_ID {

class SoundListTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    // An entry is a file name, then volume, frequency and loop start in milliseconds. It takes id
    // 0, and the file slots in these tests are ids 1 to 10.
    SetList(0, {{"town.ogg", 100, 0, 0}});
    SetList(2, {{"cursor.wav", 0, 0, 0}});
    WriteDataFile("town.ogg", "RIFF");
    WriteDataFile("bgm/a.ogg", "RIFF a");
    WriteDataFile("se/b.wav", "RIFF b");
  }
  std::string SlotName(int kind, int id) { return SystemDB.ReadString(kind + 1, id, 0); }
};

TEST_F(SoundListTest, ElevenRegistrationsCycleThroughTheTenSlots) {
  std::vector<int32_t> slots;
  for (int i = 0; i < 11; ++i) slots.push_back(Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/b.wav"));
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
  EXPECT_EQ(LinkedRunState().FileSlotCursors[2], 1);
  EXPECT_EQ(SlotName(2, 1), "se/b.wav");
  EXPECT_EQ(SlotName(2, 10), "") << "the slot registered before is cleared";
  EXPECT_EQ(fake.loads, 1) << "a file already loaded is not loaded again";
  // Clearing slot 10 removes its name only; its handle remains and is the one slot 1 now shares.
  EXPECT_EQ(Manager().idHandles[2][1], Manager().idHandles[2][10]);
}

TEST_F(SoundListTest, RegistrationTextsAreCheckedBeforeAnythingLoads) {
  // The first line must hold a name, so a text that begins with a line break is refused. A
  // one-letter name passes alone but not with a second line. The two accepted texts get slots 1
  // and 2, so a refused text uses up no slot.
  struct Case {
    const char* text;
    int32_t answer;
  } cases[] = {
      {"", -1},         {"\nbgm/a.ogg", -1}, {"a\n80", -1},          {"\r\r", -1},
      {"a", 1},         {"\r\na", -1},       {"bgm/a.ogg\r\n80", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Manager().RegisterSoundFile(0, 0, 0, 100, 100, 0, c.text), c.answer) << "text \"" << c.text << "\"";
  // This is the second line of the last case, so that case has to stay last.
  EXPECT_EQ(LinkedRunState().RegisteredSoundVolume, 80);
}

TEST_F(SoundListTest, ARegisteredBgmIsAdjustedNotRestartedWhenRegisteredAgain) {
  LiveSystemState().bgmMasterVolume = 50;
  // The lines in the text win over the arguments 100, 100 and 0.
  const int32_t slot = Manager().RegisterSoundFile(0, 30, 0, 100, 100, 0, "bgm/a.ogg\n80\n120\n30");
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(SystemDB.ReadInt(1, slot, 1), 80);
  EXPECT_EQ(SystemDB.ReadInt(1, slot, 2), 120);
  EXPECT_EQ(SystemDB.ReadInt(1, slot, 3), 30);
  PlayGameSound(0, slot, 0, 0, 0);
  Update(3);
  const int h = Manager().currentBgm;
  ASSERT_NE(h, 0);
  // The entry's volume 80 at master volume 50 gives 80 x 50 / 100 = 40.
  EXPECT_EQ(Manager().bgmTargetVolume, 40);
  fake.calls.clear();

  // The file is already playing, so the answer is -10 instead of a slot and only its volume and
  // frequency change.
  EXPECT_EQ(Manager().RegisterSoundFile(0, 30, 0, 100, 100, 0, "bgm/a.ogg\n100\n150"), -10);
  EXPECT_EQ(LinkedRunState().FileSlotCursors[0], 1) << "the cursor stays";
  EXPECT_TRUE(fake.Calls("play").empty());
  // 150 percent of 44100 is 66150.
  EXPECT_EQ(fake.frequency[h], 66150);
  // The fade argument 30 becomes 31 steps. After 31 updates the volume is still short of its
  // target, and the next one reaches it.
  EXPECT_EQ(Manager().bgmFadeLength, 31);
  Update(31);
  EXPECT_LT(fake.volume[h], 125);
  Update();
  EXPECT_EQ(fake.volume[h], 125) << "100 x 50 / 100 at the scale 2.5, after 31 steps";
}

TEST_F(SoundListTest, InitializeStopsEverythingAndEmptiesTheLists) {
  PlayGameSound(0, 0, 0, 0, 0);
  EXPECT_EQ(Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/b.wav"), 1);
  // This word in place of a file name resets the sounds; it answers -10 and takes no slot.
  EXPECT_EQ(Manager().RegisterSoundFile(0, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
  // No BGM is -1 in the system state, where 0 is a valid id, but 0 in the manager, which holds a
  // handle.
  EXPECT_EQ(LiveSystemState().currentBgm, -1);
  EXPECT_EQ(Manager().currentBgm, 0);
  EXPECT_FALSE(Manager().listsPrepared);
  EXPECT_TRUE(fileHandles[1].empty());
  EXPECT_EQ(fake.Calls("deleteall").size(), 1u);
}

TEST_F(SoundListTest, ATypeWithoutRoomForTenSlotsRefusesRegistration) {
  // Nine entries are one too few for the ten slots.
  SetList(1, {}, 9);
  EXPECT_EQ(Manager().RegisterSoundFile(1, 0, 0, 100, 100, 0, "bgm/a.ogg"), -1);
  EXPECT_EQ(SystemDB.GetDataCount(2), 9) << "nothing was written before the lists";
}

TEST_F(SoundListTest, LoopTagsAreSeenOnlyWhenTheyStartInTheFirstThousandBytes) {
  struct Case {
    // The tag only has to begin within bytes 0 to 999: at offset 999 its digits lie beyond the
    // limit and are still read.
    size_t offset;
    int32_t start;
  } cases[] = {{0, 44100}, {999, 44100}, {1000, 0}};
  for (const Case& c : cases) {
    // Without this the last case would find the value of the case before instead of 0.
    Manager().tagLoopStart.clear();
    const std::string image = std::string(c.offset, 'x') + "LOOPSTART=44100";
    Manager().ReadOggLoopPoints(7, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_EQ(Manager().tagLoopStart[7], c.start) << "offset " << c.offset;
  }
  const std::string both = "LOOPSTART=44100 LOOPLENGTH=88200 LOOPSTART=10";
  Manager().ReadOggLoopPoints(8, reinterpret_cast<const uint8_t*>(both.data()), both.size());
  EXPECT_EQ(Manager().tagLoopStart[8], 10) << "a later tag replaces an earlier one";
  // The end is start plus length, taken with the start that won: 10 + 88200 = 88210.
  EXPECT_EQ(Manager().tagLoopEnd[8], 88210);
}

TEST_F(SoundListTest, BgmLoopComesFromTheEntryBeforeTheTags) {
  WriteDataFile("tagged.ogg", OggWithTags("LOOPSTART=44100\x01LOOPLENGTH=88200\x01"));
  // Both entries use the same tagged file; the second has its own loop start of 2500 ms, which
  // makes the tags, and with them the loop end, drop out.
  SetList(0, {{"tagged.ogg", 0, 0, 0}, {"tagged.ogg", 0, 0, 2500}});
  PlayGameSound(0, 0, 0, 0, 0);
  const int tagged = Manager().currentBgm;
  EXPECT_EQ(fake.loopPointSample[tagged], 44100);
  // 44100 + 88200 = 132300 samples.
  EXPECT_EQ(fake.loopEnd[tagged], 132300);
  EXPECT_EQ(fake.Calls("hold").front(), "hold 2") << "compressed data decoded while playing";
  PlayGameSound(0, 1, 0, 0, 0);
  EXPECT_EQ(fake.loopPointMs[Manager().currentBgm], 2500);
  EXPECT_EQ(fake.loopEnd.count(Manager().currentBgm), 0u);
}

TEST_F(SoundListTest, MidiIsRefusedForBgsAndSe) {
  WriteDataFile("rain.mid", "MThd");
  SetList(1, {{"rain.mid", 0, 0, 0}});
  SetList(2, {{"rain.mid", 0, 0, 0}});
  EXPECT_FALSE(Manager().LoadSoundFile(1, 0));
  EXPECT_FALSE(Manager().LoadSoundFile(2, 0));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], "音声ファイル読み込みエラー  BGSにMIDIが設定されています");
  EXPECT_EQ(errors[0][1], "rain.mid");
  // The two messages differ in their spacing, two plain spaces for BGS and one full-width space
  // here, and must match exactly.
  EXPECT_EQ(errors[1][0], "音声ファイル読み込みエラー　SEにMIDIが設定されています");
  EXPECT_EQ(fake.loads, 0);
}

// Only -1 means "no sound"; another negative number is an entry like any other, which the
// database does not hold.
TEST_F(SoundListTest, ANegativeIdOtherThanMinusOneIsAMissingEntry) {
  EXPECT_TRUE(Manager().LoadSoundFile(0, -1));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(Manager().LoadSoundFile(0, -3));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back()[0], "音声ファイル読み込みエラー");
  // The double dash is the separator followed by the minus sign of -3.
  EXPECT_NE(errors.back()[1].find("ｼｽﾃﾑDBﾀｲﾌﾟ1--3"), std::string::npos) << errors.back()[1];
}

TEST_F(SoundListTest, NamedFilesAreWarnedAboutWhenTheyLookLikeImagesAndReportedWhenMissing) {
  WriteDataFile("se/face.png", "RIFF");
  EXPECT_EQ(Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/face.png"), 1);
  // A missing file still gets its slot; only the handle stays 0.
  EXPECT_EQ(Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/none.wav"), 2);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][1], "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/se/face.png」は画像ファイルの可能性があります");
  EXPECT_EQ(errors[1][1], "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/se/none.wav」が見つかりません\n");
  EXPECT_EQ(errors[1][2], "");
  EXPECT_NE(Manager().idHandles[2][1], 0) << "the warned file still loads";
  EXPECT_EQ(Manager().idHandles[2][2], 0);
}

TEST_F(SoundListTest, ASoundEffectStillPlayingInAReusedSlotCanStillBeStopped) {
  const int32_t first = Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/b.wav");
  PlayGameSound(2, first, 0, 0, 0);
  Update();
  const int h = Manager().idHandles[2][first];
  ASSERT_EQ(fake.playing[h], 1);
  // The first sound took slot 1, so the last of these ten comes round to it while h is still
  // playing. The manager then keeps h in strayHandles, where StopSE finds it.
  for (int i = 0; i < 10; ++i) Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, i % 2 ? "se/b.wav" : "cursor.wav");
  EXPECT_EQ(Manager().strayHandles, std::vector<int32_t>{h});
  Manager().StopSE(0);
  EXPECT_EQ(fake.playing[h], 0);
  EXPECT_TRUE(Manager().strayHandles.empty());
}

TEST_F(SoundListTest, ADataReloadPlaysTheSameSoundsAgainAndPutsANamedOneIntoTheFirstSlot) {
  SetList(1, {{"town.ogg", 50, 0, 0}});
  Manager().RegisterSoundFile(0, 0, 0, 100, 100, 0, "town.ogg");
  const int32_t slot = Manager().RegisterSoundFile(0, 0, 0, 100, 100, 0, "bgm/a.ogg\n90\n110\n40");
  PlayGameSound(0, slot, 0, 0, 0);
  PlayGameSound(1, 0, 0, 0, 0);
  ASSERT_EQ(LiveSystemState().currentBgm, 2) << "the second slot";
  SystemDB.WriteString(1, 1, 0, "");  // the reload reads the lists afresh

  // The BGM playing from slot 2 is registered again by name, so it lands in slot 1 with its volume
  // 90, frequency 110 and loop start 40.
  RestartSoundsAfterDataReload();
  EXPECT_EQ(LiveSystemState().currentBgm, 1) << "the first file slot";
  EXPECT_EQ(SlotName(0, 1), "bgm/a.ogg");
  EXPECT_EQ(SystemDB.ReadInt(1, 1, 1), 90);
  EXPECT_EQ(SystemDB.ReadInt(1, 1, 2), 110);
  EXPECT_EQ(SystemDB.ReadInt(1, 1, 3), 40);
  EXPECT_EQ(LinkedRunState().SoundIdCounters[0], 1);
  EXPECT_NE(Manager().currentBgm, 0);
  EXPECT_EQ(Manager().bgmFadeLength, 21);
  EXPECT_EQ(LiveSystemState().currentBgs, 0) << "a list BGS plays again by its id";
  EXPECT_NE(Manager().currentBgs, 0);
  EXPECT_EQ(fake.Calls("deleteall").size(), 1u) << "every sound was let go first";
}

TEST_F(SoundListTest, TheOverlayListsLoadedEntriesThenNamedFiles) {
  PlayGameSound(0, 0, 0, 0, 0);
  Manager().RegisterSoundFile(2, 0, 0, 100, 100, 0, "se/b.wav");
  // The count covers entries only, while the names also list files loaded by name with their
  // folder, so se/b.wav appears twice.
  EXPECT_EQ(Manager().LoadedSoundCount(), 2) << "the list BGM and the SE file slot";
  EXPECT_EQ(Manager().LoadedSoundNames(), (std::vector<std::string>{"town.ogg", "se/b.wav", "Data/se/b.wav"}));
}

}  // namespace
