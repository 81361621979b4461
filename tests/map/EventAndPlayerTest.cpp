#include "MapTestSupport.h"

#include "game/map/CharacterSprite.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

using EventAndPlayerTest = MapFixture;

MoveRouteCommand RouteStep(uint8_t code, std::vector<int32_t> arguments = {}) {
  MoveRouteCommand command;
  command.code = code;
  command.arguments = std::move(arguments);
  return command;
}

TEST_F(EventAndPlayerTest, TheHighestPageWhoseConditionsHoldIsActive) {
  MapEventData data = EventAt(4, 2, 2, 1, true, "page0.png");
  data.pages.resize(3);
  data.pages[1].graphicName = "page1.png";
  data.pages[1].conditionFlags[0] = 1 | (2 << 4);  // variable 0 equals 12345: false
  data.pages[1].conditionValues[0] = 12345;
  data.pages[2].graphicName = "page2.png";
  BuildMap(10, 10, {data});
  const Game_Event& event = TheMapObject.events[0];
  EXPECT_EQ(event.activePage, 2);
  EXPECT_EQ(event.graphicName, "page2.png");
  EXPECT_FALSE(event.startRequest) << "page 2 has no commands, so its auto start never fires";
}

TEST_F(EventAndPlayerTest, ACharactersRefreshIsTheOneOfItsKind) {
  BuildMap(10, 10, {EventAt(4, 2, 2, 1, true, "page0.png")});
  Game_Event& event = TheMapObject.events[0];
  event.activePage = -1;
  event.graphicName.clear();
  Game_Player player;
  Game_Character bare;
  for (Game_Character* character : {static_cast<Game_Character*>(&player), &bare}) {
    character->opacity = 40;
    character->blendMode = 2;
  }
  for (Game_Character* character : {static_cast<Game_Character*>(&player), &bare, static_cast<Game_Character*>(&event)})
    Game_Character_Refresh(*character);
  EXPECT_EQ(player.opacity, 255);
  EXPECT_EQ(player.blendMode, 0);
  EXPECT_EQ(bare.opacity, 40) << "a bare character has nothing to refresh";
  EXPECT_EQ(bare.blendMode, 2);
  EXPECT_EQ(event.activePage, 0);
  EXPECT_EQ(event.graphicName, "page0.png");
}

TEST_F(EventAndPlayerTest, AutoStartAndTouchTriggers) {
  BuildMap(10, 10, {EventAt(1, 1, 1, 1, true), EventAt(2, 5, 5, 3, true, "door.png"), EventAt(3, 8, 8, 4, true)});
  TheMapObject.events[1].through = 1;
  const Game_Event& autoStart = TheMapObject.events[0];
  const Game_Event& door = TheMapObject.events[1];
  const Game_Event& floor = TheMapObject.events[2];
  EXPECT_TRUE(autoStart.startRequest);

  Game_Character_PlaceAt(ThePlayer, 5, 5, false);
  Game_Player_ResetFollowers(ThePlayer);
  RunFrames(3);
  EXPECT_FALSE(door.startRequest) << "standing on a player-touch event does not start it";

  Game_Character_PlaceAt(ThePlayer, 10, 9, true);
  Game_Player_ResetFollowers(ThePlayer);
  ThePlayerInput.direction8 = 2;
  RunFrames(1);
  ThePlayerInput.direction8 = 0;
  EXPECT_EQ(ThePlayer.y, 10);
  EXPECT_FALSE(door.startRequest) << "not before the step arrives";
  RunFrames(8);
  EXPECT_TRUE(door.startRequest) << "the step onto it arrives";

  // Touch range 0: the player's column may lie one half tile beside the event's.
  Game_Character_PlaceAt(ThePlayer, 18, 16, true);
  Game_Player_ResetFollowers(ThePlayer);
  RunFrames(1);
  EXPECT_FALSE(floor.startRequest);
  Game_Character_PlaceAt(ThePlayer, 17, 16, true);
  Game_Player_ResetFollowers(ThePlayer);
  RunFrames(1);
  EXPECT_TRUE(floor.startRequest) << "a graphic-less event-touch event starts in its range";
}

