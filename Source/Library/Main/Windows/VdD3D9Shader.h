// The Direct3D 9 shaders: the embedded packs, the base shader objects (the 2-D vertex shader, the
// 2-D pixel shaders that stand for the texture-stage programs, the mask shaders), the objects of
// user Shader handles and the shader-model query.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "VdArchive_.h"

namespace VaDed {

struct ShaderEntry;

constexpr int kD3D9ShaderVariants = 7;
constexpr int kD3D9NoneTexShaders = 14;   // a + 2 t
constexpr int kD3D9BlendShaders = 224;    // a + 2 (l + 2 (c + 2 (t + 7 b)))
constexpr int kD3D9RgbaMixEntries = 512;

struct D3D9ShaderPackSet {
  int ready;
  int decoded[3];  // the text of each pack was decoded in place
  void* blocks[3];  // base archive, RGBA mix, filter archive
  ArchiveRecord baseArchive;
  ArchiveRecord filterArchive;
  const uint8_t* mixCode[kD3D9RgbaMixEntries];
  uint16_t mixSize[kD3D9RgbaMixEntries];
};
extern D3D9ShaderPackSet D3D9ShaderPacks;

struct D3D9BaseShaderSet {
  IDirect3DVertexShader9* vertex2D;
  IDirect3DPixelShader9* noneTex[kD3D9NoneTexShaders];
  IDirect3DPixelShader9* blend[kD3D9BlendShaders];
  IDirect3DPixelShader9* mask;
  IDirect3DPixelShader9* maskChannel[4];         // alpha, red, green, blue
  IDirect3DPixelShader9* maskChannelReverse[4];
};
extern D3D9BaseShaderSet D3D9BaseShaders;

int Graphics_D3D9_ExpandShaderPacks();
int Graphics_D3D9_ReleaseShaderPacks();
// The code of a base-archive file; null when absent.
const void* Graphics_D3D9_FindBaseShaderCode(const char* name, uint32_t* size);
int Graphics_D3D9_CreateBaseShaders();

// The library's 2-D pixel shader: untextured by variant, or for a texture drawn alone.
IDirect3DPixelShader9* Graphics_D3D9_Select2DPixelShader(int textured, int variant, int ignoreColor,
                                                         int ignoreTextureAlpha);

// User shader handles.
int Graphics_D3D9_CreateShader(int handle, int kind, const void* code, int size, int freeCode, int async);
int Graphics_D3D9_ReleaseShader(ShaderEntry* entry);
int Graphics_D3D9_QueryShaderModel();
// The constant table of a shader's code: the count and the first description, both 0 when the
// code has no table or the table does not fit in the code.
void Graphics_D3D9_ReadConstantTable(const void* code, int size, int* count, const void** descriptions);
// The back end's part of a Shader handle entry.
struct D3D9ShaderRecord {
  int constantCount;
  const void* constants;
};
D3D9ShaderRecord* Graphics_D3D9_ShaderRecordOf(ShaderEntry* entry);

}  // namespace VaDed
