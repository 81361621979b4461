// Sound handles (handle type 3): whole decoded sounds shared by up to 10 play buffers, and
// stream sounds refilled from their sources while they play; the play buffers, the software
// mixer that feeds the WASAPI output, and the DirectSound fallback.
#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "VdHandle.h"
#include "VdSoundConvert.h"
#include "VdSoundX3D.h"

struct IDirectSoundBuffer;

namespace VaDed {

constexpr int kMaxSoundBuffers = 10;
constexpr int kMaxStreamSources = 3;

// Reference-counted PCM behind a software-mixed buffer.
struct SampleBlock {
  uint8_t* samples;
  uint8_t* second;
  uint32_t size;
  int32_t refCount;
};

struct SoundBufferRecord {
  int32_t Valid;
  int32_t Pan;
  int32_t VolumeDb[8];
  int32_t Frequency;  // -1: the data's own rate
  int32_t FrequencySet;
  int32_t Length;  // frames
  WAVEFORMATEX Format;
  int32_t CreateParam;
  int32_t StreamFlag;
  SampleBlock* Data;
  int32_t Playing;
  int32_t PlayPos;
  int32_t MixPos;
  double ResamplePos;
  int32_t Resampling;
  int32_t Loop;
  float PanValue;
  float Gain;
  int32_t StartTimeValid;
  int64_t StartTime;
  int32_t InMixList;
  LinkNode MixNode;
  int32_t StartDelay;
  // Placement of a 3-D buffer; its volume and pan follow from where it stands to the listener.
  int32_t Is3D;
  float Position3D[3];
  float Front3D[3];
  float Top3D[3];
  float Velocity3D[3];
  float Cone3D[4];  // inner angle, outer angle, inner volume, outer volume
  float Radius3D;
  float InnerRadius3D;
  int32_t Params3DDirty;
  float Volume3D;  // software 3-D: distance and cone factor 0..1
  float Pan3D;     // software 3-D: -0.8..0.8
  void* Voice;     // IDirectSoundBuffer of the DirectSound body, IXAudio2SourceVoice of the XAudio2 one
  // The XAudio2 body.
  int32_t ReverbTailState;  // 3-D: 0 idle, 1 started, 2 stopped and waiting
  int32_t ReverbTailTime;
  void* SubmixVoice;
  void* ReverbEffect;
  void* VoiceCallback;
  uint8_t ReverbParams[56];
  int32_t VoiceChannels;
  X3DEmitter Emitter;
  X3DCone EmitterCone;
  float ChannelAzimuths[9];
};

struct StreamSoundSource {
  uint32_t LoopCount;  // low byte: repeats after the first pass; 255 loops for ever
  int32_t DataType;    // 0 decoded PCM, 2 compressed image, 3 read from the file
  void* Image;
  int64_t ImageSize;
  StreamSource Stream;
  int64_t LoopPoint;
  int64_t LoopStart;  // -1: the source's end
  SoundConvertRecord Convert;
};

struct SoundHandleRecord {
  HandleEntryHeader Header;
  HandleListNode Link3D;
  int32_t Is3D;
  int32_t InCycleList;
  HandleListNode LinkCycle;
  int32_t InPlayList;
  HandleListNode LinkPlay;
  int32_t InDeleteWhenStopped;
  HandleListNode LinkDeleteWhenStopped;
  int32_t SurviveDeleteAll;
  int32_t BufferCount;
  int32_t Suspended[kMaxSoundBuffers];
  int32_t SuspendedWasPlaying[kMaxSoundBuffers];
  SoundBufferRecord Buffers[kMaxSoundBuffers];
  WAVEFORMATEX Format;
  int32_t Kind;  // 0 normal, 1 stream
  // Stream sounds.
  int32_t StreamPlayType;
  int32_t UnionHandle;
  int32_t UnionUserCount;
  int32_t UnionCurrentUser;
  int32_t DeletePending;
  int32_t RingSize;
  int32_t WriteOffset;
  int32_t RefillLimit;
  StreamSoundSource Sources[4];
  uint8_t SourceOwnsStream[4];
  int32_t SourceCount;
  int32_t CurrentSource;
  int32_t SourceLoopCounter;
  int64_t DecodePos;
  int32_t FileStreamed;
  int64_t TotalSamples;
  int64_t PlayPos;
  uint32_t LastCursor;
  uint8_t Started;
  uint8_t Ending;
  uint8_t LoopJumpPending;
  uint8_t EndReached;
  int64_t LoopJumpTarget;
  int32_t StopLoopRequest;
  uint32_t EndWriteOffset;
  uint32_t EndCursor;
  uint32_t LoopJumpOffset;
  HandleListNode LinkStream;
  // Normal sounds.
  int32_t DataSize;
  void* Data;
  int32_t* DataRefCount;
  int32_t CurrentBuffer;
  int32_t ReverbEnabled;
  uint8_t ReverbParams[52];
  int32_t VolumeDb[8];
  int32_t Volume[8];
  int32_t Pan;
  int32_t Frequency;
  float Position3D[3];
  float Radius3D;
  float Velocity3D[3];
  int32_t PitchEnabled;
  float PitchFactor;
  uint8_t NextVolumeSet[8];
  uint8_t NextPanSet, NextFrequencySet, NextPosition3DSet, NextRadius3DSet, NextVelocity3DSet;
  int32_t NextVolumeDb[8];
  int32_t NextPan;
  int32_t NextFrequency;
  float NextPosition3D[3];
  float NextRadius3D;
  float NextVelocity3D[3];
};

struct SoundLoadParams {
  int32_t SurviveDeleteAll;
  int32_t Is3D;
  int32_t HoldMode;
  int32_t PitchEnabled;
  float PitchRate;
  int32_t StretchEnabled;
  float StretchRate;
  int64_t LoopStartTime;
  int64_t LoopStartSample;
  int64_t LoopEndTime;
  int64_t LoopEndSample;
  int32_t IgnoreLoopArea;
  int32_t DecoderFlags;
  int32_t OggBytesPerSample;
  int32_t OggReadMode;
};

// A tone buffer: half a second of 16-bit mono at 44100 Hz played looping and refilled from its
// tone table as it plays.
constexpr int kBeepFrames = 22050;
struct BeepBuffer {
  SoundBufferRecord Buffer;
  int32_t WritePos;  // next frame of the ring to write
  int32_t TableIndex;
  int32_t TableLength;
  int16_t* Table;  // owned
  int32_t VolumeResetPending;
  uint32_t VolumeResetTime;
  int32_t StopPending;
  uint32_t StopTime;
};

// A Music handle (type 5): MIDI music played through the platform's MIDI paths.
struct MusicHandleRecord {
  HandleEntryHeader Header;
  int32_t Playing;
  int32_t SegmentStarted;
  int32_t Volume;
  void* MidiData;  // owned
  int32_t MidiDataSize;
  void* Segment;
};

struct SoundModuleState {
  int32_t Initialised;
  int32_t OutputRate;
  float ListenerPosition[3];
  float ListenerFront[3];
  float ListenerCone[4];
  float ListenerRight[3];
  HandleListNode Sound3DListHead, Sound3DListTail;
  LockRecord Sound3DListLock;
  HandleListNode SoundPlayListHead, SoundPlayListTail;
  LockRecord SoundPlayListLock;
  HandleListNode SoundStreamListHead, SoundStreamListTail;
  LockRecord SoundStreamListLock;
  HandleListNode SoftSoundPlayerListHead, SoftSoundPlayerListTail;
  HandleListNode SoundDeleteWhenStoppedListHead, SoundDeleteWhenStoppedListTail;
  HandleListNode SoundCycleListHead, SoundCycleListTail;
  LockRecord SoundCycleListLock;
  int32_t Create3DDefault;
  int32_t VolumeCurve;
  SoundLoadParams LoadDefaults;
  int32_t SoundFilePlayHandle;
  int32_t MusicFilePlayHandle;
  int32_t MusicFilePlayKind;
  int32_t BeepPlaying;
  int32_t BeepIndex;
  int32_t BeepState;
  int32_t CaptureActive;
  int32_t CaptureSamples;  // frames written so far
  void* CaptureFile;       // write-only file
  BeepBuffer BeepBuffers[3];
  int16_t SineTable[65536];
  int16_t Byte8To16Table[256];
};

extern SoundModuleState SoundModule;

// Holds one of the sound module's locks for a scope.
class SoundLockGuard {
 public:
  explicit SoundLockGuard(LockRecord* lock) : lock_(lock) { EnterLock(lock_, __FILE__, __LINE__); }
  ~SoundLockGuard() { Release(); }
  // Leaves the lock before the scope ends.
  void Release() {
    if (lock_) LeaveLock(lock_);
    lock_ = nullptr;
  }
  SoundLockGuard(const SoundLockGuard&) = delete;
  SoundLockGuard& operator=(const SoundLockGuard&) = delete;

