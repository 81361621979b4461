// The vertex declarations: element lists by format index and by model layout, and their objects.
#include "VdD3D9VertexDecl.h"

#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"

namespace VaDed {

// Zero at program start, being a global, so the ReleaseAll at the head of the first CreateAll
// finds empty slots.
D3D9VertexDeclarationSet D3D9VertexDeclarations;

namespace {

constexpr D3DVERTEXELEMENT9 kEnd = D3DDECL_END();

// Appends elements of stream 0 with the default method.
template <size_t N>
struct ElementList {
  // Writes go straight into the caller's array with no bound check, so N must cover the elements
  // and the end marker. The longest model list has 18 elements and needs 19 of its 32 places; the
  // longest format list, index 9, has 10 and needs 11 of 16.
  D3DVERTEXELEMENT9 (&out)[N];
  int count = 0;
  // The parameters come in another order than the fields of D3DVERTEXELEMENT9, which are stream,
  // offset, type, method, usage and usage index.
  void Add(BYTE usage, BYTE usageIndex, BYTE type, WORD offset) {
    out[count++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
  }
  int End() {
    out[count] = kEnd;
    return count;
  }
};

constexpr BYTE kFloat2 = D3DDECLTYPE_FLOAT2, kFloat3 = D3DDECLTYPE_FLOAT3, kFloat4 = D3DDECLTYPE_FLOAT4,
               kColor = D3DDECLTYPE_D3DCOLOR, kUByte4 = D3DDECLTYPE_UBYTE4;

// Takes the slot by reference so it can be emptied, which lets a later ReleaseAll pass over it.
void ReleaseDeclaration(IDirect3DVertexDeclaration9*& d) {
  if (d) GraphicsApi_ReleaseObject(d);
  d = nullptr;
}

}  // namespace

// Each offset is the sum of the sizes before it: 16 bytes for a kFloat4, 12 for a kFloat3, 8 for a
// kFloat2 and 4 for a kColor. An index outside the cases gives the end marker alone and the answer
// 0.
int Graphics_D3D9_FormatDeclElements(int index, D3DVERTEXELEMENT9 (&out)[16]) {
  ElementList<16> e{out};
  switch (index) {
    case 0:
    case 2:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat4, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 16);
      e.Add(D3DDECLUSAGE_TEXCOORD, 0, kFloat2, 20);
      break;
    case 1:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat4, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 16);
      break;
    case 3:
    case 4:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat4, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 16);
      e.Add(D3DDECLUSAGE_COLOR, 1, kColor, 20);
      e.Add(D3DDECLUSAGE_TEXCOORD, 0, kFloat2, 24);
      e.Add(D3DDECLUSAGE_TEXCOORD, 1, kFloat2, 32);
      break;
    case 5:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat3, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 12);
      break;
    case 6:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat3, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 12);
      e.Add(D3DDECLUSAGE_TEXCOORD, 0, kFloat2, 16);
      break;
    // Indexes 10 and 11 are the ones Graphics_D3D9_PrepareDrawForUserShader picks for its
    // declaration indexes 0 and 1, so a change to this case or the next also changes what the
    // caller's vertex shader is fed.
    case 7:
    case 10:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat3, 0);
      e.Add(D3DDECLUSAGE_NORMAL, 0, kFloat3, 12);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 24);
      e.Add(D3DDECLUSAGE_COLOR, 1, kColor, 28);
      e.Add(D3DDECLUSAGE_TEXCOORD, 0, kFloat2, 32);
      e.Add(D3DDECLUSAGE_TEXCOORD, 1, kFloat2, 40);
      break;
    case 8:
    case 11:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat3, 0);
      e.Add(D3DDECLUSAGE_POSITION, 1, kFloat4, 12);
      e.Add(D3DDECLUSAGE_NORMAL, 0, kFloat3, 28);
      e.Add(D3DDECLUSAGE_TANGENT, 0, kFloat3, 40);
      e.Add(D3DDECLUSAGE_BINORMAL, 0, kFloat3, 52);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 64);
      e.Add(D3DDECLUSAGE_COLOR, 1, kColor, 68);
      e.Add(D3DDECLUSAGE_TEXCOORD, 0, kFloat2, 72);
      e.Add(D3DDECLUSAGE_TEXCOORD, 1, kFloat2, 80);
      break;
    case 9:
      e.Add(D3DDECLUSAGE_POSITION, 0, kFloat4, 0);
      e.Add(D3DDECLUSAGE_COLOR, 0, kColor, 16);
      for (BYTE n = 0; n < 8; ++n) e.Add(D3DDECLUSAGE_TEXCOORD, n, kFloat2, static_cast<WORD>(20 + 8 * n));
      break;
    default:
      break;
  }
  return e.End();
}

