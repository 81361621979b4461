/*
 * These tests work on a small database built in memory, without files. Cells are found by type,
 * data and field, where a field's value code leads to a number or text slot of the entry. The
 * tests cover reads and writes, what is reported for a missing type, entry or field, changes of
 * entry count and field layout, and the ways a data name is worked out through naming modes and
 * links between databases. Reports arrive in the error list of the base fixture, and
 * DbReadErrorFlag is a global that must be cleared between checks.
 */
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "game/data/Database.h"

namespace VD_UNITY_ID {

// A database built in memory: type 0 "Hero" with a number field (default 7), a text field and a
// second number field (default -1), three entries; type 1 without entries.
Database SmallDatabase(int kind) {
  Database db(kind);
  db.types.resize(2);
  DatabaseTypeTable& hero = db.types[0];
  // Codes from 1000 are number slots and codes from 2000 text slots, so field 2 with code 1001
  // reads the second number of a row.
  hero.valueCodes = {1000, 2000, 1001};
  hero.entries.resize(3);
  // Entry i holds 10i and 10i + 1, so a wrong row or slot gives a different value: entry 2 has 20,
  // 21 and "hero2".
  for (int i = 0; i < 3; ++i) hero.entries[static_cast<size_t>(i)] = {{10 * i, 10 * i + 1}, {"hero" + std::to_string(i)}};
  db.types[1].valueCodes = {1000};
  db.types[1].entries.clear();
  db.schemas.resize(2);
  db.schemas[0].name = "Hero";
  db.schemas[0].dataNames = {"Ann", "Bob", "Cy"};
  db.schemas[0].fieldNames = {"HP", "Name", "MP"};
  // Defaults go by field and not by slot, so the text field in the middle keeps a 0 to hold its
  // place.
  db.schemas[0].fieldDefaults = {7, 0, -1};
  db.schemas[1].name = "Empty";
  db.schemas[1].dataNames = {};
  db.schemas[1].fieldNames = {"Only"};
  db.schemas[1].fieldDefaults = {5};
  return db;
}

class DatabaseTest : public DataReportTest {
 protected:
  void SetUp() override {
    DataReportTest::SetUp();
    // The flag is global and a failed read leaves it set, so each test starts by clearing it.
    DbReadErrorFlag = 0;
    // A fixed location text makes the whole report predictable; TearDown takes the function away
    // again so that later tests do not get it.
    SetDataErrorLocation([] { return std::string("LOCATION"); });
  }
  void TearDown() override {
    SetDataErrorLocation(nullptr);
    DataReportTest::TearDown();
  }
  Database db = SmallDatabase(UserDatabaseKind);
};

TEST_F(DatabaseTest, ReadsCellsByTypeDataAndField) {
  EXPECT_EQ(db.Database_ReadInt(0, 2, 0), 20);
  // Field 2 has code 1001, which is number slot 1, and entry 2 holds 21 there.
  EXPECT_EQ(db.Database_ReadInt(0, 2, 2), 21);
  EXPECT_EQ(db.Database_ReadString(0, 1, 1), "hero1");
  std::string copy;
  db.Database_ReadString(0, 2, 1, &copy);
  EXPECT_EQ(copy, "hero2");
  // Crossing kinds is silent.
  EXPECT_EQ(db.Database_ReadInt(0, 1, 1), 0);
  EXPECT_EQ(db.Database_ReadString(0, 1, 0), "<<ERROR>>");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(DbReadErrorFlag, 0);
}

TEST_F(DatabaseTest, RangeErrorsAreReportedAndFlagged) {
  struct Case {
    const char* name;
    int32_t type, data, field;
    int32_t number;
    // The full report is compared, all three lines. The location comes second for a missing type
    // or entry and third for a missing field, whose details need a line of their own.
    std::vector<std::string> lines;
  };
  const std::string user = Text(L"ユーザDB");
  // The checks run in the order type, data, field: data -1 with field 9 is reported as missing
  // data only. A missing entry still gives the field's default, 7 or 5 here, while a missing type
  // or field gives 0.
  const Case cases[] = {
      {"type missing", 2, 0, 0, 0,
       {FormatDataMessage(Text(L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), user.c_str(), 2), "LOCATION", ""}},
      {"negative type", -1, 0, 0, 0,
       {FormatDataMessage(Text(L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), user.c_str(), -1), "LOCATION", ""}},
      {"data missing gives the field default", 0, 5, 0, 7,
       {FormatDataMessage(Text(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), user.c_str(), 0, 5), "LOCATION", ""}},
      {"data missing on an empty type", 1, 0, 0, 5,
       {FormatDataMessage(Text(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), user.c_str(), 1, 0), "LOCATION", ""}},
      {"data missing, field without default", 0, -1, 9, 0,
       {FormatDataMessage(Text(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), user.c_str(), 0, -1), "LOCATION", ""}},
      {"field missing", 0, 1, 3, 0,
       {Text(L"エラー：存在しない内容番号を読みに行っています"),
        FormatDataMessage(Text(L"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), user.c_str(), 0, 1, 3, 3), "LOCATION"}},
  };
  for (const Case& c : cases) {
    errors.clear();
    DbReadErrorFlag = 0;
    EXPECT_EQ(db.Database_ReadInt(c.type, c.data, c.field), c.number) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], c.lines) << c.name;
    EXPECT_EQ(DbReadErrorFlag, 1) << c.name;

    // The same places are read again as text. The report is the same, but the result is the error
    // text in each case, as a number default does not apply.
    errors.clear();
    DbReadErrorFlag = 0;
    EXPECT_EQ(db.Database_ReadString(c.type, c.data, c.field), "<<ERROR>>") << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], c.lines) << c.name;
    EXPECT_EQ(DbReadErrorFlag, 1) << c.name;
  }
}

TEST_F(DatabaseTest, DatabasesNameThemselvesByKind) {
  InterfaceLanguage = 1;
  // Kinds 0 to 2 have names of their own; 7 stands for a kind outside them and gets the error
  // name.
  const std::pair<int, std::string> names[] = {{0, "User DB"}, {1, "Variant DB"}, {2, "System DB"}, {7, "Error DB"}};
  for (const auto& [kind, name] : names) {
    Database other = SmallDatabase(kind);
    errors.clear();
    // Field 9 is missing, and the second line of that report starts with the database's name in
    // brackets. The rfind call with position 0 tests for just that start.
    other.Database_ReadInt(0, 1, 9);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][1].rfind("[" + name + "]", 0), 0u) << errors[0][1];
  }
}

