// The embedded filter shaders of Direct3D 11: the named filter shaders, held in a name table that
// is looked up by file name, and the 512 prebuilt RGBA-mix entries behind a size table. Both are
// made on the build host from the templates in tools/shader-pack.
#include <cstring>

#include "VdD3D11Shader.h"
#include "VdGraphFilterD3D11.h"
#include "VdMemory.h"

namespace VaDed {

extern const char D3D11FilterShaderPackText[];
extern const char D3D11RgbaMixShaderPackText[];

namespace {

// The name table: entry count (32 bits), then per entry its name length (16 bits), the name and
// the code size (32 bits); then the codes back to back in table order.
struct FilterPacks {
  int expanded;
  void* archive;
  int64_t archiveSize;
  void* mix;
  D3D11ShaderCode mixCodes[kD3D11RgbaMixEntries];
};
FilterPacks Packs;

uint32_t ReadLittle(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Walks the name table; calls found(name, length, code, size) per entry until it answers true.
// False when the table runs past the block.
template <class Found>
bool WalkArchive(const uint8_t* block, int64_t size, Found found) {
  if (size < 4) return false;
  const uint32_t count = ReadLittle(block, 4);
  int64_t head = 4, codes = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (codes + 2 > size) return false;
    codes += 2 + ReadLittle(block + codes, 2) + 4;
  }
  if (codes > size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const int length = static_cast<int>(ReadLittle(block + head, 2));
    const char* name = reinterpret_cast<const char*>(block + head + 2);
    const uint32_t codeSize = ReadLittle(block + head + 2 + length, 4);
    if (codes + codeSize > size) return false;
    if (found(name, length, block + codes, static_cast<int>(codeSize))) return true;
    head += 2 + length + 4;
    codes += codeSize;
  }
  return true;
}

}  // namespace

int Graphics_D3D11_ExpandFilterPacks() {
  if (Packs.expanded) return 1;
  int64_t mixSize = 0;
  Packs.archive = Graphics_D3D11_UnpackShaderText(D3D11FilterShaderPackText, &Packs.archiveSize);
  Packs.mix = Graphics_D3D11_UnpackShaderText(D3D11RgbaMixShaderPackText, &mixSize);
  if (Packs.archive == nullptr || Packs.mix == nullptr ||
      !WalkArchive(static_cast<const uint8_t*>(Packs.archive), Packs.archiveSize,
                   [](const char*, int, const void*, int) { return false; }) ||
      Graphics_D3D11_ReadSizeTable(Packs.mix, mixSize, kD3D11RgbaMixEntries, Packs.mixCodes) != 0) {
    Graphics_D3D11_ReleaseFilterPacks();
    return 0;
  }
  Packs.expanded = 1;
  return 1;
}

int Graphics_D3D11_ReleaseFilterPacks() {
  if (Packs.archive != nullptr) TrackedFree(Packs.archive);
  if (Packs.mix != nullptr) TrackedFree(Packs.mix);
  Packs = FilterPacks{};
  ShadersAvailable = 0;
  return 1;
}

int Graphics_D3D11_FilterArchivePresent() { return Packs.expanded; }

const void* Graphics_D3D11_FindFilterShader(const char* name, int* size) {
  if (!Packs.expanded || name == nullptr) return nullptr;
  const void* code = nullptr;
  const int length = static_cast<int>(std::strlen(name));
  WalkArchive(static_cast<const uint8_t*>(Packs.archive), Packs.archiveSize,
              [&](const char* entry, int entryLength, const void* entryCode, int entrySize) {
                if (entryLength != length || std::memcmp(entry, name, static_cast<size_t>(length)) != 0) return false;
                code = entryCode;
                *size = entrySize;
                return true;
              });
  return code;
}

const void* Graphics_D3D11_RgbaMixPrebuilt(int index, int* size) {
  if (!Packs.expanded || index < 0 || index >= kD3D11RgbaMixEntries) return nullptr;
  *size = Packs.mixCodes[index].size;
  return Packs.mixCodes[index].code;
}

}  // namespace VaDed
