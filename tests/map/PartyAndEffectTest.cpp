/*
 * Runs hand-built event commands through an EventInterpreter and checks the live state they leave
 * in the party, pictures, mask record, run state and map events. A command is a list of integers
 * whose first entry is its number, with optional texts, and it works on global objects such as
 * ThePlayer, TheMapObject and LiveSystemState(). The fixture therefore resets shared state before
 * a test and undoes its hooks afterwards. Tests that check several steps build on what the
 * previous Run left behind, so the order of their commands matters.
 */
#include "MapTestSupport.h"

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/display/GraphicCache.h"
#include "game/display/Picture.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

using Party = std::array<std::string, 6>;

class PartyAndEffectTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    SetEventMap(&TheLiveMapAccess());
    LinkedRunState() = RunState();
    LinkedRunState().Scene = 1;
    LiveSystemState() = SystemState();
    // The lambda captures the fixture, so TearDown has to take it out before the fixture is
    // destroyed; a later report would otherwise write into a dead vector. Only the first two
    // strings are kept for comparison.
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string&) { errors.push_back({a, b}); });
    PictureList_Clear(LivePictures, false);
    MaskGraphicCache = MaskGraphicCacheRecord();
    // The mask screen's calls do nothing here: the cache's record is what is looked at.
    MaskScreenFunctions quiet;
    quiet.createScreen = quiet.deleteScreen = quiet.deleteAll = [] {};
    quiet.fillScreen = [](int) {};
    // Every load answers handle 5 and every size query 8 by 8, whatever the name, so the mask
    // commands need no image file.
    quiet.loadFile = [](const std::string&) { return 5; };
    quiet.getSize = [](int, int* w, int* h) { *w = *h = 8; };
    quiet.drawMask = [](int, int, int, int) {};
    SetMaskScreenFunctions(quiet);
    // The old language is kept for TearDown. The Japanese error texts compared below are expected
    // under language 0.
    savedLanguage = InterfaceLanguage;
    InterfaceLanguage = 0;
  }
  void TearDown() override {
    SetDataErrorWindow(nullptr);
    SetEventMap(nullptr);
    PictureList_Clear(LivePictures, false);
    MaskGraphicCache = MaskGraphicCacheRecord();
    SetMaskScreenFunctions(MaskScreenFunctions());
    InterfaceLanguage = savedLanguage;
    MapFixture::TearDown();
  }
  // The first integer picks the command: 270 for the party, 290 for effects, 130 for transfers and
  // 211 for reserving an event. The integers after it are that command's own arguments.
  static EventCommand Command(std::vector<int32_t> arguments, std::vector<std::string> texts = {}) {
    EventCommand c;
    c.intArguments = std::move(arguments);
    c.textArguments = std::move(texts);
    return c;
  }
  // Runs the commands as map event `self` in one frame.
  void Run(std::vector<EventCommand> commands, int32_t self = -1) {
    // Each list ends with a command whose only integer is -1, so tests pass just the commands they
    // are about.
    commands.push_back(Command({-1}));
    // Start takes the address of the list, so it lives in the fixture rather than in this
    // function. The next Run overwrites it, which is fine because every Run uses a new
    // interpreter.
    list = std::move(commands);
    EventInterpreter interpreter;
    interpreter.Start(&list, 1, self, -1);
    interpreter.Run();
  }
  // Entry 0 is the player and entry k + 1 is follower k. Names left out of a Party are empty
  // strings, so {"A"} also clears all five followers. At least five followers must exist, which is
  // why the test with three sets its names by hand.
  static void SetParty(const Party& party) {
    ThePlayer.graphicName = party[0];
    for (size_t k = 0; k < 5; ++k) ThePlayer.followers[k].graphicName = party[k + 1];
  }
  static Party CurrentParty() {
    Party party{ThePlayer.graphicName};
    for (size_t k = 0; k < 5; ++k) party[k + 1] = ThePlayer.followers[k].graphicName;
    return party;
  }

  // Members are initialised when the fixture is constructed, so both are given the live objects as
  // they were before SetUp resets them.
  Kept<RunStateValues> runState{LinkedRunState()};
  Kept<SystemState> state{LiveSystemState()};
  int savedLanguage = 0;
  std::vector<EventCommand> list;
  std::vector<std::array<std::string, 2>> errors;
};

