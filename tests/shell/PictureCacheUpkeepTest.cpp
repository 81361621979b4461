/*
 * Checks how the picture image cache is kept up: which entries a prune drops, what a reload
 * replaces, and which source name a picture number gives. Each test fills the global picture list
 * and cache by hand, calls the upkeep functions and compares what is left with logs of deleted
 * graphs, image loads and filter runs. A name must first be marked as one to check, and only then
 * does a prune decide about it from the pictures still in the list. Because all this state is
 * global, the fixture clears it on both sides of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/events/PictureManagerStandIn.h"
#include "game/shell/PictureCacheUpkeep.h"

namespace {

class PictureCacheUpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  static void Clear() {
    PictureList.clear();
    ThePictureImageCache = PictureImageCache();
    DeletedPictureGraphs.clear();
    PictureImageLoadLog.clear();
    PictureFilterLog.clear();
    PictureCallLog.clear();
    // Graphs made during a test are numbered from here, far above the 10 to 52 that the tests hand
    // out, so the two cannot be confused.
    NextPictureGraph = 1000;
  }

  // Inserts at the index the lookup gives for the number, then looks it up again for the result.
  // The reference points into the list and a later Add can move the elements, so finish with one
  // picture before adding the next.
  static Picture& Add(int32_t number, const std::string& fileName) {
    Picture picture;
    picture.number = number;
    picture.fileName = fileName;
    PictureList.insert(PictureList.begin() + static_cast<std::ptrdiff_t>(PictureList_Find(number)), picture);
    return PictureList[PictureList_Find(number)];
  }

  // A cache entry whose graph is graph and whose divided graphs follow it.
  static void Cache(const std::string& name, int graph, int divided) {
    // Cache("x.png", 30, 1) gives graph 30 with the single part 31; divided 0 leaves the parts
    // empty.
    std::vector<int> parts;
    for (int k = 1; k <= divided; ++k) parts.push_back(graph + k);
    ThePictureImageCache.Add(name, graph, parts);
  }

  static std::vector<std::string> CachedNames() { return ThePictureImageCache.names; }
};

TEST_F(PictureCacheUpkeepTest, ASharedImageStaysUntilItsLastPictureStopsShowingIt) {
  Add(1, "Picture/a.png");
  Add(2, "Picture/a.png");
  Cache("Picture/a.png", 10, 2);
  Cache("Picture/b.png", 20, 0);

  // Picture 1 changes its image: picture 2 still shows the file.
  PictureList[0].fileName = "Picture/b.png";
  // The second argument is the picture that stopped showing the name; the prune leaves that
  // picture out when it looks for remaining users.
  RegisterPictureImageName("Picture/a.png", 1);
  PrunePictureNameCache();
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"Picture/a.png", "Picture/b.png"}));
  EXPECT_TRUE(DeletedPictureGraphs.empty());
  // The pending names and their owners are emptied even though nothing was dropped, so a later
  // prune needs a new registration.
  EXPECT_TRUE(ThePictureImageCache.namesToCheck.empty());
  EXPECT_TRUE(ThePictureImageCache.nameOwners.empty());

  // Picture 2 stops showing it; its record still names the file, but it is the one that stopped.
  RegisterPictureImageName("Picture/a.png", 2);
  PrunePictureNameCache();
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"Picture/b.png"}));
  EXPECT_EQ(ThePictureImageCache.graphs, (std::vector<int>{20}));
  EXPECT_EQ(ThePictureImageCache.dividedGraphs.size(), 1u) << "the lists stay in step";
  EXPECT_EQ(DeletedPictureGraphs, (std::vector<int>{10, 11, 12}));
}

TEST_F(PictureCacheUpkeepTest, APruneDropsEveryEntryOfExactlyThatName) {
  Add(1, "Other.png");
  Cache("x.png", 10, 0);
  Cache("X.PNG", 20, 0);
  Cache("x.png", 30, 1);
  // A name to check without an owner: every picture counts, and none shows it.
  ThePictureImageCache.namesToCheck.insert("x.png");
  PrunePictureNameCache();
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"X.PNG"}));
  EXPECT_EQ(DeletedPictureGraphs, (std::vector<int>{10, 30, 31}));

  // Without an owner the picture that shows the name keeps it.
  Add(2, "X.PNG");
  ThePictureImageCache.namesToCheck.insert("X.PNG");
  PrunePictureNameCache();
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"X.PNG"}));
}

TEST_F(PictureCacheUpkeepTest, AReloadMatchesNamesWhateverTheirCase) {
  Picture& filtered = Add(1, "shot/map.png");
  filtered.splitX = 2;
  filtered.splitY = 1;
  filtered.filteredImage = 50;
  filtered.filteredDividedGraphs = {51, 52};
  filtered.colourFilters = {{1, 2}, {3}};
  Picture& window = Add(2, "SHOT/Map.png");
  window.isWindow = true;
  window.splitX = 320;  // the window's size
  window.splitY = 96;
  Add(3, "shot/other.png");
  Cache("shot/map.png", 10, 2);
  Cache("shot/other.png", 20, 0);
  Cache("Shot/MAP.png", 30, 0);

  ReloadPicturesFromPath("SHOT/MAP.PNG");

  // Cache entries go first, in cache order and each with its parts; the picture's own filtered
  // parts and filtered image follow.
  EXPECT_EQ(DeletedPictureGraphs, (std::vector<int>{10, 11, 12, 30, 51, 52, 50}));
  ASSERT_EQ(PictureImageLoadLog.size(), 2u);
  EXPECT_EQ(PictureImageLoadLog[0].number, 1);
  EXPECT_EQ((std::vector<int>{PictureImageLoadLog[0].splitX, PictureImageLoadLog[0].splitY}), (std::vector<int>{2, 1}));
  EXPECT_EQ(PictureImageLoadLog[1].number, 2);
  EXPECT_EQ((std::vector<int>{PictureImageLoadLog[1].splitX, PictureImageLoadLog[1].splitY}), (std::vector<int>{3, 3}))
      << "a window picture is cut in nine";
  EXPECT_EQ((std::vector<int>{PictureList[1].splitX, PictureList[1].splitY}), (std::vector<int>{320, 96}))
      << "and keeps its window size";

  ASSERT_EQ(PictureFilterLog.size(), 2u) << "only the filtered picture's filters run again";
  EXPECT_EQ(PictureFilterLog[0].entry, (PictureFilterEntry{1, 2}));
  EXPECT_EQ(PictureFilterLog[1].entry, (PictureFilterEntry{3}));
  // The filters made a new image: neither the deleted 50 nor the -1 of a picture without one.
  EXPECT_NE(PictureList[0].filteredImage, 50);
  EXPECT_NE(PictureList[0].filteredImage, -1);
  EXPECT_TRUE(PictureList[0].filteredDividedGraphs.empty());
  EXPECT_EQ(PictureList[1].filteredImage, -1);

  // The pictures load the file again, and share the new entry.
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"shot/other.png", "shot/map.png", "SHOT/Map.png"}));
  // Index 1, because shot/other.png was not matched and stays in front of the reloaded entries.
  EXPECT_EQ(PictureList[0].graph, ThePictureImageCache.graphs[1]);
}

TEST_F(PictureCacheUpkeepTest, ShowingAnotherFileOrErasingLetsThePruneDropTheOldImage) {
  auto show = [](int32_t number, const std::string& name, int32_t delay) {
    ShowPictureCommand(number, number, name, 1, 1, 0, 0, 0, 255, 0, 0, 100, 100, 0, 0, 0x646464, delay, 0, 0);
  };
  show(1, "a.png", 0);
  show(2, "c.png", 0);
  Cache("a.png", 10, 0);
  Cache("c.png", 20, 0);
  show(1, "b.png", 5);  // delayed: picture 1 still shows a.png
  PrunePictureNameCache();
  EXPECT_EQ(CachedNames(), (std::vector<std::string>{"a.png", "c.png"}));
  show(1, "b.png", 0);
  PictureList[1].ErasePicture(0, 0, 0);
  EXPECT_EQ(GetPictureFileName(1), "b.png");
  PrunePictureNameCache();
  // Empty although picture 1 shows b.png, since only the Cache calls add entries in this test.
  EXPECT_TRUE(CachedNames().empty());
  EXPECT_EQ(DeletedPictureGraphs, (std::vector<int>{10, 20}));
}

TEST_F(PictureCacheUpkeepTest, TheFileNameOfAPictureByNumber) {
  Add(4, "Picture/a.png");
  Picture& text = Add(7, "");
  text.isText = true;
  text.text = "Hello";
  struct Case {
    int32_t number;
    std::string name;
  };
  // Number 5 falls between the existing 4 and 7 and 8 lies past the end, so the position a lookup
  // gives is not enough: the number found there has to match.
  for (const Case& c : {Case{4, "Picture/a.png"}, Case{7, "Hello"}, Case{5, "<<NotFound>>"}, Case{8, "<<NotFound>>"},
                        Case{-1, "<<NotFound>>"}})
    EXPECT_EQ(GetPictureFileName(c.number), c.name) << c.number;
}

}  // namespace
