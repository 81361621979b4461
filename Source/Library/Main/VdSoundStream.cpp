/*
 * Plays streams by decoding sources piece by piece into a ring buffer that loops under the play
 * cursor. Sources are added first, and the first one fixes the format and gives the handle a ring
 * of its own or a share in another stream's. A play fills the ring, starts it and leaves
 * ServiceStreamSounds to top it up; without regular service the old contents would come round
 * again. DecodePos says how far the current source has been read and PlayPos how far the sound has
 * been heard, and a recorded loop jump brings PlayPos back when the cursor reaches it. Streams
 * that share a ring take turns through the owner's UnionCurrentUser.
 */
#include "VdSoundStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

namespace {

// Ring offsets and sizes are kept to whole frames: with a block of 4, 1003 bytes are cut to 1000
// here and raised to 1004 by the next helper. The block must not be 0.
uint32_t CutToBlock(uint64_t bytes, uint32_t block) { return static_cast<uint32_t>(bytes - bytes % block); }
uint32_t UpToBlock(uint64_t bytes, uint32_t block) { return static_cast<uint32_t>((bytes + block - 1) / block * block); }

uint32_t ReadCursor(SoundBufferRecord* ring) {
  uint32_t play = 0;
  if (GetBufferPosition(ring, &play, nullptr) < 0) return 0;
  return play;
}

// Room the refill may write from W without reaching the frames the software mixer has yet to
// read. The play cursor runs on the device clock, which goes on counting while the mixer stalls,
// so a refill measured from it alone can overwrite what the mixer still has to play. One frame
// stays free so that a full ring is never taken for an empty one. All of it for a platform voice.
uint32_t RoomBeforeMixer(SoundBufferRecord* ring, uint32_t w, uint32_t ringSize) {
  if (HasPlatformVoice(ring) != 0 || !SoundOutput.SoftwareMixing || ringSize == 0) return ringSize;
  const uint32_t b = ring->Format.nBlockAlign;
  // MixPos counts frames, so it is turned into bytes before it is compared with ring offsets. In a
  // ring of 1000 bytes with 4-byte frames, a mixer at 200 and a write offset of 600 leave 400
  // bytes unread and 600 free, of which 596 may be written.
  const uint32_t mixed = static_cast<uint32_t>(ring->MixPos) * b % ringSize;
  const uint32_t unread = (w % ringSize + ringSize - mixed) % ringSize;
  const uint32_t room = ringSize - unread;
  return room > b ? CutToBlock(room - b, b) : 0;
}

// The ring offset at which the next byte of this locked pass will land. A lock at 900 with 100 and
// 50 bytes written in a ring of 1000 gives 50.
uint32_t NextWriteOffset(const SoundHandleRecord* h, const StreamLockState* s) {
  uint32_t offset = s->start + s->written[0] + s->written[1];
  if (h->RingSize > 0) offset %= static_cast<uint32_t>(h->RingSize);
  return offset;
}

}  // namespace

void FillSilence(const SoundHandleRecord* h, StreamLockState* s, uint32_t n) {
  // Eight-bit samples are unsigned and rest near the middle of their range, so zeros would be a
  // jump to the lowest level and not silence.
  const int value = h->Format.wBitsPerSample == 8 ? 127 : 0;
  for (int part = 0; part < 2 && n > 0; ++part) {
    const uint32_t room = s->length[part] - s->written[part];
    const uint32_t k = room < n ? room : n;
    if (k && s->part[part]) std::memset(s->part[part] + s->written[part], value, k);
    s->written[part] += k;
    n -= k;
  }
}

namespace {

// A region that crosses the ring's end comes back in two parts, the second starting at the ring's
// beginning. A missing second part gets length 0, so the fill loops see no room there.
bool LockRing(SoundBufferRecord* ring, uint32_t offset, uint32_t size, StreamLockState* s) {
  std::memset(s, 0, sizeof *s);
  s->start = offset;
  void *first = nullptr, *second = nullptr;
  if (LockBuffer(ring, offset, size, &first, &s->length[0], &second, &s->length[1]) < 0) return false;
  s->part[0] = static_cast<uint8_t*>(first);
  s->part[1] = static_cast<uint8_t*>(second);
  if (!s->part[1]) s->length[1] = 0;
  return true;
}

void UnlockRing(SoundBufferRecord* ring, StreamLockState* s) {
  UnlockBuffer(ring, s->part[0], s->written[0], s->part[1], s->written[1]);
}

// DecodePos is a byte position within the current source, while the converter seeks in frames.
void SeekCurrentSource(SoundHandleRecord* h) {
  SeekSoundConvert(&h->Sources[h->CurrentSource].Convert, h->DecodePos / h->Format.nBlockAlign);
}

// Puts the stream back to the start of its first source. With Started cleared, the next
// PrepareStream seeks and fills the ring afresh.
void ResetStreamPositions(SoundHandleRecord* h) {
  h->DecodePos = h->PlayPos = 0;
  h->SourceLoopCounter = h->CurrentSource = 0;
  h->LoopJumpPending = 0;
  h->Started = 0;
}

}  // namespace

