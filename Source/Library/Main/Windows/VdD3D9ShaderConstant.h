// The one place through which every shader constant of the Direct3D 9 back end reaches the
// device. Independent users write into use areas 0 to 3; per register the highest active area
// that provides a value decides what the device holds.
#pragma once
#include <cstdint>

namespace VaDed {

constexpr int kD3D9ConstKinds = 6;  // vertex float, int, bool; pixel float, int, bool
constexpr int kD3D9ConstAreas = 4;
constexpr int kD3D9ConstMaxRegisters = 256;
constexpr int kD3D9ConstMaxRanges = 256;
constexpr uint8_t kD3D9NoProvider = 255;

struct D3D9ConstRange {
  uint16_t start, end;  // [start, end)
};

struct D3D9ConstRangeList {
  D3D9ConstRange ranges[kD3D9ConstMaxRanges];
  int count;
};

struct D3D9ShaderConstantManager {
  int mask;
  int active[kD3D9ConstAreas];
  D3D9ConstRangeList ranges[kD3D9ConstKinds][kD3D9ConstAreas];
  uint8_t values[kD3D9ConstKinds][kD3D9ConstAreas][kD3D9ConstMaxRegisters * 16];
  uint8_t provided[kD3D9ConstKinds][kD3D9ConstAreas][kD3D9ConstMaxRegisters];
  uint8_t provider[kD3D9ConstKinds][kD3D9ConstMaxRegisters];
  uint8_t device[kD3D9ConstKinds][kD3D9ConstMaxRegisters * 16];
};
extern D3D9ShaderConstantManager Graphics_D3D9_ShaderConstantManager;

int D3D9ConstRegisterCount(int kind);
int D3D9ConstRegisterSize(int kind);

void Graphics_D3D9_ShaderConstant_Reset(D3D9ShaderConstantManager* m);
void Graphics_D3D9_ShaderConstant_Set(D3D9ShaderConstantManager* m, int kind, int area, int first, const void* values,
                                      int count, int track);
void Graphics_D3D9_ShaderConstant_Unset(D3D9ShaderConstantManager* m, int kind, int area, int first, int count);
int Graphics_D3D9_ShaderConstant_SelectAreas(D3D9ShaderConstantManager* m, int mask);
int Graphics_D3D9_ShaderConstant_Upload(D3D9ShaderConstantManager* m, int kind, int first, const void* values,
                                        int count);
// Sends every register of the six device copies again, in kind order; a new device after a reset
// holds none of them. -1 without a device.
int Graphics_D3D9_ShaderConstant_SendDeviceCopy(D3D9ShaderConstantManager* m);
void Graphics_D3D9_ShaderConstant_UpdateRanges(D3D9ConstRangeList* list, int add, int first, int count);

// Test seam: receives what would be sent to the device, and stands for a device being there.
using D3D9ConstSendHook = void (*)(int kind, int first, const void* values, int count);
extern D3D9ConstSendHook Graphics_D3D9_ShaderConstant_SendHookForTesting;

}  // namespace VaDed
