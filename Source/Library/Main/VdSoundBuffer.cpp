// Play buffers: the software body that the mixer reads, and the dispatch to the DirectSound body.
#include <cmath>
#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSound.h"

namespace VaDed {

namespace {

bool Software() { return SoundOutput.SoftwareMixing != 0; }

int DataRate(const SoundBufferRecord* r) { return static_cast<int>(r->Format.nSamplesPerSec); }

}  // namespace

// Header and samples share one allocation, so a single TrackedFree releases both. The caller
// receives the first reference.
SampleBlock* AllocSampleBlock(uint32_t size, int withSecondArea) {
  // Tracked blocks start on 16 bytes, so the header and the sample area's alignment take at most
  // 32 bytes in front of it, and the second area's alignment at most 15 more.
  static_assert(sizeof(SampleBlock) <= 32);
  // The second area gets at least twice the size of the first: 1000 bytes ask for 3064, of which
  // at most 1047 lie in front of it. The sum is done in 64 bits so that a large size cannot wrap.
  const uint64_t total = withSecondArea ? uint64_t{size} * 3 + 64 : uint64_t{size} + 32;
  if (total > SIZE_MAX) return nullptr;
  auto* raw = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(total), __FILE__, __LINE__));
  if (!raw) return nullptr;
  auto* block = reinterpret_cast<SampleBlock*>(raw);
  // Rounds up to the next multiple of 16; an address already on one stays put.
  auto align = [](uint8_t* p) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15}); };
  block->samples = align(raw + sizeof(SampleBlock));
  block->second = withSecondArea ? align(block->samples + size) : nullptr;
  block->size = size;
  block->refCount = 1;
  return block;
}

// The block must not be null and the caller must already hold a live reference, or the last
// release could free it first.
SampleBlock* RetainSampleBlock(SampleBlock* block) {
  InterlockedIncrement(reinterpret_cast<volatile LONG*>(&block->refCount));
  return block;
}

// Null is accepted because platform buffers have no block. Duplicates share one block, and only
// the last release frees it.
void ReleaseSampleBlock(SampleBlock* block) {
  if (block && InterlockedDecrement(reinterpret_cast<volatile LONG*>(&block->refCount)) == 0) TrackedFree(block);
}

// With a source, size and format are ignored and format may be null; the software body then shares
// the source's samples rather than copying them. Valid is set only at the end, so a failed call
// leaves a record that the other functions refuse.
int CreateBuffer(SoundBufferRecord* r, uint32_t size, const WAVEFORMATEX* format, SoundBufferRecord* source,
                 int createParam, int streamFlag, int is3D) {
  // Filling a live record again would lose its reference to the sample block.
  if (r->Valid) return -1;
  const WAVEFORMATEX& f = source ? source->Format : *format;
  // The frame size is a divisor here and in SetBufferPosition.
  if (f.nBlockAlign == 0) return -1;
  r->Data = nullptr;
  r->CreateParam = createParam;
  r->StreamFlag = streamFlag;
  r->Is3D = is3D;
  if (Software()) {
    r->Data = source ? RetainSampleBlock(source->Data) : AllocSampleBlock(size, 0);
    if (!r->Data) return -1;
  } else if (CreatePlatformBuffer(r, size, format, source) < 0) {
    return -1;
  }
  r->Playing = r->PlayPos = r->MixPos = r->Resampling = r->Loop = 0;
  r->StartTimeValid = 0;
  r->StartTime = 0;
  r->FrequencySet = 0;
  r->ResamplePos = 0.0;
  r->PanValue = 0.0f;
  r->Gain = 1.0f;
  r->InMixList = 0;
  r->StartDelay = 0;
  if (source) {
    r->Pan = source->Pan;
    std::memcpy(r->VolumeDb, source->VolumeDb, sizeof r->VolumeDb);
    r->Frequency = source->Frequency;
    r->Length = source->Length;
    r->Format = source->Format;
  } else {
    r->Pan = 0;
    std::memset(r->VolumeDb, 0, sizeof r->VolumeDb);
    // -1 means the format's own rate.
    r->Frequency = -1;
    // A trailing part frame is not counted: 1003 bytes at 4 bytes a frame make 250 frames.
    r->Length = static_cast<int32_t>(size / format->nBlockAlign);
    r->Format = *format;
  }
  r->ReverbTailState = r->ReverbTailTime = 0;
  if (is3D && Setup3DBuffer(r) < 0) {
    // Voice is tested directly because HasPlatformVoice returns -1, which counts as true, while
    // the record is not valid.
    if (r->Voice) Platform_DestroyBuffer(r);
    ReleaseSampleBlock(r->Data);
    r->Data = nullptr;
    return -1;
  }
  // This must come before ApplyBufferVolume, which refuses a record that is not valid.
  r->Valid = 1;
  // A duplicate carries its source's volume and pan into its own gains.
  if (source) ApplyBufferVolume(r);
  return 0;
}

