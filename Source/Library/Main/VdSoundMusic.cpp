// Music handles (type 5): MIDI music played through the platform's MIDI paths (MCI, or
// DirectMusic in the MIDI mode). Nothing in this program makes one; the type is registered with
// the sound module and its per-frame poll meets an empty table.
#include <cstring>

#include "VdMemory.h"
#include "VdSound.h"

namespace VaDed {

namespace {

// Output open, handle valid, pending load run: the entry, or null.
MusicHandleRecord* FindMusicHandle(int handle) {
  if (!IsSoundOutputOpen() || handle < 0) return nullptr;
  if (((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Music) return nullptr;
  if (IsHandleAsyncLoading(handle) > 0 && WaitHandleAsyncLoad(handle) < 0) return nullptr;
  return reinterpret_cast<MusicHandleRecord*>(FindHandleEntry(handle));
}

bool FilePlayedMusic() { return SoundModule.MusicFilePlayHandle != 0 && SoundModule.MusicFilePlayKind == 1; }

int PlayingAnswer(MusicHandleRecord* music) {
  if (FilePlayedMusic()) return IsSoundHandlePlaying(SoundModule.MusicFilePlayHandle);
  return IsMidiPlaying(music);
}

int StopMusicRecord(MusicHandleRecord* music) {
  if (FilePlayedMusic()) {
    // A music file played by name is a sound handle of its own; the handle given stays as it is.
    StopSoundHandle(SoundModule.MusicFilePlayHandle, nullptr);
    DeleteSoundHandle(SoundModule.MusicFilePlayHandle);
    SoundModule.MusicFilePlayHandle = 0;
    return 0;
  }
  SoundOutput.MidiPlayRequest = 0;
  if (StopMidi(music) < 0) return -1;
  music->Playing = 0;
  music->SegmentStarted = 0;
  return 0;
}

}  // namespace

int InitMusicHandleEntry(HandleEntryHeader* entry) {
  reinterpret_cast<MusicHandleRecord*>(entry)->Volume = 255;
  return 0;
}

int TermMusicHandleEntry(HandleEntryHeader* entry) {
  auto* music = reinterpret_cast<MusicHandleRecord*>(entry);
  if (PlayingAnswer(music) == 1) StopMusicRecord(music);
  if (ReleaseMidiSegment(music) < 0) return -1;
  if (music->MidiData) {
    // The MIDI data may be a game's own: it is not left behind in freed memory.
    std::memset(music->MidiData, 0, static_cast<size_t>(music->MidiDataSize));
    TrackedFree(music->MidiData);
    music->MidiData = nullptr;
  }
  return 0;
}

int IsMusicHandlePlaying(int handle) {
  MusicHandleRecord* music = FindMusicHandle(handle);
  return music ? PlayingAnswer(music) : -1;
}

int StopMusicHandle(int handle) {
  MusicHandleRecord* music = FindMusicHandle(handle);
  return music ? StopMusicRecord(music) : -1;
}

int ProcessMusicHandles() {
  HandleTypeTable& table = HandleTables[HandleType_Music];
  if (!IsSoundOutputOpen() || !table.registered) return 0;
  // The highest index is read again after each visit: a poll may delete handles.
  for (int i = table.lowestIndex; i <= table.highestIndex; ++i) {
    auto* music = reinterpret_cast<MusicHandleRecord*>(table.entries[i]);
    if (music && music->Playing && UpdateMidiPlayState(music) < 0) return -1;
  }
  return 0;
}

}  // namespace VaDed
