// The Live2D module (source module "VaRavu2VUzovoz4"): the Live2DModel handle type (20), the
// framework's shared objects and id table, the loading of the outside Cubism core library with
// its 36 entry points, and the Live2D shader pack of the active Direct3D back end, opened as an
// archive held in memory. Nothing in the player makes a Live2D model.
#pragma once
#include "VdArchive_.h"
#include "VdHandle.h"
#include "VdThread.h"

namespace VaDed {

inline constexpr const char* kLive2DSource = "VaRavu2VUzovoz4";
inline constexpr int kLive2DEntryPointCount = 36;

class D_csmString;

struct FrameworkIdTable {
  D_csmString* ids[65536];
  int count;
  LockRecord lock;
};

struct Live2DModuleState {
  int started;
  FrameworkIdTable* idTable;
  ArchiveRecord shaderArchive;
  void* shaderPackBuffer;
  int packDecodedD3D9;
  int packDecodedD3D11;
};
extern Live2DModuleState Live2DModule;

struct Live2DCoreLibrary {
  void* module;
  void* entryPoints[kLive2DEntryPointCount];
};
extern Live2DCoreLibrary Live2DCore;

// A model object of the framework: its first virtual operation is its destructor.
class Live2DFrameworkModel {
 public:
  virtual ~Live2DFrameworkModel() = default;
};

struct Live2DModelEntry {
  HandleEntryHeader header;
  int firstValue;
  int secondValue;
  float firstScale;
  float secondScale;
  int thirdValue;
  int fourthValue;
  Live2DFrameworkModel* model;
};

// The entry points in their table order, with the byte count of their stack arguments and the
// tabs of their error line.
struct Live2DEntryPointInfo {
  const char* name;
  int argumentBytes;
  int tabs;
};
extern const Live2DEntryPointInfo Live2DEntryPoints[kLive2DEntryPointCount];

// The two packs' base64 texts, decoded in place at the first start that uses them.
extern char Live2DShaderPackD3D9[];
extern char Live2DShaderPackD3D11[];

int InitLive2DModule();
int TermLive2DModule();
int DeleteAllLive2DModelHandles();
int InitLive2DModelEntry(HandleEntryHeader* entry);
int ReleaseLive2DModelEntry(HandleEntryHeader* entry);
int InitLive2DPlatform();
int ShutdownLive2DPlatform();
int LoadLive2DCore();
int UnloadLive2DCore();
int LoadLive2DShaderPack(int* decoded, char* text);
FrameworkIdTable* CreateFrameworkIdTable();
void DeleteFrameworkIdTable(FrameworkIdTable* table);
void DeleteFrameworkModel(Live2DFrameworkModel* model);

// Windows layer: the core library from the executable's own folder, by its full path; its
// exports by name; and its release.
void* Live2D_LoadCoreLibrary();
void* Live2D_FindEntryPoint(void* module, const char* name);
void Live2D_FreeCoreLibrary(void* module);

}  // namespace VaDed