// Being 3-D is the caller's choice and is not taken from the source; a 3-D duplicate starts from
// the default placement.
int DuplicateBuffer(SoundBufferRecord* r, SoundBufferRecord* source, int is3D) {
  if (!source->Valid) return -1;
  return CreateBuffer(r, 0, nullptr, source, source->CreateParam, source->StreamFlag, is3D);
}

int DestroyBuffer(SoundBufferRecord* r) {
  if (!r->Valid) return -1;
  // Stopping takes a playing software buffer off the mixer's list before its samples can be freed.
  if (IsBufferPlaying(r) == 1) StopBuffer(r, 0);
  if (HasPlatformVoice(r)) Platform_DestroyBuffer(r);
  ReleaseSampleBlock(r->Data);
  r->Data = nullptr;
  r->Valid = 0;
  return 0;
}

// Returns 1, 0, or -1 for an invalid record. Callers compare with 1, since -1 would also test as
// true.
int IsBufferPlaying(SoundBufferRecord* r) {
  if (!r->Valid) return -1;
  if (!HasPlatformVoice(r)) return r->Playing;
  return Platform_IsPlaying(r);
}

// Here too -1 tests as true, so callers check Valid first.
int HasPlatformVoice(const SoundBufferRecord* r) {
  if (!r->Valid) return -1;
  return r->Voice != nullptr;
}

// The software body resumes from the stored position; it does not rewind.
int PlayBuffer(SoundBufferRecord* r, int loop) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_Play(r, loop);
  if (!Software()) return -1;
  r->Loop = loop;
  SoundLockGuard lock(&Mixer.lock);
  // A buffer already in the list keeps its node and start time, as linking the same node twice
  // would corrupt the list.
  if (!r->InMixList) {
    r->InMixList = 1;
    r->MixNode.data = r;
    LinkListInsertAfter(&Mixer.mixList.first, &r->MixNode);
    const int outputRate = SoundOutput.Mix.sampleRate > 0 ? SoundOutput.Mix.sampleRate : 1;
    // StartTime is the moment frame 0 would have been mixed, counted in frames at the buffer's
    // rate. A 22050 Hz buffer at MixPos 100, started after 88200 mixed frames of 44100 Hz output,
    // gets 44100 - 100 = 44000.
    r->StartTime = static_cast<int64_t>(static_cast<double>(DataRate(r)) * static_cast<double>(Mixer.MixedFrames) /
                                        outputRate) - r->MixPos;
    r->StartTimeValid = 1;
  }
  r->StartDelay = 0;
  r->Playing = 1;
  return 0;
}

// PlayPos and MixPos are left alone, so a later PlayBuffer carries on from there. The software
// body has no use for endReverb.
int StopBuffer(SoundBufferRecord* r, int endReverb) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_Stop(r, endReverb);
  SoundLockGuard lock(&Mixer.lock);
  if (r->InMixList) {
    r->InMixList = 0;
    LinkListUnlink(&r->MixNode);
  }
  r->Playing = 0;
  return 0;
}

