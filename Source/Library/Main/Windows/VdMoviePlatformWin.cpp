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

// Opens a movie file through a Media Foundation reader or else a DirectShow graph, and a non-null
// MfReader then tells the playback calls which of the two to drive. On the reader path an update
// turns elapsed time into a frame number, then steps forward or seeks, and ReadPlatformMovieFrame
// pulls samples until that number is reached. A sample is first split into Y and U/V planes, from
// which either the plane graphs or the XRGB image are made. MfCurrentFrame, MfLastSampleFrame and
// the two ready flags tie these steps together, so code that moves the position must keep them in
// agreement. Release undoes both paths and also cleans up after a failed open.
PlatformMovieSettingsRecord PlatformMovieSettings{0};

namespace {

constexpr char kPlatformMovieSource[] = "VdMoviePlatformWin.cpp";
constexpr DWORD kFirstVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr size_t kCopyChunk = 1048576;

// Rounds up to a multiple of the second argument, which must be positive: 1080 to 32 gives 1088.
int Align(int value, int to) { return (value + to - 1) / to * to; }

bool WantPlanes() { return ShadersAvailable == 1; }

// The pointers are nulled after the free, so a second release of the same record finds nothing
// left to free.
void FreeMediaFoundation(MovieHandleRecord* m) {
  ReleaseCom(m->MfReader);
  ReleaseCom(m->MfNativeType);
  ReleaseCom(m->MfOutputType);
  TrackedFree(m->MfPixels);
  TrackedFree(m->MfYPlane);
  TrackedFree(m->MfUVPlane);
  m->MfPixels = m->MfYPlane = m->MfUVPlane = nullptr;
}

// Zeroes the record by address, from MfReader through MfPlanesReady, so the result depends on the
// order in which the fields are declared. It releases nothing: FreeMediaFoundation must run first
// or the reader and the planes leak.
void ClearMediaFoundationFields(MovieHandleRecord* m) {
  auto* first = reinterpret_cast<char*>(&m->MfReader);
  auto* end = reinterpret_cast<char*>(&m->MfPlanesReady + 1);
  std::memset(first, 0, static_cast<size_t>(end - first));
}

// The five IYUV layouts a decoder may deliver, tried in order: pitch and row alignments of the Y
// plane and of the chroma planes.
struct IyuvLayout {
  int yPitchAlign, yRowsAlign, cPitchAlign, cRowsAlign;
};
// Ordered from the largest padding to the smallest, because the first layout that fits is taken.
// Were the tightest tried first, it would fit a padded buffer too, and the chroma would be read
// from the wrong offset.
constexpr IyuvLayout kLayouts[] = {{16, 32, 8, 16}, {16, 16, 8, 8}, {8, 8, 4, 4}, {4, 4, 2, 2}, {2, 2, 1, 1}};

// Copies one locked IYUV buffer into the Y and interleaved U/V planes; false when no layout fits.
bool CopyIyuvPlanes(MovieHandleRecord* m, const uint8_t* data, DWORD length) {
  // For 1920x1080 the first two layouts need 3133440 bytes (1088 luma rows, 544 chroma rows) and
  // the third needs 3110400. A buffer of exactly 3110400 bytes therefore skips two entries and is
  // read with 1080 and 540 rows.
  const int w = static_cast<int>(m->MfWidth), h = static_cast<int>(m->MfHeight);
  for (const IyuvLayout& l : kLayouts) {
    const int yPitch = Align(w, l.yPitchAlign), yRows = Align(h, l.yRowsAlign);
    const int cPitch = Align(w / 2, l.cPitchAlign), cRows = Align(h / 2, l.cRowsAlign);
    const int64_t ySize = int64_t{yPitch} * yRows, cSize = int64_t{cPitch} * cRows;
    // Every byte read must lie inside the valid data.
    if (ySize + 2 * cSize > length) continue;
    // Equal pitches allow one block copy; otherwise the rows are copied one by one, without their
    // padding.
    if (yPitch == m->MfYPitch) {
      std::memcpy(m->MfYPlane, data, static_cast<size_t>(m->MfYPitch) * h);
    } else {
      for (int row = 0; row < h; ++row)
        std::memcpy(m->MfYPlane + static_cast<ptrdiff_t>(row) * m->MfYPitch, data + static_cast<ptrdiff_t>(row) * yPitch,
                    static_cast<size_t>(m->MfYWidth));
    }
    const uint8_t* u = data + ySize;
    const uint8_t* v = u + cSize;
    for (int row = 0; row < m->MfUVHeight; ++row) {
      uint8_t* out = m->MfUVPlane + static_cast<ptrdiff_t>(row) * m->MfUVPitch;
      for (int x = 0; x < m->MfUVWidth; ++x) {
        // U and V samples alternate in one plane, so a chroma row takes two bytes per sample and
        // matches the two-channel graph made for it.
        out[x * 2] = u[static_cast<ptrdiff_t>(row) * cPitch + x];
        out[x * 2 + 1] = v[static_cast<ptrdiff_t>(row) * cPitch + x];
      }
    }
    return true;
  }
  return false;
}

// Maps a sample time to its frame number, with the rate held as a fixed-point factor of 4096. A
// quarter of a frame is added first because sample times are rounded: at 30/1 the time 333333
// alone would give 0.999999 and so frame 0, but with 83333 added it gives frame 1.
uint64_t FrameOfTime(const MovieHandleRecord* m, int64_t time100ns) {
  const uint64_t e = m->MfRateDen ? uint64_t{m->MfRateNum} * 4096 / m->MfRateDen : 0;
  return MulDivU64(static_cast<uint64_t>(time100ns + m->FrameTime100ns / 4), e, uint64_t{10000000} * 4096);
}

// Start of a frame in 100 ns units, multiplied before dividing to keep precision: frame 30 at
// 30000/1001 gives 10010000. A zero rate gives 0.
int64_t FrameStart100ns(const MovieHandleRecord* m, int frame) {
  return m->MfRateNum ? static_cast<int64_t>(uint64_t(frame) * m->MfRateDen * 10000000 / m->MfRateNum) : 0;
}

// The same start in microseconds, the unit of MfElapsedUs: frame 30 at 30000/1001 gives 1001000.
int64_t PlatformFrameStartUs(const MovieHandleRecord* m, int frame) {
  return m->MfRateNum ? static_cast<int64_t>(int64_t{frame} * m->MfRateDen * 1000000 / m->MfRateNum) : 0;
}

// Moves the reader, the bookkeeping and the sound to a position.
int SeekSourceReader(MovieHandleRecord* m, int frame, int64_t position100ns) {
  PROPVARIANT where;
  PropVariantInit(&where);
  where.vt = VT_I8;
  where.hVal.QuadPart = position100ns;
  // The reader moves first, so a refused position leaves the frame number, the clock and the sound
  // as they were.
  if (FAILED(m->MfReader->SetCurrentPosition(GUID{}, where))) return -1;
  m->MfCurrentFrame = frame;
  // The clock restarts at the beginning of the frame, not at the requested position: a seek to 50
  // ms at 30/1 selects frame 1 and sets 33333 microseconds, and the sound goes to 33 ms.
  m->MfElapsedUs = PlatformFrameStartUs(m, frame);
  m->MfLastSampleTime = -1;
  // With -1 here the next read has to fetch a sample, even for frame 0; the old sample's number
  // could otherwise pass for the new position.
  m->MfLastSampleFrame = -1;
  m->MfImageReady = m->MfPlanesReady = 0;
  // A playing sound is stopped before its time is set and started again afterwards; a movie that
  // is not playing only has its sound position moved.
  if (m->Playing == 1) StopSoundHandle(m->MfSoundHandle, nullptr);
  SetSoundHandleCurrentTime(m->MfElapsedUs / 1000, m->MfSoundHandle);
  if (m->Playing == 1) PlaySoundHandle(m->MfSoundHandle, 1, 0);
  return 0;
}

// Asks for one form only: planes when shaders are available, otherwise the converted image.
int ReadWantedForm(MovieHandleRecord* m) {
  return ReadPlatformMovieFrame(m, WantPlanes() ? 0 : 1, WantPlanes() ? 1 : 0, 0);
}

}  // namespace

