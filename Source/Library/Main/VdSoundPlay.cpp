// Playback control of Sound handles: play, stop, volume, pan, frequency, positions and loop points.
// Normal handles are served through their play buffers, stream handles through the stream code.
#include <cmath>

#include "VdBase.h"
#include "VdLog.h"
#include "VdSoundStream.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// Moves on to the handle's next buffer, so that with several buffers a new play can overlap the
// last one. With three buffers, buffer 2 is followed by (2 + 1) % 3 = 0. A restart of 1 begins at
// byte 0; another value takes over the position the previous buffer had reached, which is why that
// is read before the index changes. Returns 1 when the chosen buffer is already playing and no
// restart was asked for.
int PrepareNormalPlay(SoundHandleRecord* h, int restart) {
  uint32_t position = 0;
  GetBufferPosition(&h->Buffers[h->CurrentBuffer], &position, nullptr);
  h->CurrentBuffer = (h->CurrentBuffer + 1) % (h->BufferCount > 0 ? h->BufferCount : 1);
  SoundBufferRecord* b = &h->Buffers[h->CurrentBuffer];
  if (!b->Valid) return -1;
  const int playing = IsBufferPlaying(b);
  if (playing < 0) return -1;
  if (playing) {
    if (!restart) return 1;
    StopBuffer(b, 0);
  }
  SetBufferPosition(b, restart == 1 ? 0 : position);
  ApplyPlaySettings(h, b, 0);
  return 0;
}

// Maps a linear volume to a logarithmic scale from -10000, silence, to 0 at 255. Volume 128 gives
// log10(128 / 255) * 50 * 100 = -1496, or -299 when VolumeCurve is set. Zero is answered before
// the logarithm, which would be minus infinity there. Volume 1 on the steeper curve comes to about
// -12032 and is held at -10000.
int DecibelsOfVolume(int volume) {
  if (volume < 0) volume = 0;
  if (volume == 0) return -10000;
  const double k = SoundModule.VolumeCurve ? 10.0 : 50.0;
  int db = static_cast<int>(std::log10(volume / 255.0) * k * 100.0);
  return db < -10000 ? -10000 : db;
}

// A stream's buffer is its ring, which may belong to another stream. It is asked for without
// displacing the ring's present user, so the answer is null while another stream holds it, and
// callers must test for that.
SoundBufferRecord* CurrentBufferOf(SoundHandleRecord* h) {
  if (h->Kind == 1) {
    SoundBufferRecord* ring = nullptr;
    return TakeStreamBuffer(h, &ring, 0) == 0 ? ring : nullptr;
  }
  return &h->Buffers[h->CurrentBuffer];
}

// A sample of -1 is the request to clear and skips the range test. A sound whose length is unknown
// reports a total of -1, so a sample of 0 or more is refused for it.
int LoopSetterChecks(int64_t sample, int handle, int onWorker, SoundHandleRecord** out) {
  if (!SoundModule.Initialised) return -1;
  SoundHandleRecord* h = FindSoundHandle(handle, onWorker);
  if (!h) return -1;
  if (sample != -1 && sample >= GetSoundHandleTotalSamples(handle, onWorker)) return -1;
  *out = h;
  return 0;
}

}  // namespace

