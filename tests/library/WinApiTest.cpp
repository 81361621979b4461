// The Windows function table: binding by name from the system folder, rebinding after the
// unbind, the wide decision, and the narrow path of the wrappers.
#include "VdWinAPI.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <string>

#include "VdHeap.h"
#include "VdMemory.h"
#include "VdThread.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks the global WinApi table by binding and unbinding it and comparing its modules and
// functions with what Windows itself reports. Folders are compared in lower case, since Windows
// paths ignore case. The table is shared by all the cases, so those that need a fresh bind call
// UnbindWinApiTable first. The narrow cases clear useWide, work in a folder of their own and judge
// the conversion by how far the small heap's ID counter moves.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// Cuts the path at its last separator, so "C:\Windows\System32\dwmapi.dll" gives
// "c:\windows\system32", the same form as SystemFolder returns.
std::wstring ModuleFolder(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring text(path, length);
  return Lower(text.substr(0, text.find_last_of(L"\\/")));
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return Lower(std::wstring(path, length));
}

TEST(WinApiTable, BindsEveryLibraryFromTheSystemFolderAndEachFunctionByName) {
  // An earlier case or library call may have bound the table already; unbinding makes the next
  // call do the work.
  UnbindWinApiTable();
  ASSERT_EQ(BindWinApiTable(), 0);
  EXPECT_EQ(WinApi.bound, 1);
  EXPECT_EQ(WinApi.useWide, 1);

  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  EXPECT_EQ(WinApi.kernel32Module, kernel);
  EXPECT_EQ(reinterpret_cast<FARPROC>(WinApi.CreateFileWFunc), GetProcAddress(kernel, "CreateFileW"));
  EXPECT_EQ(reinterpret_cast<FARPROC>(WinApi.MultiByteToWideCharFunc), GetProcAddress(kernel, "MultiByteToWideChar"));
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  EXPECT_EQ(reinterpret_cast<FARPROC>(WinApi.UnregisterTouchWindowFunc), GetProcAddress(user, "UnregisterTouchWindow"));
  EXPECT_EQ(reinterpret_cast<FARPROC>(WinApi.getaddrinfoFunc), GetProcAddress(WinApi.ws2_32Module, "getaddrinfo"));
#ifdef _WIN64
  EXPECT_NE(WinApi.GetWindowLongPtrWFunc, nullptr);
#else
  EXPECT_EQ(WinApi.GetWindowLongPtrWFunc, nullptr);  // a 32-bit system has no such export
#endif

  const std::wstring system = SystemFolder();
  const struct {
    const char* name;
    HMODULE module;
  } modules[] = {{"ws2_32", WinApi.ws2_32Module},   {"imm32", WinApi.imm32Module},
                 {"winmm", WinApi.winmmModule},     {"kernel32", WinApi.kernel32Module},
                 {"ole32", WinApi.ole32Module},     {"oleaut32", WinApi.oleaut32Module},
                 {"comctl32", WinApi.comctl32Module}, {"Ole32", WinApi.ole32SecondModule},
                 {"user32", WinApi.user32Module},   {"gdi32", WinApi.gdi32Module},
                 {"advapi32", WinApi.advapi32Module}, {"shell32", WinApi.shell32Module},
                 {"ntdll", WinApi.ntdllModule},     {"usp10", WinApi.usp10Module},
                 {"dwmapi", WinApi.dwmapiModule}};
  for (const auto& m : modules) {
    ASSERT_NE(m.module, nullptr) << m.name;
    EXPECT_EQ(ModuleFolder(m.module), system) << m.name;
  }
  // Both fields name the same library, and Windows gives one handle for a module however often it
  // is loaded.
  EXPECT_EQ(WinApi.ole32Module, WinApi.ole32SecondModule);
}

