// The Direct3D 11 and DXGI call layer: loading, the factory, the device and the counted wrappers.
#include "VdD3D11Api.h"

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// Holds the one Direct3D 11 state of the process and routes the library's calls through it. The
// two modules are loaded first, then the factory is created, then the device, which needs both the
// d3d11 module and a factory; release runs the other way. Thin wrappers forward to the stored
// context, device or factory, and the creating and releasing ones keep a count of live objects per
// type. Variants with an asyncThread argument carry a worker's call to the main thread and bring
// its result back.
D3D11ApiState D3D11Api;
// The position of a record is passed as the index when the adapter is fetched for the device, so
// the records must stand in the same order as that enumeration yields adapters.
D3D11AdapterRecord D3D11AdapterInfo[kD3D11MaxAdapters];
int D3D11AdapterCount;
int D3D11AdapterInfoFilled;

namespace {

// Name of the one step that is made to fail; empty means that no step is.
std::string g_FailName;

// Only S_OK counts. A create call given a null output pointer merely checks its arguments and
// answers S_FALSE, and no object comes of it that could be released later.
void Count(D3D11CountedType type, HRESULT result) {
  if (result == S_OK) ++D3D11Api.liveCounts[type];
}

// The count goes down once per released reference, not when the object is destroyed. This matches
// creation, where Direct3D may hand out the same state object again for an equal description: two
// creations count 2 and need two releases. The object must not be null, and the result is the
// reference count that Release reports.
template <typename T>
ULONG CountedRelease(D3D11CountedType type, T* object) {
  --D3D11Api.liveCounts[type];
  return object->Release();
}

// For interfaces that are not part of the live counts, such as the factory, the adapters and the
// device itself. Clearing the pointer makes a second call harmless and lets other code test for
// presence.
template <typename T>
void ReleaseRaw(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// A main-thread call's record: the header and a pointer to the call's arguments, each kept in a
// field of its own type (a pointer keeps its full width). The arguments live in the frame of
// `Queue`, which waits until the main thread has run the job.
template <auto Wrapper>
struct PackedCall;

// The result and argument types are deduced from the wrapper's own signature, so a new main-thread
// variant needs no record type written by hand, and a changed signature changes its record with
// it.
template <typename Result, typename... Args, Result (*Wrapper)(Args...)>
struct PackedCall<Wrapper> {
  // Must stay the first member: Run receives the address of this header and turns it back into the
  // address of the whole record.
  MainThreadCall header;
  std::tuple<Args...>* arguments;

  // Runs on the main thread. Results travel as int, which has the 32 bits of HRESULT and ULONG on
  // Windows, so the value survives the trip: E_FAIL, 0x80004005, passes as -2147467259 and is the
  // same HRESULT again after the cast back. A void wrapper reports 0.
  static int Run(MainThreadCall* call) {
    std::tuple<Args...>& arguments = *reinterpret_cast<PackedCall*>(call)->arguments;
    if constexpr (std::is_void_v<Result>) {
      std::apply(Wrapper, arguments);
      return 0;
    } else {
      return static_cast<int>(std::apply(Wrapper, arguments));
    }
  }

  // The job must be the one that calls Run of this same PackedCall. Any other would read the
  // argument tuple as the wrong types, and the compiler cannot notice, because all jobs share one
  // signature.
  static int Queue(MainThreadFunction job, Args... args) {
    std::tuple<Args...> arguments{args...};
    // The braces clear the other fields of the header before the function is set.
    PackedCall call{};
    call.header.function = job;
    call.arguments = &arguments;
    return CallOnMainThread(&call.header);
  }
};

// The two calls that have only a main-thread variant, as the plain work their jobs run.
void ContextUnmap(ID3D11Resource* resource, UINT sub) { D3D11Api.context->Unmap(resource, sub); }

// Counts like the public create wrappers, so that D3D11Api_Texture3D_Release finds an entry to
// take back.
HRESULT DeviceCreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                              ID3D11Texture3D** out) {
  const HRESULT hr = D3D11Api.device->CreateTexture3D(desc, data, out);
  Count(kD3D11Texture3D, hr);
  return hr;
}

// Gives a null pointer both for a missing module and for a missing export, so callers need a
// single test. The bytes are copied because FARPROC and the wanted type are unrelated function
// pointer types; the assertion guards the size that the copy relies on.
template <typename Proc>
Proc FindProc(HMODULE module, const char* name) {
  FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
  Proc proc;
  static_assert(sizeof(found) == sizeof(proc), "function pointers differ in size");
  memcpy(&proc, &found, sizeof(proc));
  return proc;
}

// Ends the log line that the caller opened with a text lacking a newline. Each opened line needs
// exactly one such call, or the next message runs on behind it.
void LogCallResult(bool ok) { LogAddLineUtf16(ok ? u"成功\n" : u"失敗\n"); }

// Every adapter pointer came from its own enumeration or QueryInterface call and so owns a
// reference of its own, even though they all stand for one adapter. Those never obtained are null
// and are skipped.
void ReleaseAdapters() {
  ReleaseRaw(D3D11Api.adapter);
  ReleaseRaw(D3D11Api.adapter1);
  ReleaseRaw(D3D11Api.adapter2);
  ReleaseRaw(D3D11Api.adapter3);
  ReleaseRaw(D3D11Api.adapter4);
}

// Also serves for a device that was only partly created, since each pointer is tested. The context
// goes first: ClearState drops the bindings that keep resources alive, and Flush lets the
// destruction that Direct3D has deferred take place while the context still exists.
int ReleaseCreatedDevice() {
  if (D3D11Api.context != nullptr) {
    D3D11Api.context->ClearState();
    D3D11Api.context->Flush();
    ReleaseRaw(D3D11Api.context);
  }
  ReleaseRaw(D3D11Api.dxgiDevice);
  ReleaseRaw(D3D11Api.device);
  ReleaseAdapters();
  return 0;
}

// Client area of the main window in screen coordinates. GetClientRect always puts the corner at 0,
// 0, so moving the rectangle by the corner's screen position is enough: a 640 x 480 client area at
// 100, 50 becomes 100, 50, 740, 530. Without a window the rectangle is all zero.
RECT WindowScreenRect() {
  RECT rect{};
  HWND window = Win_GetMainWindow();
  if (window != nullptr && GetClientRect(window, &rect)) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&rect, origin.x, origin.y);
  }
  return rect;
}

// Shared edges count as inside, so a window that covers a monitor exactly is contained in it.
bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

// A new name replaces the former one; null or an empty name turns the forced failure off.
void D3D11Api_SetFailForTesting(const char* name) { g_FailName = name != nullptr ? name : ""; }

// The empty test comes first, so that with nothing set even an empty step name does not match.
bool D3D11Api_FailsForTesting(const char* name) { return !g_FailName.empty() && g_FailName == name; }