// The low four bits of the second integer choose the operation: 0 removes, 1 inserts, 2 replaces,
// 3 removes by name and 4 acts on the whole party, with the bits above choosing the action. The
// third integer is the member number, counted from 1 for the player. Inserting B at 2 into A, C, D
// gives A, B, C, D.
TEST_F(PartyAndEffectTest, PartyMembersMoveByGraphic) {
  struct PartyCase {
    const char* what;
    Party before;
    std::vector<int32_t> arguments;
    std::string name;
    Party after;
  };
  // Removing leaves an empty place instead of closing the gap: A, B, C without member 2 is A, "",
  // C. Only the pack action, 4 | 0 << 4, moves later members forward. An insert shifts the rest
  // back by one, so in a full party the sixth member drops out.
  const std::vector<PartyCase> cases{
      {"insert behind the player", {"A", "C", "D"}, {270, 1, 2}, "B", {"A", "B", "C", "D"}},
      {"insert before the player", {"A", "C"}, {270, 1, 1}, "B", {"B", "A", "C"}},
      {"insert at the last place loses nothing else", {"A", "B", "C", "D", "E", "F"}, {270, 1, 6}, "G", {"A", "B", "C", "D", "E", "G"}},
      {"insert pushes the last member out", {"A", "B", "C", "D", "E", "F"}, {270, 1, 3}, "G", {"A", "B", "G", "C", "D", "E"}},
      {"remove", {"A", "B", "C"}, {270, 0, 2}, "", {"A", "", "C"}},
      {"replace the player", {"A", "B"}, {270, 2, 1}, "Z", {"Z", "B"}},
      {"remove every member of a name", {"A", "B", "A", "", "A"}, {270, 3}, "A", {"", "B", "", "", ""}},
      {"remove a name nobody has", {"A", "B"}, {270, 3}, "Q", {"A", "B"}},
      {"pack", {"", "A", "", "B"}, {270, 4 | 0 << 4}, "", {"A", "B"}},
      {"pack nobody", {}, {270, 4 | 0 << 4}, "", {}},
      {"empty all", {"A", "B", "C", "D", "E", "F"}, {270, 4 | 1 << 4}, "", {}},
      {"a literal backslash of a graphic path", {"A"}, {270, 2, 2}, "Chara\x01\x02\x01\\\\\\hero.png", {"A", "Chara\\hero.png"}},
      // The three bytes of a literal backslash become one wherever they stand, also after bytes
      // that look like the start of another code.
      {"a literal backslash after a stray code start", {"A"}, {270, 2, 2}, "x\x01\x04\x01\x02\x01y", {"A", "x\x01\x04\\y"}},
      {"an unknown operation", {"A"}, {270, 5, 1}, "B", {"A"}},
  };
  for (const PartyCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetParty(c.before);
    Run({Command(c.arguments, {c.name})});
    EXPECT_EQ(CurrentParty(), c.after);
  }
  // The list is not emptied between cases, so this covers all of them. The streamed text is
  // evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front()[0] << " " << errors.front()[1];
}

