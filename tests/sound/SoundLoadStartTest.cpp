// Starting sound loads: on the loading workers (the first use waits, a failed load takes its
// handle along), by relative and char names, and streams that play through another's ring.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SoundHandleFixture.h"
#include "VdASyncLoad.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::StereoWave;

// A folder of the test's own, left as the current directory while the test runs.
class TempFolder {
 public:
  // Files are written to the folder itself while the current directory is its `sub` child, so a
  // test reaches them as `..\tone.wav`, a name that resolves only against the current directory.
  // The process id in the folder's name keeps two test programs running at once apart.
  TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::filesystem::path(temp) / ("vdsound_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(path_ / "sub");
    // The old directory has to be read before the switch, because the destructor goes back to it.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(path_ / "sub");
  }
  ~TempFolder() {
    // The way back comes first: Windows does not remove a directory that is some process's current
    // one, so `sub` would stay behind.
    std::filesystem::current_path(saved_);
    std::error_code ignored;
    // The overload with an error code does not report a failed removal by throwing, which from a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path Write(const char* name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    // The unnamed stream closes the file at the end of this statement, so the bytes are on disk
    // before the path is returned and a load can open it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_, saved_;
};

class SoundLoadStarts : public vdtest::SoundHandles {
 protected:
  // Starts from the module's own defaults, so a test sets only the fields it is about.
  static SoundLoadParams Params() {
    SoundLoadParams params;
    InitSoundLoadParams(&params);
    return params;
  }
};

// A queued load returns its handle before its outcome is known. The test therefore checks each
// case twice: the handle is valid at once, and the first query, which waits for the worker, gives
// the length or -1.
TEST_F(SoundLoadStarts, WorkerLoadsAreWaitedForByTheFirstUse) {
  ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
  ASSERT_EQ(StartAsyncLoadWorkers(2), 0);
  TempFolder folder;
  folder.Write("tone.wav", StereoWave(4410));
  const auto image = StereoWave(2205);
  const std::vector<uint8_t> garbage(64, 0x5A);
  const int allocations = GetTrackedAllocCount();
  const SoundLoadParams params = Params();
  // The initializers run in order and start all four loads before the loop looks at the first
  // result, so two workers have several loads to deal with. The last two arguments, 1 and 0, ask
  // for a queued load.
  struct Case {
    const char* what;
    int handle;
    int64_t samples;  // -1: the load fails and its handle is gone
  } cases[] = {
      {"file by a relative name", StartLoadSoundFile(&params, L"..\\tone.wav", 3, -1, 1, 0), 4410},
      {"missing file", StartLoadSoundFile(&params, L"..\\none.wav", 3, -1, 1, 0), -1},
      {"image", StartLoadSoundFromImage(&params, 1, -1, image.data(), static_cast<int64_t>(image.size()), 3, -1, 1, 0),
       2205},
      {"damaged image",
       StartLoadSoundFromImage(&params, 1, -1, garbage.data(), static_cast<int64_t>(garbage.size()), 3, -1, 1, 0), -1},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.handle, 0) << c.what << ": the handle exists until the worker has tried";
    // This query does the waiting, so the table may be searched for the handle only after it. For
    // a failed load the handle is gone by then and the query itself answers -1.
    EXPECT_EQ(GetSoundHandleTotalSamples(c.handle, 0), c.samples) << c.what;
    if (c.samples < 0) EXPECT_EQ(FindHandleEntry(c.handle), nullptr) << c.what;
  }
  // Into a handle made before: the existing handle is filled, 0 is returned.
  const int existing = NewSoundHandle(0, 0, 0);
  ASSERT_EQ(StartLoadSoundFromImage(&params, 0, existing, image.data(), static_cast<int64_t>(image.size()), 2, -1, 1, 0),
            0);
  // The play has to come before the check of the buffer count: it waits for the load, which then
  // has made the 2 buffers asked for.
  EXPECT_EQ(PlaySoundHandle(existing, 1, 0), 0);
  EXPECT_EQ(Record(existing)->BufferCount, 2);
  // A loop setter on a handle still loading runs the load before it takes the table's lock,
  // which the load needs too.
  const int looped = StartLoadSoundFile(&params, L"..\\tone.wav", 3, -1, 1, 0);
  ASSERT_GE(looped, 0);
  EXPECT_EQ(SetSoundLoopPointSample(100, looped), 0);
  EXPECT_EQ(SetSoundLoopStartSample(4000, looped), 0);
  EXPECT_EQ(Record(looped)->Kind, 1);
  EXPECT_EQ(Record(looped)->Sources[0].LoopStart, 4000);
  // The sounds go before the workers and the loading module do, and the allocation count is
  // compared after all three, so anything a load left behind shows up there.
  DeleteAllSoundHandles();
  StopAsyncLoadWorkers();
  TermAsyncLoad();
  EXPECT_EQ(GetTrackedAllocCount(), allocations);

