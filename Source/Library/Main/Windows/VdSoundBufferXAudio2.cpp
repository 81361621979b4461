// The XAudio2 body of the play buffers. Each buffer has a source voice whose callback submits the
// buffer's frames just ahead of need, at most a sixtieth of a second per submitted buffer; mono
// data is widened to stereo in a second area of the sample block so that the voice can be panned.
#include "VdSoundXAudio2Win.h"

#include <cmath>
#include <cstring>
#include <new>

#include "VdSystem.h"

namespace VaDed {

namespace {

// Plays sound buffers through XAudio2 source voices. XAudio2_CreateBuffer allocates or shares the
// sample block and builds the callback, the optional 3-D submix with its reverb, and the source
// voice, in that order. Once XAudio2_Play starts the voice, its processing passes call FeedVoice,
// which submits frames from MixPos onwards, while PlayPos follows as submitted buffers end. 3-D
// values reach the voice in two steps, XAudio2_Copy3DToEmitter and then XAudio2_Refresh3D.
// StepReverbTail is to be polled after a stop, to switch the reverb off once it has faded.
IXAudio2SourceVoice* Source(SoundBufferRecord* r) { return static_cast<IXAudio2SourceVoice*>(r->Voice); }
IXAudio2SubmixVoice* Submix(SoundBufferRecord* r) { return static_cast<IXAudio2SubmixVoice*>(r->SubmixVoice); }

class SOUNDBUFFER_CALLBACK final : public IXAudio2VoiceCallback {
 public:
  explicit SOUNDBUFFER_CALLBACK(SoundBufferRecord* record) : record_(record) {}

  void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 required) override { FeedVoice(record_, required); }
  void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
  void STDMETHODCALLTYPE OnStreamEnd() override {}
  void STDMETHODCALLTYPE OnBufferStart(void*) override {}
  // PlayPos jumps to the end of what has been submitted, so the reported position moves in steps
  // of whole submissions.
  void STDMETHODCALLTYPE OnBufferEnd(void*) override { record_->PlayPos = record_->MixPos; }
  void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
  void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

  static void FeedVoice(SoundBufferRecord* b, UINT32 required) {
    int p = b->MixPos;
    // A sixtieth of a second in frames: 735 at 44100 Hz.
    const int chunk = static_cast<int>(b->Format.nSamplesPerSec / 60);
    // Uses the voice's channels, not the buffer's: a 16-bit mono buffer is fed as four-byte frames
    // from its widened area.
    const int frameSize = b->Format.wBitsPerSample * b->VoiceChannels / 8;
    if (frameSize <= 0 || !b->Data) return;
    const uint8_t* data = b->Data->second ? b->Data->second : b->Data->samples;
    UINT32 submitted = 0;
    while (submitted < required) {
      if (p >= b->Length) {
        if (!b->Loop) {
          StopBuffer(b, 0);
          break;
        }
        p = 0;
      }
      int n = chunk < b->Length - p ? chunk : b->Length - p;
      // The whole request, not what remains of it, limits one submission.
      if (static_cast<UINT32>(n) * frameSize > required) n = static_cast<int>(required / frameSize);
      // Reached when the request is smaller than one frame or a looping buffer has no length;
      // without it the loop would not end.
      if (n <= 0) break;
      XAUDIO2_BUFFER buffer{};
      buffer.AudioBytes = static_cast<UINT32>(n * frameSize);
      // XAudio2 reads this memory in place and takes no copy, so the sample block must outlive the
      // queued buffers.
      buffer.pAudioData = data + static_cast<size_t>(p) * frameSize;
      buffer.pContext = b;
      if (FAILED(Source(b)->SubmitSourceBuffer(&buffer, nullptr))) break;
      submitted += buffer.AudioBytes;
      p += n;
    }
    b->MixPos = p;
  }

