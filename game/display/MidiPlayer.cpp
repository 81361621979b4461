/*
 * Binds the MIDI player DLL at run time and passes the game's music calls on to it.
 * LoadMidiLibrary fills one table of entry points, and each forward fetches its pointer from that
 * table through Entry, giving the signature to cast it to. A null slot skips the call, so the
 * forwards may be used before loading, after unloading, or with a DLL that lacks some exports.
 */
#include "MidiPlayer.h"

#include <cstring>

MidiLibraryRecord MidiLibrary;

// The order must match MidiEntry: name i is looked up into slot i, and Entry reads the slot by
// enum value. A swapped pair would call a function through the wrong signature.
const std::array<const char*, MidiEntryCount> MidiEntryNames = {
    "GGS4OpenDevice",       "GGS4CloseDevice",     "GGS4AddDlsW",        "GGS4AddDlsA",
    "GGS4Play",             "GGS4Stop",            "GGS4Pause",          "GGS4Restart",
    "GGS4SetMasterTempo",   "GGS4SetMasterVolume", "GGS4SetMasterPitch", "GGS4GetPlayerStatus",
    "GGS4AddListFromFileW", "GGS4AddListFromFileA", "GGS4AddListFromMemory", "GGS4DeleteListItem",
    "GGS4ClearList",        "GGS4EnumList",        "GGS4GetSmfInformation"};

namespace {

bool PlayerMade = false;

// The entry point as a function of the given type, or null.
template <typename Function>
Function Entry(MidiEntry entry) {
  CreateMidiPlayer();
  return reinterpret_cast<Function>(reinterpret_cast<void*>(MidiLibrary.entries[entry]));
}

using NoArgs = int32_t(WINAPI*)();
using OneInt = int32_t(WINAPI*)(int32_t);
using OneFloat = int32_t(WINAPI*)(float);
using OpenDevice = int32_t(WINAPI*)(int32_t, intptr_t);
using Play = int32_t(WINAPI*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using AddFromMemory = int32_t(WINAPI*)(const void*, int32_t, int32_t, int32_t);
using Status = int32_t(WINAPI*)(void*, int32_t);
using Information = int32_t(WINAPI*)(void*, int32_t, int32_t);

int32_t ReadInt32(const uint8_t* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

bool LoadMidiLibrary(const std::wstring& exeFolder) {
  // Once loaded, a further call succeeds without looking at its folder argument.
  if (MidiLibrary.module) return true;
  // The name is appended as it stands, so exeFolder must end in a path separator.
  const std::wstring path = exeFolder + L"GuruGuruSMF4.dll";
  MidiLibrary.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!MidiLibrary.module) return false;
  for (int i = 0; i < MidiEntryCount; ++i) MidiLibrary.entries[i] = GetProcAddress(MidiLibrary.module, MidiEntryNames[i]);
  return true;
}

void UnloadMidiLibrary() {
  if (MidiLibrary.module) FreeLibrary(MidiLibrary.module);
  // Clearing the table with the handle keeps later forwards from jumping into unmapped code.
  MidiLibrary = MidiLibraryRecord();
}

void CreateMidiPlayer() { PlayerMade = true; }

int32_t CallMidiOpenDevice(int32_t device, HWND) {
  auto open = Entry<OpenDevice>(MidiOpenDevice);
  return open ? open(device, 0) : 15;
}

void CallMidiClearList() {
  if (auto clear = Entry<NoArgs>(MidiClearList)) clear();
}

void MidiCallPlay(int32_t key, int32_t startMs, int32_t keyShift) {
  if (auto play = Entry<Play>(MidiPlay)) play(1, key, startMs, 0, keyShift);
}

void MidiCallStop() {
  if (auto stop = Entry<OneInt>(MidiStop)) stop(0);
}

void MidiCallPause() {
  if (auto pause = Entry<NoArgs>(MidiPause)) pause();
}

void MidiCallRestart() {
  if (auto restart = Entry<NoArgs>(MidiRestart)) restart();
}

void MidiCallSetMasterTempo(float tempo) {
  if (auto set = Entry<OneFloat>(MidiSetMasterTempo)) set(tempo);
}

void MidiCallSetMasterVolume(int32_t volume) {
  if (auto set = Entry<OneInt>(MidiSetMasterVolume)) set(volume);
}

void MidiCallAddListFromMemory(const void* image, int32_t size, int32_t key) {
  if (auto add = Entry<AddFromMemory>(MidiAddListFromMemory)) add(image, size, 1, key);
}

void MidiCallDeleteListItem(int32_t key) {
  if (auto remove = Entry<OneInt>(MidiDeleteListItem)) remove(key);
}

int32_t MidiPlayPosition() {
  // Zeroed first, so that a skipped call reads as position 0.
  uint8_t status[20] = {};
  if (auto get = Entry<Status>(MidiGetPlayerStatus)) get(status, sizeof status);
  return ReadInt32(status + 8);
}

int32_t MidiSongLength(int32_t key) {
  uint8_t information[36] = {};
  if (auto get = Entry<Information>(MidiGetSmfInformation)) get(information, sizeof information, key);
  return ReadInt32(information + 4);
}
