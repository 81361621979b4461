// The DirectShow movie path: a file Media Foundation refuses is rendered by a filter graph whose
// video goes into the library's "MovieRenderer" filter. The graph runs on its own threads and
// plays the sound itself; the movie only starts, pauses, positions and watches it, and takes the
// renderer's newest frame on each update.
#include <windows.h>
#include <control.h>
#include <strmif.h>
#include <uuids.h>

#include <cstring>

#include "VdFile.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdMovie.h"
#include "VdMovieRenderer.h"
#include "VdMoviePlatform.h"
#include "VdTheora.h"
#include "VdWinAPI.h"
#include "VdComRelease.h"

namespace VaDed {

namespace {

constexpr char kDirectShowMovieSource[] = "VdMovieDirectShowWin.cpp";
constexpr int64_t kFallbackFrameTime = 166666;  // a 60-per-second frame when none can be worked out

MediaFoundationMovie* DsMovie(MovieHandleRecord* m) { return static_cast<MediaFoundationMovie*>(m->Platform); }

void ReleaseGraph(MediaFoundationMovie* d) {
  ReleaseCom(d->DsAudio);
  ReleaseCom(d->DsSeeking);
  ReleaseCom(d->DsControl);
  ReleaseCom(d->DsGraph);
  // The graph let go of its own references to the renderer with its release: this one is the last.
  if (d->DsRenderer) MovieRendererFilter(d->DsRenderer)->Release();
  d->DsRenderer = nullptr;
}

// The record's frame image lends the renderer's frame buffer, in the colour format of the
// renderer's source format. Called under the renderer's frame lock.
void LendRendererFrame(MovieHandleRecord* m, const MovieRenderFrame* r) {
  BASEIMAGE& image = m->FrameImage;
  image = BASEIMAGE{};
  switch (r->FormatCode) {
    case MovieRenderFormat_Rgb24: ColorFormat_SetRgb8(&image.colorFormat); break;
    case MovieRenderFormat_Rgb32:
      if (m->Params.UseAlpha) ColorFormat_SetArgb8(&image.colorFormat);
      else ColorFormat_SetXrgb8(&image.colorFormat);
      break;
    case MovieRenderFormat_Rgb565: ColorFormat_SetR5G6B5(&image.colorFormat); break;
    case MovieRenderFormat_Rgb555: ColorFormat_SetX1R5G5B5(&image.colorFormat); break;
    case MovieRenderFormat_Rgb8:
      ColorFormat_SetPal8(&image.colorFormat, 0);
      for (int i = 0; i < 256; ++i) {
        const uint32_t entry = r->Palette[i];
        image.colorFormat.palette[i] = {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
                                        static_cast<uint8_t>(entry >> 16), 255};
      }
      break;
    default: ColorFormat_SetXrgb8(&image.colorFormat); break;
  }
  image.width = r->FrameWidth;
  image.height = r->FrameHeight;
  image.pitch = r->FramePitch;
  image.pixels = r->FrameBuffer;
  m->FrameImageBorrowed = 1;
  m->CurrentImage = &m->FrameImage;
}

// The movie has played to its end once its last picture shows: the stream ended there, or the
// picture on show reaches the stop position.
bool PresentedToEnd(const MovieHandleRecord* m, const MoviePresentedPosition& p) {
  return p.StreamEnded || p.End >= m->StopTime;
}

MoviePresentedPosition PresentedPosition(MediaFoundationMovie* d) {
  LockMovieRendererFrame(d->DsRenderer);
  const MoviePresentedPosition p = MovieRendererPosition(d->DsRenderer);
  UnlockMovieRendererFrame(d->DsRenderer);
  return p;
}

int SetDirectShowPosition(MovieHandleRecord* m, LONGLONG position) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsSeeking) return -1;
  if (FAILED(d->DsSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                        AM_SEEKING_NoPositioning)))
    return -1;
  SetMovieRendererPosition(d->DsRenderer, position);
  return 0;
}

