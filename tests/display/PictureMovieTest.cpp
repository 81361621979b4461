// A picture showing the sample game's movie: the picture manager sees a movie graph, flags the
// looping name and starts it; the picture's update reads the movie's position.
#include "PictureTestSupport.h"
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

}  // namespace
}  // namespace pictest
