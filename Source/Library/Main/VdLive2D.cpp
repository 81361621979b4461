// The Live2D module's start and end, the Cubism core's loading and check, the shader pack and the
// framework's id table.
#include "VdLive2D.h"

#include "VdArchiveDecoder.h"
#include "VdBase.h"
#include "VdCubism.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

Live2DModuleState Live2DModule;
Live2DCoreLibrary Live2DCore;

// The order matters: row i names the function whose address goes to Live2DCore.entryPoints[i]. The
// lookup uses the name alone; the byte count and the tabs serve the error line.
const Live2DEntryPointInfo Live2DEntryPoints[kLive2DEntryPointCount] = {
    {"csmGetVersion", 0, 5},
    {"csmGetLatestMocVersion", 0, 3},
    {"csmGetMocVersion", 8, 4},
    {"csmGetLogFunction", 0, 4},
    {"csmSetLogFunction", 4, 4},
    {"csmReviveMocInPlace", 8, 4},
    {"csmGetSizeofModel", 4, 4},
    {"csmInitializeModelInPlace", 12, 2},
    {"csmUpdateModel", 4, 5},
    {"csmReadCanvasInfo", 16, 4},
    {"csmGetParameterCount", 4, 3},
    {"csmGetParameterIds", 4, 4},
    {"csmGetParameterMinimumValues", 4, 1},
    {"csmGetParameterMaximumValues", 4, 1},
    {"csmGetParameterDefaultValues", 4, 1},
    {"csmGetParameterValues", 4, 3},
    {"csmGetPartCount", 4, 5},
    {"csmGetPartIds", 4, 5},
    {"csmGetPartOpacities", 4, 4},
    {"csmGetPartParentPartIndices", 4, 2},
    {"csmGetDrawableCount", 4, 4},
    {"csmGetDrawableIds", 4, 4},
    {"csmGetDrawableConstantFlags", 4, 2},
    {"csmGetDrawableDynamicFlags", 4, 2},
    {"csmGetDrawableTextureIndices", 4, 1},
    {"csmGetDrawableDrawOrders", 4, 2},
    {"csmGetDrawableRenderOrders", 4, 2},
    {"csmGetDrawableOpacities", 4, 3},
    {"csmGetDrawableMaskCounts", 4, 2},
    {"csmGetDrawableMasks", 4, 4},
    {"csmGetDrawableVertexCounts", 4, 2},
    {"csmGetDrawableVertexPositions", 4, 1},
    {"csmGetDrawableVertexUvs", 4, 3},
    {"csmGetDrawableIndexCounts", 4, 2},
    {"csmGetDrawableIndices", 4, 3},
    {"csmResetDrawableDynamicFlags", 4, 1},
};

namespace {

// "Error : Live2D API _<name>@<n><tabs>を取得できませんでした\n", as one log line.
void LogMissingEntryPoint(const Live2DEntryPointInfo& info) {
  // Nothing checks the bounds while the line is built. The table's names stay under 30 characters
  // and its tabs at 5 or fewer, so the line keeps well below 128 units; longer entries would need
  // a new count.
  char16_t line[128];
  int at = 0;
  auto put = [&](const char16_t* text) {
    while (*text) line[at++] = *text++;
  };
  put(u"Error : Live2D API _");
  for (const char* c = info.name; *c; ++c) line[at++] = static_cast<char16_t>(*c);
  line[at++] = u'@';
  char16_t digits[8];
  int count = 0;
  int n = info.argumentBytes;
  // The digits come out last first and are then copied backwards: 12 is stored as 2, 1 and written
  // as 12. The do loop gives a count of 0 its one digit.
  do {
    digits[count++] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) line[at++] = digits[--count];
  for (int i = 0; i < info.tabs; ++i) line[at++] = u'\t';
  put(u"を取得できませんでした\n");
  line[at] = 0;
  LogAddLineUtf16(line);
}

}  // namespace

int LoadLive2DCore() {
  if (Live2DCore.module) return 0;
  Live2DCore.module = Live2D_LoadCoreLibrary();
  if (!Live2DCore.module) return -1;
  LogAddLineUtf16(u"Live2DCubismCore.dll の読み込みに成功しました\n");
  // All addresses are looked up before any is checked, and the first missing one is logged and
  // ends the load. The module stays loaded then; InitLive2DModule releases it through
  // TermLive2DModule.
  for (int i = 0; i < kLive2DEntryPointCount; ++i)
    Live2DCore.entryPoints[i] = Live2D_FindEntryPoint(Live2DCore.module, Live2DEntryPoints[i].name);
  for (int i = 0; i < kLive2DEntryPointCount; ++i) {
    if (!Live2DCore.entryPoints[i]) {
      LogMissingEntryPoint(Live2DEntryPoints[i]);
      return -1;
    }
  }
  return 0;
}

int UnloadLive2DCore() {
  if (Live2DCore.module) {
    Live2D_FreeCoreLibrary(Live2DCore.module);
    Live2DCore.module = nullptr;
  }
  // The addresses point into the library just released, so none may be kept.
  for (void*& entry : Live2DCore.entryPoints) entry = nullptr;
  return 0;
}

