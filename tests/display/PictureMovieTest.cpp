// A picture showing the sample game's movie: the picture manager sees a movie graph, flags the
// looping name and starts it; the picture's update reads the movie's position.
#include "PictureTestSupport.h"
#include "game/data/GameState.h"
#include "game/display/PictureSave.h"
#include "Source/Library/Main/VdMovie.h"
#include "SampleDataFolder.h"

namespace pictest {
namespace VD_UNITY_ID {

class PictureMovieTest : public PictureTest {
 protected:
  static void SetUpTestSuite() { VaDed::InitMovieModule(); }
  static void TearDownTestSuite() { VaDed::TermMovieModule(); }
};

TEST_F(PictureMovieTest, TheSampleMovieShowsAsALoopingMoviePicture) {
  const std::string sample = SampleDataFolder();
  ASSERT_FALSE(sample.empty());
  std::filesystem::create_directories(folder + "/Movie");
  std::filesystem::copy_file(sample + "Movie/Sample_loop.ogv", folder + "/Movie/Sample_loop.ogv");
  const Picture& p = ShowFile(50, "Movie/Sample_loop.ogv", {.x = 240, .y = 80});
  ASSERT_EQ(p.erased, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(p.isMovie, 1);
  EXPECT_EQ(p.movieLoop, 1);
  EXPECT_EQ(p.width, 160);
  EXPECT_EQ(p.height, 120);
  EXPECT_EQ(VaDed::Gfx_GraphMovieFrameCount(p.graphHandle), 40);
  EXPECT_EQ(VaDed::Gfx_GraphMovieIsPlaying(p.graphHandle), 1);
  Sleep(150);
  Updates(1);
  const Picture& shown = *FindPicture(50);
  EXPECT_GE(shown.moviePosition, 100);
  EXPECT_EQ(shown.moviePlaying, 1);
}

// A save written before movies kept their play state (version 134) loads its movie picture as the
// image loader starts it: playing from the beginning, looping by its name, its anchor as saved
// and its start anchor as the record it was read into had it.
TEST_F(PictureMovieTest, AnOlderSavesMoviePicturePlaysAndLoopsAfterALoad) {
  const std::string sample = SampleDataFolder();
  ASSERT_FALSE(sample.empty());
  std::filesystem::create_directories(folder + "/Movie");
  std::filesystem::copy_file(sample + "Movie/Sample_loop.ogv", folder + "/Movie/Sample_loop.ogv");
  ShowFile(50, "Movie/Sample_loop.ogv", {.x = 240, .y = 80, .anchor = 1});
  SaveSectionHooks hooks;
  InstallPictureSaveHooks(hooks);
  PictureListImage live;
  hooks.copyLivePictures(live);
  ASSERT_EQ(live.records.size(), 1u);
  // Version 134 ends before the movie row, the filters and the cut-out.
  std::vector<uint8_t> record = live.records[0];
  record.resize(record.size() - (5 * 4 + 4 + 7 * 4));
  std::vector<uint8_t> section = {1, 0};
  section.insert(section.end(), record.begin(), record.end());
  DataReadBuffer save;
  save.Assign(section);
  save.SetUtf8(1);
  PictureListImage read;
  ASSERT_TRUE(hooks.readPictures(read, save, 134));
  ASSERT_FALSE(save.Overrun());

  PictureList_Clear(LivePictures, true);
  hooks.restoreLivePictures(read);
  ASSERT_NE(FindPicture(50), nullptr);
  Sleep(150);
  Updates(1);
  const Picture& loaded = *FindPicture(50);
  EXPECT_EQ(loaded.notShown, 0);
  EXPECT_EQ(loaded.isMovie, 1);
  EXPECT_EQ(loaded.movieLoop, 1);
  EXPECT_EQ(loaded.moviePlaying, 1);
  EXPECT_EQ(VaDed::Gfx_GraphMovieIsPlaying(loaded.graphHandle), 1);
  EXPECT_GE(loaded.moviePosition, 100);
  EXPECT_EQ(loaded.anchor, 1);
  EXPECT_EQ(loaded.fromAnchor, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace pictest