// Renders the file from its path, or from a temporary copy with the movie's extension when it lies
// in a packed archive the graph cannot read.
bool RenderMovieFile(MovieHandleRecord* m, MediaFoundationMovie* d, const wchar_t* path) {
  const intptr_t stream = FileStreamOpen(path, 0, 1, 0);
  if (!stream) return false;
  if (FileStreamIsArchive(stream)) {
    wchar_t base[128], extension[128];
    SplitFileNameExtension(path, base, sizeof(base), extension, sizeof(extension));
    if (m->TempFileMade) {
      FileStreamClose(stream);
      return false;
    }
    if (!MakeTemporaryMovieCopy(m, stream, extension)) return false;
    if (FAILED(d->DsGraph->RenderFile(reinterpret_cast<LPCWSTR>(m->Path), nullptr))) {
      CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
      m->TempFileMade = 0;
      return false;
    }
    return true;
  }
  FileStreamClose(stream);
  return SUCCEEDED(d->DsGraph->RenderFile(reinterpret_cast<LPCWSTR>(m->Path), nullptr));
}

}  // namespace

int OpenDirectShowMovie(MovieHandleRecord* m, const wchar_t* path, int* width, int* height, int, int, int onWorker) {
  EnsureWinApiBound();
  m->FrameImage.pixels = nullptr;
  m->CallbackRan = 0;
  auto* d = static_cast<MediaFoundationMovie*>(TrackedAllocZeroed(sizeof(MediaFoundationMovie), kDirectShowMovieSource, __LINE__));
  if (!d) return -1;
  m->Platform = d;
  auto fail = [m, d](const char16_t* message, const wchar_t* file) {
    ReleaseGraph(d);
    if (file) LogFormatUtf16(message, file);
    else LogFormatUtf16(message);
    TrackedFree(d);
    m->Platform = nullptr;
    return -1;
  };
  if (FAILED(CreateComInstanceAsync(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&d->DsGraph), onWorker)) ||
      !d->DsGraph)
    return fail(u"CoCreateInstance Error : CLSID_FilterGraph\n", nullptr);
  d->DsRenderer = CreateMovieRenderer(nullptr, nullptr);
  if (d->DsRenderer) MovieRendererFilter(d->DsRenderer)->AddRef();
  if (!d->DsRenderer || FAILED(d->DsGraph->AddFilter(MovieRendererFilter(d->DsRenderer), L"MovieRenderer")))
    return fail(u"Could not add renderer filter to graph!\n", nullptr);
  if (FAILED(d->DsGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&d->DsAudio))))
    return fail(u"QueryInterface Error : IID_IBasicAudio\n", nullptr);
  if (FAILED(d->DsGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&d->DsControl))))
    return fail(u"QueryInterface Error : IID_IMediaControl\n", nullptr);
  if (FAILED(d->DsGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&d->DsSeeking))))
    return fail(u"QueryInterface Error : IID_IMediaSeeking\n", nullptr);
  CopyMoviePath(m, path);
  if (!RenderMovieFile(m, d, path)) return fail(u"Movie File Open Error : %ls\n", path);
  LONGLONG stop = 0, frames = 0, duration = 0;
  d->DsSeeking->GetStopPosition(&stop);
  m->StopTime = stop;
  // A graph that cannot count in frames has no frame count: its frame time falls back.
  if (SUCCEEDED(d->DsSeeking->SetTimeFormat(&TIME_FORMAT_FRAME))) {
    if (SUCCEEDED(d->DsSeeking->GetStopPosition(&frames))) d->DsFrameCount = frames;
    d->DsSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  }
  d->DsSeeking->GetDuration(&duration);
  // A count of 0 frames cannot divide.
  const int32_t count = static_cast<int32_t>(d->DsFrameCount);
  m->FrameTime100ns = duration != 0 && count != 0 ? m->StopTime / count : kFallbackFrameTime;
  LockMovieRendererFrame(d->DsRenderer);
  const MovieRenderFrame* r = MovieRendererFrame(d->DsRenderer);
  LendRendererFrame(m, r);
  if (width) *width = r->FrameWidth;
  if (height) *height = r->FrameHeight;
  UnlockMovieRendererFrame(d->DsRenderer);
  return 0;
}