// For the software body the write offset is the stored PlayPos, while the play offset is worked
// out from the output clock where possible. Either pointer may be null there.
int GetBufferPosition(SoundBufferRecord* r, uint32_t* playOffset, uint32_t* writeOffset) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_GetPosition(r, playOffset, writeOffset);
  const uint32_t align = r->Format.nBlockAlign;
  const uint32_t stored = static_cast<uint32_t>(r->PlayPos) * align;
  if (writeOffset) *writeOffset = stored;
  if (!playOffset) return 0;
  *playOffset = stored;
  uint64_t position = 0, frequency = 0;
  const int rate = DataRate(r);
  // The clock estimate assumes one constant rate since StartTime, so it is given up once
  // SetBufferFrequency has been called, and the stored position is returned instead.
  if (r->Playing && r->StartTimeValid && !r->FrequencySet && (r->Frequency <= 0 || r->Frequency == rate) &&
      GetOutputClock(&position, &frequency) == 0 && frequency != 0) {
    const int64_t t = static_cast<int64_t>(static_cast<double>(rate) * static_cast<double>(position) /
                                           static_cast<double>(frequency));
    // The clock has not reached the buffer's start yet, so nothing of it has been heard.
    if (static_cast<uint64_t>(r->StartTime) > static_cast<uint64_t>(t)) {
      *playOffset = 0;
    } else {
      const int64_t d = t - r->StartTime;
      // With a length of 1000 frames and 2500 elapsed, a looping buffer reports frame 500 and a
      // one-shot stays at 1000, its end.
      if (d < r->Length) *playOffset = static_cast<uint32_t>(d) * align;
      else if (r->Loop && r->Length > 0) *playOffset = static_cast<uint32_t>(d % r->Length) * align;
      else *playOffset = static_cast<uint32_t>(r->Length) * align;
    }
  }
  return 0;
}

int SetBufferPosition(SoundBufferRecord* r, uint32_t offset) {
  if (!r->Valid) return -1;
  const uint32_t frame = offset / r->Format.nBlockAlign;
  // The end itself is not a valid position, so a buffer of no frames refuses every offset.
  if (frame >= static_cast<uint32_t>(r->Length)) return -1;
  if (HasPlatformVoice(r)) return Platform_SetPosition(r, offset);
  SoundLockGuard lock(&Mixer.lock);
  // An offset inside a frame is rounded down to that frame's start, and all three positions move
  // together under the mixer's lock.
  r->PlayPos = r->MixPos = static_cast<int32_t>(frame);
  r->ResamplePos = frame;
  if (r->Frequency == -1 || r->Frequency == DataRate(r)) r->Resampling = 0;
  // The old start time no longer fits the new position. GetBufferPosition uses PlayPos until
  // PlayBuffer next puts the buffer in the list.
  r->StartTimeValid = 0;
  return 0;
}

int GetBufferFrequency(SoundBufferRecord* r, int* hz) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_GetFrequency(r, hz);
  *hz = r->Frequency > 0 ? r->Frequency : DataRate(r);
  return 0;
}

// Zero restores the format's own rate, stored as -1, while the platform is handed the caller's
// value unchanged.
int SetBufferFrequency(SoundBufferRecord* r, int hz) {
  if (!r->Valid) return -1;
  r->Frequency = hz == 0 ? -1 : hz;
  if (r->Frequency > 0 && r->Frequency != DataRate(r)) {
    r->Resampling = 1;
    // Resampling picks up at the frame the mixer has reached, so the change of rate causes no
    // jump.
    r->ResamplePos = r->MixPos;
  } else if (std::fabs(r->ResamplePos - r->MixPos) < 0.0001) {
    r->Resampling = 0;
  }
  r->FrequencySet = 1;
  if (HasPlatformVoice(r)) return Platform_SetFrequency(r, hz);
  return 0;
}

