/*
 * Feeds byte strings to the readers of event commands, move routes and command lists and checks
 * what comes out. The bytes are laid out by hand or by the fixture writers and wrapped by
 * BufferOf. Besides the fields, the tests look at the cursor, the overrun mark and what a refused
 * read leaves in its target, since a caller goes on in the same buffer after a command or route.
 */
#include <gtest/gtest.h>

#include "DataFixtures.h"
#include "game/data/EventCommand.h"

namespace VD_UNITY_ID {

DataReadBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  DataReadBuffer buffer;
  buffer.Assign(bytes);
  buffer.SetUtf8(1);
  return buffer;
}

TEST(EventCommandTest, ReadsTheFieldsOfACommandWithoutRoute) {
  fixture::Bytes b;
  // A count byte of 2, the two integers, the indent, no texts and no route make 12 bytes; 0xEE
  // stands behind them as the first byte of whatever follows.
  b.Byte(2).Int(101).Int(-7).Byte(1).Byte(0).Byte(0).Byte(0xEE);
  DataReadBuffer buffer = BufferOf(b.out);
  EventCommand command;
  ASSERT_TRUE(command.EventCommand_Read(buffer));
  EXPECT_EQ(command.intArguments, (std::vector<int32_t>{101, -7}));
  EXPECT_EQ(command.Code(), 101);
  EXPECT_EQ(command.indent, 1);
  EXPECT_TRUE(command.textArguments.empty());
  EXPECT_TRUE(command.moveRoutes.empty());
  // Reading 0xEE next shows that the command took its own 12 bytes and no more.
  EXPECT_EQ(buffer.ReadDataByte(), 0xEE);
}

TEST(EventCommandTest, RoundTripsTextsAndARoute) {
  fixture::Command written;
  written.ints = {201, 1, 2, 3};
  written.indent = 4;
  written.texts = {"first", "", "\xE2\x98\x85"};
  fixture::Route route;
  route.settings = {9, 8, 6, 5, 0x3F, 0x01};
  route.commands = {{12, {1, -2}, "walk"}, {0, {}, ""}};
  written.route = route;
  fixture::Bytes b;
  fixture::WriteCommand(b, written);
  DataReadBuffer buffer = BufferOf(b.out);
  EventCommand command;
  ASSERT_TRUE(command.EventCommand_Read(buffer));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  EXPECT_EQ(command.intArguments, written.ints);
  EXPECT_EQ(command.indent, 4);
  EXPECT_EQ(command.textArguments, written.texts);
  ASSERT_EQ(command.moveRoutes.size(), 1u);
  const MoveRoute& read = command.moveRoutes[0];
  EXPECT_EQ(read.settings, route.settings);
  ASSERT_EQ(read.commands.size(), 2u);
  EXPECT_EQ(read.commands[0].code, 12);
  EXPECT_EQ(read.commands[0].arguments, (std::vector<int32_t>{1, -2}));
  EXPECT_EQ(read.commands[0].text, "walk");
  EXPECT_EQ(read.commands[1].text, "");

  // The saved form is the file form.
  std::vector<uint8_t> saved;
  read.MoveRoute_Save(saved);
  fixture::Bytes expected;
  fixture::WriteRoute(expected, route);
  EXPECT_EQ(saved, expected.out);
}

TEST(EventCommandTest, ANegativeRouteFlagMeansNoRoute) {
  fixture::Bytes b;
  // 0x80 is -128 as a signed byte, so a test for non-zero would take it for a route, and no route
  // bytes follow it.
  b.Byte(1).Int(5).Byte(0).Byte(0).Byte(0x80);
  DataReadBuffer buffer = BufferOf(b.out);
  EventCommand command;
  ASSERT_TRUE(command.EventCommand_Read(buffer));
  EXPECT_TRUE(command.moveRoutes.empty());
}

TEST(MoveRouteTest, DefaultSettingsReadAndWriteInFileOrder) {
  // Six setting bytes, then a four-byte command count of 0.
  const std::vector<uint8_t> fileOrder{3, 3, 3, 0, 3, 2, 0, 0, 0, 0};
  DataReadBuffer buffer = BufferOf(fileOrder);
  MoveRoute route;
  // Cleared first, so that the match with the defaults must come from the bytes read.
  route.settings = {};
  ASSERT_TRUE(route.MoveRoute_Read(buffer));
  EXPECT_EQ(route.settings, MoveRoute().settings);
  std::vector<uint8_t> saved;
  MoveRoute().MoveRoute_Save(saved);
  EXPECT_EQ(saved, fileOrder);
}

TEST(MoveRouteTest, CommandLimitIsSixtyFiveThousandFiveHundredThirtySix) {
  for (int32_t count : {65536, 65537}) {
    fixture::Route route;
    route.commands.assign(static_cast<size_t>(count), fixture::RouteCommand{});
    fixture::Bytes b;
    fixture::WriteRoute(b, route);
    DataReadBuffer buffer = BufferOf(b.out);
    MoveRoute read;
    // Three commands stand in the list beforehand, so a refused read can be seen to leave them
    // alone.
    read.commands.resize(3);
    EXPECT_EQ(read.MoveRoute_Read(buffer), count == 65536) << count;
    EXPECT_EQ(read.commands.size(), count == 65536 ? 65536u : 3u) << count;
    if (count == 65537) {
      // The cursor stops behind the six settings and the four-byte count: the limit is checked
      // before a single command is read.
      EXPECT_EQ(buffer.Cursor(), 10);
    }
  }
}