// Carries the handle's stored settings to the buffer about to play. A value set for the next play
// replaces the stored one once: its flag is cleared as it is used, and the play after that returns
// to the handle's own value.
void ApplyPlaySettings(SoundHandleRecord* h, SoundBufferRecord* b, int allChannelsAtOnce) {
  for (int c = 0; c < 8; ++c) {
    int volume = h->VolumeDb[c];
    if (h->NextVolumeSet[c]) {
      volume = h->NextVolumeDb[c];
      h->NextVolumeSet[c] = 0;
    }
    if (allChannelsAtOnce) SetBufferVolumes(b, volume);
    else SetBufferVolume(b, c, volume);
  }
  int pan = h->Pan;
  if (h->NextPanSet) {
    pan = h->NextPan;
    h->NextPanSet = 0;
  }
  SetBufferPan(b, pan);
  int frequency = h->Frequency;
  if (h->NextFrequencySet) {
    frequency = h->NextFrequency;
    h->NextFrequencySet = 0;
  }
  // The factor is applied on the way to the buffer and the handle's own frequency stays unscaled:
  // 44100 with a factor of 1.5 plays at 66150.
  if (h->PitchEnabled) frequency = static_cast<int>(static_cast<float>(static_cast<uint32_t>(frequency)) * h->PitchFactor);
  SetBufferFrequency(b, frequency);
  if (!h->Is3D) return;
  // The handle's placement (or the one asked for its next play) goes to the buffer; a 3-D buffer
  // whose placement changed hears it from the start of this play.
  auto take = [](uint8_t* flag, const float* next, const float* current) {
    if (!*flag) return current;
    *flag = 0;
    return next;
  };
  Set3DBufferPosition(b, take(&h->NextPosition3DSet, h->NextPosition3D, h->Position3D));
  Set3DBufferRadius(b, *take(&h->NextRadius3DSet, &h->NextRadius3D, &h->Radius3D));
  Set3DBufferVelocity(b, take(&h->NextVelocity3DSet, h->NextVelocity3D, h->Velocity3D));
  if (b->Is3D && b->Params3DDirty) Refresh3DBuffer(b, 0);
}

// The list nodes are part of the handle record, so a handle can stand in each list once at most.
// The flag keeps a second play from linking the same node again, which would break the chain;
// PrunePlayingSoundList clears InPlayList when it unlinks the node.
void JoinPlayLists(SoundHandleRecord* h) {
  auto join = [h](int32_t* flag, HandleListNode* node, HandleListNode* head, LockRecord* lock) {
    if (*flag) return;
    SoundLockGuard guard(lock);
    node->handle = h->Header.handle;
    node->entry = h;
    HandleListInsertAfter(head, node);
    *flag = 1;
  };
  if (h->Is3D) join(&h->InCycleList, &h->LinkCycle, &SoundModule.SoundCycleListHead, &SoundModule.SoundCycleListLock);
  join(&h->InPlayList, &h->LinkPlay, &SoundModule.SoundPlayListHead, &SoundModule.SoundPlayListLock);
}

// Messages are pumped so that the window keeps responding during the wait. The handle is looked up
// anew on each pass, and the loop ends on a failed lookup as well as on the end of the sound,
// since only an answer of 1 continues it.
void WaitWhilePlaying(int handle) {
  while (PumpMessages() == 0 && IsSoundHandlePlaying(handle) == 1) SleepMs(1);
}

int PlaySoundHandle(int handle, int playType, int restart) {
  if (!IsSoundOutputOpen()) return -1;
  // Nothing starts while the window is inactive (unless the program runs in the background).
  Win_WaitWhileInactive();
  // The record is looked up after the wait above, which may last long, so no pointer to it is held
  // meanwhile.
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return PlayStreamSound(handle, playType, restart);
  if (h->BufferCount == 0) return -1;
  if (PrepareNormalPlay(h, restart) == 1 && !restart) return 0;
  if (PlayBuffer(&h->Buffers[h->CurrentBuffer], playType == 3) < 0) return -1;
  JoinPlayLists(h);
  // Play type 0 blocks the caller until the sound has ended; the other types return at once.
  if (playType == 0) WaitWhilePlaying(handle);
  return 0;
}

// A null endOfLoopOnly stops the sound at once. For a normal sound any non-null pointer asks it to
// play out without looping, while the stream code also looks at the value pointed to.
int StopSoundHandle(int handle, int* endOfLoopOnly) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return StopStreamSound(h, endOfLoopOnly);
  for (int i = 0; i < h->BufferCount; ++i) {
    SoundBufferRecord* b = &h->Buffers[i];
    if (!endOfLoopOnly) {
      // A full stop forgets the held state too; otherwise SuspendPlayingSounds would start the
      // sound again when the window comes back.
      h->Suspended[i] = h->SuspendedWasPlaying[i] = 0;
    }
    const int playing = IsBufferPlaying(b);
    if (playing < 0) return -1;
    if (!playing) continue;
    if (!endOfLoopOnly) {
      StopBuffer(b, 0);
    } else if (SoundOutput.SoftwareMixing || SoundOutput.XAudio2Open) {
      // Clearing the flag is enough here: the buffer runs on to its end and does not go round
      // again. The other output has to be stopped and started again without looping.
      b->Loop = 0;
    } else {
      StopBuffer(b, 0);
      PlayBuffer(b, 0);
    }
  }
  return 0;
}