// Copies the path with forward slashes turned into backslashes. A path too long for the field is
// cut, and the result is terminated in either case.
void CopyMoviePath(MovieHandleRecord* m, const wchar_t* path) {
  size_t n = 0;
  for (; path[n] && n + 1 < kMoviePathUnits; ++n) m->Path[n] = path[n] == L'/' ? u'\\' : static_cast<char16_t>(path[n]);
  m->Path[n] = 0;
}

// Takes over the stream and closes it on success and failure alike, so callers must not close it
// again. On success m->Path names the copy, and later opens through that field read the copy
// instead of the original.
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
  // Set as soon as m->Path names the temporary file, because release deletes whatever that path
  // names when this flag is on.
  m->TempFileMade = 1;
  bool whole = true;
  while (left > 0) {
    // Reads go in pieces of at most 1048576 bytes: a file of 2500000 bytes takes two full pieces
    // and one of 402848. A short read or write ends the loop and marks the copy as incomplete.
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
  // The handle is closed before the file is deleted below or opened by a reader.
  WinApi.CloseHandleFunc(file);
  TrackedFree(buffer);
  // A copy cut short is no movie: it goes, and the open fails rather than play part of it.
  if (!whole) {
    CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
    m->TempFileMade = 0;
  }
  return whole;
}