// Returns 0 when the module is held and -1 otherwise. A forced failure skips the load and leaves
// the handle as it was, which is null when nothing had been loaded before.
int D3D11Api_LoadDLL() {
  LogAddLineUtf16(u"d3d11.dll の読み込み.... ");
  if (!D3D11Api_FailsForTesting("LoadD3D11")) D3D11Api.d3d11Module = LoadSystemLibrary(L"d3d11.dll");
  LogCallResult(D3D11Api.d3d11Module != nullptr);
  return D3D11Api.d3d11Module != nullptr ? 0 : -1;
}

// Clearing the handle makes D3D11Api_CreateDevice refuse from here on. No function address has to
// be cleared as well, because this code looks up each export when it needs it. Objects of the
// module must be gone by now.
int D3D11Api_FreeDLL() {
  if (D3D11Api.d3d11Module != nullptr) {
    LogAddLineUtf16(u"d3d11.dll の解放 1\n");
    FreeLibrary(D3D11Api.d3d11Module);
    D3D11Api.d3d11Module = nullptr;
  }
  return 0;
}

// Meant to run after D3D11Api_LoadDLL, whose work it undoes on failure. The logging flag affects
// only the messages.
int DXGIApi_LoadDLL(int logging) {
  if (logging) LogAddLineUtf16(u"dxgi.dll の読み込み.... ");
  if (!D3D11Api_FailsForTesting("LoadDXGI")) D3D11Api.dxgiModule = LoadSystemLibrary(L"dxgi.dll");
  if (D3D11Api.dxgiModule == nullptr) {
    // Neither module is of use without the other, so d3d11.dll is given up too, and a failed start
    // leaves no module behind.
    if (D3D11Api.d3d11Module != nullptr) {
      FreeLibrary(D3D11Api.d3d11Module);
      D3D11Api.d3d11Module = nullptr;
    }
    if (logging) LogCallResult(false);
    return -1;
  }
  if (logging) LogCallResult(true);
  return 0;
}

// The factory has to be released before this, since the code behind its methods lives in the
// module.
int DXGIApi_FreeDLL(int logging) {
  if (D3D11Api.dxgiModule != nullptr) {
    if (logging) LogAddLineUtf16(u"dxgi.dll の解放 1\n");
    FreeLibrary(D3D11Api.dxgiModule);
    D3D11Api.dxgiModule = nullptr;
  }
  return 0;
}

// Tries the entry points from the newest to the oldest and keeps the first factory it gets.
// Whichever route succeeds, D3D11Api.factory is set; factory2 or factory1 is set only when its own
// route did. The result is -1 only when no route gives a factory.
int DXGIApi_CreateFactory(int logging) {
  using Create2 = HRESULT(WINAPI*)(UINT, REFIID, void**);
  using Create1 = HRESULT(WINAPI*)(REFIID, void**);
  // A second call replaces the factory rather than leaking the old one. Because this precedes the
  // forced failure, that failure also ends with no factory held.
  if (D3D11Api.factory != nullptr) DXGIApi_ReleaseFactory();
  if (D3D11Api_FailsForTesting("CreateFactory")) return -1;
  auto log = [logging](const char16_t* text) {
    if (logging) LogAddLineUtf16(text);
  };
  auto result = [logging](bool ok) {
    if (logging) LogCallResult(ok);
  };
  log(u"API CreateDXGIFactory2 のアドレスを取得します.... ");
  if (auto create2 = FindProc<Create2>(D3D11Api.dxgiModule, "CreateDXGIFactory2")) {
    result(true);
    log(u"IDXGIFactory2 を作成します.... ");
    void* object = nullptr;
    // COM reports failure by a negative HRESULT, so other success codes than S_OK are accepted;
    // the pointer is tested as well before it is used.
    const bool ok = create2(0, __uuidof(IDXGIFactory2), &object) >= 0 && object != nullptr;
    result(ok);
    if (ok) {
      // Both pointers share the single reference that the call returned, which is why
      // DXGIApi_ReleaseFactory releases only one of them.
      D3D11Api.factory2 = static_cast<IDXGIFactory2*>(object);
      D3D11Api.factory = D3D11Api.factory2;
    }
  } else {
    result(false);
  }
  // The test is on the factory and not on the export, so the older route is also taken when
  // CreateDXGIFactory2 exists but its call fails.
  if (D3D11Api.factory == nullptr) {
    log(u"API CreateDXGIFactory1 のアドレスを取得します.... ");
    if (auto create1 = FindProc<Create1>(D3D11Api.dxgiModule, "CreateDXGIFactory1")) {
      result(true);
      log(u"IDXGIFactory1 を作成します.... ");
      void* object = nullptr;
      const bool ok = create1(__uuidof(IDXGIFactory1), &object) >= 0 && object != nullptr;
      result(ok);
      if (ok) {
        D3D11Api.factory1 = static_cast<IDXGIFactory1*>(object);
        D3D11Api.factory = D3D11Api.factory1;
      }
    } else {
      result(false);
    }
  }
  if (D3D11Api.factory == nullptr) {
    log(u"API CreateDXGIFactory のアドレスを取得します.... ");
    // The Create1 type fits here too, as both older entry points take an interface identifier and
    // an output pointer.
    auto create = FindProc<Create1>(D3D11Api.dxgiModule, "CreateDXGIFactory");
    result(create != nullptr);
    if (create == nullptr) return -1;
    log(u"IDXGIFactory を作成します.... ");
    void* object = nullptr;
    const bool ok = create(__uuidof(IDXGIFactory), &object) >= 0 && object != nullptr;
    result(ok);
    if (!ok) return -1;
    D3D11Api.factory = static_cast<IDXGIFactory*>(object);
  }
  // No export is looked up for this one: the interface is asked of the existing factory. Its
  // absence is logged but is no failure, and the device code then falls back to the plain
  // enumeration. When present, it holds a reference of its own.
  log(u"API CreateDXGIFactory6 のアドレスを取得します.... ");
  void* factory6 = nullptr;
  D3D11Api.factory->QueryInterface(__uuidof(IDXGIFactory6), &factory6);
  D3D11Api.factory6 = static_cast<IDXGIFactory6*>(factory6);
  result(factory6 != nullptr);
  return 0;
}

// One Release for the reference that factory, factory1 and factory2 share, then all three are
// cleared so that none is left dangling. The factory6 pointer was obtained by QueryInterface and
// is released separately.
int DXGIApi_ReleaseFactory() {
  if (D3D11Api.factory != nullptr) {
    D3D11Api.factory->Release();
    D3D11Api.factory = nullptr;
    D3D11Api.factory1 = nullptr;
    D3D11Api.factory2 = nullptr;
  }
  ReleaseRaw(D3D11Api.factory6);
  return 0;
}

