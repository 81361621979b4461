#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "SaveTestSupport.h"
#include "game/data/SaveSlot.h"
#include "game/data/SystemVariables.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;
using savecodec::Body;

class SaveFileTest : public SaveGameTest {
 protected:
  // Writes slot 3 of the filled game; the file's bytes.
  std::vector<uint8_t> WriteFilledSlot() {
    FillLiveGame();
    EXPECT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
    return ReadFileBytes(SlotPath(3));
  }

  // Changes the running game so that a refused load can be told from one that went through.
  static void ChangeLiveGame() {
    LiveVariableStore().numberSets[0][5] = -1;
    LiveVariableStore().stringVariables = {"live"};
    LiveSystemState().playTimeSeconds = 5;
    GameRandom(GameRandomSeed, 999);
  }
  static bool LiveGameUnchanged() {
    return LiveVariableStore().numberSets[0][5] == -1 && LiveVariableStore().stringVariables == std::vector<std::string>{"live"} &&
           LiveSystemState().playTimeSeconds == 5 && GameRandom(GameRandomPeek) == 999;
  }

  size_t TitleEnd() const { return 1 + 2 + std::string(Title).size() + 1; }  // in the body, after the title
};

TEST_F(SaveFileTest, WritesTheHeaderAndBodyInTheFormatsOrder) {
  const std::vector<uint8_t> file = WriteFilledSlot();
  ASSERT_FALSE(file.empty());
  const savecodec::Decoded d = savecodec::Decode(file);
  EXPECT_NE(d.seeds, savecodec::Seeds{});
  EXPECT_EQ(d.check, savecodec::Sum(d.body, 0));
  EXPECT_EQ(d.header[6], 'U');
  EXPECT_EQ(d.header[8], 0);
  // The filler bytes go on drawing from the C generator where the scramble's last pass, seeded
  // with seed 3 and stepping by five bytes, left it.
  uint32_t state = d.seeds[2];
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  for (size_t i = 20; i < file.size(); i += 5) next();
  for (size_t i = 0; i < 20; ++i) {
    const auto filler = static_cast<uint8_t>(next() >> 8);
    if (i != 0 && i != 2 && i != 3 && i != 6 && i != 8 && i != 9) {
      EXPECT_EQ(file[i], filler) << "header byte " << i;
    }
  }

  SystemState expectedSystem = LiveSystemState();
  std::vector<uint8_t> systemSection;
  expectedSystem.Save(systemSection);
  std::vector<uint8_t> variantSection;
  VariantDB.SaveVariant(variantSection);
  Body expected;
  expected.Byte(25).Short(static_cast<int16_t>(std::string(Title).size() + 1)).Raw(Title).Byte(0).Short(139);
  expected.Append(systemSection).Append(savecodec::VariableSection(LiveVariableStore(), 123456));
  expected.Short(0);  // no pictures
  ASSERT_EQ(variantSection.front(), 111);
  expected.Append(variantSection).Byte(0).Byte(25);
  EXPECT_EQ(d.body, expected.out);

  // The same game at the same second gives the same file.
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
  EXPECT_EQ(ReadFileBytes(SlotPath(3)), file);
  EXPECT_EQ(LiveSystemState().lastSaveSlot, 3);
}

TEST_F(SaveFileTest, SlotNumbersAndFreeNamesGiveFilesInsideTheGameFolder) {
  struct Case {
    int slot;
    std::string name, file;
  };
  for (const Case& c : {Case{1, "Save/SaveData", "Save/SaveData01.sav"}, Case{100, "Save/SaveData", "Save/SaveData100.sav"},
                        Case{0, "Save/SaveData", "Save/SaveData"}, Case{0, "Extra/Deep/Mine.sav", "Extra/Deep/Mine.sav"},
                        Case{7, "Other/Slot", "Other/Slot07.sav"}, Case{-1, "Save/SaveData", "Save/SaveData-01.sav"}}) {
    EXPECT_EQ(SaveFilePath(c.slot, c.name), ScratchFolderPath() + c.file);
    EXPECT_TRUE(WriteSaveFile(c.slot, true, c.name)) << c.file;
    EXPECT_TRUE(fs::exists(ScratchFolderPath() + c.file)) << c.file;
  }
  EXPECT_FALSE(fs::exists(SlotPath(1) + ".tmp"));
  EXPECT_TRUE(errors.empty());
}

