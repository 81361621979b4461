// The platform image reader: whatever the Windows Imaging Component decodes and the library's own
// readers do not, read from memory images only. The imaging factory lives from the base-image
// module's start to its end.
#include <initguid.h>
#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "VdImageClaims.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"
#include "VdWinAPI.h"
#include "VdComRelease.h"

namespace VaDed {

using namespace ImageRead;

namespace {

// Stays null until CreateWicFactory succeeds, and ReadWicImage refuses every stream while it is
// null.
IWICImagingFactory* WicImagingFactory = nullptr;

constexpr const char* kWicSource = "DuDuruRuvevOzi";

// The frame formats copied as they are, with the format each becomes.
enum class WicLayout { Argb8, Abgr8, Xrgb8, Xbgr8, Rgb8, Bgr8, Convert };

// Formats missing from the table, such as paletted or grey frames, give Convert and are turned
// into 32-bit BGRA by ReadWicImage.
WicLayout WicLayoutOf(const WICPixelFormatGUID& format) {
  struct Row {
    const GUID* guid;
    WicLayout layout;
  };
  // WIC names the channels in memory order, while the layouts here name them from the highest byte
  // of a little-endian value. Bytes B, G, R, A read as 0xAARRGGBB, so BGRA pairs with Argb8.
  const Row rows[] = {
      {&GUID_WICPixelFormat32bppBGRA, WicLayout::Argb8}, {&GUID_WICPixelFormat32bppRGBA, WicLayout::Abgr8},
      {&GUID_WICPixelFormat32bppBGR, WicLayout::Xrgb8},  {&GUID_WICPixelFormat32bppRGB, WicLayout::Xbgr8},
      {&GUID_WICPixelFormat24bppBGR, WicLayout::Rgb8},   {&GUID_WICPixelFormat24bppRGB, WicLayout::Bgr8},
  };
  for (const Row& row : rows)
    if (IsEqualGUID(format, *row.guid)) return row.layout;
  return WicLayout::Convert;
}

// Convert shares the default with Argb8 because converted frames are delivered as 32-bit BGRA.
// Xbgr8 is spelled out with masks: red in the lowest byte, blue in the third, no alpha.
void SetFormat(WicLayout layout, ColorFormat* f) {
  switch (layout) {
    case WicLayout::Abgr8: ColorFormat_SetAbgr8(f); break;
    case WicLayout::Xrgb8: ColorFormat_SetXrgb8(f); break;
    case WicLayout::Xbgr8: ColorFormat_Setup(f, 32, 0xFFu, 0xFF00u, 0xFF0000u, 0, 0, 0, 0); break;
    case WicLayout::Rgb8: ColorFormat_SetRgb8(f); break;
    case WicLayout::Bgr8: ColorFormat_SetBgr8(f); break;
    default: ColorFormat_SetArgb8(f); break;
  }
}

}  // namespace

// Returns 0 even without a factory, so a system where it cannot be created still starts up and
// ReadWicImage then declines. A second call keeps the existing factory.
int CreateWicFactory() {
  EnsureWinApiBound();
  if (!WicImagingFactory && WinApi.CoCreateInstanceFunc) {
    void* factory = nullptr;
    if (SUCCEEDED(WinApi.CoCreateInstanceFunc(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                              __uuidof(IWICImagingFactory), &factory)))
      WicImagingFactory = static_cast<IWICImagingFactory*>(factory);
  }
  PlatformReadersEnabled = 1;
  return 0;
}

int ReleaseWicFactory() {
  ReleaseCom(WicImagingFactory);
  return 0;
}

// Decodes the first frame of a memory stream into a new pixel block. The loop body runs once: each
// failing step breaks out to the shared clean-up, and result becomes 0 after the pixels have been
// copied.
int ReadWicImage(StreamSource* stream, BASEIMAGE* image, int /*headerOnly*/) {
  if (!WicImagingFactory || !IsMemoryStream(stream) || !PlatformClaimsFit(stream)) return -1;
  const auto* mem = static_cast<const MemStream*>(stream->data);
  IWICStream* wicStream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  int result = -1;
  do {
    if (FAILED(WicImagingFactory->CreateStream(&wicStream))) break;
    // The WIC stream reads the caller's memory in place, so that memory must stay valid until the
    // stream is released below.
    if (FAILED(wicStream->InitializeFromMemory(const_cast<BYTE*>(mem->data), mem->size))) break;
    if (FAILED(WicImagingFactory->CreateDecoderFromStream(wicStream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                          &decoder)))
      break;
    if (FAILED(decoder->GetFrame(0, &frame))) break;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height))) break;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    WICPixelFormatGUID format;
    if (FAILED(frame->GetPixelFormat(&format))) break;
    const WicLayout layout = WicLayoutOf(format);
    SetFormat(layout, &image->colorFormat);
    // An empty frame has no pixels to give, and a block of 2 GiB or more does not fit the image's
    // 32-bit pitch and size.
    if (width == 0 || height == 0) break;
    // Rows are packed without padding, unlike DIB rows: five 24-bit pixels give a pitch of 15, not
    // 16.
    const int64_t pitch = int64_t{image->colorFormat.bytesPerPixel} * width;
    const int64_t size = CheckedProduct(pitch, height);
    if (!BytesFit(size)) break;
    image->pitch = static_cast<int>(pitch);
    image->mipmapCount = 0;
    image->faceCount = 0;
    image->pixels = TrackedAlloc(static_cast<size_t>(size), kWicSource, __LINE__);
    if (!image->pixels) break;
    IWICBitmapSource* source = frame;
    if (layout == WicLayout::Convert) {
      BOOL can = FALSE;
      if (FAILED(WicImagingFactory->CreateFormatConverter(&converter))) break;
      // The call can succeed and still answer no, so both its result and the flag are tested.
      if (FAILED(converter->CanConvert(format, GUID_WICPixelFormat32bppBGRA, &can)) || !can) break;
      if (FAILED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeErrorDiffusion, nullptr,
                                       0.0, WICBitmapPaletteTypeMedianCut)))
        break;
      source = converter;
    }
    if (FAILED(source->CopyPixels(nullptr, static_cast<UINT>(pitch), static_cast<UINT>(size),
                                  static_cast<BYTE*>(image->pixels))))
      break;
    result = 0;
  } while (false);
  // Width, height, format and even the pixel block may be set by the time a step fails, so every
  // failure inside the loop passes through here.
  if (result != 0) Fail(image);
  // Released in the reverse order of creation. Objects whose step was not reached are still null.
  ReleaseCom(converter);
  ReleaseCom(frame);
  ReleaseCom(decoder);
  ReleaseCom(wicStream);
  return result;
}

}  // namespace VaDed