  // Without the loading module nothing can be queued: the load fails and leaves no handle.
  const int before = HandleTables[HandleType_Sound].liveCount;
  // The same call that gave a valid handle for a queued load now answers -1, and the unchanged
  // live count shows that the handle made for it was taken back.
  EXPECT_EQ(StartLoadSoundFile(&params, L"..\\tone.wav", 3, -1, 1, 0), -1);
  EXPECT_EQ(HandleTables[HandleType_Sound].liveCount, before);

  // Run at once on a worker, the handle counts as loading from its creation until the load has
  // run, whichever way it went.
  const int direct = StartLoadSoundFile(&params, L"..\\tone.wav", 3, -1, 0, 1);
  ASSERT_GE(direct, 0);
  // The load has already run when the start call returns, so the handle no longer counts as
  // loading and its length needs no wait.
  EXPECT_EQ(IsHandleAsyncLoading(direct), 0);
  EXPECT_EQ(GetSoundHandleTotalSamples(direct, 0), 4410);
  // Because the load runs within the call, a missing file is reported by the call's own result,
  // unlike the queued case above, where a valid handle came back first.
  EXPECT_EQ(StartLoadSoundFile(&params, L"..\\none.wav", 3, -1, 0, 1), -1);
  // One more than before: `direct` is still alive and the failed load added nothing.
  EXPECT_EQ(HandleTables[HandleType_Sound].liveCount, before + 1);
}

// The choice depends on how the name ends, in either case of letters: `Voice.WAV` is streamed from
// the file, while `other.wav.txt`, with `.wav` only in the middle, is held in memory. The char and
// the wide version are each used once.
TEST_F(SoundLoadStarts, StreamingLoadsPickTheHoldModeByTheName) {
  TempFolder folder;
  folder.Write("Voice.WAV", StereoWave(44100));
  folder.Write("other.wav.txt", StereoWave(4410));
  SetSoundHoldMode(0);
  const int streamed = LoadStreamingSoundFile("..\\Voice.WAV");
  ASSERT_GE(streamed, 0);
  EXPECT_EQ(Record(streamed)->FileStreamed, 1);
  EXPECT_EQ(Record(streamed)->Sources[0].DataType, 3);
  const int held = LoadStreamingSoundFileWide(L"..\\other.wav.txt");
  ASSERT_GE(held, 0);
  EXPECT_EQ(Record(held)->FileStreamed, 0);
  EXPECT_EQ(Record(held)->Sources[0].DataType, 2);
  EXPECT_EQ(SoundModule.LoadDefaults.HoldMode, 0) << "the hold mode is put back";
  // The failing load has to put the hold mode back too, or later loads would run with the mode
  // picked for this name.
  EXPECT_EQ(LoadStreamingSoundFile("..\\missing.wav"), -1);
  EXPECT_EQ(SoundModule.LoadDefaults.HoldMode, 0);
}

