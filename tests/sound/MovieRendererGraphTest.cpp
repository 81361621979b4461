// The movie renderer in a real filter graph: an uncompressed AVI written by the test is rendered
// into it by the platform's graph builder and played to its end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "VdMovieRendererFilter.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Builds a small uncompressed AVI in memory, saves it to a temporary file and lets the DirectShow
// graph builder connect it to the movie renderer. A chunk's size comes before its body, so the
// file is put together from the innermost headers outwards. The pixels carry the frame and row
// number, from which the test recognises the last frame and its row order before it seeks back and
// plays the movie again.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }
// The size field leaves out the padding byte that keeps the next chunk on an even offset: a body
// of 5 bytes writes the size 5 and takes 8 + 5 + 1 = 14 bytes.
void Chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
  PutId(v, id);
  Put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}
// Gives only the type and the contents; the caller wraps them with Chunk under the id LIST, so
// that the size there also counts the type's four bytes.
std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> v;
  PutId(v, type);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

// Bottom-up RGB32 frames; in frame k the stored row y (bottom first) has the blue byte k * 16 + y.
std::vector<uint8_t> UncompressedAvi(int width, int height, int frames, int fps) {
  const uint32_t frameBytes = static_cast<uint32_t>(width * height * 4);
  std::vector<uint8_t> avih;
  for (uint32_t x : {1000000u / fps, frameBytes * fps, 0u, 0x10u, uint32_t(frames), 0u, 1u, frameBytes,
                     uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
    Put32(avih, x);
  std::vector<uint8_t> strh;
  PutId(strh, "vids");
  PutId(strh, "DIB ");
  for (uint32_t x : {0u, 0u, 0u, 1u, uint32_t(fps), 0u, uint32_t(frames), frameBytes, 0xFFFFFFFFu, 0u}) Put32(strh, x);
  for (uint16_t x : {uint16_t(0), uint16_t(0), uint16_t(width), uint16_t(height)}) Put16(strh, x);
  std::vector<uint8_t> strf;
  for (uint32_t x : {40u, uint32_t(width), uint32_t(height)}) Put32(strf, x);
  Put16(strf, 1);
  Put16(strf, 32);
  for (uint32_t x : {0u, frameBytes, 0u, 0u, 0u, 0u}) Put32(strf, x);
  std::vector<uint8_t> strl, hdrl, movi, idx;
  Chunk(strl, "strh", strh);
  Chunk(strl, "strf", strf);
  Chunk(hdrl, "avih", avih);
  Chunk(hdrl, "LIST", List("strl", strl));
  // Index offsets count from the movi type id, so the first frame's chunk lies at 4. A frame of 8
  // x 6 pixels has 192 bytes, which puts the next chunk at 4 + 8 + 192 = 204. Frame sizes are
  // multiples of four, so no padding byte enters the sum.
  uint32_t offset = 4;
  for (int k = 0; k < frames; ++k) {
    std::vector<uint8_t> frame(frameBytes);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &frame[(y * width + x) * 4];
        // Steps of 16 keep the frames apart while none has more than 16 rows: 5 frames of 6 rows
        // give values from 0 to 69 without a repeat.
        p[0] = static_cast<uint8_t>(k * 16 + y);
        p[1] = static_cast<uint8_t>(x);
        p[2] = 0x80;
        p[3] = 0;
      }
    Chunk(movi, "00db", frame);
    PutId(idx, "00db");
    Put32(idx, 0x10);
    Put32(idx, offset);
    Put32(idx, frameBytes);
    offset += 8 + frameBytes;
  }
  std::vector<uint8_t> body;
  PutId(body, "AVI ");
  Chunk(body, "LIST", List("hdrl", hdrl));
  Chunk(body, "LIST", List("movi", movi));
  Chunk(body, "idx1", idx);
  std::vector<uint8_t> file;
  Chunk(file, "RIFF", body);
  return file;
}

TEST(MovieRendererGraph, AnUncompressedMoviePlaysIntoTheRenderer) {
  constexpr int kWidth = 8, kHeight = 6, kFrames = 5;
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"avi", 0, path);
  const auto avi = UncompressedAvi(kWidth, kHeight, kFrames, 25);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, avi.data(), static_cast<DWORD>(avi.size()), &written, nullptr);
  CloseHandle(file);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  D_CMovieRender* renderer = CreateMovieRenderer(nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  // The test's own reference keeps the renderer alive past the graph's release; the Release at the
  // end gives 0 only if the graph has let go of all its references.
  MovieRendererFilter(renderer)->AddRef();
  // The graph builder tries filters already in the graph first, so the renderer has to be added
  // before RenderFile to be chosen over a default one.
  ASSERT_EQ(graph->AddFilter(MovieRendererFilter(renderer), L"MovieRenderer"), S_OK);
  const HRESULT rendered = graph->RenderFile(path, nullptr);
  if (SUCCEEDED(rendered)) {
    MovieRenderFrame* frame = MovieRendererFrame(renderer);
    EXPECT_EQ(frame->MediaTypeSet, 1);
    EXPECT_EQ(frame->FrameWidth, kWidth);
    EXPECT_EQ(frame->FrameHeight, kHeight);
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    LockMovieRendererFrame(renderer);
    EXPECT_EQ(frame->NewFrame, 1);
    EXPECT_EQ(frame->FormatCode, MovieRenderFormat_Rgb32);
    // A failed EXPECT does not end the test, so format and buffer are checked again before the
    // rows are read. In frame 4 the top row must hold 64 + 5 = 69 and the bottom row 64.
    if (frame->FormatCode == MovieRenderFormat_Rgb32 && frame->FrameBuffer) {
      // The last frame, top row first: the file's last stored row comes first.
      for (int row = 0; row < kHeight; ++row)
        EXPECT_EQ(frame->FrameBuffer[row * frame->FramePitch], (kFrames - 1) * 16 + (kHeight - 1 - row)) << row;
    }
    UnlockMovieRendererFrame(renderer);
    int drawn = 0;
    EXPECT_EQ(static_cast<IQualProp*>(renderer)->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(drawn, kFrames);

    // The graph seeks a movie without sound through the renderer: it knows the length and plays
    // again from the start.
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    // Times count units of 100 ns: 5 * 10000000 / 25 = 2000000, or 0.2 seconds.
    EXPECT_EQ(duration, kFrames * 10000000LL / 25);
    control->Stop();
    LONGLONG start = 0;
    EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The movie finds its end by position; here the frames drawn are counted.
    for (int i = 0; i < 300 && drawn < 2 * kFrames; ++i) {
      // The count goes on from the first run's 5 towards 10; the wait gives up after about 300 *
      // 10 ms = 3 seconds.
      Sleep(10);
      static_cast<IQualProp*>(renderer)->get_FramesDrawn(&drawn);
    }
    EXPECT_EQ(drawn, 2 * kFrames);
    seeking->Release();
    control->Stop();
    events->Release();
    control->Release();
  } else {
    ADD_FAILURE() << "RenderFile: " << std::hex << rendered;
  }
  graph->Release();
  EXPECT_EQ(MovieRendererFilter(renderer)->Release(), 0u);
  DeleteFileW(path);
}

}  // namespace
