/*
 * Runs the life of sound handles, from module start through creation, duplication and deletion to
 * module end. InitSoundModule registers the handle types with their init and term callbacks, so
 * NewHandle and DeleteHandle lead back into InitSoundHandleEntry and TermSoundHandleEntry here. A
 * normal sound shares its PCM with its duplicates by reference count, while a stream may play
 * through another stream's ring, whose delete then waits for its last user. Handles also sit on
 * the module's lists, which have to be left before a record goes. EndSoundModule undoes the start
 * and also serves as the cleanup when a start fails halfway.
 */
#include "VdSound.h"

#include <cmath>
#include <cstring>

#include "VdASyncLoad.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSoftSound.h"
#include "VdSoundStream.h"

namespace VaDed {

// Static storage starts this at zero, which the code reads as not initialised and as no output
// rate chosen yet.
SoundModuleState SoundModule;

namespace {

// A stream whose delete is put off for the streams that play through its ring is passed over:
// it goes with its last user, and a delete-all that met it again would never end.
int KeepSurvivors(HandleEntryHeader* entry) {
  // The cast relies on Header being the first member of SoundHandleRecord, so that both share one
  // address.
  const auto* h = reinterpret_cast<SoundHandleRecord*>(entry);
  return h->SurviveDeleteAll || h->DeletePending;
}

// Used at module end, where SurviveDeleteAll no longer protects a handle. Entries with a pending
// delete are still skipped, because TermSoundHandleEntry deletes them when their last user goes.
int KeepPendingDeletes(HandleEntryHeader* entry) { return reinterpret_cast<SoundHandleRecord*>(entry)->DeletePending; }

void DeleteAllOfModule() {
  DeleteHandlesOfType(HandleType_Sound, KeepSurvivors);
  // SoftSound waves go before the players.
  DeleteHandlesOfType(HandleType_SoftSound, [](HandleEntryHeader* entry) {
    // A nonzero result keeps the entry, so this pass deletes the waves only and the pass without a
    // filter takes the players left over.
    return reinterpret_cast<SoftSoundRecord*>(entry)->IsPlayer;
  });
  DeleteHandlesOfType(HandleType_SoftSound, nullptr);
}

// The flag tells whether the node is on its list and is cleared here, so a second call for the
// same node does nothing. A null lock means the list is used without one.
void UnlinkSound(HandleListNode* node, int32_t* flag, LockRecord* lock) {
  if (!*flag) return;
  if (lock) {
    SoundLockGuard guard(lock);
    HandleListUnlink(node);
  } else {
    HandleListUnlink(node);
  }
  *flag = 0;
}

}  // namespace

// Returns null when the output is closed, the type bits or sign of the handle are wrong, no entry
// exists, or its load failed. Callers may therefore use the result without further checks on
// loading.
SoundHandleRecord* FindSoundHandle(int handle, int onWorker) {
  if (!IsSoundOutputOpen()) return nullptr;
  if (((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Sound || handle < 0) return nullptr;
  auto* entry = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  if (!entry) return nullptr;
  // Code running on a worker passes onWorker nonzero and gets the entry while it is still loading;
  // waiting there for its own load would never finish.
  if (!onWorker && entry->Header.asyncLoadCount > 0) {
    // The load is run now on the dedicated thread instead of waiting for a worker to reach it.
    if (entry->Header.asyncLoadRequest >= 0) RunAsyncLoadNow(entry->Header.asyncLoadRequest);
    if (WaitHandleAsyncLoad(handle) < 0) return nullptr;
    // The entry is looked up again because the handle may have been deleted or its record replaced
    // during the wait.
    entry = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
    if (!entry || entry->Header.asyncLoadResult < 0) return nullptr;
  }
  return entry;
}

int InitSoundModule() {
  SoundModuleState& m = SoundModule;
  if (m.Initialised) return -1;
  // A rate set before the start is kept; 44100 is only the default for zero.
  if (m.OutputRate == 0) m.OutputRate = 44100;
  RegisterHandleType(HandleType_Sound, sizeof(SoundHandleRecord), 0x8000, InitSoundHandleEntry, TermSoundHandleEntry,
                     DumpSoundHandleEntry, L"Sound");
  RegisterHandleType(HandleType_SoftSound, sizeof(SoftSoundRecord), 8192, nullptr, TermSoftSoundEntry, nullptr,
                     L"SoftSound");
  RegisterHandleType(HandleType_Music, sizeof(MusicHandleRecord), 256, InitMusicHandleEntry, TermMusicHandleEntry,
                     nullptr, L"Music");

  InitializeLock(&m.Sound3DListLock);
  InitializeLock(&m.SoundCycleListLock);
  InitializeLock(&Mixer.lock);
  InitializeLock(&m.SoundPlayListLock);
  InitializeLock(&m.SoundStreamListLock);
  HandleListReset(&m.Sound3DListHead, &m.Sound3DListTail);
  HandleListReset(&m.SoundStreamListHead, &m.SoundStreamListTail);
  HandleListReset(&m.SoftSoundPlayerListHead, &m.SoftSoundPlayerListTail);
  HandleListReset(&m.SoundDeleteWhenStoppedListHead, &m.SoundDeleteWhenStoppedListTail);
  HandleListReset(&m.SoundPlayListHead, &m.SoundPlayListTail);
  HandleListReset(&m.SoundCycleListHead, &m.SoundCycleListTail);
  LinkListReset(&Mixer.mixList);

  // One full sine period in 65536 steps with a peak of 16384, half the 16-bit range: entry 0 is 0,
  // entry 16384 is 16384 and entry 49152 is -16384.
  for (int i = 0; i < 65536; ++i)
    m.SineTable[i] = static_cast<int16_t>(16384.0f * std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 65536.0f));
  // Spreads unsigned 8-bit samples over the whole signed 16-bit range: 0 gives -32768, 128 gives
  // 128 and 255 gives 255 * 257 - 32768 = 32767.
  for (int c = 0; c < 256; ++c) m.Byte8To16Table[c] = static_cast<int16_t>(c * 257 - 32768);
  Mixer.MixedFrames = 0;
  m.SoundFilePlayHandle = -1;

  if (OpenSoundOutput() < 0) {
    EndSoundModule();
    return -1;
  }
  // The listener starts at the origin, facing along +Z with +X to the right.
  const float position[3] = {0, 0, 0}, front[3] = {0, 0, 1}, right[3] = {1, 0, 0};
  const float cone[4] = {2.6179941f, 5.7595868f, 1.0f, 0.75f};
  std::memcpy(m.ListenerPosition, position, sizeof position);
  std::memcpy(m.ListenerFront, front, sizeof front);
  std::memcpy(m.ListenerRight, right, sizeof right);
  std::memcpy(m.ListenerCone, cone, sizeof cone);
  m.LoadDefaults = SoundLoadParams{};
  // The rates are factors, so they start at 1.0 for no change instead of the zero the line above
  // leaves.
  m.LoadDefaults.PitchRate = 1.0f;
  m.LoadDefaults.StretchRate = 1.0f;
  m.LoadDefaults.OggBytesPerSample = 2;
  // Set before the remaining steps that can fail, so that EndSoundModule then also deletes the
  // handles, the handle types and the locks.
  m.Initialised = 1;
  DeleteAllOfModule();

  if (FinishSoundOutputSetup() < 0) {
    EndSoundModule();
    return -1;
  }
  // Half a second of frames, for example 24000 at 48000 Hz; the next line keeps the ramp at 1 or
  // more.
  if (SoundOutput.SoftwareMixing) Mixer.LimiterRamp = SoundOutput.Mix.sampleRate / 2;
  if (Mixer.LimiterRamp <= 0) Mixer.LimiterRamp = 1;
  if (CreateBeepBuffers() < 0) {
    EndSoundModule();
    return -1;
  }
  return 0;
}

int EndSoundModule() {
  SoundModuleState& m = SoundModule;
  LogFormatUtf16(u"サウンド関連の終了処理... ");
  // The stream service stops first, so it cannot refill a stream whose record is being torn down
  // below.
  StopSoundStreamThread();
  DestroyBeepBuffers();
  EndSoundCapture();
  if (m.Initialised) {
    DeleteAllOfModule();
    DeleteHandlesOfType(HandleType_Music, nullptr);
    // Survivors go with the types; the users of a shared ring first, which takes its owner along.
    DeleteHandlesOfType(HandleType_Sound, KeepPendingDeletes);
    UnregisterHandleType(HandleType_Sound);
    UnregisterHandleType(HandleType_SoftSound);
    UnregisterHandleType(HandleType_Music);
    DeleteLock(&m.Sound3DListLock);
    DeleteLock(&m.SoundCycleListLock);
    DeleteLock(&m.SoundPlayListLock);
    DeleteLock(&m.SoundStreamListLock);
  }
  if (CloseSoundOutput() < 0) return -1;
  FreeMixBuffer();
  // The mixer's lock goes after the output is closed and the mix buffer freed, later than the list
  // locks above.
  if (m.Initialised) DeleteLock(&Mixer.lock);
  m.Initialised = 0;
  m.SoundFilePlayHandle = -1;
  LogFormatUtf16(u"完了\n");
  return 0;
}

int NewSoundHandle(int is3D, int surviveDeleteAll, int onWorker) {
  return NewSoundHandleAt(is3D, surviveDeleteAll, onWorker, -1);
}

// With wanted at -1 any free slot will do. Otherwise the caller gets exactly that handle value or
// -1, and a handle made under another value is deleted again.
int NewSoundHandleAt(int is3D, int surviveDeleteAll, int onWorker, int wanted) {
  const int handle = NewHandle(HandleType_Sound, onWorker, wanted);
  if (handle < 0) return -1;
  if (wanted != -1 && handle != wanted) {
    DeleteHandle(handle);
    return -1;
  }
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  h->Is3D = is3D;
  h->SurviveDeleteAll = surviveDeleteAll;
  if (is3D) {
    SoundLockGuard guard(&SoundModule.Sound3DListLock);
    h->Link3D.handle = handle;
    h->Link3D.entry = h;
    HandleListInsertAfter(&SoundModule.Sound3DListHead, &h->Link3D);
  }
  return handle;
}

int InitSoundHandleEntry(HandleEntryHeader* entry) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(entry);
  h->ReverbEnabled = 0;
  for (int i = 0; i < 8; ++i) {
    // 0 hundredths of a decibel and 255 both stand for full volume, so the two scales have to be
    // set together.
    h->VolumeDb[i] = 0;
    h->Volume[i] = 255;
  }
  std::memset(h->Position3D, 0, sizeof h->Position3D);
  std::memset(h->Velocity3D, 0, sizeof h->Velocity3D);
  h->Radius3D = 14.0f;
  h->Pan = h->Frequency = h->PitchEnabled = 0;
  h->PitchFactor = 0.0f;
  h->InDeleteWhenStopped = h->FileStreamed = h->SourceCount = 0;
  // -1 means that the stream uses no other handle's ring; TermSoundHandleEntry tests for it before
  // it looks up an owner.
  h->UnionHandle = -1;
  h->UnionCurrentUser = -1;
  // Only the XAudio2 output has reverb presets; the others leave the parameters zero.
  GetReverbPreset(h->ReverbParams, 0);
  return 0;
}

// Kind 0 makes up to kMaxSoundBuffers play buffers, kind 1 a single stream buffer that is also put
// on the stream list. With a source handle the format and size come from the source and the
// arguments are ignored, which is why DuplicateSoundHandle can pass null and 0. A stream cannot be
// made from a source.
int CreateSoundHandleBuffers(const WAVEFORMATEX* format, int dataSize, int kind, int bufferCount, int handle,
                             int sourceHandle, int onWorker) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  if (!h) return -1;
  SoundHandleRecord* source = nullptr;
  if (sourceHandle != -1) {
    source = FindSoundHandle(sourceHandle, onWorker);
    if (!source || kind == 1) return -1;
    format = &source->Format;
    dataSize = source->DataSize;
  }
  if (bufferCount > kMaxSoundBuffers) bufferCount = kMaxSoundBuffers;
  if (kind == 0) {
    int made = 0;
    for (int i = 0; i < bufferCount; ++i) {
      SoundBufferRecord* b = &h->Buffers[i];
      int result;
      if (i == 0 && !source) {
        result = CreateBuffer(b, static_cast<uint32_t>(dataSize), format, nullptr, 1, 0, h->Is3D);
        if (result < 0) {
          LogFormatUtf16(u"DirectSoundBuffer の作成に失敗しました\n");
          return -1;
        }
      } else {
        // Without a source, buffers after the first duplicate buffer 0 of this handle; with one,
        // all of them duplicate the source's buffer 0. Only the first may fall back to a buffer of
        // its own.
        result = DuplicateBuffer(b, source ? &source->Buffers[0] : &h->Buffers[0], h->Is3D);
        if (result < 0 && source && i == 0) result = CreateBuffer(b, static_cast<uint32_t>(dataSize), format, nullptr,
                                                                  1, 0, h->Is3D);
        if (result < 0) {
          if (i == 0) {
            LogFormatUtf16(u"DirectSoundBuffer の作成に失敗しました\n");
            return -1;
          }
          // Fewer buffers than asked for is still a success: if 10 are wanted and index 4 fails,
          // the handle plays with 4.
          break;
        }
      }
      ++made;
    }
    h->BufferCount = made;
  } else {
    if (CreateBuffer(&h->Buffers[0], static_cast<uint32_t>(dataSize), format, nullptr, 1, 1, h->Is3D) < 0) {
      LogFormatUtf16(u"ストリーム風サウンドバッファの作成に失敗しました\n");
      return -1;
    }
    h->BufferCount = 1;
  }
  h->Kind = kind;
  if (kind == 1) {
    SoundLockGuard guard(&SoundModule.SoundStreamListLock);
    h->LinkStream.handle = handle;
    h->LinkStream.entry = h;
    HandleListInsertAfter(&SoundModule.SoundStreamListHead, &h->LinkStream);
  }
  return 0;
}