TEST_F(DatabaseTest, WritesAndSlotsReachOnlyExistingCellsOfTheirKind) {
  EXPECT_TRUE(db.WriteString(0, 0, 1, "renamed"));
  EXPECT_EQ(db.Database_ReadString(0, 0, 1), "renamed");
  EXPECT_FALSE(db.WriteString(0, 0, 0, "number field"));
  EXPECT_FALSE(db.WriteString(0, 3, 1, "no entry"));
  EXPECT_FALSE(db.WriteString(5, 0, 1, "no type"));
  // The slot is a pointer into the entry, so writing through it changes what the next read
  // returns.
  int32_t* slot = db.NumberSlot(0, 1, 2);
  ASSERT_NE(slot, nullptr);
  *slot = 99;
  EXPECT_EQ(db.Database_ReadInt(0, 1, 2), 99);
  EXPECT_EQ(db.NumberSlot(0, 1, 1), nullptr);
  EXPECT_EQ(db.NumberSlot(0, 1, 3), nullptr);
  EXPECT_EQ(db.NumberSlot(1, 0, 0), nullptr);
  // A code naming a slot the entries lack reads as nothing instead of past the row.
  db.types[0].valueCodes[2] = 1050;
  EXPECT_EQ(db.Database_ReadInt(0, 1, 2), 0);
  EXPECT_EQ(db.NumberSlot(0, 1, 2), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DatabaseTest, CountsAndTheirChanges) {
  EXPECT_EQ(db.GetDataCount(0), 3);
  // -1 stands both for a type without entries and for a type that does not exist, so the count
  // alone cannot tell them apart.
  EXPECT_EQ(db.GetDataCount(1), -1);
  EXPECT_EQ(db.GetDataCount(2), -1);
  EXPECT_EQ(db.GetFieldCount(0), 3);

  db.WriteString(0, 2, 1, "kept");
  // Growing from 3 to 5 keeps the old rows and fills the new ones with the field defaults 7 and -1
  // and empty texts. The list of data names grows with them, so both stay the same length.
  db.Database_SetDataCount(0, 5);
  EXPECT_EQ(db.GetDataCount(0), 5);
  EXPECT_EQ(db.Database_ReadString(0, 2, 1), "kept");
  EXPECT_EQ(db.Database_ReadInt(0, 4, 0), 7);
  EXPECT_EQ(db.Database_ReadInt(0, 4, 2), -1);
  EXPECT_EQ(db.Database_ReadString(0, 4, 1), "");
  EXPECT_EQ(db.schemas[0].dataNames.size(), 5u);

  db.Database_SetDataCount(0, 0);
  EXPECT_EQ(db.GetDataCount(0), -1);
  EXPECT_TRUE(db.schemas[0].dataNames.empty());
  EXPECT_TRUE(errors.empty());

  // A type that is not there is reported and not created.
  db.Database_SetDataCount(4, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], FormatDataMessage(Text(L"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), 4));
}

TEST_F(DatabaseTest, NewFieldLayoutKeepsValuesAndAddsDefaults) {
  // Codes are numbered separately for each kind, so kinds 1, 2, 1, 2, 1 become 1000, 2000, 1001,
  // 2001, 1002. The first three match the old layout, which is why the old values stay readable;
  // the new number field gets 42 in rows that already exist.
  db.SetFieldLayout(0, {1, 2, 1, 2, 1}, 5, {0, 0, 0, 0, 42});
  EXPECT_EQ(db.types[0].valueCodes, (std::vector<int32_t>{1000, 2000, 1001, 2001, 1002}));
  EXPECT_EQ(db.Database_ReadInt(0, 2, 0), 20);
  EXPECT_EQ(db.Database_ReadInt(0, 2, 2), 21);
  EXPECT_EQ(db.Database_ReadString(0, 2, 3), "");
  EXPECT_EQ(db.Database_ReadInt(0, 2, 4), 42);
  EXPECT_EQ(db.schemas[0].fieldNames.size(), 5u);
  EXPECT_EQ(db.schemas[0].fieldDefaults.size(), 5u);
}

TEST_F(DatabaseTest, NamesOfTypesFieldsAndData) {
  const std::string noData = Text(L"×NoData");
  EXPECT_EQ(db.GetTypeName(0), "Hero");
  EXPECT_EQ(db.GetTypeName(-1), noData);
  EXPECT_EQ(db.GetTypeName(2), noData);
  EXPECT_EQ(db.GetFieldName(0, 1), "Name");
  EXPECT_EQ(db.GetFieldName(0, 3), noData);
  EXPECT_EQ(db.GetDataName(0, 1), "Bob");
  EXPECT_EQ(db.GetDataName(0, 3), noData);

  db.types[0].namingMode = 1;  // named by text slot 0
  EXPECT_EQ(db.GetDataName(0, 2), "hero2");
  db.types[0].namingMode = 2;  // type 0 has no earlier type
  EXPECT_EQ(db.GetDataName(0, 0), noData);
  // An unknown mode gives an empty name, whereas a name that cannot be found gives the no-data
  // text.
  db.types[0].namingMode = 99;
  EXPECT_EQ(db.GetDataName(0, 0), "");
}

TEST_F(DatabaseTest, NamesFromEarlierTypesAndOtherDatabases) {
  Database system = SmallDatabase(SystemDatabaseKind);
  Database variant = SmallDatabase(VariantDatabaseKind);
  // All three databases carry the same links, their own included, because a name may lead through
  // several of them and back.
  for (Database* d : {&db, &system, &variant}) {
    d->systemLink = &system;
    d->userLink = &db;
    d->variantLink = &variant;
  }
  // Type 1 follows type 0's names.
  db.types[1].namingMode = 2;
  // Type 1 has names of its own here, so "Bob" can only have come from type 0.
  db.schemas[1].dataNames = {"x", "y"};
  EXPECT_EQ(db.GetDataName(1, 1), "Bob");

  // New names for the system database keep its answers apart from those of the user database,
  // which starts with the same three.
  system.schemas[0].dataNames = {"S0", "S1", "S2"};
  db.types[1].namingMode = 10000;  // System DB type 0
  EXPECT_EQ(db.GetDataName(1, 1), "S1");
  db.types[1].namingMode = 30001;  // Variant DB type 1, which has no names for data 1
  EXPECT_EQ(db.GetDataName(1, 1), Text(L"×NoData"));
  // A target with the very same mode is refused.
  system.types[0].namingMode = 10000;
  db.types[1].namingMode = 10000;
  EXPECT_EQ(db.GetDataName(1, 1), Text(L"×NoData"));
  // Two types that name each other end in the loop error.
  system.types[0].namingMode = 20001;
  EXPECT_EQ(db.GetDataName(1, 1), Text(L"×LoopError"));
  // Without links the name is empty.
  db.systemLink = nullptr;
  EXPECT_EQ(db.GetDataName(1, 1), "");
}

TEST_F(DatabaseTest, ResetGivesTheDefaultsAndReportsBadNumbers) {
  // ResetVariantDbEntry works on the global variant database, so the test moves its content aside
  // and puts it back at the end.
  Database& variant = VariantDB;
  Database saved = std::move(variant);
  variant = SmallDatabase(VariantDatabaseKind);
  variant.WriteString(0, 1, 1, "changed");
  ResetVariantDbEntry(0, 1);
  EXPECT_EQ(variant.Database_ReadInt(0, 1, 0), 7);
  EXPECT_EQ(variant.Database_ReadInt(0, 1, 2), -1);
  EXPECT_EQ(variant.Database_ReadString(0, 1, 1), "");
  EXPECT_TRUE(errors.empty());

  const std::string typeLine = FormatDataMessage(Text(L"DB初期化:初期化しようとしたタイプ番号%dがありません"), 9);
  const std::string dataLine = FormatDataMessage(Text(L"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), -2);
  // The missing type does not stop the check of the data number, so this call reports both. The
  // next call adds the data line again, and data 3, which lies past the end, adds nothing: three
  // reports in all.
  ResetVariantDbEntry(9, -2);
  ResetVariantDbEntry(0, -2);
  ResetVariantDbEntry(0, 3);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0][0], typeLine);
  EXPECT_EQ(errors[1][0], dataLine);
  EXPECT_EQ(errors[2][0], dataLine);
  variant = std::move(saved);
}

TEST_F(DatabaseTest, InsertedEntriesCarryDefaultsAndStayWithinTheLimit) {
  // Two new entries at position 1 push Bob from 1 to 3, where his 10 is found again. The names
  // move with the rows, and the new ones are empty.
  db.InsertEntries(0, 1, 2);
  ASSERT_EQ(db.GetDataCount(0), 5);
  EXPECT_EQ(db.Database_ReadInt(0, 1, 0), 7);
  EXPECT_EQ(db.Database_ReadInt(0, 2, 2), -1);
  EXPECT_EQ(db.Database_ReadInt(0, 3, 0), 10);
  EXPECT_EQ(db.schemas[0].dataNames, (std::vector<std::string>{"Ann", "", "", "Bob", "Cy"}));

  // Beyond the end, the type first grows to the position.
  db.InsertEntries(0, 8, 1);
  EXPECT_EQ(db.GetDataCount(0), 9);
  EXPECT_EQ(db.Database_ReadInt(0, 8, 0), 7);

  // A type holds at most 10000 entries: with nine present, 9992 more would make 10001 and are
  // refused, while 9991 fit exactly. Refused calls change nothing and report nothing.
  for (auto [position, count] : std::vector<std::pair<int32_t, int32_t>>{{0, 9992}, {-1, 1}, {0, -1}, {20000, 1}}) {
    db.InsertEntries(0, position, count);
    EXPECT_EQ(db.GetDataCount(0), 9) << position << "/" << count;
  }
  db.InsertEntries(0, 0, 9991);
  EXPECT_EQ(db.GetDataCount(0), 10000);
  EXPECT_TRUE(errors.empty());

  // A type the database does not have is reported, wherever the position lies.
  const int32_t missing = static_cast<int32_t>(db.types.size()) + 4;
  // Position 20000 alone would be refused in silence, so the report shows that the type is checked
  // first.
  db.InsertEntries(missing, 20000, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], FormatDataMessage(Text(L"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), missing));
  EXPECT_EQ(db.types.size(), size_t(missing - 4));
}

TEST_F(DatabaseTest, MovingTakesTheTablesAndLeavesTheSourceEmpty) {
  Database target;
  target = std::move(db);
  EXPECT_EQ(target.kind, UserDatabaseKind);
  EXPECT_EQ(target.GetDataCount(0), 3);
  EXPECT_TRUE(db.types.empty());
  EXPECT_TRUE(db.schemas.empty());

  DatabaseEntry entry{{1, 2}, {"a"}};
  DatabaseEntry copy;
  copy.Assign(entry);
  // Assigning an entry to itself must leave its numbers and texts whole, which would fail if the
  // target were cleared before the copy.
  copy.Assign(copy);
  EXPECT_EQ(copy.numbers, entry.numbers);
  EXPECT_EQ(copy.texts, entry.texts);
}

}  // namespace