// A save leaves the game folder the current folder, whatever the current folder was before, so
// that names the game gives relative to it (its error log, the files its commands write) name the
// game folder afterwards.
// An empty name (which fails at the write) does the same. The room the save asks for is that of
// the current folder's drive, the game folder's, not of the folder the save goes to.
TEST_F(SaveFileTest, ASaveMakesTheGameFolderTheCurrentFolder) {
  const fs::path before = fs::current_path();
  const fs::path elsewhere = fs::path(ScratchFolderPath()) / "elsewhere";
  fs::create_directories(elsewhere);
  for (const auto& [slot, name, writes] : {std::tuple{3, "Save/SaveData", true}, std::tuple{0, "", false}}) {
    SCOPED_TRACE(name);
    fs::remove(ScratchFolderPath() + "relative.txt");
    std::string roomAskedOf = "none";
    SaveFilePlatform platform = FixedClock();
    platform.freeBytes = [&roomAskedOf](const std::string& folder) {
      roomAskedOf = folder;
      return int64_t{1} << 40;
    };
    SetSaveFilePlatform(platform);
    fs::current_path(elsewhere);
    const bool written = WriteSaveFile(slot, true, name);
    std::ofstream("relative.txt") << "here";
    fs::current_path(before);
    EXPECT_EQ(written, writes);
    EXPECT_TRUE(fs::exists(ScratchFolderPath() + "relative.txt"));
    EXPECT_FALSE(fs::exists(elsewhere / "relative.txt"));
    auto folderText = [](const std::string& folder) {
      std::string text = fs::u8path(folder).lexically_normal().generic_string();
      while (!text.empty() && text.back() == '/') text.pop_back();
      return text;
    };
    EXPECT_EQ(folderText(roomAskedOf), folderText(ScratchFolderPath()));
  }
}

TEST_F(SaveFileTest, NamesThatLeaveTheGameFolderAreRefused) {
  const std::vector<std::pair<int, std::string>> refused = {
      {0, "../Escape.sav"}, {0, "C:/Windows/Escape.sav"}, {0, "Save/../../Escape.sav"}, {3, "../Save/SaveData"},
      {0, "Game.exe"},      {0, "Save/Lib.DLL"},           {3, "Save/../SaveData"}};
  for (int testPlay : {0, 1}) {
    TestPlayMode = testPlay;
    errors.clear();
    for (const auto& [slot, name] : refused) {
      EXPECT_FALSE(WriteSaveFile(slot, true, name)) << name;
      EXPECT_FALSE(ReadSaveFile(slot, true, false, name)) << name;
    }
    // A free name for slot 0 is refused with two full stops anywhere in it, though only for a write.
    EXPECT_FALSE(WriteSaveFile(0, true, "Save/x..y"));
    EXPECT_FALSE(fs::exists(ScratchFolderPath() + "Save/x..y"));
    EXPECT_TRUE(SaveCache().cache.empty());
    EXPECT_FALSE(fs::exists(ScratchFolderPath() + "../Escape.sav"));
    if (testPlay) {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[0][0], Text(L"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"));
      EXPECT_EQ(errors[0][1], Text(L"ゲームフォルダ外部にはファイル出力できません。"));
    } else {
      EXPECT_TRUE(errors.empty()) << "outside test play a refused name is silent";
    }
  }
}

// Every other name inside the game folder is the save's: a per-cent sign, a name under the data
// folders that names no file of the game, a game data file's name as a numbered slot's base.
TEST_F(SaveFileTest, NamesInsideTheGameFolderAreSaved) {
  TestPlayMode = 1;
  for (const auto& [slot, name] : std::vector<std::pair<int, std::string>>{
           {0, "Save/100%.sav"}, {0, "Data/BasicData/Extra.sav"}, {0, "%TEMP%/x.sav"}, {2, "Data/BasicData/Game.dat"},
           {3, "Save/x..y"}, {1, "Save/a b/..z"}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(WriteSaveFile(slot, true, name));
    EXPECT_TRUE(fs::exists(fs::u8path(ScratchFolderPath() + SaveFileName(slot, name))));
    EXPECT_TRUE(ReadSaveFile(slot, true, false, name));
  }
  EXPECT_TRUE(errors.empty()) << errors.front()[0];
  // A data file the game has is not overwritten.
  const fs::path data = fs::u8path(ScratchFolderPath() + "Data/BasicData/Game.dat");
  std::ofstream(data, std::ios::binary) << "data";
  EXPECT_FALSE(WriteSaveFile(0, true, "Data/BasicData/Game.dat"));
  EXPECT_EQ(fs::file_size(data), 4u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], Text(L"ゲームフォルダ外部にはファイル出力できません。"));
}