TEST_F(EventAndPlayerTest, AForcedRouteEndsWhereAndWhenItShould) {
  BuildMap(10, 10, {EventAt(7, 2, 2, 0, false)});
  Game_Event& event = TheMapObject.events[0];
  event.route.commands = {RouteStep(19)};
  event.route.settings[5] = 1;  // its own route repeats
  event.savedRoute = event.route;
  event.route.commands = {RouteStep(2), RouteStep(2), RouteStep(11)};
  event.route.settings[5] = 0;
  event.forcedRoute = 1;
  event.moveType = 0;
  int frames = 0;
  while (event.forcedRoute && frames < 100) {
    MapObject_Update(TheMapObject);
    ++frames;
  }
  EXPECT_EQ(frames, 17) << "each step starts in the frame the last one arrives";
  EXPECT_EQ(event.x, 6);
  EXPECT_EQ(event.y, 4);
  EXPECT_EQ(event.direction, 8);
  EXPECT_EQ(event.route.commands.size(), 1u) << "its own route is back";
}

TEST_F(EventAndPlayerTest, RoutesRunInstantCommandsTogetherAndWaitOnBlockedSteps) {
  SetTile(0, 3, 1, BlockedChip);
  Game_Character c;
  c.id = 3;
  Game_Character_PlaceAt(c, 1, 1, false);
  c.route.commands = {RouteStep(29, {5}), RouteStep(38), RouteStep(39), RouteStep(2), RouteStep(2), RouteStep(2), RouteStep(2)};
  c.route.settings[5] = 0;
  c.forcedRoute = 1;
  RunMoveRoute(c);
  EXPECT_EQ(c.moveSpeed, 5);
  EXPECT_EQ(c.x, 3) << "the instant commands and the first step in one call";
  EXPECT_EQ(c.routePosition, 4);
  for (int k = 0; k < 30; ++k) Game_Character_UpdateMove(c);
  EXPECT_EQ(c.x, 4) << "the step into the blocked tile waits";
  EXPECT_EQ(c.routePosition, 5);
  c.route.settings[5] = 2;  // skip
  Game_Character_UpdateMove(c);
  EXPECT_EQ(c.routePosition, 6);
}

TEST_F(EventAndPlayerTest, ValueReadingRouteCommandsReadTheMovedEventsOwnAttributes) {
  // Attribute 4 (height) of the event that moves, named by the running-event form.
  const std::vector<MoveRouteCommand> route{RouteStep(58, {33}), RouteStep(45, {9190004}), RouteStep(47, {9190004})};
  for (bool ownRoute : {true, false}) {
    SCOPED_TRACE(ownRoute ? "the event's own route" : "a route given to the event");
    MapEventData data = EventAt(3, 2, 2, 0, false);
    data.pages[0].moveRoute.settings = {1, 2, 3, 0, 0, 0};  // a custom route at frequency 0
    data.pages[0].moveRoute.commands = route;
    BuildMap(10, 10, {EventAt(5, 6, 6, 0, false), data});
    Game_Event& event = TheMapObject.events[1];
    if (!ownRoute) {
      event.moveType = 0;
      event.forcedRoute = 1;
    }
    for (int frame = 0; frame < 3 && event.routePosition < 3; ++frame) MapObject_Update(TheMapObject);
    EXPECT_EQ(event.height, 33);
    EXPECT_EQ(event.opacity, 33) << "the opacity command reads event 3's height";
    EXPECT_GT(event.waitFrames, 30) << "the wait command reads it too";
  }
}

TEST_F(EventAndPlayerTest, FollowersTrailAtTheSpacing) {
  LiveSystemState().followersShown = 1;
  TheParty.followerSpacing = 1;
  Game_Character_PlaceAt(ThePlayer, 5, 5, false);
  Game_Player_ResetFollowers(ThePlayer);
  const int steps[] = {6, 6, 2};
  for (int dir : steps) {
    ThePlayerInput.direction8 = dir;
    RunFrames(1);
    ThePlayerInput.direction8 = 0;
    RunFrames(10);
  }
  // The leader went right, right, down from (10, 10): followers 1 and 2 are one and two steps behind.
  EXPECT_EQ(ThePlayer.x, 12);
  EXPECT_EQ(ThePlayer.y, 11);
  EXPECT_EQ(ThePlayer.followers[0].x, 12);
  EXPECT_EQ(ThePlayer.followers[0].y, 10);
  EXPECT_EQ(ThePlayer.followers[1].x, 11);
  EXPECT_EQ(ThePlayer.followers[1].y, 10);
  EXPECT_EQ(ThePlayer.followers[4].x, 10) << "the history is too short for the last one to move yet";
  EXPECT_EQ(ThePlayer.followers.size(), 5u);

  TheParty.followerSpacing = 25;
  Game_Player_ResetFollowers(ThePlayer);
  ThePlayerInput.direction8 = 4;
  RunFrames(1);
  ThePlayerInput.direction8 = 0;
  RunFrames(10);
  EXPECT_EQ(ThePlayer.followers[3].x, ThePlayer.x + 1) << "beyond the hundred steps of history: no step";
}