TEST_F(PartyAndEffectTest, AGraphicNameFromATextVariableOrANumberNamingOne) {
  VariableStore& store = LiveVariableStore();
  // The whole store is copied because the test overwrites parts of it. The checks in between are
  // EXPECTs, which do not leave the test, so a failed one still reaches the restore at the end.
  const VariableStore savedStore = store;
  store.stringVariables.assign(4, "");
  // The literal is split before "Ann" because A is a hexadecimal digit and would otherwise become
  // part of the \x01 escape. The bytes 1, 2, 1 come out as one backslash in the expected name.
  store.stringVariables[2] = "Chara\x01\x02\x01" "Ann.png";
  store.numberSets[0].assign(10, 0);
  store.numberSets[0][5] = 3000002;
  // 3000002 names string variable 2 directly. 2000005 names number 5 of set 0, which holds
  // 3000002, so the name is found one step further on.
  for (int32_t source : {3000002, 2000005}) {
    SCOPED_TRACE(source);
    SetParty({"A"});
    // The 0x100 bit takes the name from the fourth integer instead of the command's text. The low
    // bits still say 2, so member 2 is replaced.
    Run({Command({270, 0x100 | 2, 2, source}, {"ignored"})});
    EXPECT_EQ(CurrentParty(), (Party{"A", "Chara\\Ann.png"}));
  }
  store = savedStore;
}

TEST_F(PartyAndEffectTest, MemberNumbersOutsideThePartyAreReportedAfterTheFollowerReset) {
  // 0x107 does not fit in one byte; its low byte is 7, the value the followers must receive.
  LiveSystemState().playerShadow = 0x107;
  // 0 and 7 are the nearest numbers outside the valid range 1 to 6.
  for (int32_t n : {0, 7}) {
    SCOPED_TRACE(n);
    errors.clear();
    SetParty({"A", "B"});
    // The 4 and 9 are stale values. They must become -1 and 7 although the command itself is
    // refused, which shows that the reset comes before the range check.
    ThePlayer.followers[2].partyMirror = 4;
    ThePlayer.followers[2].attributes[0] = 9;
    Run({Command({270, 1, n}, {"X"})});
    // This is an ASSERT because the next lines index errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], n == 0 ? "キャラ操作エラー：「0」人目以下の値が指定されました" : "キャラ操作エラー：「7」人目以上の値が指定されました");
    EXPECT_EQ(errors[0][1], n == 0 ? "この指定は「1」人目以上でなければなりません" : "この指定は「6」人目以下でなければなりません");
    EXPECT_EQ(CurrentParty(), (Party{"A", "B"}));
    EXPECT_EQ(ThePlayer.followers[2].partyMirror, -1);
    EXPECT_EQ(ThePlayer.followers[2].attributes[0], 7) << "the leader's value taken as one byte";
  }
}

TEST_F(PartyAndEffectTest, PartyWideSwitchesAndTheSavedParty) {
  SetParty({"A", "B", "C"});
  // The shift binds tighter than the or, so 4 | 7 << 4 is 116: operation 4, action 7. Action 7
  // saves the party, action 1 empties it, and Z then enters an empty party.
  Run({Command({270, 4 | 7 << 4}), Command({270, 4 | 1 << 4}), Command({270, 1, 1}, {"Z"})});
  EXPECT_EQ(CurrentParty(), (Party{"Z"}));
  Run({Command({270, 4 | 8 << 4})});
  EXPECT_EQ(CurrentParty(), (Party{"A", "B", "C"})) << "the saved party comes back whole";
  // The saved names are kept in textList, so clearing it leaves action 8 nothing to restore.
  LiveSystemState().textList.clear();
  Run({Command({270, 4 | 8 << 4})});
  EXPECT_EQ(CurrentParty(), Party{}) << "nothing saved empties the party";

  // A value other than 0 is needed here, or the later check for 0 would prove nothing.
  ThePlayer.lastStep = 5;
  Run({Command({270, 4 | 3 << 4}), Command({270, 4 | 5 << 4}), Command({270, 4 | 9 << 4})});
  EXPECT_EQ(ThePlayer.parallelMove, 1);
  EXPECT_EQ(ThePlayer.lastStep, 0);
  EXPECT_EQ(ThePlayer.opacity, 0);
  EXPECT_EQ(ThePlayer.followers[4].opacity, 0);
  EXPECT_EQ(LiveSystemState().followersShown, 1);
  // Actions 4, 6 and 10 turn back what 3, 5 and 9 switched on above, so this Run depends on the
  // one before.
  Run({Command({270, 4 | 4 << 4}), Command({270, 4 | 6 << 4}), Command({270, 4 | 10 << 4})});
  EXPECT_EQ(ThePlayer.parallelMove, 0);
  EXPECT_EQ(ThePlayer.followers[4].opacity, 255);
  EXPECT_EQ(LiveSystemState().followersShown, 0);

  ThePlayer.x = 8;
  ThePlayer.y = 6;
  ThePlayer.followers[1].x = 2;
  Run({Command({270, 4 | 2 << 4})});
  EXPECT_EQ(ThePlayer.followers[1].x, 8) << "the followers are put back onto the player";
  EXPECT_EQ(ThePlayer.followers[1].y, 6);
}