// Both build the sound from a SoftSound wave: the file and the image loads give sounds of the
// stretched length; a file that is missing leaves no handle and no SoftSound behind.
TEST_F(SoundLoadStarts, PitchAndStretchLoadsGoThroughSoftSoundWaves) {
  TempFolder folder;
  const auto file = folder.Write("tone.wav", StereoWave(4410));
  const auto image = StereoWave(4410);
  for (int stretch = 0; stretch < 2; ++stretch) {
    SoundLoadParams params = Params();
    (stretch ? params.StretchEnabled : params.PitchEnabled) = 1;
    (stretch ? params.StretchRate : params.PitchRate) = 0.5f;
    // A stretch rate of 0.5 halves the 4410 frames to 2205; a pitch rate of 0.5 leaves the length
    // at 4410.
    const int64_t length = stretch ? 2205 : 4410;
    const int fromFile = StartLoadSoundFile(&params, file.c_str(), 1, -1, 0, 0);
    ASSERT_GE(fromFile, 0) << stretch;
    EXPECT_EQ(GetSoundHandleTotalSamples(fromFile, 0), length) << stretch;
    const int fromImage =
        StartLoadSoundFromImage(&params, 1, -1, image.data(), static_cast<int64_t>(image.size()), 1, -1, 0, 0);
    ASSERT_GE(fromImage, 0) << stretch;
    EXPECT_EQ(GetSoundHandleTotalSamples(fromImage, 0), length) << stretch;
  }
  // Taken after the loop, so the four sounds loaded there, which are still alive, are part of the
  // count.
  const int before = HandleTables[HandleType_Sound].liveCount;
  SoundLoadParams params = Params();
  params.PitchEnabled = 1;
  const std::filesystem::path missing = file.parent_path() / "missing.wav";
  EXPECT_EQ(StartLoadSoundFile(&params, missing.c_str(), 1, -1, 0, 0), -1);
  EXPECT_EQ(HandleTables[HandleType_Sound].liveCount, before);
  // Zero rather than a difference, so it also covers the four successful loads: their SoftSound
  // waves must be gone as well.
  EXPECT_EQ(HandleTables[HandleType_SoftSound].liveCount, 0);
}

class SharedRings : public SoundLoadStarts {
 protected:
  // With hold mode 2 even short sounds become memory streams. Sharing needs that, since a normal
  // handle has no ring to lend.
  void SetUp() override {
    SoundLoadStarts::SetUp();
    SetSoundHoldMode(2);
  }
  // `owner` names the stream whose ring the new sound should use. If that ring does not suit, the
  // load still succeeds and the sound gets its own.
  static int LoadInto(const std::vector<uint8_t>& image, int owner) {
    return LoadSoundHandleFromImage(image.data(), static_cast<int64_t>(image.size()), 1, owner);
  }
};

// The user's `UnionHandle` names the owner, and the owner keeps the number of users and the handle
// now driving the ring. Whoever plays takes the ring over, the owner included, and the previous
// one is stopped.
TEST_F(SharedRings, UsersPlayThroughTheOwnersRingOneAtATime) {
  const int owner = Load(StereoWave(44100));
  ASSERT_GE(owner, 0);
  const int user = LoadInto(StereoWave(22050), owner);
  ASSERT_GE(user, 0);
  EXPECT_EQ(Record(user)->UnionHandle, owner);
  EXPECT_EQ(Record(user)->Buffers[0].Valid, 0) << "a user makes no ring of its own";
  EXPECT_EQ(Record(owner)->UnionUserCount, 1);

  ASSERT_EQ(PlaySoundHandle(user, 3, 0), 0);
  EXPECT_EQ(Record(owner)->UnionCurrentUser, user);
  EXPECT_EQ(IsSoundHandlePlaying(user), 1);
  EXPECT_EQ(IsSoundHandlePlaying(owner), 0) << "the ring is driven by its user";
  ASSERT_EQ(PlaySoundHandle(owner, 3, 0), 0);
  EXPECT_EQ(Record(owner)->UnionCurrentUser, owner);
  EXPECT_EQ(IsSoundHandlePlaying(user), 0) << "taking the ring stopped the user";
  EXPECT_EQ(IsSoundHandlePlaying(owner), 1);

  // Window deactivation holds the shared ring of a playing user too.
  ASSERT_EQ(PlaySoundHandle(user, 3, 0), 0);
  ASSERT_EQ(SuspendPlayingSounds(1), 0);
  // The flag checked is that of the owner's buffer, the only ring there is; the user's handle has
  // none that could be held.
  EXPECT_EQ(Record(owner)->Buffers[0].Playing, 0);
  EXPECT_EQ(IsSoundHandlePlaying(user), 1) << "a suspended sound still counts as playing";
  ASSERT_EQ(SuspendPlayingSounds(0), 0);
  EXPECT_EQ(Record(owner)->Buffers[0].Playing, 1);
}

