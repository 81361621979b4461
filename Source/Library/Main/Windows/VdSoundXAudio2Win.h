// The XAudio2 output and the XAudio2 body of the play buffers: one source voice per buffer, fed
// from the buffer's sample block by its voice callback.
#pragma once
#include "VdWinAPI.h"
#include <xaudio2.h>

#include "VdSound.h"

namespace VaDed {

struct XAudio2State {
  HMODULE Library;     // "XAudio2_8.dll"
  HMODULE X3DLibrary;  // "X3DAudio1_7.dll" under version 2.7
  HRESULT(WINAPI* Create)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
  void* CreateVolumeMeter;
  HRESULT(WINAPI* CreateReverb)(IUnknown**);
  // X3DAudio's entry points use the C calling convention, the engine's the standard one.
  HRESULT(__cdecl* X3DInitialize)(UINT32, float, uint8_t*);
  void(__cdecl* X3DCalculate)(const uint8_t*, const X3DListener*, const X3DEmitter*, UINT32, X3DDspSettings*);
  int32_t Version;  // 8 or 7
  IXAudio2* Engine;
  IXAudio27* Engine27;
  IXAudio2MasteringVoice* Master;
  IXAudio2MasteringVoice* Master27;
  DWORD ChannelMask;
  UINT32 Channels;
  uint8_t X3DHandle[20];
};

extern XAudio2State XAudio2;
extern X3DListener X3DAudioListener;

int OpenXAudio2Output();
int CloseXAudio2Output();
// X3DAudio and the listener, after the output has opened.
void InitX3DAudio();
void ResetX3DListener();
// A reverb preset in the engine's own form, at most the given bytes of it.
int CopyReverbPreset(void* record, int preset, size_t bytes);
IXAudio2Voice* XAudio2MasteringVoice();
int CreateXAudio2Reverb(IUnknown** effect);

int XAudio2_CreateBuffer(SoundBufferRecord* r, uint32_t size, const WAVEFORMATEX* format, SoundBufferRecord* source);
int XAudio2_DestroyBuffer(SoundBufferRecord* r);
int XAudio2_Play(SoundBufferRecord* r, int loop);
int XAudio2_Stop(SoundBufferRecord* r, int endReverb);
int XAudio2_GetPosition(SoundBufferRecord* r, uint32_t* playOffset, uint32_t* writeOffset);
int XAudio2_SetPosition(SoundBufferRecord* r, uint32_t offset);
int XAudio2_SetFrequency(SoundBufferRecord* r, int hz);
int XAudio2_ApplyVolumes(SoundBufferRecord* r);
// One processing pass of a buffer's voice callback asking for the given bytes.
void FeedXAudio2Voice(SoundBufferRecord* r, uint32_t required);
int XAudio2_Unlock(SoundBufferRecord* r, void* first, uint32_t firstSize, void* second, uint32_t secondSize);
int XAudio2_Setup3D(SoundBufferRecord* r, int channels, const SoundBufferRecord* source);
void XAudio2_Copy3DToEmitter(SoundBufferRecord* r);
int XAudio2_Refresh3D(SoundBufferRecord* r);

}  // namespace VaDed