// A sound held by SuspendPlayingSounds still counts as playing if it was playing when held, so a
// wait for its end does not return early. A buffer that answers with an error counts as playing as
// well.
int IsSoundHandlePlaying(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return IsStreamPlaying(h);
  for (int i = 0; i < h->BufferCount; ++i) {
    if (h->Suspended[i]) {
      if (h->SuspendedWasPlaying[i]) return 1;
    } else if (IsBufferPlaying(&h->Buffers[i]) != 0) {
      return 1;
    }
  }
  return 0;
}

// Sets the buffers now and stores the value for later plays, where ApplyPlaySettings reads
// VolumeDb. The linear value is kept beside it for the same eight channels.
int SetSoundHandleVolume(int volume, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (volume < 0) volume = 0;
  const int db = DecibelsOfVolume(volume);
  for (int i = 0; i < h->BufferCount; ++i) SetBufferVolumes(&h->Buffers[i], db);
  for (int c = 0; c < 8; ++c) {
    h->VolumeDb[c] = db;
    h->Volume[c] = volume;
  }
  return 0;
}

// Only later conversions use the new curve. Handles keep the VolumeDb already worked out until
// their volume is set again.
int SetSoundVolumeCurve(int flag) {
  SoundModule.VolumeCurve = flag;
  return 0;
}

// Shifts the buffer's -10000 to 0 range up to 0 to 10000, which leaves -1 free to report failure.
// SetSoundHandleVolumeDb takes the same shifted scale, so a value read here can be handed back to
// it.
int GetSoundHandleChannelVolume(int channel, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h || channel < 0 || channel > 7) return -1;
  SoundBufferRecord* b = CurrentBufferOf(h);
  int volume = 0;
  if (!b || GetBufferVolume(b, channel, &volume) < 0) return -1;
  return volume + 10000;
}

int SetSoundHandleVolumeDb(int volume, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  int d = volume - 10000;
  if (d < -10000) d = -10000;
  for (int i = 0; i < h->BufferCount; ++i) SetBufferVolumes(&h->Buffers[i], d);
  const float k = SoundModule.VolumeCurve ? 10.0f : 50.0f;
  const float e = static_cast<float>(d) / k / 100.0f;
  // Runs DecibelsOfVolume backwards to keep the linear value in step. On the steeper curve a
  // volume of 8504 gives d = -1496 and e = -0.2992; ten to that power is about 0.502, and times
  // 256 it is stored as 128.
  const int value = static_cast<int>(static_cast<double>(PowF(10.0f, e)) / 0.9999999999 * 256.0);
  for (int c = 0; c < 8; ++c) {
    h->VolumeDb[c] = d;
    h->Volume[c] = value;
  }
  return 0;
}

int SetSoundHandlePan(int pan, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  for (int i = 0; i < h->BufferCount; ++i) SetBufferPan(&h->Buffers[i], pan);
  h->Pan = pan;
  return 0;
}

int GetSoundHandlePan(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  SoundBufferRecord* b = CurrentBufferOf(h);
  int pan = 0;
  if (!b || GetBufferPan(b, &pan) < 0) return -1;
  return pan;
}

// The buffers get the pitch-scaled rate but the handle stores the plain one. ApplyPlaySettings
// multiplies by PitchFactor at every play, so storing the scaled rate would apply the factor
// twice.
int SetSoundHandleFrequency(int frequency, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (frequency == -1) frequency = 0;
  int applied = frequency;
  if (h->PitchEnabled) applied = static_cast<int>(static_cast<float>(frequency) * h->PitchFactor);
  for (int i = 0; i < h->BufferCount; ++i) SetBufferFrequency(&h->Buffers[i], applied);
  h->Frequency = frequency;
  return 0;
}

int GetSoundHandleFrequency(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  SoundBufferRecord* b = CurrentBufferOf(h);
  int hz = 0;
  if (!b || GetBufferFrequency(b, &hz) < 0) return -1;
  return hz;
}

