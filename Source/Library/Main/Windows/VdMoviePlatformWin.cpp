// The platform movie player: a file the Theora player does not take is read by a Media Foundation
// source reader as IYUV frames, driven frame by frame by the movie's own clock with a sound handle
// of its own; when Media Foundation refuses the file, the DirectShow path takes it.
#include <initguid.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstring>

#include "VdFile.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdMovie.h"
#include "VdMoviePlatform.h"
#include "VdSound.h"
#include "VdBase.h"
#include "VdSoundConvertPlatform.h"
#include "VdSoundStream.h"
#include "VdSystem.h"
#include "VdTheora.h"
#include "VdWinAPI.h"
#include "VdComRelease.h"

namespace VaDed {

PlatformMovieSettingsRecord PlatformMovieSettings{0};

namespace {

constexpr char kPlatformMovieSource[] = "VdMoviePlatformWin.cpp";
constexpr DWORD kFirstVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr size_t kCopyChunk = 1048576;

int Align(int value, int to) { return (value + to - 1) / to * to; }

MediaFoundationMovie* Mf(MovieHandleRecord* m) { return static_cast<MediaFoundationMovie*>(m->Platform); }

bool WantPlanes() { return ShadersAvailable == 1; }

void FreeMediaFoundation(MediaFoundationMovie* f) {
  ReleaseCom(f->Reader);
  ReleaseCom(f->NativeType);
  ReleaseCom(f->OutputType);
  TrackedFree(f->Pixels);
  TrackedFree(f->YPlane);
  TrackedFree(f->UVPlane);
  f->Pixels = f->YPlane = f->UVPlane = nullptr;
}

// The five IYUV layouts a decoder may deliver, tried in order: pitch and row alignments of the Y
// plane and of the chroma planes.
struct IyuvLayout {
  int yPitchAlign, yRowsAlign, cPitchAlign, cRowsAlign;
};
constexpr IyuvLayout kLayouts[] = {{16, 32, 8, 16}, {16, 16, 8, 8}, {8, 8, 4, 4}, {4, 4, 2, 2}, {2, 2, 1, 1}};

// Copies one locked IYUV buffer into the Y and interleaved U/V planes; false when no layout fits.
bool CopyIyuvPlanes(MediaFoundationMovie* f, const uint8_t* data, DWORD length) {
  const int w = static_cast<int>(f->Width), h = static_cast<int>(f->Height);
  for (const IyuvLayout& l : kLayouts) {
    const int yPitch = Align(w, l.yPitchAlign), yRows = Align(h, l.yRowsAlign);
    const int cPitch = Align(w / 2, l.cPitchAlign), cRows = Align(h / 2, l.cRowsAlign);
    const int64_t ySize = int64_t{yPitch} * yRows, cSize = int64_t{cPitch} * cRows;
    // Every byte read must lie inside the valid data.
    if (ySize + 2 * cSize > length) continue;
    if (yPitch == f->YPitch) {
      std::memcpy(f->YPlane, data, static_cast<size_t>(f->YPitch) * h);
    } else {
      for (int row = 0; row < h; ++row)
        std::memcpy(f->YPlane + static_cast<ptrdiff_t>(row) * f->YPitch, data + static_cast<ptrdiff_t>(row) * yPitch,
                    static_cast<size_t>(f->YWidth));
    }
    const uint8_t* u = data + ySize;
    const uint8_t* v = u + cSize;
    for (int row = 0; row < f->UVHeight; ++row) {
      uint8_t* out = f->UVPlane + static_cast<ptrdiff_t>(row) * f->UVPitch;
      for (int x = 0; x < f->UVWidth; ++x) {
        out[x * 2] = u[static_cast<ptrdiff_t>(row) * cPitch + x];
        out[x * 2 + 1] = v[static_cast<ptrdiff_t>(row) * cPitch + x];
      }
    }
    return true;
  }
  return false;
}

uint64_t FrameOfTime(const MediaFoundationMovie* f, int64_t time100ns) {
  const uint64_t e = f->RateDen ? uint64_t{f->RateNum} * 4096 / f->RateDen : 0;
  return MulDivU64(static_cast<uint64_t>(time100ns + f->FrameTime100ns / 4), e, uint64_t{10000000} * 4096);
}

int64_t FrameStart100ns(const MediaFoundationMovie* f, int frame) {
  return f->RateNum ? static_cast<int64_t>(uint64_t(frame) * f->RateDen * 10000000 / f->RateNum) : 0;
}

int64_t PlatformFrameStartUs(const MediaFoundationMovie* f, int frame) {
  return f->RateNum ? static_cast<int64_t>(int64_t{frame} * f->RateDen * 1000000 / f->RateNum) : 0;
}

// Moves the reader, the bookkeeping and the sound to a position.
int SeekSourceReader(MovieHandleRecord* m, int frame, int64_t position100ns) {
  MediaFoundationMovie* f = Mf(m);
  PROPVARIANT where;
  PropVariantInit(&where);
  where.vt = VT_I8;
  where.hVal.QuadPart = position100ns;
  if (FAILED(f->Reader->SetCurrentPosition(GUID{}, where))) return -1;
  f->CurrentFrame = frame;
  f->ElapsedUs = PlatformFrameStartUs(f, frame);
  f->LastSampleTime = -1;
  f->LastSampleFrame = -1;
  f->ImageReady = f->PlanesReady = 0;
  if (m->Playing == 1) StopSoundHandle(f->SoundHandle, nullptr);
  SetSoundHandleCurrentTime(f->ElapsedUs / 1000, f->SoundHandle);
  if (m->Playing == 1) PlaySoundHandle(f->SoundHandle, 1, 0);
  return 0;
}

int ReadWantedForm(MovieHandleRecord* m) {
  return ReadPlatformMovieFrame(m, WantPlanes() ? 0 : 1, WantPlanes() ? 1 : 0, 0);
}

}  // namespace

void CopyMoviePath(MovieHandleRecord* m, const wchar_t* path) {
  size_t n = 0;
  for (; path[n] && n + 1 < kMoviePathUnits; ++n) m->Path[n] = path[n] == L'/' ? u'\\' : static_cast<char16_t>(path[n]);
  m->Path[n] = 0;
}

bool MakeTemporaryMovieCopy(MovieHandleRecord* m, intptr_t stream, const wchar_t* extension) {
  FileStreamSeek(stream, 0, SEEK_END);
  int64_t left = FileStreamTell(stream);
  FileStreamSeek(stream, 0, SEEK_SET);
  void* buffer = TrackedAlloc(kCopyChunk, kPlatformMovieSource, __LINE__);
  wchar_t tempPath[kMoviePathUnits];
  HANDLE file = buffer ? static_cast<HANDLE>(OpenTempFile(tempPath, sizeof(tempPath), extension)) : nullptr;
  if (!file) {
    FileStreamClose(stream);
    TrackedFree(buffer);
    return false;
  }
  std::memcpy(m->Path, tempPath, sizeof(m->Path));
  m->TempFileMade = 1;
  bool whole = true;
  while (left > 0) {
    const size_t chunk = left > static_cast<int64_t>(kCopyChunk) ? kCopyChunk : static_cast<size_t>(left);
    const int64_t got = FileStreamRead(buffer, 1, chunk, stream);
    DWORD written = 0;
    if (got != static_cast<int64_t>(chunk) ||
        !WinApi.WriteFileFunc(file, buffer, static_cast<DWORD>(chunk), &written, nullptr) || written != chunk) {
      whole = false;
      break;
    }
    left -= static_cast<int64_t>(chunk);
  }
  FileStreamClose(stream);
  WinApi.CloseHandleFunc(file);
  TrackedFree(buffer);
  // A copy cut short is no movie: it goes, and the open fails rather than play part of it.
  if (!whole) {
    CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
    m->TempFileMade = 0;
  }
  return whole;
}

int OpenMediaFoundationMovie(MovieHandleRecord* m, const wchar_t* path, int* width, int* height, int sizeOnly,
                             int onWorker) {
  EnsureWinApiBound();
  auto* f = static_cast<MediaFoundationMovie*>(TrackedAllocZeroed(sizeof(MediaFoundationMovie), kPlatformMovieSource, __LINE__));
  if (!f) return -1;
  m->Platform = f;
  m->FrameImage.pixels = nullptr;
  m->CallbackRan = 0;
  f->LastSampleTime = -1;
  f->LastSampleFrame = -1;
  if (!WinApi.mfplatModule || !WinApi.mfreadwriteModule || !WinApi.MFStartupFunc || !WinApi.MFCreateSourceReaderFromURLFunc ||
      !WinApi.MFCreateMediaTypeFunc) {
    ReleasePlatformMovie(m);
    return -1;
  }
  // One start serves movies and sound alike; a start that fails is not tried again.
  if (StartMediaFoundationOnce() < 0) {
    ReleasePlatformMovie(m);
    return -1;
  }
  CopyMoviePath(m, path);
  auto fail = [m]() {
    ReleasePlatformMovie(m);
    return -1;
  };
  if (FAILED(WinApi.MFCreateSourceReaderFromURLFunc(reinterpret_cast<LPCWSTR>(m->Path), nullptr, &f->Reader))) {
    if (m->TempFileMade) return fail();
    const intptr_t stream = FileStreamOpen(path, 0, 1, 0);
    if (!stream || !MakeTemporaryMovieCopy(m, stream, nullptr)) return fail();
    if (FAILED(WinApi.MFCreateSourceReaderFromURLFunc(reinterpret_cast<LPCWSTR>(m->Path), nullptr, &f->Reader)))
      return fail();
  }
  UINT64 packed = 0;
  if (FAILED(f->Reader->GetCurrentMediaType(kFirstVideo, &f->NativeType)) ||
      FAILED(f->NativeType->GetUINT64(MF_MT_FRAME_SIZE, &packed)))
    return fail();
  f->Width = static_cast<uint32_t>(packed >> 32);
  f->Height = static_cast<uint32_t>(packed);
  if (f->Width == 0 || f->Height == 0) return fail();
  if (sizeOnly) {
    if (width) *width = static_cast<int>(f->Width);
    if (height) *height = static_cast<int>(f->Height);
    return 0;
  }
  UINT64 rate = 0, aspect = 0;
  PROPVARIANT duration;
  PropVariantInit(&duration);
  // A type without a frame rate or a pixel aspect is left to the DirectShow path.
  if (FAILED(f->NativeType->GetUINT64(MF_MT_FRAME_RATE, &rate)) ||
      FAILED(f->NativeType->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect)) ||
      FAILED(f->Reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                 &duration)))
    return fail();
  f->RateNum = static_cast<uint32_t>(rate >> 32);
  f->RateDen = static_cast<uint32_t>(rate);
  f->AspectNum = static_cast<uint32_t>(aspect >> 32);
  f->AspectDen = static_cast<uint32_t>(aspect);
  f->Duration = static_cast<int64_t>(duration.uhVal.QuadPart);
  m->StopTime = f->Duration;
  // A rate of 0 cannot divide: such a movie counts no frames and takes a 60-per-second frame time.
  f->FrameCount = f->RateDen ? static_cast<int32_t>(MulDivU64(static_cast<uint64_t>(f->Duration), f->RateNum,
                                                              uint64_t{f->RateDen} * 10000000))
                             : 0;
  if (FAILED(WinApi.MFCreateMediaTypeFunc(&f->OutputType))) return fail();
  f->OutputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  f->OutputType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
  f->OutputType->SetUINT32(MF_MT_DEFAULT_STRIDE, f->Width);
  f->OutputType->SetUINT64(MF_MT_FRAME_RATE, rate);
  f->OutputType->SetUINT64(MF_MT_FRAME_SIZE, packed);
  f->OutputType->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
  f->OutputType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect);
  if (FAILED(f->Reader->SetCurrentMediaType(kFirstVideo, nullptr, f->OutputType))) return fail();
  f->FrameTime100ns = f->RateNum ? static_cast<int64_t>(uint64_t{f->RateDen} * 10000000 / f->RateNum) : 166666;
  m->FrameTime100ns = f->FrameTime100ns;
  const int w = static_cast<int>(f->Width), h = static_cast<int>(f->Height);
  BASEIMAGE& image = m->FrameImage;
  image = BASEIMAGE{};
  ColorFormat_SetXrgb8(&image.colorFormat);
  image.width = w;
  image.height = h;
  image.pitch = Align(w * 4, 16);
  f->PlayRate = 1.0;
  m->FrameMode = 0;
  f->YWidth = w;
  f->YHeight = h;
  f->YPitch = Align(w, 16);
  f->UVWidth = w / 2;
  f->UVHeight = h / 2;
  f->UVPitch = Align(w, 16);
  f->Pixels = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(image.pitch) * h, kPlatformMovieSource, __LINE__));
  f->YPlane = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(f->YPitch) * h, kPlatformMovieSource, __LINE__));
  f->UVPlane = static_cast<uint8_t*>(
      TrackedAllocZeroed(static_cast<size_t>(f->UVPitch) * (f->UVHeight > 0 ? f->UVHeight : 1), kPlatformMovieSource, __LINE__));
  if (!f->Pixels || !f->YPlane || !f->UVPlane) return fail();
  image.pixels = f->Pixels;
  m->FrameImageBorrowed = 1;
  m->CurrentImage = &m->FrameImage;
  if (width) *width = w;
  if (height) *height = h;
  SoundLoadParams sound;
  InitSoundLoadParams(&sound);
  sound.SurviveDeleteAll = 1;
  sound.OggReadMode = 1;
  sound.DecoderFlags = -65;
  sound.HoldMode = 3;
  f->SoundHandle = StartLoadSoundFile(&sound, reinterpret_cast<const wchar_t*>(m->Path), 1, -1, 0, onWorker);
  f->SoundTimeMs = static_cast<int32_t>(GetSoundHandleTotalTime(f->SoundHandle));
  f->SoundFrequency = GetSoundHandleFrequency(f->SoundHandle);
  f->ImageReady = f->PlanesReady = 0;
  ReadPlatformMovieFrame(m, WantPlanes() ? 0 : 1, WantPlanes() ? 1 : 0, onWorker);
  return 0;
}