 private:
  SoundBufferRecord* record_;
};

void DestroyVoices(SoundBufferRecord* r) {
  // The source voice goes first because it sends into the submix voice, which cannot be destroyed
  // while something still sends to it. The callback goes last, since the source voice may call it
  // until its destruction returns.
  if (r->Voice) Source(r)->DestroyVoice();
  r->Voice = nullptr;
  if (r->SubmixVoice) Submix(r)->DestroyVoice();
  r->SubmixVoice = nullptr;
  if (r->ReverbEffect) static_cast<IUnknown*>(r->ReverbEffect)->Release();
  r->ReverbEffect = nullptr;
  delete static_cast<SOUNDBUFFER_CALLBACK*>(r->VoiceCallback);
  r->VoiceCallback = nullptr;
}

// Turns hundredths of a decibel into a linear factor: 0 gives 1, -600 about 0.5 and -2000 gives
// 0.1.
float Gain(int hundredths) { return std::pow(10.0f, hundredths / 2000.0f); }

// The curves and defaults every 3-D emitter starts with.
const X3DCurvePoint kVolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
// Distances in these curves are fractions of the emitter's CurveDistanceScaler: with a scaler of
// 14 the low-frequency level reaches zero at 3.5 and the volume at 14.
const X3DCurvePoint kLowFrequencyPoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
const X3DCurvePoint kReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
const X3DCurve kVolumeCurve = {kVolumePoints, 2};
const X3DCurve kLowFrequencyCurve = {kLowFrequencyPoints, 3};
const X3DCurve kReverbCurve = {kReverbPoints, 3};

}  // namespace

// Exposed for the feed tests: one processing pass asking for the given bytes.
void FeedXAudio2Voice(SoundBufferRecord* r, uint32_t required) { SOUNDBUFFER_CALLBACK::FeedVoice(r, required); }

// With a source the new buffer is a duplicate: it shares the source's sample block and takes its
// format, and size and format are not looked at, so format may then be null. A mono format gets a
// stereo voice, with block size and byte rate doubled to match.
int XAudio2_CreateBuffer(SoundBufferRecord* r, uint32_t size, const WAVEFORMATEX* format, SoundBufferRecord* source) {
  const WAVEFORMATEX& f = source ? source->Format : *format;
  WAVEFORMATEX voiceFormat = f;
  const bool widened = f.nChannels == 1;
  if (widened) {
    voiceFormat.nChannels = 2;
    voiceFormat.nBlockAlign = static_cast<WORD>(f.nBlockAlign * 2);
    voiceFormat.nAvgBytesPerSec = f.nAvgBytesPerSec * 2;
  }
  if (source) {
    if (!source->Data) return -1;
    r->Data = RetainSampleBlock(source->Data);
  } else {
    r->Data = AllocSampleBlock(size, widened ? 1 : 0);
    if (!r->Data) return -1;
  }
  r->VoiceChannels = voiceFormat.nChannels;
  // Whatever was made is undone, the sample block included, which the caller does not hold yet.
  auto fail = [r]() {
    // The voices go before the samples they may be reading.
    DestroyVoices(r);
    ReleaseSampleBlock(r->Data);
    r->Data = nullptr;
    return -1;
  };
  auto* callback = new (std::nothrow) SOUNDBUFFER_CALLBACK(r);
  if (!callback) return fail();
  r->VoiceCallback = callback;
  IXAudio2Voice* master = XAudio2MasteringVoice();
  // Both sends need the filter flag, because XAudio2_Refresh3D sets a low-pass on each of them.
  // The second is counted only for a 3-D buffer, once its submix voice exists.
  XAUDIO2_SEND_DESCRIPTOR sends[2] = {{XAUDIO2_SEND_USEFILTER, master}, {XAUDIO2_SEND_USEFILTER, nullptr}};
  XAUDIO2_VOICE_SENDS sendList{1, sends};
  if (r->Is3D) {
    // The channel count is passed in because a duplicate's own Format is not filled in until
    // later.
    if (XAudio2_Setup3D(r, f.nChannels, source) < 0) return fail();
    sends[1].pOutputVoice = Submix(r);
    sendList.SendCount = 2;
  }
  IXAudio2SourceVoice* voice = nullptr;
  // The 2.0 is the highest frequency ratio the voice allows, so a 44100 Hz buffer plays at 88200
  // Hz at most.
  HRESULT created = XAudio2.Version == 8
                        ? XAudio2.Engine->CreateSourceVoice(&voice, &voiceFormat, 0, 2.0f, callback, &sendList, nullptr)
                        : XAudio2.Engine27->CreateSourceVoice(&voice, &voiceFormat, 0, 2.0f, callback, &sendList, nullptr);
  if (FAILED(created) || !voice) return fail();
  r->Voice = voice;
  if (source) {
    // Volumes, pan and format must be in the record before the two calls below, which compute from
    // them.
    std::memcpy(r->VolumeDb, source->VolumeDb, sizeof r->VolumeDb);
    r->Pan = source->Pan;
    r->Format = source->Format;
    XAudio2_ApplyVolumes(r);
    if (source->Frequency > 0) XAudio2_SetFrequency(r, source->Frequency);
  }
  return 0;
}

