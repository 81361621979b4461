// SoftSounds: sounds held as plain samples in memory (waves), or one-second looping buffers fed
// from a queue of samples (players). Waves are the working copies of the pitch change and time
// stretch applied while a sound is loaded.
#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "VdHandle.h"
#include "VdRingBuffer.h"
#include "VdSound.h"

namespace VaDed {

struct SoftSoundRecord {
  HandleEntryHeader Header;
  int32_t IsPlayer;
  WAVEFORMATEX Format;
  // Wave.
  int64_t SampleCount;
  void* Data;
  // Player.
  HandleListNode PlayerLink;
  int32_t PlayerLinked;
  int32_t QueuedSamples;
  RingBuffer Queue;
  int32_t Suspended;
  int32_t SuspendedWasPlaying;
  SoundBufferRecord Buffer;
  int32_t BufferBytes;
  int32_t WritePos;
  int32_t EndPos;
  int32_t LastCursor;
  int32_t PlayedOut;
  int32_t LowWaterBytes;
  int32_t LeadBytes;
  int32_t Playing;
};

// Handles.
int CreateSoftSound(int isPlayer, int channels, int bits, int rate, int64_t sampleCount, int isFloat, int templateHandle,
                    int async);
int MakeSoftSound(int channels, int bits, int rate, int64_t sampleCount, int isFloat);
int SetupSoftSound(int handle, int isPlayer, int channels, int bits, int rate, int64_t sampleCount, int isFloat,
                   int templateHandle, int onWorker);
int AddSoftSoundData(int handle, int isPlayer, int channels, int bits, int rate, int isFloat, int64_t sampleCount);
int LoadSoftSound(const SoundLoadParams* params, const wchar_t* path, const void* image, int64_t size, int async);
int LoadSoftSoundData(const SoundLoadParams* params, int handle, const wchar_t* path, const void* image, int64_t size,
                      int onWorker);
int TermSoftSoundEntry(HandleEntryHeader* entry);
// A live SoftSound's record (its pending load run first unless on its own worker), or null.
SoftSoundRecord* FindSoftSound(int handle, int onWorker);
// Two live waves of one format and different lengths (the stretch's and the resampler's
// operands); their pending loads are not waited for.
bool FindWavePairToResize(int source, int destination, SoftSoundRecord** a, SoftSoundRecord** b);

// Wave services.
int GetSoftSoundFormat(int handle, int* channels, int* bits, int* rate, int* isFloat);
int64_t GetSoftSoundSampleCount(int handle);
int ConvertSoftSoundToFloat(int source, int destination);
int ConvertSoftSoundFromFloat(int source, int destination);
int CopySoftSoundData(int source, int destination);
int DeleteSoftSoundData(int handle);

// Players.
int ServiceSoftSoundPlayers();
int SuspendSoftSoundPlayers(int suspend);

// Pitch change and time stretch.
int TimeStretchSoftSound(int source, int destination);
int ResampleSoftSound(int source, int destination);
int ApplyPitchAndStretch(int target, const SoundLoadParams* params, int source, int bufferCount, int onWorker);

}  // namespace VaDed