int DXGIApi_HasFactory() { return D3D11Api.factory != nullptr ? 1 : 0; }
int DXGIApi_HasFactory6() { return D3D11Api.factory6 != nullptr ? 1 : 0; }

// Picks the adapter whose monitors show the window, in three stages: the current adapter if one of
// its outputs holds the whole window, then the first adapter with such an output, then the one
// with the largest overlap. Trying the current one first avoids a change of adapter without need.
// When nothing overlaps, current is returned unchanged, even if it is out of range.
int D3D11Api_ChooseAdapter(const D3D11AdapterRecord* adapters, int count, const RECT& window, int current) {
  // Looks at all outputs of the adapter, whether or not they are attached to the desktop.
  auto holds = [&](int index) {
    for (int o = 0; o < adapters[index].outputCount; ++o) {
      if (Contains(adapters[index].outputs[o].DesktopCoordinates, window)) return true;
    }
    return false;
  };
  // The range test must come before holds, which would otherwise index the records with a stale or
  // negative number.
  if (current >= 0 && current < count && holds(current)) return current;
  for (int i = 0; i < count; ++i) {
    if (holds(i)) return i;
  }
  int best = current;
  long long bestArea = 0;
  // Take adapter 0 showing x 0 to 1920 and adapter 1 showing 1920 to 3840, with a window from 1800
  // to 2440 and 480 high. Neither contains it; the overlaps are 120 * 480 = 57600 and 520 * 480 =
  // 249600, so adapter 1 is chosen.
  for (int i = 0; i < count; ++i) {
    RECT desktop{};
    // Each adapter is represented by a single output here, the last attached one in its list. With
    // none attached the rectangle stays empty, and the adapter cannot win.
    for (int o = adapters[i].outputCount - 1; o >= 0; --o) {
      if (adapters[i].outputs[o].AttachedToDesktop) {
        desktop = adapters[i].outputs[o].DesktopCoordinates;
        break;
      }
    }
    PixelRect area{window.left, window.top, window.right, window.bottom};
    const PixelRect clip{desktop.left, desktop.top, desktop.right, desktop.bottom};
    Gfx_IntersectRect(&area, &clip);
    const long long size = static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
    // Both extents are tested by themselves, because two negative ones would multiply to a
    // positive area. The strict comparison keeps the lower index when two overlaps are equal.
    if (area.right > area.left && area.bottom > area.top && size > bestArea) {
      bestArea = size;
      best = i;
    }
  }
  return best;
}

