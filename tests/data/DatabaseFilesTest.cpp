/*
 * These tests describe databases in fixture structures, turn them into a ".dat" file of records
 * and a ".project" file of definitions in a scratch folder, and load the pair with Database_Load
 * or LoadDatabases. They then check cells, names, defaults, message boxes and the name index built
 * by SetupDatabaseAliases. A second group carries the variant database through SaveVariant into a
 * byte section and back through a DataReadBuffer. The system, user and variant databases are
 * globals shared with other tests, so the fixture sets them aside and puts them back. The death
 * tests run outside that fixture and set up their own folder and message handlers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DataFixtures.h"
#include "DataTestSupport.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/SaveFile.h"

namespace VD_UNITY_ID {

// Number and text fields alternate in Hero on purpose: Entry takes numbers and texts as separate
// lists, so Ann's 120 and 30 belong to fields 0 and 2, her texts to fields 1 and 3. Many expected
// values below depend on these exact rows, so a change here has to be followed through the tests.
fixture::DatabaseFiles SampleFiles() {
  fixture::DatabaseFiles db;
  fixture::DatabaseType hero;
  hero.name = "Hero";
  hero.memo = "the party";
  hero.NumberField("HP", 50).TextField("Name").NumberField("MP", 9).TextField("Title");
  hero.Entry("Ann", {120, 30}, {"Ann", "Knight"}).Entry("Bob", {80, 60}, {"Bob", "Mage"});
  // The setting bytes and the lists below are shorter than Hero's four fields, which lets the
  // round trip check that loading fills up the rest with empty values.
  hero.settingBytes = {1, 2, 3};
  hero.fieldTexts = {"t0", "t1"};
  hero.fieldTextLists = {{"a", "b"}};
  hero.fieldNumberLists = {{}, {4, 5}};
  fixture::DatabaseType item;
  item.name = "Item";
  item.recordForm = 0;
  item.NumberField("Price");
  // "Potion" stands at 0 and again at 2, so the name index has a duplicate to settle.
  item.Entry("Potion", {25}, {}).Entry("Ether", {90}, {}).Entry("Potion", {30}, {});
  fixture::DatabaseType named;
  named.name = "Named";
  named.recordForm = -2;
  named.namingMode = 1;
  named.TextField("Label");
  // The entry's own name is empty. In naming mode 1 the name comes from its text, so this entry is
  // called "first".
  named.Entry("", {}, {"first"});
  db.types = {hero, item, named};
  return db;
}

class DatabaseFilesTest : public DataReportTest {
 protected:
  void SetUp() override {
    DataReportTest::SetUp();
    std::filesystem::create_directories(ScratchFolderPath() + "BasicData");
    // The order here is system, user, variant, and TearDown puts them back by the same positions.
    saved = {std::move(SystemDB), std::move(UserDB), std::move(VariantDB)};
  }
  // The globals are restored before the base class clears up; otherwise the next test would start
  // with this test's tables.
  void TearDown() override {
    SystemDB = std::move(saved[0]);
    UserDB = std::move(saved[1]);
    VariantDB = std::move(saved[2]);
    DataReportTest::TearDown();
  }
  // Both files come from one description, so their types and fields agree. The base is a path
  // below the scratch folder without an extension, the same form Database_Load takes.
  void Write(const std::string& base, const fixture::DatabaseFiles& files) {
    WriteScratchFile(base + ".dat", fixture::BuildDatabaseDat(files));
    WriteScratchFile(base + ".project", fixture::BuildDatabaseProject(files));
  }
  // Builds the expected box text for a refused pair. The base must be the very path given to
  // Database_Load, since the message quotes it without an extension.
  std::string DamagedText(const std::string& base) {
    return FormatDataMessage(Text(L"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), base.c_str());
  }
  std::vector<Database> saved;
};

TEST_F(DatabaseFilesTest, RoundTripsEveryVersionAndRecordForm) {
  // Three versions, each with the plain flag off and on, make six loads that must give the same
  // cells and names.
  for (uint8_t version : {uint8_t{0xC0}, uint8_t{0xC1}, uint8_t{0xC2}}) {
    for (bool plain : {false, true}) {
      fixture::DatabaseFiles files = SampleFiles();
      files.version = version;
      // The closing marker stays 0xC0 while the version changes, so a marker that differs from the
      // version still has to load; the damaged case further down uses 0xC3 and is refused.
      files.trailing = 0xC0;
      files.form.plain = plain;
      Write("BasicData/DataBase", files);
      Database db(UserDatabaseKind);
      ASSERT_EQ(db.Database_Load("BasicData/DataBase"), 1) << int{version} << plain;
      EXPECT_EQ(DatabaseVersion, version);
      EXPECT_TRUE(boxes.empty());
      ASSERT_EQ(db.types.size(), 3u);
      ASSERT_EQ(db.schemas.size(), 3u);
      // The arguments are type, data and field. Fields count numbers and texts together, so Bob's
      // second number, 60, is read at field 2 and his "Mage" at field 3.
      EXPECT_EQ(db.Database_ReadInt(0, 0, 0), 120);
      EXPECT_EQ(db.Database_ReadString(0, 1, 1), "Bob");
      EXPECT_EQ(db.Database_ReadInt(0, 1, 2), 60);
      EXPECT_EQ(db.Database_ReadString(0, 1, 3), "Mage");
      EXPECT_EQ(db.Database_ReadInt(1, 2, 0), 30);
      EXPECT_EQ(db.types[1].namingMode, 0);
      EXPECT_EQ(db.types[2].namingMode, 1);
      EXPECT_EQ(db.GetTypeName(0), "Hero");
      EXPECT_EQ(db.schemas[0].memo, "the party");
      EXPECT_EQ(db.GetFieldName(0, 3), "Title");
      EXPECT_EQ(db.GetDataName(1, 1), "Ether");
      EXPECT_EQ(db.GetDataName(2, 0), "first");
      if (version == 0xC0) {
        // The old definitions carry names only: no defaults.
        EXPECT_EQ(db.Database_ReadInt(0, 5, 0), 0);
        EXPECT_EQ(db.schemas[0].fieldSettingBytes[0], 0);
      } else {
        EXPECT_EQ(db.Database_ReadInt(0, 5, 0), 50);
        EXPECT_EQ(db.Database_ReadInt(0, 5, 2), 9);
        EXPECT_EQ(db.schemas[0].fieldSettingBytes[2], 3);
        // Two texts were written for four fields; the loaded list is filled up with empty texts to
        // one for each field.
        EXPECT_EQ(db.schemas[0].fieldTexts, (std::vector<std::string>{"t0", "t1", "", ""}));
        EXPECT_EQ(db.schemas[0].fieldTextLists[0], (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(db.schemas[0].fieldNumberLists[1], (std::vector<int32_t>{4, 5}));
        EXPECT_EQ(db.schemas[0].fieldNumberLists.size(), 4u);
      }
    }
  }
}

// One text is taken from the definitions (the type name) and one from the records (a cell), so a
// conversion left out on either side shows. The two bytes 82 A0 must come back as the three UTF-8
// bytes E3 81 82.
TEST_F(DatabaseFilesTest, CodePageTextsOfBothFilesAreConverted) {
  GameLanguageCode = 1;
  fixture::DatabaseFiles files = SampleFiles();
  files.form.utf8 = false;
  files.types[0].name = "\x82\xA0";
  files.types[0].texts[0][0] = "\x82\xA2";
  Write("BasicData/DataBase", files);
  Database db(UserDatabaseKind);
  ASSERT_EQ(db.Database_Load("BasicData/DataBase"), 1);
  EXPECT_EQ(db.GetTypeName(0), "\xE3\x81\x82");
  EXPECT_EQ(db.Database_ReadString(0, 0, 1), "\xE3\x81\x84");
}

TEST_F(DatabaseFilesTest, UnknownVersionLoadsNothingSilently) {
  fixture::DatabaseFiles files = SampleFiles();
  // One below 0xC0, the lowest version the round trip accepts. The load gives 0 without a box,
  // unlike a damaged file.
  files.version = 0xBF;
  Write("BasicData/DataBase", files);
  Database db(UserDatabaseKind);
  EXPECT_EQ(db.Database_Load("BasicData/DataBase"), 0);
  EXPECT_TRUE(db.types.empty());
  EXPECT_TRUE(boxes.empty());
  // The value is not looked at. The read only shows that the database holds no type 0, because
  // reading a missing type reports one error.
  db.Database_ReadInt(0, 0, 0);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(DatabaseFilesTest, DamagedFilesAreReportedAndNotUsed) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; a damage step that
    // needs outside values would need another type here.
    void (*damage)(fixture::DatabaseFiles&);
  };
  const Case cases[] = {
      {"trailing marker", [](fixture::DatabaseFiles& f) { f.trailing = 0xC3; }},
      {"entry count past the end", [](fixture::DatabaseFiles& f) { f.types[1].numbers.resize(1); f.types[1].texts.resize(1); f.types[1].codes.assign(1000, 1000); }},
  };
  for (const Case& c : cases) {
    fixture::DatabaseFiles files = SampleFiles();
    c.damage(files);
    Write("BasicData/DataBase", files);
    // Each case expects exactly one box, so the box of the case before must go first.
    boxes.clear();
    Database db(UserDatabaseKind);
    EXPECT_EQ(db.Database_Load("BasicData/DataBase"), 0) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, DamagedText("BasicData/DataBase")) << c.name;
    EXPECT_EQ(boxes[0].caption, "MsgBox");
    // A refused load must leave no definitions behind that later code could take for a loaded
    // database.
    EXPECT_TRUE(db.schemas.empty()) << c.name;
  }

  // Cut anywhere: refused, never read past the end.
  fixture::DatabaseFiles files = SampleFiles();
  files.form.plain = true;
  const std::vector<uint8_t> whole = fixture::BuildDatabaseDat(files);
  WriteScratchFile("BasicData/Cut.project", fixture::BuildDatabaseProject(files));
  // The first length, 11, keeps the ten bytes at the front and the one byte after them, so the
  // cuts fall in what follows. The full length is left out, since that file would load.
  for (size_t length = 11; length < whole.size(); length += 2) {
    WriteScratchFile("BasicData/Cut.dat", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    Database db;
    EXPECT_EQ(db.Database_Load("BasicData/Cut"), 0) << length;
  }
  const std::vector<uint8_t> project = fixture::BuildDatabaseProject(files);
  // The whole ".dat" is put back first, so from here on only the short ".project" can cause the
  // refusal.
  WriteScratchFile("BasicData/Cut.dat", whole);
  // Length 0 is included: an empty ".project" gives 0 like other damage, whereas a missing one
  // ends the program, as the death test shows.
  for (size_t length = 0; length < project.size(); length += 3) {
    WriteScratchFile("BasicData/Cut.project", std::vector<uint8_t>(project.begin(), project.begin() + static_cast<ptrdiff_t>(length)));
    Database db;
    EXPECT_EQ(db.Database_Load("BasicData/Cut"), 0) << length;
  }
}

TEST_F(DatabaseFilesTest, LoadDatabasesGrowsTheSoundTypesAndBuildsTheLayoutLists) {
  fixture::DatabaseFiles system;
  for (int t = 0; t < 4; ++t) {
    fixture::DatabaseType type;
    type.name = "S" + std::to_string(t);
    type.TextField("File");
    // Only type 2 gets entries. Types 0, 1 and 3 stay empty, so growth can be checked both from
    // nothing and from five entries.
    if (t == 2)
      for (int i = 0; i < 5; ++i) type.Entry("", {}, {"x"});
    system.types.push_back(type);
  }
  Write("BasicData/SysDataBase", system);
  Write("BasicData/DataBase", SampleFiles());
  fixture::DatabaseFiles variant = SampleFiles();
  // This fourth Item entry exists in the variant files alone, so finding "Elixir" at 3 shows that
  // the variant index was built from its own database.
  variant.types[1].Entry("Elixir", {500}, {});
  Write("BasicData/CDataBase", variant);

  // With false, all three databases are loaded. SetupDatabaseAliases has to follow, because it
  // builds the name index from the tables as they are at that moment.
  LoadDatabases(false);
  SetupDatabaseAliases();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(SystemDB.kind, SystemDatabaseKind);
  EXPECT_EQ(UserDB.kind, UserDatabaseKind);
  EXPECT_EQ(VariantDB.kind, VariantDatabaseKind);
  // Type 1 grows from no entries to 9 and type 2 from 5 to 15. Type 0 is left alone, and an empty
  // type counts as -1 rather than 0.
  EXPECT_EQ(SystemDB.GetDataCount(1), 9);
  EXPECT_EQ(SystemDB.GetDataCount(2), 15);
  EXPECT_EQ(SystemDB.GetDataCount(0), -1);
  // Kind 1 is a number field and kind 2 a text field. The lists run by field, so text fields keep
  // a 0 in the defaults to hold their place.
  EXPECT_EQ(VariantDbFieldKinds[0], (std::vector<uint8_t>{1, 2, 1, 2}));
  EXPECT_EQ(VariantDbFieldDefaults[0], (std::vector<int32_t>{50, 0, 9, 0}));
  EXPECT_EQ(VariantDbLoadedCounts, (std::vector<int32_t>{2, 4, 1}));
  EXPECT_EQ(UserDB.variantLink, &VariantDB);
  EXPECT_EQ(VariantDB.systemLink, &SystemDB);

  // Names resolve to the lowest number.
  const DatabaseNames& user = DatabaseNameIndex[UserNameSlot];
  EXPECT_EQ(user.types.at("Item"), 1);
  // Item holds "Potion" at 0 and 2; the index must give 0.
  EXPECT_EQ(user.data[1].at("Potion"), 0);
  EXPECT_EQ(user.data[1].at("Ether"), 1);
  EXPECT_EQ(user.fields[0].at("MP"), 2);
  // The index holds the name GetDataName would give, here the entry's text, and not the empty name
  // stored with the entry.
  EXPECT_EQ(user.data[2].at("first"), 0);
  EXPECT_EQ(DatabaseNameIndex[VariantNameSlot].data[1].at("Elixir"), 3);
  EXPECT_EQ(DatabaseNameIndex[SystemNameSlot].types.at("S3"), 3);

  // System and User only: the Variant DB stays.
  VariantDB.Database_SetDataCount(1, 1);
  LoadDatabases(true);
  EXPECT_EQ(VariantDB.GetDataCount(1), 1);
}

// Types in naming mode 2 take the names of the nearest earlier type in another mode, also when
// another database's type names its entries through such a type.
TEST_F(DatabaseFilesTest, NameIndexFollowsNamesTakenFromEarlierTypes) {
  // Gives each type two entries and names of its own, such as "t1a" and "t1b", so a borrowed name
  // can be told from a type's own. The tables are sized first because Database_SetDataCount
  // reports a type that is not there, and the names come last because that call resizes their
  // list.
  auto named = [](Database& db, const std::vector<int32_t>& modes) {
    db.types.assign(modes.size(), DatabaseTypeTable());
    db.schemas.assign(modes.size(), DatabaseTypeSchema());
    for (size_t t = 0; t < modes.size(); ++t) {
      db.types[t].namingMode = modes[t];
      db.Database_SetDataCount(static_cast<int32_t>(t), 2);
      db.schemas[t].dataNames = {"t" + std::to_string(t) + "a", "t" + std::to_string(t) + "b"};
    }
  };
  UserDB = Database(UserDatabaseKind);
  SystemDB = Database(SystemDatabaseKind);
  VariantDB = Database(VariantDatabaseKind);
  // Types 1 and 2 reach back to type 0, and types 4 and 5 stop at type 3. Mode 10001 sends type 6
  // to system type 1, which is itself in mode 2 and so leads on to system type 0.
  named(UserDB, {0, 2, 2, 0, 2, 2, 10001});
  named(SystemDB, {0, 2, 2});
  SetupDatabaseAliases();
  struct Expected {
    int32_t type;
    const char* name;
    int32_t data;
  };
  const DatabaseNames& user = DatabaseNameIndex[UserNameSlot];
  for (const Expected& e : {Expected{1, "t0b", 1}, Expected{2, "t0a", 0}, Expected{4, "t3a", 0},
                            Expected{5, "t3b", 1}, Expected{6, "t0b", 1}}) {
    const auto& names = user.data[static_cast<size_t>(e.type)];
    // Checking the count first keeps a missing name from throwing in at() and names the type that
    // failed.
    ASSERT_EQ(names.count(e.name), 1u) << "type " << e.type;
    EXPECT_EQ(names.at(e.name), e.data) << "type " << e.type;
    // The index and GetDataName work the name out separately, so they are held against each other
    // here.
    EXPECT_EQ(UserDB.GetDataName(e.type, e.data), e.name) << "type " << e.type;
  }
}

TEST_F(DatabaseFilesTest, ShiftingTheNameIndexFollowsInsertsAndRemovals) {
  DatabaseNames& names = DatabaseNameIndex[VariantNameSlot];
  // Type 0 stays without names and type 1 gets "d0" to "d11", each with its own number. Both
  // shifts need this fresh start, since the call changes the stored numbers in place.
  auto fill = [&names] {
    names.data.assign(2, {});
    for (int i = 0; i < 12; ++i) names.data[1]["d" + std::to_string(i)] = i;
  };
  fill();
  // Removes three entries from position 4 on. Names 4 to 6 stay in the map but give -1, and later
  // names move down by three, so "d7" becomes 4 and "d9" becomes 6.
  ShiftDatabaseNameIndex(VariantNameSlot, 1, 4, -3);
  EXPECT_EQ(names.data[1]["d3"], 3);
  EXPECT_EQ(names.data[1]["d4"], -1);
  EXPECT_EQ(names.data[1]["d6"], -1);
  EXPECT_EQ(names.data[1]["d7"], 4);
  EXPECT_EQ(names.data[1]["d9"], 6);
  fill();
  // Inserts two entries at position 4: a name at the position itself moves too, so "d4" becomes 6,
  // while "d3" before it stays.
  ShiftDatabaseNameIndex(VariantNameSlot, 1, 4, 2);
  EXPECT_EQ(names.data[1]["d3"], 3);
  EXPECT_EQ(names.data[1]["d4"], 6);
  ShiftDatabaseNameIndex(VariantNameSlot, 7, 0, 2);  // a type the index does not hold
}

// Entries of a type whose fields hold no number and no text take no bytes of the file: a small
// file holds any number of them, and the type after them reads on from the right place. Only a
// count no memory can hold is refused, as a damaged file is.
TEST_F(DatabaseFilesTest, EntriesThatTakeNoBytesLoadInAnyNumber) {
  struct Case {
    const char* what;
    std::vector<int32_t> codes;
    int32_t count;
    bool loads;
  };
  // Codes from 1000 name number slots and codes from 2000 text slots. Code 5000 is in neither
  // group, so its field adds nothing to a record although the type has a field.
  for (const Case& c : {Case{"no fields", {}, 70000, true}, Case{"a field of another kind", {5000}, 250000, true},
                        Case{"no fields, more than memory holds", {}, 0x7FFFFFFF, false}}) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    fixture::DatabaseFiles files = SampleFiles();
    fixture::DatabaseType bare;
    bare.name = "Bare";
    bare.recordForm = 0;
    bare.codes = c.codes;
    // Names and defaults are sized to match the codes because the codes are set directly here,
    // without the NumberField or TextField helpers.
    bare.fieldNames.assign(c.codes.size(), "f");
    bare.defaults.assign(c.codes.size(), 0);
    // At the front, the bare type has its entry count at an offset that can be worked out. The
    // sample types move up by one: Hero is 1, Item 2 and Named 3.
    files.types.insert(files.types.begin(), bare);
    // The fixture writes the entries it holds; the count is set by hand, in a plain body without
    // a checksum.
    files.form.plain = true;
    files.form.seeds = {0, 0, 0};
    std::vector<uint8_t> dat = fixture::BuildDatabaseDat(files);
    // Ten bytes at the front, one marker byte, four for the type count, four for the field count
    // and four for each code come before the entry count: offset 19 without fields, 23 with one. A
    // change to the record layout must be followed here.
    const size_t countAt = 10 + 1 + 4 + 4 + 4 * c.codes.size();
    // The count is stored with its lowest byte first: 70000 is 0x11170 and becomes 70 11 01 00.
    for (size_t i = 0; i < 4; ++i) dat[countAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.count) >> (8 * i));
    WriteScratchFile("BasicData/DataBase.dat", dat);
    WriteScratchFile("BasicData/DataBase.project", fixture::BuildDatabaseProject(files));
    // Shows that the large count did not make the file larger, so a loader cannot judge the count
    // by the bytes that are left.
    ASSERT_LT(dat.size(), 4096u);

    Database db(UserDatabaseKind);
    EXPECT_EQ(db.Database_Load("BasicData/DataBase"), c.loads ? 1 : 0);
    if (c.loads) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(db.GetDataCount(0), c.count);
      // Bob's 60 and the text "first" lie behind the bare type, so they come out right only if its
      // entries moved the read position by nothing.
      EXPECT_EQ(db.Database_ReadInt(1, 1, 2), 60);
      EXPECT_EQ(db.Database_ReadString(3, 0, 0), "first");
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, DamagedText("BasicData/DataBase"));
    }
  }
}

TEST_F(DatabaseFilesTest, SavedVariantDatabaseTakesTheGamesNewTypesAndFields) {
  // The save holds three types; the game has since added a fourth and a field to type 0.
  fixture::DatabaseFiles old = SampleFiles();
  Write("BasicData/CDataBase", old);
  VariantDB = Database(VariantDatabaseKind);
  ASSERT_EQ(VariantDB.Database_Load("BasicData/CDataBase"), 1);
  // "Robert" is in no file, so finding it after the restore proves that the text came from the
  // save.
  VariantDB.WriteString(0, 1, 1, "Robert");
  std::vector<uint8_t> section;
  VariantDB.SaveVariant(section);

  fixture::DatabaseFiles now = SampleFiles();
  now.types[0].NumberField("Luck", 3);
  // The rows need a number for the new field. The 0 differs from the default of 3, so the later
  // check shows that the restored row got the default and not this value.
  for (auto& numbers : now.types[0].numbers) numbers.push_back(0);
  fixture::DatabaseType added;
  added.name = "Added";
  added.NumberField("N", 4);
  added.Entry("only", {1}, {});
  now.types.push_back(added);
  Write("BasicData/CDataBase", now);
  VariantDB = Database(VariantDatabaseKind);
  ASSERT_EQ(VariantDB.Database_Load("BasicData/CDataBase"), 1);
  // LoadDatabases fills these layout lists in the game; this test loads the variant database alone
  // and sets them by hand. They must match the four types in order, kinds and defaults.
  VariantDbFieldKinds = {{1, 2, 1, 2, 1}, {1}, {2}, {1}};
  VariantDbFieldDefaults = {{50, 0, 9, 0, 3}, {0}, {0}, {4}};

  DataReadBuffer save;
  save.Assign(section);
  save.SetUtf8(1);
  Database restored;
  ASSERT_TRUE(restored.Database_LoadVariantFromSave(save, SaveFormatVersion));
  // The section must be read to its exact end; a save that goes on after it would otherwise be
  // read from the wrong place.
  EXPECT_EQ(save.Cursor(), save.Size());
  ASSERT_EQ(restored.types.size(), 4u);
  EXPECT_EQ(restored.Database_ReadString(0, 1, 1), "Robert");
  EXPECT_EQ(restored.Database_ReadInt(0, 1, 4), 3);
  // The save knows neither "Luck" nor the fourth type, and the restored database began empty, so
  // both must come from the variant database loaded above.
  EXPECT_EQ(restored.GetFieldName(0, 4), "Luck");
  EXPECT_EQ(restored.GetDataCount(3), 1);
  EXPECT_EQ(restored.types[2].namingMode, 1);

  // A section cut short is refused.
  for (size_t length = 0; length < section.size(); length += 7) {
    save.Assign(std::vector<uint8_t>(section.begin(), section.begin() + static_cast<ptrdiff_t>(length)));
    Database partial;
    EXPECT_FALSE(partial.Database_LoadVariantFromSave(save, SaveFormatVersion)) << length;
  }
}

// The texts of a saved variant database are taken as the save stores them: a save in the game's
// code page has them converted with their control sequences whole (a sequence's bytes are not
// characters), and a save older than format 125 has its old control codes renewed.
TEST_F(DatabaseFilesTest, SavedVariantTextsFollowTheSavesCodePageAndFormat) {
  const int savedLanguage = GameLanguageCode;
  GameLanguageCode = 1;  // Japanese: code page 932
  // The sequence contains 82 A0, the same bytes as the character in front of it. Outside the
  // sequence they are converted, inside they must stay. The length is given so that exactly four
  // bytes are taken.
  const std::string control = std::string("\x01\x03\x82\xA0", 4);
  struct Case {
    const char* what;
    std::string stored;
    int utf8, version;
    std::string expected;
  };
  // The last two cases store the same three bytes and differ only in the format: 124 turns 01 1F
  // into 01 02 01, while 125 leaves it alone.
  const Case cases[] = {
      {"code page, current format", "\x82\xA0" + control + "\x82\xA2", 0, 139, "\xE3\x81\x82" + control + "\xE3\x81\x84"},
      {"UTF-8, format 124", std::string("a\x01\x1F", 3), 1, 124, std::string("a\x01\x02\x01", 4)},
      {"UTF-8, format 125", std::string("a\x01\x1F", 3), 1, 125, std::string("a\x01\x1F", 3)},
  };
  for (const Case& c : cases) {
    // This local hides the fixture's member of the same name, which TearDown still uses for the
    // global databases.
    Database saved(VariantDatabaseKind);
    saved.types.resize(1);
    saved.types[0].valueCodes = {2000};
    // One entry without numbers and with one text, to fit the single code 2000, which is text slot
    // 0.
    saved.types[0].entries = {{{}, {c.stored}}};
    std::vector<uint8_t> section;
    saved.SaveVariant(section);
    DataReadBuffer save;
    save.Assign(section);
    save.SetUtf8(c.utf8);
    Database restored;
    ASSERT_TRUE(restored.ReadSavedVariantTypes(save, c.version)) << c.what;
    EXPECT_EQ(restored.types[0].entries[0].texts[0], c.expected) << c.what;
  }
  GameLanguageCode = savedLanguage;
}

// A record's texts take the save's form only while a save's variant section is read, which is
// what DatabaseSaveSourceFlag marks: the same record read with the flag down (as a ".dat" file's
// records are) keeps an old control code as it stands. Making a database puts the flag down.
TEST_F(DatabaseFilesTest, OnlyASavesVariantSectionReadsTextsInTheSavesForm) {
  const std::string oldCode("a\x01\x1F", 3);
  Database saved(VariantDatabaseKind);
  saved.types.resize(1);
  saved.types[0].valueCodes = {2000};
  saved.types[0].entries = {{{}, {oldCode}}};
  std::vector<uint8_t> section;
  saved.SaveVariant(section);
  EXPECT_FALSE(DatabaseSaveSourceFlag) << "down again after the section is written";

  DataReadBuffer record;
  record.Assign(std::vector<uint8_t>(section.begin() + 5, section.end()));  // after the marker and the count
  record.SetUtf8(1);
  DatabaseTypeTable table;
  // The format is 124 here and in the read below, and the bytes are the same, so the flag alone
  // accounts for the different texts.
  ASSERT_TRUE(table.ReadDatabaseTypeValues(record, 124));
  EXPECT_EQ(table.entries[0].texts[0], oldCode);

  DataReadBuffer save;
  save.Assign(section);
  save.SetUtf8(1);
  Database restored;
  ASSERT_TRUE(restored.ReadSavedVariantTypes(save, 124));
  EXPECT_EQ(restored.types[0].entries[0].texts[0], std::string("a\x01\x02\x01", 4));
  EXPECT_FALSE(DatabaseSaveSourceFlag) << "down again after the section is read";

  // The flag is raised by hand because the calls above have already put it down; only the
  // constructor can lower it now.
  DatabaseSaveSourceFlag = true;
  const Database fresh(VariantDatabaseKind);
  EXPECT_FALSE(DatabaseSaveSourceFlag);
}

TEST(DatabaseFilesDeathTest, MissingFilesAndChecksumMismatchEndWithCodeOne) {
  // In this style the child process starts the test program again and runs this test from its top,
  // so the steps before each death statement run there too and must bear repeating.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::filesystem::create_directories(ScratchFolderPath() + "BasicData");
  // Writes the box to stderr, where EXPECT_EXIT looks for its pattern, and answers at once so that
  // no real window waits for a user.
  const auto quietBoxes = [](const std::wstring& text, const std::wstring&, unsigned) {
    std::fprintf(stderr, "box: %s\n", WideToUtf8(text.c_str()));
    return 1;
  };
  EXPECT_EXIT(
      {
        DataFolderName = ScratchFolderPath();
        SetDataMessageBox(quietBoxes);
        Database db;
        db.Database_Load("BasicData/Nothing");
      },
      ::testing::ExitedWithCode(1), "Nothing\\.dat");

  fixture::DatabaseFiles files = SampleFiles();
  // The ".dat" is sound and has no partner, so the load gets as far as the ".project" and the
  // message must name that file.
  WriteScratchFile("BasicData/NoProject.dat", fixture::BuildDatabaseDat(files));
  EXPECT_EXIT(
      {
        DataFolderName = ScratchFolderPath();
        SetDataMessageBox(quietBoxes);
        Database db;
        db.Database_Load("BasicData/NoProject");
      },
      ::testing::ExitedWithCode(1), "NoProject\\.project");

  files.form.checkByte = 0x01;
  const std::string path = WriteScratchFile("BasicData/Broken.dat", fixture::BuildDatabaseDat(files));
  // A copy left by an earlier run would make the check at the end pass without the load having
  // done anything.
  RemoveScratchFile(path + ".broken");
  EXPECT_EXIT(
      {
        DataFolderName = ScratchFolderPath();
        SetDataMessageBox(quietBoxes);
        SetDataErrorWindow([](const std::string& line1, const std::string&, const std::string&) {
          std::fprintf(stderr, "shown: %s\n", line1.c_str());
        });
        Database db;
        db.Database_Load("BasicData/Broken");
      },
      ::testing::ExitedWithCode(1), "shown: .*Broken\\.dat");
  // The child made this file, but the folder on disk is shared, so the parent can see it.
  EXPECT_TRUE(ScratchFileExists(path + ".broken"));
  RemoveScratchFile(path + ".broken");
}

}  // namespace