// A stream whose ring another stream filled meanwhile fills it again when it plays next, rather
// than playing the other's data.
TEST_F(SharedRings, AStreamPlaysItsOwnDataAfterAnotherFilledTheRing) {
  // The owner's samples run from 1 to 1000 and the user's from -1 to -1000, so none is 0 and the
  // sign of any sample in the ring tells whose data it is.
  std::vector<int16_t> ownerPcm(44100 * 2), userPcm(44100 * 2);
  for (size_t i = 0; i < ownerPcm.size(); ++i) {
    ownerPcm[i] = static_cast<int16_t>(i % 1000 + 1);
    userPcm[i] = static_cast<int16_t>(-static_cast<int>(i % 1000) - 1);
  }
  const int owner = Load(vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(ownerPcm).Bytes());
  const int user = LoadInto(vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(userPcm).Bytes(), owner);
  ASSERT_GE(user, 0);
  ASSERT_EQ(Record(user)->UnionHandle, owner);
  // One pointer serves for the whole test, because both streams write into the owner's buffer.
  const auto* ring = reinterpret_cast<const int16_t*>(Record(owner)->Buffers[0].Data->samples);
  ASSERT_EQ(PlaySoundHandle(user, 1, 0), 0);
  EXPECT_EQ(ring[0], userPcm[0]);
  EXPECT_EQ(Record(owner)->Started, 0) << "the owner's data is gone from the ring";
  ASSERT_EQ(StopSoundHandle(user, nullptr), 0);
  ASSERT_EQ(PlaySoundHandle(owner, 1, 0), 0);
  EXPECT_EQ(ring[0], ownerPcm[0]);
  // Sample 1001 has the value 1001 % 1000 + 1 = 2, so the check reaches past the first repeat of
  // the pattern and not just the first frame.
  EXPECT_EQ(ring[1001], ownerPcm[1001]);
}

// A stream of two sources whose ring another stream took goes on from the source and the place
// it had decoded to, not from the start of its first source.
TEST_F(SharedRings, AStreamOfTwoSourcesKeepsItsPlaceWhenAnotherTakesTheRing) {
  // The three sounds cannot be confused: the first source holds 100 to 3099, the second only 9 and
  // the other stream only -7.
  std::vector<int16_t> first(44100 * 2), second(44100 * 2, 9), other(44100 * 2, -7);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<int16_t>(i % 3000 + 100);
  const int owner = Load(vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(first).Bytes());
  ASSERT_GE(owner, 0);
  const auto secondImage = vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(second).Bytes();
  SoundLoadParams params = Params();
  ASSERT_EQ(AddStreamSourceFromImage(&params, secondImage.data(), static_cast<int64_t>(secondImage.size()), 0, owner,
                                     2, -1, 0),
            0);
  SoundHandleRecord* h = Record(owner);
  ASSERT_EQ(h->Started, 1);
  // The first source has 176400 bytes, so at 132300 the owner still stands inside it, with the
  // second source untouched.
  ASSERT_EQ(h->DecodePos, 132300) << "the first fill made at the load";

  const int user = LoadInto(vdtest::WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(other).Bytes(), owner);
  ASSERT_GE(user, 0);
  ASSERT_EQ(Record(user)->UnionHandle, owner);
  ASSERT_EQ(PlaySoundHandle(user, 1, 0), 0);
  ASSERT_EQ(StopSoundHandle(user, nullptr), 0);
  EXPECT_EQ(h->Started, 0) << "the owner's data is gone from the ring";
  EXPECT_EQ(h->CurrentSource, 0);
  EXPECT_EQ(h->DecodePos, 132300);
  ASSERT_EQ(PlaySoundHandle(owner, 1, 0), 0);
  const auto* ring = reinterpret_cast<const int16_t*>(h->Buffers[0].Data->samples);
  // 132300 bytes are 66150 samples, and 66150 % 3000 + 100 = 250. A refill from the start of the
  // source would give 100 here, and the second source would give 9.
  EXPECT_EQ(ring[0], first[132300 / 2]);
}

