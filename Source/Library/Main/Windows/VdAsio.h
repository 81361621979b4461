// The ASIO driver interface as drivers publish it: a COM object whose class identifier is also
// its interface identifier, with the records its calls exchange. Shared by the output and by the
// test driver.
#pragma once
#include <windows.h>
#include <unknwn.h>

namespace VaDed {

using AsioBool = long;
using AsioError = long;
constexpr AsioError kAsioOk = 0;
constexpr AsioError kAsioSuccess = 0x3f4847a0;
inline bool AsioSucceeded(AsioError e) { return e == kAsioOk || e == kAsioSuccess; }

struct AsioSamples {
  unsigned long hi, lo;
};
struct AsioClockSource {
  long index, associatedChannel, associatedGroup;
  AsioBool isCurrentSource;
  char name[32];
};
struct AsioChannelInfo {
  long channel;
  AsioBool isInput, isActive;
  long channelGroup;
  long type;
  char name[32];
};
struct AsioBufferInfo {
  AsioBool isInput;
  long channelNum;
  void* buffers[2];
};
struct AsioCallbacks {
  void (*bufferSwitch)(long doubleBufferIndex, AsioBool directProcess);
  void (*sampleRateDidChange)(double rate);
  long (*asioMessage)(long selector, long value, void* message, double* opt);
  void* (*bufferSwitchTimeInfo)(void* params, long doubleBufferIndex, AsioBool directProcess);
};

struct IAsio : public IUnknown {
  virtual AsioBool init(void* systemHandle) = 0;
  virtual void getDriverName(char* name) = 0;
  virtual long getDriverVersion() = 0;
  virtual void getErrorMessage(char* message) = 0;
  virtual AsioError start() = 0;
  virtual AsioError stop() = 0;
  virtual AsioError getChannels(long* inputs, long* outputs) = 0;
  virtual AsioError getLatencies(long* input, long* output) = 0;
  virtual AsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) = 0;
  virtual AsioError canSampleRate(double rate) = 0;
  virtual AsioError getSampleRate(double* rate) = 0;
  virtual AsioError setSampleRate(double rate) = 0;
  virtual AsioError getClockSources(AsioClockSource* clocks, long* count) = 0;
  virtual AsioError setClockSource(long reference) = 0;
  virtual AsioError getSamplePosition(AsioSamples* position, AsioSamples* timeStamp) = 0;
  virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
  virtual AsioError createBuffers(AsioBufferInfo* infos, long channels, long bufferSize, AsioCallbacks* callbacks) = 0;
  virtual AsioError disposeBuffers() = 0;
  virtual AsioError controlPanel() = 0;
  virtual AsioError future(long selector, void* options) = 0;
  virtual AsioError outputReady() = 0;
};

// The sample types of the ASIO numbering that the output names and mixes.
constexpr long kAsioInt16Lsb = 16;
constexpr long kAsioInt32Lsb = 18;
constexpr long kAsioFloat32Lsb = 19;

}  // namespace VaDed
