// Sounds decoded by the platform's Media Foundation source reader through the library's byte
// stream, and the byte stream's own answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ConvertRun.h"
#include "VdSoundConvertPlatform.h"
#include "VdSoundMfByteStream.h"
#include "VdMemory.h"
#include "VdWinAPI.h"
#include "WaveFixture.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using vdtest::ConvertRun;
using vdtest::WaveImage;

constexpr int kMediaFoundationOnly = 0x3F;

std::vector<int16_t> Ramp(int count, int channels) {
  std::vector<int16_t> v;
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(static_cast<int16_t>((i * 37 + c * 1000) % 30000 - 15000));
  return v;
}

TEST(SoundConvertMediaFoundation, PcmWaveDecodesAsItStandsAndSeeks) {
  const auto pcm = Ramp(11025, 2);
  ConvertRun run(WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes(), kMediaFoundationOnly);
  ASSERT_EQ(run.opened, 0);
  EXPECT_EQ(run.record.kind, SoundConvertKind_MediaFoundation);
  EXPECT_EQ(run.record.outputFormat.nChannels, 2);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(run.record.outputFormat.nBlockAlign, 4);
  EXPECT_EQ(run.record.chunkSize, 4096);
  EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), static_cast<int64_t>(pcm.size() * 2));
  EXPECT_EQ(run.Whole<int16_t>(), pcm);

  // A seek delivers from the first of the reader's samples that starts at or after the new
  // place: the frames found are the file's own, not before that place.
  for (int64_t sample : {8000, 100}) {
    ASSERT_EQ(SeekSoundConvert(&run.record, sample), 0);
    int16_t got[4];
    ASSERT_EQ(ReadSoundConvert(&run.record, got, sizeof(got)), sizeof(got));
    const auto at = std::search(pcm.begin(), pcm.end(), got, got + 4);
    ASSERT_NE(at, pcm.end()) << sample;
    EXPECT_GE(at - pcm.begin(), sample * 2) << sample;
    EXPECT_EQ((at - pcm.begin()) % 2, 0) << sample;
  }
}

// The reader's duration is cut to 100 ns, a little short of the last frame's end; the total still
// counts every frame whole, so a whole decode neither ends inside a frame nor loses one.
TEST(SoundConvertMediaFoundation, TotalIsEveryFrameWhateverTheDurationsRounding) {
  for (int frames : {11026, 11027, 9999}) {
    SCOPED_TRACE(frames);
    const auto pcm = Ramp(frames, 2);
    ConvertRun run(WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes(), kMediaFoundationOnly);
    ASSERT_EQ(run.opened, 0);
    EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), static_cast<int64_t>(pcm.size() * 2));
    EXPECT_EQ(run.Whole<int16_t>(), pcm);
  }
}

TEST(SoundConvertMediaFoundation, TwentyFourBitChunksAreWholeBlocks) {
  std::vector<uint8_t> data(6 * 2000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 5);
  ConvertRun run(WaveImage().Format(1, 2, 48000, 6, 24).Chunk("data", data).Bytes(), kMediaFoundationOnly);
  if (run.opened != 0) GTEST_SKIP() << "the platform's reader does not give 24-bit PCM here";
  EXPECT_EQ(run.record.chunkSize, 4098);  // 683 blocks of 6
  const auto whole = run.Whole<uint8_t>();
  ASSERT_EQ(whole.size(), data.size());
  EXPECT_EQ(whole, data);
}

