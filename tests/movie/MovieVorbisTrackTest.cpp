// The Vorbis track of a Theora movie read the way the movie reads it (every decoder but Ogg Vorbis
// left out, the movies' Vorbis reader): decoded whole it gives its whole length, also when part
// of it was read before, and the same samples as read piece by piece.
// The movies' reader opens in two steps (the headers tested first, then the stream opened), where
// the other readers open at once. The bundled decoder's one-step open runs those same two steps
// and clears the same way on a failure, so nothing read or answered can tell the two apart: these
// cases hold the movies' reader to the whole track rather than to its way of opening.
#include <cstring>
#include <vector>

#include "MovieFixture.h"
#include "Source/Library/Main/VdMemory.h"
#include "Source/Library/Main/VdSoundConvert.h"

namespace movietest {
namespace VD_UNITY_ID {

using namespace VaDed;

struct TrackRun {
  explicit TrackRun(const std::vector<uint8_t>& bytes) {
    stream = MemStreamOpen(bytes.data(), bytes.size());
    source = StreamSource{*GetMemStreamOps(), stream};
    opened = OpenSoundConvert(&record, &source, -3, 2, 1);
  }
  ~TrackRun() {
    if (opened == 0) CloseSoundConvert(&record);
    MemStreamClose(stream);
  }
  std::vector<uint8_t> Whole() {
    WAVEFORMATEX format;
    void* pcm = nullptr;
    int64_t size = 0;
    if (DecodeWholeSound(&record, &format, &pcm, &size) < 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (size) std::memcpy(out.data(), pcm, out.size());
    TrackedFree(pcm);
    return out;
  }
  MemStream* stream;
  StreamSource source;
  SoundConvertRecord record{};
  int opened;
};

TEST(MovieVorbisTrack, DecodesWholeToItsFullLength) {
  MoviePlan plan;
  plan.frames = 30;
  plan.fpsNumerator = 10;
  plan.sound = true;
  const std::vector<uint8_t> movie = WriteTheoraMovie(plan);
  TrackRun pieces(movie);
  ASSERT_EQ(pieces.opened, 0);
  EXPECT_EQ(pieces.record.kind, SoundConvertKind_OggVorbis);
  const int64_t total = GetSoundConvertTotalBytes(&pieces.record);
  ASSERT_GT(total, 0);
  std::vector<uint8_t> read(static_cast<size_t>(total) + 4096);
  uint32_t got = 0;
  while (const uint32_t n = ReadSoundConvert(&pieces.record, read.data() + got, 3000)) got += n;
  ASSERT_EQ(got, static_cast<uint32_t>(total));
  read.resize(got);
  TrackRun whole(movie);
  EXPECT_EQ(whole.Whole(), read);
  // After a part was read the whole decode starts again from the first sample.
  TrackRun afterPart(movie);
  std::vector<uint8_t> part(5000);
  ASSERT_EQ(ReadSoundConvert(&afterPart.record, part.data(), 5000), 5000u);
  EXPECT_EQ(afterPart.Whole(), read);
}

}  // namespace
}  // namespace movietest