int ReadPlatformMovieFrame(MovieHandleRecord* m, int wantImage, int wantPlanes, int onWorker) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return -1;
  if ((!wantPlanes || f->PlanesReady) && (!wantImage || f->ImageReady)) return 0;
  IMFSample* sample = nullptr;
  IMFMediaBuffer* buffer = nullptr;
  auto fail = [&]() {
    ReleaseCom(buffer);
    ReleaseCom(sample);
    return -1;
  };
  if (f->LastSampleFrame < f->CurrentFrame) {
    for (;;) {
      ReleaseCom(sample);
      DWORD stream = 0, flags = 0;
      LONGLONG time = 0;
      if (FAILED(f->Reader->ReadSample(kFirstVideo, 0, &stream, &flags, &time, &sample))) return fail();
      if (flags & MF_SOURCE_READERF_STREAMTICK) continue;
      if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) return fail();
      f->LastSampleTime = time;
      f->LastSampleFrame = static_cast<int32_t>(FrameOfTime(f, time));
      if (f->LastSampleFrame >= f->CurrentFrame) break;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(sample->GetBufferByIndex(0, &buffer)) || FAILED(buffer->Lock(&data, nullptr, &length))) return fail();
    const bool copied = CopyIyuvPlanes(f, data, length);
    if (FAILED(buffer->Unlock()) || !copied) return fail();
    // The planes hold a new picture: both forms are stale.
    f->ImageReady = f->PlanesReady = 0;
  }
  if (wantPlanes && Gfx_QueryShaderModel() > 199) {
    if (m->YPlaneGraph == -1) MakeMoviePlaneGraph(&m->YPlaneGraph, f->YWidth, f->YHeight, 1, onWorker);
    if (m->UVPlaneGraph == -1) MakeMoviePlaneGraph(&m->UVPlaneGraph, f->UVWidth, f->UVHeight, 2, onWorker);
    TransferMoviePlane(m->YPlaneGraph, f->YPlane, f->YWidth, f->YHeight, f->YPitch, 1, onWorker);
    TransferMoviePlane(m->UVPlaneGraph, f->UVPlane, f->UVWidth, f->UVHeight, f->UVPitch, 2, onWorker);
    f->PlanesReady = 1;
  }
  if (wantImage && !f->ImageReady) {
    ConvertYuvPlanesToXrgb(f->YPlane, f->YWidth, f->YHeight, f->YPitch, f->UVPlane, f->UVWidth, f->UVHeight,
                           f->UVPitch, &m->FrameImage);
    f->ImageReady = 1;
  }
  ReleaseCom(buffer);
  ReleaseCom(sample);
  return 0;
}