// A file that bears the name the writer would give its temporary file is not the writer's: it
// stays as it was, and the save is written all the same.
TEST_F(SaveFileTest, AFileNamedLikeTheTemporaryOneIsLeftAlone) {
  const std::string notes = ScratchFolderPath() + "Save/notes";
  for (const std::string& taken : {std::string(".tmp"), std::string(".tmp1")})
    WriteFileBytes(notes + taken, {'k', 'e', 'e', 'p'});
  FillLiveGame();
  EXPECT_TRUE(WriteSaveFile(0, true, "Save/notes"));
  for (const std::string& taken : {std::string(".tmp"), std::string(".tmp1")})
    EXPECT_EQ(ReadFileBytes(notes + taken), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << taken;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(ScratchFolderPath() + "Save")) files += entry.is_regular_file();
  EXPECT_EQ(files, 3u) << "no temporary file is left behind";
  SaveCache() = GameStateBundle();
  EXPECT_TRUE(ReadSaveFile(0, false, false, "Save/notes"));
  EXPECT_EQ(ReadVariableFromSave(0, 2000005, "Save/notes"), 55);
  EXPECT_TRUE(errors.empty());
}

// An empty name, or one that ends with a folder, reaches the write, which cannot make the file and
// says so; a read of it finds nothing, silently.
TEST_F(SaveFileTest, ANameThatIsAFolderFailsAtTheWriteWithItsReport) {
  const std::string notWritten = Text(L"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  for (const std::string name : {"", "Save/"}) {
    SCOPED_TRACE(name);
    errors.clear();
    EXPECT_FALSE(WriteSaveFile(0, true, name));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], notWritten);
    errors.clear();
    EXPECT_FALSE(ReadSaveFile(0, true, false, name));
    EXPECT_TRUE(errors.empty());
  }
  EXPECT_TRUE(fs::is_directory(ScratchFolderPath() + "Save"));
  EXPECT_FALSE(fs::exists(ScratchFolderPath() + ".tmp"));
  EXPECT_FALSE(fs::exists(ScratchFolderPath() + "Save/.tmp"));
}

// The sections of a save read in load mode become the running game; a cut save's do not.
TEST_F(SaveFileTest, SectionsReadInLoadModeBecomeTheRunningGame) {
  const std::vector<uint8_t> body = savecodec::Decode(WriteFilledSlot()).body;
  const VariableStore savedStore = LiveVariableStore();
  // The sections begin after the opening byte, the title with its length and the version.
  const size_t start = 1 + 2 + std::string(Title).size() + 1 + 2;
  auto sections = [&body, start](size_t cut) {
    DataReadBuffer save;
    save.Assign(std::vector<uint8_t>(body.begin() + static_cast<ptrdiff_t>(start), body.end() - static_cast<ptrdiff_t>(cut)));
    save.SetUtf8(1);
    return save;
  };
  ChangeLiveGame();
  DataReadBuffer cut = sections(body.size() - start - 20);
  GameState image;
  EXPECT_TRUE(ReadSaveSections(image, cut, SaveFormatVersion, true));
  EXPECT_TRUE(cut.Overrun());
  EXPECT_TRUE(LiveGameUnchanged()) << "a cut save leaves the running game as it was";

  DataReadBuffer whole = sections(1);  // all but the closing byte
  GameState loaded;
  EXPECT_TRUE(ReadSaveSections(loaded, whole, SaveFormatVersion, true));
  EXPECT_FALSE(whole.Overrun());
  EXPECT_EQ(LiveVariableStore().numberSets, savedStore.numberSets);
  EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
  EXPECT_EQ(run.RebuildPending, 1);
}