// Stops the sound, takes it off the lists and then frees what it owns. A return of 1 keeps the
// entry for a later second call, so the steps before that point leave flags and handles reset
// where a repeat would count twice.
int TermSoundHandleEntry(HandleEntryHeader* entry) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(entry);
  SoundModuleState& m = SoundModule;
  if (h->Kind == 1) {
    StopStreamSound(h, nullptr);
  } else {
    for (int i = 0; i < h->BufferCount; ++i)
      if (h->Buffers[i].Valid && IsBufferPlaying(&h->Buffers[i]) == 1) StopBuffer(&h->Buffers[i], 0);
  }
  if (h->Is3D) {
    SoundLockGuard guard(&m.Sound3DListLock);
    HandleListUnlink(&h->Link3D);
  }
  UnlinkSound(&h->LinkCycle, &h->InCycleList, &m.SoundCycleListLock);
  UnlinkSound(&h->LinkPlay, &h->InPlayList, &m.SoundPlayListLock);
  UnlinkSound(&h->LinkDeleteWhenStopped, &h->InDeleteWhenStopped, nullptr);
  if (h->Kind == 0) {
    for (int i = 0; i < h->BufferCount; ++i)
      if (h->Buffers[i].Valid) DestroyBuffer(&h->Buffers[i]);
    // The PCM and its counter are freed by whichever sharer goes last: with one duplicate the
    // count runs 2, 1, 0, whatever the order of deletion.
    if (h->DataRefCount && --*h->DataRefCount == 0) {
      TrackedFree(h->Data);
      TrackedFree(h->DataRefCount);
    }
    h->Data = nullptr;
    h->DataRefCount = nullptr;
    return 0;
  }
  if (h->UnionHandle != -1) {
    auto* owner = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(h->UnionHandle));
    if (owner && owner != h) {
      // For an owner already deleted by the program with two users left, the first user's end
      // brings the count to 1 and the second's to 0, which deletes the owner from inside this
      // call.
      --owner->UnionUserCount;
      // The owner's own delete was put off until its last user went.
      if (owner->DeletePending && owner->UnionUserCount <= 0) DeleteHandle(h->UnionHandle);
    }
    // Cleared so that a second call for this entry does not lower the owner's count again.
    h->UnionHandle = -1;
  }
  // Other streams still play through this handle's ring: the entry stays until the last goes.
  if (h->UnionUserCount > 0) {
    h->DeletePending = 1;
    return 1;
  }
  {
    SoundLockGuard guard(&m.SoundStreamListLock);
    HandleListUnlink(&h->LinkStream);
  }
  for (int i = 0; i < h->SourceCount; ++i) {
    StreamSoundSource& s = h->Sources[i];
    // The converter closes before the stream that feeds it. Convert.source is still read
    // afterwards, so CloseSoundConvert has to leave those fields in place. A file source is closed
    // only if this handle owns its stream.
    CloseSoundConvert(&s.Convert);
    if (s.DataType == 3 && h->SourceOwnsStream[i] && s.Convert.source.ops.close)
      s.Convert.source.ops.close(s.Convert.source.data);
    if (s.DataType != 3 && s.Stream.data) s.Stream.ops.close(s.Stream.data);
    TrackedFree(s.Image);
    s.Image = nullptr;
  }
  if (h->Buffers[0].Valid) DestroyBuffer(&h->Buffers[0]);
  return 0;
}

