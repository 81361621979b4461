// The movie renderer filter fed with samples of its own allocator: format codes, row order,
// conversion, planes, and the samples it must not read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VdMovieRendererFilter.h"
#include "VdYuvFrame.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct Renderer {
  Renderer() : r(CreateMovieRenderer(nullptr, nullptr)) { MovieRendererFilter(r)->AddRef(); }
  ~Renderer() {
    if (allocator) {
      allocator->Decommit();
      allocator->Release();
    }
    MovieRendererFilter(r)->Release();
  }
  // A video type of the subtype with a bitmap header of the given size and optional colour table.
  static D_CMediaType Type(const GUID& subtype, int width, int height, bool table = false, int entries = 256) {
    D_CMediaType t;
    t.majortype = MEDIATYPE_Video;
    t.subtype = subtype;
    t.formattype = FORMAT_VideoInfo;
    t.cbFormat = sizeof(VIDEOINFOHEADER) + (table ? entries * 4 : 0);
    t.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(t.cbFormat));
    std::memset(t.pbFormat, 0, t.cbFormat);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    if (table)
      for (int i = 0; i < entries; ++i) {
        const uint32_t entry = 0x00010203u * static_cast<uint32_t>(i);
        std::memcpy(t.pbFormat + sizeof(VIDEOINFOHEADER) + i * 4, &entry, 4);
      }
    return t;
  }
  HRESULT Connect(const D_CMediaType& t) {
    const HRESULT hr = r->CheckMediaType(&t);
    return hr == S_OK ? r->SetMediaType(&t) : hr;
  }
  HRESULT Render(const std::vector<uint8_t>& bytes, LONG claimed = -1) {
    if (!allocator) {
      allocator = new D_CMemAllocator();
      allocator->AddRef();
      ALLOCATOR_PROPERTIES want{1, 1 << 21, 1, 0}, got{};
      allocator->SetProperties(&want, &got);
      allocator->Commit();
    }
    IMediaSample* sample = nullptr;
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    std::memcpy(p, bytes.data(), bytes.size());
    sample->SetActualDataLength(claimed >= 0 ? claimed : static_cast<LONG>(bytes.size()));
    const HRESULT hr = r->DoRenderSample(sample);
    sample->Release();
    return hr;
  }
  D_CMovieRender* r;
  D_CMemAllocator* allocator = nullptr;
};

