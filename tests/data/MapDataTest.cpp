/*
 * Writes map files with the fixture builder, loads them back and compares the fields, the message
 * boxes or the exit code. Load goes through a real file in the scratch folder, while the cut-file
 * test hands bytes straight to ParseMapFile. Damage is made by changing SampleMap before the file
 * is built. The last test needs no file: it runs EvaluatePageConditions on pages filled by hand.
 */
#include <gtest/gtest.h>

#include <map>

#include "DataFixtures.h"
#include "DataTestSupport.h"
#include "game/data/MapData.h"

namespace VD_UNITY_ID {

class MapDataTest : public DataReportTest {
 protected:
  // The loader gets the bare name and finds the file through the data folder. The map member is
  // shared by the loads of a test, so a second load must replace what the first one left.
  bool Load(const fixture::Map& m, const std::string& name = "map001.mps") {
    WriteScratchFile(name, fixture::BuildMapFile(m));
    const bool loaded = LoadMapFile(map, name);
    RemoveScratchFile(ScratchFolderPath() + name);
    return loaded;
  }
  std::string DamagedText(const std::string& name) {
    return FormatDataMessage(Text(L"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"), name.c_str());
  }
  MapData map;
};

fixture::Map SampleMap() {
  fixture::Map m;
  m.name = "Field \xE2\x98\x85";
  m.tileSet = 2;
  m.width = 5;
  m.height = 4;
  fixture::Event e;
  e.id = 3;
  e.name = "Guard";
  e.x = 2;
  e.y = 1;
  e.options = {1, 2};
  fixture::Page p;
  p.graphicNumber = 7;
  p.graphicName = "CharaChip/Guard.png";
  p.direction = 8;
  p.pattern = 0;
  p.opacity = 128;
  p.displayValue = 1;
  p.startKind = 2;
  p.conditionFlags = {0x21, 0x51, 0x20, 0x20};
  p.conditionVariables = {1000003, 5, 0, 0};
  p.conditionValues = {7, 1100001, 0, 0};
  p.route.settings = {1, 2, 4, 3, 5, 6};
  p.route.commands = {{3, {}, ""}};
  p.commands = fixture::CommandList({fixture::Command{{101, 5}, 0, {"Hello"}}});
  p.options = {0, 0, 4, 9};
  fixture::Page second;
  second.graphicName = "second";
  // The second page is there to catch a first page whose end is misjudged: its name would then not
  // come back as "second".
  e.pages = {p, second};
  m.events = {e};
  return m;
}

TEST_F(MapDataTest, RoundTripsEveryFieldScrambledPlainAndInBothVersions) {
  for (bool plain : {false, true}) {
    for (uint8_t version : {uint8_t{'e'}, uint8_t{'f'}}) {
      fixture::Map m = SampleMap();
      m.form.plain = plain;
      m.version = version;
      ASSERT_TRUE(Load(m)) << plain << version;
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(map.header.name, m.name);
      EXPECT_EQ(map.header.tileSet, 2);
      EXPECT_EQ(map.header.width, 5);
      EXPECT_EQ(map.header.height, 4);
      EXPECT_EQ(map.header.eventCount, 1);
      // The fixture's cells hold 1000 * layer + 100 * x + y, so each of the 60 is different, and
      // swapped axes would show. The last cell is 2403.
      for (int l = 0; l < 3; ++l)
        for (int x = 0; x < 5; ++x)
          for (int y = 0; y < 4; ++y) ASSERT_EQ(map.Chip(l, x, y), 1000 * l + 100 * x + y);
      ASSERT_EQ(map.events.size(), 1u);
      const MapEventData& e = map.events[0];
      EXPECT_EQ(e.id, 3);
      EXPECT_EQ(e.name, "Guard");
      EXPECT_EQ(e.x, 2);
      EXPECT_EQ(e.y, 1);
      EXPECT_EQ(e.pageCount, 2);
      EXPECT_EQ(e.optionBytes, (std::vector<uint8_t>{1, 2}));
      ASSERT_EQ(e.pages.size(), 2u);
      const MapEventPage& p = e.pages[0];
      EXPECT_EQ(p.graphicNumber, 7);
      EXPECT_EQ(p.graphicName, "CharaChip/Guard.png");
      // The UTF-16 forms of the names are members of their own, which the loader leaves empty.
      EXPECT_EQ(map.header.wideName, L"");
      EXPECT_EQ(e.wideName, L"");
      EXPECT_EQ(p.wideGraphicName, L"");
      EXPECT_EQ(p.direction, 8);
      EXPECT_EQ(p.pattern, 0);
      EXPECT_EQ(p.opacity, 128);
      EXPECT_EQ(p.displayValue, 1);
      EXPECT_EQ(p.startKind, 2);
      EXPECT_EQ(p.conditionFlags, (std::array<uint8_t, 4>{0x21, 0x51, 0x20, 0x20}));
      EXPECT_EQ(p.conditionVariables[0], 1000003);
      EXPECT_EQ(p.conditionValues[1], 1100001);
      EXPECT_EQ(p.moveRoute.settings, (std::array<uint8_t, 6>{1, 2, 4, 3, 5, 6}));
      ASSERT_EQ(p.moveRoute.commands.size(), 1u);
      // The sample gives one command; the end mark that CommandList adds is counted as well.
      EXPECT_EQ(p.commandCount, 2);
      ASSERT_EQ(p.commands.size(), 2u);
      EXPECT_EQ(p.commands[0].Code(), 101);
      EXPECT_EQ(p.commands[0].textArguments, (std::vector<std::string>{"Hello"}));
      EXPECT_EQ(p.commands[1].Code(), EventCommand::EndCode);
      EXPECT_EQ(p.optionBytes, (std::vector<uint8_t>{0, 0, 4, 9}));
      EXPECT_EQ(e.pages[1].graphicName, "second");
    }
  }
}

TEST_F(MapDataTest, CodePageTextsAreConverted) {
  GameLanguageCode = 1;
  fixture::Map m;
  // With the UTF-8 mark off the loader has to convert: the two bytes 82 A0 become the three bytes
  // E3 81 82.
  m.form.utf8 = false;
  m.name = "\x82\xA0";  // hiragana A in code page 932
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(map.header.name, "\xE3\x81\x82");
}

TEST_F(MapDataTest, WithoutLayerDataEveryCellIsEmpty) {
  fixture::Map m = SampleMap();
  m.withLayers = false;
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(map.LayerCells(0).size(), 20u);
  for (int l = 0; l < 3; ++l)
    for (int32_t cell : map.LayerCells(l)) ASSERT_EQ(cell, EmptyChip);
  EXPECT_EQ(map.events.size(), 1u);

  // A large map without layer data is made as large as its header says.
  m.width = 2100;
  m.height = 2100;
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(map.LayerCells(2).size(), 2100u * 2100u);
  EXPECT_EQ(map.Chip(1, 2099, 2099), EmptyChip);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MapDataTest, EventsAreSortedByIdKeepingFileOrderForEqualIds) {
  fixture::Map m;
  for (auto [id, name] : std::vector<std::pair<int32_t, const char*>>{{5, "a"}, {2, "b"}, {9, "c"}, {5, "d"}, {2, "e"}}) {
    fixture::Event e;
    e.id = id;
    e.name = name;
    m.events.push_back(e);
  }
  ASSERT_TRUE(Load(m));
  std::string order;
  for (const MapEventData& e : map.events) order += e.name;
  // IDs 2, 2, 5, 5, 9 give b, e, a, d, c: b stays before e, and a before d, as in the file.
  EXPECT_EQ(order, "beadc");
  EXPECT_EQ(map.FindEvent(9), 4);
  // Two events have ID 5, at places 2 and 3; the first is the one found. An ID that is not there
  // gives -1.
  EXPECT_EQ(map.FindEvent(5), 2);
  EXPECT_EQ(map.FindEvent(3), -1);
}

TEST_F(MapDataTest, MissingFilesAreReportedByName) {
  EXPECT_FALSE(LoadMapFile(map, ""));
  EXPECT_FALSE(LoadMapFile(map, "none.mps"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, Text(L"マップファイル名が設定されていないマップに移動しようとしました。"));
  EXPECT_EQ(boxes[1].text,
            FormatDataMessage(Text(L"マップファイル %s がありません"), (ScratchFolderPath() + "none.mps").c_str()));
  EXPECT_EQ(boxes[1].caption, Text(L"読み込みエラー"));
  EXPECT_EQ(boxes[1].type, 1u);
}

TEST_F(MapDataTest, DamagedFilesAreRefusedWithTheMapMessage) {
  struct Case {
    const char* name;
    void (*damage)(fixture::Map&);
  };
  // The 65537 route commands are one above the limit, and 130 arguments do not fit a signed count
  // byte, whose highest value is 127. Layer data is left out where the size is changed, since
  // 100000 by 100000 would be 10,000,000,000 cells a layer.
  const Case cases[] = {
      {"version byte", [](fixture::Map& m) { m.version = 'g'; }},
      {"event count past the end", [](fixture::Map& m) { m.eventCountOverride = 1000000; }},
      {"negative size", [](fixture::Map& m) { m.width = -3; m.withLayers = false; }},
      {"huge layers without data", [](fixture::Map& m) { m.width = 100000; m.height = 100000; m.withLayers = false; }},
      {"route over the limit", [](fixture::Map& m) { m.events[0].pages[0].route.countOverride = 65537; }},
      {"command count byte", [](fixture::Map& m) { m.events[0].pages[0].commands[0].ints.assign(130, 1); }},
  };
  for (const Case& c : cases) {
    fixture::Map m = SampleMap();
    c.damage(m);
    // Emptied for each case, so the size check below means exactly one message per load.
    boxes.clear();
    EXPECT_FALSE(Load(m, "bad.mps")) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, DamagedText("bad.mps")) << c.name;
    EXPECT_EQ(boxes[0].caption, Text(L"マップ移動エラー"));
  }
}

TEST_F(MapDataTest, AFileCutAnywhereIsRefused) {
  fixture::Map m = SampleMap();
  // In the plain form each cut comes back as a refusal; a checksum mismatch would end the process,
  // as the death test below shows, and the loop with it.
  m.form.plain = true;
  const std::vector<uint8_t> whole = fixture::BuildMapFile(m);
  DataReadBuffer buffer;
  for (size_t length = 0; length < whole.size(); ++length) {
    buffer.Assign(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    EXPECT_FALSE(ParseMapFile(map, buffer, "cut.mps", "cut.mps")) << length;
  }
  buffer.Assign(whole);
  EXPECT_TRUE(ParseMapFile(map, buffer, "whole.mps", "whole.mps"));
}

TEST(MapDataDeathTest, ChecksumMismatchMovesTheMapAsideAndEndsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixture::Map m = SampleMap();
  m.form.checkByte = 0x13;
  const std::string path = WriteScratchFile("broken.mps", fixture::BuildMapFile(m));
  // The threadsafe style starts the program anew for the child, which runs these lines again
  // before the statement. It writes the same file and clears the moved one, so the file found at
  // the end is the one the child's load moved aside.
  RemoveScratchFile(path + ".broken");
  EXPECT_EXIT(
      {
        DataFolderPath = ScratchFolderPath();
        SetDataErrorWindow([](const std::string& line1, const std::string&, const std::string&) {
          // EXPECT_EXIT matches its pattern against the child's stderr, so the message is printed
          // there.
          std::fprintf(stderr, "shown: %s\n", line1.c_str());
        });
        MapData map;
        LoadMapFile(map, "broken.mps");
      },
      ::testing::ExitedWithCode(1), "shown: .*broken\\.mps");
  EXPECT_TRUE(ScratchFileExists(path + ".broken"));
  RemoveScratchFile(path + ".broken");
}

TEST(PageConditionTest, SelfAndAttributeFormsAndOperators) {
  // Event 12 is the one tested. On the left the event number is swapped for 12 and the last digit
  // kept: 1000053 becomes 1000000 + 12 * 10 + 3 = 1000123, which holds 7, and 9190005 becomes
  // 9100125, which holds 11. On the right 1000053 is read as it stands and gives 40, while 1100003
  // becomes 1000123.
  std::map<int32_t, int32_t> variables{{1000123, 7}, {1000053, 40}, {9100125, 11}, {100, 13}};
  const VariableReader read = [&variables](int32_t id) {
    if (id < 1000000) {
      auto it = variables.find(id);
      return it == variables.end() ? id : it->second;  // a small ID reads as a literal unless set
    }
    auto it = variables.find(id);
    return it == variables.end() ? 0 : it->second;
  };
  struct Case {
    const char* name;
    // The low hex digit 1 puts a condition in use; the high one is the operator: 0 greater, 1 at
    // least, 2 equal, 3 at most, 4 less, 5 not equal, 6 and.
    std::array<uint8_t, 4> flags;
    std::array<int32_t, 4> vars, values;
    bool holds;
  };
  // A non-zero result is not enough for the and operator: 13 & 5 is 5 and holds, but with 1000053
  // on the right the case fails, though 13 & 40 is 8 and 13 & 1000053 is 5. Conditions are tested
  // in order until one is not in use, so 0x71, which never holds, does no harm behind a 0x00.
  const Case cases[] = {
      {"own self variable 3 equals 7", {0x21, 0, 0, 0}, {1000053, 0, 0, 0}, {7, 0, 0, 0}, true},
      {"left differs", {0x21, 0, 0, 0}, {1000053, 0, 0, 0}, {8, 0, 0, 0}, false},
      {"right 1,000,053 is event 5's own", {0x21, 0, 0, 0}, {1000053, 0, 0, 0}, {1000053, 0, 0, 0}, false},
      {"right 1,100,003 is this event's", {0x21, 0, 0, 0}, {1000053, 0, 0, 0}, {1100003, 0, 0, 0}, true},
      {"attribute form", {0x21, 0, 0, 0}, {9190005, 0, 0, 0}, {11, 0, 0, 0}, true},
      {"greater", {0x01, 0, 0, 0}, {1000053, 0, 0, 0}, {6, 0, 0, 0}, true},
      {"at least", {0x11, 0, 0, 0}, {1000053, 0, 0, 0}, {7, 0, 0, 0}, true},
      {"at most", {0x31, 0, 0, 0}, {1000053, 0, 0, 0}, {6, 0, 0, 0}, false},
      {"less", {0x41, 0, 0, 0}, {1000053, 0, 0, 0}, {8, 0, 0, 0}, true},
      {"not equal", {0x51, 0, 0, 0}, {1000053, 0, 0, 0}, {7, 0, 0, 0}, false},
      {"and with the stored value", {0x61, 0, 0, 0}, {100, 0, 0, 0}, {5, 0, 0, 0}, true},
      {"and with a right side that is read", {0x61, 0, 0, 0}, {100, 0, 0, 0}, {1000053, 0, 0, 0}, false},
      {"operator 7 never holds", {0x71, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}, false},
      {"unused first condition stops the test", {0x00, 0x71, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, true},
      {"only the first in use is tested", {0x21, 0x00, 0x71, 0x71}, {1000053, 0, 0, 0}, {7, 0, 0, 0}, true},
      {"the second fails", {0x21, 0x21, 0, 0}, {1000053, 100, 0, 0}, {7, 14, 0, 0}, false},
      {"all four hold", {0x21, 0x21, 0x21, 0x21}, {1000053, 100, 100, 100}, {7, 13, 13, 13}, true},
  };
  for (const Case& c : cases) {
    MapEventPage page;
    page.conditionFlags = c.flags;
    page.conditionVariables = c.vars;
    page.conditionValues = c.values;
    EXPECT_EQ(EvaluatePageConditions(page, 12, read), c.holds) << c.name;
  }
}

}  // namespace
