// Music handles (type 5). Nothing in this program makes one; the type is registered with the
// sound module and its per-frame poll meets an empty table.
#include <cstring>

#include "VdMemory.h"
#include "VdSound.h"

namespace VaDed {

int InitMusicHandleEntry(HandleEntryHeader* entry) {
  reinterpret_cast<MusicHandleRecord*>(entry)->Volume = 255;
  return 0;
}

int TermMusicHandleEntry(HandleEntryHeader* entry) {
  auto* music = reinterpret_cast<MusicHandleRecord*>(entry);
  if (music->MidiData) {
    // The MIDI data may be a game's own: it is not left behind in freed memory.
    std::memset(music->MidiData, 0, static_cast<size_t>(music->MidiDataSize));
    TrackedFree(music->MidiData);
    music->MidiData = nullptr;
  }
  return 0;
}

int ProcessMusicHandles() { return 0; }

}  // namespace VaDed