// Fills the record for reader playback and returns 0, or releases everything and returns -1 so
// that another path can start from a cleared record. With sizeOnly it stops once the size is
// known: no planes, output type or sound are made, and the reader stays in the record until
// release.
int OpenMediaFoundationMovie(MovieHandleRecord* m, const wchar_t* path, int* width, int* height, int sizeOnly,
                             int onWorker) {
  EnsureWinApiBound();
  m->FrameImage.pixels = nullptr;
  m->CallbackRan = 0;
  m->MfLastSampleTime = -1;
  // Frame 0 counts as not yet read only while this is below 0; a starting value of 0 would make
  // the first read skip the reader.
  m->MfLastSampleFrame = -1;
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
  // A path the reader cannot open directly, such as one inside an archive, gets a second try from
  // a temporary copy read through the library's file functions.
  if (FAILED(WinApi.MFCreateSourceReaderFromURLFunc(reinterpret_cast<LPCWSTR>(m->Path), nullptr, &m->MfReader))) {
    if (m->TempFileMade) return fail();
    const intptr_t stream = FileStreamOpen(path, 0, 1, 0);
    if (!stream || !MakeTemporaryMovieCopy(m, stream, nullptr)) return fail();
    if (FAILED(WinApi.MFCreateSourceReaderFromURLFunc(reinterpret_cast<LPCWSTR>(m->Path), nullptr, &m->MfReader)))
      return fail();
  }
  UINT64 packed = 0;
  if (FAILED(m->MfReader->GetCurrentMediaType(kFirstVideo, &m->MfNativeType)) ||
      FAILED(m->MfNativeType->GetUINT64(MF_MT_FRAME_SIZE, &packed)))
    return fail();
  // Media Foundation packs two 32-bit values into one attribute: width above height here, and
  // numerator above denominator for the rate and the aspect below.
  m->MfWidth = static_cast<uint32_t>(packed >> 32);
  m->MfHeight = static_cast<uint32_t>(packed);
  if (m->MfWidth == 0 || m->MfHeight == 0) return fail();
  if (sizeOnly) {
    if (width) *width = static_cast<int>(m->MfWidth);
    if (height) *height = static_cast<int>(m->MfHeight);
    return 0;
  }
  UINT64 rate = 0, aspect = 0;
  PROPVARIANT duration;
  PropVariantInit(&duration);
  // A type without a frame rate or a pixel aspect is left to the DirectShow path.
  if (FAILED(m->MfNativeType->GetUINT64(MF_MT_FRAME_RATE, &rate)) ||
      FAILED(m->MfNativeType->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect)) ||
      FAILED(m->MfReader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                 &duration)))
    return fail();
  m->MfRateNum = static_cast<uint32_t>(rate >> 32);
  m->MfRateDen = static_cast<uint32_t>(rate);
  m->MfAspectNum = static_cast<uint32_t>(aspect >> 32);
  m->MfAspectDen = static_cast<uint32_t>(aspect);
  m->MfDuration = static_cast<int64_t>(duration.uhVal.QuadPart);
  m->StopTime = m->MfDuration;
  // A rate of 0 cannot divide: such a movie counts no frames and takes a 60-per-second frame time.
  m->MfFrameCount = m->MfRateDen ? static_cast<int32_t>(MulDivU64(static_cast<uint64_t>(m->MfDuration), m->MfRateNum,
                                                              uint64_t{m->MfRateDen} * 10000000))
                             : 0;
  if (FAILED(WinApi.MFCreateMediaTypeFunc(&m->MfOutputType))) return fail();
  m->MfOutputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  // Asking the source reader for an uncompressed type makes it decode, so ReadSample delivers IYUV
  // pictures and CopyIyuvPlanes needs to know no other format.
  m->MfOutputType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
  m->MfOutputType->SetUINT32(MF_MT_DEFAULT_STRIDE, m->MfWidth);
  m->MfOutputType->SetUINT64(MF_MT_FRAME_RATE, rate);
  m->MfOutputType->SetUINT64(MF_MT_FRAME_SIZE, packed);
  m->MfOutputType->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
  m->MfOutputType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect);
  if (FAILED(m->MfReader->SetCurrentMediaType(kFirstVideo, nullptr, m->MfOutputType))) return fail();
  // Length of one frame in 100 ns units: 30000/1001 gives 333666.
  m->FrameTime100ns = m->MfRateNum ? static_cast<int64_t>(uint64_t{m->MfRateDen} * 10000000 / m->MfRateNum) : 166666;
  m->FrameTime100ns = m->FrameTime100ns;
  const int w = static_cast<int>(m->MfWidth), h = static_cast<int>(m->MfHeight);
  BASEIMAGE& image = m->FrameImage;
  image = BASEIMAGE{};
  ColorFormat_SetXrgb8(&image.colorFormat);
  image.width = w;
  image.height = h;
  // Rows of four-byte pixels padded to 16 bytes: a width of 854 needs 3416 bytes and gets 3424.
  image.pitch = Align(w * 4, 16);
  m->MfPlayRate = 1.0;
  m->FrameMode = 0;
  m->MfYWidth = w;
  m->MfYHeight = h;
  m->MfYPitch = Align(w, 16);
  m->MfUVWidth = w / 2;
  m->MfUVHeight = h / 2;
  m->MfUVPitch = Align(w, 16);
  m->MfPixels = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(image.pitch) * h, kPlatformMovieSource, __LINE__));
  m->MfYPlane = static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(m->MfYPitch) * h, kPlatformMovieSource, __LINE__));
  // A movie one row high has no chroma rows, so at least one is allocated and a null result can
  // only mean failure.
  m->MfUVPlane = static_cast<uint8_t*>(
      TrackedAllocZeroed(static_cast<size_t>(m->MfUVPitch) * (m->MfUVHeight > 0 ? m->MfUVHeight : 1), kPlatformMovieSource, __LINE__));
  if (!m->MfPixels || !m->MfYPlane || !m->MfUVPlane) return fail();
  image.pixels = m->MfPixels;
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
  // Loaded from m->Path, so the sound comes from the temporary copy when one was made. A failed
  // load does not fail the open: the movie then plays without sound.
  m->MfSoundHandle = StartLoadSoundFile(&sound, reinterpret_cast<const wchar_t*>(m->Path), 1, -1, 0, onWorker);
  m->MfSoundTimeMs = static_cast<int32_t>(GetSoundHandleTotalTime(m->MfSoundHandle));
  m->MfSoundFrequency = GetSoundHandleFrequency(m->MfSoundHandle);
  m->MfImageReady = m->MfPlanesReady = 0;
  ReadPlatformMovieFrame(m, WantPlanes() ? 0 : 1, WantPlanes() ? 1 : 0, onWorker);
  return 0;
}

