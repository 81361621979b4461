// SoftSound players: a looping one-second buffer kept filled from the player's queue a little
// ahead of the play cursor, silence when the queue runs dry, and the end check that notices when
// the last queued sample has played.
#include <cstring>

#include "VdSoftSound.h"

namespace VaDed {

namespace {

LockRecord& SoftSoundLock() { return HandleTables[HandleType_SoftSound].lock; }

// Whether the cursor has passed the end offset since the last check, on a ring of the buffer.
void CheckPlayedOut(SoftSoundRecord& s, int32_t cursor) {
  if (s.EndPos == -1 || s.PlayedOut) return;
  const int32_t last = s.LastCursor, end = s.EndPos;
  bool passed;
  if (cursor > last) {
    passed = last <= end && end <= cursor;
  } else if (cursor == last) {
    passed = false;
  } else {
    passed = end >= last || end <= cursor;
  }
  if (passed) {
    s.PlayedOut = 1;
  } else {
    s.LastCursor = cursor;
  }
}

// Fills part of a locked region: queued data first, then silence.
void FillRegion(SoftSoundRecord& s, uint8_t* region, uint32_t size, uint32_t& dataLeft) {
  const uint32_t data = dataLeft < size ? dataLeft : size;
  if (data > 0) RingBufferGet(&s.Queue, region, data, 0);
  dataLeft -= data;
  const int bits = s.Format.wBitsPerSample;
  // Players of other sample sizes have no silence value: their bytes stay as they were.
  if (bits == 8) {
    std::memset(region + data, 127, size - data);
  } else if (bits == 16) {
    std::memset(region + data, 0, size - data);
  }
}

void FeedPlayer(SoftSoundRecord& s) {
  uint32_t play = 0, write = 0;
  if (GetBufferPosition(&s.Buffer, &play, &write) < 0) return;
  const int32_t cursor = static_cast<int32_t>(play);
  CheckPlayedOut(s, cursor);
  const int32_t w = s.WritePos, size = s.BufferBytes, lead = s.LeadBytes;
  const int32_t align = s.Format.nBlockAlign > 0 ? s.Format.nBlockAlign : 1;
  int32_t t = w - lead;
  if (t < 0) t += size;
  // Only while the cursor lies on the stretch from t forward to the write position.
  const bool inLead = t <= w ? (t <= cursor && cursor <= w) : (cursor >= t || cursor <= w);
  if (!inLead) return;
  int32_t distance = cursor - t;
  if (distance < 0) distance += size;
  const int32_t frames = (lead + distance) / align;
  int32_t dataFrames = 0, silenceFrames = 0;
  if (frames <= s.QueuedSamples) {
    dataFrames = frames;
  } else if (s.QueuedSamples > 0) {
    dataFrames = s.QueuedSamples;
  } else {
    silenceFrames = frames;
  }
  const uint32_t bytes = static_cast<uint32_t>((dataFrames + silenceFrames) * align);
  if (bytes == 0) return;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstSize = 0, secondSize = 0;
  if (LockBuffer(&s.Buffer, static_cast<uint32_t>(w), bytes, &first, &firstSize, &second, &secondSize) < 0) return;
  if (silenceFrames > 0 && s.EndPos == -1) {
    s.EndPos = w;
    s.LastCursor = cursor;
    s.PlayedOut = 0;
  }
  if (s.PlayedOut && dataFrames > 0) {
    // New data after the end starts the end check again.
    s.PlayedOut = 0;
    s.LastCursor = 0;
    s.EndPos = -1;
  }
  s.QueuedSamples -= dataFrames;
  uint32_t dataLeft = static_cast<uint32_t>(dataFrames * align);
  if (first) FillRegion(s, static_cast<uint8_t*>(first), firstSize, dataLeft);
  if (second) FillRegion(s, static_cast<uint8_t*>(second), secondSize, dataLeft);
  UnlockBuffer(&s.Buffer, first, firstSize, second, secondSize);
  int32_t next = w + static_cast<int32_t>(firstSize + secondSize);
  if (next >= size) next -= size;
  s.WritePos = next;
}

bool Counts(const SoftSoundRecord& s) {
  return s.Buffer.Valid && (SoundOutput.SoftwareMixing || HasPlatformVoice(&s.Buffer) == 1);
}

template <class Fn>
void ForEachPlayer(Fn fn) {
  for (HandleListNode* node = SoundModule.SoftSoundPlayerListHead.next; node && node != &SoundModule.SoftSoundPlayerListTail;
       node = node->next)
    fn(*static_cast<SoftSoundRecord*>(node->entry));
}

}  // namespace

int ServiceSoftSoundPlayers() {
  if (!IsSoundOutputOpen()) return -1;
  // The list changes only under the SoftSound lock, so the walk holds it throughout.
  SoundLockGuard guard(&SoftSoundLock());
  ForEachPlayer([](SoftSoundRecord& s) {
    if (s.Playing == 1 && SoundModule.Initialised) FeedPlayer(s);
  });
  return 0;
}

int SuspendSoftSoundPlayers(int suspend) {
  if (!SoundModule.Initialised || !IsSoundOutputOpen()) return -1;
  SoundLockGuard guard(&SoftSoundLock());
  ForEachPlayer([&](SoftSoundRecord& s) {
    if (suspend) {
      if (!Counts(s) || s.Suspended) return;
      const int playing = IsBufferPlaying(&s.Buffer);
      if (playing < 0) return;
      s.Suspended = 1;
      s.SuspendedWasPlaying = playing;
      if (playing) StopBuffer(&s.Buffer, 1);
    } else if (s.Playing == 0) {
      s.Suspended = 0;
    } else if (Counts(s)) {
      if (s.Suspended && s.SuspendedWasPlaying) PlayBuffer(&s.Buffer, s.Buffer.Loop);
      s.Suspended = 0;
    }
  });
  return 0;
}

}  // namespace VaDed