TEST_F(PartyAndEffectTest, PictureAndMaskEffects) {
  // The IDs 0, 3, 5, 6 and 20 differ from the indexes 0 to 4 from the second event on, so a mask
  // range that went by index would be caught.
  BuildMap(10, 10, {EventAt(0, 1, 1, 0, false), EventAt(3, 2, 2, 0, false), EventAt(5, 3, 3, 0, false), EventAt(6, 4, 4, 0, false),
                    EventAt(20, 5, 5, 0, false)});
  // Pictures 4, 5, 10 and 11: the effect (12, a scale move) reaches the range 5..10 whichever
  // number is given first.
  for (int32_t number : {4, 5, 10, 11}) PictureList_InsertAt(LivePictures, LivePictures.count++, number);
  // The pictures were inserted directly, so the index is rebuilt before the first lookup by
  // number.
  PictureList_Reindex(LivePictures);
  Run({Command({290, 0 | 12 << 4, 30, 10, 5, 1, 2, 3})});
  for (int32_t number : {4, 5, 10, 11}) {
    const Picture* picture = FindPicture(number);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->scaleFrames, number == 5 || number == 10 ? 30 : 0) << number;
  }

  using Operations = std::vector<std::vector<int>>;
  const MaskGraphicCacheRecord& cache = MaskGraphicCache;
  // Kind 3 in the low four bits selects the mask effects and the bits above choose the operation:
  // 4 fills, 6 draws an image, 0 clears, 7 and 8 set and reset character masks, 9 and 10 do so for
  // the map.
  Run({Command({290, 3 | 4 << 4})});
  EXPECT_EQ(cache.maskScreenActive, 1) << "the first fill makes the mask screen";
  EXPECT_EQ(cache.maskOperations, (Operations{{-9999, 0, 1}})) << "a fill replaces the record";
  // The image is added behind the fill with its position 40, 50, and its name is recorded with the
  // three backslash bytes unconverted.
  Run({Command({290, 3 | 6 << 4, 0, 0, 0, 40, 50, 9}, {"Mask\x01\x02\x01shape.png"})});
  EXPECT_EQ(cache.maskOperations, (Operations{{-9999, 0, 1}, {40, 50, 1}}));
  EXPECT_EQ(cache.maskOperationNames.back(), "Mask\x01\x02\x01shape.png");
  for (int32_t number : {4, 11}) FindPicture(number)->maskUse = 1;
  Run({Command({290, 3 | 0 << 4, 7, 0, 0, 1, 2, 3})});
  for (int32_t number : {4, 11}) EXPECT_EQ(FindPicture(number)->maskUse, 0) << "every picture stops using the mask";
  EXPECT_EQ(cache.maskOperations, (Operations{{-9999, 0, 0}})) << "clearing blanks the mask screen";

  // Characters from the fifth follower up to map event 5: the running event 20 is among them.
  Run({Command({290, 3 | 7 << 4, 0, -7, 5})}, 20);
  for (const Game_Character& follower : ThePlayer.followers) EXPECT_EQ(follower.maskFlag, 1);
  EXPECT_EQ(ThePlayer.maskFlag, 1);
  const std::vector<uint8_t> flags{1, 1, 1, 0, 1};
  for (size_t k = 0; k < flags.size(); ++k) EXPECT_EQ(TheMapObject.events[k].maskFlag, flags[k]) << TheMapObject.events[k].id;
  // The ends are given in falling order, and the range still runs from -2 to 6.
  Run({Command({290, 3 | 8 << 4, 0, 6, -2})});
  EXPECT_EQ(ThePlayer.maskFlag, 0);
  EXPECT_EQ(ThePlayer.followers[0].maskFlag, 1) << "-3 lies outside -2 .. 6";
  EXPECT_EQ(TheMapObject.events[3].maskFlag, 0);

  Run({Command({290, 3 | 9 << 4})});
  EXPECT_EQ(LiveSystemState().mapMask, 1);
  Run({Command({290, 3 | 10 << 4})});
  EXPECT_EQ(LiveSystemState().mapMask, 0);
}