// Leaves the sample block in the record; it must not be freed before this call, as the voice may
// still be reading it.
int XAudio2_DestroyBuffer(SoundBufferRecord* r) {
  DestroyVoices(r);
  return 0;
}

int XAudio2_Play(SoundBufferRecord* r, int loop) {
  // Set before the voice starts, because the feed reads it from the first pass on.
  r->Loop = loop;
  r->Playing = 1;
  if (FAILED(Source(r)->Start(0, XAUDIO2_COMMIT_NOW))) return -1;
  if (r->Is3D && r->SubmixVoice) {
    Submix(r)->EnableEffect(0, XAUDIO2_COMMIT_NOW);
    // Arms StepReverbTail, whose clock does not run while the buffer is playing.
    r->ReverbTailState = 1;
    r->ReverbTailTime = 0;
  }
  return 0;
}

// Queued buffers and both positions are kept, so a later play goes on from here. With endReverb 0
// the reverb rings on until StepReverbTail ends it.
int XAudio2_Stop(SoundBufferRecord* r, int endReverb) {
  const HRESULT stopped = Source(r)->Stop(0, XAUDIO2_COMMIT_NOW);
  if (endReverb && r->Is3D && r->SubmixVoice) Submix(r)->DisableEffect(0, XAUDIO2_COMMIT_NOW);
  r->Playing = 0;
  return FAILED(stopped) ? -1 : 0;
}

int XAudio2_GetPosition(SoundBufferRecord* r, uint32_t* playOffset, uint32_t* writeOffset) {
  // Counted in the buffer's own format, not the voice's: frame 100 of a 16-bit mono buffer is byte
  // 200, although the voice has read 400.
  const uint32_t offset = static_cast<uint32_t>(r->PlayPos) * r->Format.nBlockAlign;
  if (playOffset) *playOffset = offset;
  if (writeOffset) *writeOffset = offset;
  return 0;
}

int XAudio2_SetPosition(SoundBufferRecord* r, uint32_t offset) {
  // An offset inside a frame is rounded down: 10 with four-byte frames gives frame 2. Both
  // positions are set before the flush, so a dropped buffer's OnBufferEnd copies the new MixPos
  // and not the old one.
  r->PlayPos = r->MixPos = static_cast<int32_t>(offset / r->Format.nBlockAlign);
  return FAILED(Source(r)->FlushSourceBuffers()) ? -1 : 0;
}

int XAudio2_SetFrequency(SoundBufferRecord* r, int hz) {
  // 0 returns to the buffer's own rate; 22050 on a 44100 Hz buffer gives 0.5.
  const float ratio = hz == 0 ? 1.0f : static_cast<float>(hz) / static_cast<float>(r->Format.nSamplesPerSec);
  return FAILED(Source(r)->SetFrequencyRatio(ratio, XAUDIO2_COMMIT_NOW)) ? -1 : 0;
}

int XAudio2_ApplyVolumes(SoundBufferRecord* r) {
  float gains[8];
  for (int i = 0; i < 8; ++i) gains[i] = Gain(r->VolumeDb[i]);
  if (r->Format.nChannels <= 2) {
    // Both copies of a widened mono channel start from the same gain, which the pan then splits.
    if (r->Format.nChannels == 1) gains[1] = gains[0];
    // Pan lowers the opposite side and raises nothing: -1000 multiplies the right gain by about
    // 0.32. Buffers of more than two channels ignore it.
    if (r->Pan < 0) gains[1] *= Gain(r->Pan);
    else if (r->Pan > 0) gains[0] *= Gain(-r->Pan);
  }
  return FAILED(Source(r)->SetChannelVolumes(static_cast<UINT32>(r->VoiceChannels), gains, XAUDIO2_COMMIT_NOW)) ? -1 : 0;
}

// Brings the widened area up to date after the caller has written to the mono samples; until then
// the voice plays the old data. The two parts are those of a lock that wraps round the end, and a
// null part is skipped. Buffers without a second area need nothing.
int XAudio2_Unlock(SoundBufferRecord* r, void* first, uint32_t firstSize, void* second, uint32_t secondSize) {
  if (!r->Data || !r->Data->second) return 0;
  const int bytes = r->Format.wBitsPerSample / 8;
  const void* parts[2] = {first, second};
  const uint32_t sizes[2] = {firstSize, secondSize};
  for (int part = 0; part < 2; ++part) {
    if (!parts[part]) continue;
    const auto* from = static_cast<const uint8_t*>(parts[part]);
    // The pointer must lie inside the sample area, since the target is derived from its distance
    // to the start: byte 6 of 16-bit data is frame 3 and goes to byte 12.
    const size_t frame = static_cast<size_t>(from - r->Data->samples) / bytes;
    uint8_t* to = r->Data->second + frame * bytes * 2;
    for (uint32_t i = 0; i < sizes[part] / bytes; ++i) {
      std::memcpy(to + i * bytes * 2, from + i * bytes, bytes);
      std::memcpy(to + i * bytes * 2 + bytes, from + i * bytes, bytes);
    }
  }
  return 0;
}