int LoadLive2DShaderPack(int* decoded, char* text) {
  // The base64 text is overwritten by its decoded bytes, so this must happen once per pack. The
  // flag outlives TermLive2DModule, and a later start goes straight to the LZ block.
  if (decoded && *decoded == 0) {
    *decoded = 1;
    DecodeBase64WithSize(text, text);
  }
  // The call without a destination yields the unpacked size, which sets the size of the buffer.
  const int64_t size = DecodeLzBlock(text, nullptr);
  if (size < 0) return -1;
  Live2DModule.shaderPackBuffer = TrackedAlloc(static_cast<size_t>(size), kLive2DSource, __LINE__);
  if (!Live2DModule.shaderPackBuffer) return -1;
  // The block must unpack to exactly the size reported before; a different result counts as a
  // failure and the archive is not opened.
  if (DecodeLzBlock(text, Live2DModule.shaderPackBuffer, DecodeUnbounded, static_cast<uint64_t>(size)) == size) {
    ClearArchiveRecord(&Live2DModule.shaderArchive);
    if (OpenArchiveInMemory(&Live2DModule.shaderArchive, Live2DModule.shaderPackBuffer, static_cast<uint64_t>(size),
                            0, 0, nullptr, nullptr) == 0)
      return 0;
  }
  TrackedFree(Live2DModule.shaderPackBuffer);
  // TermLive2DModule frees this pointer too, so it is cleared to prevent a second free.
  Live2DModule.shaderPackBuffer = nullptr;
  return -1;
}

int InitLive2DPlatform() {
  if (LoadLive2DCore() < 0) return -1;
  // Each back end has its own pack and its own decoded flag. Any other back end makes the start
  // fail, although the core library is already loaded by then.
  switch (GraphicsBackendKind) {
    case kBackendD3D9:
      return LoadLive2DShaderPack(&Live2DModule.packDecodedD3D9, Live2DShaderPackD3D9) == 0 ? 0 : -1;
    case kBackendD3D11:
      return LoadLive2DShaderPack(&Live2DModule.packDecodedD3D11, Live2DShaderPackD3D11) == 0 ? 0 : -1;
    default:
      return -1;
  }
}

int ShutdownLive2DPlatform() { return UnloadLive2DCore(); }

FrameworkIdTable* CreateFrameworkIdTable() {
  auto* table = static_cast<FrameworkIdTable*>(TrackedAlloc(sizeof(FrameworkIdTable), kFrameworkSource, __LINE__));
  if (!table) return nullptr;
  InitializeLock(&table->lock);
  FillBytes(table->ids, 0, sizeof(table->ids));
  table->count = 0;
  return table;
}

void DeleteFrameworkIdTable(FrameworkIdTable* table) {
  // TermLive2DModule passes null here when the table was not created or is already gone.
  if (!table) return;
  DeleteLock(&table->lock);
  // Only the first count ids are deleted, so whoever adds an id must fill the slots without gaps
  // and raise count with them.
  for (int i = 0; i < table->count; ++i) FrameworkDelete(table->ids[i]);
  table->count = 0;
  TrackedFree(table);
}

void DeleteFrameworkModel(Live2DFrameworkModel* model) { FrameworkDelete(model); }

int InitLive2DModelEntry(HandleEntryHeader* header) {
  // The cast relies on the header being the first member of Live2DModelEntry.
  auto* entry = reinterpret_cast<Live2DModelEntry*>(header);
  entry->firstValue = 0;
  entry->secondValue = 0;
  entry->firstScale = 1.0f;
  entry->secondScale = 1.0f;
  entry->thirdValue = 0;
  entry->fourthValue = -1;
  entry->model = nullptr;
  return 0;
}

int ReleaseLive2DModelEntry(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<Live2DModelEntry*>(header);
  DeleteFrameworkModel(entry->model);
  entry->model = nullptr;
  return 0;
}

int DeleteAllLive2DModelHandles() { return DeleteHandlesOfType(HandleType_Live2DModel, nullptr); }

int InitLive2DModule() {
  if (Live2DModule.started == 1) return 0;
  // The type is registered with the entry's size and its set-up and release functions.
  RegisterHandleType(HandleType_Live2DModel, sizeof(Live2DModelEntry), 0x8000, InitLive2DModelEntry,
                     ReleaseLive2DModelEntry, nullptr, L"Live2DModel");
  SetupJsonStatics();
  Live2DModule.idTable = CreateFrameworkIdTable();
  if (InitLive2DPlatform() < 0) {
    // The failed start is undone by the full shutdown, which does not look at started and so also
    // clears up a half-made state.
    TermLive2DModule();
    return -1;
  }
  Live2DModule.started = 1;
  return 0;
}

int TermLive2DModule() {
  // The models go first, while their handle type is still registered and the core library and id
  // table still exist.
  DeleteHandlesOfType(HandleType_Live2DModel, nullptr);
  UnregisterHandleType(HandleType_Live2DModel);
  ShutdownLive2DPlatform();
  ReleaseJsonStatics();
  DeleteFrameworkIdTable(Live2DModule.idTable);
  Live2DModule.idTable = nullptr;
  ReleaseRendererStatics();
  // The archive was opened on shaderPackBuffer, so it is closed before that memory is freed.
  CloseArchiveRecord(&Live2DModule.shaderArchive);
  TrackedFree(Live2DModule.shaderPackBuffer);
  Live2DModule.shaderPackBuffer = nullptr;
  Live2DModule.started = 0;
  return 0;
}

}  // namespace VaDed