TEST_F(SaveFileTest, LoadReplacesTheRunningGameWithTheSave) {
  WriteFilledSlot();
  const VariableStore savedStore = LiveVariableStore();
  ChangeLiveGame();
  *VariantDB.NumberSlot(1, 2, 0) = 1;
  run.TitleInfoMode = 1;
  ReadVariableFromSave(3, 2000005, "Save/SaveData");  // fills the cache
  ASSERT_FALSE(SaveCache().cache.empty());
  ASSERT_EQ(ReadSystemVariable(LiveSystemState(), 24), 0);

  ASSERT_TRUE(ReadSaveFile(3, true, false, "Save/SaveData"));
  const VariableStore& live = LiveVariableStore();
  EXPECT_EQ(live.owner, &LiveSystemState());
  EXPECT_EQ(live.numberSets, savedStore.numberSets);
  EXPECT_EQ(live.stringVariables, savedStore.stringVariables);
  EXPECT_EQ(live.mapSelfVariables, savedStore.mapSelfVariables);
  EXPECT_EQ(live.commonSelfNumbers, savedStore.commonSelfNumbers);
  EXPECT_EQ(live.commonSelfTexts, savedStore.commonSelfTexts);
  EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
  EXPECT_EQ(LiveSystemState().lastSaveSlot, 3);
  EXPECT_EQ(ReadSystemVariable(LiveSystemState(), 24), 1) << "the running game came from a save";
  EXPECT_EQ(VariantDB.Database_ReadInt(1, 2, 0), 4242);
  EXPECT_EQ(VariantDB.Database_ReadString(1, 2, 1), "changed");
  EXPECT_EQ(GameRandom(GameRandomPeek), 123456u) << "the sequence goes on from the saved seed";
  EXPECT_EQ(run.RebuildPending, 1);
  EXPECT_EQ(run.TitleInfoMode, -10);
  EXPECT_TRUE(SaveCache().cache.empty()) << "a load empties the save cache";
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFileTest, SetsBeyondTheTenAnIdNamesSurviveALoadAndTheNextSave) {
  FillLiveGame();
  LiveVariableStore().numberSets.resize(12);
  LiveVariableStore().numberSets[11] = {7, 8};
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
  LiveVariableStore().Reset();
  ASSERT_TRUE(ReadSaveFile(3, true, false, "Save/SaveData"));
  ASSERT_EQ(LiveVariableStore().numberSets.size(), 12u);
  EXPECT_EQ(LiveVariableStore().numberSets[11], (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(LiveVariableStore().ReadVariable(2000005), 55) << "the ten sets an ID names are the save's";

  ASSERT_TRUE(WriteSaveFile(4, true, "Save/SaveData"));
  LiveVariableStore().Reset();
  ASSERT_TRUE(ReadSaveFile(4, true, false, "Save/SaveData"));
  ASSERT_EQ(LiveVariableStore().numberSets.size(), 12u);
  EXPECT_EQ(LiveVariableStore().numberSets[11], (std::vector<int32_t>{7, 8}));
  EXPECT_TRUE(errors.empty());
}

// A save is read once: the running game becomes exactly the image that was checked. A section
// reader that would answer differently on a second pass (a map that has changed on disk, a reader
// that runs out) can neither change what is loaded nor leave a reset game behind.
TEST_F(SaveFileTest, ALoadTakesTheCheckedImageAndReadsTheFileOnce) {
  WriteFilledSlot();
  int mapReads = 0, pictureRestores = 0;
  SaveSectionHooks hooks;
  hooks.readMap = [&mapReads](MapObject& map, DataReadBuffer& save, int) {
    if (++mapReads > 1) {
      save.ReadDataRawText(static_cast<int64_t>(save.Size()) + 1);
      return false;
    }
    map.width = 30;
    map.events.resize(2);
    map.events[1].id = 7;
    return true;
  };
  hooks.restoreLivePictures = [&pictureRestores](PictureListImage&) { ++pictureRestores; };
  SetSaveSectionHooks(hooks);
  ChangeLiveGame();
  TheMapObject.events.resize(5);

  ASSERT_TRUE(ReadSaveFile(3, true, false, "Save/SaveData"));
  EXPECT_EQ(mapReads, 1);
  EXPECT_EQ(TheMapObject.width, 30);
  ASSERT_EQ(TheMapObject.events.size(), 2u);
  EXPECT_EQ(TheMapObject.events[1].id, 7);
  EXPECT_EQ(pictureRestores, 1);
  EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 55);
  EXPECT_EQ(LiveVariableStore().owner, &LiveSystemState());
  EXPECT_EQ(VariantDB.systemLink, &SystemDB) << "the loaded Variant DB is linked like the one it replaces";
  EXPECT_TRUE(errors.empty());

  // The same save cut short inside its sections is refused before the running game changes: its
  // map keeps the events it had.
  std::vector<uint8_t> file = ReadFileBytes(SlotPath(3));
  const savecodec::Decoded d = savecodec::Decode(file);
  std::vector<uint8_t> body(d.body.begin(), d.body.begin() + static_cast<ptrdiff_t>(d.body.size() / 2));
  WriteFileBytes(SlotPath(3), savecodec::Encode(body));
  mapReads = 0;
  ChangeLiveGame();
  TheMapObject.events.resize(5);
  EXPECT_FALSE(ReadSaveFile(3, true, false, "Save/SaveData"));
  EXPECT_EQ(mapReads, 1);
  EXPECT_TRUE(LiveGameUnchanged());
  EXPECT_EQ(TheMapObject.events.size(), 5u);
  EXPECT_EQ(TheMapObject.width, 30);
  TheMapObject = MapObject();
}

// The level the game set through system variable 33 is in force when a save is loaded: neither the
// start-up setting nor the level the save was written with replaces it.
TEST_F(SaveFileTest, ALoadKeepsTheFrameSkipLevelInForce) {
  frameSkipSetting = 0;
  LiveVariableStore().WriteVariable(VariableId::System + 33, 1);
  WriteFilledSlot();
  LiveVariableStore().WriteVariable(VariableId::System + 33, 2);
  ASSERT_EQ(runFrameSkipLevel, 2);
  ASSERT_TRUE(ReadSaveFile(3, true, false, "Save/SaveData"));
  EXPECT_EQ(runFrameSkipLevel, 2);
  EXPECT_EQ(LiveSystemState().speedFactor, 0.25f);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 33), 2);
  EXPECT_EQ(frameSkipSetting, 0);
}

