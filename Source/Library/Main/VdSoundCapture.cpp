// The end of a sound capture: the WAVE header goes in front of the frames written meanwhile.
#include <cstdio>
#include <cstring>

#include "VdFile.h"
#include "VdSound.h"

namespace VaDed {

namespace {

void PutCapture16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutCapture32(uint8_t* p, uint32_t v) {
  PutCapture16(p, v);
  PutCapture16(p + 2, v >> 16);
}

}  // namespace

int EndSoundCapture() {
  SoundModuleState& m = SoundModule;
  if (!m.CaptureActive) return -1;
  // 16-bit stereo at 44100 Hz with an 18-byte format chunk: 46 bytes in all.
  const uint32_t dataBytes = 4 * static_cast<uint32_t>(m.CaptureSamples);
  uint8_t header[46];
  std::memcpy(header, "RIFF", 4);
  PutCapture32(header + 4, dataBytes + 38);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutCapture32(header + 16, 18);
  PutCapture16(header + 20, WAVE_FORMAT_PCM);
  PutCapture16(header + 22, 2);
  PutCapture32(header + 24, 44100);
  PutCapture32(header + 28, 176400);
  PutCapture16(header + 32, 4);
  PutCapture16(header + 34, 16);
  PutCapture16(header + 36, 0);
  std::memcpy(header + 38, "data", 4);
  PutCapture32(header + 42, dataBytes);
  if (m.CaptureFile) {
    WriteFileSeek(m.CaptureFile, 0, SEEK_SET);
    WriteFileWrite(m.CaptureFile, header, sizeof header, nullptr);
    WriteFileClose(m.CaptureFile);
  }
  m.CaptureFile = nullptr;
  m.CaptureActive = 0;
  return 0;
}

}  // namespace VaDed
