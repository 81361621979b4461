// The Direct3D 11 base shaders: the embedded pack expanded into its entries, the shader objects of
// the base groups and the input layouts made against the base vertex shaders.
#include "VdD3D11Shader.h"
#include "VdD3D11ModelShader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "VdArchiveDecoder.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Normal3D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

// Unpacks the embedded shader pack into one memory block and makes shader objects and input
// layouts from it. The entries in the shared set point into that block, so it has to stay
// allocated for as long as codes are read. Shader creation expands the pack itself, while layout
// creation only reads the codes and therefore has to come after it. Both creation calls release
// their earlier objects first, so they can be repeated. The pack functions return 1 for success
// and 0 for failure, the creation functions 0 and -1.
extern const char D3D11BaseShaderPackText[];

D3D11BaseShaderSet D3D11BaseShaders;
ID3D11InputLayout* D3D11BaseInputLayouts[kD3D11BaseVertexShaders];
ID3D11InputLayout* D3D11TransferInputLayout;
ID3D11InputLayout* D3D11Transfer8InputLayout;

namespace {

constexpr const char* kD3D11ShaderSource = "VdGraphicsD3D11";

// A run of consecutive pack entries, with the message logged when one of them fails; the message's
// number counts from the start of the run, not of the pack.
struct Group {
  int first, count;
  const char16_t* message;
};

// Creates the objects of one group of entries; an absent entry makes no object.
template <typename T>
int CreateGroup(const Group& group, T** objects, HRESULT (*create)(const void*, SIZE_T, T**)) {
  for (int i = 0; i < group.count; ++i) {
    const D3D11ShaderCode& code = D3D11BaseShaders.codes[group.first + i];
    // Skipped without an error, so one absent entry doesn't fail the group; its slot is left as it
    // was.
    if (code.code == nullptr) continue;
    const std::string name = "Shader:" + std::to_string(group.first + i);
    // The test hook is asked first, by pack index: "Shader:21" is the first textured pixel shader,
    // since 7 vertex and 14 untextured ones precede it.
    if (D3D11Api_FailsForTesting(name.c_str()) || create(code.code, code.size, &objects[i]) != S_OK) {
      objects[i] = nullptr;
      LogFormatUtf16(group.message, i);
      // Objects made earlier in the group stay in their slots, for Graphics_D3D11_ReleaseShaders
      // to release.
      return -1;
    }
  }
  return 0;
}

template <typename T>
void ReleaseGroup(T** objects, int count, ULONG (*release)(T*)) {
  for (int i = 0; i < count; ++i) D3D11Api_ReleaseAndClear(objects[i], release);
}

}  // namespace

// Both decoders run twice: once without an output to learn the size, then into a block of that
// size. The caller owns the result and frees it with TrackedFree. It has to test the pointer
// rather than the size, since the size can be set even when null is returned.
void* Graphics_D3D11_UnpackShaderText(const char* text, int64_t* unpackedSize) {
  const int64_t packedSize = DecodeBase64WithSize(text, nullptr);
  void* packed = packedSize > 0 ? TrackedAlloc(static_cast<size_t>(packedSize), kD3D11ShaderSource, __LINE__) : nullptr;
  if (packed == nullptr) return nullptr;
  DecodeBase64WithSize(text, packed);
  const int64_t size = DecodeLzBlock(packed, nullptr, static_cast<uint64_t>(packedSize));
  void* block = size > 0 ? TrackedAlloc(static_cast<size_t>(size), kD3D11ShaderSource, __LINE__) : nullptr;
  // A second pass that yields another length than the first announced means damaged data, so the
  // block is dropped.
  if (block != nullptr &&
      DecodeLzBlock(packed, block, static_cast<uint64_t>(packedSize), static_cast<uint64_t>(size)) != size) {
    TrackedFree(block);
    block = nullptr;
  }
  // The intermediate LZ form is no longer needed, whether or not the unpacking worked.
  TrackedFree(packed);
  *unpackedSize = size;
  return block;
}

// The codes aren't copied: each entry points into the block, which has to outlive the table. With
// count 3 and the values 100, 0x8000 and 0, the codes start at offset 6. Entry 0 gets 100 bytes
// there, entry 1 shares entry 0, and entry 2 has a null code.
int Graphics_D3D11_ReadSizeTable(const void* block, int64_t size, int count, D3D11ShaderCode* codes) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  int64_t offset = 2 * static_cast<int64_t>(count);
  if (size < offset) return -1;
  for (int i = 0; i < count; ++i) {
    // Little-endian 16-bit value; its top bit marks a shared entry, which leaves at most 32767
    // bytes for one code.
    const int entrySize = bytes[2 * i] | bytes[2 * i + 1] << 8;
    if (entrySize & kD3D11SharedShaderEntry) {
      const int earlier = entrySize & ~kD3D11SharedShaderEntry;
      // Only entries already read can be shared, so a copy never picks up an unfilled slot.
      if (earlier >= i) return -1;
      codes[i] = codes[earlier];
      // A shared entry has no bytes of its own, so the offset stays where it is.
      continue;
    }
    if (offset + entrySize > size) return -1;
    codes[i] = {entrySize != 0 ? bytes + offset : nullptr, entrySize};
    offset += entrySize;
  }
  return 0;
}