int64_t GetSoundHandlePosition(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return GetStreamPosition(h);
  uint32_t play = 0;
  if (GetBufferPosition(&h->Buffers[h->CurrentBuffer], &play, nullptr) < 0) return -1;
  return play;
}

int SetSoundHandlePosition(int64_t bytes, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return SeekStream(bytes, handle, 0);
  return SetBufferPosition(&h->Buffers[h->CurrentBuffer], static_cast<uint32_t>(bytes));
}

// Divides the byte position by the frame size before turning it into time. At 44100 Hz with 4-byte
// frames, byte 88200 is frame 22050, which is 500 ms.
int64_t GetSoundHandleCurrentTime(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return GetStreamCurrentTime(h);
  const int64_t position = GetSoundHandlePosition(handle);
  if (position < 0) return -1;
  return SamplesToMs(static_cast<int>(h->Format.nSamplesPerSec), position / h->Format.nBlockAlign);
}

int SetSoundHandleCurrentTime(int64_t milliseconds, int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  // The time becomes a whole number of frames first and bytes second, so the offset falls on a
  // frame boundary: 500 ms at 44100 Hz is 22050 frames, or 88200 bytes when a frame has 4.
  const int64_t bytes = MsToSamples(static_cast<int>(h->Format.nSamplesPerSec), milliseconds) * h->Format.nBlockAlign;
  if (h->Kind == 1) return SeekStream(bytes, handle, 0);
  return SetBufferPosition(&h->Buffers[h->CurrentBuffer], static_cast<uint32_t>(bytes));
}

// A sample here is one frame, all channels together. The test of nBlockAlign keeps a handle
// without a format from dividing by zero and makes its length unknown, -1.
int64_t GetSoundHandleTotalSamples(int handle, int onWorker) {
  SoundHandleRecord* h = FindSoundHandle(handle, onWorker);
  if (!h) return -1;
  if (h->Kind == 1) return h->TotalSamples;
  if (h->Kind == 0 && h->Format.nBlockAlign) return h->DataSize / h->Format.nBlockAlign;
  return -1;
}

int64_t GetSoundHandleTotalTime(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  const int64_t samples = GetSoundHandleTotalSamples(handle, 0);
  if (samples < 0) return -1;
  return SamplesToMs(static_cast<int>(h->Format.nSamplesPerSec), samples);
}

int64_t MsToSamples(int rate, int64_t milliseconds) {
  return MulDivU64(static_cast<uint64_t>(milliseconds), static_cast<uint32_t>(rate), 1000);
}

int64_t SamplesToMs(int rate, int64_t samples) {
  // A handle whose format has not been set has a rate of 0, which must not reach the division.
  if (rate == 0) return 0;
  return MulDivU64(static_cast<uint64_t>(samples), 1000, static_cast<uint32_t>(rate));
}

namespace {

// A pending load runs before the table's lock is taken: the load itself needs that lock.
void WaitForPendingLoad(int handle, int onWorker) {
  if (!onWorker) FindSoundHandle(handle, 0);
}

// The steps the two loop setters share: checks, a clear by -1 (reported as 1), the turn of a
// normal sound into a stream, and the refusal of a stream of two or more sources.
int PrepareLoopSetter(int64_t sample, int handle, int onWorker, const char16_t* manySourcesMessage,
                      void (*clear)(SoundHandleRecord*), SoundHandleRecord** out) {
  SoundHandleRecord* h = nullptr;
  if (LoopSetterChecks(sample, handle, onWorker, &h) < 0) return -1;
  // The clear comes before the conversion below, so removing a loop point does not turn a normal
  // sound into a stream.
  if (sample == -1) {
    clear(h);
    return 1;
  }
  if (h->Kind != 1) {
    if (onWorker || ConvertSoundToStream(handle) < 0) return -1;
    // The conversion deletes the handle and makes it again under the same number, so the old
    // record pointer must not be used any more.
    h = FindSoundHandle(handle, onWorker);
    if (!h) return -1;
  }
  if (h->SourceCount >= 2) {
    LogFormatUtf16(manySourcesMessage);
    return -1;
  }
  *out = h;
  return 0;
}

}  // namespace