TEST_F(PartyAndEffectTest, ATransferCanStartAndHoldATransition) {
  RunState& run = LinkedRunState();
  run.TransitionLength = 15;
  // Target -1 is the player, whose transfer is only requested here. In the options, 2 << 4 asks
  // for the transition that also sets a hold and 1 << 4 for the plain one.
  Run({Command({130, -1, 3, 4, -1, 2 << 4})});
  EXPECT_EQ(run.MapChangeRequested, 1);
  EXPECT_EQ(run.TransitionRunning, 1);
  EXPECT_EQ(run.TransitionHolds[0], 1);
  EXPECT_EQ(run.SecondTransitionCountdown(), 15);

  // A second transfer waits for the transition; an event placed with the plain transition runs on.
  run.MapChangeRequested = 0;
  run.TransitionHolds = {};
  // TransitionRunning is still 1 from the first transfer, so this one must not raise the request
  // flag again.
  Run({Command({130, -1, 5, 5, -1, 1 << 4})});
  EXPECT_EQ(run.MapChangeRequested, 0);
  run.TransitionRunning = 0;
  run.WindowBusy = 1;
  Run({Command({130, -1, 5, 5, -1, 2 << 4})});
  EXPECT_EQ(run.MapChangeRequested, 1);
  EXPECT_EQ(run.TransitionHolds[0], 1) << "the hold is set even when the screen cannot be captured";
  EXPECT_EQ(run.TransitionRunning, 0) << "no transition while a window is busy";
}

// A map event placed by the transfer command starts the transition its options ask for, as the
// player's transfer does; only the player's transfer waits for one already running.
TEST_F(PartyAndEffectTest, AnEventPlacedByATransferStartsItsTransitionToo) {
  BuildMap(10, 10, {EventAt(4, 1, 1, 0, false)});
  RunState& run = LinkedRunState();
  run.TransitionLength = 12;
  // Bit 1 of the options gives the target in half tiles, so 6, 7 is used as it stands. Without it,
  // as in the second command below, 2, 3 is doubled to 4, 6.
  Run({Command({130, 4, 6, 7, -1, 1 | 2 << 4})});
  const Game_Event& event = TheMapObject.events[0];
  EXPECT_EQ(event.x, 6);
  EXPECT_EQ(event.y, 7);
  EXPECT_EQ(run.MapChangeRequested, 0) << "only the event moves";
  EXPECT_EQ(run.TransitionRunning, 1);
  EXPECT_EQ(run.TransitionHolds[0], 1);
  EXPECT_EQ(run.SecondTransitionCountdown(), 12);

  run.TransitionRunning = 0;
  run.TransitionHolds = {};
  Run({Command({130, -2, 2, 3, -1, 1 << 4})}, 4);
  EXPECT_EQ(event.x, 4) << "-2 is this event, in whole tiles";
  EXPECT_EQ(event.y, 6);
  EXPECT_EQ(run.TransitionRunning, 1);
  EXPECT_EQ(run.TransitionHolds[0], 0) << "the plain transition holds no event";
}