// On failure the parts already made stay in the record, where the caller's DestroyVoices finds
// them.
int XAudio2_Setup3D(SoundBufferRecord* r, int channels, const SoundBufferRecord* source) {
  IUnknown* reverb = nullptr;
  if (CreateXAudio2Reverb(&reverb) < 0 || !reverb) return -1;
  r->ReverbEffect = reverb;
  // The reverb carries the buffer's own channels; a mono buffer's widened voice mixes down into it.
  XAUDIO2_EFFECT_DESCRIPTOR effect{reverb, TRUE, static_cast<UINT32>(channels)};
  XAUDIO2_EFFECT_CHAIN chain{1, &effect};
  IXAudio2SubmixVoice* submix = nullptr;
  const UINT32 rate = static_cast<UINT32>(SoundModule.OutputRate > 0 ? SoundModule.OutputRate : 44100);
  const HRESULT made =
      XAudio2.Version == 8
          ? XAudio2.Engine->CreateSubmixVoice(&submix, static_cast<UINT32>(channels), rate, 0, 0, nullptr, &chain)
          : XAudio2.Engine27->CreateSubmixVoice(&submix, static_cast<UINT32>(channels), rate, 0, 0, nullptr, &chain);
  if (FAILED(made) || !submix) return -1;
  r->SubmixVoice = submix;
  // The whole preset: the engine reads every byte of its parameter form.
  CopyReverbPreset(r->ReverbParams, 0, sizeof r->ReverbParams);
  submix->SetEffectParameters(0, r->ReverbParams, XAudio2.Version == 8 ? 56 : 52, XAUDIO2_COMMIT_NOW);
  // The reverb stays off until XAudio2_Play enables it.
  submix->DisableEffect(0, XAUDIO2_COMMIT_NOW);

  // A duplicate is placed where its source is, with its own cone and azimuths to point at.
  if (source && source->Is3D) {
    r->EmitterCone = source->EmitterCone;
    std::memcpy(r->ChannelAzimuths, source->ChannelAzimuths, sizeof r->ChannelAzimuths);
    r->Emitter = source->Emitter;
    // The copied emitter still points into the source's record, which may be freed before the
    // duplicate.
    r->Emitter.Cone = &r->EmitterCone;
    r->Emitter.ChannelAzimuths = r->ChannelAzimuths;
    return 0;
  }
  r->EmitterCone = X3DCone{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  std::memset(r->ChannelAzimuths, 0, sizeof r->ChannelAzimuths);
  X3DEmitter& e = r->Emitter;
  e = X3DEmitter{};
  e.Cone = &r->EmitterCone;
  e.Front = X3DVector{0, 0, 1};
  e.Top = X3DVector{0, 1, 0};
  e.InnerRadius = 2.0f;
  e.InnerRadiusAngle = 3.14159265f / 4.0f;
  e.ChannelCount = static_cast<uint32_t>(channels);
  e.ChannelRadius = 0.1f;
  e.ChannelAzimuths = r->ChannelAzimuths;
  e.VolumeCurve = &kVolumeCurve;
  e.LowFrequencyCurve = &kLowFrequencyCurve;
  e.ReverbCurve = &kReverbCurve;
  // Holds until XAudio2_Copy3DToEmitter puts the buffer's radius here.
  e.CurveDistanceScaler = 14.0f;
  e.DopplerScaler = 1.0f;
  return 0;
}

// Changes the emitter alone; nothing is heard of it until XAudio2_Refresh3D. The radius stretches
// the curves: with 10, a sound 5 away has half its volume.
void XAudio2_Copy3DToEmitter(SoundBufferRecord* r) {
  r->Emitter.Position = X3DVector{r->Position3D[0], r->Position3D[1], r->Position3D[2]};
  r->Emitter.Velocity = X3DVector{r->Velocity3D[0], r->Velocity3D[1], r->Velocity3D[2]};
  r->Emitter.CurveDistanceScaler = r->Radius3D;
}

int XAudio2_Refresh3D(SoundBufferRecord* r) {
  if (!XAudio2.X3DCalculate || !r->SubmixVoice) return -1;
  float matrix[256] = {};
  X3DDspSettings dsp{};
  dsp.MatrixCoefficients = matrix;
  dsp.SourceChannels = r->Format.nChannels;
  dsp.DestinationChannels = XAudio2.Channels;
  UINT32 flags = 0x1 | 0x4 | 0x8 | 0x10 | 0x20;  // matrix, direct and reverb low-pass, reverb, Doppler
  if (XAudio2.ChannelMask & SPEAKER_LOW_FREQUENCY) flags |= 0x20000;
  XAudio2.X3DCalculate(XAudio2.X3DHandle, &X3DAudioListener, &r->Emitter, flags, &dsp);
  const float pi = 3.14159265f;
  // Maps the coefficient to XAudio2's filter frequency: 1 gives 2 sin 30° = 1, fully open, and 0
  // gives 0.
  XAUDIO2_FILTER_PARAMETERS direct{LowPassFilter, 2.0f * std::sin(pi / 6.0f * dsp.LowPassDirect), 1.0f};
  XAUDIO2_FILTER_PARAMETERS reverb{LowPassFilter, 2.0f * std::sin(pi / 6.0f * dsp.LowPassReverb), 1.0f};
  IXAudio2SourceVoice* voice = Source(r);
  voice->SetFrequencyRatio(dsp.DopplerFactor, XAUDIO2_COMMIT_NOW);
  // The matrices are laid out for the voice's channels, which the engine insists on. A mono
  // buffer's voice carries its one channel twice: each copy takes half of that channel's levels.
  const UINT32 voiceChannels = static_cast<UINT32>(r->VoiceChannels);
  const UINT32 bufferChannels = dsp.SourceChannels;
  const bool widened = voiceChannels != bufferChannels;
  float levels[256];
  // Rows are destination speakers and columns voice channels: for stereo, the right channel's
  // level at speaker 3 is entry 7. A mono level of 0.8 becomes 0.4 for each copy, and the two add
  // up again.
  for (UINT32 d = 0; d < dsp.DestinationChannels; ++d)
    for (UINT32 c = 0; c < voiceChannels && voiceChannels * d + c < 256; ++c)
      levels[voiceChannels * d + c] = widened ? matrix[d] / static_cast<float>(voiceChannels) : matrix[voiceChannels * d + c];
  voice->SetOutputMatrix(XAudio2MasteringVoice(), voiceChannels, dsp.DestinationChannels, levels, XAUDIO2_COMMIT_NOW);
  // The reverb hears every channel of the buffer at the reverb level.
  const float reverbLevel = widened ? dsp.ReverbLevel / static_cast<float>(voiceChannels) : dsp.ReverbLevel;
  float reverbMatrix[64];
  // The submix has the buffer's channels, not the voice's: mono fills 2 x 1 entries at half level,
  // stereo 2 x 2 at full level.
  for (UINT32 i = 0; i < voiceChannels * bufferChannels && i < 64; ++i) reverbMatrix[i] = reverbLevel;
  voice->SetOutputMatrix(Submix(r), voiceChannels, bufferChannels, reverbMatrix, XAUDIO2_COMMIT_NOW);
  voice->SetOutputFilterParameters(XAudio2MasteringVoice(), &direct, XAUDIO2_COMMIT_NOW);
  voice->SetOutputFilterParameters(Submix(r), &reverb, XAUDIO2_COMMIT_NOW);
  return 0;
}

// Returns 0 while the tail still has to be polled and -1 when there is nothing left to do. State 1
// means armed by a play, 2 that the clock is running, 0 that the tail is over.
int StepReverbTail(SoundBufferRecord* r) {
  if (!SoundOutput.XAudio2Open) return -1;
  if (!r->SubmixVoice || r->ReverbTailState == 0) return -1;
  if (r->Playing) return 0;
  const int now = GetMillisecondCount();
  if (r->ReverbTailState == 1) {
    r->ReverbTailState = 2;
    // The three seconds count from the first poll after the stop, not from the stop itself.
    r->ReverbTailTime = now;
    return 0;
  }
  int64_t elapsed = static_cast<int64_t>(now) - r->ReverbTailTime;
  // Covers a millisecond count that has wrapped to zero: from 2147483000 to 500 comes out as 1147.
  if (now < r->ReverbTailTime) elapsed += 0x7FFFFFFF;
  if (elapsed < 3000) return 0;
  r->ReverbTailState = 0;
  Submix(r)->DisableEffect(0, XAUDIO2_COMMIT_NOW);
  return -1;
}

}  // namespace VaDed
