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

constexpr int64_t kFallbackFrameTime = 166666;  // a 60-per-second frame when none can be worked out


void ReleaseGraph(MovieHandleRecord* m) {
  ReleaseCom(m->DsAudio);
  ReleaseCom(m->DsSeeking);
  ReleaseCom(m->DsControl);
  ReleaseCom(m->DsGraph);
  // The graph let go of its own references to the renderer with its release: this one is the last.
  if (m->DsRenderer) MovieRendererFilter(m->DsRenderer)->Release();
  m->DsRenderer = nullptr;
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

// The per-frame update ends the movie once its last picture shows: the stream ended there, or the
// picture on show reaches the stop position. The graph's own position runs ahead of the picture
// (by its start delay, and after a seek by the wait for the first frame from there), so a graph
// paused when its position reaches the stop would never show the last frames.
bool PresentedToEnd(const MovieHandleRecord* m, const MoviePresentedPosition& p) {
  return p.StreamEnded || p.End >= m->StopTime;
}

int SetDirectShowPosition(MovieHandleRecord* m, LONGLONG position) {
  if (!m->DsSeeking) return -1;
  if (FAILED(m->DsSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                        AM_SEEKING_NoPositioning)))
    return -1;
  SetMovieRendererPosition(m->DsRenderer, position);
  return 0;
}

// Renders the file from its path, or from a temporary copy with the movie's extension when it lies
// in a packed archive the graph cannot read.
bool RenderMovieFile(MovieHandleRecord* m, const wchar_t* path) {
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
    if (FAILED(m->DsGraph->RenderFile(reinterpret_cast<LPCWSTR>(m->Path), nullptr))) {
      CallDeleteFileW(reinterpret_cast<const wchar_t*>(m->Path));
      m->TempFileMade = 0;
      return false;
    }
    return true;
  }
  FileStreamClose(stream);
  return SUCCEEDED(m->DsGraph->RenderFile(reinterpret_cast<LPCWSTR>(m->Path), nullptr));
}

}  // namespace

int OpenDirectShowMovie(MovieHandleRecord* m, const wchar_t* path, int* width, int* height, int, int, int onWorker) {
  EnsureWinApiBound();
  m->FrameImage.pixels = nullptr;
  m->CallbackRan = 0;
  auto fail = [m](const char16_t* message, const wchar_t* file) {
    ReleaseGraph(m);
    if (file) LogFormatUtf16(message, file);
    else LogFormatUtf16(message);
    return -1;
  };
  if (FAILED(CreateComInstanceAsync(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&m->DsGraph), onWorker)) ||
      !m->DsGraph)
    return fail(u"CoCreateInstance Error : CLSID_FilterGraph\n", nullptr);
  m->DsRenderer = CreateMovieRenderer(nullptr, nullptr);
  if (m->DsRenderer) MovieRendererFilter(m->DsRenderer)->AddRef();
  if (!m->DsRenderer || FAILED(m->DsGraph->AddFilter(MovieRendererFilter(m->DsRenderer), L"MovieRenderer")))
    return fail(u"Could not add renderer filter to graph!\n", nullptr);
  if (FAILED(m->DsGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m->DsAudio))))
    return fail(u"QueryInterface Error : IID_IBasicAudio\n", nullptr);
  if (FAILED(m->DsGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m->DsControl))))
    return fail(u"QueryInterface Error : IID_IMediaControl\n", nullptr);
  if (FAILED(m->DsGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m->DsSeeking))))
    return fail(u"QueryInterface Error : IID_IMediaSeeking\n", nullptr);
  CopyMoviePath(m, path);
  if (!RenderMovieFile(m, path)) return fail(u"Movie File Open Error : %ls\n", path);
  LONGLONG stop = 0, frames = 0, duration = 0;
  m->DsSeeking->GetStopPosition(&stop);
  m->StopTime = stop;
  // A graph that cannot count in frames has no frame count: its frame time falls back.
  if (SUCCEEDED(m->DsSeeking->SetTimeFormat(&TIME_FORMAT_FRAME))) {
    if (SUCCEEDED(m->DsSeeking->GetStopPosition(&frames))) m->DsFrameCount = frames;
    m->DsSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  }
  m->DsSeeking->GetDuration(&duration);
  // A count of 0 frames cannot divide.
  const int32_t count = static_cast<int32_t>(m->DsFrameCount);
  m->FrameTime100ns = duration != 0 && count != 0 ? m->StopTime / count : kFallbackFrameTime;
  LockMovieRendererFrame(m->DsRenderer);
  const MovieRenderFrame* r = MovieRendererFrame(m->DsRenderer);
  LendRendererFrame(m, r);
  if (width) *width = r->FrameWidth;
  if (height) *height = r->FrameHeight;
  UnlockMovieRendererFrame(m->DsRenderer);
  return 0;
}

int UpdateDirectShowMovieFrame(MovieHandleRecord* m) {
  if (!m->DsGraph) return 0;
  LockMovieRendererFrame(m->DsRenderer);
  MovieRenderFrame* r = MovieRendererFrame(m->DsRenderer);
  // Taken with the frame, so the end is seen only after the last frame was handed on.
  const MoviePresentedPosition presented = MovieRendererPosition(m->DsRenderer);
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
  UnlockMovieRendererFrame(m->DsRenderer);
  if (m->DsSeeking && m->DsControl && PresentedToEnd(m, presented)) {
    if (MovieLoops(m)) {
      SetDirectShowPosition(m, 0);
      m->DsControl->Run();
    } else {
      m->DsControl->Pause();
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  return 0;
}

int PlayDirectShowMovie(MovieHandleRecord* m, int, int) {
  if (m->DsControl) m->DsControl->Run();
  return 0;
}

int PauseDirectShowMovie(MovieHandleRecord* m) {
  if (!m->DsControl) return -1;
  m->DsControl->Pause();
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
  if (!m->DsSeeking) return -1;
  LONGLONG position = 0;
  if (FAILED(m->DsSeeking->GetCurrentPosition(&position))) return -1;
  return static_cast<int>(static_cast<double>(position) / 10000.0);
}

int SetDirectShowMovieVolume(MovieHandleRecord* m, int volume) {
  if (!m->DsAudio) return -1;
  m->DsAudio->put_Volume(volume - 10000);
  return 0;
}

int SetDirectShowMovieRate(MovieHandleRecord* m, double rate) {
  if (!m->DsSeeking) return -1;
  m->DsSeeking->SetRate(rate);
  return 0;
}

int GetDirectShowMoviePlayState(MovieHandleRecord* m) {
  if (!m->DsSeeking) return m->Playing;
  OAFilterState state = State_Stopped;
  if (m->DsControl && SUCCEEDED(m->DsControl->GetState(1000, &state))) {
    LONGLONG position = 0;
    if (!MovieLoops(m) && SUCCEEDED(m->DsSeeking->GetCurrentPosition(&position)) && position >= m->StopTime &&
        state == State_Stopped) {
      m->Playing = 0;
      m->Stopped = 1;
    }
  }
  return m->Playing;
}

int CountDirectShowMovieFrames(MovieHandleRecord* m) {
  if (!m->DsSeeking) return -1;
  return static_cast<int32_t>(m->DsFrameCount);
}

int ReleaseDirectShowMovie(MovieHandleRecord* m) {
  ReleaseGraph(m);
  return 0;
}

}  // namespace VaDed