// With no spacing the pixel-following followers take the leader's history entry by entry, the
// first follower the entry one behind the newest.
TEST_F(EventAndPlayerTest, FollowersWithoutSpacingTakeThePixelHistoryEntryByEntry) {
  LiveSystemState().followersShown = 1;
  Game_Character_PlaceAt(ThePlayer, 5, 5, false);
  Game_Player_ResetFollowers(ThePlayer);
  for (int spacing : {0, -2}) {
    SCOPED_TRACE(spacing);
    TheParty.followerSpacing = static_cast<int16_t>(spacing);
    for (Game_Character& f : ThePlayer.followers) f.pixelTotalX = 0;
    ThePlayer.pixelHistoryX = {1, 2, 3, 4, 5, 6, 7};
    ThePlayer.pixelHistoryY.assign(7, 0);
    ThePlayer.pixelFlag = 1;
    ThePlayer.stepped = 0;
    Game_Player_UpdateFollowers(ThePlayer);
    EXPECT_EQ(ThePlayer.followers[0].pixelTotalX, 2);
    EXPECT_EQ(ThePlayer.followers[1].pixelTotalX, 3);
    EXPECT_EQ(ThePlayer.pixelHistoryX.size(), 7u) << "a history of seven is within eighteen entries";
  }
}

// A re-read of basic data whose tile size the grid cannot use keeps the size the characters
// already stand by.
TEST_F(EventAndPlayerTest, AnUnusableTileSizeKeepsTheLastOne) {
  const struct {
    int8_t option;
    int size;
  } reads[] = {{48, 48}, {50, 48}, {0, 48}, {16, 16}, {33, 16}, {32, 32}};
  for (const auto& read : reads) {
    GameBasicData.optionBytes[OptionTileSize] = read.option;
    EXPECT_EQ(CharacterTileSize(), read.size) << int{read.option};
  }
}

TEST_F(EventAndPlayerTest, DecideKeyStartsTheEventAheadAndAcrossACounter) {
  GameBasicData.optionBytes[OptionDoubleMoveUnit] = 1;
  BuildMap(10, 10, {EventAt(1, 3, 1, 0, true, "clerk.png")});
  SetTile(0, 3, 2, CounterChip);
  SetTile(0, 2, 2, CounterChip);
  SetTile(0, 4, 2, CounterChip);
  Game_Character_PlaceAt(ThePlayer, 3, 3, false);
  ThePlayer.direction = 8;
  ThePlayerInput.decidePressed = true;
  Game_Player_Update(ThePlayer, true, false);
  ThePlayerInput.decidePressed = false;
  EXPECT_TRUE(TheMapObject.events[0].startRequest);
}

}  // namespace

namespace VD_UNITY_ID {

using EventPageTest = MapFixture;

// A page's list always ends in an end mark, which is all a blank page holds: an auto-start page
// starts whenever it holds anything at all, a blank one included.
TEST_F(EventPageTest, AnAutoStartPageStartsWhenItsListHoldsAnything) {
  struct Case {
    std::vector<int32_t> codes;
    bool starts;
  };
  const Case cases[] = {{{}, true}, {{EventCommand::EndCode}, true}, {{0, EventCommand::EndCode}, true}, {{101, 0}, true}};
  for (const Case& c : cases) {
    MapEventData data = EventAt(1, 1, 1, 1, false);
    for (int32_t code : c.codes) {
      data.pages[0].commands.emplace_back();
      data.pages[0].commands.back().SetCode(code);
    }
    BuildMap(10, 10, {data});
    EXPECT_EQ(TheMapObject.events[0].startRequest != 0, c.starts) << c.codes.size() << " commands";
  }
}

// Each named event step moves the event its way and turns it there; a step the player stands in
// the way of is refused and starts the event-touch event that tried it.
TEST_F(EventPageTest, TheNamedEventStepsMoveOrTouchThePlayerInTheirWay) {
  struct Case {
    bool (*step)(Game_Event&, bool);
    int dx, dy, facing;
  };
  const Case cases[] = {
      {Game_Event_StepDown, 0, 1, 2},      {Game_Event_StepLeft, -1, 0, 4},
      {Game_Event_StepRight, 1, 0, 6},     {Game_Event_StepUp, 0, -1, 8},
      {Game_Event_StepDownLeft, -1, 1, 1}, {Game_Event_StepDownRight, 1, 1, 3},
      {Game_Event_StepUpLeft, -1, -1, 7},  {Game_Event_StepUpRight, 1, -1, 9},
  };
  for (const Case& k : cases) {
    for (const bool blocked : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy << (blocked ? " into the player" : ""));
      BuildMap(20, 20, {EventAt(1, 5, 5, 4, true, "npc.png")});
      Game_Event& event = TheMapObject.events[0];
      ASSERT_EQ(std::pair(event.x, event.y), std::pair(10, 10));
      if (blocked) Game_Character_PlaceAt(ThePlayer, 10 + k.dx, 10 + k.dy, true);
      else Game_Character_PlaceAt(ThePlayer, 30, 30, true);
      Game_Player_ResetFollowers(ThePlayer);
      EXPECT_EQ(k.step(event, true), !blocked);
      EXPECT_EQ(std::pair(event.x, event.y), blocked ? std::pair(10, 10) : std::pair(10 + k.dx, 10 + k.dy));
      EXPECT_EQ(event.direction, k.facing);
      EXPECT_EQ(event.startRequest != 0, blocked);
    }
  }
}

