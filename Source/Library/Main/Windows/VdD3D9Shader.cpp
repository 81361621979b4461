// Shaders of the Direct3D 9 back end. Programmable shaders are used when the device has vertex and
// pixel shader 2.0; the base objects come from the embedded base archive, read by file name. A
// name the archive lacks is skipped: no draw of this back end selects it.
#include "VdD3D9Shader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VdArchiveDecoder.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ModelShader.h"
#include "VdD3D9Settings.h"
#include "VdD3D9ShaderConstant.h"
#include "VdGraphicsLightCombination.h"
#include "VdD3D9State.h"
#include "VdGraphFilter.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdShader.h"

namespace VaDed {

// Turns three embedded text packs into shader code and manages the device shaders made from it.
// Graphics_D3D9_CreateBaseShaders releases the old objects, has Graphics_D3D9_ExpandShaderPacks
// unpack the packs if they are not ready, and creates each shader from code found by name; one
// failed creation clears both flags that announce shaders. That code lies inside the blocks of
// D3D9ShaderPacks, so it is gone after Graphics_D3D9_ReleaseShaderPacks. Shaders behind handles
// take a separate path through Graphics_D3D9_CreateShader, where the handle's entry keeps its own
// copy of the code.
extern char D3D9BaseShaderPackText[];
extern char D3D9RgbaMixShaderPackText[];
extern char D3D9FilterShaderPackText[];

D3D9ShaderPackSet D3D9ShaderPacks;
D3D9BaseShaderSet D3D9BaseShaders;

namespace {

constexpr const char* kD3D9ShaderSource = "VdGraphicsD3D9";
constexpr int kArchiveCodePage = 932;

// Decodes a pack's text in place once, then unpacks it into a new block.
void* Unpack(char* text, int* decoded, int64_t* size) {
  // The flag stays set when the packs are released, because the array then holds binary, and
  // decoding that as Base64 a second time would ruin it.
  if (!*decoded) {
    *decoded = 1;
    DecodeBase64WithSize(text, text);
  }
  *size = DecodeLzBlock(text, nullptr);
  if (*size <= 0) return nullptr;
  void* block = TrackedAlloc(static_cast<size_t>(*size), kD3D9ShaderSource, __LINE__);
  if (!block) return nullptr;
  if (DecodeLzBlock(text, block, DecodeUnbounded, static_cast<uint64_t>(*size)) != *size) {
    TrackedFree(block);
    return nullptr;
  }
  return block;
}

void FreeBlocks() {
  for (void*& block : D3D9ShaderPacks.blocks) {
    if (block) TrackedFree(block);
    block = nullptr;
  }
}

const DWORD* Code(const char* name) {
  uint32_t size = 0;
  return static_cast<const DWORD*>(Graphics_D3D9_FindBaseShaderCode(name, &size));
}

// The cast keeps a top byte of 0x80 or more out of the sign bit of int. Bytes FE FF 20 00 give
// 0x0020FFFE.
uint32_t Le32Shader(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

int Graphics_D3D9_ExpandShaderPacks() {
  D3D9ShaderPackSet& p = D3D9ShaderPacks;
  if (p.ready) return 1;
  // The standard 3-D shader tables are numbered by light combination.
  Graphics_LightCombinationTables();
  char* texts[3] = {D3D9BaseShaderPackText, D3D9RgbaMixShaderPackText, D3D9FilterShaderPackText};
  int64_t sizes[3] = {};
  for (int i = 0; i < 3; ++i) {
    p.blocks[i] = Unpack(texts[i], &p.decoded[i], &sizes[i]);
    if (!p.blocks[i]) {
      FreeBlocks();
      return 0;
    }
  }
  // The RGBA-mix pack: 512 sizes, then the codes in that order.
  const auto* mix = static_cast<const uint8_t*>(p.blocks[1]);
  int64_t offset = 2 * kD3D9RgbaMixEntries;
  bool fits = sizes[1] >= offset;
  for (int i = 0; fits && i < kD3D9RgbaMixEntries; ++i) {
    const uint16_t n = static_cast<uint16_t>(mix[2 * i] | mix[2 * i + 1] << 8);
    // A size that runs past the pack stops the loop and fails the whole unpacking. With sizes 300,
    // 0 and 200 the first code starts at byte 1024, the second entry is null and the third starts
    // at 1324.
    fits = offset + n <= sizes[1];
    p.mixSize[i] = n;
    p.mixCode[i] = n && fits ? mix + offset : nullptr;
    offset += n;
  }
  ClearArchiveRecord(&p.baseArchive);
  ClearArchiveRecord(&p.filterArchive);
  if (!fits || OpenArchiveInMemory(&p.baseArchive, p.blocks[0], static_cast<uint64_t>(sizes[0]), 0, 1, nullptr,
                                   nullptr) != 0) {
    FreeBlocks();
    return 0;
  }
  if (OpenArchiveInMemory(&p.filterArchive, p.blocks[2], static_cast<uint64_t>(sizes[2]), 0, 1, nullptr, nullptr) !=
      0) {
    // The base archive is already open on block 0, so it is closed before the blocks are freed.
    CloseArchiveRecord(&p.baseArchive);
    FreeBlocks();
    return 0;
  }
  p.ready = 1;
  return 1;
}

int Graphics_D3D9_ReleaseShaderPacks() {
  D3D9ShaderPackSet& p = D3D9ShaderPacks;
  if (!p.ready) return 1;
  CloseArchiveRecord(&p.baseArchive);
  CloseArchiveRecord(&p.filterArchive);
  FreeBlocks();
  ShadersAvailable = 0;
  // The RGBA-mix codes point into a block just freed, so the table is emptied with it.
  std::memset(p.mixCode, 0, sizeof p.mixCode);
  std::memset(p.mixSize, 0, sizeof p.mixSize);
  p.ready = 0;
  return 1;
}

// The answer points into block 0, and the caller must not free it. Null means that the packs are
// not ready, the name is missing or its file is empty.
const void* Graphics_D3D9_FindBaseShaderCode(const char* name, uint32_t* size) {
  D3D9ShaderPackSet& p = D3D9ShaderPacks;
  if (!p.ready) return nullptr;
  uint32_t position = 0;
  if (GetArchiveFileInfo(&p.baseArchive, kArchiveCodePage, name, &position, size) != 0 || *size == 0) return nullptr;
  return static_cast<const uint8_t*>(p.blocks[0]) + position;
}

// Answers 1 even when shaders end up off; the outcome is in the two flags. The local use falls at
// the first failure and every later loop tests it, so nothing more is created.
int Graphics_D3D9_CreateBaseShaders() {
  Graphics_D3D9_ReleaseShaders();
  GraphicsState.shadersAvailable = 0;
  D3D9BaseShaderSet& s = D3D9BaseShaders;
  bool use = D3D9Backend.vertexShader20 && D3D9Backend.pixelShader20 && D3D9Api.device;
  if (use) {
    GraphicsState.shadersAvailable = 1;
    if (!Graphics_D3D9_ExpandShaderPacks()) {
      LogAddLineUtf16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
      use = false;
    }
  }
  if (use) {
    if (const DWORD* code = Code("Base2DVertexShader.vso")) {
      if (D3D9Api_Device_CreateVertexShader(code, &s.vertex2D) != D3D_OK) {
        s.vertex2D = nullptr;
        LogAddLineUtf16(u"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n");
        use = false;
      }
    }
  }
  // Still empty if an earlier step failed, which has logged its own message; the test after the
  // loops uses that to hold back a second one.
  char name[96] = "";
  auto createPixel = [&](IDirect3DPixelShader9*& slot) {
    const DWORD* code = Code(name);
    if (!code) return true;
    if (D3D9Api_Device_CreatePixelShader(code, &slot) == D3D_OK) return true;
    slot = nullptr;
    return false;
  };
  for (int t = 0; use && t < kD3D9ShaderVariants; ++t)
    for (int a = 0; use && a < 2; ++a) {
      std::snprintf(name, sizeof name, "ps_nonetex_type%d_ach%d.pso", t, a);
      use = createPixel(s.noneTex[a + 2 * t]);
    }
  for (int b = 0; use && b < 4; ++b)
    for (int t = 0; use && t < kD3D9ShaderVariants; ++t)
      for (int c = 0; use && c < 2; ++c)
        for (int l = 0; use && l < 2; ++l)
          for (int a = 0; use && a < 2; ++a) {
            std::snprintf(name, sizeof name, "ps_blend%d_type%d_igcolor%d_igtalpha%d_ach%d.pso", b, t, c, l, a);
            // The index nests the name's parts with ach innermost: blend 1, type 2, igcolor 1,
            // igtalpha 0, ach 1 is slot 77. Graphics_D3D9_Select2DPixelShader rebuilds it for
            // blend 0 and ach 0, so both must change together.
            use = createPixel(s.blend[a + 2 * (l + 2 * (c + 2 * (t + 7 * b)))]);
          }
  if (!use && name[0]) LogAddLineUtf16(u"基本シェーダーオブジェクトの作成に失敗しました\n");
  if (use) {
    static const char kChannels[] = "argb";
    std::snprintf(name, sizeof name, "ps_mask_blend.pso");
    use = createPixel(s.mask);
    for (int ch = 0; use && ch < 4; ++ch) {
      std::snprintf(name, sizeof name, "ps_mask_blend_use_grhandle_ch%c.pso", kChannels[ch]);
      use = createPixel(s.maskChannel[ch]);
      std::snprintf(name, sizeof name, "ps_mask_blend_use_grhandle_ch%c_reverse.pso", kChannels[ch]);
      // Without the leading use, a success here would hide a failure of the plain variant just
      // above.
      use = use && createPixel(s.maskChannelReverse[ch]);
    }
    LogAddLineUtf16(use ? u"プログラマブルシェーダーを使用します\n" : u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
  }
  if (!use) {
    GraphicsState.shadersAvailable = 0;
    LogAddLineUtf16(u"プログラマブルシェーダーを使用しません\n");
  }
  // The filters run as shader passes whenever the device runs shaders: a filter whose shader the
  // archive lacks logs it and draws nothing, the others keep their passes.
  ShadersAvailable = use ? 1 : 0;
  D3D9ShaderConstantManager* m = &Graphics_D3D9_ShaderConstantManager;
  const float vertexBase[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelBase[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  Graphics_D3D9_ShaderConstant_Set(m, 0, 0, 0, vertexBase, 1, 1);
  Graphics_D3D9_ShaderConstant_Set(m, 3, 0, 0, pixelBase, 1, 1);
  return 1;
}

// Shaders are unbound and forgotten by the cache before their release, so that the cache keeps no
// pointer to a dead object. Without a device only the releases run. The unpacked packs stay for
// the next creation.
int Graphics_D3D9_ReleaseShaders() {
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  if (D3D9Api.device) {
    Graphics_D3D9_StateCache_ClearVertexShader(0);
    if (C.pixelShader || Graphics_D3D9_DrawState.force) D3D9Api_Device_SetPixelShader(nullptr);
    C.pixelShader = nullptr;
    C.pixelShaderByLibrary = 0;
    Graphics_D3D9_DrawState.changed = 1;
  }
  Graphics_D3D9_ReleaseModelShaders();
  D3D9BaseShaderSet& s = D3D9BaseShaders;
  ReleaseGraphicsObject(s.vertex2D);
  for (auto& shader : s.noneTex) ReleaseGraphicsObject(shader);
  for (auto& shader : s.blend) ReleaseGraphicsObject(shader);
  ReleaseGraphicsObject(s.mask);
  for (auto& shader : s.maskChannel) ReleaseGraphicsObject(shader);
  for (auto& shader : s.maskChannelReverse) ReleaseGraphicsObject(shader);
  return 0;
}

// Variant 3 with colour ignored and texture alpha kept gives slot 28. The answer can also be null
// for a variant in range whose code the archive lacks.
IDirect3DPixelShader9* Graphics_D3D9_Select2DPixelShader(int textured, int variant, int ignoreColor,
                                                         int ignoreTextureAlpha) {
  if (variant < 0 || variant >= kD3D9ShaderVariants) return nullptr;
  const D3D9BaseShaderSet& s = D3D9BaseShaders;
  if (!textured) return s.noneTex[2 * variant];
  const int c = ignoreColor ? 1 : 0, l = ignoreTextureAlpha ? 1 : 0;
  return s.blend[2 * (l + 2 * (c + 2 * variant))];
}

int Graphics_D3D9_QueryShaderModel() {
  // The adapter answers from the Direct3D object alone: no device is needed.
  if (!D3D9Api.direct3d || !GraphicsState.shadersAvailable) return 0;
  D3DCAPS9 caps{};
  const UINT adapter = GraphicsState.displayChosen ? static_cast<UINT>(GraphicsState.useDisplayIndex) : 0;
  if (D3D9Api_Direct3D_GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps) != D3D_OK) return 0;
  // The low word holds the major and minor version, 0x0300 for 3.0. A device with vertex shader
  // 3.0 but pixel shader 2.0 answers 200.
  const DWORD vs = caps.VertexShaderVersion & 0xFFFF, ps = caps.PixelShaderVersion & 0xFFFF;
  if (vs < 0x200 && ps < 0x200) return 0;
  if (vs >= 0x300 && ps >= 0x300) return 300;
  return 200;
}

// The count and pointer are filled only after every check has passed; otherwise they stay 0 and
// null. The pointer leads into code and lives only as long as that block.
void Graphics_D3D9_ReadConstantTable(const void* code, int size, int* count, const void** descriptions) {
  *count = 0;
  *descriptions = nullptr;
  const auto* bytes = static_cast<const uint8_t*>(code);
  // version, comment token, "CTAB", then the 28-byte table header; the count is its fourth value
  if (!bytes || size < 40) return;
  const uint32_t comment = Le32Shader(bytes + 4);
  if ((comment & 0xFFFF) != 0xFFFE) return;
  // Bits 16 to 30 of the token give the comment's length in DWORDs: 0x0020FFFE means 32, so the
  // comment ends at byte 8 + 128 = 136.
  const int64_t commentEnd = 8 + static_cast<int64_t>((comment >> 16) & 0x7FFF) * 4;
  if (commentEnd > size || commentEnd < 40 || std::memcmp(bytes + 8, "CTAB", 4) != 0) return;
  const uint32_t n = Le32Shader(bytes + 24);
  // Each description takes 20 bytes from byte 40 on, so a comment ending at 136 has room for 4; a
  // larger count is refused, as it would lead readers past the comment.
  if (n > static_cast<uint32_t>((commentEnd - 40) / 20)) return;
  *count = static_cast<int>(n);
  *descriptions = bytes + 40;
}

D3D9ShaderRecord* Graphics_D3D9_ShaderRecordOf(ShaderEntry* entry) {
  // The handle entry keeps room for the back end's part after the front end's fields.
  return reinterpret_cast<D3D9ShaderRecord*>(reinterpret_cast<uint8_t*>(entry) + sizeof(ShaderEntry));
}

// With freeCode set the caller's block is freed on every way out, failures included, so the caller
// must not touch it again.
int Graphics_D3D9_CreateShader(int handle, int kind, const void* code, int size, int freeCode, int async) {
  auto finish = [&](int result) {
    if (freeCode && code) TrackedFree(const_cast<void*>(code));
    return result;
  };
  ShaderEntry* entry = Gfx_FindShaderEntry(handle, async);
  if (!entry || !code || size <= 0 || !D3D9Api.device) return finish(-1);
  void* object = nullptr;
  HRESULT result = E_FAIL;
  const auto* tokens = static_cast<const DWORD*>(code);
  if (kind == 0) {
    // The lambda writes object through a reference, which holds because the call waits for the
    // main thread's result.
    result = D3D9Api_RunOnMainThread(async, [&] {
      return static_cast<int>(D3D9Api_Device_CreateVertexShader(tokens, reinterpret_cast<IDirect3DVertexShader9**>(&object)));
    });
    if (result != D3D_OK) LogAddLineUtf16(u"頂点シェーダーの作成に失敗しました\n");
  } else if (kind == 1) {
    result = D3D9Api_RunOnMainThread(async, [&] {
      return static_cast<int>(D3D9Api_Device_CreatePixelShader(tokens, reinterpret_cast<IDirect3DPixelShader9**>(&object)));
    });
    if (result != D3D_OK) LogAddLineUtf16(u"ピクセルシェーダーの作成に失敗しました\n");
  } else {
    LogAddLineUtf16(u"対応していないタイプのシェーダーを作成しようとしました\n");
  }
  if (result != D3D_OK) return finish(-1);
  // The handle keeps its own copy of the code to make the object again after a restore; without
  // it the handle would not survive one.
  void* copy = TrackedAllocZeroed(static_cast<size_t>(size), "VdGraphicsD3D9", __LINE__);
  if (!copy) {
    LogAddLineUtf16(u"メモリの確保に失敗しました");
    GraphicsApi_ReleaseObject(static_cast<IUnknown*>(object));
    return finish(-1);
  }
  std::memcpy(copy, code, static_cast<size_t>(size));
  // A restore makes the object again from the entry's own copy, which the new one replaces.
  if (entry->code) TrackedFree(entry->code);
  entry->kind = kind;
  entry->code = copy;
  entry->codeSize = size;
  entry->deviceShader = object;
  // The descriptions are read from the entry's own copy of the code, which lives as long as it.
  D3D9ShaderRecord* record = Graphics_D3D9_ShaderRecordOf(entry);
  Graphics_D3D9_ReadConstantTable(entry->code, size, &record->constantCount, &record->constants);
  return finish(0);
}

// The copy in entry->code stays, so the object can be made again from it. The constant count and
// pointer are cleared along with the object, and a null entry is accepted.
int Graphics_D3D9_ReleaseShader(ShaderEntry* entry) {
  if (!entry) return 0;
  if (entry->deviceShader) GraphicsApi_ReleaseObject(static_cast<IUnknown*>(entry->deviceShader));
  entry->deviceShader = nullptr;
  *Graphics_D3D9_ShaderRecordOf(entry) = {};
  return 0;
}

}  // namespace VaDed
