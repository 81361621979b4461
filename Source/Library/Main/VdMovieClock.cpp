// The play controls of movie handles and the frame clock of Theora movies: every update moves the
// clock by the time since the last one (scaled by the play rate), picks the frame of that time and
// advances the decoder to it; window deactivation pauses every running movie and activation
// restarts those it paused.
#include "VdBase.h"
#include "VdHandle.h"
#include "VdMovie.h"
#include "VdSound.h"
#include "VdSystem.h"
#include "VdTheora.h"

namespace VaDed {

bool MovieModuleStarted();

int64_t StepMovieClock(int64_t* stamp, int64_t* elapsed, double rate) {
  const int64_t now = static_cast<int64_t>(GetMicrosecondCount());
  uint64_t step = now > *stamp ? static_cast<uint64_t>(now - *stamp) : 0;
  // Within a hair of 1.0 the raw time is used, so a normal-speed clock loses nothing to rounding.
  if (rate < 0.999999999 || rate > 1.0000000001) {
    const int scaled = static_cast<int>(rate * 65536);
    step = scaled > 0 ? MulDivU64(step, static_cast<uint64_t>(scaled), 65536) : 0;
  }
  *elapsed += static_cast<int64_t>(step);
  *stamp = now;
  return now;
}

namespace {

int64_t FrameStartUs(const MovieHandleRecord* m, int frame) {
  return static_cast<int64_t>((1000000.0 / m->FramesPerSecond) * frame);
}

void StartMovie(MovieHandleRecord* m, int playType, int resume) {
  m->FrameUpdated = 0;
  m->Stopped = 0;
  m->PlayType = playType;
  m->Playing = 1;
  if (m->IsTheora) {
    m->ClockStamp = static_cast<int64_t>(GetMicrosecondCount());
    m->ElapsedUs = FrameStartUs(m, GetTheoraCurrentFrame(m->Decoder));
    PlaySoundHandle(m->SoundHandle, m->SoundLonger ? playType : 1, 0);
  } else {
    PlayPlatformMovie(m, playType, resume);
  }
}

// The pause of one running movie: false when a platform movie refuses it.
bool PauseRunningMovie(int handle, MovieHandleRecord* m) {
  if (m->IsTheora) {
    StopSoundHandle(m->SoundHandle, nullptr);
    UpdateMovieFrame(handle, 0);
    return true;
  }
  return PausePlatformMovie(m) >= 0;
}

}  // namespace

int UpdateMovieFrame(int handle, int) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (!m->IsTheora) return UpdatePlatformMovieFrame(m);
  TheoraStreamInfo info;
  ReadTheoraStreamInfo(m->Decoder, &info);
  const int count = info.FrameCount;
  if (!m->Stopped && count > 0 && info.FramesPerSecond > 0) {
    const int64_t now = StepMovieClock(&m->ClockStamp, &m->ElapsedUs, m->PlayRate);
    const int rate = static_cast<int>(info.FramesPerSecond * 65536);
    int64_t frame = static_cast<int64_t>(
        MulDivU64(static_cast<uint64_t>(m->ElapsedUs), static_cast<uint64_t>(rate), uint64_t{1000000} * 65536));
    if (frame >= count) frame = MovieLoops(m) ? frame % count : count - 1;
    const int shown = GetTheoraCurrentFrame(m->Decoder);
    if (frame == shown) {
      if (frame == count - 1 && !MovieLoops(m) && (m->SoundHandle == -1 || IsSoundHandlePlaying(m->SoundHandle) != 1)) {
        m->Playing = 0;
        m->Stopped = 1;
      }
    } else {
      m->FrameUpdated = 1;
      int advance = static_cast<int>(frame - shown);
      if (frame < shown) {
        advance = count - shown + static_cast<int>(frame);
        if (!m->SoundLonger) PlaySoundHandle(m->SoundHandle, 1, 1);
      }
      AdvanceTheoraFrame(m->Decoder, advance);
      m->FrameChangeStamp = now;
    }
  }
  if (m->FrameCallback) {
    m->FrameCallback(m, m->FrameCallbackData);
    m->CallbackRan = 1;
  }
  return 0;
}

int PlayMovieHandle(int handle, int playType, int resume) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (playType == -1) playType = m->PlayType;
  if (playType == 0) playType = 1;
  if (!m->Stopped || (resume == 1 && !m->Playing)) return 0;
  StartMovie(m, playType, resume);
  return 0;
}

int PauseMovieHandle(int handle, int system) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (m->Stopped) return 0;
  if (!PauseRunningMovie(handle, m)) return 0;
  m->Stopped = 1;
  if (!system) m->Playing = 0;
  return 0;
}

int PauseAllMoviesForDeactivation() {
  if (!MovieModuleStarted()) return -1;
  ForEachMovie([](int handle, MovieHandleRecord* m) {
    if (!m->Stopped && PauseRunningMovie(handle, m)) m->Stopped = 1;
  });
  return 0;
}

int ResumeMoviesAfterActivation() {
  if (!MovieModuleStarted()) return -1;
  ForEachMovie([](int, MovieHandleRecord* m) {
    if (m->Stopped && m->Playing) StartMovie(m, m->PlayType == 0 ? 1 : m->PlayType, 1);
  });
  return 0;
}

int SeekMovieHandle(int handle, int milliseconds) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  m->FrameUpdated = 0;
  if (!m->IsTheora) return SeekPlatformMovie(m, milliseconds) < 0 ? -1 : 0;
  if (milliseconds >= m->TotalTimeMs) return -1;
  SeekTheoraToTime(m->Decoder, int64_t{milliseconds} * 1000);
  m->ElapsedUs = FrameStartUs(m, GetTheoraCurrentFrame(m->Decoder));
  if (m->Playing == 1) StopSoundHandle(m->SoundHandle, nullptr);
  SetSoundHandleCurrentTime(milliseconds, m->SoundHandle);
  if (m->Playing == 1) PlaySoundHandle(m->SoundHandle, 1, 0);
  return 0;
}

int TellMovieHandle(int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (!m->IsTheora) return TellPlatformMovie(m);
  UpdateMovieFrame(handle, 0);
  // The frame number times 1000 passes 32 bits after 2,147,483 frames.
  return static_cast<int>(static_cast<double>(GetTheoraCurrentFrame(m->Decoder)) * 1000.0 / m->FramesPerSecond);
}

int SetMovieHandleVolume(int volume, int handle) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  // A movie without a sound path has no volume to set: the call still stands as done.
  if (!m->IsTheora) {
    SetPlatformMovieVolume(m, volume);
    return 0;
  }
  SetSoundHandleVolumeDb(volume, m->SoundHandle);
  return 0;
}

int SetMoviePlayRate(int handle, double rate) {
  MovieHandleRecord* m = GetMovieRecord(handle);
  if (!m) return -1;
  if (!m->IsTheora) {
    SetPlatformMovieRate(m, rate);
    return 0;
  }
  m->PlayRate = rate;
  if (m->SoundHandle != -1) SetSoundHandleFrequency(static_cast<int>(m->SoundFrequency * rate), m->SoundHandle);
  return 0;
}

}  // namespace VaDed