// Goes from the adapter through its newer interfaces to the device and its optional DXGI side,
// logging each step. It needs the d3d11 module, a factory and the filled adapter records. Returns
// 0 with device and context set, or -1; once an adapter has been asked for, a failure releases
// everything acquired so far.
int D3D11Api_CreateDevice() {
  using CreateDevice = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                                        UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
  if (D3D11Api.d3d11Module == nullptr) return -1;
  if (Win_IsWindowMode() || Gfx_GetFullScreenResolutionMode() == 0) Win_SetAeroEnabled(1);
  LogAddLineUtf16(u"API D3D11CreateDevice のアドレスを取得します.... ");
  auto create = FindProc<CreateDevice>(D3D11Api.d3d11Module, "D3D11CreateDevice");
  LogCallResult(create != nullptr);
  if (create == nullptr) return -1;
  // For use only while a log line is open, as it finishes that line with the failure text. It
  // returns -1 so that a caller can leave with the same statement.
  auto fail = [] {
    LogCallResult(false);
    ReleaseCreatedDevice();
    return -1;
  };
  LogAddLineUtf16(u"IDXGIAdapter を取得します.... ");
  // The index of the previous device goes in as the current one, so a device created anew stays on
  // its adapter as long as that still shows the window.
  D3D11Api.adapterIndex =
      D3D11Api_ChooseAdapter(D3D11AdapterInfo, D3D11AdapterCount, WindowScreenRect(), D3D11Api.adapterIndex);
  // Starts as a failure, so that having no factory at all ends in the same exit as a failed
  // enumeration.
  HRESULT hr = E_FAIL;
  // The two enumerations may order the adapters differently: this one puts high-performance GPUs
  // first. The chosen index is only meaningful if the records were collected through the same one.
  if (D3D11Api.factory6 != nullptr) {
    hr = D3D11Api.factory6->EnumAdapterByGpuPreference(D3D11Api.adapterIndex, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                       __uuidof(IDXGIAdapter),
                                                       reinterpret_cast<void**>(&D3D11Api.adapter));
  } else if (D3D11Api.factory != nullptr) {
    hr = D3D11Api.factory->EnumAdapters(D3D11Api.adapterIndex, &D3D11Api.adapter);
  }
  if (hr < 0 || D3D11Api.adapter == nullptr) return fail();
  LogCallResult(true);
  struct Step {
    const char16_t* text;
    IUnknown* from;
    REFIID iid;
    void** out;
  };
  // Borrowed, not owned: it points at the newest interface obtained so far, whose reference stays
  // with D3D11Api.
  IUnknown* previous = D3D11Api.adapter;
  const Step steps[] = {
      {u"IDXGIAdapter1 を取得します.... ", nullptr, __uuidof(IDXGIAdapter1), reinterpret_cast<void**>(&D3D11Api.adapter1)},
      {u"IDXGIAdapter2 を取得します.... ", nullptr, __uuidof(IDXGIAdapter2), reinterpret_cast<void**>(&D3D11Api.adapter2)},
      {u"IDXGIAdapter3 を取得します.... ", nullptr, __uuidof(IDXGIAdapter3), reinterpret_cast<void**>(&D3D11Api.adapter3)},
      {u"IDXGIAdapter4 を取得します.... ", nullptr, __uuidof(IDXGIAdapter4), reinterpret_cast<void**>(&D3D11Api.adapter4)},
  };
  // Each interface is asked of the one before it, and the first refusal ends the chain. If
  // IDXGIAdapter2 exists but IDXGIAdapter3 does not, the third line logs a failure and
  // IDXGIAdapter4 is not tried. The device is created all the same.
  for (const Step& step : steps) {
    LogAddLineUtf16(step.text);
    // The HRESULT can be ignored, because QueryInterface sets the output to null when it refuses,
    // and that is what is tested.
    previous->QueryInterface(step.iid, step.out);
    LogCallResult(*step.out != nullptr);
    if (*step.out == nullptr) break;
    previous = static_cast<IUnknown*>(*step.out);
  }
  LogAddLineUtf16(u"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
  // Ordered by preference: Direct3D takes the first level that the adapter supports and reports it
  // in featureLevel. The literal 2 in the call below is the length of this list and must change
  // with it.
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  LogAddLineUtf16(u"ID3D11Device オブジェクトを取得します.... ");
  if (D3D11Api_FailsForTesting("CreateDevice")) return fail();
  // An explicit adapter requires the driver type UNKNOWN; Direct3D rejects other types together
  // with one. The SINGLETHREADED flag switches off the device's own locking, so calls on it must
  // not overlap between threads, and workers have to use the main-thread variants.
  hr = create(D3D11Api.adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, levels, 2,
              D3D11_SDK_VERSION, &D3D11Api.device, &D3D11Api.featureLevel, &D3D11Api.context);
  if (hr != S_OK) return fail();
  LogCallResult(true);
  LogAddLineUtf16(u"IDXGIDevice1 を取得します.... ");
  D3D11Api.device->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(&D3D11Api.dxgiDevice));
  LogCallResult(D3D11Api.dxgiDevice != nullptr);
  // The DXGI side of the device is optional; without it the frame latency stays at the system's
  // default, and creation still succeeds.
  if (D3D11Api.dxgiDevice != nullptr) {
    // Lets at most one frame wait in the queue, which shortens the delay between input and display
    // at the cost of less overlap between processor and GPU.
    D3D11Api.dxgiDevice->SetMaximumFrameLatency(1);
    LogAddLineUtf16(u"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
  }
  return 0;
}

// The factory goes along with the device, so DXGIApi_CreateFactory must run again before the next
// D3D11Api_CreateDevice; without a factory that call finds no adapter and fails. The live counts
// are left alone, which allows a dump afterwards to show what was not released.
int D3D11Api_ReleaseDevice() {
  ReleaseCreatedDevice();
  DXGIApi_ReleaseFactory();
  return 0;
}

int D3D11Api_IsDeviceCreated() { return D3D11Api.device != nullptr ? 1 : 0; }

void D3D11Api_DumpLiveObjects() {
  // Indexed by D3D11CountedType: the text at a position must name the type with that value, so a
  // new counted type needs its text at the matching place.
  static const char16_t* const formats[kD3D11CountedTypeCount] = {
      u"ID3D11Buffer : %d",           u"ID3D11Texture2D : %d",       u"ID3D11Texture3D : %d",
      u"ID3D11ShaderResourceView : %d", u"ID3D11RenderTargetView : %d", u"ID3D11DepthStencilView : %d",
      u"ID3D11InputLayout : %d",      u"ID3D11VertexShader : %d",    u"ID3D11PixelShader : %d",
      u"ID3D11BlendState : %d",       u"ID3D11DepthStencilState : %d", u"ID3D11RasterizerState : %d",
      u"ID3D11SamplerState : %d"};
  LogAddLineUtf16(u"Direct3D11 のオブジェクト数を出力\n");
  int total = 0;
  for (int i = 0; i < kD3D11CountedTypeCount; ++i) {
    // Only positive counts are listed and added. The total line is written in any case, so a state
    // with nothing left alive shows a total of 0.
    if (D3D11Api.liveCounts[i] > 0) {
      LogFormatUtf16(formats[i], D3D11Api.liveCounts[i]);
      total += D3D11Api.liveCounts[i];
    }
  }
  LogFormatUtf16(u"Direct3D11 のオブジェクト合計数 : %d", total);
}

// ---- immediate context ---------------------------------------------------------------------------

void D3D11Api_Context_ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) {
  // None of the context wrappers tests the pointer, so a device must have been created before any
  // of them is called.
  D3D11Api.context->ClearDepthStencilView(view, flags, depth, stencil);
}
void D3D11Api_Context_ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) {
  D3D11Api.context->ClearRenderTargetView(view, color);
}
void D3D11Api_Context_CopyResource(ID3D11Resource* dest, ID3D11Resource* source) {
  D3D11Api.context->CopyResource(dest, source);
}
void D3D11Api_Context_CopySubresourceRegion(ID3D11Resource* dest, UINT destSub, UINT x, UINT y, UINT z,
                                            ID3D11Resource* source, UINT sourceSub, const D3D11_BOX* box) {
  D3D11Api.context->CopySubresourceRegion(dest, destSub, x, y, z, source, sourceSub, box);
}
void D3D11Api_Context_Draw(UINT count, UINT start) { D3D11Api.context->Draw(count, start); }
void D3D11Api_Context_DrawIndexed(UINT count, UINT startIndex, INT baseVertex) {
  D3D11Api.context->DrawIndexed(count, startIndex, baseVertex);
}
void D3D11Api_Context_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
  D3D11Api.context->IASetIndexBuffer(buffer, format, offset);
}
void D3D11Api_Context_IASetInputLayout(ID3D11InputLayout* layout) { D3D11Api.context->IASetInputLayout(layout); }
void D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  D3D11Api.context->IASetPrimitiveTopology(topology);
}
void D3D11Api_Context_IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                         const UINT* offsets) {
  D3D11Api.context->IASetVertexBuffers(slot, count, buffers, strides, offsets);
}
HRESULT D3D11Api_Context_Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                             D3D11_MAPPED_SUBRESOURCE* mapped) {
  // A successful Map has to be followed by an Unmap before the GPU uses the resource. Unmapping is
  // offered only as D3D11Api_Context_Unmap_OnMainThread, which takes asyncThread 0 on the main
  // thread.
  return D3D11Api.context->Map(resource, sub, type, flags, mapped);
}
void D3D11Api_Context_OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) {
  D3D11Api.context->OMSetBlendState(state, factor, mask);
}
void D3D11Api_Context_OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) {
  D3D11Api.context->OMSetDepthStencilState(state, reference);
}
void D3D11Api_Context_OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                         ID3D11DepthStencilView* depth) {
  D3D11Api.context->OMSetRenderTargets(count, views, depth);
}
void D3D11Api_Context_PSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers) {
  D3D11Api.context->PSSetConstantBuffers(slot, count, buffers);
}
void D3D11Api_Context_PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers) {
  D3D11Api.context->PSSetSamplers(slot, count, samplers);
}
void D3D11Api_Context_PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  D3D11Api.context->PSSetShader(shader, classInstances, classInstanceCount);
}
void D3D11Api_Context_PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views) {
  D3D11Api.context->PSSetShaderResources(slot, count, views);
}
void D3D11Api_Context_RSSetState(ID3D11RasterizerState* state) { D3D11Api.context->RSSetState(state); }
void D3D11Api_Context_RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
  D3D11Api.context->RSSetViewports(count, viewports);
}
void D3D11Api_Context_ResolveSubresource(ID3D11Resource* dest, UINT destSub, ID3D11Resource* source, UINT sourceSub,
                                         DXGI_FORMAT format) {
  D3D11Api.context->ResolveSubresource(dest, destSub, source, sourceSub, format);
}
void D3D11Api_Context_UpdateSubresource(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box, const void* data,
                                        UINT rowPitch, UINT depthPitch) {
  D3D11Api.context->UpdateSubresource(resource, sub, box, data, rowPitch, depthPitch);
}
void D3D11Api_Context_VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers) {
  D3D11Api.context->VSSetConstantBuffers(slot, count, buffers);
}
void D3D11Api_Context_VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  D3D11Api.context->VSSetShader(shader, classInstances, classInstanceCount);
}
void D3D11Api_Context_GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  // A null shader switches the stage off. This matters for the geometry, hull and domain stages,
  // which would otherwise keep acting on later draws.
  D3D11Api.context->GSSetShader(shader, classInstances, classInstanceCount);
}
void D3D11Api_Context_HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  D3D11Api.context->HSSetShader(shader, classInstances, classInstanceCount);
}
void D3D11Api_Context_DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  D3D11Api.context->DSSetShader(shader, classInstances, classInstanceCount);
}
void D3D11Api_Context_CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* classInstances,
                                  UINT classInstanceCount) {
  D3D11Api.context->CSSetShader(shader, classInstances, classInstanceCount);
}