// A load reads the variable section into the fresh store it makes before it reads the data files
// again: the number sets keep the sizes of the System DB in force before that read (a normal-variable
// type grown on disk since does not grow them), and the common-event lists fit the common events
// read again in test play.
TEST_F(SaveFileTest, ALoadSizesTheVariablesFromTheDataItMadeTheStoreWith) {
  FillLiveGame();
  LiveVariableStore().commonSelfNumbers.resize(80, std::vector<int32_t>(100, 0));
  LiveVariableStore().commonSelfTexts.resize(80, std::vector<std::string>(5));
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
  ASSERT_EQ(LiveVariableStore().numberSets[0].size(), 100u);

  // Since the game read its data, type 14 has grown to 200 entries on disk and "CommonEvent.dat"
  // holds 90 events, where the running game has 100.
  WriteDatabaseFiles(false, false, 200);
  fixture::CommonEventFile events;
  events.events.resize(90);
  WriteScratchFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  CommonEventList.assign(100, CommonEvent());
  TestPlayMode = 1;
  ASSERT_TRUE(ReadSaveFile(3, true, false, "Save/SaveData"));
  ASSERT_EQ(SystemDB.GetDataCount(14), 200) << "the databases were read again";
  ASSERT_EQ(CommonEventList.size(), 90u) << "the common events were read again";

  VariableStore& live = LiveVariableStore();
  EXPECT_EQ(live.numberSets[0].size(), 100u);
  EXPECT_EQ(live.ReadVariable(2000005), 55);
  ASSERT_EQ(live.commonSelfNumbers.size(), 90u);
  ASSERT_EQ(live.commonSelfTexts.size(), 90u);
  EXPECT_EQ(live.commonSelfNumbers[1][7], 77);
  EXPECT_EQ(live.commonSelfTexts[2][0], "self text");
  EXPECT_EQ(live.commonSelfNumbers[85], std::vector<int32_t>(100, 0));
  EXPECT_EQ(live.commonSelfTexts[85], std::vector<std::string>(5));
  EXPECT_EQ(GameRandom(GameRandomPeek), 123456u) << "the sequence goes on from the saved seed";
  EXPECT_TRUE(errors.empty());

  live.WriteVariable(2000150, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], FormatDataMessage(Text(L"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"), 151));
}

// Every kind of save that must not replace the running game, with what happens to the file.
TEST_F(SaveFileTest, RefusedAndDamagedSavesLeaveTheRunningGameAlone) {
  const std::vector<uint8_t> good = WriteFilledSlot();
  const savecodec::Decoded d = savecodec::Decode(good);
  const size_t versionAt = TitleEnd();

  auto reencoded = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> body = d.body;
    change(body);
    return savecodec::Encode(body);
  };
  auto withTrailing = [&](size_t count) {
    std::vector<uint8_t> file = savecodec::Encode(d.body);
    file.insert(file.end(), count, 0x5A);
    return file;
  };
  enum Outcome { Read, Silent, Broken, AnotherGame };
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
    Outcome outcome;
  };
  std::vector<uint8_t> plainZeroSeeds = savecodec::Encode(d.body, {0, 0, 0}, true, 0x00);
  const std::vector<Case> cases = {
      {"as written", good, Read},
      {"plain, all seeds 0, check byte not used", plainZeroSeeds, Read},
      {"version 139 re-encoded", reencoded([](auto&) {}), Read},
      {"199 bytes after the closing byte", withTrailing(199), Read},
      {"200 bytes after the closing byte", withTrailing(200), Broken},
      {"newer format 140", reencoded([&](auto& b) { b[versionAt] = 140; }), AnotherGame},
      {"opening byte wrong", reencoded([](auto& b) { b[0] = 24; }), Broken},
      {"closing byte wrong", reencoded([](auto& b) { b.back() = 26; }), Broken},
      {"cut inside the sections", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() * 2 / 3)), Broken},
      {"cut before the closing byte", reencoded([](auto& b) { b.pop_back(); }), Silent},
      {"shorter than 21 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), Silent},
      {"title length negative", reencoded([](auto& b) { b[2] = 0x80; }), Silent},
  };
  const std::string path = SlotPath(3);
  for (bool load : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (load ? " (load)" : " (peek)"));
      for (const char* suffix : {".broken", ".anotherGame"}) fs::remove(path + suffix);
      WriteFileBytes(path, c.file);
      SaveCache() = GameStateBundle();
      errors.clear();
      ChangeLiveGame();

      const bool result = ReadSaveFile(3, load, false, "Save/SaveData");
      EXPECT_EQ(result, c.outcome == Read);
      EXPECT_EQ(fs::exists(path), c.outcome == Read || c.outcome == Silent);
      EXPECT_EQ(fs::exists(path + ".broken"), c.outcome == Broken);
      EXPECT_EQ(fs::exists(path + ".anotherGame"), c.outcome == AnotherGame);
      if (c.outcome == Broken) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], (std::vector<std::string>{Text(L"セーブデータが破損しています、.brokenファイルに置き換えました"), path, ""}));
      } else if (c.outcome == AnotherGame) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0][0], Text(L"【セーブエラー】"));
      } else {
        EXPECT_TRUE(errors.empty());
      }
      if (load && c.outcome == Read) {
        EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
      } else {
        EXPECT_TRUE(LiveGameUnchanged());
      }
      if (!load && c.outcome == Read) {
        EXPECT_EQ(ReadVariableFromSave(3, 2000005, "Save/SaveData"), 55);
        EXPECT_EQ(ReadVariableFromSave(3, 9000024, "Save/SaveData"), 1) << "every save reads as loaded from a save";
      }
      if (c.outcome != Read) {
        EXPECT_FALSE(SaveCache().IsKnownValid(path));
        EXPECT_EQ(SaveCache().Entry(path).variables.numberSets[0][5], 0) << "the cached image is a fresh game";
      }
    }
  }
}