 private:
  LockRecord* lock_;
};

// The output format the mixer writes (Part of the output state).
struct MixFormat {
  int32_t channels;
  int32_t sampleRate;
  int32_t blockAlign;
  int32_t containerBits;
  int32_t validBits;
  int32_t isFloat;
};

struct MixerState {
  LinkList mixList;
  LockRecord lock;
  int32_t FloatAccumulate;
  int32_t AccumCapacity;
  void* Accum;
  uint64_t MixedFrames;
  int32_t LimiterActive;
  float LimiterGain;
  int32_t LimiterRamp;
  int32_t LimiterCount;
};

extern MixerState Mixer;

struct SoundOutputState {
  void* Device;  // the IDirectSound, or 1 while a mixed output is open
  int32_t SoftwareMixing;
  int32_t WasapiUnusable;
  int32_t ForceDirectSound;  // test switch: skips WASAPI
  MixFormat Mix;
  int32_t StreamThreadState;
  // Outputs that the program never selects; tests switch them on.
  int32_t MidiMode;  // 0 MCI, 1 or 2 DirectMusic
  int32_t UseAsio;
  int32_t UseWaveOut;
  int32_t UseXAudio2;
  int32_t LocSoftwareBuffers;  // DirectSound buffers located in software instead of static
  int32_t XAudio2Open;  // buffers then feed their own voices, as software buffers loop by themselves
  // MIDI through MCI: the music is asked to play, and the sequencer device is open and playing.
  int32_t MidiPlayRequest;
  int32_t MciPlaying;
  // DirectSound's primary buffer and the looping silent buffer that keeps the device running.
  ::IDirectSoundBuffer* PrimaryBuffer;
  ::IDirectSoundBuffer* SilentBuffer;
  void* StreamThread;  // the stream-service thread's handle, or null
};

extern SoundOutputState SoundOutput;

// WASAPI exclusive mode, off by default: with 1 the next output start tries it before shared mode
// (and falls back to shared mode when the device refuses it). -1 while an output is open.
int SetWasapiExclusiveMode(int flag);
// 1 while the open output is WASAPI in exclusive mode.
int IsWasapiExclusive();

// Module start and end, called by the library's start and end.
int InitSoundModule();
int EndSoundModule();
int DeleteFinishedSounds();
int ProcessMusicHandles();
int InitMusicHandleEntry(HandleEntryHeader* entry);
int TermMusicHandleEntry(HandleEntryHeader* entry);

// Music handles: MIDI data held by the handle, played looping until stopped.
int IsMusicHandlePlaying(int handle);
int StopMusicHandle(int handle);
// The MIDI platform steps (Windows layer).
int PlayMidi(MusicHandleRecord* music);
int IsMidiPlaying(MusicHandleRecord* music);
int UpdateMidiPlayState(MusicHandleRecord* music);
int StopMidi(MusicHandleRecord* music);
int ReleaseMidiSegment(MusicHandleRecord* music);
// On the MCI notice: plays the MIDI file again from its start while it is asked to play.
int RestartMciMidi();
void DeleteMidiTempFile();

// Beep buffers (made at module start, serviced with the streams) and the end of a capture.
int CreateBeepBuffers();
int FillBeepBuffer(int index);
void ServiceBeepBuffers();
// Stops a playing beep (1) or starts it again (0) with the window's activation.
void SuspendBeep(int suspend);
int DestroyBeepBuffers();
int EndSoundCapture();
int HandleAudioDeviceChange();

// Handles.
int NewSoundHandle(int is3D, int surviveDeleteAll, int onWorker);
// The same under a given handle value whose slot is free (-1: any).
int NewSoundHandleAt(int is3D, int surviveDeleteAll, int onWorker, int wanted);
int CreateSoundHandleBuffers(const WAVEFORMATEX* format, int dataSize, int kind, int bufferCount, int handle,
                             int sourceHandle, int onWorker);
int DeleteSoundHandle(int handle);
int DeleteAllSoundHandles();
int DuplicateSoundHandle(int handle, int bufferCount);
int InitSoundHandleEntry(HandleEntryHeader* entry);
int TermSoundHandleEntry(HandleEntryHeader* entry);
int DumpSoundHandleEntry(HandleEntryHeader* entry);
SampleBlock* AllocSampleBlock(uint32_t size, int withSecondArea);
SampleBlock* RetainSampleBlock(SampleBlock* block);
void ReleaseSampleBlock(SampleBlock* block);
// Output open, handle valid, pending load run: the entry, or null.
SoundHandleRecord* FindSoundHandle(int handle, int onWorker);

// Loading.
int SetSoundHoldMode(int mode);
int SetLoadIgnoresLoopArea(int flag);
void InitSoundLoadParams(SoundLoadParams* params);
int LoadSoundHandleFromImage(const void* image, int64_t size, int bufferCount, int unionHandle);
int StartLoadSoundFromImage(const SoundLoadParams* params, int create, int handle, const void* image, int64_t size,
                            int bufferCount, int unionHandle, int async, int onWorker);
int LoadSoundImageIntoHandle(const SoundLoadParams* params, int handle, const void* image, int64_t size,
                             int bufferCount, int unionHandle, int onWorker);
int LoadSoundFile(const wchar_t* path, int bufferCount);
int MakeLoopTextFileName(const wchar_t* soundPath, wchar_t* out, size_t outBytes);
int ParseLoopText(const uint8_t* bytes, size_t size, int64_t* loopStart, int64_t* loopEnd);
int ReadLoopTextFile(const wchar_t* path, int64_t* loopStart, int64_t* loopEnd);
int ApplyLoopAreaSamples(int64_t start, int64_t end, int handle, int onWorker);
int ApplyLoopAreaTime(int64_t start, int64_t end, int handle, int onWorker);
int ReadFileWhole(const wchar_t* path, void** block, int64_t* size, int logFailure);
int MakeWaveImage(void** block, int64_t* size, const void* format, int formatSize, const void* pcm, int64_t pcmSize);

// Playback control.
int PlaySoundHandle(int handle, int playType, int restart);
int StopSoundHandle(int handle, int* endOfLoopOnly);
int IsSoundHandlePlaying(int handle);
int SetSoundHandleVolume(int volume, int handle);
int SetSoundVolumeCurve(int flag);
int GetSoundHandleChannelVolume(int channel, int handle);
int SetSoundHandleVolumeDb(int volume, int handle);
int SetSoundHandlePan(int pan, int handle);
int GetSoundHandlePan(int handle);
int SetSoundHandleFrequency(int frequency, int handle);
int GetSoundHandleFrequency(int handle);
int64_t GetSoundHandlePosition(int handle);
int SetSoundHandlePosition(int64_t bytes, int handle);
int64_t GetSoundHandleCurrentTime(int handle);
int SetSoundHandleCurrentTime(int64_t milliseconds, int handle);
int64_t GetSoundHandleTotalSamples(int handle, int onWorker);
int64_t GetSoundHandleTotalTime(int handle);
int SetSoundLoopPointTime(int64_t milliseconds, int handle);
int SetSoundLoopPointSample(int64_t sample, int handle);
int SetSoundLoopStartTime(int64_t milliseconds, int handle, int onWorker);
int SetSoundLoopStartSample(int64_t sample, int handle);
int64_t MsToSamples(int rate, int64_t milliseconds);
int64_t SamplesToMs(int rate, int64_t samples);
int StopFilePlaySound();
int SuspendPlayingSounds(int suspend);

// Play buffers: the software body, or the DirectSound body while DirectSound is the output.
int CreateBuffer(SoundBufferRecord* record, uint32_t size, const WAVEFORMATEX* format, SoundBufferRecord* source,
                 int createParam, int streamFlag, int is3D);
int DuplicateBuffer(SoundBufferRecord* record, SoundBufferRecord* source, int is3D);
int DestroyBuffer(SoundBufferRecord* record);
int IsBufferPlaying(SoundBufferRecord* record);
// Nonzero when a platform voice (DirectSound or XAudio2) plays the buffer; 0 for the software body.
int HasPlatformVoice(const SoundBufferRecord* record);
int PlayBuffer(SoundBufferRecord* record, int loop);
int StopBuffer(SoundBufferRecord* record, int endReverb);
int GetBufferPosition(SoundBufferRecord* record, uint32_t* playOffset, uint32_t* writeOffset);
int SetBufferPosition(SoundBufferRecord* record, uint32_t offset);
int GetBufferFrequency(SoundBufferRecord* record, int* hz);
int SetBufferFrequency(SoundBufferRecord* record, int hz);
int GetBufferPan(SoundBufferRecord* record, int* pan);
int SetBufferPan(SoundBufferRecord* record, int pan);
int GetBufferVolume(SoundBufferRecord* record, int channel, int* volume);
int SetBufferVolume(SoundBufferRecord* record, int channel, int volume);
int SetBufferVolumes(SoundBufferRecord* record, int volume);
int ApplyBufferVolume(SoundBufferRecord* record);
int LockBuffer(SoundBufferRecord* record, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize,
               void** second, uint32_t* secondSize);
int UnlockBuffer(SoundBufferRecord* record, void* first, uint32_t firstSize, void* second, uint32_t secondSize);
// Copies the whole PCM into a buffer through a lock; logs the transfer failures.
// 3-D buffers.
int Setup3DBuffer(SoundBufferRecord* record);
int Set3DBufferPosition(SoundBufferRecord* record, const float* vector);
int Set3DBufferVelocity(SoundBufferRecord* record, const float* vector);
int Set3DBufferRadius(SoundBufferRecord* record, float radius);
int Refresh3DBuffer(SoundBufferRecord* record, int force);
// Per cycle for XAudio2 3-D buffers: keeps a stopped buffer's reverb for 3 seconds; -1 drops the
// buffer from the cycle list.
int StepReverbTail(SoundBufferRecord* record);
// Drops from the cycle list every handle none of whose buffers needs a further per-cycle step.
int ProcessCyclingSoundBuffers();
// Copies the first 52 bytes of an XAudio2 reverb preset; -1 when XAudio2 is not in use.
int GetReverbPreset(void* record, int preset);
// The volume factor and pan of a software 3-D buffer from the listener values.
void Refresh3DSoftware(SoundBufferRecord* record);
// The level in hundredths of a decibel (-10000..0) of a 3-D buffer.
int Level3D(const SoundBufferRecord* record);
// Pan and level (hundredths of a decibel) combined into the one pan and volume of a voice.
void CombinePanVolume(int level, int pan, int* outPan, int* outVolume);
int CopyPcmIntoBuffer(SoundBufferRecord* record, const void* pcm, uint32_t size);

// The mixer.
int SetupMixBuffer(int floatAccumulate, int frames);
int MixPlayingSounds(void* left, void* right, int step, int frames);
void FreeMixBuffer();

// The output (Windows layer).
int OpenSoundOutput();
int FinishSoundOutputSetup();
int CloseSoundOutput();
int StopSoundStreamThread();
int IsSoundOutputOpen();
int GetOutputClock(uint64_t* position, uint64_t* frequency);
int IsDirectSoundOutput();
int CreatePlatformBuffer(SoundBufferRecord* record, uint32_t size, const WAVEFORMATEX* format,
                          SoundBufferRecord* source);
int Platform_DestroyBuffer(SoundBufferRecord* record);
int Platform_IsPlaying(SoundBufferRecord* record);
int Platform_Play(SoundBufferRecord* record, int loop);
int Platform_Stop(SoundBufferRecord* record, int endReverb);
int Platform_GetPosition(SoundBufferRecord* record, uint32_t* playOffset, uint32_t* writeOffset);
int Platform_SetPosition(SoundBufferRecord* record, uint32_t offset);
int Platform_GetFrequency(SoundBufferRecord* record, int* hz);
int Platform_SetFrequency(SoundBufferRecord* record, int hz);
int Platform_SetPanVolume(SoundBufferRecord* record, int pan, int volume);
int Platform_Lock(SoundBufferRecord* record, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize,
                  void** second, uint32_t* secondSize);
int Platform_Setup3D(SoundBufferRecord* record);
// The software lock over a buffer's sample block, which the XAudio2 body shares.
int LockSampleBlock(SoundBufferRecord* record, uint32_t offset, uint32_t size, void** first, uint32_t* firstSize,
                    void** second, uint32_t* secondSize);
void Platform_Copy3DToEmitter(SoundBufferRecord* record);
int Platform_Refresh3D(SoundBufferRecord* record);
int Platform_Unlock(SoundBufferRecord* record, void* first, uint32_t firstSize, void* second, uint32_t secondSize);

}  // namespace VaDed
