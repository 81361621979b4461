// Stream sounds: one ring buffer refilled from up to three sources while it plays, with loop
// points, the end of the data and the play position followed through the ring's play cursor.
#pragma once
#include "VdSound.h"

namespace VaDed {

// The two parts of a locked ring region and what has been written into each.
struct StreamLockState {
  uint32_t start;
  uint8_t* part[2];
  uint32_t length[2];
  uint32_t written[2];
};

// Holds the Sound handle table's lock for a scope.
class SoundTableLock : public SoundLockGuard {
 public:
  SoundTableLock() : SoundLockGuard(&HandleTables[HandleType_Sound].lock) {}
};

struct StreamTimings {
  uint32_t ringSize;
  uint32_t margin;
  uint32_t firstFill;
  uint32_t target;  // 1/512 s
  uint32_t step;
};
StreamTimings GetStreamTimings(const WAVEFORMATEX& format, int fileStreamed);

int AddStreamSource(SoundLoadParams* params, const StreamSource* input, int loopCount, int handle, int dataType,
                    int unionHandle, int* callerMayClose, int onWorker);
int AddStreamSourceFromFile(SoundLoadParams* params, const wchar_t* path, int loopCount, int handle, int dataType,
                            int unionHandle, int onWorker);
int AddStreamSourceFromImage(SoundLoadParams* params, const void* image, int64_t size, int loopCount, int handle,
                             int dataType, int unionHandle, int onWorker);
int ReadStreamWhole(const StreamSource* input, void** block, int64_t* size);
int ConvertSoundToStream(int handle);

int TakeStreamBuffer(SoundHandleRecord* h, SoundBufferRecord** ring, int take);
int PrepareStream(int handle, int onWorker);
int ServiceStreamSounds();
int RefillStream(SoundHandleRecord* h);
// Silence written into the free room of a locked ring region, at most n bytes.
void FillSilence(const SoundHandleRecord* h, StreamLockState* s, uint32_t n);
// The current source has no more data for this fill pass: next source, loop back or the end of
// the data. -1 ends the pass.
int EndStreamSource(SoundHandleRecord* h, StreamLockState* s, uint32_t cursor);
int FillLockedRegions(StreamLockState* state, SoundConvertRecord* convert, uint32_t count);
int UpdateStreamPlayPos(SoundHandleRecord* h, int64_t cursor);
int SeekStream(int64_t bytes, int handle, int onWorker);
int64_t GetStreamPosition(SoundHandleRecord* h);
int64_t GetStreamCurrentTime(SoundHandleRecord* h);
int PlayStreamSound(int handle, int playType, int restart);
// Readies the ring for a play: 1 when the stream already plays and no restart was asked.
int PrepareStreamPlay(int handle, SoundHandleRecord* h, int playType, int restart, SoundBufferRecord** out);
int StopStreamSound(SoundHandleRecord* h, int* endOfLoopOnly);
int IsStreamPlaying(SoundHandleRecord* h);
int PrunePlayingSoundList();

// Loop setters with the on-a-worker flag of the loaders.
int SetSoundLoopPointSampleOnWorker(int64_t sample, int handle, int onWorker);
int SetSoundLoopStartSampleOnWorker(int64_t sample, int handle, int onWorker);
int SetSoundLoopPointTimeOnWorker(int64_t milliseconds, int handle, int onWorker);
int LoadSoundFileIntoHandle(const SoundLoadParams* params, int handle, const wchar_t* path, int bufferCount,
                            int unionHandle, int onWorker);
int StartLoadSoundFile(const SoundLoadParams* params, const wchar_t* path, int bufferCount, int unionHandle, int async,
                       int onWorker);
int LoadStreamingSoundFileWide(const wchar_t* name);
int LoadStreamingSoundFile(const char* name);
// The stored (or next-play) volumes, pan and frequency onto the buffer that is about to play;
// all-channels-at-once sets each channel's value on every channel in turn, as a stream ring does.
void ApplyPlaySettings(SoundHandleRecord* h, SoundBufferRecord* b, int allChannelsAtOnce);
// Joins the play list (and the cycle list for a 3-D sound) unless already in.
void JoinPlayLists(SoundHandleRecord* h);
// The wait of play type 0: pumps messages until the sound ends or the program ends.
void WaitWhilePlaying(int handle);

}  // namespace VaDed