// A FLAC stream of one frame with a verbatim subframe: every sample stored as it stands.
std::vector<uint8_t> VerbatimFlac(const std::vector<int16_t>& samples) {
  const uint32_t n = static_cast<uint32_t>(samples.size());
  std::vector<uint8_t> f = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  auto put = [&f](std::initializer_list<int> bytes) {
    for (int b : bytes) f.push_back(static_cast<uint8_t>(b));
  };
  put({int(n >> 8), int(n & 0xFF), int(n >> 8), int(n & 0xFF), 0, 0, 0, 0, 0, 0});
  // 8000 Hz (20 bits), one channel, 16 bits, n samples (36 bits).
  const uint64_t packed = (uint64_t{8000} << 44) | (uint64_t{0} << 41) | (uint64_t{15} << 36) | n;
  for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(packed >> shift));
  f.resize(f.size() + 16, 0);  // no MD5
  const size_t frame = f.size();
  put({0xFF, 0xF8, 0x74, 0x08, 0x00, int((n - 1) >> 8), int((n - 1) & 0xFF)});
  uint8_t crc8 = 0;
  for (size_t i = frame; i < f.size(); ++i) {
    crc8 ^= f[i];
    for (int b = 0; b < 8; ++b) crc8 = static_cast<uint8_t>(crc8 & 0x80 ? (crc8 << 1) ^ 0x07 : crc8 << 1);
  }
  f.push_back(crc8);
  f.push_back(0x02);  // verbatim subframe
  for (int16_t s : samples) put({(s >> 8) & 0xFF, s & 0xFF});
  uint16_t crc16 = 0;
  for (size_t i = frame; i < f.size(); ++i) {
    crc16 ^= static_cast<uint16_t>(f[i] << 8);
    for (int b = 0; b < 8; ++b) crc16 = static_cast<uint16_t>(crc16 & 0x8000 ? (crc16 << 1) ^ 0x8005 : crc16 << 1);
  }
  put({crc16 >> 8, crc16 & 0xFF});
  return f;
}

TEST(SoundConvertMediaFoundation, FlacGoesThroughTheReaderWhenThePlatformDecodesIt) {
  const auto pcm = Ramp(2000, 1);
  ConvertRun run(VerbatimFlac(pcm), kMediaFoundationOnly);
  if (run.opened != 0) GTEST_SKIP() << "the platform's Media Foundation does not decode FLAC here";
  EXPECT_EQ(run.record.kind, SoundConvertKind_MediaFoundation);
  EXPECT_EQ(run.record.outputFormat.nSamplesPerSec, 8000u);
  EXPECT_EQ(run.Whole<int16_t>(), pcm);
}

