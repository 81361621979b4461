// The shown Theora picture in the forms the graph front end asks for: an X8R8G8B8 image converted
// on the processor, or a Y and a U/V plane graph that a shader converts. This system makes no YUV
// surface, so the surface form never becomes ready.
#include <cstring>

#include "VdGraphics.h"
#include "VdSystem.h"
#include "VdTheora.h"

namespace VaDed {

namespace {

constexpr char kTheoraFrameSource[] = "VdTheoraFrame.cpp";

// The sums carry 14 fractional bits, which the shift drops. Entry 512 of the table stands for
// zero, so a sum of -3 after the shift reads entry 509 and an overshoot past 255 is looked up
// instead of branching.
inline uint8_t Clamp(int32_t value) { return ClampTable[(value >> 14) + 512]; }

// Writes the bytes in the order blue, green, red, filler, which is how an X8R8G8B8 pixel lies in
// little-endian memory.
inline void PutTheoraPixel(uint8_t* out, int32_t luma, int32_t red, int32_t green, int32_t blue) {
  out[0] = Clamp(luma + blue);
  out[1] = Clamp(luma + green);
  out[2] = Clamp(luma + red);
  out[3] = 255;
}

// The cast cuts the fraction off before the range test, so 254.9 gives 254 and -0.5 gives 0.
inline uint8_t ClampFloat(float value) {
  const int v = static_cast<int>(value);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

// The uv plane holds interleaved pairs, u first. The caller supplies dest with its pixels and
// pitch already set and room for yWidth by yHeight pixels of four bytes; its size is not checked
// here.
int ConvertYuvPlanesToXrgb(const uint8_t* y, int yWidth, int yHeight, int yPitch, const uint8_t* uv, int uvWidth,
                           int uvHeight, int uvPitch, BASEIMAGE* dest) {
  auto* pixels = static_cast<uint8_t*>(dest->pixels);
  // Exact halves, such as 640x480 over 320x240, let one chroma pair serve a whole 2x2 block. An
  // odd picture, such as 641x481 over 321x241, fails the test because 642 is not 641; the block
  // loop would write past its right and bottom edges, so the per-pixel loop takes it.
  if (yWidth == uvWidth * 2 && yHeight == uvHeight * 2) {
    for (int cy = 0; cy < uvHeight; ++cy) {
      const uint8_t* chroma = uv + static_cast<ptrdiff_t>(cy) * uvPitch;
      const uint8_t* y0 = y + static_cast<ptrdiff_t>(cy) * 2 * yPitch;
      const uint8_t* y1 = y0 + yPitch;
      uint8_t* out0 = pixels + static_cast<ptrdiff_t>(cy) * 2 * dest->pitch;
      uint8_t* out1 = out0 + dest->pitch;
      for (int cx = 0; cx < uvWidth; ++cx) {
        const int u = chroma[cx * 2];
        const int v = chroma[cx * 2 + 1];
        // The chroma terms are looked up once per block and shared by its four pixels; green needs
        // a part from both u and v.
        const int32_t red = YuvToRgbTables[0][v];
        const int32_t green = YuvToRgbTables[1][u] + YuvToRgbTables[2][v];
        const int32_t blue = YuvToRgbTables[3][u];
        PutTheoraPixel(out0 + cx * 8, YuvToRgbTables[4][y0[cx * 2]], red, green, blue);
        PutTheoraPixel(out0 + cx * 8 + 4, YuvToRgbTables[4][y0[cx * 2 + 1]], red, green, blue);
        PutTheoraPixel(out1 + cx * 8, YuvToRgbTables[4][y1[cx * 2]], red, green, blue);
        PutTheoraPixel(out1 + cx * 8 + 4, YuvToRgbTables[4][y1[cx * 2 + 1]], red, green, blue);
      }
    }
    return 0;
  }
  for (int py = 0; py < yHeight; ++py) {
    const uint8_t* luma = y + static_cast<ptrdiff_t>(py) * yPitch;
    const uint8_t* chroma = uv + static_cast<ptrdiff_t>(py / 2) * uvPitch;
    uint8_t* out = pixels + static_cast<ptrdiff_t>(py) * dest->pitch;
    for (int px = 0; px < yWidth; ++px, out += 4) {
      // Halving and doubling px rounds it down to the start of its pair: pixels 4 and 5 both read
      // u at offset 4 and v at offset 5.
      const float u = static_cast<float>(chroma[(px / 2) * 2] - 128);
      const float v = static_cast<float>(chroma[(px / 2) * 2 + 1] - 128);
      // Luma 16 is black and becomes 0; luma 235 becomes 219 * 1.164, about 254.9, which is stored
      // as 254.
      const float yf = static_cast<float>(luma[px] - 16) * 1.164f;
      out[0] = ClampFloat(yf + 2.018f * u);
      out[1] = ClampFloat(yf - 0.391f * u - 0.813f * v);
      out[2] = ClampFloat(yf + 1.596f * v);
      out[3] = 255;
    }
  }
  return 0;
}

// On failure the field keeps its old value, so a field of -1 still reads as "no graph" and a later
// PrepareTheoraFrame can try again.
int MakeMoviePlaneGraph(int* field, int width, int height, int channels, int onWorker) {
  GraphCreateParams params;
  Gfx_FillCreateParamsFromDefaults(&params);
  Gfx_InitGraphCreateParams(&params, 32, 0, 0);
  // These two settings follow both filling calls, so the defaults cannot replace them.
  params.channelCount = channels;
  params.channelBits = 8;
  const int graph = Gfx_MakeGraphAsync(&params, width, height, 0, 0, 0, 0, Gfx_WorkerAsyncData(onWorker));
  if (graph < 0) return -1;
  *field = graph;
  SetHandleLostFlag(graph, field);
  return 0;
}

// Wraps the plane in a temporary image header that borrows the caller's memory without copying it.
// The channel count must match the one the graph was made with: 1 for Y, 2 for U/V.
int TransferMoviePlane(int graph, const uint8_t* plane, int width, int height, int pitch, int channels,
                       int onWorker) {
  BASEIMAGE image{};
  ColorFormat_Setup(&image.colorFormat, 0, 0, 0, 0, 0, channels, 8, 0);
  image.width = width;
  image.height = height;
  image.pitch = pitch;
  image.pixels = const_cast<uint8_t*>(plane);
  const PixelRect whole{0, 0, width, height};
  return Gfx_BuildGraphFromImage(&whole, 0, 0, graph, &image, nullptr, 0, 0, 1, Gfx_WorkerAsyncData(onWorker));
}

// Makes the requested forms that the current frame still lacks; the ready flags keep a form from
// being converted twice. Returns 0 when nothing is due or no frame can be had, and 1 once a frame
// was found, even if a requested form was then skipped. It can block while it waits for the
// decoder.
int PrepareTheoraFrame(TheoraDecoder* d, int wantImage, int wantPlanes, int wantSurface, int onWorker) {
  const bool surfaceDue = wantSurface && !d->SurfaceReady && d->SurfaceExists;
  const bool planesDue = wantPlanes && !d->PlanesReady && d->NoPlaneGraphs != 1;
  const bool imageDue = wantImage && !d->ImageReady;
  if (!surfaceDue && !planesDue && !imageDue) return 0;
  TheoraStockFrame* frame = nullptr;
  for (;;) {
    // The lock is released on each path before sleeping or returning, so the thread that fills the
    // stock can take it between tries.
    EnterLock(&d->Lock, kTheoraFrameSource, __LINE__);
    const int state = d->ThreadState;
    if (state == 2) {
      LeaveLock(&d->Lock);
      SleepMs(1);
      continue;
    }
    if (state == 3) {
      LeaveLock(&d->Lock);
      return 0;
    }
    // A slot counts when it is valid and holds the packet now shown. The pointer is used after the
    // lock is released, so the slot must keep its planes until the conversions below are done.
    for (int i = 0; i < d->StockSize && !frame; ++i)
      if (d->Stock[i].Valid && d->Stock[i].Packet == d->CurrentPacket) frame = &d->Stock[i];
    // Read under the same lock as the search, so both describe one moment. The frame is tested
    // first, which lets the last picture be used after the data has ended.
    const int ended = d->EndOfData;
    LeaveLock(&d->Lock);
    if (frame) break;
    if (ended) return 0;
    SleepMs(0);
  }
  if (surfaceDue) WriteTheoraSurface(d, frame, onWorker);
  // Below 200 the step is skipped and PlanesReady stays clear, so the next request comes here
  // again.
  if (planesDue && Gfx_QueryShaderModel() > 199) {
    // The plane graphs are made on first need, sized from the frame at hand, and later frames are
    // transferred into the same ones.
    if (d->YPlaneGraph == -1) MakeMoviePlaneGraph(&d->YPlaneGraph, frame->YWidth, frame->YHeight, 1, onWorker);
    if (d->UVPlaneGraph == -1) MakeMoviePlaneGraph(&d->UVPlaneGraph, frame->UVWidth, frame->UVHeight, 2, onWorker);
    TransferMoviePlane(d->YPlaneGraph, frame->Y, frame->YWidth, frame->YHeight, frame->YPitch, 1, onWorker);
    TransferMoviePlane(d->UVPlaneGraph, frame->UV, frame->UVWidth, frame->UVHeight, frame->UVPitch, 2, onWorker);
    d->PlanesReady = 1;
  }
  if (imageDue) {
    ConvertYuvPlanesToXrgb(frame->Y, frame->YWidth, frame->YHeight, frame->YPitch, frame->UV, frame->UVWidth,
                           frame->UVHeight, frame->UVPitch, &d->FrameImage);
    d->ImageReady = 1;
  }
  return 1;
}

// Converts on demand, so it can wait as PrepareTheoraFrame does. If no frame is found, the
// returned image still holds its earlier pixels.
BASEIMAGE* GetTheoraFrameImage(TheoraDecoder* d) {
  if (!d->ImageReady) PrepareTheoraFrame(d, 1, 0, 0, 0);
  return &d->FrameImage;
}

// Unlike the image getter, these two start no conversion; PrepareTheoraFrame must have been called
// with wantPlanes first.
int GetTheoraYPlaneGraph(TheoraDecoder* d) { return d->YPlaneGraph; }
int GetTheoraUVPlaneGraph(TheoraDecoder* d) { return d->UVPlaneGraph; }

// Neither back end makes a YUV surface, so there is never one to hand out.
void* GetTheoraFrameSurface(TheoraDecoder* d) { return d->SurfaceExists ? d->Surface : nullptr; }

// WriteTheoraSurface accepts a surface only while this flag is clear, so setting it sends the next
// write through CreateTheoraSurface.
int MarkTheoraSurfaceLost(TheoraDecoder* d) {
  d->SurfaceLost = 1;
  return 0;
}

// Leaves SurfaceExists at 0, which also keeps PrepareTheoraFrame from treating a surface as due.
int CreateTheoraSurface(TheoraDecoder* d, int) {
  ReleaseTheoraSurface(d);
  d->SurfaceFormat = 0;
  d->SurfaceExists = 0;
  return 0;
}

int ReleaseTheoraSurface(TheoraDecoder* d) {
  d->SurfaceLost = 0;
  d->Surface = nullptr;
  return 0;
}

// With no surface made, every try finds it missing and nothing is written.
int WriteTheoraSurface(TheoraDecoder* d, TheoraStockFrame*, int onWorker) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (d->Surface && !d->SurfaceLost) return 0;
    CreateTheoraSurface(d, onWorker);
  }
  return -1;
}

}  // namespace VaDed
