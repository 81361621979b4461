// The three beep buffers: half-second rings of 16-bit mono refilled from a tone table while they
// play, with delayed volume resets and stops; made at module start and serviced with the streams.
#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

constexpr int kBeepRefillFrames = 5512;
constexpr uint32_t kBeepDelayMs = 15;

// A delayed step is due once more than its delay has passed, or when the millisecond count has
// wrapped past the time it was asked at.
bool IsDue(uint32_t askedAt, uint32_t now) { return now < askedAt || now - askedAt > kBeepDelayMs; }

}  // namespace

int CreateBeepBuffers() {
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  for (BeepBuffer& beep : SoundModule.BeepBuffers) {
    // Software buffers keep their samples in a sample block, DirectSound ones in the platform.
    if (beep.Buffer.Valid || CreateBuffer(&beep.Buffer, kBeepFrames * 2, &format, nullptr, 1, 0, 0) < 0) {
      LogFormatUtf16(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
  }
  return 0;
}

int FillBeepBuffer(int index) {
  if (index < 0 || index >= 3) return -1;
  BeepBuffer& beep = SoundModule.BeepBuffers[index];
  void* parts[2] = {};
  uint32_t sizes[2] = {};
  if (LockBuffer(&beep.Buffer, static_cast<uint32_t>(beep.WritePos) * 2, kBeepRefillFrames * 2, &parts[0], &sizes[0],
                 &parts[1], &sizes[1]) < 0) {
    LogFormatUtf16(u"BEEP音用のサウンドバッファのロックに失敗しました\n");
    return -1;
  }
  // Without a tone table (no beep has been started) the ring gets silence.
  const bool tone = beep.Table && beep.TableLength > 0;
  for (int part = 0; part < 2; ++part) {
    auto* out = static_cast<int16_t*>(parts[part]);
    if (!out) continue;
    for (uint32_t i = 0; i < sizes[part] / 2; ++i) {
      out[i] = tone ? beep.Table[beep.TableIndex] : 0;
      if (++beep.WritePos >= kBeepFrames) beep.WritePos = 0;
      if (tone && ++beep.TableIndex >= beep.TableLength) beep.TableIndex = 0;
    }
  }
  if (beep.Buffer.Valid && !SoundOutput.SoftwareMixing) UnlockBuffer(&beep.Buffer, parts[0], sizes[0], parts[1], sizes[1]);
  return 0;
}

void ServiceBeepBuffers() {
  const auto now = static_cast<uint32_t>(GetMillisecondCount());
  for (int i = 0; i < 3; ++i) {
    BeepBuffer& beep = SoundModule.BeepBuffers[i];
    if (beep.Buffer.Valid && IsBufferPlaying(&beep.Buffer) == 1) {
      uint32_t offset = 0;
      if (GetBufferPosition(&beep.Buffer, &offset, nullptr) == 0) {
        const int p = static_cast<int>(offset / 2);
        const int ahead = p < beep.WritePos ? beep.WritePos - p : beep.WritePos - p + kBeepFrames;
        if (ahead <= kBeepRefillFrames) FillBeepBuffer(i);
      }
    }
    if (beep.VolumeResetPending && IsDue(beep.VolumeResetTime, now)) {
      if (beep.Buffer.Valid) {
        SetBufferVolume(&beep.Buffer, 0, 0);
        ApplyBufferVolume(&beep.Buffer);
      }
      beep.VolumeResetPending = 0;
      beep.VolumeResetTime = 0;
    }
    if (beep.StopPending && IsDue(beep.StopTime, now)) {
      StopBuffer(&beep.Buffer, 0);
      beep.StopPending = 0;
      beep.StopTime = 0;
    }
  }
}

void SuspendBeep(int suspend) {
  if (!SoundModule.BeepPlaying) return;
  const int index = SoundModule.BeepIndex;
  if (index < 0 || index >= 3) return;
  SoundBufferRecord* b = &SoundModule.BeepBuffers[index].Buffer;
  if (suspend) StopBuffer(b, 0);
  else PlayBuffer(b, 1);
}

int DestroyBeepBuffers() {
  for (BeepBuffer& beep : SoundModule.BeepBuffers) {
    // Stopping and releasing the platform half and the sample block is the buffer's own teardown.
    if (beep.Buffer.Valid) DestroyBuffer(&beep.Buffer);
    // The tone goes with its table, so that a later table is not read from a stale index; the
    // ring's write position stays where it was.
    TrackedFree(beep.Table);
    beep.Table = nullptr;
    beep.TableLength = beep.TableIndex = 0;
    beep.VolumeResetPending = beep.StopPending = 0;
    beep.VolumeResetTime = beep.StopTime = 0;
  }
  SoundModule.BeepPlaying = SoundModule.BeepIndex = SoundModule.BeepState = 0;
  return 0;
}

}  // namespace VaDed