TEST(MovieRenderer, MediaTypesGiveTheirFormatCodes) {
  const GUID nv11 = {0x3131564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  struct Case {
    const GUID* subtype;
    HRESULT result;
    int code;
  } cases[] = {
      {&MEDIASUBTYPE_RGB24, S_OK, 0}, {&MEDIASUBTYPE_RGB32, S_OK, 1}, {&MEDIASUBTYPE_YV12, S_OK, 2},
      {&MEDIASUBTYPE_NV12, S_OK, 3},  {&MEDIASUBTYPE_YUY2, S_OK, 4},  {&MEDIASUBTYPE_UYVY, S_OK, 5},
      {&MEDIASUBTYPE_YVYU, S_OK, 6},  {&nv11, S_OK, 7},               {&MEDIASUBTYPE_RGB565, S_OK, 8},
      {&MEDIASUBTYPE_RGB555, S_OK, 9}, {&MEDIASUBTYPE_RGB8, S_OK, 10}, {&MEDIASUBTYPE_MJPG, E_FAIL, -1},
  };
  Renderer r;
  for (const Case& c : cases) {
    r.r->FormatCode = -1;
    const D_CMediaType type = Renderer::Type(*c.subtype, 4, 4);
    EXPECT_EQ(r.r->CheckMediaType(&type), c.result) << c.code;
    EXPECT_EQ(r.r->FormatCode, c.code);
  }
  D_CMediaType audio = Renderer::Type(MEDIASUBTYPE_RGB32, 4, 4);
  audio.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(r.r->CheckMediaType(&audio), E_FAIL);
  D_CMediaType wave = Renderer::Type(MEDIASUBTYPE_RGB32, 4, 4);
  wave.formattype = FORMAT_WaveFormatEx;
  EXPECT_EQ(r.r->CheckMediaType(&wave), E_INVALIDARG);
  EXPECT_EQ(r.r->CheckMediaType(nullptr), E_POINTER);
}

TEST(MovieRenderer, RgbRowsEndUpTopDown) {
  struct Case {
    const GUID* subtype;
    int height, pitch;
    bool flipped;
  } cases[] = {
      {&MEDIASUBTYPE_RGB32, 3, 12, true},   // positive height: bottom-up rows
      {&MEDIASUBTYPE_RGB32, -3, 12, false}, // negative height: already top-down
      {&MEDIASUBTYPE_RGB24, 3, 12, true},   // 3 x 3 bytes padded to 12
      {&MEDIASUBTYPE_RGB565, 3, 8, true},
  };
  for (const Case& c : cases) {
    Renderer r;
    ASSERT_EQ(r.Connect(Renderer::Type(*c.subtype, 3, c.height)), S_OK);
    EXPECT_EQ(r.r->FramePitch, c.pitch);
    EXPECT_EQ(r.r->FrameHeight, 3);
    std::vector<uint8_t> frame(static_cast<size_t>(c.pitch) * 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / c.pitch * 10 + i % c.pitch);
    ASSERT_EQ(r.Render(frame), S_OK);
    ASSERT_EQ(r.r->NewFrame, 1);
    for (int row = 0; row < 3; ++row) {
      const int from = c.flipped ? 2 - row : row;
      EXPECT_EQ(0, std::memcmp(r.r->FrameBuffer + row * c.pitch, frame.data() + from * c.pitch, c.pitch)) << row;
    }
  }
}

TEST(MovieRenderer, YuvFramesAreConvertedAndSplitIntoPlanes) {
  Renderer r;
  ASSERT_EQ(r.Connect(Renderer::Type(MEDIASUBTYPE_YUY2, 4, 2)), S_OK);
  EXPECT_EQ(r.r->Convert, 1);
  EXPECT_EQ(r.r->FlipRows, 0);  // YUV is never flipped, whatever the height's sign
  EXPECT_EQ(r.r->FramePitch, 16);
  EXPECT_EQ(r.r->UVWidth, 2);
  EXPECT_EQ(r.r->UVPitch, 4);
  // Planes as a device of shader model 2.0 or higher gets them.
  r.r->PlanesOff = 0;
  r.r->PrepareBuffers();
  ASSERT_NE(r.r->PlaneBuffer, nullptr);
  // White then black: Y=235 with neutral chroma, then Y=16.
  const std::vector<uint8_t> white = {235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128};
  const std::vector<uint8_t> black = {16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128};
  // What the library's converter makes of each frame.
  auto converted = [](const std::vector<uint8_t>& frame) {
    BASEIMAGE image{};
    BaseImage_CreateXrgb8(4, 2, &image);
    Yuv_Yuy2ToXrgb(frame.data(), 4, 2, &image);
    std::vector<uint8_t> pixels(static_cast<const uint8_t*>(image.pixels),
                                static_cast<const uint8_t*>(image.pixels) + 32);
    BaseImage_Release(&image);
    return pixels;
  };
  auto frameBuffer = [](Renderer& x) { return std::vector<uint8_t>(x.r->FrameBuffer, x.r->FrameBuffer + 32); };
  ASSERT_NE(converted(white), converted(black));
  ASSERT_EQ(r.Render(white), S_OK);
  EXPECT_EQ(frameBuffer(r), converted(white));
  EXPECT_EQ(r.r->PlaneBuffer[0], 235);
  EXPECT_EQ(r.r->UVPlane[0], 128);
  r.r->NewFrame = 0;
  ASSERT_EQ(r.Render(black), S_OK);
  EXPECT_EQ(r.r->NewFrame, 1);
  EXPECT_EQ(r.r->PlaneBuffer[0], 16);
  EXPECT_EQ(frameBuffer(r), converted(white));  // only the first frame goes to the RGB buffer

  // Without planes every frame is converted.
  Renderer plain;
  ASSERT_EQ(plain.Connect(Renderer::Type(MEDIASUBTYPE_YUY2, 4, 2)), S_OK);
  plain.r->PlanesOff = 1;
  ASSERT_EQ(plain.Render(white), S_OK);
  ASSERT_EQ(plain.Render(black), S_OK);
  EXPECT_EQ(frameBuffer(plain), converted(black));
  EXPECT_EQ(plain.r->PlaneBuffer, nullptr);
}

// Odd frame sizes in every YUV layout: the plane converters stay inside the planes the renderer
// sizes, and the planes read at the renderer's pitches give the picture the RGB converter makes.
TEST(MovieRenderer, OddSizedYuvFramesFitTheirPlanes) {
  const GUID nv11 = {0x3131564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  enum Layout { Packed, Quarter, Quad };
  struct Case {
    const GUID* subtype;
    int (*toXrgb)(const void*, int, int, BASEIMAGE*);
    int (*toPlanes)(const void*, int, int, void*, void*);
    Layout layout;
    int width, height;
    size_t frameBytes;
  } cases[] = {
      {&MEDIASUBTYPE_YUY2, Yuv_Yuy2ToXrgb, Yuv_Yuy2ToPlanes, Packed, 5, 4, 40},
      {&MEDIASUBTYPE_UYVY, Yuv_UyvyToXrgb, Yuv_UyvyToPlanes, Packed, 7, 3, 42},
      {&MEDIASUBTYPE_YVYU, Yuv_YvyuToXrgb, Yuv_YvyuToPlanes, Packed, 5, 2, 20},
      {&MEDIASUBTYPE_YV12, Yuv_Yv12ToXrgb, Yuv_Yv12ToPlanes, Quarter, 5, 4, 20 + 2 * 2 * 2},
      {&MEDIASUBTYPE_YV12, Yuv_Yv12ToXrgb, Yuv_Yv12ToPlanes, Quarter, 7, 5, 35 + 3 * 2 * 2},
      {&MEDIASUBTYPE_NV12, Yuv_Nv12ToXrgb, Yuv_Nv12ToPlanes, Quarter, 5, 4, 20 + 5 * 2},
      {&MEDIASUBTYPE_NV12, Yuv_Nv12ToXrgb, Yuv_Nv12ToPlanes, Quarter, 7, 5, 35 + 7 * 2},
      {&nv11, Yuv_Nv11ToXrgb, Yuv_Nv11ToPlanes, Quad, 6, 4, 24 + 3 * 4},
      {&nv11, Yuv_Nv11ToXrgb, Yuv_Nv11ToPlanes, Quad, 7, 3, 21 + 3 * 3},
  };
  // The colour of one (Y, U, V) as the library converts it.
  auto colour = [](uint8_t y, uint8_t u, uint8_t v) {
    const uint8_t pair[4] = {y, u, y, v};
    BASEIMAGE one{};
    BaseImage_CreateXrgb8(2, 1, &one);
    Yuv_Yuy2ToXrgb(pair, 2, 1, &one);
    uint32_t c;
    std::memcpy(&c, one.pixels, 4);
    BaseImage_Release(&one);
    return c;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtype->Data1 << " " << c.width << "x" << c.height);
    Renderer r;
    ASSERT_EQ(r.Connect(Renderer::Type(*c.subtype, c.width, c.height)), S_OK);
    r.r->PlanesOff = 0;
    r.r->PrepareBuffers();
    ASSERT_NE(r.r->PlaneBuffer, nullptr);
    const size_t yBytes = static_cast<size_t>(r.r->YPitch) * r.r->YHeight;
    const size_t planeBytes = yBytes + static_cast<size_t>(r.r->UVPitch) * r.r->UVHeight;

    std::vector<uint8_t> frame(c.frameBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 37 + 11);
    // A sample one byte short of what the converters read is not read.
    EXPECT_EQ(r.Render(std::vector<uint8_t>(frame.begin(), frame.end() - 1)), S_OK);
    EXPECT_EQ(r.r->NewFrame, 0);

    std::vector<uint8_t> planes(planeBytes + 64, 0xEE);
    c.toPlanes(frame.data(), c.width, c.height, planes.data(), planes.data() + yBytes);
    for (size_t i = planeBytes; i < planes.size(); ++i) ASSERT_EQ(planes[i], 0xEE) << "written past the planes at " << i;

    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(c.width, c.height, &image), 0);
    c.toXrgb(frame.data(), c.width, c.height, &image);
    const int across = c.layout == Quad ? c.width / 4 * 4 : c.width / 2 * 2;
    const int down = c.layout == Quarter ? c.height / 2 * 2 : c.height;
    const uint8_t* uv = planes.data() + yBytes;
    for (int y = 0; y < down; ++y)
      for (int x = 0; x < across; ++x) {
        const int pair = c.layout == Quad ? x / 4 : x / 2;
        const int row = c.layout == Quarter ? y / 2 : y;
        const uint8_t* at = uv + static_cast<size_t>(row) * r.r->UVPitch + 2 * pair;
        uint32_t shown;
        std::memcpy(&shown, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * 4, 4);
        EXPECT_EQ(colour(planes[static_cast<size_t>(y) * r.r->YPitch + x], at[0], at[1]), shown) << x << "," << y;
      }
    BaseImage_Release(&image);

    // The renderer splits the whole sample into the same planes.
    ASSERT_EQ(r.Render(frame), S_OK);
    EXPECT_EQ(r.r->NewFrame, 1);
    for (int y = 0; y < down; ++y)
      EXPECT_EQ(0, std::memcmp(r.r->PlaneBuffer + y * r.r->YPitch, planes.data() + y * r.r->YPitch, across)) << y;
    for (int row = 0; row < r.r->UVHeight; ++row)
      EXPECT_EQ(0, std::memcmp(r.r->UVPlane + row * r.r->UVPitch, uv + row * r.r->UVPitch, 2 * r.r->UVWidth)) << row;
  }
}

