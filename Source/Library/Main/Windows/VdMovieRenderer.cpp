// The movie renderer filter: RGB frames are copied top-down into the frame buffer, YUV frames
// converted to X8R8G8B8 and, when the device can run the YUV graph filter, split into planes.
#include <cstdint>
#include <cstring>
#include <new>

#include "VdGraphics.h"
#include "VdMovieRendererFilter.h"
#include "VdYuvFrame.h"

namespace VaDed {

const CLSID CLSID_D_MovieRender = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

namespace {

const GUID kSubtypeNv11 = {0x3131564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct RendererFormatRow {
  const GUID* subtype;
  MovieRenderFormat code;
  int (*toXrgb)(const void*, int, int, BASEIMAGE*);
  int (*toPlanes)(const void*, int, int, void*, void*);
};

// In the order the subtypes are compared.
const RendererFormatRow kFormats[] = {
    {&MEDIASUBTYPE_RGB8, MovieRenderFormat_Rgb8, nullptr, nullptr},
    {&MEDIASUBTYPE_RGB555, MovieRenderFormat_Rgb555, nullptr, nullptr},
    {&MEDIASUBTYPE_RGB565, MovieRenderFormat_Rgb565, nullptr, nullptr},
    {&kSubtypeNv11, MovieRenderFormat_Nv11, Yuv_Nv11ToXrgb, Yuv_Nv11ToPlanes},
    {&MEDIASUBTYPE_YVYU, MovieRenderFormat_Yvyu, Yuv_YvyuToXrgb, Yuv_YvyuToPlanes},
    {&MEDIASUBTYPE_UYVY, MovieRenderFormat_Uyvy, Yuv_UyvyToXrgb, Yuv_UyvyToPlanes},
    {&MEDIASUBTYPE_YUY2, MovieRenderFormat_Yuy2, Yuv_Yuy2ToXrgb, Yuv_Yuy2ToPlanes},
    {&MEDIASUBTYPE_NV12, MovieRenderFormat_Nv12, Yuv_Nv12ToXrgb, Yuv_Nv12ToPlanes},
    {&MEDIASUBTYPE_YV12, MovieRenderFormat_Yv12, Yuv_Yv12ToXrgb, Yuv_Yv12ToPlanes},
    {&MEDIASUBTYPE_RGB32, MovieRenderFormat_Rgb32, nullptr, nullptr},
    {&MEDIASUBTYPE_RGB24, MovieRenderFormat_Rgb24, nullptr, nullptr},
};

const RendererFormatRow* FormatRowOf(int32_t code) {
  for (const RendererFormatRow& row : kFormats)
    if (row.code == code) return &row;
  return nullptr;
}

bool IsYuv(int32_t code) { return code >= MovieRenderFormat_Yv12 && code <= MovieRenderFormat_Nv11; }


void ReleaseFrameImage(BASEIMAGE*& image) {
  if (!image) return;
  BaseImage_Release(image);
  delete image;
  image = nullptr;
}

}  // namespace

D_CMovieRender::D_CMovieRender(IUnknown* outer, HRESULT* result)
    : D_CBaseVideoRenderer(CLSID_D_MovieRender, nullptr, outer, result), MovieRenderFrame{} {
  if (result) *result = S_OK;
}

// The buffers go with the renderer only: the movie reads them until it destroys the renderer.
D_CMovieRender::~D_CMovieRender() {
  FreeBuffers();
  ReleaseFrameImage(ConvertImage);
}

// Every table's release goes to the filter's one count. The buffers stay until the last reference
// goes: between frames the movie shows the frame buffer it was lent, and the graph takes and gives
// back references while it runs, so freeing them here would leave the movie drawing freed memory.
STDMETHODIMP_(ULONG) D_CMovieRender::Release() { return D_CBaseVideoRenderer::Release(); }

void D_CMovieRender::FreeBuffers() {
  delete[] FrameBuffer;
  FrameBuffer = nullptr;
  delete[] PlaneBuffer;
  PlaneBuffer = nullptr;
  UVPlane = nullptr;
}

HRESULT D_CMovieRender::CheckMediaType(const D_CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  if (type->majortype != MEDIATYPE_Video) return E_FAIL;
  for (const RendererFormatRow& row : kFormats) {
    if (type->subtype == *row.subtype) {
      FormatCode = row.code;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT D_CMovieRender::SetMediaType(const D_CMediaType* type) {
  if (!type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  const BITMAPINFOHEADER& bmi = info->bmiHeader;
  // An empty or negative width has no rows to copy; a frame whose pitch or size cannot be held
  // in the pitch field and the address space would be counted wrongly and overrun.
  if (bmi.biWidth <= 0 || bmi.biHeight == 0) return E_INVALIDARG;
  const int64_t height = bmi.biHeight < 0 ? -int64_t{bmi.biHeight} : int64_t{bmi.biHeight};
  if (int64_t{bmi.biWidth} * 4 > INT32_MAX || int64_t{bmi.biWidth} * 4 * height > PTRDIFF_MAX / 2) return E_INVALIDARG;
  D_CAutoLock r(&m_RendererLock);
  FrameWidth = bmi.biWidth;
  FlipRows = bmi.biHeight > 0;
  FrameHeight = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
  ReleaseFrameImage(ConvertImage);
  const int32_t w = FrameWidth, h = FrameHeight;
  switch (FormatCode) {
    case MovieRenderFormat_Rgb24: FramePitch = (w * 3 + 3) & ~3; break;
    case MovieRenderFormat_Rgb32: FramePitch = w * 4; break;
    case MovieRenderFormat_Rgb565:
    case MovieRenderFormat_Rgb555: FramePitch = (w * 2 + 3) & ~3; break;
    case MovieRenderFormat_Rgb8: {
      FramePitch = (w + 3) & ~3;
      // The colour table follows the bitmap header: as many entries as the format block holds,
      // never reading past its end.
      const size_t held = type->cbFormat - sizeof(VIDEOINFOHEADER);
      const size_t bytes = held < sizeof(Palette) ? held - held % 4 : sizeof(Palette);
      std::memcpy(Palette, type->pbFormat + sizeof(VIDEOINFOHEADER), bytes);
      break;
    }
    default: {
      FramePitch = w * 4;
      FlipRows = 0;
      Convert = 1;
      // Once off, the planes stay off for this renderer.
      if (Gfx_QueryShaderModel() < 200) PlanesOff = 1;
      YWidth = w;
      YHeight = h;
      YPitch = w;
      // The U/V rows are as long as the plane converters write them: for an odd width a pitch of
      // whole pairs only would be overrun by a byte or more per row.
      if (FormatCode == MovieRenderFormat_Yv12 || FormatCode == MovieRenderFormat_Nv12) {
        UVWidth = w / 2;
        UVHeight = h / 2;
        UVPitch = w;
      } else if (FormatCode == MovieRenderFormat_Nv11) {
        UVWidth = w / 4;
        UVHeight = h;
        UVPitch = w / 2;
      } else {
        UVWidth = w / 2;
        UVHeight = h;
        UVPitch = w;
      }
      break;
    }
  }
  FreeBuffers();
  MediaTypeSet = 1;
  PrepareBuffers();
  NewFrame = 0;
  return S_OK;
}

void D_CMovieRender::PrepareBuffers() {
  if (!MediaTypeSet) return;
  if (Convert && !ConvertImage) {
    ConvertImage = new (std::nothrow) BASEIMAGE{};
    if (ConvertImage && BaseImage_CreateXrgb8(FrameWidth, FrameHeight, ConvertImage) < 0) {
      delete ConvertImage;
      ConvertImage = nullptr;
    }
  }
  if (!FrameBuffer) FrameBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(FramePitch) * FrameHeight];
  if (!PlaneBuffer && !PlanesOff && IsYuv(FormatCode)) {
    const size_t y = static_cast<size_t>(YPitch) * YHeight;
    PlaneBuffer = new (std::nothrow) uint8_t[y + static_cast<size_t>(UVPitch) * UVHeight];
    UVPlane = PlaneBuffer ? PlaneBuffer + y : nullptr;
  }
}

int64_t D_CMovieRender::FrameBytes() const {
  const int64_t w = FrameWidth, h = FrameHeight;
  switch (FormatCode) {
    // What the converters read: NV12 chroma rows are as long as the luma rows, NV11 has a half
    // row of chroma for every row.
    case MovieRenderFormat_Yv12: return w * h + (w / 2) * (h / 2) * 2;
    case MovieRenderFormat_Nv12: return w * h + w * (h / 2);
    case MovieRenderFormat_Nv11: return w * h + (w / 2) * h;
    case MovieRenderFormat_Yuy2:
    case MovieRenderFormat_Uyvy:
    case MovieRenderFormat_Yvyu: return w * 2 * h;
    default: return static_cast<int64_t>(FramePitch) * h;
  }
}

HRESULT D_CMovieRender::DoRenderSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  PrepareBuffers();
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  // A sample shorter than the frame it stands for would be read past its end: it is dropped.
  if (sample->GetActualDataLength() < FrameBytes()) return S_OK;
  const RendererFormatRow* row = FormatRowOf(FormatCode);
  if (FrameBuffer && (!PlaneBuffer || AlwaysRgb || !FirstFrameConverted)) {
    const uint8_t* source = data;
    int32_t sourcePitch = FramePitch;
    bool ready = true;
    if (Convert) {
      ready = ConvertImage && ConvertImage->pixels && row && row->toXrgb;
      if (ready) {
        row->toXrgb(data, FrameWidth, FrameHeight, ConvertImage);
        source = static_cast<const uint8_t*>(ConvertImage->pixels);
        sourcePitch = ConvertImage->pitch;
      }
    }
    if (ready) {
      FirstFrameConverted = 1;
      if (FlipRows) {
        for (int32_t y = 0; y < FrameHeight; ++y)
          std::memcpy(FrameBuffer + static_cast<size_t>(FrameHeight - 1 - y) * FramePitch,
                      source + static_cast<size_t>(y) * sourcePitch, static_cast<size_t>(FramePitch));
      } else if (sourcePitch == FramePitch) {
        std::memcpy(FrameBuffer, source, static_cast<size_t>(FramePitch) * FrameHeight);
      } else {
        for (int32_t y = 0; y < FrameHeight; ++y)
          std::memcpy(FrameBuffer + static_cast<size_t>(y) * FramePitch, source + static_cast<size_t>(y) * sourcePitch,
                      static_cast<size_t>(FramePitch));
      }
      NewFrame = 1;
    }
  }
  if (PlaneBuffer && row && row->toPlanes) {
    row->toPlanes(data, YWidth, YHeight, PlaneBuffer, UVPlane);
    NewFrame = 1;
  }
  return S_OK;
}

D_CMovieRender* CreateMovieRenderer(IUnknown* outer, HRESULT* result) {
  HRESULT hr = S_OK;
  auto* renderer = new (std::nothrow) D_CMovieRender(outer, &hr);
  if (result) *result = renderer ? S_OK : E_OUTOFMEMORY;
  return renderer;
}

IBaseFilter* MovieRendererFilter(D_CMovieRender* renderer) { return static_cast<IBaseFilter*>(renderer); }
MovieRenderFrame* MovieRendererFrame(D_CMovieRender* renderer) { return renderer; }
void LockMovieRendererFrame(D_CMovieRender* renderer) { EnterCriticalSection(&renderer->m_RendererLock); }
void UnlockMovieRendererFrame(D_CMovieRender* renderer) { LeaveCriticalSection(&renderer->m_RendererLock); }

MoviePresentedPosition MovieRendererPosition(D_CMovieRender* renderer) {
  return {renderer->m_tPresentedStart, renderer->m_tPresentedEnd, renderer->StreamEnded() ? 1 : 0};
}
void SetMovieRendererPosition(D_CMovieRender* renderer, int64_t position) { renderer->SetPresentedPosition(position); }

}  // namespace VaDed
