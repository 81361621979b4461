/*
 * Binds the MIDI player at run time through function addresses kept in one process-wide record, so
 * that the game can run without the library. LoadMidiLibrary fills the record, and each call
 * wrapper tests its own entry first, which lets it be called when loading failed or has not
 * happened.
 */
#include "MidiLibrary.h"

MidiLibraryRecord MidiLibrary;

namespace {
using IntIntFunction = int(WINAPI*)(int, int);
using IntFunction = int(WINAPI*)(int);
using VoidFunction = int(WINAPI*)();
}  // namespace

bool LoadMidiLibrary(const std::wstring& exeFolder) {
  if (MidiLibrary.module) return true;
  // The full path keeps the search to the executable's folder: the library is the game's own file.
  std::wstring path = exeFolder + L"GuruGuruSMF4.dll";
  // The folder must end with a separator, since the file name is appended as it stands. The flag
  // makes Windows look for the library's own dependencies in that folder first.
  MidiLibrary.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!MidiLibrary.module) return false;
  auto find = [](const char* name) { return GetProcAddress(MidiLibrary.module, name); };
  MidiLibrary.OpenDevice = find("GGS4OpenDevice");
  MidiLibrary.Play = find("GGS4Play");
  MidiLibrary.Stop = find("GGS4Stop");
  MidiLibrary.Pause = find("GGS4Pause");
  MidiLibrary.Restart = find("GGS4Restart");
  MidiLibrary.SetMasterTempo = find("GGS4SetMasterTempo");
  MidiLibrary.SetMasterVolume = find("GGS4SetMasterVolume");
  MidiLibrary.GetPlayerStatus = find("GGS4GetPlayerStatus");
  MidiLibrary.AddListFromMemory = find("GGS4AddListFromMemory");
  MidiLibrary.DeleteListItem = find("GGS4DeleteListItem");
  MidiLibrary.ClearList = find("GGS4ClearList");
  MidiLibrary.GetSmfInformation = find("GGS4GetSmfInformation");
  return true;
}

int CallMidiOpenDevice(int device) {
  if (!MidiLibrary.OpenDevice) return 15;
  return reinterpret_cast<IntIntFunction>(reinterpret_cast<void*>(MidiLibrary.OpenDevice))(device, 0);
}

void CallMidiCloseDevice() {
  if (MidiLibrary.ClearList) reinterpret_cast<VoidFunction>(reinterpret_cast<void*>(MidiLibrary.ClearList))();
}

void CallMidiStop() {
  if (MidiLibrary.Stop) reinterpret_cast<IntFunction>(reinterpret_cast<void*>(MidiLibrary.Stop))(0);
}