TEST(MovieRenderer, ShortSamplesAreDroppedUnread) {
  struct Case {
    const GUID* subtype;
    int width, height;
    LONG needed;
  } cases[] = {
      {&MEDIASUBTYPE_RGB32, 4, 4, 64},
      {&MEDIASUBTYPE_YV12, 4, 4, 24},
      {&MEDIASUBTYPE_YUY2, 4, 4, 32},
  };
  for (const Case& c : cases) {
    Renderer r;
    ASSERT_EQ(r.Connect(Renderer::Type(*c.subtype, c.width, c.height)), S_OK);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.needed), 200);
    EXPECT_EQ(r.Render(bytes, c.needed - 1), S_OK);
    EXPECT_EQ(r.r->NewFrame, 0) << c.needed;
    EXPECT_EQ(r.r->FirstFrameConverted, 0);
    EXPECT_EQ(r.Render(bytes, c.needed), S_OK);
    EXPECT_EQ(r.r->NewFrame, 1) << c.needed;
  }
}

// A frame wider than any screen connects and is copied like any other; only a width with no
// pixels is refused.
TEST(MovieRenderer, WideFramesConnectAndAreCopied) {
  Renderer r;
  ASSERT_EQ(r.Connect(Renderer::Type(MEDIASUBTYPE_RGB32, 16385, -16)), S_OK);
  EXPECT_EQ(r.r->FramePitch, 16385 * 4);
  ASSERT_NE(r.r->FrameBuffer, nullptr);
  std::vector<uint8_t> frame(static_cast<size_t>(16385) * 4 * 16);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 4099);
  ASSERT_EQ(r.Render(frame), S_OK);
  EXPECT_EQ(r.r->NewFrame, 1);
  EXPECT_EQ(0, std::memcmp(r.r->FrameBuffer, frame.data(), frame.size()));
  Renderer empty;
  EXPECT_EQ(empty.Connect(Renderer::Type(MEDIASUBTYPE_RGB32, 0, 16)), E_INVALIDARG);
}