// The current source has no more data for this pass: next source, loop back or the end.
int EndStreamSource(SoundHandleRecord* h, StreamLockState* s, uint32_t cursor) {
  const uint32_t b = h->Format.nBlockAlign;
  ++h->SourceLoopCounter;
  StreamSoundSource& source = h->Sources[h->CurrentSource];
  // A count of 255 loops until a stop is requested. Reading returns to the loop point now, but the
  // listener gets there only when the cursor reaches LoopJumpOffset, so the target and the offset
  // are kept for UpdateStreamPlayPos.
  if (!h->StopLoopRequest && (source.LoopCount & 0xFF) == 255) {
    // There is room to remember one jump only. Until the cursor has passed it, -1 ends the fill
    // pass and a later pass tries again.
    if (h->LoopJumpPending) return -1;
    h->DecodePos = h->LoopJumpTarget = static_cast<int64_t>(b) * source.LoopPoint;
    h->LoopJumpPending = 1;
    h->LoopJumpOffset = NextWriteOffset(h, s);
    SeekCurrentSource(h);
    return 0;
  }
  // The counter was raised above, so a LoopCount of 0 moves on after one pass (0 < 1), and a count
  // of 2 repeats after passes one and two and moves on after the third.
  if (h->StopLoopRequest || static_cast<int8_t>(source.LoopCount & 0xFF) < h->SourceLoopCounter) {
    const bool last = h->CurrentSource == h->SourceCount - 1;
    if (last && h->StreamPlayType == 3 && h->LoopJumpPending) return -1;
    h->SourceLoopCounter = 0;
    ++h->CurrentSource;
    if (last) {
      h->EndReached = 1;
      // Without looping, the write offset and the cursor are noted so that RefillStream can tell
      // when the last data has been heard. One step of silence follows the data, to be played in
      // place of what the ring held before.
      if (h->StreamPlayType != 3) {
        h->CurrentSource = h->SourceCount - 1;  // stays on a real source until the end is played
        h->Ending = 1;
        h->EndWriteOffset = NextWriteOffset(h, s);
        h->EndCursor = cursor;
        FillSilence(h, s, GetStreamTimings(h->Format, h->FileStreamed).step);
        return 0;
      }
      // Play type 3 goes round to the first source, which counts as a jump of the play position
      // back to 0.
      h->CurrentSource = 0;
      h->LoopJumpTarget = 0;
      h->LoopJumpPending = 1;
      h->LoopJumpOffset = NextWriteOffset(h, s);
    }
  }
  h->DecodePos = 0;
  SeekCurrentSource(h);
  return 0;
}

namespace {

// The stream handle whose ring a new stream may play through: a live stream that owns its ring,
// holds the same format and has a ring of the size the new stream's timings are made for (a
// 1-second ring cannot carry the 12.75 seconds a file stream writes ahead). Null otherwise.
SoundHandleRecord* SharableRing(int unionHandle, int handle, const WAVEFORMATEX& format, uint32_t ringSize) {
  if (unionHandle == -1 || unionHandle == handle) return nullptr;
  if (((unionHandle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Sound) return nullptr;
  auto* owner = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(unionHandle));
  // A ring may be borrowed only from the stream that owns it, so sharing is one level deep and a
  // borrower's UnionHandle leads straight to the ring.
  if (!owner || owner->Kind != 1 || owner->UnionHandle != -1 || !owner->Buffers[0].Valid) return nullptr;
  if (std::memcmp(&owner->Format, &format, sizeof(WAVEFORMATEX)) != 0) return nullptr;
  return static_cast<uint32_t>(owner->RingSize) == ringSize ? owner : nullptr;
}

// The first fill of a shared ring overwrites what the ring's other streams wrote into it: they
// are no longer started, so their next play fills the ring again instead of playing this
// stream's data. A stream of one source resumes at its play position; one of several sources,
// whose play position spans them all, goes on from the source and the place it had decoded to.
void ForgetSharedRing(SoundHandleRecord* h) {
  if (h->UnionHandle == -1 && h->UnionUserCount == 0) return;
  const int owner = h->UnionHandle != -1 ? h->UnionHandle : h->Header.handle;
  SoundLockGuard guard(&SoundModule.SoundStreamListLock);
  for (HandleListNode* node = SoundModule.SoundStreamListHead.next; node && node != &SoundModule.SoundStreamListTail;
       node = node->next) {
    auto* other = static_cast<SoundHandleRecord*>(node->entry);
    const bool sharer = other->Header.handle == owner || other->UnionHandle == owner;
    if (other == h || !sharer || !other->Started) continue;
    if (other->SourceCount <= 1) {
      const int64_t b = other->Format.nBlockAlign ? other->Format.nBlockAlign : 1;
      other->DecodePos = other->PlayPos - other->PlayPos % b;
      other->SourceLoopCounter = other->CurrentSource = 0;
    }
    other->LoopJumpPending = 0;
    other->Started = 0;
  }
}

// A ring that cannot say counts as playing, as a held sound's buffers do: the stream stays on the
// list of started sounds, so the window's deactivation still holds it and its activation resumes it.
bool IsRingPlaying(SoundHandleRecord* h, SoundBufferRecord* ring) {
  // A held ring is stopped, so asking it would say the stream had ended; the state noted when it
  // was held answers instead.
  if (h->Suspended[0]) return h->SuspendedWasPlaying[0] != 0;
  return IsBufferPlaying(ring) != 0;
}

}  // namespace


// The format's average byte rate. A header's rate too small to give a refill step of one frame
// (0 among them) would divide by zero or never refill the ring, and one whose ring would not fit
// a buffer would refuse a sound that plays: the rate the frames play at stands in for both.
uint64_t StreamByteRate(const WAVEFORMATEX& f) {
  const uint64_t a = f.nAvgBytesPerSec;
  if (a < uint64_t{8} * f.nBlockAlign || a * 3328 / 256 > 0x7FFFFFFF) return uint64_t{f.nSamplesPerSec} * f.nBlockAlign;
  return a;
}

// Sizes are worked out in 256ths of a second: 13 seconds of ring with a 12.75-second margin for a
// file stream, otherwise 1 and 0.75 seconds. The target is in 512ths, so 6144 is 12 seconds and
// 192 is 0.375. At 176400 bytes a second with 4-byte frames, a stream held in memory gets a ring
// of 176400, a margin of 132300 and a step of 22048, cut from 22050.
StreamTimings GetStreamTimings(const WAVEFORMATEX& f, int fileStreamed) {
  const uint64_t a = StreamByteRate(f);
  const uint32_t b = f.nBlockAlign ? f.nBlockAlign : 1;
  StreamTimings t{};
  // A rate whose ring would not fit a buffer gets none, and its stream is refused.
  if (a * 3328 / 256 > 0x7FFFFFFF) return t;
  t.ringSize = UpToBlock(a * (fileStreamed ? 3328 : 256) / 256, b);
  t.margin = UpToBlock(a * (fileStreamed ? 3264 : 192) / 256, b);
  t.firstFill = CutToBlock(a * (fileStreamed ? 3264 : 192) / 256, b);
  t.target = fileStreamed ? 6144 : 192;
  t.step = CutToBlock(a / 8, b);
  return t;
}

// Finds the ring a stream plays through and marks the stream as its user. A free ring is claimed
// even when take is 0; a ring in use by another stream is given up only when take is set, and
// otherwise the call fails.
int TakeStreamBuffer(SoundHandleRecord* h, SoundBufferRecord** ring, int take) {
  if (h->Kind != 1) {
    *ring = &h->Buffers[0];
    return 0;
  }
  SoundHandleRecord* owner = h;
  if (h->UnionHandle != -1) {
    owner = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(h->UnionHandle));
    if (!owner) return -1;
  }
  const int user = owner->UnionCurrentUser;
  if (user != -1 && user != h->Header.handle) {
    if (!take) return -1;
    // The other stream is stopped while it is still recorded as the user. StopStreamSound asks for
    // the ring itself, and with the new user already entered it would be refused and would neither
    // save its play position nor stop the ring.
    if (auto* other = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(user))) StopStreamSound(other, nullptr);
  }
  owner->UnionCurrentUser = h->Header.handle;
  *ring = &owner->Buffers[0];
  return 0;
}