// ---- device --------------------------------------------------------------------------------------

HRESULT D3D11Api_Device_CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
  return D3D11Api.device->CheckFormatSupport(format, support);
}

// Adjusts a requested sample count and quality to what the device supports for both the colour
// format and a D16 depth buffer. The two pointers are input and output at once. Returns 0 with
// usable values, where count 1 means no multisampling, or -1 when strict is set and the requested
// count is not supported. A count of 0 or 1 succeeds at once with quality 0.
int D3D11Api_Device_PickMultiSample(DXGI_FORMAT format, UINT* sampleCount, UINT* quality, int strict) {
  if (*sampleCount <= 1) {
    *quality = 0;
    return 0;
  }
  // A failed query is treated like a count without quality levels, so both lead to the next lower
  // count.
  auto levels = [](DXGI_FORMAT tested, UINT count) -> UINT {
    UINT found = 0;
    return D3D11Api.device->CheckMultisampleQualityLevels(tested, count, &found) == S_OK ? found : 0;
  };
  // 1 when a count with levels was found, 0 when the count fell to 1, -1 when strict refuses.
  auto search = [&](DXGI_FORMAT tested, UINT* found) {
    // Without strict the count goes down by one until it has levels: a request for 8 on a format
    // that supports only 4 and 2 tries 8, 7, 6 and 5, then stops at 4. With strict the first miss
    // ends the search and leaves the count as requested.
    while ((*found = levels(tested, *sampleCount)) == 0) {
      if (strict) return -1;
      if (--*sampleCount <= 1) return 0;
    }
    return 1;
  };
  UINT colorLevels = 0;
  UINT depthLevels = 0;
  int state = search(format, &colorLevels);
  // Starts from the count on which the colour search settled, not from the original request, and
  // may lower it further.
  if (state == 1) state = search(DXGI_FORMAT_D16_UNORM, &depthLevels);
  if (state != 1) {
    if (state == 0) *sampleCount = 1;
    *quality = 0;
    return state;
  }
  // Valid qualities run from 0 to levels - 1, and both values are at least 1 here, so the unsigned
  // subtraction cannot wrap. With 4 colour levels and 2 depth levels, a requested quality of 5
  // becomes 1.
  const UINT most = (colorLevels < depthLevels ? colorLevels : depthLevels) - 1;
  if (*quality > most) *quality = most;
  return 0;
}