int UpdateDirectShowMovieFrame(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsGraph) return 0;
  LockMovieRendererFrame(d->DsRenderer);
  MovieRenderFrame* r = MovieRendererFrame(d->DsRenderer);
  // Taken with the frame, so the end is seen only after the last frame was handed on.
  const MoviePresentedPosition presented = MovieRendererPosition(d->DsRenderer);
  if (r->NewFrame) {
    m->FrameUpdated = 1;
    r->NewFrame = 0;
    if (m->FrameCallback) {
      // The callback reads the renderer's buffers: the streaming thread waits until it is done.
      if (r->FrameBuffer && (!r->PlaneBuffer || r->AlwaysRgb)) {
        LendRendererFrame(m, r);
        m->FrameCallback(m, m->FrameCallbackData);
        m->CallbackRan = 1;
      }
      if (r->PlaneBuffer) {
        if (m->YPlaneGraph == -1) MakeMoviePlaneGraph(&m->YPlaneGraph, r->YWidth, r->YHeight, 1, 0);
        if (m->UVPlaneGraph == -1) MakeMoviePlaneGraph(&m->UVPlaneGraph, r->UVWidth, r->UVHeight, 2, 0);
        TransferMoviePlane(m->YPlaneGraph, r->PlaneBuffer, r->YWidth, r->YHeight, r->YPitch, 1, 0);
        TransferMoviePlane(m->UVPlaneGraph, r->UVPlane, r->UVWidth, r->UVHeight, r->UVPitch, 2, 0);
        m->FrameCallback(m, m->FrameCallbackData);
        m->CallbackRan = 1;
      }
    }
  }
  UnlockMovieRendererFrame(d->DsRenderer);
  if (d->DsSeeking && d->DsControl && PresentedToEnd(m, presented)) {
    if (MovieLoops(m)) {
      SetDirectShowPosition(m, 0);
      d->DsControl->Run();
    } else {
      d->DsControl->Pause();
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  return 0;
}

int PlayDirectShowMovie(MovieHandleRecord* m, int, int) {
  MediaFoundationMovie* d = DsMovie(m);
  if (d && d->DsControl) d->DsControl->Run();
  return 0;
}

int PauseDirectShowMovie(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsControl) return -1;
  d->DsControl->Pause();
  return 0;
}

int SeekDirectShowMovie(MovieHandleRecord* m, int milliseconds) {
  return SetDirectShowPosition(m, LONGLONG{milliseconds} * 10000);
}

int SeekDirectShowMovieToFrame(MovieHandleRecord* m, int frame) {
  return SetDirectShowPosition(m, static_cast<LONGLONG>(static_cast<double>(m->FrameTime100ns) * frame));
}

// The graph's own position, which may run ahead of the picture on show.
int TellDirectShowMovie(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsSeeking) return -1;
  LONGLONG position = 0;
  if (FAILED(d->DsSeeking->GetCurrentPosition(&position))) return -1;
  return static_cast<int>(static_cast<double>(position) / 10000.0);
}

int SetDirectShowMovieVolume(MovieHandleRecord* m, int volume) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsAudio) return -1;
  d->DsAudio->put_Volume(volume - 10000);
  return 0;
}

int SetDirectShowMovieRate(MovieHandleRecord* m, double rate) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsSeeking) return -1;
  d->DsSeeking->SetRate(rate);
  return 0;
}

int GetDirectShowMoviePlayState(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsSeeking) return m->Playing;
  OAFilterState state = State_Stopped;
  if (d->DsControl && SUCCEEDED(d->DsControl->GetState(1000, &state))) {
    if (!MovieLoops(m) && PresentedToEnd(m, PresentedPosition(d)) && state == State_Stopped) {
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  return m->Playing;
}

int CountDirectShowMovieFrames(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (!d || !d->DsSeeking) return -1;
  return static_cast<int32_t>(d->DsFrameCount);
}

int ReleaseDirectShowMovie(MovieHandleRecord* m) {
  MediaFoundationMovie* d = DsMovie(m);
  if (d) ReleaseGraph(d);
  return 0;
}

}  // namespace VaDed