// Deleting an owner that has users succeeds but only marks it, since its ring is still needed. The
// delete of the last user then frees both, which the allocation count confirms.
TEST_F(SharedRings, OwnersDeleteWaitsForItsLastUser) {
  const int allocations = GetTrackedAllocCount();
  const int owner = Load(StereoWave(44100));
  const int first = LoadInto(StereoWave(4410), owner);
  const int second = LoadInto(StereoWave(4410), owner);
  ASSERT_GE(second, 0);
  EXPECT_EQ(Record(owner)->UnionUserCount, 2);
  EXPECT_EQ(DeleteSoundHandle(owner), 0);
  ASSERT_NE(Record(owner), nullptr);
  EXPECT_EQ(Record(owner)->DeletePending, 1);
  EXPECT_EQ(PlaySoundHandle(first, 1, 0), 0) << "the ring still plays";
  EXPECT_EQ(DeleteSoundHandle(first), 0);
  EXPECT_NE(Record(owner), nullptr);
  EXPECT_EQ(DeleteSoundHandle(second), 0);
  EXPECT_EQ(Record(owner), nullptr) << "the last user took the owner along";
  EXPECT_EQ(GetTrackedAllocCount(), allocations);

  // A delete-all meets the pending owner and still ends.
  const int again = Load(StereoWave(44100));
  const int user = LoadInto(StereoWave(4410), again);
  ASSERT_GE(user, 0);
  DeleteSoundHandle(again);
  // Here the owner is already marked, and deleting its user removes it as well, so the sweep must
  // cope with a handle that disappears along with another.
  EXPECT_EQ(DeleteAllSoundHandles(), 0);
  EXPECT_EQ(Record(again), nullptr);
  EXPECT_EQ(Record(user), nullptr);
  EXPECT_EQ(GetTrackedAllocCount(), allocations);
}

TEST_F(SharedRings, RingsThatDoNotFitAreNotShared) {
  const int owner = Load(StereoWave(44100));
  ASSERT_GE(owner, 0);
  // Hold mode 0 applies to this one load and is set back to 2 at once, because the loads below
  // have to be streams.
  const int normal = [] {
    SetSoundHoldMode(0);
    const auto image = StereoWave(100);
    const int h = LoadSoundHandleFromImage(image.data(), static_cast<int64_t>(image.size()), 1, -1);
    SetSoundHoldMode(2);
    return h;
  }();
  TempFolder folder;
  const auto file = folder.Write("long.wav", StereoWave(4410));
  SoundLoadParams fileParams = Params();
  // Hold mode 3 streams from the file, which needs a far larger ring: 2293200 bytes at 44.1 kHz
  // stereo, against the 176400 of the owner's memory stream.
  fileParams.HoldMode = 3;
  const int user = LoadInto(StereoWave(4410), owner);
  ASSERT_GE(user, 0);
  struct Case {
    const char* what;
    int handle;
  } cases[] = {
      {"another rate", LoadInto(StereoWave(4410, 22050), owner)},
      {"a normal handle", LoadInto(StereoWave(4410), normal)},
      {"a user's handle", LoadInto(StereoWave(4410), user)},
      {"a ring too small for a file stream", StartLoadSoundFile(&fileParams, file.c_str(), 1, owner, 0, 0)},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.handle, 0) << c.what;
    // A refused ring is not a failed load: the handle is valid, names no owner and plays through a
    // buffer of its own.
    EXPECT_EQ(Record(c.handle)->UnionHandle, -1) << c.what;
    EXPECT_EQ(Record(c.handle)->Buffers[0].Valid, 1) << c.what << ": a ring of its own";
  }
  // Only `user` counts; none of the refused loads may leave the owner's count raised, or its
  // delete would wait for a user that does not exist.
  EXPECT_EQ(Record(owner)->UnionUserCount, 1);
}

}  // namespace