int DeleteSoundHandle(int handle) {
  // The lookup also finishes a pending load, so the entry is not torn down while a worker is still
  // filling it.
  if (!FindSoundHandle(handle, 0)) return -1;
  return DeleteHandle(handle);
}

int DeleteAllSoundHandles() {
  if (!SoundModule.Initialised) return -1;
  DeleteHandlesOfType(HandleType_Sound, KeepSurvivors);
  // The handle remembered here may be among those just deleted.
  SoundModule.SoundFilePlayHandle = -1;
  return 0;
}

// The new handle shares the PCM but gets play buffers of its own. Streams are refused, since they
// have no whole PCM to share.
int DuplicateSoundHandle(int handle, int bufferCount) {
  SoundHandleRecord* a = FindSoundHandle(handle, 0);
  if (!a || a->Kind != 0) return -1;
  const int created = NewSoundHandle(a->Is3D, a->SurviveDeleteAll, 0);
  if (created < 0) return -1;
  a = FindSoundHandle(handle, 0);  // the table may have grown
  auto* d = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(created));
  d->Format = a->Format;
  d->Data = a->Data;
  d->DataSize = a->DataSize;
  d->DataRefCount = a->DataRefCount;
  // Counted before anything below can fail, so that DeleteHandle on the error paths gives back
  // exactly this reference.
  if (d->DataRefCount) ++*d->DataRefCount;
  // A 3-D sound gets one buffer whatever was asked for; otherwise a request for 16 is cut to 10.
  const int count = a->Is3D ? 1 : bufferCount > kMaxSoundBuffers ? kMaxSoundBuffers : bufferCount;
  if (CreateSoundHandleBuffers(nullptr, 0, 0, count, created, handle, 0) < 0) {
    LogFormatUtf16(u"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
    DeleteHandle(created);
    return -1;
  }
  // The duplicate starts at the data's own rate, not at the rate the original is set to now.
  // Volume and pan likewise stay at the values from InitSoundHandleEntry; only the pitch settings
  // are copied.
  d->Frequency = static_cast<int32_t>(d->Format.nSamplesPerSec);
  d->PitchEnabled = a->PitchEnabled;
  d->PitchFactor = a->PitchFactor;
  for (int i = 0; i < d->BufferCount; ++i) {
    if (CopyPcmIntoBuffer(&d->Buffers[i], d->Data, static_cast<uint32_t>(d->DataSize)) < 0) {
      DeleteHandle(created);
      return -1;
    }
  }
  return created;
}