// Makes the first fill of a stopped ring from the place DecodePos names. It does nothing for a
// stream that is already started or playing, or whose ring another stream is using.
int PrepareStream(int handle, int onWorker) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  if (!h || h->Kind != 1 || h->SourceCount == 0) return 0;
  if (!onWorker && IsStreamPlaying(h)) return 0;
  SoundBufferRecord* ring = nullptr;
  if (TakeStreamBuffer(h, &ring, 0) < 0 || h->Started) return 0;
  // The software mixer's cursors are plain fields and are reset directly; a platform voice has to
  // be told its position.
  if (HasPlatformVoice(ring) == 0) {
    ring->PlayPos = ring->MixPos = 0;
    ring->ResamplePos = 0;
    ring->StartTimeValid = 0;
  } else {
    SetBufferPosition(ring, 0);
  }
  // The value -800 marks a ring without its first fill. RefillStream tests for it, and it can't be
  // mistaken for an offset, since those are not negative.
  h->WriteOffset = -800;
  h->RefillLimit = -1;
  h->LastCursor = 0;
  h->Ending = 0;
  SeekCurrentSource(h);
  {
    SoundTableLock lock;
    ForgetSharedRing(h);
    // Must be set before the refill, which returns without writing for a stream that is not
    // started.
    h->Started = 1;
  }
  return RefillStream(h);
}

int ServiceStreamSounds() {
  if (!IsSoundOutputOpen() || !SoundModule.Initialised) return -1;
  // RefillStream takes this lock again, so it has to allow nesting on one thread. The table lock
  // comes before the stream list's lock here, as it does in PrepareStream, and that order must be
  // kept to avoid a deadlock.
  SoundTableLock lock;
  SoundLockGuard guard(&SoundModule.SoundStreamListLock);
  for (HandleListNode* node = SoundModule.SoundStreamListHead.next; node && node != &SoundModule.SoundStreamListTail;
       node = node->next) {
    auto* h = static_cast<SoundHandleRecord*>(node->entry);
    if (h->Started) RefillStream(h);
  }
  // The list is done with, so its lock is not held while the beep buffers are served.
  guard.Release();
  ServiceBeepBuffers();
  return 0;
}

// Fills the first part and then the second until count bytes are in, both parts are full or the
// converter yields nothing. A count of 0 returns 0, which RefillStream relies on when it stands
// exactly at a loop end.
int FillLockedRegions(StreamLockState* s, SoundConvertRecord* convert, uint32_t count) {
  uint32_t total = 0;
  while (count > 0) {
    const int part = s->written[0] < s->length[0] ? 0 : 1;
    const uint32_t room = s->length[part] - s->written[part];
    if (room == 0) break;
    const uint32_t ask = room < count ? room : count;
    const uint32_t got = ReadSoundConvert(convert, s->part[part] + s->written[part], ask);
    s->written[part] += got;
    count -= got;
    total += got;
    // A read that yields nothing ends the pass even when the decoder has not reported its end;
    // the next service pass tries again instead of spinning here under the table lock.
    if (got == 0) break;
  }
  return static_cast<int>(total);
}