// Makes the wanted forms of the current frame. It returns 0 without reading when they are ready,
// and -1 on a reader error, an unknown layout or the end of the stream.
int ReadPlatformMovieFrame(MovieHandleRecord* m, int wantImage, int wantPlanes, int onWorker) {
  if (!m->MfReader) return -1;
  if ((!wantPlanes || m->MfPlanesReady) && (!wantImage || m->MfImageReady)) return 0;
  IMFSample* sample = nullptr;
  IMFMediaBuffer* buffer = nullptr;
  auto fail = [&]() {
    ReleaseCom(buffer);
    ReleaseCom(sample);
    return -1;
  };
  // Samples before the current frame are decoded and dropped: with frame 5 wanted and 2 read last,
  // 3 and 4 are passed over and 5 is kept. A sample already at or past the wanted frame stays in
  // the planes and is used again.
  if (m->MfLastSampleFrame < m->MfCurrentFrame) {
    for (;;) {
      ReleaseCom(sample);
      DWORD stream = 0, flags = 0;
      LONGLONG time = 0;
      if (FAILED(m->MfReader->ReadSample(kFirstVideo, 0, &stream, &flags, &time, &sample))) return fail();
      // A stream tick reports a gap and carries no sample, so it must be tested before the missing
      // sample is taken for the end.
      if (flags & MF_SOURCE_READERF_STREAMTICK) continue;
      if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) return fail();
      m->MfLastSampleTime = time;
      m->MfLastSampleFrame = static_cast<int32_t>(FrameOfTime(m, time));
      if (m->MfLastSampleFrame >= m->MfCurrentFrame) break;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(sample->GetBufferByIndex(0, &buffer)) || FAILED(buffer->Lock(&data, nullptr, &length))) return fail();
    const bool copied = CopyIyuvPlanes(m, data, length);
    // Unlock comes first in the test, so the buffer is unlocked even when the copy failed.
    if (FAILED(buffer->Unlock()) || !copied) return fail();
    // The planes hold a new picture: both forms are stale.
    m->MfImageReady = m->MfPlanesReady = 0;
  }
  // The plane graphs are created on first use and refilled for later frames. When the shader model
  // is too low, the planes are not marked ready.
  if (wantPlanes && Gfx_QueryShaderModel() > 199) {
    if (m->YPlaneGraph == -1) MakeMoviePlaneGraph(&m->YPlaneGraph, m->MfYWidth, m->MfYHeight, 1, onWorker);
    if (m->UVPlaneGraph == -1) MakeMoviePlaneGraph(&m->UVPlaneGraph, m->MfUVWidth, m->MfUVHeight, 2, onWorker);
    TransferMoviePlane(m->YPlaneGraph, m->MfYPlane, m->MfYWidth, m->MfYHeight, m->MfYPitch, 1, onWorker);
    TransferMoviePlane(m->UVPlaneGraph, m->MfUVPlane, m->MfUVWidth, m->MfUVHeight, m->MfUVPitch, 2, onWorker);
    m->MfPlanesReady = 1;
  }
  // Converted from the stored planes rather than the sample, so the image can still be made after
  // the sample is gone.
  if (wantImage && !m->MfImageReady) {
    ConvertYuvPlanesToXrgb(m->MfYPlane, m->MfYWidth, m->MfYHeight, m->MfYPitch, m->MfUVPlane, m->MfUVWidth, m->MfUVHeight,
                           m->MfUVPitch, &m->FrameImage);
    m->MfImageReady = 1;
  }
  ReleaseCom(buffer);
  ReleaseCom(sample);
  return 0;
}