int AdvancePlatformMovie(MovieHandleRecord* m, int frames) {
  MediaFoundationMovie* f = Mf(m);
  if (frames <= 0) return 0;
  f->CurrentFrame += frames;
  if (f->LastSampleFrame < f->CurrentFrame) {
    f->ImageReady = f->PlanesReady = 0;
    ReadWantedForm(m);
  }
  return 0;
}

int SeekPlatformMovieToFrame(MovieHandleRecord* m, int frame) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return SeekDirectShowMovieToFrame(m, frame);
  if (frame >= f->FrameCount) return -1;
  return SeekSourceReader(m, frame, FrameStart100ns(f, frame));
}

namespace {

// The first bytes of the file, read through the library's file functions (so a movie in an
// archive is read there too).
bool HasMovieSignature(const wchar_t* path) {
  const intptr_t stream = FileStreamOpen(path, 0, 1, 0);
  if (!stream) return false;
  uint8_t head[256] = {};
  const int64_t got = FileStreamRead(head, 1, sizeof head, stream);
  FileStreamClose(stream);
  return got > 0 && IsMovieContainer(head, static_cast<size_t>(got));
}

}  // namespace

int OpenPlatformMovie(MovieHandleRecord* m, const MovieOpenParams*, const wchar_t* path, int* width, int* height,
                      int mode, int sizeOnly, int onWorker) {
  if (!HasMovieSignature(path)) return -1;
  if (!PlatformMovieSettings.MediaFoundationOff) {
    m->TempFileMade = 0;
    if (OpenMediaFoundationMovie(m, path, width, height, sizeOnly, onWorker) == 0) return 0;
  }
  m->TempFileMade = 0;
  return OpenDirectShowMovie(m, path, width, height, mode, sizeOnly, onWorker) == 0 ? 0 : -1;
}

