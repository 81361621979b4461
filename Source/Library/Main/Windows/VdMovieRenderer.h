// The video renderer that the DirectShow movie path adds to its filter graph as "MovieRenderer".
// Every sample the graph presents lands in a frame buffer (RGB copied top-down, YUV converted to
// X8R8G8B8) and, when the device can run the YUV graph filter, in a Y plane and a U/V plane.
//
// The graph's streaming thread writes the buffers; the movie reads them on the main thread. Take
// the frame lock (LockMovieRendererFrame) around every read of the fields and buffers below and
// the clearing of NewFrame, so a frame is never read while the next one is written into it. The
// buffers live until the renderer is destroyed or gets a new media type.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace VaDed {

// The renderer's frame state, read by the movie player.
struct MovieRenderFrame {
  int32_t MediaTypeSet;         // 1 once a media type was set
  int32_t PlanesOff;            // 1: no plane buffer (the device cannot run the YUV filter)
  int32_t FirstFrameConverted;  // 1 once a frame was written into FrameBuffer
  int32_t AlwaysRgb;            // 1: every frame also goes into FrameBuffer when planes exist
  int32_t Convert;              // 1: YUV source, converted through ConvertImage
  struct BASEIMAGE* ConvertImage;
  int32_t FormatCode;           // MovieRenderFormat
  uint32_t Palette[256];        // RGB8: the connection's colour table (blue, green, red, reserved)
  uint8_t* FrameBuffer;         // FramePitch x FrameHeight bytes, top row first
  uint8_t* PlaneBuffer;         // Y plane, then the U/V plane
  uint8_t* UVPlane;             // inside PlaneBuffer
  int32_t NewFrame;             // 1: a frame arrived since the movie last cleared it
  int32_t FlipRows;             // 1: the source is bottom-up
  int32_t FrameWidth, FrameHeight, FramePitch;
  int32_t YWidth, YHeight, YPitch;
  int32_t UVWidth, UVHeight, UVPitch;
};

enum MovieRenderFormat : int32_t {
  MovieRenderFormat_Rgb24 = 0,
  MovieRenderFormat_Rgb32 = 1,
  MovieRenderFormat_Yv12 = 2,
  MovieRenderFormat_Nv12 = 3,
  MovieRenderFormat_Yuy2 = 4,
  MovieRenderFormat_Uyvy = 5,
  MovieRenderFormat_Yvyu = 6,
  MovieRenderFormat_Nv11 = 7,
  MovieRenderFormat_Rgb565 = 8,
  MovieRenderFormat_Rgb555 = 9,
  MovieRenderFormat_Rgb8 = 10,
};

class D_CMovieRender;

// A new renderer with no reference taken (null when memory runs out; *result, when given, gets
// S_OK or E_OUTOFMEMORY). Take a reference with MovieRendererFilter(r)->AddRef() before adding it
// to a graph and drop it with Release once the graph is released: the last Release destroys it.
D_CMovieRender* CreateMovieRenderer(IUnknown* outer, HRESULT* result);
// The renderer's filter interface (no reference added).
IBaseFilter* MovieRendererFilter(D_CMovieRender* renderer);
MovieRenderFrame* MovieRendererFrame(D_CMovieRender* renderer);
void LockMovieRendererFrame(D_CMovieRender* renderer);
void UnlockMovieRendererFrame(D_CMovieRender* renderer);

// Where the picture on show stands in the movie, in 100-nanosecond media time.
struct MoviePresentedPosition {
  int64_t Start;        // the picture's own time
  int64_t End;          // where the next picture is due; Start when the source gave no end
  int32_t StreamEnded;  // 1: the stream's last picture was presented
};
// Under the frame lock, so the position belongs to the frame in the buffers.
MoviePresentedPosition MovieRendererPosition(D_CMovieRender* renderer);
// After a seek: the position the picture is moved to, until the first picture from there shows.
void SetMovieRendererPosition(D_CMovieRender* renderer, int64_t position);

}  // namespace VaDed