int GetBufferPan(SoundBufferRecord* r, int* pan) {
  if (!r->Valid) return -1;
  *pan = r->Pan;
  return 0;
}

int SetBufferPan(SoundBufferRecord* r, int pan) {
  if (!r->Valid) return -1;
  // The clamp keeps the pan inside the range that CombinePanVolume and PanValueOf count on.
  r->Pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  return ApplyBufferVolume(r);
}

int GetBufferVolume(SoundBufferRecord* r, int channel, int* volume) {
  if (!r->Valid || channel < 0 || channel > 7) return -1;
  *volume = r->VolumeDb[channel];
  return 0;
}

// The value is stored as given, without a clamp. ApplyBufferVolume passes on channel 0 only.
int SetBufferVolume(SoundBufferRecord* r, int channel, int volume) {
  if (!r->Valid || channel < 0 || channel > 7) return -1;
  r->VolumeDb[channel] = volume;
  return ApplyBufferVolume(r);
}

int SetBufferVolumes(SoundBufferRecord* r, int volume) {
  if (!r->Valid) return -1;
  for (int& v : r->VolumeDb) v = volume;
  return ApplyBufferVolume(r);
}

// Shifts the level to 0..10000, scales it for each side, then expresses the pair as the louder
// side's volume plus a pan. Level -2000 with pan 5000 gives left 4000 and right 8000, so pan 5000
// and volume -2000.
void CombinePanVolume(int level, int pan, int* outPan, int* outVolume) {
  const int v = (level < -10000 ? -10000 : level > 0 ? 0 : level) + 10000;
  const int a = pan < 0 ? pan + 10000 : 10000;
  const int b = pan < 0 ? 10000 : 10000 - pan;
  const int left = v * b / 10000, right = v * a / 10000;
  *outPan = 0;
  *outVolume = left - 10000;
  // Each branch divides by the louder side, which is above zero there; two silent sides are equal
  // and keep pan 0 with volume -10000.
  if (left > right) {
    *outPan = -10000 - static_cast<int>(-10000.0f / left * right);
  } else if (left < right) {
    *outPan = 10000 - static_cast<int>(10000.0f / right * left);
    *outVolume = right - 10000;
  }
}

namespace {

// Pan is the quieter side's attenuation in hundredths of a decibel, turned into a linear share:
// 600 gives 1 - 0.501, about 0.499. The ends are set by hand because the formula only reaches
// 0.99999.
float PanValueOf(int pan) {
  if (pan == -10000) return -1.0f;
  if (pan == 10000) return 1.0f;
  if (pan == 0) return 0.0f;
  const float magnitude = 1.0f - std::pow(10.0f, -std::abs(pan) / 100.0f / 20.0f);
  return pan > 0 ? magnitude : -magnitude;
}

}  // namespace

// XAudio2 receives the plain pan and volume, a DirectSound voice receives a combined pair, and a
// software buffer keeps a linear gain and pan in its record.
int ApplyBufferVolume(SoundBufferRecord* r) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r) && SoundOutput.XAudio2Open) return Platform_SetPanVolume(r, r->Pan, r->VolumeDb[0]);
  if (HasPlatformVoice(r)) {
    // Above two channels the level is only clamped, as CombinePanVolume reckons with just a left
    // and a right side.
    if (r->Format.nChannels > 2) {
      const int level = r->VolumeDb[0] < -10000 ? -10000 : r->VolumeDb[0] > 0 ? 0 : r->VolumeDb[0];
      return Platform_SetPanVolume(r, r->Pan, level);
    }
    int pan = 0, volume = 0;
    CombinePanVolume(r->Is3D ? Level3D(r) : r->VolumeDb[0], r->Pan, &pan, &volume);
    return Platform_SetPanVolume(r, pan, volume);
  }
  if (r->Is3D) {
    int pan = 0, volume = 0;
    // Level3D uses the Volume3D and Pan3D left by the last refresh; the caller's own pan is then
    // applied on top.
    CombinePanVolume(Level3D(r), r->Pan, &pan, &volume);
    // -10000 is made true silence, where the formula would leave a gain of 0.00001.
    r->Gain = volume <= -10000 ? 0.0f : std::pow(10.0f, volume / 2000.0f);
    r->PanValue = PanValueOf(pan);
    return 0;
  }
  // -2000 hundredths, or -20 dB, gives a gain of 0.1.
  r->Gain = r->VolumeDb[0] <= -10000 ? 0.0f : std::pow(10.0f, r->VolumeDb[0] / 100.0f / 20.0f);
  r->PanValue = PanValueOf(r->Pan);
  return 0;
}

