/*
 * Checks the CSV form of one database type: BuildDatabaseCsv turns a run of entries into text,
 * ParseDatabaseCsv counts or stores rows, and the two Database_ calls do the same through files.
 * Rows carry no entry numbers and the header is skipped, so an import fills entries in order from
 * the given first one. The fixture builds the table and makes the scratch folder the game folder,
 * since exports outside it are dropped in silence. A failed export must leave the old file and
 * report nothing, while a missing import file is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SaveTestSupport.h"

namespace VD_UNITY_ID {

// A type of fields (number "Id", text "Name", number "Power", text "Note") with three entries.
class DatabaseCsvTest : public DataReportTest {
 protected:
  void SetUp() override {
    DataReportTest::SetUp();
    // Files are written only inside the game folder: the scratch folder is the game here, whatever
    // an earlier test of the same process left as the game folder.
    savedExeFolder = ExeFolder;
    ExeFolder = ScratchFolderPath();
    db = Database(UserDatabaseKind);
    db.types.resize(2);
    db.schemas.resize(2);
    DatabaseTypeTable& table = db.types[1];
    // Each code says where a field's value lives: 1000 and up index the entry's numbers, 2000 and
    // up its texts. The third column, 1001, is therefore numbers[1], the 10 in Ann's row.
    table.valueCodes = {1000, 2000, 1001, 2001};
    table.entries = {{{1, 10}, {"Ann", "plain"}}, {{2, 20}, {"Bob", "say \"hi\", then\r\ngo"}}, {{3, 30}, {"", ""}}};
    db.schemas[1].fieldNames = {"Id", "Name", "Power", "Note"};
    db.schemas[1].fieldDefaults = {0, 0, 0, 0};
  }

  void TearDown() override {
    ExeFolder = savedExeFolder;
    DataReportTest::TearDown();
  }

  // Puts the UTF-8 mark and the header before the rows; the header's last field also ends in a
  // comma, as the export writes it.
  static std::string Csv(const std::string& rows) { return "\xEF\xBB\xBF\"Id\",\"Name\",\"Power\",\"Note\",\r\n" + rows; }

  Database db;
  std::string savedExeFolder;
};

TEST_F(DatabaseCsvTest, ExportWritesMarkHeaderAndOneRowPerEntry) {
  EXPECT_EQ(db.BuildDatabaseCsv(1, 0, 2), Csv("1,\"Ann\",10,\"plain\",\r\n"
                                               "2,\"Bob\",20,\"say \"\"hi\"\", then\r\ngo\",\r\n"));
  const std::string path = ScratchFolderPath() + "out.csv";
  db.Database_ExportCsv(path, 1, 0, 3);
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), db.BuildDatabaseCsv(1, 0, 3));
  EXPECT_TRUE(errors.empty());

  // A name's quote characters are written as they are; the header reads back as one skipped line.
  db.schemas[1].fieldNames[3] = "Note \"n\"";
  const std::string text = db.BuildDatabaseCsv(1, 0, 1);
  EXPECT_EQ(text, "\xEF\xBB\xBF\"Id\",\"Name\",\"Power\",\"Note \"n\"\",\r\n1,\"Ann\",10,\"plain\",\r\n");
  Database copy = db;
  // The entry is blanked so that Ann can only have come from the text.
  copy.types[1].entries[0] = {{0, 0}, {"", ""}};
  EXPECT_EQ(copy.ParseDatabaseCsv(text, 1, 0, 1, true), 1);
  EXPECT_EQ(copy.types[1].entries[0].texts, (std::vector<std::string>{"Ann", "plain"}));
}

TEST_F(DatabaseCsvTest, ExportedEntriesImportBackUnchanged) {
  // Texts with every character the format treats specially, and an internal control sequence
  // whose bytes include a quote character and a comma.
  const std::string control = std::string("\x01\x04\"a,", 5);
  db.types[1].entries[0].texts = {"a,b", "line\r\nbreak \"quoted\" " + control + " end"};
  db.types[1].entries[2].texts = {"\"\"", ",\r\n,"};
  const std::string text = db.BuildDatabaseCsv(1, 0, 3);

  Database copy = db;
  for (DatabaseEntry& entry : copy.types[1].entries) entry = {{0, 0}, {"", ""}};
  // With the last argument false the rows are only counted; the return value is the same as when
  // they are stored.
  EXPECT_EQ(copy.ParseDatabaseCsv(text, 1, 0, 3, false), 3);
  EXPECT_EQ(copy.types[1].entries[0].numbers, (std::vector<int32_t>{0, 0})) << "counting changes nothing";
  EXPECT_EQ(copy.ParseDatabaseCsv(text, 1, 0, 3, true), 3);
  for (size_t e = 0; e < 3; ++e) {
    EXPECT_EQ(copy.types[1].entries[e].numbers, db.types[1].entries[e].numbers) << e;
    EXPECT_EQ(copy.types[1].entries[e].texts, db.types[1].entries[e].texts) << e;
  }
}

TEST_F(DatabaseCsvTest, ImportReadsQuotedFieldsLineBreaksAndShortRows) {
  struct Case {
    const char* what;
    std::string rows;
    // first is the entry that takes the first row; count caps the rows read, with 0 for no cap.
    int32_t first, count, expectedRows;
    std::vector<DatabaseEntry> expected;  // entries 0-2 afterwards
  };
  const DatabaseEntry ann{{1, 10}, {"Ann", "plain"}}, bob{{2, 20}, {"Bob", "say \"hi\", then\r\ngo"}}, third{{3, 30}, {"", ""}};
  // An empty field and a missing one differ: 7,"a",,, sets Power to 0, while the short row 7,"a"
  // leaves entry 2 with its old 30. Numbers are read up to the first character that does not fit,
  // so -12abc is -12, and values too large stop at the int32 limits.
  const std::vector<Case> cases = {
      {"quoted comma and doubled quotes", "7,\"a,\"\"b\"\"\",8,\"n\",\r\n", 0, 5, 1, {{{7, 8}, {"a,\"b\"", "n"}}, bob, third}},
      {"line feed inside quotes becomes CR LF, CR outside ignored", "7,\"x\ny\",8\r,\"n\"\n", 1, 5, 1, {ann, {{7, 8}, {"x\r\ny", "n"}}, third}},
      {"unquoted text and leading number", "  -12abc,Plain text,+5,,\r\n", 0, 5, 1, {{{-12, 5}, {"Plain text", ""}}, bob, third}},
      {"a quote inside an unquoted field is dropped", "5,ab\"c,6,x\"\"y,\r\n", 0, 5, 1, {{{5, 6}, {"abc", "xy"}}, bob, third}},
      {"fields beyond the type are ignored", "7,\"a\",8,\"b\",9,\"c\",\r\n", 0, 5, 1, {{{7, 8}, {"a", "b"}}, bob, third}},
      {"a short row leaves the other fields", "7,\"a\"\r\n", 2, 5, 1, {ann, bob, {{7, 30}, {"a", ""}}}},
      {"count limits the rows", "7,\"a\",,,\r\n8,\"b\",,,\r\n9,\"c\",,,\r\n", 0, 2, 2, {{{7, 0}, {"a", ""}}, {{8, 0}, {"b", ""}}, third}},
      {"a count of 0 reads every row", "7,\"a\",,,\r\n8,\"b\",,,\r\n", 0, 0, 2, {{{7, 0}, {"a", ""}}, {{8, 0}, {"b", ""}}, third}},
      {"last row without a line end", "7,\"a\",8,\"b\",\r\n9,\"c\",10,\"d\"", 1, 5, 2, {ann, {{7, 8}, {"a", "b"}}, {{9, 10}, {"c", "d"}}}},
      {"number too large", "99999999999,\"a\",-99999999999,\"b\",\r\n", 0, 5, 1, {{{2147483647, -2147483647 - 1}, {"a", "b"}}, bob, third}},
      {"rows beyond the entries are counted, not stored", "1,\"a\",1,\"a\",\r\n2,\"b\",2,\"b\",\r\n", 2, 5, 2, {ann, bob, {{1, 1}, {"a", "a"}}}},
  };
  const Database original = db;
  for (const Case& c : cases) {
    // Each case starts from the untouched table, since rows stored by one would show up in entries
    // another expects unchanged.
    db = original;
    const std::string text = Csv(c.rows);
    // The returned count may exceed what was stored: two rows from entry 2 on give 2, but only the
    // first has an entry to go to.
    EXPECT_EQ(db.ParseDatabaseCsv(text, 1, c.first, c.count, false), c.expectedRows) << c.what;
    EXPECT_EQ(db.ParseDatabaseCsv(text, 1, c.first, c.count, true), c.expectedRows) << c.what;
    for (size_t e = 0; e < 3; ++e) {
      EXPECT_EQ(db.types[1].entries[e].numbers, c.expected[e].numbers) << c.what << " entry " << e;
      EXPECT_EQ(db.types[1].entries[e].texts, c.expected[e].texts) << c.what << " entry " << e;
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DatabaseCsvTest, AFileInTheGamesCodePageIsConverted) {
  GameLanguageCode = 0;  // Japanese: code page 932
  // There is no mark, and 0x82 cannot begin a UTF-8 character, so the text is taken as code page
  // 932. The unquoted last field is converted as well.
  const std::string text = "Id,Name,Power,Note\r\n5,\"\x82\xA0\",6,\x82\xA2\r\n";
  EXPECT_EQ(db.ParseDatabaseCsv(text, 1, 0, 1, true), 1);
  EXPECT_EQ(db.types[1].entries[0].numbers, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(db.types[1].entries[0].texts, (std::vector<std::string>{"\xE3\x81\x82", "\xE3\x81\x84"}));
  // Without the mark, well-formed UTF-8 is taken as it is.
  EXPECT_EQ(db.ParseDatabaseCsv("h\n1,\"\xE3\x81\x86\",2,x\n", 1, 0, 1, true), 1);
  EXPECT_EQ(db.types[1].entries[0].texts[0], "\xE3\x81\x86");
}

// A missing file to read is reported; a file that cannot be written is not: the export ends
// without a word, as the game expects.
TEST_F(DatabaseCsvTest, AMissingFileIsReportedAndAnUnwritableOneIsNot) {
  const std::string missing = ScratchFolderPath() + "none.csv";
  EXPECT_EQ(db.Database_ImportCsv(missing, 1, 0, 3, true), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], Text(L"読み込みエラー"));
  EXPECT_EQ(errors[0][1], FormatDataMessage(Text(L"データファイル %s がありません"), missing.c_str()));

  errors.clear();
  const std::string unwritable = ScratchFolderPath() + "no/such/folder/out.csv";
  db.Database_ExportCsv(unwritable, 1, 0, 3);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  EXPECT_TRUE(errors.empty());

  // Outside the game folder (the scratch folder here) nothing is written, whatever the text.
  const std::string game = ScratchFolderPath() + "game/";
  std::filesystem::create_directories(game);
  const std::string savedExeFolder = ExeFolder;
  ExeFolder = game;
  // The first path lies in the parent folder, the second starts in the game folder and climbs out,
  // the third climbs from a relative path.
  for (const std::string& outside : {ScratchFolderPath() + "out.csv", game + "../out.csv", std::string("../out.csv")})
    db.Database_ExportCsv(outside, 1, 0, 3);
  // Two dots alone do not block a path: this one resolves to in.csv inside the game folder and is
  // written.
  db.Database_ExportCsv(game + "sub/../in.csv", 1, 0, 3);
  // The later exports go to the scratch folder itself, which counts as the game folder only once
  // this is restored.
  ExeFolder = savedExeFolder;
  EXPECT_FALSE(std::filesystem::exists(ScratchFolderPath() + "out.csv"));
  EXPECT_TRUE(std::filesystem::exists(game + "in.csv"));
  EXPECT_TRUE(errors.empty());

  // A write that fails part way (a disk that fills) keeps the old file whole, still silently.
  const std::string kept = ScratchFolderPath() + "kept.csv";
  const std::string old = Csv("9,\"old\",9,\"\",\r\n");
  for (const char* failing : {"write", "replace"}) {
    SCOPED_TRACE(failing);
    WriteFileBytes(kept, std::vector<uint8_t>(old.begin(), old.end()));
    // Both points of failure are tried: while the bytes are written, and when the finished file
    // should take the old one's place. Either way no .tmp file may remain.
    SaveFilePlatform platform;
    if (std::string(failing) == "write") platform.write = [](void*, const uint8_t*, uint32_t) { return false; };
    else platform.replace = [](const std::string&, const std::string&) { return false; };
    SetSaveFilePlatform(platform);
    db.Database_ExportCsv(kept, 1, 0, 3);
    // Puts back the default file operations, which the export at the end needs.
    SetSaveFilePlatform({});
    const std::vector<uint8_t> bytes = ReadFileBytes(kept);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
    EXPECT_FALSE(std::filesystem::exists(kept + ".tmp"));
  }
  EXPECT_TRUE(errors.empty());

  const std::string path = ScratchFolderPath() + "in.csv";
  // Entries 1 and 2 are exported, then read back from entry 0 on: Bob's row lands in entry 0, and
  // the count is 2 although up to 5 were allowed.
  db.Database_ExportCsv(path, 1, 1, 2);
  Database copy = db;
  copy.types[1].entries[0] = {{0, 0}, {"", ""}};
  EXPECT_EQ(copy.Database_ImportCsv(path, 1, 0, 5, true), 2);
  EXPECT_EQ(copy.types[1].entries[0].texts, db.types[1].entries[1].texts);
}

}  // namespace
