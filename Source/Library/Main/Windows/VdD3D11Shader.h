// The Direct3D 11 base shaders: the embedded pack, its entries by group, the objects made from
// them, and the objects of the rectangle transfer.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"

namespace VaDed {

struct D3D11ShaderCode {
  const void* code;  // null for an absent entry
  int size;
};

constexpr int kD3D11BaseShaderEntries = 258;
constexpr int kD3D11BaseVertexShaders = 7;
constexpr int kD3D11NoTexPixelShaders = 14;
constexpr int kD3D11TexPixelShaders = 224;  // four tables of 56: no blend texture, blend kinds 0, 1, 2
constexpr int kD3D11MaskPixelShaders = 10;

struct D3D11BaseShaderSet {
  int expanded;
  void* block;
  D3D11ShaderCode codes[kD3D11BaseShaderEntries];
  ID3D11VertexShader* vertex[kD3D11BaseVertexShaders];
  ID3D11PixelShader* noTex[kD3D11NoTexPixelShaders];
  ID3D11PixelShader* tex[kD3D11TexPixelShaders];
  ID3D11PixelShader* mask[kD3D11MaskPixelShaders];
  ID3D11VertexShader* transferVertex;
  ID3D11VertexShader* transferVertex8;
  ID3D11PixelShader* transferPixel;
};

extern D3D11BaseShaderSet D3D11BaseShaders;

// Index of a base-pack entry by group.
constexpr int kD3D11NoTexEntry = kD3D11BaseVertexShaders;
constexpr int kD3D11TexEntry = kD3D11NoTexEntry + kD3D11NoTexPixelShaders;
constexpr int kD3D11MaskEntry = kD3D11TexEntry + kD3D11TexPixelShaders;
constexpr int kD3D11TransferVertexEntry = kD3D11MaskEntry + kD3D11MaskPixelShaders;

// The index of a mask shader in its group: the mask image's combine (reversed: drawing goes
// through where the mask is full), or a mask graph's by channel (0 alpha, 1 red, 2 green, 3 blue).
constexpr int D3D11MaskShaderIndex(int reverse) { return reverse ? 1 : 0; }
constexpr int D3D11MaskGraphShaderIndex(int channel, int reverse) { return 2 + 4 * (reverse ? 1 : 0) + channel; }

// The index of a 2-D pixel shader in its table: untextured variant x 2 + ach; textured (table =
// 0 no blend texture, 1 + blend-graph kind) 56 x table + ((variant x 2 + c) x 2 + t) x 2 + ach.
constexpr int D3D11NoTexShaderIndex(int variant, int ach) { return variant * 2 + ach; }
constexpr int D3D11TexShaderIndex(int table, int variant, int c, int t, int ach) {
  return 56 * table + ((variant * 2 + c) * 2 + t) * 2 + ach;
}

// A pack's text (Base64 with its size over the LZ form) unpacked into a new tracked block; null
// when memory is short or the text is damaged.
void* Graphics_D3D11_UnpackShaderText(const char* text, int64_t* unpackedSize);
// Reads a size table of count entries (16-bit sizes, then the codes back to back) into codes;
// -1 when the block is shorter than the table says. A size of 0 is an absent entry; a value with
// kD3D11SharedShaderEntry set names an earlier entry whose code this one shares (stored once),
// -1 when it names no earlier entry.
constexpr int kD3D11SharedShaderEntry = 0x8000;
int Graphics_D3D11_ReadSizeTable(const void* block, int64_t size, int count, D3D11ShaderCode* codes);

int Graphics_D3D11_ExpandBaseShaderPacks();
int Graphics_D3D11_ReleaseBaseShaderPacks();
int Graphics_D3D11_CreateBaseShaders();
int Graphics_D3D11_ReleaseShaders();
int Graphics_D3D11_QueryShaderModel();
// 1 when an alpha test is on with a comparison other than greater (5), which the plain shaders
// make without being told the comparison.
int Graphics_D3D11_AlphaTestNeedsFunc(int alphaTest, int comparison);

// The device object of a user Shader handle (kind 0 vertex, 1 pixel, 2 geometry), and its release.
struct ShaderEntry;
// With freeCode the caller's code block (std::malloc) is freed, also on failure; async is set on a
// loading thread.
int Graphics_D3D11_CreateShader(int handle, int kind, const void* code, int size, int freeCode, int async);
int Graphics_D3D11_ReleaseShader(ShaderEntry* entry);
// Bind the shader of a user Shader handle of that stage; -1 for a handle that names none.
int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle);

// The input layouts of the 2-D vertex kinds and of the transfer.
extern ID3D11InputLayout* D3D11BaseInputLayouts[kD3D11BaseVertexShaders];
extern ID3D11InputLayout* D3D11TransferInputLayout;
extern ID3D11InputLayout* D3D11Transfer8InputLayout;
int Graphics_D3D11_InputLayout_CreateBase();
int Graphics_D3D11_InputLayout_ReleaseBase();

int Graphics_D3D11_TransferRect_CreateObjects();
int Graphics_D3D11_TransferRect_ReleaseObjects();

}  // namespace VaDed