int UpdatePlatformMovieFrame(MovieHandleRecord* m) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return UpdateDirectShowMovieFrame(m);
  if (m->Stopped) {
    if (WantPlanes() ? !f->PlanesReady : !f->ImageReady) ReadWantedForm(m);
  } else if (f->FrameCount > 0) {
    const int64_t now = StepMovieClock(&f->ClockStamp, &f->ElapsedUs, f->PlayRate);
    const uint64_t e = f->RateDen ? uint64_t{f->RateNum} * 65536 / f->RateDen : 0;
    int64_t frame = static_cast<int64_t>(MulDivU64(static_cast<uint64_t>(f->ElapsedUs), e, uint64_t{1000000} * 65536));
    if (frame >= f->FrameCount) frame = MovieLoops(m) ? frame % f->FrameCount : f->FrameCount - 1;
    if (frame != f->CurrentFrame) {
      m->FrameUpdated = 1;
      // After a wrap the picture of the new frame is read at once, not at the next step.
      if (frame < f->CurrentFrame) {
        if (SeekPlatformMovieToFrame(m, static_cast<int>(frame)) == 0) ReadWantedForm(m);
      } else AdvancePlatformMovie(m, static_cast<int>(frame - f->CurrentFrame));
      m->FrameChangeStamp = now;
    } else if (frame >= f->FrameCount - 1 && !MovieLoops(m) &&
               (f->SoundHandle == -1 || IsSoundHandlePlaying(f->SoundHandle) != 1)) {
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  if (m->FrameCallback) {
    m->FrameCallback(m, m->FrameCallbackData);
    m->CallbackRan = 1;
  }
  return 0;
}

int PlayPlatformMovie(MovieHandleRecord* m, int playType, int resume) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return PlayDirectShowMovie(m, playType, resume);
  ReadWantedForm(m);
  PlaySoundHandle(f->SoundHandle, 1, 0);
  f->ClockStamp = static_cast<int64_t>(GetMicrosecondCount());
  f->ElapsedUs = PlatformFrameStartUs(f, f->CurrentFrame);
  return 0;
}

