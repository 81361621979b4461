/*
 * Checks the reading of common events from whole "CommonEvent.dat" files and from ".common" files
 * inserted at an index, and the evaluation of an event's trigger. The fixture writers produce the
 * bytes, which reach the loader through a scratch file or directly through the buffer and end up
 * in the fixture's list. The whole-file functions answer 1 or 0, while the insert function answers
 * the number of events read or -1. What the loaders report is compared through boxes and errors,
 * since some failures show a message and others are silent.
 */
#include <gtest/gtest.h>

#include <map>

#include "DataFixtures.h"
#include "DataTestSupport.h"
#include "game/data/CommonEvent.h"

namespace VD_UNITY_ID {

class CommonEventTest : public DataReportTest {
 protected:
  // Goes through a real scratch file and removes it again before returning. The file name has to
  // match the one in DamagedText, because the message quotes the path.
  int Load(const fixture::CommonEventFile& f) {
    const std::string path = WriteScratchFile("CommonEvent.dat", fixture::BuildCommonEventFile(f));
    const int result = LoadCommonEventFileInto(list, buffer, path);
    RemoveScratchFile(path);
    return result;
  }
  std::string DamagedText() {
    return FormatDataMessage(Text(L"コモンイベントファイル \"%s\"が破損しています。"),
                             (ScratchFolderPath() + "CommonEvent.dat").c_str());
  }
  std::string VersionText() {
    return Text(L"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。");
  }
  std::vector<CommonEvent> list = std::vector<CommonEvent>(1);
  DataReadBuffer buffer;
};

// Gives the data fields values unlike the defaults, so a field that is skipped or read from the
// wrong place shows up. The row lengths differ from the reset ones too: 12 argument texts against
// 11, 6 numbers against 5 and 3 bytes against 10.
fixture::CommonEventRecord FullRecord() {
  fixture::CommonEventRecord e;
  // Differs from the record's place in the file on purpose: the loaded event has to carry its
  // index instead.
  e.id = 7;
  e.trigger = 0x22;
  e.triggerVariable = 1600003;
  e.triggerValue = 1;
  e.setting1 = 4;
  e.setting2 = 5;
  e.name = "Shop";
  e.commands = fixture::CommandList({fixture::Command{{101}, 0, {"Welcome"}}, fixture::Command{{121, 1, 2}, 1, {}}});
  e.options = {3, 4};
  e.memo = "memo";
  e.argumentTexts = std::vector<std::string>(12, "arg");
  e.argumentBytes = {1, 2, 3};
  e.argumentTextLists = {{"a", "b"}, {}, {"c"}};
  e.argumentNumberLists = std::vector<std::vector<int32_t>>(11, {5, 6});
  e.argumentNumbers = {1, 2, 3, 4, 5, 6};
  e.extraNumber1 = 77;
  e.selfVariableNames[0] = "gold";
  e.selfVariableNames[99] = "last";
  e.extraText1 = "extra1";
  e.extraText2 = "extra2";
  e.extraNumber2 = -9;
  return e;
}

TEST_F(CommonEventTest, RoundTripsAllFiveSectionsScrambledAndPlain) {
  for (bool plain : {false, true}) {
    for (uint8_t version : {uint8_t{0x8F}, uint8_t{0x90}, uint8_t{0xC9}}) {
      fixture::CommonEventFile f;
      f.form.plain = plain;
      f.version = version;
      // Version 0x8F closes with the same byte, while 0x90 and 0xC9 both close with 0x90.
      f.closing = version == 0x8F ? 0x8F : 0x90;
      // The nearly empty second record is read correctly only if the full one before it was
      // consumed to its exact end.
      f.events = {FullRecord(), fixture::CommonEventRecord{}};
      ASSERT_EQ(Load(f), 1) << plain << int{version};
      EXPECT_TRUE(boxes.empty());
      ASSERT_EQ(list.size(), 2u);
      const CommonEvent& e = list[0];
      EXPECT_EQ(e.id, 0);
      EXPECT_EQ(list[1].id, 1);
      EXPECT_EQ(e.trigger, 0x22);
      EXPECT_EQ(e.triggerVariable, 1600003);
      EXPECT_EQ(e.triggerValue, 1);
      EXPECT_EQ(e.settingByte1, 4);
      EXPECT_EQ(e.settingByte2, 5);
      EXPECT_EQ(e.name, "Shop");
      // The two commands of FullRecord and the end command that CommandList adds.
      ASSERT_EQ(e.commands.size(), 3u);
      EXPECT_EQ(e.commands[0].textArguments, (std::vector<std::string>{"Welcome"}));
      EXPECT_EQ(e.commands[1].indent, 1);
      EXPECT_EQ(e.commands[2].Code(), EventCommand::EndCode);
      EXPECT_EQ(e.optionBytes, (std::vector<uint8_t>{3, 4}));
      EXPECT_EQ(e.memo, "memo");
      EXPECT_EQ(e.argumentTexts.size(), 12u);
      EXPECT_EQ(e.argumentBytes, (std::vector<uint8_t>{1, 2, 3}));
      // The file holds three lists, but this row keeps its ten places, unlike argumentBytes, which
      // takes the length of the file.
      ASSERT_EQ(e.argumentTextLists.size(), 10u);
      EXPECT_EQ(e.argumentTextLists[0], (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(e.argumentTextLists[2], (std::vector<std::string>{"c"}));
      EXPECT_EQ(e.argumentNumberLists.size(), 11u);
      EXPECT_EQ(e.argumentNumbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
      EXPECT_EQ(e.extraNumber1, 77);
      EXPECT_EQ(e.selfVariableNames[0], "gold");
      EXPECT_EQ(e.selfVariableNames[99], "last");
      EXPECT_EQ(e.extraText1, "extra1");
      EXPECT_EQ(e.extraText2, "extra2");
      EXPECT_EQ(e.extraNumber2, -9);
    }
  }
}

TEST_F(CommonEventTest, RecordsEndAfterAnySectionAndKeepTheResetValues) {
  for (int sections = 1; sections <= 5; ++sections) {
    fixture::CommonEventRecord r = FullRecord();
    r.sections = sections;
    fixture::CommonEventFile f;
    f.events = {r};
    list.assign(1, CommonEvent());
    // Twenty leftover texts show that the event is reset before it is read: they have to give way
    // even when the record stops before the argument section.
    list[0].argumentTexts.assign(20, "stale");
    ASSERT_EQ(Load(f), 1) << sections;
    EXPECT_TRUE(boxes.empty()) << sections;
    const CommonEvent& e = list[0];
    // With section 1 alone the reset lengths 11, 5 and 10 remain. From section 2 on the record's
    // 12, 6 and 3 apply, so a row can also become shorter.
    EXPECT_EQ(e.argumentTexts.size(), sections >= 2 ? 12u : 11u) << sections;
    EXPECT_EQ(e.argumentNumbers.size(), sections >= 2 ? 6u : 5u) << sections;
    EXPECT_EQ(e.argumentBytes.size(), sections >= 2 ? 3u : 10u) << sections;
    EXPECT_EQ(e.extraNumber1, sections >= 3 ? 77 : 0) << sections;
    EXPECT_EQ(e.extraText1, sections >= 4 ? "extra1" : "") << sections;
    EXPECT_EQ(e.extraNumber2, sections >= 5 ? -9 : 0) << sections;
  }
}

TEST_F(CommonEventTest, MemoOnlyWithOptionBytes) {
  fixture::CommonEventRecord r;
  r.options = {};
  r.memo = "not written";
  fixture::CommonEventFile f;
  // The same record twice: a reader that looked for a memo without option bytes would lose its
  // place before the second one.
  f.events = {r, r};
  ASSERT_EQ(Load(f), 1);
  EXPECT_TRUE(list[0].optionBytes.empty());
  EXPECT_EQ(list[0].memo, "");
}

TEST_F(CommonEventTest, UnknownSectionMarkersShowTheVersionMessage) {
  struct Case {
    // Replaces the markers that the writer would choose, while sections decides how much of the
    // record is written. The two have to agree with where the reader stops, or the bytes left over
    // would be taken for the next part of the file.
    std::vector<uint8_t> markers;
    int sections;
    // 77 from FullRecord when the reader got as far as section 3, otherwise the reset value 0.
    int32_t extraNumber1;
  };
  // After section 1 the read goes on; after the others the record ends.
  const Case cases[] = {{{0x77, 0x8F}, 2, 0}, {{0x90, 0x91}, 2, 0}, {{0x90, 0x90, 0x33}, 3, 77}, {{0x90, 0x90, 0x91, 0x92, 0x00}, 5, 77}};
  for (const Case& c : cases) {
    fixture::CommonEventRecord r = FullRecord();
    r.sections = c.sections;
    r.markers = c.markers;
    fixture::CommonEventFile f;
    f.events = {r};
    boxes.clear();
    // An unknown marker brings up a message but does not fail the load.
    ASSERT_EQ(Load(f), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, VersionText());
    EXPECT_EQ(boxes[0].caption, Text(L"読み込み失敗"));
    EXPECT_EQ(list[0].extraNumber1, c.extraNumber1);
  }
}

// The version message is looked up in wide form: a UTF-8 lookup made 28 lookups before it still
// holds its text afterwards, which two more lookups into the ring of thirty would have replaced.
TEST_F(CommonEventTest, TheVersionMessageLeavesEarlierLookupsStanding) {
  fixture::CommonEventRecord r = FullRecord();
  r.sections = 2;
  // 0x77 is unknown after section 1, which triggers the message; 0x8F then ends the record
  // properly.
  r.markers = {0x77, 0x8F};
  fixture::CommonEventFile f;
  f.events = {r};
  const char* held = MessageCatalog(L"読み込みエラー");
  const std::string text = held;
  for (int i = 0; i < 28; ++i) MessageCatalog(L"エラー");
  boxes.clear();
  ASSERT_EQ(Load(f), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(held), text);
}

TEST_F(CommonEventTest, DamagedFilesShowTheDamagedFileMessage) {
  struct Case {
    const char* name;
    void (*damage)(fixture::CommonEventFile&);
  };
  // A marker of 0 after section 2 refuses the file, whereas after section 5 it only shows the
  // version message. The third row gives a command 128 numbers, so its count byte is 128. The last
  // one announces 16777216 events and delivers one.
  const Case cases[] = {
      {"opening byte 0", [](fixture::CommonEventFile& f) { f.events[0].opening = 0; }},
      {"section marker 0", [](fixture::CommonEventFile& f) { f.events[0].markers = {0x90, 0x00}; }},
      {"command count byte", [](fixture::CommonEventFile& f) { f.events[0].commands[0].ints.assign(128, 0); }},
      {"event count past the end", [](fixture::CommonEventFile& f) { f.countOverride = 1 << 24; }},
  };
  for (const Case& c : cases) {
    fixture::CommonEventFile f;
    f.events = {FullRecord()};
    c.damage(f);
    boxes.clear();
    EXPECT_EQ(Load(f), 0) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, DamagedText()) << c.name;
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, 0x1000u);
  }
}

TEST_F(CommonEventTest, AnotherVersionOrClosingByteFailsWithoutAMessage) {
  struct Case {
    const char* name;
    void (*change)(fixture::CommonEventFile&);
  };
  // 0xC9 is accepted as a version byte but not as a closing byte.
  const Case cases[] = {
      {"version byte 0x91", [](fixture::CommonEventFile& f) { f.version = 0x91; }},
      {"closing byte 0x8E", [](fixture::CommonEventFile& f) { f.closing = 0x8E; }},
      {"closing byte 0xC9", [](fixture::CommonEventFile& f) { f.closing = 0xC9; }},
  };
  for (const Case& c : cases) {
    fixture::CommonEventFile f;
    f.events = {FullRecord()};
    c.change(f);
    boxes.clear();
    EXPECT_EQ(Load(f), 0) << c.name;
    EXPECT_TRUE(boxes.empty()) << c.name;
    EXPECT_TRUE(errors.empty()) << c.name;
  }
}

TEST_F(CommonEventTest, AFileCutAnywhereIsRefused) {
  fixture::CommonEventFile f;
  f.form.plain = true;
  f.events = {FullRecord(), FullRecord()};
  const std::vector<uint8_t> whole = fixture::BuildCommonEventFile(f);
  // Tries every third length, starting with an empty file and staying below the full size.
  for (size_t length = 0; length < whole.size(); length += 3) {
    buffer.Assign(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    EXPECT_EQ(ParseCommonEventFile(list, buffer, "cut"), 0) << length;
  }
}

TEST_F(CommonEventTest, MissingFileIsReported) {
  EXPECT_EQ(LoadCommonEventFileInto(list, buffer, ScratchFolderPath() + "none.dat"), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Text(L"コモンイベントデータの読み込みに失敗しました"));
  EXPECT_EQ(boxes[0].caption, Text(L"読み込みエラー"));
}

TEST_F(CommonEventTest, CommonFilesExtendTheListFromAnIndex) {
  list.assign(100, CommonEvent());
  list[5].name = "kept";
  fixture::CommonEventRecord r = FullRecord();
  const std::string path = WriteScratchFile("insert.common", fixture::BuildCommonFile({r, r, r}, true));
  // Inserting three events at 500 into a list of 100 makes it 503 long; the places from 100 to 499
  // are filled with empty events.
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, path, 500), 3);
  ASSERT_EQ(list.size(), 503u);
  EXPECT_EQ(list[300].name, "");
  EXPECT_EQ(list[501].name, "Shop");
  EXPECT_EQ(list[502].id, 502);
  // Inside the list the events are replaced rather than pushed back: 5, 6 and 7 are overwritten
  // and the length stays 503.
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, path, 5), 3);
  EXPECT_EQ(list.size(), 503u);
  EXPECT_EQ(list[5].name, "Shop");
  EXPECT_EQ(list[5].id, 5);

  // A record that ends after its first section is read over the event at its place, which keeps
  // what the later sections held.
  list[7].selfVariableNames[0] = "hp";
  list[7].extraText1 = "old note";
  fixture::CommonEventRecord shortRecord = FullRecord();
  shortRecord.sections = 1;
  const std::string shortPath = WriteScratchFile("short.common", fixture::BuildCommonFile({shortRecord}, true));
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, shortPath, 7), 1);
  EXPECT_EQ(list[7].name, "Shop");
  EXPECT_EQ(list[7].selfVariableNames[0], "hp");
  EXPECT_EQ(list[7].extraText1, "old note");
  RemoveScratchFile(shortPath);

  // Makes the code-page text below decode as Japanese: 0x82 0xA0 becomes U+3042, which is 0xE3
  // 0x81 0x82 in UTF-8.
  GameLanguageCode = 1;
  r.name = "\x82\xA0";
  const std::string codePage = WriteScratchFile("cp.common", fixture::BuildCommonFile({r}, false));
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, codePage, 0), 1);
  EXPECT_EQ(list[0].name, "\xE3\x81\x82");

  std::vector<uint8_t> wrongMagic = fixture::BuildCommonFile({r}, true);
  // One flipped bit in the leading number is enough for a refusal. It gives -1 like a missing
  // file, and neither shows a box.
  wrongMagic[0] ^= 0x10;
  const std::string bad = WriteScratchFile("bad.common", wrongMagic);
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, bad, 0), -1);
  EXPECT_EQ(InsertCommonEventFileInto(list, buffer, path + ".none", 0), -1);
  EXPECT_TRUE(boxes.empty());
  for (const std::string& p : {path, codePage, bad}) RemoveScratchFile(p);
}