HRESULT D3D11Api_Device_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out) {
  // The forced failure returns before the device is reached: the output pointer is not written and
  // nothing is counted.
  if (D3D11Api_FailsForTesting("CreateBlendState")) return E_FAIL;
  const HRESULT hr = D3D11Api.device->CreateBlendState(desc, out);
  Count(kD3D11BlendState, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                     ID3D11Buffer** out) {
  // The pattern of the counted create wrappers: the device's HRESULT goes back unchanged, and the
  // live count of the type rises on S_OK. The object must then be given back through the release
  // wrapper of the same type, or the dump will report it as alive.
  const HRESULT hr = D3D11Api.device->CreateBuffer(desc, data, out);
  Count(kD3D11Buffer, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** out) {
  const HRESULT hr = D3D11Api.device->CreateDepthStencilState(desc, out);
  Count(kD3D11DepthStencilState, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                               ID3D11DepthStencilView** out) {
  const HRESULT hr = D3D11Api.device->CreateDepthStencilView(resource, desc, out);
  Count(kD3D11DepthStencilView, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code,
                                          SIZE_T size, ID3D11InputLayout** out) {
  // Direct3D checks the elements against the input signature in the code, so this has to be the
  // bytecode of a vertex shader whose inputs fit the layout.
  const HRESULT hr = D3D11Api.device->CreateInputLayout(elements, count, code, size, out);
  Count(kD3D11InputLayout, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreatePixelShader(const void* code, SIZE_T size, ID3D11PixelShader** out) {
  // The null argument is the class linkage. Shaders made here therefore have no class instances to
  // pass to the matching set-shader wrapper.
  const HRESULT hr = D3D11Api.device->CreatePixelShader(code, size, nullptr, out);
  Count(kD3D11PixelShader, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out) {
  const HRESULT hr = D3D11Api.device->CreateRasterizerState(desc, out);
  Count(kD3D11RasterizerState, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                               ID3D11RenderTargetView** out) {
  const HRESULT hr = D3D11Api.device->CreateRenderTargetView(resource, desc, out);
  Count(kD3D11RenderTargetView, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out) {
  const HRESULT hr = D3D11Api.device->CreateSamplerState(desc, out);
  Count(kD3D11SamplerState, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateShaderResourceView(ID3D11Resource* resource,
                                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                 ID3D11ShaderResourceView** out) {
  const HRESULT hr = D3D11Api.device->CreateShaderResourceView(resource, desc, out);
  Count(kD3D11ShaderResourceView, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                        ID3D11Texture2D** out) {
  const HRESULT hr = D3D11Api.device->CreateTexture2D(desc, data, out);
  Count(kD3D11Texture2D, hr);
  return hr;
}
HRESULT D3D11Api_Device_CreateVertexShader(const void* code, SIZE_T size, ID3D11VertexShader** out) {
  const HRESULT hr = D3D11Api.device->CreateVertexShader(code, size, nullptr, out);
  Count(kD3D11VertexShader, hr);
  return hr;
}

// Geometry shaders are not counted.
HRESULT D3D11Api_Device_CreateGeometryShader(const void* code, SIZE_T size, ID3D11GeometryShader** out) {
  return D3D11Api.device->CreateGeometryShader(code, size, nullptr, out);
}

// ---- objects the caller passes -------------------------------------------------------------------

void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc) { texture->GetDesc(desc); }
// GetResource adds a reference to the resource, which the caller has to release. It does not enter
// the live counts.
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Resource** resource) { view->GetResource(resource); }
void D3D11Api_View_GetDesc(ID3D11ShaderResourceView* view, D3D11_SHADER_RESOURCE_VIEW_DESC* desc) {
  view->GetDesc(desc);
}
void D3D11Api_View_GetDesc(ID3D11RenderTargetView* view, D3D11_RENDER_TARGET_VIEW_DESC* desc) { view->GetDesc(desc); }
void D3D11Api_View_GetDesc(ID3D11DepthStencilView* view, D3D11_DEPTH_STENCIL_VIEW_DESC* desc) { view->GetDesc(desc); }
// An index past the last output yields DXGI_ERROR_NOT_FOUND, which is how a loop over the outputs
// recognises its end.
HRESULT DXGIApi_Adapter_EnumOutputs(IDXGIAdapter* adapter, UINT index, IDXGIOutput** output) {
  return adapter->EnumOutputs(index, output);
}
HRESULT DXGIApi_Adapter_GetDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) { return adapter->GetDesc(desc); }
HRESULT DXGIApi_Output_GetDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) { return output->GetDesc(desc); }
// Blocks the calling thread until the next vertical blank of this output.
HRESULT DXGIApi_Output_WaitForVBlank(IDXGIOutput* output) { return output->WaitForVBlank(); }
HRESULT DXGIApi_SwapChain_GetBuffer(IDXGISwapChain* swapChain, UINT buffer, REFIID riid, void** surface) {
  const HRESULT hr = swapChain->GetBuffer(buffer, riid, surface);
  // The back buffer comes with a reference of its own and is counted as a 2D texture whatever
  // interface was asked for, so it belongs to D3D11Api_Texture2D_Release.
  Count(kD3D11Texture2D, hr);
  return hr;
}
HRESULT DXGIApi_SwapChain_GetContainingOutput(IDXGISwapChain* swapChain, IDXGIOutput** output) {
  return swapChain->GetContainingOutput(output);
}
HRESULT DXGIApi_SwapChain_GetDesc(IDXGISwapChain* swapChain, DXGI_SWAP_CHAIN_DESC* desc) {
  return swapChain->GetDesc(desc);
}
HRESULT DXGIApi_SwapChain_Present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags) {
  // Passed on as it is, because Present also has success codes with a meaning, such as
  // DXGI_STATUS_OCCLUDED for a window that is not visible. A test for S_OK alone would take them
  // for errors.
  return swapChain->Present(syncInterval, flags);
}
HRESULT DXGIApi_SwapChain_ResizeBuffers(IDXGISwapChain* swapChain, UINT count, UINT width, UINT height,
                                        DXGI_FORMAT format, UINT flags) {
  // DXGI refuses to resize while references to the back buffers exist, so textures from
  // DXGIApi_SwapChain_GetBuffer and the views on them must be released first.
  return swapChain->ResizeBuffers(count, width, height, format, flags);
}
HRESULT DXGIApi_SwapChain_SetFullscreenState(IDXGISwapChain* swapChain, BOOL fullscreen, IDXGIOutput* target) {
  // DXGI expects a swap chain to be back in windowed state before its last release, so full screen
  // has to be left through this call first.
  return swapChain->SetFullscreenState(fullscreen, target);
}

HRESULT DXGIApi_Factory_EnumAdapters(UINT index, IDXGIAdapter** adapter) {
  // Uses the plain enumeration even when factory6 exists; an index from the preference-ordered one
  // need not name the same adapter.
  return D3D11Api.factory->EnumAdapters(index, adapter);
}
HRESULT DXGIApi_Factory_MakeWindowAssociation(HWND window, UINT flags) {
  return D3D11Api.factory->MakeWindowAssociation(window, flags);
}
HRESULT DXGIApi_Factory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) {
  // Ties the swap chain to the stored device, so both the factory and the device must exist.
  return D3D11Api.factory->CreateSwapChain(D3D11Api.device, desc, swapChain);
}
HRESULT DXGIApi_Factory2_CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) {
  // The factory2 pointer is set only when CreateDXGIFactory2 delivered the factory, so it may be
  // null although DXGIApi_HasFactory returns 1. Unlike the older call, this one takes the device
  // from the caller.
  return D3D11Api.factory2->CreateSwapChainForHwnd(device, window, desc, fullscreenDesc, restrictToOutput, swapChain);
}
HRESULT DXGIApi_Factory6_EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID riid,
                                                    void** adapter) {
  // Call this only when DXGIApi_HasFactory6 returns 1, as the pointer is null on systems without
  // that interface.
  return D3D11Api.factory6->EnumAdapterByGpuPreference(index, preference, riid, adapter);
}

// ---- counted releases ----------------------------------------------------------------------------

ULONG D3D11Api_BlendState_Release(ID3D11BlendState* object) { return CountedRelease(kD3D11BlendState, object); }
// The type given here has to be the one that the create wrapper counted; a mismatch would leave
// one count too high and another too low.
ULONG D3D11Api_Buffer_Release(ID3D11Buffer* object) { return CountedRelease(kD3D11Buffer, object); }
ULONG D3D11Api_DepthStencilState_Release(ID3D11DepthStencilState* object) {
  return CountedRelease(kD3D11DepthStencilState, object);
}
ULONG D3D11Api_DepthStencilView_Release(ID3D11DepthStencilView* object) {
  return CountedRelease(kD3D11DepthStencilView, object);
}
// Plain release, because creation does not count geometry shaders either.
ULONG D3D11Api_GeometryShader_Release(ID3D11GeometryShader* object) { return object->Release(); }
ULONG D3D11Api_InputLayout_Release(ID3D11InputLayout* object) { return CountedRelease(kD3D11InputLayout, object); }
ULONG D3D11Api_PixelShader_Release(ID3D11PixelShader* object) { return CountedRelease(kD3D11PixelShader, object); }
ULONG D3D11Api_RasterizerState_Release(ID3D11RasterizerState* object) {
  return CountedRelease(kD3D11RasterizerState, object);
}
ULONG D3D11Api_RenderTargetView_Release(ID3D11RenderTargetView* object) {
  return CountedRelease(kD3D11RenderTargetView, object);
}
ULONG D3D11Api_SamplerState_Release(ID3D11SamplerState* object) { return CountedRelease(kD3D11SamplerState, object); }
ULONG D3D11Api_ShaderResourceView_Release(ID3D11ShaderResourceView* object) {
  return CountedRelease(kD3D11ShaderResourceView, object);
}
// Takes back both textures from D3D11Api_Device_CreateTexture2D and back buffers from
// DXGIApi_SwapChain_GetBuffer.
ULONG D3D11Api_Texture2D_Release(ID3D11Texture2D* object) { return CountedRelease(kD3D11Texture2D, object); }
ULONG D3D11Api_Texture3D_Release(ID3D11Texture3D* object) { return CountedRelease(kD3D11Texture3D, object); }
ULONG D3D11Api_VertexShader_Release(ID3D11VertexShader* object) { return CountedRelease(kD3D11VertexShader, object); }

// ---- main-thread variants ------------------------------------------------------------------------
// With asyncThread 0 a variant is its plain wrapper; a loading worker's call is packed for the main
// thread, whose job unpacks it and runs the plain wrapper there (counting included).

int D3D11Api_Context_ClearDepthStencilView_Job(MainThreadCall* call) {
  // Each variant has such a job because the header stores a plain function pointer. The job names
  // the wrapper, and through it the argument types that Run unpacks.
  return PackedCall<D3D11Api_Context_ClearDepthStencilView>::Run(call);
}
void D3D11Api_Context_ClearDepthStencilView_OnMainThread(ID3D11DepthStencilView* view, UINT flags, FLOAT depth,
                                                         UINT8 stencil, int asyncThread) {
  if (!asyncThread) {
    D3D11Api_Context_ClearDepthStencilView(view, flags, depth, stencil);
    return;
  }
  PackedCall<D3D11Api_Context_ClearDepthStencilView>::Queue(D3D11Api_Context_ClearDepthStencilView_Job, view, flags,
                                                            depth, stencil);
}
int D3D11Api_Context_ClearRenderTargetView_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Context_ClearRenderTargetView>::Run(call);
}
void D3D11Api_Context_ClearRenderTargetView_OnMainThread(ID3D11RenderTargetView* view, const FLOAT color[4],
                                                         int asyncThread) {
  if (!asyncThread) {
    D3D11Api_Context_ClearRenderTargetView(view, color);
    return;
  }
  // An array parameter is really a pointer, so the record carries the address of the caller's four
  // floats and not a copy. They stay valid because the caller is held in Queue until the job has
  // run.
  PackedCall<D3D11Api_Context_ClearRenderTargetView>::Queue(D3D11Api_Context_ClearRenderTargetView_Job, view, color);
}
int D3D11Api_Context_Map_Job(MainThreadCall* call) { return PackedCall<D3D11Api_Context_Map>::Run(call); }
// The main thread fills the caller's mapped structure before the worker continues, so the worker
// can then write through the pointer it holds. The unmapping must go through the variant below
// with the same asyncThread.
HRESULT D3D11Api_Context_Map_OnMainThread(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                                          D3D11_MAPPED_SUBRESOURCE* mapped, int asyncThread) {
  if (!asyncThread) return D3D11Api_Context_Map(resource, sub, type, flags, mapped);
  return static_cast<HRESULT>(
      PackedCall<D3D11Api_Context_Map>::Queue(D3D11Api_Context_Map_Job, resource, sub, type, flags, mapped));
}
int D3D11Api_Context_Unmap_Job(MainThreadCall* call) { return PackedCall<ContextUnmap>::Run(call); }
void D3D11Api_Context_Unmap_OnMainThread(ID3D11Resource* resource, UINT sub, int asyncThread) {
  if (!asyncThread) {
    // Goes through the file's own helper, which exists so that the direct path and the job run the
    // same code.
    ContextUnmap(resource, sub);
    return;
  }
  PackedCall<ContextUnmap>::Queue(D3D11Api_Context_Unmap_Job, resource, sub);
}
int D3D11Api_Context_ResolveSubresource_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Context_ResolveSubresource>::Run(call);
}
void D3D11Api_Context_ResolveSubresource_OnMainThread(ID3D11Resource* dest, UINT destSub, ID3D11Resource* source,
                                                      UINT sourceSub, DXGI_FORMAT format, int asyncThread) {
  if (!asyncThread) {
    D3D11Api_Context_ResolveSubresource(dest, destSub, source, sourceSub, format);
    return;
  }
  PackedCall<D3D11Api_Context_ResolveSubresource>::Queue(D3D11Api_Context_ResolveSubresource_Job, dest, destSub, source,
                                                         sourceSub, format);
}
int D3D11Api_Context_UpdateSubresource_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Context_UpdateSubresource>::Run(call);
}
void D3D11Api_Context_UpdateSubresource_OnMainThread(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box,
                                                     const void* data, UINT rowPitch, UINT depthPitch,
                                                     int asyncThread) {
  if (!asyncThread) {
    D3D11Api_Context_UpdateSubresource(resource, sub, box, data, rowPitch, depthPitch);
    return;
  }
  // Only the addresses of the box and the data are handed over. UpdateSubresource has taken its
  // copy of the data by the time it returns, so the worker may free or reuse the memory right
  // after this call.
  PackedCall<D3D11Api_Context_UpdateSubresource>::Queue(D3D11Api_Context_UpdateSubresource_Job, resource, sub, box,
                                                        data, rowPitch, depthPitch);
}
int D3D11Api_Device_PickMultiSample_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_PickMultiSample>::Run(call);
}
int D3D11Api_Device_PickMultiSample_OnMainThread(DXGI_FORMAT format, UINT* sampleCount, UINT* quality, int strict,
                                                 int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_PickMultiSample(format, sampleCount, quality, strict);
  // The adjusted count and quality are written through the caller's pointers on the main thread;
  // only the 0 or -1 comes back as the result.
  return static_cast<int>(PackedCall<D3D11Api_Device_PickMultiSample>::Queue(D3D11Api_Device_PickMultiSample_Job,
                                                                             format, sampleCount, quality, strict));
}
int D3D11Api_Device_CreateBuffer_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateBuffer>::Run(call);
}
HRESULT D3D11Api_Device_CreateBuffer_OnMainThread(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                  ID3D11Buffer** out, int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateBuffer(desc, data, out);
  // The new buffer's address is stored through the caller's own output pointer, and the live count
  // changes on the main thread, as it does for a direct call.
  return static_cast<HRESULT>(
      PackedCall<D3D11Api_Device_CreateBuffer>::Queue(D3D11Api_Device_CreateBuffer_Job, desc, data, out));
}
int D3D11Api_Device_CreateDepthStencilView_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateDepthStencilView>::Run(call);
}
HRESULT D3D11Api_Device_CreateDepthStencilView_OnMainThread(ID3D11Resource* resource,
                                                            const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                            ID3D11DepthStencilView** out, int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateDepthStencilView(resource, desc, out);
  return static_cast<HRESULT>(PackedCall<D3D11Api_Device_CreateDepthStencilView>::Queue(
      D3D11Api_Device_CreateDepthStencilView_Job, resource, desc, out));
}
int D3D11Api_Device_CreatePixelShader_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreatePixelShader>::Run(call);
}
HRESULT D3D11Api_Device_CreatePixelShader_OnMainThread(const void* code, SIZE_T size, ID3D11PixelShader** out,
                                                       int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreatePixelShader(code, size, out);
  // The bytecode must stay in memory until this returns, since the job reads it from the caller's
  // address.
  return static_cast<HRESULT>(
      PackedCall<D3D11Api_Device_CreatePixelShader>::Queue(D3D11Api_Device_CreatePixelShader_Job, code, size, out));
}
int D3D11Api_Device_CreateRenderTargetView_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateRenderTargetView>::Run(call);
}
HRESULT D3D11Api_Device_CreateRenderTargetView_OnMainThread(ID3D11Resource* resource,
                                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                            ID3D11RenderTargetView** out, int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateRenderTargetView(resource, desc, out);
  return static_cast<HRESULT>(PackedCall<D3D11Api_Device_CreateRenderTargetView>::Queue(
      D3D11Api_Device_CreateRenderTargetView_Job, resource, desc, out));
}
int D3D11Api_Device_CreateShaderResourceView_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateShaderResourceView>::Run(call);
}
HRESULT D3D11Api_Device_CreateShaderResourceView_OnMainThread(ID3D11Resource* resource,
                                                              const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                              ID3D11ShaderResourceView** out, int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateShaderResourceView(resource, desc, out);
  return static_cast<HRESULT>(PackedCall<D3D11Api_Device_CreateShaderResourceView>::Queue(
      D3D11Api_Device_CreateShaderResourceView_Job, resource, desc, out));
}
int D3D11Api_Device_CreateTexture2D_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateTexture2D>::Run(call);
}
HRESULT D3D11Api_Device_CreateTexture2D_OnMainThread(const D3D11_TEXTURE2D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** out,
                                                     int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateTexture2D(desc, data, out);
  // The description and any initial pixel data are read on the main thread from the worker's
  // memory, which may be released once this call is back.
  return static_cast<HRESULT>(
      PackedCall<D3D11Api_Device_CreateTexture2D>::Queue(D3D11Api_Device_CreateTexture2D_Job, desc, data, out));
}
int D3D11Api_Device_CreateTexture3D_Job(MainThreadCall* call) { return PackedCall<DeviceCreateTexture3D>::Run(call); }
HRESULT D3D11Api_Device_CreateTexture3D_OnMainThread(const D3D11_TEXTURE3D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** out,
                                                     int asyncThread) {
  // Both paths use the counted helper, so a 3D texture enters the live counts whichever thread
  // asked for it.
  if (!asyncThread) return DeviceCreateTexture3D(desc, data, out);
  return static_cast<HRESULT>(
      PackedCall<DeviceCreateTexture3D>::Queue(D3D11Api_Device_CreateTexture3D_Job, desc, data, out));
}
int D3D11Api_Device_CreateGeometryShader_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateGeometryShader>::Run(call);
}
HRESULT D3D11Api_Device_CreateGeometryShader_OnMainThread(const void* code, SIZE_T size, ID3D11GeometryShader** out,
                                                          int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateGeometryShader(code, size, out);
  // Stays out of the live counts on this path too, because the job runs the plain wrapper, which
  // does not count.
  return static_cast<HRESULT>(PackedCall<D3D11Api_Device_CreateGeometryShader>::Queue(
      D3D11Api_Device_CreateGeometryShader_Job, code, size, out));
}
int D3D11Api_Device_CreateVertexShader_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_Device_CreateVertexShader>::Run(call);
}
HRESULT D3D11Api_Device_CreateVertexShader_OnMainThread(const void* code, SIZE_T size, ID3D11VertexShader** out,
                                                        int asyncThread) {
  if (!asyncThread) return D3D11Api_Device_CreateVertexShader(code, size, out);
  return static_cast<HRESULT>(
      PackedCall<D3D11Api_Device_CreateVertexShader>::Queue(D3D11Api_Device_CreateVertexShader_Job, code, size, out));
}
int D3D11Api_Buffer_Release_Job(MainThreadCall* call) { return PackedCall<D3D11Api_Buffer_Release>::Run(call); }
ULONG D3D11Api_Buffer_Release_OnMainThread(ID3D11Buffer* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_Buffer_Release(object);
  // The remaining reference count passes through int and back without loss. The worker must not
  // use its pointer after this call unless it holds another reference.
  return static_cast<ULONG>(PackedCall<D3D11Api_Buffer_Release>::Queue(D3D11Api_Buffer_Release_Job, object));
}
int D3D11Api_DepthStencilView_Release_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_DepthStencilView_Release>::Run(call);
}
ULONG D3D11Api_DepthStencilView_Release_OnMainThread(ID3D11DepthStencilView* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_DepthStencilView_Release(object);
  return static_cast<ULONG>(
      PackedCall<D3D11Api_DepthStencilView_Release>::Queue(D3D11Api_DepthStencilView_Release_Job, object));
}
int D3D11Api_GeometryShader_Release_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_GeometryShader_Release>::Run(call);
}
ULONG D3D11Api_GeometryShader_Release_OnMainThread(ID3D11GeometryShader* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_GeometryShader_Release(object);
  // Changes no live count, in keeping with the creation of geometry shaders.
  return static_cast<ULONG>(
      PackedCall<D3D11Api_GeometryShader_Release>::Queue(D3D11Api_GeometryShader_Release_Job, object));
}
int D3D11Api_PixelShader_Release_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_PixelShader_Release>::Run(call);
}
ULONG D3D11Api_PixelShader_Release_OnMainThread(ID3D11PixelShader* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_PixelShader_Release(object);
  return static_cast<ULONG>(PackedCall<D3D11Api_PixelShader_Release>::Queue(D3D11Api_PixelShader_Release_Job, object));
}
int D3D11Api_Texture2D_Release_Job(MainThreadCall* call) { return PackedCall<D3D11Api_Texture2D_Release>::Run(call); }
ULONG D3D11Api_Texture2D_Release_OnMainThread(ID3D11Texture2D* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_Texture2D_Release(object);
  // Suits back buffers as well as created textures, since both were counted under the same type.
  return static_cast<ULONG>(PackedCall<D3D11Api_Texture2D_Release>::Queue(D3D11Api_Texture2D_Release_Job, object));
}
int D3D11Api_Texture3D_Release_Job(MainThreadCall* call) { return PackedCall<D3D11Api_Texture3D_Release>::Run(call); }
ULONG D3D11Api_Texture3D_Release_OnMainThread(ID3D11Texture3D* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_Texture3D_Release(object);
  return static_cast<ULONG>(PackedCall<D3D11Api_Texture3D_Release>::Queue(D3D11Api_Texture3D_Release_Job, object));
}
int D3D11Api_VertexShader_Release_Job(MainThreadCall* call) {
  return PackedCall<D3D11Api_VertexShader_Release>::Run(call);
}
ULONG D3D11Api_VertexShader_Release_OnMainThread(ID3D11VertexShader* object, int asyncThread) {
  if (!asyncThread) return D3D11Api_VertexShader_Release(object);
  // The count goes down on the main thread inside the job, so the worker must not lower it a
  // second time.
  return static_cast<ULONG>(
      PackedCall<D3D11Api_VertexShader_Release>::Queue(D3D11Api_VertexShader_Release_Job, object));
}

}  // namespace VaDed