int PausePlatformMovie(MovieHandleRecord* m) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return PauseDirectShowMovie(m);
  StopSoundHandle(f->SoundHandle, nullptr);
  UpdateMovieFrame(m->Header.handle, 0);
  return 0;
}

int SeekPlatformMovie(MovieHandleRecord* m, int milliseconds) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return SeekDirectShowMovie(m, milliseconds);
  if (milliseconds < 0) return -1;
  const uint64_t e = f->RateDen ? uint64_t{f->RateNum} * 65536 / f->RateDen : 0;
  const int64_t frame =
      static_cast<int64_t>(MulDivU64(uint64_t(milliseconds) * 1000, e, uint64_t{1000000} * 65536));
  if (frame >= f->FrameCount) return -1;
  if (SeekSourceReader(m, static_cast<int>(frame), int64_t{milliseconds} * 10000) < 0) return -1;
  ReadWantedForm(m);
  return 0;
}

int TellPlatformMovie(MovieHandleRecord* m) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return TellDirectShowMovie(m);
  UpdateMovieFrame(m->Header.handle, 0);
  return f->RateNum ? static_cast<int>(int64_t{f->CurrentFrame} * f->RateDen * 1000 / f->RateNum) : 0;
}

int SetPlatformMovieVolume(MovieHandleRecord* m, int volume) {
  volume = volume < 0 ? 0 : volume > 10000 ? 10000 : volume;
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return SetDirectShowMovieVolume(m, volume);
  SetSoundHandleVolumeDb(volume, f->SoundHandle);
  return 0;
}

