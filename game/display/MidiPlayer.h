// Access to the outside MIDI player library "GuruGuruSMF4.dll": its entry points, looked up by
// name when the library loads, and one guarded forward per call the game makes. A missing
// library or entry point makes the call do nothing.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

// The entry points in the order the loader looks them up.
enum MidiEntry : int {
  MidiOpenDevice, MidiCloseDevice, MidiAddDlsW, MidiAddDlsA, MidiPlay, MidiStop, MidiPause, MidiRestart,
  MidiSetMasterTempo, MidiSetMasterVolume, MidiSetMasterPitch, MidiGetPlayerStatus, MidiAddListFromFileW,
  MidiAddListFromFileA, MidiAddListFromMemory, MidiDeleteListItem, MidiClearList, MidiEnumList,
  MidiGetSmfInformation, MidiEntryCount
};
extern const std::array<const char*, MidiEntryCount> MidiEntryNames;

struct MidiLibraryRecord {
  HMODULE module = nullptr;
  std::array<FARPROC, MidiEntryCount> entries{};
};
extern MidiLibraryRecord MidiLibrary;

// Loads the library from the folder (once per process) by its full path, so that no other folder
// is searched, and looks every entry point up. False when the file is not there.
bool LoadMidiLibrary(const std::wstring& exeFolder);
// Forgets the entry points and unloads the library (tests load more than one).
void UnloadMidiLibrary();

// The player object has no state of its own; every call site makes sure it exists.
void CreateMidiPlayer();
// Opens the device with 0 in place of the window; 15 when the entry point is missing.
int32_t CallMidiOpenDevice(int32_t device, HWND window = nullptr);
// Drops every registered file (the shutdown's one call; the device is never closed).
void CallMidiClearList();

void MidiCallPlay(int32_t key, int32_t startMs, int32_t keyShift);
void MidiCallStop();
void MidiCallPause();
void MidiCallRestart();
void MidiCallSetMasterTempo(float tempo);
void MidiCallSetMasterVolume(int32_t volume);
// The library copies or parses the image during the call.
void MidiCallAddListFromMemory(const void* image, int32_t size, int32_t key);
void MidiCallDeleteListItem(int32_t key);
// The play position from the player status and the length of a registered file; 0 without the
// library.
int32_t MidiPlayPosition();
int32_t MidiSongLength(int32_t key);
