// User shaders and the handle types that nothing in the system creates (shader constant buffers,
// shadow maps) besides the shader handles themselves; without a Direct3D device every shader
// creation answers -1.
#pragma once
#include <cstdint>

#include "VdHandle.h"

namespace VaDed {

struct ShaderEntry {
  HandleEntryHeader header;
  int kind;  // 0 vertex, 1 pixel, 2 geometry (Direct3D 11 only)
  void* code;
  int codeSize;
  void* deviceShader;
  int asyncResult;
};

// A vertex or index buffer handle's entry: the elements' size and count, the kind (the vertex
// kind; for indices 1 is 32-bit, anything else 16-bit), their system copy, and the back end's
// buffer (an ID3D11Buffer on Direct3D 11, an IDirect3DVertexBuffer9 or IDirect3DIndexBuffer9 on
// Direct3D 9).
struct BufferEntry {
  HandleEntryHeader header;
  int elementSize, elementCount;
  int kind;
  void* data;
  void* deviceBuffer;
};

// A shader constant buffer handle's entry: the back end's record (a Graphics_D3D11_ConstantBufferRecord on
// Direct3D 11), then room for the constants.
struct ShaderConstantBufferEntry {
  HandleEntryHeader header;
  void* deviceRecord;
};

struct ShaderSettings {
  int userPixelShader, userVertexShader;
  // The user geometry shader of model draws on Direct3D 11 (0 or below: none).
  int userGeometryShader;
  int textures[16];
};

extern ShaderSettings UserShaders;

int Gfx_RegisterShaderHandleTypes();
int Gfx_UnregisterShaderHandleTypes();
int Gfx_CreateShaderHandle(int kind, const void* code, int size, int option, int asyncFlag, void* asyncContext);
int Gfx_LoadShaderFromMemory(const void* code, int size);
ShaderEntry* Gfx_FindShaderEntry(int handle, int noWait);
int Gfx_SetUserPixelShader(int handle);
int Gfx_SetUserVertexShader(int handle);
int Gfx_SetShaderTexture(int slot, int handle);
int Gfx_SetVertexBufferData(int start, const void* data, int count, int handle);
int Gfx_SetIndexBufferData(int start, const void* data, int count, int handle);
HandleEntryHeader* Gfx_FindShadowMapEntry(int handle, int noWait);
int Gfx_SetShadowMapLightDirection(int handle, const float* direction, int option);

}  // namespace VaDed