// A file named like a system library, in a folder the bare-name search looks at first, is never
// taken for it.
TEST(WinApiTable, PlantedLibraryIsNotPickedUp) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"vdlib_planted_" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring planted = folder + L"\\dwmapi.dll";
  {
    std::ofstream out(planted.c_str(), std::ios::binary);
    out << "MZ this is no library";
  }
  // The unbind comes before the search path changes, so that the bind has to look the libraries up
  // again while the planted folder is in that path.
  UnbindWinApiTable();
  ASSERT_TRUE(SetDllDirectoryW(folder.c_str()));
  BindWinApiTable();
  // This setting holds for the whole process, and a failed ASSERT leaves the case at once, so the
  // default search order is restored before the checks.
  SetDllDirectoryW(nullptr);
  ASSERT_NE(WinApi.dwmapiModule, nullptr);
  EXPECT_EQ(ModuleFolder(WinApi.dwmapiModule), SystemFolder());
  EXPECT_NE(WinApi.DwmGetWindowAttributeFunc, nullptr);
  UnbindWinApiTable();
  DeleteFileW(planted.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(WinApiTable, AnyLibraryCallAfterTheUnbindBindsAgain) {
  BindWinApiTable();
  UnbindWinApiTable();
  EXPECT_EQ(WinApi.bound, 0);
  EXPECT_EQ(WinApi.kernel32Module, nullptr);
  EXPECT_EQ(WinApi.SleepFunc, nullptr);
  // This call is the trigger: it needs a function from the table, finds the table unbound and
  // binds it, which the next two checks rely on.
  EXPECT_EQ(CurrentThreadId(), GetCurrentThreadId());
  EXPECT_EQ(WinApi.bound, 1);
  EXPECT_NE(WinApi.SleepFunc, nullptr);
}

class NarrowWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vdlib_narrow_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    GetCurrentDirectoryW(MAX_PATH, saved_);
    // Working inside the folder lets the cases pass bare file names, so the length of the string
    // to convert is exactly the one they choose.
    SetCurrentDirectoryW(folder_.c_str());
    // A bind leaves useWide at 1. Were it left to the first wrapper call, it could undo the 0 that
    // a case had set.
    EnsureWinApiBound();
  }
  void TearDown() override {
    WinApi.useWide = 1;
    // Windows does not remove a folder that is a process's current directory, so the old one comes
    // back first. The removal also needs the folder empty, so a case must delete its files.
    SetCurrentDirectoryW(saved_);
    RemoveDirectoryW(folder_.c_str());
  }

  // Creates and deletes a file through the wrappers; the number of tracked allocations made.
  int CreateAndDelete(const std::wstring& name) {
    // Each reading of the ID counter stands right beside the create call, so allocations made by
    // the later delete are not counted. Unsigned subtraction keeps the difference right even if
    // the counter wraps.
    const uint32_t before = GetTrackedHeap(0)->idCounter;
    HANDLE file = CallCreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const uint32_t after = GetTrackedHeap(0)->idCounter;
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << name.size();
    // The file was opened with no sharing, so it has to be closed before the delete can succeed.
    CloseHandle(file);
    // Windows is asked directly with the wide name, which shows that the wrapper created the file
    // under exactly that name.
    EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CallDeleteFileW(name.c_str()));
    EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
    return static_cast<int>(after - before);
  }

  std::wstring folder_;
  wchar_t saved_[MAX_PATH];
};

TEST_F(NarrowWrappers, ShortStringsConvertOnTheStackLongOnesInATrackedBuffer) {
  // CreateAndDelete reads the small heap's counter before its first wrapper call, so the heap has
  // to exist by then.
  InitializeTrackedMemory();
  CreateAndDelete(L"warm.txt");  // the wide path needs no conversion at all
  EXPECT_EQ(CreateAndDelete(std::wstring(100, L'w')), 0);

  WinApi.useWide = 0;
  CreateAndDelete(L"warm.txt");  // the converter may set itself up on its first call
  // The two lengths lie on either side of the stack buffer's limit: 496 bytes still fit and 616 do
  // not. A change to that limit or to the size formula needs new lengths here.
  EXPECT_EQ(CreateAndDelete(std::wstring(80, L'n')), 0);   // 6 x 80 + 16 = 496 bytes
  EXPECT_EQ(CreateAndDelete(std::wstring(100, L'n')), 1);  // 616 bytes
  wchar_t directory[MAX_PATH];
  // Here the text comes back from the system instead of going to it, so the result has to arrive
  // as wide characters.
  ASSERT_GT(CallGetCurrentDirectoryW(MAX_PATH, directory), 0u);
  EXPECT_EQ(Lower(directory), Lower(folder_));
  EXPECT_EQ(CallLstrlenW(L"abc"), 3);
  EXPECT_EQ(CallLstrcmpW(L"abc", L"abc"), 0);
}

}  // namespace