int RefillStream(SoundHandleRecord* h) {
  SoundTableLock lock;
  SoundBufferRecord* ring = nullptr;
  if (h->Kind != 1 || !h->Started || TakeStreamBuffer(h, &ring, 0) < 0 || !ring->Valid) return 0;
  // Done before anything is written: the cursor may have passed a pending jump, and clearing that
  // lets this pass record a new one.
  UpdateStreamPlayPos(h, -1);
  const StreamTimings t = GetStreamTimings(h->Format, h->FileStreamed);
  const uint32_t a = static_cast<uint32_t>(StreamByteRate(h->Format)), b = h->Format.nBlockAlign;
  const uint32_t ringSize = static_cast<uint32_t>(h->RingSize);
  const bool playing = IsBufferPlaying(ring) == 1;
  // RefillLimit lies one margin behind the write offset, round the ring. While the cursor is on
  // the stretch from the write offset forward to the limit, more than a margin is still ahead and
  // nothing is due. With a ring of 1000, a margin of 750 and a write offset of 200 the limit is
  // 450: a cursor at 300 has 900 bytes ahead, while at 500 it has 700 and a refill is due.
  auto notDue = [&](uint32_t c) {
    const uint32_t w = static_cast<uint32_t>(h->WriteOffset), l = static_cast<uint32_t>(h->RefillLimit);
    return (w < l && w < c && c < l) || (l < w && (c < l || c > w));
  };
  StreamLockState s{};
  uint32_t cursor = 0;

  if (h->Ending) {
    // A ring stopped after its cursor passed the end has ended too; silence written while it
    // stands stays within the margin ahead of its cursor.
    cursor = ReadCursor(ring);
    const uint32_t r = h->EndCursor, e = h->EndWriteOffset;
    // A cursor that sat exactly at the write end when the data ended has nothing left to play.
    const bool passed = r == e || (r < e && (cursor < r || cursor > e)) || (e < r && e < cursor && cursor < r);
    if (passed) {
      StopBuffer(ring, 0);
      h->Ending = 0;
      ResetStreamPositions(h);
      return 0;
    }
    if (notDue(cursor)) return 0;
    if (!LockRing(ring, static_cast<uint32_t>(h->WriteOffset), t.step, &s)) return 0;
    FillSilence(h, &s, t.step);
    UnlockRing(ring, &s);
  } else {
    uint32_t size;
    uint32_t offset;
    if (!playing) {
      // A stopped ring gets its first fill and nothing more, because its cursor does not move to
      // make room.
      if (h->WriteOffset != -800) return 0;
      offset = 0;
      size = t.firstFill;
    } else {
      cursor = ReadCursor(ring);
      if (h->WriteOffset == -800 || notDue(cursor)) return 0;
      uint32_t w = static_cast<uint32_t>(h->WriteOffset), c = cursor;
      // The write offset has wrapped past the ring's end, so the values are unrolled to make the
      // subtraction come out right. With a ring of 1000, a write offset of 200 and a cursor of
      // 500, w becomes 1200 and 700 bytes lie ahead.
      if (w < static_cast<uint32_t>(h->RefillLimit)) {
        if (c < w) c += ringSize;
        w += ringSize;
      }
      const uint32_t ahead = static_cast<uint32_t>(static_cast<uint64_t>(w - c) * 512 / a);
      // Below the target the gap is filled in one go; at or above it one step is added. At 176400
      // bytes a second, 44100 bytes ahead are 128 of 512 parts, so a target of 192 asks for 64 *
      // 176400 / 512 = 22050 bytes, cut to 22048 for 4-byte frames.
      size = ahead < t.target ? CutToBlock(static_cast<uint64_t>(t.target - ahead) * a / 512, b) : t.step;
      offset = static_cast<uint32_t>(h->WriteOffset);
      size = std::min(size, RoomBeforeMixer(ring, offset, ringSize));
    }
    if (size > ringSize) size = ringSize;
    if (size == 0 || !LockRing(ring, offset, size, &s)) return 0;
    uint32_t remaining = size;
    while (!h->Ending && remaining > 0) {
      const int current = h->CurrentSource;
      StreamSoundSource& source = h->Sources[current];
      uint32_t n = remaining;
      bool loopEndHit = false;
      const int64_t loopEndByte = source.LoopStart != -1 ? static_cast<int64_t>(b) * source.LoopStart : -1;
      // The read is cut so that it ends exactly at LoopStart: from byte 1000 with 500 wanted and
      // the limit at 1200, 200 are read. Once the limit is reached n is 0, the read returns
      // nothing, and the branch below makes the jump.
      if (loopEndByte >= 0 && loopEndByte < h->DecodePos + n) {
        loopEndHit = true;
        n = loopEndByte > h->DecodePos ? static_cast<uint32_t>(loopEndByte - h->DecodePos) : 0;
      }
      const int got = FillLockedRegions(&s, &source.Convert, n);
      if (got == 0) {
        if (IsSoundConvertEnd(&source.Convert) || loopEndHit) {
          if (EndStreamSource(h, &s, playing ? cursor : 0) < 0) break;
          continue;
        }
        break;
      }
      remaining -= static_cast<uint32_t>(got);
      h->DecodePos += got;
      // Stops at the loop end; the next refill finds nothing left to read before it and turns to
      // EndStreamSource.
      if (h->CurrentSource == current && loopEndByte >= 0 && h->DecodePos >= loopEndByte) break;
    }
    UnlockRing(ring, &s);
    // The first fill starts at offset 0, so the write offset is simply what was written. The limit
    // of 0 lets refills begin as soon as the ring plays.
    if (h->WriteOffset == -800) {
      h->WriteOffset = static_cast<int32_t>((s.written[0] + s.written[1]) % ringSize);
      h->RefillLimit = 0;
      return 0;
    }
  }
  int32_t w = h->WriteOffset + static_cast<int32_t>(s.written[0] + s.written[1]);
  if (w >= h->RingSize) w -= h->RingSize;
  h->WriteOffset = w;
  // The new limit trails the write offset by the margin and wraps below 0, which spaces the
  // refills as the notDue test expects.
  int32_t limit = w - static_cast<int32_t>(t.margin);
  if (limit < 0) limit += h->RingSize;
  h->RefillLimit = limit;
  return 0;
}