int Graphics_D3D11_ExpandBaseShaderPacks() {
  D3D11BaseShaderSet& set = D3D11BaseShaders;
  // An expanded pack is kept, so making the shaders again doesn't unpack it a second time.
  if (set.expanded) return 1;
  int64_t size = 0;
  void* block = Graphics_D3D11_UnpackShaderText(D3D11BaseShaderPackText, &size);
  // The block must at least hold the size table, 2 x 258 = 516 bytes.
  if (block == nullptr || size < 2 * kD3D11BaseShaderEntries) {
    if (block != nullptr) TrackedFree(block);
    return 0;
  }
  // The filter packs are expanded and released together with the base pack; expanded is set only
  // when both are ready.
  if (!Graphics_D3D11_ExpandFilterPacks()) {
    TrackedFree(block);
    return 0;
  }
  if (Graphics_D3D11_ReadSizeTable(block, size, kD3D11BaseShaderEntries, set.codes) != 0) {
    Graphics_D3D11_ReleaseFilterPacks();
    TrackedFree(block);
    return 0;
  }
  set.block = block;
  set.expanded = 1;
  return 1;
}

int Graphics_D3D11_ReleaseBaseShaderPacks() {
  Graphics_D3D11_ReleaseFilterPacks();
  D3D11BaseShaderSet& set = D3D11BaseShaders;
  if (set.block != nullptr) TrackedFree(set.block);
  set.block = nullptr;
  // The codes point into the block just freed, so they are cleared with it.
  memset(set.codes, 0, sizeof set.codes);
  set.expanded = 0;
  return 1;
}

