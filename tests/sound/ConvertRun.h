// A decoder run over a memory image that lives as long as the run.
#pragma once
#include <cstring>
#include <vector>

#include "VdMemory.h"
#include "VdSoundConvert.h"

namespace vdtest {

// Leaves out the platform's decoders, which would be offered every image the library's own refuse:
// some take such images as they are, and Wine's media framework can stall on junk on a loaded
// machine.
constexpr int kBuiltInDecodersOnly = VaDed::DecoderSkip_AcmWave | VaDed::DecoderSkip_AcmMp3 |
                                     VaDed::DecoderSkip_DirectShowMp3 | VaDed::DecoderSkip_MediaFoundation;

struct ConvertRun {
  explicit ConvertRun(std::vector<uint8_t> image, int skipMask = 0) : bytes(std::move(image)) {
    stream = VaDed::MemStreamOpen(bytes.data(), bytes.size());
    source = VaDed::StreamSource{*VaDed::GetMemStreamOps(), stream};
    opened = VaDed::OpenSoundConvert(&record, &source, skipMask, 2, 0);
  }
  ~ConvertRun() {
    if (opened == 0) VaDed::CloseSoundConvert(&record);
    VaDed::MemStreamClose(stream);
  }
  ConvertRun(const ConvertRun&) = delete;
  ConvertRun& operator=(const ConvertRun&) = delete;
  // The whole decoded sound, as elements of T.
  template <typename T>
  std::vector<T> Whole() {
    WAVEFORMATEX f;
    void* pcm = nullptr;
    int64_t size = 0;
    if (VaDed::DecodeWholeSound(&record, &f, &pcm, &size) < 0) return {};
    std::vector<T> out(static_cast<size_t>(size) / sizeof(T));
    if (size) std::memcpy(out.data(), pcm, out.size() * sizeof(T));
    VaDed::TrackedFree(pcm);
    return out;
  }
  std::vector<uint8_t> bytes;
  VaDed::MemStream* stream;
  VaDed::StreamSource source;
  VaDed::SoundConvertRecord record{};
  int opened;
};

}  // namespace vdtest