// Adds the distance the cursor has moved since the last call to PlayPos. A move is measured within
// one turn of the ring, so the calls must come more often than the ring goes round or whole turns
// are lost.
int UpdateStreamPlayPos(SoundHandleRecord* h, int64_t cursorOrRead) {
  SoundBufferRecord* ring = nullptr;
  if (h->Kind != 1 || !h->Started || TakeStreamBuffer(h, &ring, 0) < 0 || !ring->Valid) return -1;
  const uint32_t c = cursorOrRead < 0 ? ReadCursor(ring) : static_cast<uint32_t>(cursorOrRead);
  const uint32_t p = h->LastCursor;
  if (c == p) return 0;
  const uint32_t j = h->LoopJumpOffset;
  const uint32_t ringSize = static_cast<uint32_t>(h->RingSize);
  bool crossed = false;
  uint32_t d = 0;
  // The jump counts as made when its offset lies after the old cursor and not past the new one,
  // round the ring if need be. With a ring of 1000, a move from 900 to 100 crosses an offset of
  // 950, and the play position becomes the jump target plus 150.
  if (h->LoopJumpPending) {
    if (p < c && p < j && j <= c) {
      crossed = true;
      d = c - j;
    } else if (c < p) {
      if (p < j) {
        crossed = true;
        d = ringSize - j + c;
      } else if (j <= c) {
        crossed = true;
        d = c - j;
      }
    }
  }
  if (crossed) {
    h->PlayPos = h->LoopJumpTarget + d;
    h->LoopJumpPending = 0;
  } else {
    h->PlayPos += c >= p ? c - p : ringSize - p + c;
  }
  h->LastCursor = c;
  return 0;
}

int SeekStream(int64_t bytes, int handle, int onWorker) {
  SoundHandleRecord* h = FindSoundHandle(handle, onWorker);
  if (!h) return -1;
  // Noted before the stop, which would hide it. A stream that was playing goes on afterwards even
  // when the seek is refused.
  const bool played = IsStreamPlaying(h) != 0;
  StopStreamSound(h, nullptr);
  int result = -1;
  {
    SoundTableLock lock;
    const int64_t b = h->Format.nBlockAlign;
    // A seek is accepted up to and including the total length, and only with one source at most,
    // as DecodePos counts within a single source and could not name a place in a later one.
    if (bytes >= 0 && bytes / b <= h->TotalSamples && h->SourceCount <= 1) {
      h->SourceLoopCounter = h->LoopJumpPending = h->CurrentSource = 0;
      h->PlayPos = h->DecodePos = bytes - bytes % b;
      // What the ring holds belongs to the old position; clearing this makes the next
      // PrepareStream fill it from the new one.
      h->Started = 0;
      result = 0;
    }
  }
  if (played) PlayStreamSound(handle, h->StreamPlayType, 0);
  return result;
}

int64_t GetStreamPosition(SoundHandleRecord* h) {
  SoundTableLock lock;
  UpdateStreamPlayPos(h, -1);
  return h->PlayPos;
}

int64_t GetStreamCurrentTime(SoundHandleRecord* h) {
  const int64_t position = GetStreamPosition(h);
  const int rate = static_cast<int>(h->Format.nSamplesPerSec);
  int64_t ms = SamplesToMs(rate, position / h->Format.nBlockAlign);
  const int64_t total = SamplesToMs(rate, h->TotalSamples);
  // The cursor also runs over the silence after the last data, so the time is held at the sound's
  // length.
  return ms > total ? total : ms;
}

int PrepareStreamPlay(int handle, SoundHandleRecord* h, int playType, int restart, SoundBufferRecord** out) {
  SoundBufferRecord* ring = nullptr;
  if (TakeStreamBuffer(h, &ring, 1) < 0 || !ring->Valid) return -1;
  *out = ring;
  if (restart == 0 && IsStreamPlaying(h)) return 1;
  StopStreamSound(h, nullptr);
  // Bit 2 tells the looping type 3 from types 0 and 1. A stream that had reached its end starts
  // over when this changes, say from 1 to 3, since its old place has no meaning for the new type.
  if (((h->StreamPlayType ^ playType) & 2) && h->EndReached) {
    h->EndReached = 0;
    ResetStreamPositions(h);
  }
  // Only 1 starts over; any other value plays on from where the stream stands.
  if (restart == 1) {
    h->EndReached = 0;
    if (h->PlayPos != 0) ResetStreamPositions(h);
  }
  // Both are set before PrepareStream, because a short sound can reach its end within the first
  // fill and EndStreamSource then decides by them.
  h->StreamPlayType = playType;
  h->StopLoopRequest = 0;
  PrepareStream(handle, 0);
  // The ring takes each channel's value for all channels in turn, so the last one stands.
  ApplyPlaySettings(h, ring, 1);
  return 0;
}