// The event's attributes are its page's byte list, also when the page has none: then the event has
// no shadow, where the list of a page that has one names shadow 0.
TEST_F(EventPageTest, AnEventsAttributesAreItsPagesByteList) {
  MapEventData bare = EventAt(3, 1, 1, 0, false, "npc.png");
  bare.pages[0].optionBytes.clear();
  MapEventData listed = EventAt(4, 3, 1, 0, false, "npc.png");
  listed.pages[0].optionBytes = {0, 2, 1, 7};
  BuildMap(10, 10, {bare, listed});
  EXPECT_TRUE(TheMapObject.events[0].attributes.empty());
  EXPECT_EQ(CharacterShadowNumber(TheMapObject.events[0]), 255);
  EXPECT_EQ(TheMapObject.events[1].attributes, (std::vector<uint8_t>{0, 2, 1, 7}));
  EXPECT_EQ(CharacterShadowNumber(TheMapObject.events[1]), 0);
}

// The leader moved by a route so fast that it arrives in the frame it sets off (speed 6, a half-tile
// step) still arrives: the player-touch event under the new spot starts, as after a slower step.
TEST_F(EventPageTest, ALeaderThatArrivesInTheFrameItSetsOffStartsThePlayerTouchEventThere) {
  BuildMap(10, 10, {EventAt(4, 5, 6, 3, true)});
  Game_Character_PlaceAt(ThePlayer, 10, 11, true);
  Game_Player_ResetFollowers(ThePlayer);
  Game_Player_Update(ThePlayer, false, true);
  MoveRoute route;
  route.commands.resize(2);
  route.commands[0].code = 29;  // move speed 6
  route.commands[0].arguments = {6};
  route.commands[1].code = 0;  // a step down
  EventCommand move;
  move.intArguments = {201, -2};
  move.moveRoutes.push_back(route);
  std::vector<EventCommand> list{move, EventCommand()};
  list.back().SetCode(EventCommand::EndCode);
  // A parallel event gives the route: no event holds the main interpreter meanwhile.
  SetEventMap(&TheLiveMapAccess());
  const Kept<int> keptScene{LinkedRunState().Scene};
  LinkedRunState().Scene = 1;
  EventInterpreter parallel;
  parallel.Start(&list, 1, -1, -1);
  parallel.Run();
  SetEventMap(nullptr);
  ASSERT_EQ(ThePlayer.y, 12);
  Game_Player_Update(ThePlayer, false, true);
  EXPECT_FALSE(Game_Character_UpdateMovingFlag(ThePlayer)) << "it arrived in one frame";
  EXPECT_TRUE(TheMapObject.events[0].startRequest);
}

// The decide key tests the spot under the leader and then the one ahead: an event on each is asked
// to start.
TEST_F(EventPageTest, TheDecideKeyStartsTheEventsUnderAndAheadOfTheLeader) {
  GameBasicData.optionBytes[OptionDoubleMoveUnit] = 1;
  BuildMap(10, 10, {EventAt(1, 3, 3, 0, true), EventAt(2, 3, 4, 0, true, "clerk.png")});
  Game_Character_PlaceAt(ThePlayer, 3, 3, false);
  ThePlayer.direction = 2;
  ThePlayerInput.decidePressed = true;
  Game_Player_Update(ThePlayer, true, false);
  ThePlayerInput.decidePressed = false;
  EXPECT_TRUE(TheMapObject.events[0].startRequest) << "under the leader";
  EXPECT_TRUE(TheMapObject.events[1].startRequest) << "ahead of it";
}

}  // namespace