// LoopPoint is the place a loop jumps back to, while LoopStart, set by the next setter, is where
// the pass ends and the jump is made. Setting the point also sets LoopCount to 255, which
// EndStreamSource reads as looping without end. Clearing puts both back to 0.
int SetSoundLoopPointSampleOnWorker(int64_t sample, int handle, int onWorker) {
  WaitForPendingLoad(handle, onWorker);
  SoundTableLock lock;
  SoundHandleRecord* h = nullptr;
  const int prepared = PrepareLoopSetter(
      sample, handle, onWorker,
      u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n",
      [](SoundHandleRecord* r) {
        r->Sources[0].LoopPoint = 0;
        r->Sources[0].LoopCount = 0;
      },
      &h);
  if (prepared != 0) return prepared < 0 ? -1 : 0;
  h->Sources[0].LoopPoint = sample;
  SetSoundConvertLoopPoint(&h->Sources[0].Convert, sample);
  h->Sources[0].LoopCount = 255;
  return 0;
}

int SetSoundLoopStartSampleOnWorker(int64_t sample, int handle, int onWorker) {
  WaitForPendingLoad(handle, onWorker);
  SoundTableLock lock;
  SoundHandleRecord* h = nullptr;
  const int prepared = PrepareLoopSetter(
      sample, handle, onWorker,
      u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n",
      [](SoundHandleRecord* r) { r->Sources[0].LoopStart = -1; }, &h);
  if (prepared != 0) return prepared < 0 ? -1 : 0;
  h->Sources[0].LoopStart = sample;
  // Data past the new loop end has already been decoded into the ring. Seeking to the place now
  // being heard makes the ring fill again, this time with the limit in force. With 4-byte frames
  // and sample 44100 the limit is byte 176400, so a DecodePos of 200000 needs the seek. PlayPos is
  // brought up to date first because it is only as fresh as the last update.
  if (h->DecodePos > sample * h->Format.nBlockAlign) {
    UpdateStreamPlayPos(h, -1);
    SeekStream(h->PlayPos, handle, onWorker);
  }
  return 0;
}

int SetSoundLoopPointSample(int64_t sample, int handle) { return SetSoundLoopPointSampleOnWorker(sample, handle, 0); }
int SetSoundLoopStartSample(int64_t sample, int handle) { return SetSoundLoopStartSampleOnWorker(sample, handle, 0); }

int SetSoundLoopPointTimeOnWorker(int64_t milliseconds, int handle, int onWorker) {
  SoundHandleRecord* h = FindSoundHandle(handle, onWorker);
  if (!h) return -1;
  // The clearing value -1 is passed through unconverted, as it is not a time. The sample rate
  // comes from the handle, hence the lookup before the setter makes its own.
  const int64_t sample = milliseconds == -1 ? -1 : MsToSamples(static_cast<int>(h->Format.nSamplesPerSec), milliseconds);
  return SetSoundLoopPointSampleOnWorker(sample, handle, onWorker);
}

int SetSoundLoopPointTime(int64_t milliseconds, int handle) {
  return SetSoundLoopPointTimeOnWorker(milliseconds, handle, 0);
}

int SetSoundLoopStartTime(int64_t milliseconds, int handle, int onWorker) {
  SoundHandleRecord* h = FindSoundHandle(handle, onWorker);
  if (!h) return -1;
  const int64_t sample = milliseconds == -1 ? -1 : MsToSamples(static_cast<int>(h->Format.nSamplesPerSec), milliseconds);
  return SetSoundLoopStartSampleOnWorker(sample, handle, onWorker);
}

// Kind 1 is a sound handle and anything else is a music handle, and each has its own stop and
// delete. Zeroing the handle makes a second call do nothing.
int StopFilePlaySound() {
  SoundModuleState& m = SoundModule;
  if (m.MusicFilePlayHandle != 0) {
    if (m.MusicFilePlayKind == 1) {
      StopSoundHandle(m.MusicFilePlayHandle, nullptr);
      DeleteSoundHandle(m.MusicFilePlayHandle);
    } else {
      StopMusicHandle(m.MusicFilePlayHandle);
      DeleteHandle(m.MusicFilePlayHandle);
    }
    m.MusicFilePlayHandle = 0;
  }
  return 0;
}

}  // namespace VaDed