int PlayStreamSound(int handle, int playType, int restart) {
  {
    SoundTableLock lock;
    SoundHandleRecord* h = FindSoundHandle(handle, 0);
    if (!h) return -1;
    SoundBufferRecord* ring = nullptr;
    if (PrepareStreamPlay(handle, h, playType, restart, &ring) != 0) return -1;
    // The ring itself always loops, whatever the play type; RefillStream stops it when the sound
    // has ended.
    if (PlayBuffer(ring, 1) < 0) return -1;
    JoinPlayLists(h);
  }
  // The wait is outside the lock's scope, since a service pass on another thread needs that lock
  // to keep the ring filled.
  if (playType == 0) WaitWhilePlaying(handle);
  return 0;
}

int StopStreamSound(SoundHandleRecord* h, int* endOfLoopOnly) {
  SoundTableLock lock;
  // The play position is saved while the stream still has the ring; a later play resumes from it.
  UpdateStreamPlayPos(h, -1);
  SoundBufferRecord* ring = nullptr;
  if (TakeStreamBuffer(h, &ring, 0) < 0) return 0;
  // The stream is left playing and only told not to loop again. Type 3 is turned into 1 so that
  // EndStreamSource treats the last source as the end and does not return to the first.
  if (endOfLoopOnly && *endOfLoopOnly == 1) {
    h->StopLoopRequest = 1;
    if (h->StreamPlayType == 3) h->StreamPlayType = 1;
    return 0;
  }
  // A borrowed ring is handed back, so that another stream can claim it without displacing this
  // one.
  if (h->UnionHandle != -1)
    if (auto* owner = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(h->UnionHandle)))
      owner->UnionCurrentUser = -1;
  const int playing = IsBufferPlaying(ring);
  if (playing < 0) return -1;
  if (playing) {
    StopBuffer(ring, 0);
    h->Suspended[0] = h->SuspendedWasPlaying[0] = 0;
  }
  return 0;
}

int IsStreamPlaying(SoundHandleRecord* h) {
  SoundBufferRecord* ring = nullptr;
  // A stream whose ring could not be made never starts; asking its missing buffer would call it
  // playing for ever, and a wait for its end would never return.
  if (TakeStreamBuffer(h, &ring, 0) < 0 || !ring->Valid) return 0;
  return IsRingPlaying(h, ring) ? 1 : 0;
}

int PrunePlayingSoundList() {
  if (!IsSoundOutputOpen() || !SoundModule.Initialised) return -1;
  SoundLockGuard guard(&SoundModule.SoundPlayListLock);
  HandleListNode* node = SoundModule.SoundPlayListHead.next;
  while (node && node != &SoundModule.SoundPlayListTail) {
    // Read before the node may be unlinked below, after which its own link can't be relied on.
    HandleListNode* next = node->next;
    auto* h = static_cast<SoundHandleRecord*>(node->entry);
    bool ended;
    if (h->Kind == 1) {
      ended = IsStreamPlaying(h) == 0;
    } else {
      // A normal sound has ended only when none of its buffers plays. A buffer held while playing
      // counts as playing, which keeps the sound listed for SuspendPlayingSounds to resume.
      ended = true;
      for (int i = 0; i < h->BufferCount && ended; ++i) {
        if (!h->Buffers[i].Valid) ended = false;
        else if (h->Suspended[i]) ended = !h->SuspendedWasPlaying[i];
        else ended = IsBufferPlaying(&h->Buffers[i]) == 0;
      }
    }
    if (ended) {
      HandleListUnlink(node);
      // Lets JoinPlayLists enter the handle again at its next play.
      h->InPlayList = 0;
    }
    node = next;
  }
  return 0;
}