TEST_F(PartyAndEffectTest, ReservingAMapEventAsksItToStart) {
  MapEventData twoPages = EventAt(4, 1, 1, 0, true);
  twoPages.pages.push_back(twoPages.pages[0]);
  BuildMap(10, 10, {twoPages, EventAt(8, 2, 2, 0, false)});
  MapObject_RefreshEvents(TheMapObject);
  TheMapObject.events[1].commands.clear();  // as for an event without an active page
  struct ReserveCase {
    int32_t id, page;
    bool first, second;
  };
  // A page number the event does not have, an event without a list or an unknown ID start nothing.
  for (const ReserveCase& c : std::vector<ReserveCase>{{4, 1, true, false}, {4, 2, false, false}, {8, 0, false, false}, {9, 0, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.id << " page " << c.page);
    for (Game_Event& event : TheMapObject.events) event.startRequest = 0;
    // Pages count from 0: event 4 has two, so page 1 is its last and page 2 does not exist.
    Run({Command({211, c.id, c.page})});
    EXPECT_EQ(TheMapObject.events[0].startRequest, c.first);
    EXPECT_EQ(TheMapObject.events[1].startRequest, c.second);
  }
  TheMapObject.events[0].startRequest = 0;
  // Page 0 exists and the event has its list, so the running erase is the only thing left to stop
  // the request.
  TheMapObject.events[0].eraseLength = 10;
  Run({Command({211, 4, 0})});
  EXPECT_EQ(TheMapObject.events[0].startRequest, 0) << "an event being erased is not reserved";
}


// A save with three followers leaves the player three: the party commands and the character mask
// reach the members there are, and a member past them holds nothing.
TEST_F(PartyAndEffectTest, APartyOfThreeFollowersTakesTheCommandsMeantForSix) {
  BuildMap(10, 10, {});
  ThePlayer.followers.resize(3);
  ThePlayer.graphicName = "A";
  for (size_t k = 0; k < 3; ++k) ThePlayer.followers[k].graphicName = std::string(1, char('B' + k));
  // Inserting X at member 2 turns A, B, C, D into A, X, B, C.
  Run({Command({270, 1, 2}, {"X"})});
  EXPECT_EQ(ThePlayer.graphicName, "A");
  EXPECT_EQ(ThePlayer.followers[0].graphicName, "X");
  EXPECT_EQ(ThePlayer.followers[2].graphicName, "C") << "D was pushed past the last follower";
  // Members 6 and 5 are within the valid 1 to 6 but do not exist here, so both commands pass
  // without a change or an error. The party is then saved, and packing changes nothing as there is
  // no gap.
  Run({Command({270, 2, 6}, {"Y"}), Command({270, 0, 5}), Command({270, 4 | 7 << 4}), Command({270, 4 | 0 << 4})});
  ASSERT_EQ(ThePlayer.followers.size(), 3u);
  EXPECT_EQ(ThePlayer.followers[1].graphicName, "B");
  EXPECT_EQ(ThePlayer.followers[2].graphicName, "C");
  Run({Command({270, 4 | 8 << 4})});
  EXPECT_EQ(ThePlayer.followers[2].graphicName, "C") << "the saved party is restored as far as it goes";
  // The range begins at -7, a fifth follower this party lacks; the three that exist and the player
  // still get the flag.
  Run({Command({290, 3 | 7 << 4, 0, -7, -2})});
  for (const Game_Character& follower : ThePlayer.followers) EXPECT_EQ(follower.maskFlag, 1);
  EXPECT_EQ(ThePlayer.maskFlag, 1);
  EXPECT_TRUE(errors.empty());
}


// A player built anew carries the party leader's value from the start: a game reads it before the
// player's first update.
TEST_F(PartyAndEffectTest, ANewPlayerCarriesThePartyLeadersValueAtOnce) {
  LiveSystemState().playerShadow = 7;
  // The leader's value has to be set before this construction, because no update runs between it
  // and the read below.
  ThePlayer = Game_Player();
  EXPECT_EQ(LiveVariableStore().ReadVariable(9180005), 7);
}

}  // namespace