// Steps forward without seeking; the read loop drops the frames in between. Zero or negative steps
// do nothing, so going back needs a seek.
int AdvancePlatformMovie(MovieHandleRecord* m, int frames) {
  if (frames <= 0) return 0;
  m->MfCurrentFrame += frames;
  // When the last sample already lies at or past the new frame, the picture on show stays valid
  // and nothing is read.
  if (m->MfLastSampleFrame < m->MfCurrentFrame) {
    m->MfImageReady = m->MfPlanesReady = 0;
    ReadWantedForm(m);
  }
  return 0;
}

// Only moves the position; the caller reads the picture afterwards. A movie with a frame count of
// 0 refuses every frame from 0 up.
int SeekPlatformMovieToFrame(MovieHandleRecord* m, int frame) {
  if (!m->MfReader) return SeekDirectShowMovieToFrame(m, frame);
  if (frame >= m->MfFrameCount) return -1;
  return SeekSourceReader(m, frame, FrameStart100ns(m, frame));
}

namespace {

// The first bytes of the file, read through the library's file functions (so a movie in an
// archive is read there too).
bool HasMovieSignature(const wchar_t* path) {
  const intptr_t stream = FileStreamOpen(path, 0, 1, 0);
  if (!stream) return false;
  uint8_t head[256] = {};
  // The file may be shorter than the buffer, so the check gets only the bytes that were really
  // read.
  const int64_t got = FileStreamRead(head, 1, sizeof head, stream);
  FileStreamClose(stream);
  return got > 0 && IsMovieContainer(head, static_cast<size_t>(got));
}

}  // namespace