// Opens one more source on a handle. Type 0 is decoded at once and kept as a wave image, type 2
// keeps the undecoded data in memory, and other types go on reading the caller's stream while
// playing. In that last case callerMayClose comes back 0 and the stream must stay open; on failure
// it is 1.
int AddStreamSource(SoundLoadParams* p, const StreamSource* input, int loopCount, int handle, int dataType,
                    int unionHandle, int* callerMayClose, int onWorker) {
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  if (!h) return -1;
  *callerMayClose = 1;
  if (h->SourceCount > 0) {
    if (h->Kind != 1) {
      LogFormatUtf16(u"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    if (IsStreamPlaying(h)) {
      LogFormatUtf16(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (h->SourceCount >= kMaxStreamSources) {
      LogFormatUtf16(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }
  const int index = h->SourceCount;
  StreamSoundSource& s = h->Sources[index];
  std::memset(&s, 0, sizeof s);
  s.DataType = dataType;
  s.LoopStart = -1;
  input->ops.seek(input->data, 0, SEEK_SET);

  // The memory stream is kept in the source record because the converter goes on reading from it
  // after this call returns.
  auto openOverImage = [&](void* image, int64_t size) {
    MemStream* stream = MemStreamOpen(image, static_cast<size_t>(size));
    if (!stream) return false;
    s.Stream = StreamSource{*GetMemStreamOps(), stream};
    if (OpenSoundConvert(&s.Convert, &s.Stream, p->DecoderFlags, p->OggBytesPerSample, p->OggReadMode) < 0) {
      MemStreamClose(stream);
      s.Stream.data = nullptr;
      return false;
    }
    return true;
  };

  if (dataType == 0) {
    void* raw = nullptr;
    int64_t rawSize = 0;
    if (ReadStreamWhole(input, &raw, &rawSize) < 0) {
      LogFormatUtf16(u"音声データの読み込みに失敗しました");
      return -1;
    }
    MemStream* rawStream = MemStreamOpen(raw, static_cast<size_t>(rawSize));
    const StreamSource rawSource{*GetMemStreamOps(), rawStream};
    SoundConvertRecord convert{};
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int64_t pcmSize = 0;
    const bool decoded = rawStream && OpenSoundConvert(&convert, &rawSource, p->DecoderFlags, p->OggBytesPerSample,
                                                       p->OggReadMode) == 0;
    const bool whole = decoded && DecodeWholeSound(&convert, &format, &pcm, &pcmSize) == 0;
    // Closed from the reader down: the converter, the stream it read from and then the memory
    // under both.
    if (decoded) CloseSoundConvert(&convert);
    if (rawStream) MemStreamClose(rawStream);
    TrackedFree(raw);
    if (!whole) {
      LogFormatUtf16(u"音声データの変換に失敗しました");
      return -1;
    }
    void* image = nullptr;
    int64_t imageSize = 0;
    const int made = MakeWaveImage(&image, &imageSize, &format, sizeof(WAVEFORMATEX), pcm, pcmSize);
    TrackedFree(pcm);
    if (made < 0) return -1;
    s.Image = image;
    s.ImageSize = imageSize;
    if (!openOverImage(image, imageSize)) {
      TrackedFree(image);
      s.Image = nullptr;
      return -1;
    }
  } else if (dataType == 2) {
    void* image = nullptr;
    int64_t imageSize = 0;
    if (ReadStreamWhole(input, &image, &imageSize) < 0) {
      LogFormatUtf16(u"音声データのオープンに失敗しました");
      return -1;
    }
    s.Image = image;
    s.ImageSize = imageSize;
    if (!openOverImage(image, imageSize)) {
      LogFormatUtf16(u"音声データのオープンに失敗しました");
      TrackedFree(image);
      s.Image = nullptr;
      return -1;
    }
  } else {
    if (OpenSoundConvert(&s.Convert, input, p->DecoderFlags, p->OggBytesPerSample, p->OggReadMode) < 0) {
      LogFormatUtf16(u"音声データのオープンに失敗しました");
      return -1;
    }
    *callerMayClose = 0;
  }

  auto undo = [&]() {
    CloseSoundConvert(&s.Convert);
    if (s.Stream.data) MemStreamClose(s.Stream.data);
    s.Stream.data = nullptr;
    TrackedFree(s.Image);
    s.Image = nullptr;
    *callerMayClose = 1;
  };
  // The sound's own loop area is read only when the caller gave none, that is, when start and end
  // are equal in both time and samples. Type 0 is left out, as its converter reads the wave image
  // made above and not the original data.
  if (dataType != 0 && p->LoopStartTime == p->LoopEndTime && p->LoopStartSample == p->LoopEndSample &&
      !p->IgnoreLoopArea) {
    int64_t start = -1, end = -1;
    if (ReadConvertLoopArea(&s.Convert, &start, &end) == 0) {
      p->LoopStartSample = start;
      p->LoopEndSample = end;
    }
  }
  const WAVEFORMATEX& format = s.Convert.outputFormat;
  if (index > 0) {
    // Sources of one handle follow each other through the same ring, so a later one must match the
    // first one's format exactly.
    if (std::memcmp(&format, &h->Format, sizeof(WAVEFORMATEX)) != 0) {
      undo();
      LogFormatUtf16(u"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    h->Format = format;
    // Set before the timings are asked for, because it decides between the 13-second ring and the
    // 1-second one.
    if (dataType == 3) h->FileStreamed = 1;
    const StreamTimings t = GetStreamTimings(format, h->FileStreamed);
    if (SoundHandleRecord* owner = SharableRing(unionHandle, handle, format, t.ringSize)) {
      SoundLockGuard guard(&SoundModule.SoundStreamListLock);
      h->Kind = 1;
      h->BufferCount = 1;
      h->UnionHandle = unionHandle;
      h->RingSize = owner->RingSize;
      h->LinkStream.handle = handle;
      h->LinkStream.entry = h;
      HandleListInsertAfter(&SoundModule.SoundStreamListHead, &h->LinkStream);
      ++owner->UnionUserCount;
    } else {
      // A stream has nothing to play through without its ring: the add fails instead of leaving
      // a handle whose every later call would meet a missing buffer.
      if (t.ringSize == 0 ||
          CreateSoundHandleBuffers(&format, static_cast<int>(t.ringSize), 1, 1, handle, -1, onWorker) < 0) {
        undo();
        h->FileStreamed = 0;
        return -1;
      }
      h->RingSize = static_cast<int32_t>(t.ringSize);
      h->UnionHandle = -1;
    }
    h->Frequency = static_cast<int32_t>(format.nSamplesPerSec);
    h->UnionUserCount = 0;
    h->UnionCurrentUser = -1;
    h->DeletePending = 0;
  }
  s.LoopCount = static_cast<uint8_t>(loopCount);
  // Counted only once nothing can fail any more, so a failed add leaves the slot to be cleared and
  // used by the next one.
  ++h->SourceCount;
  int64_t total = 0;
  for (int i = 0; i < h->SourceCount; ++i) {
    // A source that can't tell its length adds nothing to the total.
    const int64_t bytes = GetSoundConvertTotalBytes(&h->Sources[i].Convert);
    if (bytes > 0) total += bytes / h->Format.nBlockAlign;
  }
  h->TotalSamples = total;
  return 0;
}

int AddStreamSourceFromFile(SoundLoadParams* p, const wchar_t* path, int loopCount, int handle, int dataType,
                            int unionHandle, int onWorker) {
  const intptr_t file = FileStreamOpen(path, 0, 1, 0);
  if (!file) {
    LogFormatWide(L"Sound File Open Error : %s", path);
    return -1;
  }
  const StreamSource input{*GetFileStreamOps(), reinterpret_cast<void*>(file)};
  int mayClose = 1;
  if (AddStreamSource(p, &input, loopCount, handle, dataType, unionHandle, &mayClose, onWorker) < 0) {
    FileStreamClose(file);
    LogFormatWide(L"Sound File Setup Error : %s", path);
    return -1;
  }
  if (mayClose) FileStreamClose(file);
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  h->SourceOwnsStream[h->SourceCount - 1] = 1;
  return 0;
}

// With types 0 and 2 the image is read into memory of the source's own, so the caller may free it
// on return, as ConvertSoundToStream does.
int AddStreamSourceFromImage(SoundLoadParams* p, const void* image, int64_t size, int loopCount, int handle,
                             int dataType, int unionHandle, int onWorker) {
  MemStream* stream = MemStreamOpen(image, static_cast<size_t>(size));
  if (!stream) {
    LogFormatUtf16(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  const StreamSource input{*GetMemStreamOps(), stream};
  int mayClose = 1;
  if (AddStreamSource(p, &input, loopCount, handle, dataType, unionHandle, &mayClose, onWorker) < 0) {
    MemStreamClose(stream);
    LogFormatUtf16(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  if (mayClose) MemStreamClose(stream);
  auto* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
  h->SourceOwnsStream[h->SourceCount - 1] = 1;
  return 0;
}

// Rebuilds a normal sound as a stream under the same handle number. Volume, position, frequency
// and pan are read before the handle is deleted and set again on the new one; a sound that was
// playing is left stopped. Record pointers taken before the call are no longer valid.
int ConvertSoundToStream(int handle) {
  SoundHandleRecord* h = FindSoundHandle(handle, 0);
  if (!h) return -1;
  if (h->Kind == 1) return 0;
  void* image = nullptr;
  int64_t imageSize = 0;
  // The wave image is made before the old sound is deleted, so a failure here leaves the handle as
  // it was.
  if (!h->Data || MakeWaveImage(&image, &imageSize, &h->Format, sizeof(WAVEFORMATEX), h->Data, h->DataSize) < 0) {
    LogFormatUtf16(u"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  const int volume = GetSoundHandleChannelVolume(0, handle);
  const int64_t position = GetSoundHandlePosition(handle);
  const int frequency = h->Frequency;
  const int pan = GetSoundHandlePan(handle);
  const int is3D = h->Is3D;
  StopSoundHandle(handle, nullptr);
  DeleteHandle(handle);
  if (NewSoundHandleAt(is3D, 0, 0, handle) < 0) {
    TrackedFree(image);
    LogFormatUtf16(u"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  params.IgnoreLoopArea = 1;
  const int added = AddStreamSourceFromImage(&params, image, imageSize, 0, handle, 0, -1, 0);
  TrackedFree(image);
  if (added < 0) {
    LogFormatUtf16(u"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  if (volume >= 0) SetSoundHandleVolumeDb(volume, handle);
  if (position > 0) SetSoundHandlePosition(position, handle);
  SetSoundHandleFrequency(frequency, handle);
  SetSoundHandlePan(pan, handle);
  return 0;
}

int SuspendPlayingSounds(int suspend) {
  if (!SoundModule.Initialised) return -1;
  SoundTableLock lock;
  for (HandleListNode* node = SoundModule.SoundPlayListHead.next; node && node != &SoundModule.SoundPlayListTail;
       node = node->next) {
    auto* h = static_cast<SoundHandleRecord*>(node->entry);
    for (int i = 0; i < kMaxSoundBuffers; ++i) {
      SoundBufferRecord* b = &h->Buffers[i];
      // A stream's one buffer is its ring, which may be another stream's that it plays through.
      if (h->Kind == 1 && (i > 0 || TakeStreamBuffer(h, &b, 0) < 0)) break;
      if (!b->Valid) continue;
      if (suspend) {
        // A second suspend must not ask again: the buffer is stopped by now, and the note that it
        // was playing would be lost.
        if (h->Suspended[i]) continue;
        const int playing = IsBufferPlaying(b);
        if (playing < 0) continue;
        h->Suspended[i] = 1;
        h->SuspendedWasPlaying[i] = playing;
        if (playing) StopBuffer(b, 0);
      } else if (h->Suspended[i]) {
        // Resumed with the looping the buffer had, which for a stream's ring is needed to keep it
        // going round.
        if (h->SuspendedWasPlaying[i]) PlayBuffer(b, b->Loop);
        h->Suspended[i] = 0;
        h->SuspendedWasPlaying[i] = 0;
      }
    }
  }
  SuspendBeep(suspend);
  return 0;
}

}  // namespace VaDed