TEST(MovieRenderer, PaletteIsKeptAndBuffersOutliveInterfaceReleases) {
  Renderer r;
  ASSERT_EQ(r.Connect(Renderer::Type(MEDIASUBTYPE_RGB8, 5, 2, true)), S_OK);
  EXPECT_EQ(r.r->FramePitch, 8);
  EXPECT_EQ(r.r->Palette[2], 0x00020406u);
  EXPECT_EQ(r.r->Palette[255], 0x00010203u * 255);
  uint8_t* buffer = r.r->FrameBuffer;
  // A reference taken and given back through any interface leaves the frame where it was.
  IBaseFilter* filter = MovieRendererFilter(r.r);
  filter->AddRef();
  filter->Release();
  for (const IID* id : {&IID_IQualProp, &IID_IQualityControl, &IID_IAMovieSetup, &IID_IMediaSeeking}) {
    IUnknown* part = nullptr;
    ASSERT_EQ(filter->QueryInterface(*id, reinterpret_cast<void**>(&part)), S_OK);
    part->Release();
  }
  EXPECT_EQ(r.r->FrameBuffer, buffer);
  ASSERT_EQ(r.Render(std::vector<uint8_t>(16, 7)), S_OK);
  EXPECT_EQ(r.r->FrameBuffer[0], 7);
}

