// Character code pages, Windows layer: the system's OEM code page and its own multi-byte
// conversion, from which the library's conversion tables are built.
#include "VdChar.h"
#include "VdWinAPI.h"

namespace VaDed {

int Char_GetSystemOemCodePage() {
  EnsureWinApiBound();
  // Without the function the value is 0, which the caller maps to its default like any other.
  return WinApi.GetOEMCPFunc != nullptr ? static_cast<int>(WinApi.GetOEMCPFunc()) : 0;
}

int Char_SystemMultiByteToWide(int codePage, const char* text, wchar_t* dest, int destUnits) {
  EnsureWinApiBound();
  if (WinApi.MultiByteToWideCharFunc == nullptr) return 0;
  const int units = WinApi.MultiByteToWideCharFunc(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, text, -1, dest,
                                                   destUnits);
  return units > 0 ? units : 0;
}

}  // namespace VaDed