int SetPlatformMovieRate(MovieHandleRecord* m, double rate) {
  MediaFoundationMovie* f = Mf(m);
  if (!f || !f->Reader) return SetDirectShowMovieRate(m, rate);
  f->PlayRate = rate;
  if (f->SoundHandle != -1) SetSoundHandleFrequency(static_cast<int>(f->SoundFrequency * rate), f->SoundHandle);
  return 0;
}

int GetPlatformMoviePlayState(MovieHandleRecord* m) {
  MediaFoundationMovie* f = Mf(m);
  if (f && f->Reader) return m->Playing;
  return GetDirectShowMoviePlayState(m);
}

int CountPlatformMovieFrames(MovieHandleRecord* m) {
  MediaFoundationMovie* f = Mf(m);
  if (f && f->Reader) return f->FrameCount;
  return CountDirectShowMovieFrames(m);
}

int64_t GetPlatformMovieFrameTime(MovieHandleRecord* m) { return m->FrameTime100ns / 10; }

int ReleasePlatformMovie(MovieHandleRecord* m) {
  EnsureWinApiBound();
  MediaFoundationMovie* f = Mf(m);
  if (f) {
    if (f->SoundHandle > 0) DeleteHandle(f->SoundHandle);
    FreeMediaFoundation(f);
    ReleaseDirectShowMovie(m);
    TrackedFree(f);
    m->Platform = nullptr;
    // The frame image's pixels were the player's or the renderer's.
    if (m->FrameImageBorrowed) m->FrameImage.pixels = nullptr;
  }
  // Deleted once no reader or graph holds it open any more.
  if (m->TempFileMade) {
    CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
    m->TempFileMade = 0;
  }
  return 0;
}

int TermPlatformMovies() {
  EnsureWinApiBound();
  return ShutdownMediaFoundation();
}

}  // namespace VaDed