int OpenPlatformMovie(MovieHandleRecord* m, const MovieOpenParams*, const wchar_t* path, int* width, int* height,
                      int mode, int sizeOnly, int onWorker) {
  if (!HasMovieSignature(path)) return -1;
  // Success ends here, also for a size query. A failure has already released its reader, planes
  // and temporary file, so the graph path below starts afresh.
  if (!PlatformMovieSettings.MediaFoundationOff) {
    m->TempFileMade = 0;
    if (OpenMediaFoundationMovie(m, path, width, height, sizeOnly, onWorker) == 0) return 0;
  }
  m->TempFileMade = 0;
  return OpenDirectShowMovie(m, path, width, height, mode, sizeOnly, onWorker) == 0 ? 0 : -1;
}

int UpdatePlatformMovieFrame(MovieHandleRecord* m) {
  if (!m->MfReader) return UpdateDirectShowMovieFrame(m);
  if (m->Stopped) {
    // A stopped movie keeps its clock still and reads only when the form now wanted is missing, as
    // after a seek.
    if (WantPlanes() ? !m->MfPlanesReady : !m->MfImageReady) ReadWantedForm(m);
  } else if (m->MfFrameCount > 0) {
    const int64_t now = StepMovieClock(&m->MfClockStamp, &m->MfElapsedUs, m->MfPlayRate);
    const uint64_t e = m->MfRateDen ? uint64_t{m->MfRateNum} * 65536 / m->MfRateDen : 0;
    // At 30/1, 1000000 elapsed microseconds give frame 30. The factor of 65536 keeps the fraction
    // of rates that are not whole numbers.
    int64_t frame = static_cast<int64_t>(MulDivU64(static_cast<uint64_t>(m->MfElapsedUs), e, uint64_t{1000000} * 65536));
    // Past the end of 300 frames, 305 becomes 5 when the movie loops and 299 when it does not.
    if (frame >= m->MfFrameCount) frame = MovieLoops(m) ? frame % m->MfFrameCount : m->MfFrameCount - 1;
    if (frame != m->MfCurrentFrame) {
      m->FrameUpdated = 1;
      // After a wrap the picture of the new frame is read at once, not at the next step.
      if (frame < m->MfCurrentFrame) {
        // The seek also sets the elapsed time back to the start of this frame, so the next update
        // counts on from there instead of wrapping again.
        if (SeekPlatformMovieToFrame(m, static_cast<int>(frame)) == 0) ReadWantedForm(m);
      } else AdvancePlatformMovie(m, static_cast<int>(frame - m->MfCurrentFrame));
      m->FrameChangeStamp = now;
    } else if (frame >= m->MfFrameCount - 1 && !MovieLoops(m) &&
               (m->MfSoundHandle == -1 || IsSoundHandlePlaying(m->MfSoundHandle) != 1)) {
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  // On this path the callback runs at each update, even when the frame has not changed.
  if (m->FrameCallback) {
    m->FrameCallback(m, m->FrameCallbackData);
    m->CallbackRan = 1;
  }
  return 0;
}

int PlayPlatformMovie(MovieHandleRecord* m, int playType, int resume) {
  if (!m->MfReader) return PlayDirectShowMovie(m, playType, resume);
  ReadWantedForm(m);
  PlaySoundHandle(m->MfSoundHandle, 1, 0);
  // Stamped after the picture is read and the sound started, so the time those take is not counted
  // as playing time.
  m->MfClockStamp = static_cast<int64_t>(GetMicrosecondCount());
  m->MfElapsedUs = PlatformFrameStartUs(m, m->MfCurrentFrame);
  return 0;
}

int PausePlatformMovie(MovieHandleRecord* m) {
  if (!m->MfReader) return PauseDirectShowMovie(m);
  StopSoundHandle(m->MfSoundHandle, nullptr);
  UpdateMovieFrame(m->Header.handle, 0);
  return 0;
}

int SeekPlatformMovie(MovieHandleRecord* m, int milliseconds) {
  if (!m->MfReader) return SeekDirectShowMovie(m, milliseconds);
  // Must be refused before the conversion to unsigned below, where a negative time would become a
  // huge one.
  if (milliseconds < 0) return -1;
  const uint64_t e = m->MfRateDen ? uint64_t{m->MfRateNum} * 65536 / m->MfRateDen : 0;
  const int64_t frame =
      static_cast<int64_t>(MulDivU64(uint64_t(milliseconds) * 1000, e, uint64_t{1000000} * 65536));
  if (frame >= m->MfFrameCount) return -1;
  // The reader gets the exact time asked for, while the bookkeeping gets the frame that contains
  // it: 1500 ms at 30/1 is position 15000000 and frame 45.
  if (SeekSourceReader(m, static_cast<int>(frame), int64_t{milliseconds} * 10000) < 0) return -1;
  ReadWantedForm(m);
  return 0;
}

int TellPlatformMovie(MovieHandleRecord* m) {
  if (!m->MfReader) return TellDirectShowMovie(m);
  UpdateMovieFrame(m->Header.handle, 0);
  // The answer is the start of the current frame, so it moves in whole frames: frame 45 at 30/1
  // gives 1500.
  return m->MfRateNum ? static_cast<int>(int64_t{m->MfCurrentFrame} * m->MfRateDen * 1000 / m->MfRateNum) : 0;
}

int SetPlatformMovieVolume(MovieHandleRecord* m, int volume) {
  // Clamped before either path sees it; the DirectShow path subtracts 10000 and so stays within
  // the -10000 to 0 that IBasicAudio accepts.
  volume = volume < 0 ? 0 : volume > 10000 ? 10000 : volume;
  if (!m->MfReader) return SetDirectShowMovieVolume(m, volume);
  SetSoundHandleVolumeDb(volume, m->MfSoundHandle);
  return 0;
}

int SetPlatformMovieRate(MovieHandleRecord* m, double rate) {
  if (!m->MfReader) return SetDirectShowMovieRate(m, rate);
  m->MfPlayRate = rate;
  // Scaled from the frequency stored at open, so repeated calls do not compound: 44100 at rate 1.5
  // gives 66150, and rate 1.0 restores 44100.
  if (m->MfSoundHandle != -1) SetSoundHandleFrequency(static_cast<int>(m->MfSoundFrequency * rate), m->MfSoundHandle);
  return 0;
}

int GetPlatformMoviePlayState(MovieHandleRecord* m) {
  // The reader path updates Playing itself at the end of the movie; the graph runs on its own and
  // has to be asked.
  if (m->MfReader) return m->Playing;
  return GetDirectShowMoviePlayState(m);
}

int CountPlatformMovieFrames(MovieHandleRecord* m) {
  if (m->MfReader) return m->MfFrameCount;
  return CountDirectShowMovieFrames(m);
}

// Converts 100 ns units to microseconds for both paths: 333333 becomes 33333.
int64_t GetPlatformMovieFrameTime(MovieHandleRecord* m) { return m->FrameTime100ns / 10; }

int ReleasePlatformMovie(MovieHandleRecord* m) {
  EnsureWinApiBound();
  // The test skips both 0, the value of a cleared field, and -1, which stands for no sound.
  if (m->MfSoundHandle > 0) DeleteHandle(m->MfSoundHandle);
  FreeMediaFoundation(m);
  ReleaseDirectShowMovie(m);
  // A failed open goes on to the DirectShow path with the same record: nothing of the reader's
  // bookkeeping may be left for it.
  ClearMediaFoundationFields(m);
  // The frame image's pixels were the player's or the renderer's.
  if (m->FrameImageBorrowed) m->FrameImage.pixels = nullptr;
  // Deleted once no reader or graph holds it open any more.
  if (m->TempFileMade) {
    CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
    m->TempFileMade = 0;
  }
  return 0;
}

// Releasing a single movie leaves Media Foundation running because the sounds share it; this call
// shuts it down.
int TermPlatformMovies() {
  EnsureWinApiBound();
  return ShutdownMediaFoundation();
}

}  // namespace VaDed