TEST_F(SaveFileTest, AnotherGamesSaveIsMovedAsideUnderAFreeName) {
  WriteFilledSlot();
  const std::string path = SlotPath(3);
  WriteFileBytes(path + ".anotherGame", {1});
  GameBasicData.texts[TextTitle] = "Another Quest";
  ChangeLiveGame();
  EXPECT_FALSE(ReadSaveFile(3, true, false, "Save/SaveData"));
  EXPECT_TRUE(LiveGameUnchanged());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".anotherGamex"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], FormatDataMessage(Text(L"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"), Title));
  EXPECT_EQ(errors[0][2], FormatDataMessage(Text(L"ファイル 「%s」 を削除して下さい"), (path + ".anotherGamex").c_str()));
}

TEST_F(SaveFileTest, RenamingADamagedSaveGivesUpAfterBoundedAttempts) {
  std::vector<uint8_t> body = savecodec::Decode(WriteFilledSlot()).body;
  body.back() = 26;
  WriteFileBytes(SlotPath(3), savecodec::Encode(body));
  SaveCache() = GameStateBundle();
  int attempts = 0;
  SaveFilePlatform platform = FixedClock();
  platform.rename = [&attempts](const std::string&, const std::string&) { return ++attempts, false; };
  SetSaveFilePlatform(platform);
  EXPECT_FALSE(ReadSaveFile(3, false, false, "Save/SaveData"));
  EXPECT_EQ(attempts, 64);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(fs::exists(SlotPath(3)));
}

TEST_F(SaveFileTest, AFullDiskOrAFailedWriteKeepsThePreviousSave) {
  const std::vector<uint8_t> previous = WriteFilledSlot();
  LiveVariableStore().numberSets[0][5] = 56;
  const std::string path = SlotPath(3);
  const std::string diskFull = Text(L"セーブ処理エラー：ハードディスク容量が足りませんでした");
  const std::string notWritten = Text(L"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");

  struct Case {
    std::string what;
    SaveFilePlatform platform;
    std::string message;
  };
  auto freeBytes = [&previous](int64_t margin) {
    return [&previous, margin](const std::string&) { return static_cast<int64_t>(previous.size()) + margin; };
  };
  std::vector<Case> cases(3, Case{"", FixedClock(), notWritten});
  cases[0].what = "one byte less than the file less 200 bytes";
  cases[0].platform.freeBytes = freeBytes(-201);
  cases[0].message = diskFull;
  cases[1].what = "a write fails";
  cases[1].platform.write = [](void*, const uint8_t*, uint32_t) { return false; };
  cases[2].what = "the replacement fails";
  cases[2].platform.replace = [](const std::string&, const std::string&) { return false; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    SetSaveFilePlatform(c.platform);
    EXPECT_FALSE(WriteSaveFile(3, true, "Save/SaveData"));
    EXPECT_EQ(ReadFileBytes(path), previous);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], c.message);
    // The slot reads what the file holds, not the snapshot that was not written.
    EXPECT_EQ(ReadVariableFromSave(3, 2000005, "Save/SaveData"), 55);
  }
  SaveFilePlatform exact = FixedClock();
  exact.freeBytes = freeBytes(-200);
  SetSaveFilePlatform(exact);
  errors.clear();
  EXPECT_TRUE(WriteSaveFile(3, true, "Save/SaveData")) << "room for the file less 200 bytes is asked for";
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ReadVariableFromSave(3, 2000005, "Save/SaveData"), 56);
}

