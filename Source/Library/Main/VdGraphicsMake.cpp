// Loading, reloading and making graphs: every entry point here only fills a request from the
// current defaults and passes it to the creation core (VdGraphicsCreate.cpp).
#include "VdGraphicsMake.h"

#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdChar.h"
#include "VdWideName.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

// Serves each request from a local copy of the defaults, in which an entry point overrides only
// the fields its caller chose. The char forms widen the name and go on through the W forms, and
// all file loads meet in LoadFileRequest. The local copy lives until the core has returned and
// then frees its handle array. Where the defaults cannot be filled the answer is -1 and the core
// is not called. Whether the load is asynchronous is read from the setting at the time of the
// call.
constexpr const char* kGraphicsMakeSource = "VdGraphicsMake";

// The load parameters of one request, filled from the defaults; the copy of the divided-graph
// handle array that the defaults may hand over is freed with it.
struct DefaultLoadParams {
  GraphLoadParams params{};
  int result;
  DefaultLoadParams() { result = Gfx_InitGraphLoadParams(&params); }
  ~DefaultLoadParams() { TrackedFree(params.create.divHandles); }
  // Two copies would hold the same divHandles pointer and free it twice, so copying is ruled out.
  DefaultLoadParams(const DefaultLoadParams&) = delete;
  DefaultLoadParams& operator=(const DefaultLoadParams&) = delete;
};

// The same ownership rule for the creation parameters: the destructor frees divHandles whether or
// not the filling succeeded, and callers must test `result` before they use `params`.
struct DefaultCreateParams {
  GraphCreateParams params{};
  int result;
  DefaultCreateParams() { result = Gfx_FillCreateParamsFromDefaults(&params); }
  ~DefaultCreateParams() { TrackedFree(params.divHandles); }
  DefaultCreateParams(const DefaultCreateParams&) = delete;
  DefaultCreateParams& operator=(const DefaultCreateParams&) = delete;
};

int LoadFileRequest(const wchar_t* fileName, int reload, int graph, int option1, int option2, int option3) {
  if (!fileName) return -1;
  DefaultLoadParams defaults;
  if (defaults.result < 0) return -1;
  GraphLoadRequest request{};
  // This copies the divHandles pointer, not the array. `defaults` stays its owner, so nothing here
  // may free it through the request.
  request.params = defaults.params;
  request.reload = reload;
  // A new load ignores the `graph` argument and asks with -1; only a reload names an existing
  // handle.
  request.graph = reload ? graph : -1;
  request.fileName = fileName;
  request.accepted = option1;
  request.mirror = option2;
  request.further = option3;
  // The core packs what an asynchronous load needs, so the defaults' copies may go afterwards.
  return Gfx_LoadGraphRequest(&request, GetLoadAsync());
}

}  // namespace

int Gfx_LoadGraphFileWithOptionsW(const wchar_t* fileName, int option1, int option2, int option3) {
  return LoadFileRequest(fileName, 0, -1, option1, option2, option3);
}

int Gfx_LoadGraphFileWithOptions(const char* fileName, int option1, int option2, int option3) {
  const WideFileName name(fileName, kGraphicsMakeSource);
  return Gfx_LoadGraphFileWithOptionsW(name.Get(), option1, option2, option3);
}

int Gfx_LoadGraphFile(const char* fileName, int flag) {
  return Gfx_LoadGraphFileWithOptions(fileName, flag == 0 ? 1 : 0, 0, 0);
}

int Gfx_LoadBlendGraph(const char* fileName) {
  const WideFileName name(fileName, kGraphicsMakeSource);
  // A name that gives no wide string leaves before the shared default is touched.
  if (!name.Get()) return -1;
  int& blendDefault = GraphicsState.defaults.blendImage;
  const int previous = blendDefault;
  // The defaults are read inside the load call, so the switch must be set before it. The earlier
  // value is put back whether the load succeeded or not, which keeps a blend setting the game had
  // made itself.
  blendDefault = 1;
  const int graph = Gfx_LoadGraphFileWithOptionsW(name.Get(), 1, 0, 0);
  blendDefault = previous;
  return graph;
}

int Gfx_ReloadGraphFileW(const wchar_t* fileName, int graph, int flag) {
  return LoadFileRequest(fileName, 1, graph, 0, flag, 0);
}

int Gfx_ReloadGraphFile(const char* fileName, int graph, int flag) {
  const WideFileName name(fileName, kGraphicsMakeSource);
  return Gfx_ReloadGraphFileW(name.Get(), graph, flag);
}

int Gfx_RecreateGraphFromMemory(const void* image, int size, int graph, const void* alphaImage, int alphaSize,
                                int textureFlag, int mirror) {
  DefaultLoadParams defaults;
  if (defaults.result < 0) return -1;
  return Gfx_CreateGraphFromMemoryParams(&defaults.params, 1, graph, image, size, alphaImage, alphaSize, textureFlag,
                                         mirror, GetLoadAsync());
}

int Gfx_MakeGraph(int width, int height, int flag) {
  DefaultCreateParams defaults;
  if (defaults.result < 0) return -1;
  return Gfx_MakeGraphAsync(&defaults.params, width, height, flag, 0, 0, GetLoadAsync(), nullptr);
}

int Gfx_MakeScreenGraph(int width, int height, int alphaFlag) {
  if (alphaFlag && !GraphicsState.hardware) return -1;
  DefaultCreateParams defaults;
  if (defaults.result < 0) return -1;
  // These fields are set after the defaults were copied, so they win over them, and only this
  // request sees them.
  defaults.params.drawable = 1;
  defaults.params.drawableAlpha = alphaFlag;
  defaults.params.alphaChannel = alphaFlag;
  return Gfx_MakeGraphAsync(&defaults.params, width, height, 0, 0, 0, GetLoadAsync(), nullptr);
}

int Gfx_FlushBatch() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  return 0;
}

}  // namespace VaDed