TEST(MovieRenderer, ShortColourTableKeepsTheEntriesItHolds) {
  Renderer r;
  ASSERT_EQ(r.Connect(Renderer::Type(MEDIASUBTYPE_RGB8, 4, 2, true, 16)), S_OK);
  EXPECT_EQ(r.r->Palette[1], 0x00010203u);
  EXPECT_EQ(r.r->Palette[15], 0x00010203u * 15);
  EXPECT_EQ(r.r->Palette[16], 0u);
  EXPECT_EQ(r.r->Palette[255], 0u);
}

}  // namespace

namespace VD_UNITY_ID {

// A running renderer with no clock renders each sample at once: what it presented is asked of it
// in media time, counted from the segment the samples belong to.
TEST(MovieRenderer, PresentedPositionCountsFromTheSegmentAcrossFlushes) {
  Renderer r;
  ASSERT_EQ(r.Connect(Renderer::Type(MEDIASUBTYPE_RGB32, 2, 2)), S_OK);
  IPin* pin = r.r->GetPin(0);
  ASSERT_NE(pin, nullptr);
  ASSERT_EQ(MovieRendererFilter(r.r)->Run(0), S_OK);
  const std::vector<uint8_t> frame(16, 9);
  auto present = [&](REFERENCE_TIME start, REFERENCE_TIME stop) {
    r.Render(frame);  // makes the allocator
    IMediaSample* sample = nullptr;
    r.allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    sample->SetActualDataLength(16);
    sample->SetTime(&start, stop >= 0 ? &stop : nullptr);
    r.r->Receive(sample);
    sample->Release();
    LockMovieRendererFrame(r.r);
    const MoviePresentedPosition p = MovieRendererPosition(r.r);
    UnlockMovieRendererFrame(r.r);
    return p;
  };
  struct Case {
    REFERENCE_TIME segment;
    double rate;
    bool flush;  // the segment was begun, then the stream flushed
    REFERENCE_TIME start, stop;
    int64_t presentedStart, presentedEnd;
  };
  const Case cases[] = {
      {5000000, 1.0, false, 0, 1000000, 5000000, 6000000},
      {5000000, 1.0, true, 1000000, 2000000, 6000000, 7000000},  // a flush keeps the segment
      {0, 2.0, false, 1000000, 2000000, 2000000, 4000000},       // samples of a faster segment
      {3000000, 1.0, false, 1000000, -1, 4000000, 4000000},      // no stop time: the end is the start
  };
  for (const Case& c : cases) {
    pin->NewSegment(c.segment, MAXLONGLONG, c.rate);
    if (c.flush) {
      pin->BeginFlush();
      pin->EndFlush();
    }
    const MoviePresentedPosition p = present(c.start, c.stop);
    EXPECT_EQ(p.Start, c.presentedStart) << c.segment << " " << c.start;
    EXPECT_EQ(p.End, c.presentedEnd) << c.segment << " " << c.start;
  }
  // A seek moves the position before any sample from there arrives.
  SetMovieRendererPosition(r.r, 8000000);
  LockMovieRendererFrame(r.r);
  const MoviePresentedPosition sought = MovieRendererPosition(r.r);
  UnlockMovieRendererFrame(r.r);
  EXPECT_EQ(sought.Start, 8000000);
  EXPECT_EQ(sought.End, 8000000);
  // The end of the stream is told until a flush starts it again.
  EXPECT_EQ(MovieRendererPosition(r.r).StreamEnded, 0);
  r.r->EndOfStream();
  EXPECT_EQ(MovieRendererPosition(r.r).StreamEnded, 1);
  pin->BeginFlush();
  pin->EndFlush();
  EXPECT_EQ(MovieRendererPosition(r.r).StreamEnded, 0);
  MovieRendererFilter(r.r)->Stop();
}

}  // namespace
