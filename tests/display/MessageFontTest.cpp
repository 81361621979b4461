/*
 * Tests how the font table picks its faces, makes each font once and copes with faces that are
 * absent or cannot be made. The fixture replaces the font library with functions that log each
 * creation and count resets, so no real font is needed. A test fills the basic data through
 * Settings, lets SelectFontNames read it, then creates fonts and looks up their handles in the
 * table. The table, the basic data and the library functions are global, and the fixture puts a
 * fresh table in place before and after each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "DisplayTestSupport.h"
#include "game/data/BasicGameData.h"
#include "game/display/MessageFont.h"

namespace VD_UNITY_ID {

// The library as the table sees it: installed faces, faces that cannot be made, and a log.
class MessageFontTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    savedData = GameBasicData;
    MessageFontTable = MessageFontTableRecord();
    MessageFontLibrary library;
    // Each attempt is logged as face/size/type/edge, failed ones included. A broken face gives -1
    // and uses up no handle, so successful fonts count up from 100.
    library.create = [this](const std::string& face, int size, int, int type, int, int edge) {
      created.push_back(face + "/" + std::to_string(size) + "/" + std::to_string(type) + "/" + std::to_string(edge));
      return broken.count(face) ? -1 : nextHandle++;
    };
    library.faceExists = [this](const std::string& face, int) { return installed.count(face) > 0; };
    library.resetAll = [this] { ++resets; };
    library.setDefaultFace = [this](const std::string& face, int) { defaultFace = face; };
    library.setDefaultSizeAndThickness = [](int, int) {};
    library.useTextureCache = [] {};
    SetMessageFontLibrary(library);
  }
  void TearDown() override {
    // The library functions point into this fixture and must be gone before it is destroyed.
    SetMessageFontLibrary({});
    GameBasicData = savedData;
    MessageFontTable = MessageFontTableRecord();
    DisplayTest::TearDown();
  }
  // The vector needs at least four names, since one is read for each of the four slots. An empty
  // name leaves the slot to the default face.
  void Settings(int language, int smoothing, std::vector<std::string> faces = {"", "", "", ""}) {
    GameBasicData.optionBytes[OptionLanguage] = static_cast<int8_t>(language);
    GameBasicData.optionBytes[OptionFont] = static_cast<int8_t>(smoothing);
    for (int k = 0; k < 4; ++k) GameBasicData.texts[TextFirstFontFace + k] = faces[static_cast<size_t>(k)];
  }

  std::set<std::string> installed, broken;
  std::vector<std::string> created;
  std::string defaultFace;
  int resets = 0, nextHandle = 100;
  BasicGameData savedData;
};

TEST_F(MessageFontTest, DefaultFaceFollowsTheLanguage) {
  struct Case {
    int language;
    std::set<std::string> installed;
    std::string face;
  };
  // The order of the cases matters: language 8 picks no face itself and keeps the default already
  // in the table, here the Arial from language 7. 101 behaves like 1, and 108 like 8.
  const Case cases[] = {
      {1, {}, "MS UI Gothic"},           {1, {"Meiryo"}, "Meiryo"},     {101, {"Meiryo"}, "Meiryo"},
      {-7, {}, "MS UI Gothic"},          {2, {}, "Malgun Gothic"},      {2, {"Gulim"}, "Gulim"},
      {4, {"SimSun"}, "SimSun"},         {5, {"Times New Roman"}, "Times New Roman"},
      {7, {}, "Arial"},                  {8, {"Meiryo"}, "Arial"},      {108, {}, "Arial"},
  };
  for (const Case& c : cases) {
    installed = c.installed;
    Settings(c.language, 0, {"", "Own", "", ""});
    SelectFontNames();
    EXPECT_EQ(MessageFontTable.defaultFace, c.face) << c.language;
    EXPECT_EQ(defaultFace, c.face);
    // "Own" is taken from the data although it is not among the installed faces; the empty slots
    // get the default.
    EXPECT_EQ(MessageFontTable.faceNames, (std::vector<std::string>{c.face, "Own", c.face, c.face}));
  }
  MessageFontTable = MessageFontTableRecord();
  Settings(8, 0);
  SelectFontNames();
  EXPECT_EQ(MessageFontTable.faceNames, std::vector<std::string>(4));  // no default face yet
}

TEST_F(MessageFontTest, SmoothingChoosesTypesAndRenderingSize) {
  struct Case {
    int smoothing, plain, edged, antialias, percent;
  };
  // Smoothing 2 uses the types of 1 at double rendering size. The unknown value 9 gets the types
  // of 0 but leaves antialiasing off by default.
  for (const Case& c : {Case{0, 34, 35, 1, 100}, Case{1, 0, 1, 0, 100}, Case{2, 0, 1, 0, 200}, Case{9, 34, 35, 0, 100}}) {
    // A fresh table keeps a value from the previous case from passing for this one's.
    MessageFontTable = MessageFontTableRecord();
    Settings(1, c.smoothing);
    SelectFontNames();
    EXPECT_EQ(MessageFontTable.plainType, c.plain) << c.smoothing;
    EXPECT_EQ(MessageFontTable.edgedType, c.edged) << c.smoothing;
    EXPECT_EQ(MessageFontTable.defaultAntialias, c.antialias) << c.smoothing;
    EXPECT_EQ(MessageFontTable.renderingPercent, c.percent) << c.smoothing;
  }
}

// The table keeps any size it is asked for (the message texts never ask above 128 pixels, but
// the table sets no bound of its own); a size below 0 is size 0.
TEST_F(MessageFontTest, AnySizeIsMadeAsAskedAndReadBackFromItsEntry) {
  Settings(1, 1);
  SelectFontNames();
  created.clear();
  // The last argument of 1 asks for antialiasing and so gives type 34, although smoothing 1 would
  // default to type 0.
  CreateMessageFont(0, 200000, 5, 0, 1);
  CreateMessageFont(0, -3, 5, 0, 1);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0], MessageFontTable.faceNames[0] + "/200000/34/0");
  EXPECT_EQ(created[1], MessageFontTable.faceNames[0] + "/0/34/0");
  EXPECT_EQ(MessageFontTable.Handle(0, 0, 1, 200000), 100);
  // The lookup treats a size below 0 as 0 as well, so it finds the entry made for -3.
  EXPECT_EQ(MessageFontTable.Handle(0, 0, 1, -3), 101);
}

TEST_F(MessageFontTest, FontsAreMadeOnceAndTheTableEmptiesAfterFiftyOne) {
  Settings(1, 1);
  SelectFontNames();
  const int resetsBefore = resets;
  // -1 means the default, which smoothing 1 sets to 0. The second, identical call finds the font
  // and makes nothing.
  CreateMessageFont(0, 24, 5, 0, -1);
  CreateMessageFont(0, 24, 5, 0, -1);
  CreateMessageFont(1, 24, 5, 2, 5);  // any other antialias value means the default
  // Antialiasing is part of the key, so the same slot and size now give a third font.
  CreateMessageFont(0, 24, 5, 0, 1);
  EXPECT_EQ(created, (std::vector<std::string>{"MS UI Gothic/24/0/0", "MS UI Gothic/24/1/2", "MS UI Gothic/24/34/0"}));
  EXPECT_EQ(MessageFontTable.Handle(1, 2, 0, 24), 101);
  EXPECT_EQ(MessageFontTable.Handle(0, 0, 1, 24), 102);
  EXPECT_EQ(MessageFontTable.createdCount, 3);
  // 48 more sizes bring the count from 3 to 51. Reaching 51 resets nothing yet; the next call
  // does.
  for (int size = 1; size <= 48; ++size) CreateMessageFont(2, size, 5, 0, 0);
  EXPECT_EQ(MessageFontTable.createdCount, 51);
  EXPECT_EQ(resets, resetsBefore);
  CreateMessageFont(0, 24, 5, 0, 0);  // cached, but the 51 fonts empty the table first
  EXPECT_EQ(resets, resetsBefore + 1);
  EXPECT_EQ(MessageFontTable.createdCount, 1);
  // 0 stands for a font not made since the last reset, unlike the -1 of a failed one.
  EXPECT_EQ(MessageFontTable.Handle(2, 0, 0, 5), 0);
}

TEST_F(MessageFontTest, AFaceThatCannotBeMadeFallsBackToTheDefault) {
  installed = {"Meiryo"};
  broken = {"Odd"};
  Settings(1, 1, {"Odd", "", "", ""});
  SelectFontNames();
  created.clear();
  CreateMessageFont(0, 20, 5, 0, 0);
  // The slot's own face is tried twice before the default. The slot then takes the default's name
  // for good, so later sizes do not try "Odd" again.
  EXPECT_EQ(created, (std::vector<std::string>{"Odd/20/0/0", "Odd/20/0/0", "Meiryo/20/0/0"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "Odd");
  EXPECT_EQ(errors[0][1], "This font was not generable.");
  EXPECT_EQ(MessageFontTable.faceNames[0], "Meiryo");
  EXPECT_GT(MessageFontTable.Handle(0, 0, 0, 20), 0);

  // Now the default itself fails: all three attempts are used up, and the stored -1 keeps the next
  // call from trying again.
  broken = {"Meiryo"};
  created.clear();
  CreateMessageFont(0, 30, 5, 0, 0);
  EXPECT_EQ(created.size(), 3u);
  EXPECT_EQ(MessageFontTable.Handle(0, 0, 0, 30), -1);
  CreateMessageFont(0, 30, 5, 0, 0);  // not tried again before the next reset
  EXPECT_EQ(created.size(), 3u);
}

// Slots 0 to 3 live in the table, slot 4 in FifthFaceName, and 5 is refused. A face not installed
// gives way to the one from the basic data, or to the default where there is none.
TEST_F(MessageFontTest, SlotFacesFallBackWhenNotInstalled) {
  installed = {"Meiryo", "Fancy"};
  Settings(1, 0, {"", "DataFace", "", ""});
  SelectFontNames();
  EXPECT_TRUE(SetMessageFontFace(1, "Fancy"));
  EXPECT_EQ(MessageFontTable.faceNames[1], "Fancy");
  EXPECT_TRUE(SetMessageFontFace(1, "Gone"));
  EXPECT_EQ(MessageFontTable.faceNames[1], "DataFace");
  EXPECT_TRUE(SetMessageFontFace(2, ""));
  EXPECT_EQ(MessageFontTable.faceNames[2], "Meiryo");
  EXPECT_TRUE(SetMessageFontFace(4, "Gone"));
  EXPECT_EQ(FifthFaceName, "Meiryo");
  // 1 would mean the requested face was taken and -1 that another replaced it; 0 is a slot never
  // asked for or asked with an empty name.
  EXPECT_EQ(FaceStatus, (std::vector<int>{0, -1, 0, 0, -1}));
  // What is remembered is the name asked for, not the face used in its place.
  EXPECT_EQ(RememberedFaceNames[1], "Gone");
  EXPECT_FALSE(SetMessageFontFace(5, "Fancy"));
}

// A load picks the faces again from the basic data; then every slot takes the face it was last
// asked for again, and slots never asked for keep the data's face.
TEST_F(MessageFontTest, RememberedFacesComeBackAfterTheFacesArePickedAgain) {
  installed = {"Meiryo", "Fancy"};
  Settings(1, 0, {"", "DataFace", "", ""});
  SelectFontNames();
  // The fixture does not reset this global, so names remembered by an earlier test are cleared
  // here.
  RememberedFaceNames.assign(5, std::string());
  SetMessageFontFace(1, "Fancy");
  SetMessageFontFace(4, "Fancy");
  SelectFontNames();
  EXPECT_EQ(MessageFontTable.faceNames[1], "DataFace");
  // Counted after the second SelectFontNames, so that only resets made by the reapplying can
  // satisfy the last check.
  const int resetsBefore = resets;
  ReapplyRememberedFaceNames();
  EXPECT_EQ(MessageFontTable.faceNames, (std::vector<std::string>{"Meiryo", "Fancy", "Meiryo", "Meiryo"}));
  EXPECT_EQ(FifthFaceName, "Fancy");
  EXPECT_EQ(FaceStatus, (std::vector<int>{0, 1, 0, 0, 1}));
  EXPECT_GT(resets, resetsBefore) << "fonts made with the old faces are thrown away";
}

}  // namespace