// A save whose checksum does not match is handled as every data file whose checksum fails: it is
// moved to its name with ".broken", the damage is reported with its path and the program ends with
// exit code 1, whether the save was only looked into or loaded.
TEST_F(SaveFileTest, ASaveWhoseChecksumFailsIsMovedAsideAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint8_t> file = WriteFilledSlot();
  file[2] = static_cast<uint8_t>(file[2] + 1);
  const std::string path = SlotPath(3);
  for (bool load : {false, true}) {
    SCOPED_TRACE(load ? "load" : "peek");
    fs::remove(path + ".broken");
    WriteFileBytes(path, file);
    EXPECT_EXIT(
        {
          SetDataErrorWindow([](const std::string& line1, const std::string&, const std::string&) {
            std::fprintf(stderr, "shown: %s\n", line1.c_str());
          });
          SaveCache() = GameStateBundle();
          ReadSaveFile(3, load, false, "Save/SaveData");
        },
        ::testing::ExitedWithCode(1), "shown: .*SaveData03\\.sav");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path + ".broken"));
  }
}

// A title's length with its terminator is stored in 16 bits: a longer title is saved cut where its
// length still fits (never inside a character) and the identity check compares with that cut, so
// such a game reads its own saves. Stored whole, the length would wrap and the game would take its
// own save for another game's.
TEST_F(SaveFileTest, AGameWithATitleTooLongForItsLengthReadsItsOwnSaves) {
  std::string title(32765, 'a');
  title += "\xE3\x81\x82";  // a character of three bytes across the limit of 32766
  GameBasicData.texts[TextTitle] = title;
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
  const savecodec::Decoded d = savecodec::Decode(ReadFileBytes(SlotPath(3)));
  EXPECT_EQ(d.body[1] | d.body[2] << 8, 32766) << "32765 bytes and the terminator";
  SaveCache() = GameStateBundle();
  EXPECT_TRUE(ReadSaveFile(3, false, false, "Save/SaveData"));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(fs::exists(SlotPath(3)));
}

TEST_F(SaveFileTest, NothingIsWrittenWhileAReplayPlays) {
  ReplayRunning = 1;
  EXPECT_TRUE(WriteSaveFile(1, true, "Save/SaveData"));
  EXPECT_FALSE(fs::exists(SlotPath(1)));
}

TEST_F(SaveFileTest, AReplayLoadTakesTheSavedRecordingAndGoesToTheTitle) {
  // A save written elsewhere with a recording: 250 and its seed, then 3 frames of decide.
  const savecodec::Decoded d = savecodec::Decode(WriteFilledSlot());
  std::vector<uint8_t> body(d.body.begin(), d.body.end() - 2);
  Body recording;
  recording.Byte(1).Int(2).Byte(250).Int(4711).Byte(3).Byte(0x10).Byte(25);
  body.insert(body.end(), recording.out.begin(), recording.out.end());
  WriteFileBytes(SlotPath(3), savecodec::Encode(body));
  SaveCache() = GameStateBundle();
  ChangeLiveGame();
  run.Scene = 1;

  ASSERT_TRUE(ReadSaveFile(3, false, true, "Save/SaveData"));
  EXPECT_EQ(run.Scene, 0);
  EXPECT_EQ(ReplayRunning, 1);
  EXPECT_EQ(LiveInputReplay().counts, (std::vector<uint8_t>{250, 3}));
  EXPECT_EQ(LiveInputReplay().values, (std::vector<int32_t>{4711, 0x10}));
  EXPECT_TRUE(LiveGameUnchanged()) << "the game itself restarts through the title reset";
  RestartInputReplayForTitle();
  EXPECT_EQ(GameRandom(GameRandomPeek), 4711u);
}

// Every read of a save starts from a fresh image, its key-input record too: read as the steps of
// a read reset the image's members, the record of an earlier read of the slot would stay when the
// file read now has none, and a replay would play keys that the save does not hold.
TEST_F(SaveFileTest, AReplayOfASaveWithoutARecordingPlaysNoEarlierOne) {
  const savecodec::Decoded d = savecodec::Decode(WriteFilledSlot());
  std::vector<uint8_t> body(d.body.begin(), d.body.end() - 2);
  Body recording;
  recording.Byte(1).Int(1).Byte(3).Byte(0x10).Byte(25);
  body.insert(body.end(), recording.out.begin(), recording.out.end());
  WriteFileBytes(SlotPath(3), savecodec::Encode(body));
  ASSERT_TRUE(ReadSaveFile(3, false, true, "Save/SaveData"));
  ASSERT_EQ(LiveInputReplay().counts, std::vector<uint8_t>{3});

  ReplayRunning = 0;
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));  // a save holds no recording
  ASSERT_TRUE(ReadSaveFile(3, false, true, "Save/SaveData"));
  EXPECT_EQ(LiveInputReplay().counts, InputReplay().counts) << "a fresh record, opened by the seed alone";
}