int LockBuffer(SoundBufferRecord* r, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize, void** second,
               uint32_t* secondSize) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_Lock(r, offset, size, first, firstSize, second, secondSize);
  return LockSampleBlock(r, offset, size, first, firstSize, second, secondSize);
}

// Hands out pointers straight into the sample block, as one region or as two when the range wraps.
// It does not take the mixer's lock.
int LockSampleBlock(SoundBufferRecord* r, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize,
                    void** second, uint32_t* secondSize) {
  if (!r->Data) return -1;
  const uint32_t align = r->Format.nBlockAlign;
  const uint32_t length = static_cast<uint32_t>(r->Length);
  const uint32_t total = length * align;
  // A request no larger than the ring can wrap once at most, so two regions are enough.
  if (size > total) return -1;
  uint8_t* base = r->Data->samples;
  // A buffer of no frames (a sound whose data is empty) locks as one empty region.
  if (total == 0) {
    *first = base;
    *firstSize = 0;
    *second = nullptr;
    *secondSize = 0;
    return 0;
  }
  if (offset >= total) return -1;
  *first = base + offset;
  // With 100 frames of 4 bytes, offset 320 and size 160 give 80 bytes at the end and 80 at the
  // start. Offset 398 and size 4 pass the frame test but overrun in bytes, and split 2 and 2.
  const uint32_t o = offset / align, n = size / align;
  if (o + n > length) {
    // Across the end of the ring the two parts hold whole frames.
    *firstSize = (length - o) * align;
    *second = base;
    *secondSize = (n - (length - o)) * align;
  } else if (offset + size <= total) {
    *firstSize = size;
    *second = nullptr;
    *secondSize = 0;
  } else {
    // The part frame of an unaligned region that reaches past the end comes round to the start
    // rather than out of the block.
    *firstSize = total - offset;
    *second = base;
    *secondSize = size - *firstSize;
  }
  return 0;
}

int UnlockBuffer(SoundBufferRecord* r, void* first, uint32_t firstSize, void* second, uint32_t secondSize) {
  if (!r->Valid) return -1;
  if (HasPlatformVoice(r)) return Platform_Unlock(r, first, firstSize, second, secondSize);
  // Writes already went directly into the block, so there is nothing to hand back.
  return 0;
}

// Writes from the start of the buffer. A size beyond the software buffer's whole frames fails in
// the lock and copies nothing.
int CopyPcmIntoBuffer(SoundBufferRecord* r, const void* pcm, uint32_t size) {
  void *first = nullptr, *second = nullptr;
  uint32_t firstSize = 0, secondSize = 0;
  if (LockBuffer(r, 0, size, &first, &firstSize, &second, &secondSize) < 0) {
    LogFormatUtf16(u"サウンドデータの転送に失敗しました_1");
    return -1;
  }
  std::memcpy(first, pcm, firstSize);
  // The second region continues the source where the first one ended.
  if (second) std::memcpy(second, static_cast<const uint8_t*>(pcm) + firstSize, secondSize);
  if (UnlockBuffer(r, first, firstSize, second, secondSize) < 0) {
    LogFormatUtf16(u"サウンドデータの転送に失敗しました_2");
    return -1;
  }
  return 0;
}

}  // namespace VaDed