TEST(CommonEventTriggerTest, StartKindsAndOperators) {
  // The first key is a self variable of event 12: 15000000 + 12 * 100 + 3. A trigger names it as
  // 1600003, "my own variable 3", and the event number passed to the check completes it.
  std::map<int32_t, int32_t> variables{{15001203, 1}, {2000000, 7}, {2000001, 5}};
  // Tests with count first, because operator[] would add a missing variable to the map.
  const VariableReader read = [&variables](int32_t id) { return variables.count(id) ? variables[id] : 0; };
  struct Case {
    const char* name;
    uint8_t trigger;
    int32_t variable, value;
    bool holds;
  };
  // The low four bits of the trigger are the start kind and the high four the operator. 0x62 is
  // kind 2 with operator 6, which holds when variable & value equals value: 7 & 6 is 6, but 5 & 6
  // is 4. Operator 9 does not hold even though the variable equals the value.
  const Case cases[] = {
      {"always", 0x03, 0, 0, true},
      {"never", 0x01, 0, 0, false},
      {"own self variable 3 equals 1", 0x22, 1600003, 1, true},
      {"own self variable 3 is not 2", 0x22, 1600003, 2, false},
      {"and: 7 & 6 = 6", 0x62, 2000000, 6, true},
      {"and: 5 & 6 != 6", 0x62, 2000001, 6, false},
      {"greater", 0x02, 2000000, 6, true},
      {"less", 0x42, 2000000, 6, false},
      {"operator 9", 0x92, 2000000, 7, false},
  };
  for (const Case& c : cases) {
    CommonEvent e;
    e.trigger = c.trigger;
    e.triggerVariable = c.variable;
    e.triggerValue = c.value;
    EXPECT_EQ(CommonEventTriggerHolds(e, 12, read), c.holds) << c.name;
  }
}

}  // namespace
