/*
 * Checks how an interpreter turns the IDs in command arguments into values and write targets. IDs
 * that stand for the running event are resolved through the interpreter's own mapId, eventId and
 * commonEventId, for reads as well as writes. The tests set these fields, act through the
 * interpreter and then look into the store under the full ID.
 */
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

class ArgumentResolutionTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The running common event is number 40, so 41 records are needed for that index to exist.
    LoadCommonEvents(std::vector<fixture::CommonEventRecord>(41, Event({})));
    TheMapObject.events.resize(1);
    TheMapObject.events[0].id = 5;
    TheMapObject.events[0].x = 14;
    interpreter.mapId = 3;
    interpreter.eventId = 12;
    interpreter.commonEventId = 40;
  }
};

TEST_F(ArgumentResolutionTest, SelfFormsNameTheRunningEvents) {
  VariableStore& store = LiveVariableStore();
  // 1100003 means slot 3 of the running map event, here 1000000 + 12 * 10 + 3 = 1000123.
  store.WriteVariable(1000000 + 12 * 10 + 3, 9);
  store.WriteVariable(CommonSelf(40, 7 + 10), 8);
  EXPECT_EQ(interpreter.ResolveIntArgument(1100003), 9);
  EXPECT_EQ(interpreter.ResolveIntArgument(RunningSelf(17)), 8);
  interpreter.eventId = 5;
  EXPECT_EQ(interpreter.ResolveIntArgument(9190002), 14) << "fine X of map event 5";
  EXPECT_EQ(interpreter.ResolveIntArgument(999999), 999999);
  EXPECT_EQ(interpreter.ResolveIntArgument(-5), -5);

  interpreter.WriteIntVariableWatched(RunningSelf(3), 21);
  EXPECT_EQ(Get(CommonSelf(40, 3)), 21);
  interpreter.WriteStringVariableWatched(RunningSelf(6), "self text");
  EXPECT_EQ(store.ReadStringVariable(CommonSelf(40, 6)), "self text");
  EXPECT_EQ(interpreter.ResolveStringArgument(RunningSelf(6)), "self text");
  EXPECT_EQ(interpreter.ResolveStringArgument(1100005), "<<ERROR>>") << "map-event self variables hold numbers only";
}

TEST_F(ArgumentResolutionTest, AnInterpreterKeepsTheMapItStartedOn) {
  interpreter.mapId = 7;
  interpreter.WriteIntVariableWatched(1100001, 33);
  VariableStore& store = LiveVariableStore();
  EXPECT_EQ(store.ReadVariable(1000121), 0) << "the current map 3 is not touched";
  // The override points the direct read at map 7. It has to be back at -1 in the end, or a later
  // access would land on the wrong map.
  store.VariableMapOverride = 7;
  EXPECT_EQ(store.ReadVariable(1000121), 33);
  EXPECT_EQ(interpreter.ResolveIntArgument(1100001), 33);
  EXPECT_EQ(store.VariableMapOverride, -1);
}

TEST_F(ArgumentResolutionTest, MapSelfWritesNeedARunningMapEvent) {
  // Without a running map event there is no slot to write to: the value is dropped with one report
  // and no map storage is made.
  interpreter.eventId = -1;
  interpreter.WriteIntVariableWatched(1100003, 4);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003");
  EXPECT_TRUE(LiveVariableStore().mapSelfVariables.empty());
}

TEST_F(ArgumentResolutionTest, WatchedWritesAreLoggedWhileTheDebugWindowIsOpen) {
  InterfaceLanguage = 1;
  // The list holds full IDs, so the write through RunningSelf(6) is matched and logged as
  // 15004006.
  ValWatchList = {Normal(5), CommonSelf(40, 6)};
  CurrentExecutionPosition = {-1, 40, 7};
  interpreter.WriteIntVariableWatched(Normal(5), 42);
  EXPECT_EQ(DebugLogText, "") << "closed";
  DebugLogWindowIsOpen = [] { return true; };
  interpreter.WriteIntVariableWatched(Normal(5), 43);
  interpreter.WriteIntVariableWatched(Normal(6), 1);
  interpreter.WriteStringVariableWatched(RunningSelf(6), "abc");
  CurrentExecutionPosition = {4, -1, 2};
  interpreter.WriteIntVariableWatched(Normal(5), 2100000000);
  EXPECT_EQ(DebugLogText,
            "# ValWatch=> 2000005=43\r\n     -->[Common40/7line]\r\n"
            "# ValWatch=> 15004006=abc\r\n     -->[Common40/7line]\r\n"
            "# ValWatch=> 2000005=2100000000\r\n     -->[MapEv4/2line]\r\n");
  EXPECT_EQ(DebugLogChanged, 1);
}

}  // namespace
}  // namespace ev
