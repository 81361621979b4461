#include "EventTestSupport.h"
#include "game/display/SoundManager.h"
#include "game/shell/Settings.h"

namespace ev {
namespace VD_UNITY_ID {

// A sound command: control word and the integer arguments after it.
Command Sound(int32_t control, std::vector<int32_t> more = {}, std::vector<std::string> texts = {}) {
  std::vector<int32_t> ints{140, control};
  ints.insert(ints.end(), more.begin(), more.end());
  return Command(ints, 0, texts);
}

constexpr int32_t Bgm = 0 << 4, Se = 2 << 4;
constexpr int32_t FromArgument = 1 << 24, ByFileName = 2 << 24;
constexpr int32_t ReleaseOne = 2, ReleaseIdle = 3;

class SoundCommandTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedSetting = SEandBGM;
    TheSoundManager = SoundManager();
    SoundOperations& ops = SoundOps();
    ops.duplicate = [](int, int) { return 77; };
    ops.setVolume = [](int, int) { return 0; };
    ops.setFrequency = [](int, int) { return 0; };
    ops.deleteAll = [] { return 0; };
  }
  void TearDown() override {
    TheSoundManager = SoundManager();
    SoundOps() = LibrarySoundOperations();
    SEandBGM = savedSetting;
    EventTest::TearDown();
  }
  void Run(std::vector<Command> commands) {
    LoadCommonEvents({Event(std::move(commands))});
    Put(Normal(1), 4);
    Put(Normal(2), -1);
    ASSERT_EQ(RunCommon(0), 1);
  }
  int savedSetting = 3;
};

TEST_F(SoundCommandTest, TheIdComesFromTheControlWordOrAVariable) {
  // Music is switched off, so the manager only records what was asked for.
  SEandBGM = 1;
  struct Case {
    Command command;
    int32_t bgm;
  } cases[] = {
      {Sound(Bgm | 7 << 8, {20}), 7},
      {Sound(Bgm | FromArgument | 9 << 8, {20, Normal(1)}), 4},
      {Sound(Bgm | ByFileName, {20, 0, 0, 0, 0, 0}, {""}), -1},
  };
  for (const Case& c : cases) {
    LiveSystemState().currentBgm = -5;
    Run({c.command});
    EXPECT_EQ(LiveSystemState().currentBgm, c.bgm);
  }
}

// The playing music's ID as command 124 reads it: an ID past the listed sounds and their twenty
// spare slots names no sound, as none does.
TEST_F(SoundCommandTest, ThePlayingMusicIdIsNoneBeyondTheSlots) {
  SEandBGM = 1;
  SizedType(SystemDB, 1, 30);
  constexpr int32_t SystemItem = 3 << 12;
  const std::pair<int32_t, int32_t> cases[] = {{5, 5}, {49, 49}, {50, -1}, {5000, -1}, {-1, -1}};
  for (const auto& [played, read] : cases) {
    SCOPED_TRACE(played);
    LoadCommonEvents({Event({Sound(Bgm | FromArgument, {20, Normal(1)}), Command({124, Normal(3), SystemItem, 1, 0})})});
    Put(Normal(1), played);
    Put(Normal(3), 7);
    ASSERT_EQ(RunCommon(0), 1);
    EXPECT_EQ(Get(Normal(3)), read);
  }
}

TEST_F(SoundCommandTest, SoundEffectsTakeTheirStopTagOnlyFromALongCommand) {
  SEandBGM = 1;
  Run({Sound(Se | 2 << 8, {10, 0, 0, 0, 0, 3}), Sound(Se | 2 << 8, {6, 0, 0, 0, 0}),
       Sound(Se | FromArgument | ReleaseOne, {0, Normal(2)})});
  EXPECT_EQ(TheSoundManager.seQueueTags, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(TheSoundManager.seQueueDelays, (std::vector<int32_t>{10, 6}));
  EXPECT_EQ(TheSoundManager.seQueueHandles[0], 77) << "a tagged effect plays a handle of its own";
}

// A release whose ID comes from a variable holding -1 (no sound) releases nothing, whichever
// release it is; with another ID the release of idle sounds frees every sound not playing.
TEST_F(SoundCommandTest, AReleaseOfNoSoundReleasesNothing) {
  SEandBGM = 1;
  SizedType(SystemDB, 3, 10);
  static std::vector<int> deleted;  // outlives the test: the table is put back only in TearDown
  SoundOps().isPlaying = [](int) { return 0; };
  SoundOps().deleteHandle = [](int handle) {
    deleted.push_back(handle);
    return 0;
  };
  const struct {
    Command command;
    std::vector<int> deleted;
  } cases[] = {
      {Sound(Se | FromArgument | ReleaseIdle, {0, Normal(2)}), {}},
      {Sound(Se | FromArgument | ReleaseOne, {0, Normal(2)}), {}},
      {Sound(Se | FromArgument | ReleaseIdle, {0, Normal(1)}), {55}},
      {Sound(Se | 4 << 8 | ReleaseIdle, {0}), {55}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(k);
    deleted.clear();
    TheSoundManager.idHandles[2][3] = 55;
    Run({c.command});
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(TheSoundManager.idHandles[2][3], c.deleted.empty() ? 55 : 0);
  }
}

}  // namespace
}  // namespace ev