// A game whose variant database defines no type writes saves without one. Loading such a save
// makes the running game the save's, reports the missing variant database and answers false; the
// save stays in its slot, and a read of the slot takes the file.
TEST_F(SaveFileTest, ALoadWithoutVariantTypesTakesTheSaveAndIsReportedAsNotDone) {
  WriteDatabaseFiles(false, true);
  LoadDatabases(false);
  SetupDatabaseAliases();
  ASSERT_TRUE(VariantDB.types.empty());
  LiveVariableStore().numberSets[0][5] = 55;
  LiveSystemState().playTimeSeconds = 1234;
  ASSERT_TRUE(WriteSaveFile(3, true, "Save/SaveData"));
  ChangeLiveGame();
  run.RebuildPending = 0;

  EXPECT_FALSE(ReadSaveFile(3, true, false, "Save/SaveData"));
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 55) << "the game is the save's";
  EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
  EXPECT_EQ(run.RebuildPending, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], Text(L"可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"));
  EXPECT_TRUE(fs::exists(SlotPath(3)));
  EXPECT_EQ(ReadVariableFromSave(3, 2000005, "Save/SaveData"), 55) << "a read of the slot takes its file";
}

// Entries of a variant type without number or text fields take no bytes in a save: any number of
// them comes back, wherever the type stands among the others. A count that cannot be had makes the
// save damaged; the rest of the save is never read from inside the section.
TEST_F(SaveFileTest, VariantEntriesThatTakeNoBytesComeBackInAnyNumber) {
  constexpr int32_t Many = 100000;
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "the last variant type" : "a type before another");
    LoadDatabases(false);
    SetupDatabaseAliases();
    FillLiveGame();
    int32_t bare = 0;  // type 0 of the game's Variant DB has no fields
    if (last) {
      DatabaseTypeTable table;
      table.valueCodes.clear();
      VariantDB.types.push_back(std::move(table));
      bare = static_cast<int32_t>(VariantDB.types.size()) - 1;
    }
    ASSERT_EQ(VariantDB.GetFieldCount(bare), 0);
    VariantDB.Database_SetDataCount(bare, Many);
    ASSERT_TRUE(WriteSaveFile(1, true, "Save/SaveData"));
    ASSERT_LT(fs::file_size(SlotPath(1)), 65536u) << "the entries are more than the file has bytes";

    VariantDB.Database_SetDataCount(bare, 1);
    *VariantDB.NumberSlot(1, 2, 0) = 0;
    SaveCache() = GameStateBundle();
    errors.clear();
    EXPECT_TRUE(ReadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(VariantDB.GetDataCount(bare), Many);
    EXPECT_EQ(VariantDB.Database_ReadInt(1, 2, 0), 4242) << "the section after the entries is read where it stands";
    EXPECT_EQ(LiveSystemState().playTimeSeconds, 1234);
  }

  // The last type's count as no memory can hold: the count sits just before the key-input flag
  // and the closing byte.
  std::vector<uint8_t> body = savecodec::Decode(ReadFileBytes(SlotPath(1))).body;
  const size_t countAt = body.size() - 2 - 4;
  ASSERT_EQ(body[countAt] | body[countAt + 1] << 8 | body[countAt + 2] << 16, Many);
  for (size_t i = 0; i < 4; ++i) body[countAt + i] = i == 3 ? 0x7F : 0xFF;
  WriteFileBytes(SlotPath(1), savecodec::Encode(body));
  SaveCache() = GameStateBundle();
  errors.clear();
  LiveSystemState().playTimeSeconds = 5;
  EXPECT_FALSE(ReadSaveFile(1, true, false, "Save/SaveData"));
  EXPECT_EQ(LiveSystemState().playTimeSeconds, 5) << "the running game is left as it was";
  EXPECT_TRUE(fs::exists(SlotPath(1) + ".broken"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], Text(L"セーブデータが破損しています、.brokenファイルに置き換えました"));
}

TEST_F(SaveFileTest, AMissingFileIsRememberedUntilItIsWritten) {
  EXPECT_FALSE(ReadSaveFile(4, false, false, "Save/SaveData"));
  EXPECT_TRUE(SaveCache().IsKnownMissing(SlotPath(4)));
  EXPECT_FALSE(fs::exists(SlotPath(4)));
  FillLiveGame();
  const std::vector<uint8_t> file = [&] {
    WriteSaveFile(3, true, "Save/SaveData");
    return ReadFileBytes(SlotPath(3));
  }();
  WriteFileBytes(SlotPath(4), file);
  EXPECT_FALSE(ReadSaveFile(4, false, false, "Save/SaveData")) << "a peek does not try the path again";
  EXPECT_TRUE(ReadSaveFile(4, true, false, "Save/SaveData")) << "a load always opens the file";
  EXPECT_TRUE(errors.empty());
}

}  // namespace