int DumpSoundHandleEntry(HandleEntryHeader* entry) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(entry);
  const WAVEFORMATEX& f = h->Format;
  if (h->Kind == 1)
    LogFormatWide(L"Handle:0x%08x Type:Stream SamplePerSec:%d BitsPerSample:%d Channels:%d", h->Header.handle,
                  static_cast<int>(f.nSamplesPerSec), f.wBitsPerSample, f.nChannels);
  else
    LogFormatWide(L"Handle:0x%08x Type:Normal SamplePerSec:%d BitsPerSample:%d Channels:%d Samples:%d",
                  h->Header.handle, static_cast<int>(f.nSamplesPerSec), f.wBitsPerSample, f.nChannels,
                  f.nBlockAlign ? h->DataSize / f.nBlockAlign : 0);
  return 0;
}

// Handles put on the delete-when-stopped list are deleted once their sound has ended. Nothing in
// this program puts a handle there; the walk runs on the main thread only.
int DeleteFinishedSounds() {
  if (!SoundModule.Initialised || !IsSoundOutputOpen()) return -1;
  for (HandleListNode* node = SoundModule.SoundDeleteWhenStoppedListHead.next;
       node && node != &SoundModule.SoundDeleteWhenStoppedListTail;) {
    // Only a clear 0 deletes; an error result leaves the handle on the list.
    if (IsSoundHandlePlaying(node->handle) == 0) {
      DeleteHandle(node->handle);  // unlinks the node
      // Deleting a stream can delete its ring's owner too, so a saved next node might be gone; the
      // walk starts over from the head. It still ends, because the node is unlinked even when the
      // delete itself is put off.
      node = SoundModule.SoundDeleteWhenStoppedListHead.next;
    } else {
      node = node->next;
    }
  }
  return 0;
}

}  // namespace VaDed