TEST(MoveRouteTest, SavedTextsKeepAtMost254Bytes) {
  struct Case {
    size_t length;
    size_t kept;
  };
  // The sizes match a one-byte length that also counts a closing zero: 254 + 1 is 255 and fits,
  // 255 + 1 wraps to 0, and 300 + 1 is 301, which leaves 45.
  for (const Case& c : {Case{0, 0}, Case{254, 254}, Case{255, 0}, Case{300, 45}}) {
    MoveRoute route;
    route.commands.push_back({7, {1}, std::string(c.length, 'a')});
    std::vector<uint8_t> saved;
    route.MoveRoute_Save(saved);
    DataReadBuffer buffer = BufferOf(saved);
    MoveRoute read;
    ASSERT_TRUE(read.MoveRoute_Read(buffer)) << c.length;
    EXPECT_EQ(read.commands[0].text.size(), c.kept) << c.length;
    EXPECT_EQ(buffer.Cursor(), buffer.Size()) << c.length;
  }
}

// A route whose counts claim more than the rest of the save holds has run out: the buffer says so,
// so the save reader refuses the save instead of reading on from inside the route. A count above
// the limit is only a refused route, and the reader goes on after it.
TEST(MoveRouteTest, ARouteThatRunsOutMarksTheBufferOverrun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool overrun;
  };
  // The count is written as given, with no tie to the bytes in rest, which lets a case claim more
  // commands than it has.
  auto route = [](int32_t count, const std::vector<uint8_t>& rest) {
    fixture::Bytes b;
    for (int i = 0; i < 6; ++i) b.Byte(0);
    b.Int(count);
    b.out.insert(b.out.end(), rest.begin(), rest.end());
    return b.out;
  };
  // A valid end of a save after the claim: picture count 0, the marker, no types, no key record, 25.
  const std::vector<uint8_t> tail = {0, 0, 0x6F, 0, 0, 0, 0, 0, 25};
  // Command code 7 with 200 arguments, which would take 800 bytes where the tail has 9.
  std::vector<uint8_t> argumentsClaimed = {7, 200};
  argumentsClaimed.insert(argumentsClaimed.end(), tail.begin(), tail.end());
  const Case cases[] = {
      {"a move command of 200 arguments with 9 bytes after it", route(1, argumentsClaimed), true},
      {"1000 move commands in 9 bytes", route(1000, tail), true},
      {"a negative command count", route(-1, tail), true},
      {"a count above the limit", route(65537, tail), false},
  };
  for (const Case& c : cases) {
    DataReadBuffer buffer = BufferOf(c.bytes);
    MoveRoute read;
    EXPECT_FALSE(read.MoveRoute_Read(buffer)) << c.name;
    EXPECT_EQ(buffer.Overrun(), c.overrun) << c.name;
  }
}

TEST(EventCommandTest, DamagedCommandsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  fixture::Bytes hugeRoute;
  hugeRoute.Byte(1).Int(1).Byte(0).Byte(0).Byte(1);
  hugeRoute.Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Int(70000);
  // One text that claims 1000 bytes and has one.
  fixture::Bytes textTooLong;
  textTooLong.Byte(1).Int(1).Byte(0).Byte(1).Int(1000).Byte('x');
  // As signed bytes 0x80 is -128 and 0xFF is -1; as unsigned ones they would claim 128 integers or
  // 255 texts, more than the bytes behind them hold. The last case is whole up to its text count
  // and lacks just the flag byte.
  const Case cases[] = {
      {"argument count byte of 0x80", {0x80, 0, 0, 0, 0}},
      {"text count byte of 0xFF", {0, 0, 0xFF, 0}},
      {"arguments past the end", {3, 1, 0, 0, 0}},
      {"route over the limit", hugeRoute.out},
      {"text past the end", textTooLong.out},
      {"route flag missing", {1, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DataReadBuffer buffer = BufferOf(c.bytes);
    EventCommand command;
    EXPECT_FALSE(command.EventCommand_Read(buffer)) << c.name;
  }
}

TEST(EventCommandTest, ListEndsWithTheEndMark) {
  fixture::Bytes b;
  for (int32_t code : {101, 0}) fixture::WriteCommand(b, fixture::Command{{code}});
  DataReadBuffer buffer = BufferOf(b.out);
  std::vector<EventCommand> list;
  ASSERT_TRUE(ReadEventCommandList(list, 2, buffer));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Code(), 101);
  EXPECT_EQ(list[1].Code(), EventCommand::EndCode);

  // A list without commands still ends.
  DataReadBuffer empty = BufferOf({});
  // The list still holds the two commands from above, so a size of one shows that they were
  // dropped. The buffer is empty, so the end mark is made without reading a byte.
  ASSERT_TRUE(ReadEventCommandList(list, 0, empty));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Code(), EventCommand::EndCode);

  DataReadBuffer shortList = BufferOf(b.out);
  // The bytes hold two commands, so a claim of 1,048,576 runs out.
  EXPECT_FALSE(ReadEventCommandList(list, 1 << 20, shortList));
  EXPECT_FALSE(ReadEventCommandList(list, -1, shortList));
}

}  // namespace
