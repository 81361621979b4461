// An ASIO driver for tests only (never shipped): an in-process COM server with two float output
// channels whose clock is a thread that asks the host for a buffer every 10 ms. It plays nothing;
// AsioTestDriverCounts tells a test how often the host filled a buffer, how often it said the
// output was ready, and the loudest sample it wrote.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "VdAsio.h"

using namespace VaDed;

namespace {

// {5d2c9a1e-7b40-4c5e-9f31-0a6d8e2b4c71}
constexpr GUID kClsid = {0x5d2c9a1e, 0x7b40, 0x4c5e, {0x9f, 0x31, 0x0a, 0x6d, 0x8e, 0x2b, 0x4c, 0x71}};

// Totals over all drivers since the DLL was loaded; nothing here resets them. They are atomic
// because the clock thread writes them while a test reads them.
std::atomic<long> Switches{0}, Ready{0}, Objects{0};
std::atomic<float> Peak{0.0f};

// createBuffers stores the host's callbacks and hands out the sample memory, start runs Clock on
// its own thread, stop joins that thread, and disposeBuffers drops the callbacks and samples.
// Clock reads both without a lock, so stop has to come before disposeBuffers or another
// createBuffers.
class Driver final : public IAsio {
 public:
  Driver() { ++Objects; }
  ~Driver() {
    // Joins the clock thread first, as it still uses what disposeBuffers clears.
    stop();
    disposeBuffers();
    --Objects;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // ASIO hosts pass the driver's class ID as the interface ID too, so both are accepted.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kClsid)) {
      AddRef();
      *out = static_cast<IAsio*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied because the object is gone after the delete.
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  AsioBool init(void*) override { return 1; }
  void getDriverName(char* name) override { lstrcpyA(name, "VaDed test"); }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* message) override { message[0] = 0; }
  AsioError start() override {
    // Refused until createBuffers has supplied callbacks, and while a clock thread already exists.
    if (!callbacks_ || thread_) return -1000;
    // Set before the thread exists, or Clock could read false and return at once.
    running_ = true;
    thread_ = CreateThread(nullptr, 0, Clock, this, 0, nullptr);
    return thread_ ? kAsioOk : -1000;
  }
  AsioError stop() override {
    if (thread_) {
      running_ = false;
      // Waits for the pass in progress, including the host's callback. Calling stop from inside
      // bufferSwitch would make the thread wait for itself.
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return kAsioOk;
  }
  AsioError getChannels(long* inputs, long* outputs) override {
    *inputs = 0;
    *outputs = 2;
    return kAsioOk;
  }
  AsioError getLatencies(long* input, long* output) override {
    *input = *output = size_;
    return kAsioOk;
  }
  AsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) override {
    *minimum = 64;
    *maximum = 2048;
    *preferred = 441;
    *granularity = 1;
    return kAsioOk;
  }
  AsioError canSampleRate(double) override { return kAsioOk; }
  AsioError getSampleRate(double* rate) override {
    *rate = rate_;
    return kAsioOk;
  }
  AsioError setSampleRate(double rate) override {
    // Only stored for getSampleRate; the clock keeps its pace whatever the rate.
    rate_ = rate;
    return kAsioOk;
  }
  AsioError getClockSources(AsioClockSource*, long* count) override {
    *count = 0;
    return kAsioOk;
  }
  AsioError setClockSource(long) override { return kAsioOk; }
  AsioError getSamplePosition(AsioSamples*, AsioSamples*) override { return kAsioOk; }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    if (info->isInput || info->channel < 0 || info->channel > 1) return -1000;
    info->type = kAsioFloat32Lsb;
    info->isActive = 1;
    lstrcpyA(info->name, info->channel ? "Right" : "Left");
    return kAsioOk;
  }
  // Each channel gets two zeroed halves, so a size of 441 makes four vectors of 441 floats. The
  // host keeps raw pointers into them, so they must not be resized while it uses them.
  AsioError createBuffers(AsioBufferInfo* infos, long channels, long size, AsioCallbacks* callbacks) override {
    if (channels != 2 || size <= 0) return -1000;
    size_ = size;
    callbacks_ = callbacks;
    for (long c = 0; c < channels; ++c)
      for (int half = 0; half < 2; ++half) {
        samples_[c][half].assign(static_cast<size_t>(size), 0.0f);
        infos[c].buffers[half] = samples_[c][half].data();
      }
    return kAsioOk;
  }
  AsioError disposeBuffers() override {
    // Without callbacks, start fails until the next createBuffers.
    callbacks_ = nullptr;
    for (auto& channel : samples_)
      for (auto& half : channel) half.clear();
    return kAsioOk;
  }
  AsioError controlPanel() override { return kAsioOk; }
  AsioError future(long, void*) override { return -1000; }
  AsioError outputReady() override {
    ++Ready;
    return kAsioOk;
  }

 private:
  // The host must fill the half within bufferSwitch, as the same half is measured straight after.
  // With Peak at 0.3, samples of -0.5 and 0.25 raise it to 0.5.
  static DWORD WINAPI Clock(void* self) {
    auto* d = static_cast<Driver*>(self);
    long half = 0;
    while (d->running_) {
      Sleep(10);
      d->callbacks_->bufferSwitch(half, 1);
      float peak = Peak.load();
      for (auto& channel : d->samples_)
        for (float v : channel[half]) peak = std::fabs(v) > peak ? std::fabs(v) : peak;
      Peak = peak;
      // Counted after Peak is stored, so a test that sees the new count also sees that buffer's
      // peak.
      ++Switches;
      half ^= 1;
    }
    return 0;
  }
  // Starts at one, the creator's own reference.
  std::atomic<long> count_{1};
  HANDLE thread_ = nullptr;
  std::atomic<bool> running_{false};
  AsioCallbacks* callbacks_ = nullptr;
  long size_ = 0;
  double rate_ = 48000.0;
  // Indexed by channel, then by buffer half.
  std::vector<float> samples_[2][2];
};

// One static object serves every request, so its reference counts are constants and it is never
// deleted.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* driver = new (std::nothrow) Driver();
    if (!driver) return E_OUTOFMEMORY;
    const HRESULT result = driver->QueryInterface(iid, out);
    // Drops the creator's reference: after a successful query the count goes from 2 to 1 and the
    // caller owns the driver; after a failed one it reaches 0 and the driver is deleted.
    driver->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory TheFactory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!IsEqualGUID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return TheFactory.QueryInterface(iid, out);
}

// Only live drivers hold the DLL; neither the factory nor LockServer counts.
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return Objects == 0 ? S_OK : S_FALSE; }

extern "C" __declspec(dllexport) void AsioTestDriverCounts(long* switches, long* ready, float* peak) {
  *switches = Switches;
  *ready = Ready;
  *peak = Peak;
}
