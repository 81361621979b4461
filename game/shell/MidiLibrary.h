// The optional outside MIDI player library, loaded once from the executable's folder.
#pragma once
#include <windows.h>

#include <string>

struct MidiLibraryRecord {
  HMODULE module = nullptr;
  // Entry points looked up by name; a missing one stays null and its operation is skipped.
  FARPROC OpenDevice = nullptr, Play = nullptr, Stop = nullptr, Pause = nullptr, Restart = nullptr,
          SetMasterTempo = nullptr, SetMasterVolume = nullptr, GetPlayerStatus = nullptr,
          AddListFromMemory = nullptr, DeleteListItem = nullptr, ClearList = nullptr,
          GetSmfInformation = nullptr;
};

extern MidiLibraryRecord MidiLibrary;

// Loads "GuruGuruSMF4.dll" from the folder (once per process) and looks its entry points up.
bool LoadMidiLibrary(const std::wstring& exeFolder);
// Opens the device with 0 as the second value; 15 when the entry point is missing.
int CallMidiOpenDevice(int device);
// At shutdown only the play list is cleared: the device is never closed.
void CallMidiCloseDevice();
void CallMidiStop();