int Graphics_D3D11_CreateBaseShaders() {
  // Drops the objects of an earlier call, whose slots would otherwise be overwritten without a
  // release.
  Graphics_D3D11_ReleaseShaders();
  // The first call into the device's context waits until the device has really started.
  LogAddLineUtf16(u"シェーダーコード関係の初期化.... ");
  GraphicsState.shadersAvailable = 1;
  if (!Graphics_D3D11_ExpandBaseShaderPacks()) {
    LogAddLineUtf16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
    GraphicsState.shadersAvailable = 0;
    return -1;
  }
  D3D11BaseShaderSet& set = D3D11BaseShaders;
  const int t = kD3D11TransferVertexEntry;
  // The mask shaders: the plain combine and its reversal, then four by mask-graph channel and the
  // same four reversed; the reversed ones report under a message of their own.
  const int m = kD3D11MaskEntry;
  static constexpr const char16_t* kMaskMessage = u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n";
  static constexpr const char16_t* kReverseMaskMessage =
      u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n";
  // The chain stops at the first group that fails, so just one message is logged. The entries run
  // without a gap: 7 vertex, 14 untextured, 224 textured and 10 mask shaders put the first
  // transfer entry at 255, and its three shaders fill the pack up to 258.
  const bool ok =
      CreateGroup({0, kD3D11BaseVertexShaders,
                   u"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
                  set.vertex, D3D11Api_Device_CreateVertexShader) == 0 &&
      CreateGroup({kD3D11NoTexEntry, kD3D11NoTexPixelShaders,
                   u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d の作成に失敗しました\n"},
                  set.noTex, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({kD3D11TexEntry, kD3D11TexPixelShaders,
                   u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d の作成に失敗しました\n"},
                  set.tex, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({m, 1, kMaskMessage}, set.mask, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({m + 1, 1, kReverseMaskMessage}, set.mask + 1, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({m + 2, 4, kMaskMessage}, set.mask + 2, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({m + 6, 4, kReverseMaskMessage}, set.mask + 6, D3D11Api_Device_CreatePixelShader) == 0 &&
      CreateGroup({t, 1, u"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
                  &set.transferVertex, D3D11Api_Device_CreateVertexShader) == 0 &&
      CreateGroup({t + 1, 1, u"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
                  &set.transferVertex8, D3D11Api_Device_CreateVertexShader) == 0 &&
      CreateGroup({t + 2, 1, u"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
                  &set.transferPixel, D3D11Api_Device_CreatePixelShader) == 0;
  // The objects made before the failure stay in the set until the next release.
  if (!ok) {
    GraphicsState.shadersAvailable = 0;
    ShadersAvailable = 0;
    return -1;
  }
  // The filters run as shader passes once their shaders are at hand.
  ShadersAvailable = Graphics_D3D11_FilterArchivePresent() ? 1 : 0;
  LogAddLineUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_ReleaseShaders() {
  // Without a device nothing is released and the slots keep their pointers.
  if (D3D11Api.device == nullptr) return -1;
  // Through the cache, so that it names no shader released here.
  Graphics_D3D11_StateCache_SetVertexShader(nullptr, 0);
  Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0);
  Graphics_D3D11_ReleaseNormal3DShaders();
  Graphics_D3D11_ReleaseModelShaders();
  // The unpacked codes stay, since only the objects made from them belong to the device.
  D3D11BaseShaderSet& set = D3D11BaseShaders;
  ReleaseGroup(set.vertex, kD3D11BaseVertexShaders, D3D11Api_VertexShader_Release);
  ReleaseGroup(set.noTex, kD3D11NoTexPixelShaders, D3D11Api_PixelShader_Release);
  ReleaseGroup(set.tex, kD3D11TexPixelShaders, D3D11Api_PixelShader_Release);
  ReleaseGroup(set.mask, kD3D11MaskPixelShaders, D3D11Api_PixelShader_Release);
  D3D11Api_ReleaseAndClear(set.transferVertex, D3D11Api_VertexShader_Release);
  D3D11Api_ReleaseAndClear(set.transferVertex8, D3D11Api_VertexShader_Release);
  D3D11Api_ReleaseAndClear(set.transferPixel, D3D11Api_PixelShader_Release);
  return 0;
}

// The device always runs at feature level 11_0 or 11_1, whose shader model is 5.0.
int Graphics_D3D11_QueryShaderModel() { return 500; }

// Alpha test 1 with comparison 7 gives 1; with comparison 5, or with the test off, it gives 0.
int Graphics_D3D11_AlphaTestNeedsFunc(int alphaTest, int comparison) { return alphaTest != 0 && comparison != 5 ? 1 : 0; }

// ---- input layouts -------------------------------------------------------------------------------

namespace {

// Builds a vertex of a two-float position followed by the given number of two-float texture
// coordinates. Coordinate i starts at byte 8 + 8 x i, so with eight of them the last starts at 64
// and the vertex takes 72 bytes. The element array has room for eight at most.
int CreateTransferLayout(int coordinates, const D3D11ShaderCode& code, ID3D11InputLayout** out) {
  static const char* const kTexcoord = "TEXCOORD";
  D3D11_INPUT_ELEMENT_DESC elements[9] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  for (int i = 0; i < coordinates; ++i) {
    elements[i + 1] = {kTexcoord, static_cast<UINT>(i), DXGI_FORMAT_R32G32_FLOAT, 0, static_cast<UINT>(8 + 8 * i),
                       D3D11_INPUT_PER_VERTEX_DATA, 0};
  }
  if (code.code == nullptr) return -1;
  return D3D11Api_Device_CreateInputLayout(elements, coordinates + 1, code.code, code.size, out) == S_OK ? 0 : -1;
}

}  // namespace

int Graphics_D3D11_InputLayout_CreateBase() {
  Graphics_D3D11_InputLayout_ReleaseBase();
  LogAddLineUtf16(u"各種 ID3D11InputLayout の作成.... ");
  for (int kind = 0; kind < kD3D11BaseVertexShaders; ++kind) {
    // The vertex shaders come first in the pack, so the vertex kind is also the entry's index.
    // Direct3D checks a layout against the shader's input signature, which is why the code is
    // needed here and not the shader object.
    const D3D11ShaderCode& code = D3D11BaseShaders.codes[kind];
    if (code.code == nullptr ||
        D3D11Api_Device_CreateInputLayout(VertexKindTable[kind].elements, Graphics_D3D11_VertexKindElementCount(kind),
                                          code.code, code.size, &D3D11BaseInputLayouts[kind]) != S_OK) {
      LogAddLineUtf16(u"標準描画用の ID3D11InputLayout の作成に失敗\n");
      // Layouts made so far are kept and go with the next release.
      return -1;
    }
  }
  if (CreateTransferLayout(2, D3D11BaseShaders.codes[kD3D11TransferVertexEntry], &D3D11TransferInputLayout) != 0) {
    LogAddLineUtf16(u"単純転送用の ID3D11InputLayout の作成に失敗\n");
    return -1;
  }
  // The eight-coordinate vertex shader directly follows the plain transfer one in the pack.
  if (CreateTransferLayout(8, D3D11BaseShaders.codes[kD3D11TransferVertexEntry + 1], &D3D11Transfer8InputLayout) !=
      0) {
    LogAddLineUtf16(u"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗\n");
    return -1;
  }
  LogAddLineUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_InputLayout_ReleaseBase() {
  // As with the shaders, the pointers are left alone when there is no device.
  if (D3D11Api.device == nullptr) return -1;
  for (ID3D11InputLayout*& layout : D3D11BaseInputLayouts) {
    D3D11Api_ReleaseAndClear(layout, D3D11Api_InputLayout_Release);
  }
  D3D11Api_ReleaseAndClear(D3D11TransferInputLayout, D3D11Api_InputLayout_Release);
  D3D11Api_ReleaseAndClear(D3D11Transfer8InputLayout, D3D11Api_InputLayout_Release);
  return 0;
}

}  // namespace VaDed