// A WAVE in the extensible format, which the library's WAVE decoder leaves to the decoders after
// it: the platform's take it whole, channels and depth as they are (floats become 16-bit).
TEST(SoundConvertMediaFoundation, ExtensibleWaveIsReadByThePlatformDecoders) {
  InitSoundConvertPlatform();
  struct Case {
    int channels, container, valid;
    bool isFloat;
    int outputBits;
  } cases[] = {{3, 24, 24, false, 24}, {3, 32, 32, false, 32}, {2, 32, 32, true, 16}, {2, 32, 24, false, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.container << "/" << c.valid
                                    << (c.isFloat ? " float" : ""));
    const int align = c.channels * c.container / 8;
    std::vector<uint8_t> format(40, 0);
    auto put = [&](int at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) format[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0xFFFE, 2);
    put(2, c.channels, 2);
    put(4, 48000, 4);
    put(8, 48000u * align, 4);
    put(12, align, 2);
    put(14, c.container, 2);
    put(16, 22, 2);
    put(18, c.valid, 2);
    put(20, c.channels == 3 ? 7 : 3, 4);
    const uint8_t subFormat[16] = {static_cast<uint8_t>(c.isFloat ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0,
                                   0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::memcpy(&format[24], subFormat, 16);
    std::vector<uint8_t> data(static_cast<size_t>(align) * 4800, 0);
    ConvertRun run(WaveImage().Chunk("fmt ", format).Chunk("data", data).Bytes());
    ASSERT_EQ(run.opened, 0);
    EXPECT_NE(run.record.kind, SoundConvertKind_Wave);
    EXPECT_EQ(run.record.outputFormat.nChannels, c.channels);
    EXPECT_EQ(run.record.outputFormat.wBitsPerSample, c.outputBits);
    EXPECT_EQ(GetSoundConvertTotalBytes(&run.record), int64_t{4800} * c.channels * c.outputBits / 8);
  }
}

TEST(SoundConvertMediaFoundation, NotSoundIsRefusedAndRewound) {
  ConvertRun run(std::vector<uint8_t>(5000, 0x37), kMediaFoundationOnly);
  EXPECT_EQ(run.opened, -1);
  EXPECT_EQ(run.source.ops.tell(run.source.data), 0);
}

TEST(SoundConvertMfByteStream, AnswersItsInterfacesAndRefusesToMoveUnderAPendingRead) {
  ASSERT_EQ(StartMediaFoundationOnce(), 0);
  std::vector<uint8_t> bytes(100, 7);
  MemStream* mem = MemStreamOpen(bytes.data(), bytes.size());
  StreamSource source{*GetMemStreamOps(), mem};
  D_SoundConvertMFByteStream* stream = CreateSoundConvertMFByteStream(&source, 100);
  ASSERT_NE(stream, nullptr);

  void* out = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_IMFByteStream, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMFByteStream*>(stream));
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(stream->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(stream->QueryInterface(IID_IMFAttributes, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(stream->QueryInterface(IID_IMFMediaSource, &out), E_NOINTERFACE);
  EXPECT_EQ(stream->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);

  QWORD position = 0;
  EXPECT_EQ(stream->Seek(msoBegin, 40, 0, &position), S_OK);
  EXPECT_EQ(position, 40u);
  EXPECT_EQ(stream->Seek(msoCurrent, 10, 0, &position), S_OK);
  EXPECT_EQ(position, 50u);
  EXPECT_EQ(stream->Seek(static_cast<MFBYTESTREAM_SEEK_ORIGIN>(2), 0, 0, &position), E_INVALIDARG);

  // No worker runs, so the read stays pending: a seek then fails and leaves the place alone, and
  // a second read is refused.
  uint8_t buffer[8];
  ASSERT_EQ(stream->BeginRead(buffer, 8, nullptr, nullptr), S_OK);
  EXPECT_EQ(stream->Seek(msoBegin, 0, 0, &position), E_FAIL);
  EXPECT_EQ(stream->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(position, 50u);
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 8, &read), E_FAIL);
  EXPECT_EQ(stream->BeginRead(buffer, 8, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(stream->Release(), 0u);
  MemStreamClose(mem);
}

}  // namespace

namespace VD_UNITY_ID {

// A platform source reader with some of its answers changed: its next read fails, or every place
// it is asked to go to is refused.
class ChangedReader : public IMFSourceReader {
 public:
  ChangedReader(IMFSourceReader* inner, bool failRead, bool failPosition)
      : inner_(inner), failAt_(failRead ? 0 : -1), failPosition_(failPosition) {}
  // Reads failAt reads, fails the next one, and answers every place it is sent to without moving.
  ChangedReader(IMFSourceReader* inner, int failAt) : inner_(inner), failAt_(failAt), stayPut_(true) {}
  STDMETHODIMP QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == __uuidof(IMFSourceReader)) {
      *out = static_cast<IMFSourceReader*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(id, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      inner_->Release();
      delete this;
    }
    return left;
  }
  STDMETHODIMP GetStreamSelection(DWORD s, BOOL* on) override { return inner_->GetStreamSelection(s, on); }
  STDMETHODIMP SetStreamSelection(DWORD s, BOOL on) override { return inner_->SetStreamSelection(s, on); }
  STDMETHODIMP GetNativeMediaType(DWORD s, DWORD i, IMFMediaType** t) override {
    return inner_->GetNativeMediaType(s, i, t);
  }
  STDMETHODIMP GetCurrentMediaType(DWORD s, IMFMediaType** t) override { return inner_->GetCurrentMediaType(s, t); }
  STDMETHODIMP SetCurrentMediaType(DWORD s, DWORD* r, IMFMediaType* t) override {
    return inner_->SetCurrentMediaType(s, r, t);
  }
  STDMETHODIMP SetCurrentPosition(REFGUID format, REFPROPVARIANT at) override {
    if (stayPut_) return S_OK;
    return failPosition_ ? E_FAIL : inner_->SetCurrentPosition(format, at);
  }
  STDMETHODIMP ReadSample(DWORD s, DWORD c, DWORD* index, DWORD* flags, LONGLONG* time, IMFSample** sample) override {
    if (failAt_ >= 0 && failAt_-- == 0) return E_FAIL;
    return inner_->ReadSample(s, c, index, flags, time, sample);
  }
  STDMETHODIMP Flush(DWORD s) override { return inner_->Flush(s); }
  STDMETHODIMP GetServiceForStream(DWORD s, REFGUID service, REFIID id, void** out) override {
    return inner_->GetServiceForStream(s, service, id, out);
  }
  STDMETHODIMP GetPresentationAttribute(DWORD s, REFGUID key, PROPVARIANT* value) override {
    return inner_->GetPresentationAttribute(s, key, value);
  }

 private:
  virtual ~ChangedReader() = default;
  IMFSourceReader* inner_;
  int failAt_;
  bool failPosition_ = false;
  bool stayPut_ = false;
  ULONG count_ = 1;
};

decltype(WinApi.MFCreateSourceReaderFromByteStreamFunc) PlatformCreateReader = nullptr;

// The readers made while it is in place refuse to go anywhere.
HRESULT WINAPI CreateReaderThatCannotMove(IMFByteStream* stream, IMFAttributes* attributes, IMFSourceReader** out) {
  IMFSourceReader* inner = nullptr;
  const HRESULT hr = PlatformCreateReader(stream, attributes, &inner);
  if (FAILED(hr)) return hr;
  *out = new ChangedReader(inner, false, true);
  return hr;
}

// A read that fails midway makes a new reader, which must go back to where the sound stood: one
// that cannot ends the sound rather than playing it again from its start.
TEST(SoundConvertMediaFoundation, AReaderMadeAgainThatCannotGoBackToItsPlaceEndsTheSound) {
  const auto pcm = Ramp(11025, 2);
  ConvertRun run(WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes(), kMediaFoundationOnly);
  ASSERT_EQ(run.opened, 0);
  std::vector<int16_t> first(2048);
  ASSERT_EQ(ReadSoundConvert(&run.record, first.data(), 4096), 4096u);
  auto* state = DecoderState<MediaFoundationConvertState>(&run.record);
  state->offset = state->buffered;  // the next chunk comes from a new sample
  state->reader = new ChangedReader(state->reader, true, false);
  EnsureWinApiBound();
  PlatformCreateReader = WinApi.MFCreateSourceReaderFromByteStreamFunc;
  WinApi.MFCreateSourceReaderFromByteStreamFunc = CreateReaderThatCannotMove;
  std::vector<int16_t> next(2048);
  const uint32_t read = ReadSoundConvert(&run.record, next.data(), 4096);
  WinApi.MFCreateSourceReaderFromByteStreamFunc = PlatformCreateReader;
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 1);
}

int g_ReadersMade = 0;

// The first reader made while it is in place stays at the start of the sound and fails its second
// read; the ones after it are the platform's own.
HRESULT WINAPI CreateReaderThatStaysAtTheStart(IMFByteStream* stream, IMFAttributes* attributes, IMFSourceReader** out) {
  IMFSourceReader* inner = nullptr;
  const HRESULT hr = PlatformCreateReader(stream, attributes, &inner);
  if (FAILED(hr)) return hr;
  *out = g_ReadersMade++ == 0 ? new ChangedReader(inner, 1) : inner;
  return hr;
}

// A remade reader that gives a sample from before the sound's place and then fails: the sample is
// passed over, and the failed read makes a reader again of its own, so the sound goes on.
TEST(SoundConvertMediaFoundation, EachFailedReadMakesItsReaderAgain) {
  const auto pcm = Ramp(11025, 2);
  ConvertRun run(WaveImage().Format(1, 2, 44100, 4, 16).Pcm16(pcm).Bytes(), kMediaFoundationOnly);
  ASSERT_EQ(run.opened, 0);
  std::vector<int16_t> first(2048);
  ASSERT_EQ(ReadSoundConvert(&run.record, first.data(), 4096), 4096u);
  auto* state = DecoderState<MediaFoundationConvertState>(&run.record);
  state->offset = state->buffered;
  state->reader = new ChangedReader(state->reader, true, false);
  EnsureWinApiBound();
  PlatformCreateReader = WinApi.MFCreateSourceReaderFromByteStreamFunc;
  WinApi.MFCreateSourceReaderFromByteStreamFunc = CreateReaderThatStaysAtTheStart;
  g_ReadersMade = 0;
  std::vector<int16_t> next(2048);
  const uint32_t read = ReadSoundConvert(&run.record, next.data(), 4096);
  WinApi.MFCreateSourceReaderFromByteStreamFunc = PlatformCreateReader;
  EXPECT_EQ(g_ReadersMade, 2);
  ASSERT_EQ(read, 4096u);
  EXPECT_EQ(IsSoundConvertEnd(&run.record), 0);
  EXPECT_NE(std::search(pcm.begin() + 2048, pcm.end(), next.begin(), next.end()), pcm.end());
}

}  // namespace