// The variable at runs along as the next free byte. With normalMap 1, skin 1 and k 1 the offsets
// are position 0, bone indexes 12, weights 16, tangent 32, binormal 44, normal 56, colors 68 and
// 72 and texture coordinate 76, for a vertex of 92 bytes.
int Graphics_D3D9_ModelDeclElements(int normalMap, int skin, int k, D3DVERTEXELEMENT9 (&out)[32]) {
  ElementList<32> e{out};
  e.Add(D3DDECLUSAGE_POSITION, 0, kFloat3, 0);
  WORD at = 12;
  // Bone indexes and weights: four bones in one set, eight in two.
  const int sets = skin == 1 ? 1 : skin == 2 ? 2 : 0;
  for (int s = 0; s < sets; ++s, at += 4) e.Add(D3DDECLUSAGE_BLENDINDICES, static_cast<BYTE>(s), kUByte4, at);
  for (int s = 0; s < sets; ++s, at += 16) e.Add(D3DDECLUSAGE_BLENDWEIGHT, static_cast<BYTE>(s), kFloat4, at);
  if (normalMap) {
    e.Add(D3DDECLUSAGE_TANGENT, 0, kFloat3, at);
    e.Add(D3DDECLUSAGE_BINORMAL, 0, kFloat3, static_cast<WORD>(at + 12));
    at += 24;
  }
  e.Add(D3DDECLUSAGE_NORMAL, 0, kFloat3, at);
  e.Add(D3DDECLUSAGE_COLOR, 0, kColor, static_cast<WORD>(at + 12));
  e.Add(D3DDECLUSAGE_COLOR, 1, kColor, static_cast<WORD>(at + 16));
  at += 20;
  for (int n = 0; n < k; ++n) e.Add(D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(n), kFloat4, static_cast<WORD>(at + 16 * n));
  return e.End();
}

int Graphics_D3D9_VertexDecl_CreateAll() {
  Graphics_D3D9_VertexDecl_ReleaseAll();
  if (!D3D9Api.device) return 0;
  for (int normalMap = 0; normalMap < 2; ++normalMap)
    for (int skin = 0; skin < 3; ++skin)
      for (int k = 0; k < 9; ++k) {
        D3DVERTEXELEMENT9 elements[32];
        Graphics_D3D9_ModelDeclElements(normalMap, skin, k, elements);
        // The last slot is 1 * 27 + 2 * 9 + 8 = 53, so the three loops fill the 54 places exactly.
        D3D9Api_Device_CreateVertexDeclaration(elements, &D3D9VertexDeclarations.model[normalMap * 27 + skin * 9 + k]);
      }
  for (int i = 0; i < kD3D9FormatDeclarationCount; ++i) {
    D3DVERTEXELEMENT9 elements[16];
    Graphics_D3D9_FormatDeclElements(i, elements);
    D3D9Api_Device_CreateVertexDeclaration(elements, &D3D9VertexDeclarations.format[i]);
  }
  return 0;
}

int Graphics_D3D9_VertexDecl_ReleaseAll() {
  if (D3D9Api.device) {
    // Nothing bound may outlive its declaration.
    Graphics_D3D9_StateCache_ClearVertexShader(0);
    Graphics_D3D9_StateCache_ClearPixelShader(1);
  }
  for (auto& d : D3D9VertexDeclarations.model) ReleaseDeclaration(d);
  for (auto& d : D3D9VertexDeclarations.format) ReleaseDeclaration(d);
  return 0;
}

}  // namespace VaDed
