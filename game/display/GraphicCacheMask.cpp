/*
 * Draws mask images onto the mask screen and keeps a list of what was done, so that the same
 * picture can be built again. Load and Fill create the screen when the active flag is 0, act on it
 * through the replaceable function set, then record the step. Reload makes a new screen and runs
 * the recorded steps in order, loading the files again through the handle map.
 */
#include <utility>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/display/GraphicCache.h"
#include "game/display/ReplaceableFunctions.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/ShellGlobals.h"

MaskGraphicCacheRecord MaskGraphicCache;

namespace {

constexpr int kFillMark = -9999;

MaskScreenFunctions DefaultMaskScreen() {
  MaskScreenFunctions f;
  f.createScreen = [] { Mask_CreateScreen(); };
  f.deleteScreen = [] { Mask_DeleteScreen(); };
  f.deleteAll = [] { Mask_DeleteAll(); };
  f.fillScreen = [](int value) { Mask_FillScreen(value); };
  f.deleteMask = [](int handle) { VaDed::DeleteAnyHandle(handle); };
  f.loadFile = [](const std::string& path) { return Mask_LoadFile(path.c_str()); };
  // The handle comes first here and last in the library call.
  f.getSize = [](int handle, int* w, int* h) { Mask_GetSize(w, h, handle); };
  f.drawMask = [](int x, int y, int handle, int mode) { Mask_DrawMask(x, y, handle, mode); };
  return f;
}

MaskScreenFunctions& Screen() {
  static MaskScreenFunctions functions = DefaultMaskScreen();
  return functions;
}

void EnsureScreen() {
  // The flag alone decides, so whoever creates the screen by another way must set it to 1, as
  // Reload does.
  if (MaskGraphicCache.maskScreenActive) return;
  Screen().createScreen();
  MaskGraphicCache.maskScreenActive = 1;
}

// The mask handle of a name, loaded on first use; a failed load stays stored as -1 so that it is
// reported once.
int MaskHandle(const std::string& name, bool report) {
  const auto found = MaskGraphicCache.maskHandles.find(name);
  if (found != MaskGraphicCache.maskHandles.end()) return found->second;
  // The map keys are names without the data folder; the folder is added only for the load.
  const int handle = Screen().loadFile(DataFolderPath + name);
  MaskGraphicCache.maskHandles[name] = handle;
  if (handle == -1 && report)
    ShowDataErrorWindow(MessageCatalog(L"■LoadGraphic error:以下のファイルが見つかりません"), name,
                        MessageCatalog(L"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  return handle;
}

}  // namespace

void SetMaskScreenFunctions(MaskScreenFunctions functions) {
  // Gaps are filled from the front end's functions, not from the set in force, so passing an empty
  // set undoes an earlier replacement.
  const MaskScreenFunctions d = DefaultMaskScreen();
  KeepLibraryFunction(functions.createScreen, d.createScreen);
  KeepLibraryFunction(functions.deleteScreen, d.deleteScreen);
  KeepLibraryFunction(functions.deleteAll, d.deleteAll);
  KeepLibraryFunction(functions.fillScreen, d.fillScreen);
  KeepLibraryFunction(functions.deleteMask, d.deleteMask);
  KeepLibraryFunction(functions.loadFile, d.loadFile);
  KeepLibraryFunction(functions.getSize, d.getSize);
  KeepLibraryFunction(functions.drawMask, d.drawMask);
  Screen() = std::move(functions);
}

void MaskGraphicCache_Record(const std::vector<int>& operation, const std::string& name) {
  MaskGraphicCacheRecord& cache = MaskGraphicCache;
  if (!cache.recording) return;
  // A fill covers what was drawn before it, so the older steps go. After fill 0, draw a, fill 255,
  // draw b the record holds two steps, fill 255 and draw b. Both lists change together because
  // Reload pairs them by index.
  if (!operation.empty() && operation[0] == kFillMark) {
    cache.maskOperations.clear();
    cache.maskOperationNames.clear();
  }
  cache.maskOperations.push_back(operation);
  cache.maskOperationNames.push_back(name);
}

void MaskGraphicCache_Load(int x, int y, int mode, int centred, const std::string& name) {
  if (!MaskGraphicCache.maskScreenActive) {
    EnsureScreen();
    // The record of a new screen starts with a fill of 0, so a replay has a defined background
    // under the first draw.
    MaskGraphicCache_Record({kFillMark, 0, 0}, std::string());
  }
  const int handle = MaskHandle(name, true);
  const int scale = ScreenScale > 0 ? ScreenScale : 1;
  int X = x * scale, Y = y * scale;
  if (centred == 1) {
    int w = 0, h = 0;
    Screen().getSize(handle, &w, &h);
    // The mask's size is not scaled, only the position is: x 100 at scale 2 with a mask 64 wide
    // gives 200 - 32 = 168.
    X -= w / 2;
    Y -= h / 2;
  }
  // A recorded draw starts with X, and -9999 there would replay as a fill, so X stops one short of
  // the mark.
  if (X < -9998) X = -9998;
  if (mode != 0 && mode != 1) return;
  Screen().drawMask(X, Y, handle, mode);
  MaskGraphicCache_Record({X, Y, mode}, name);
}

void MaskGraphicCache_Fill(int value) {
  if (!MaskGraphicCache.maskScreenActive) {
    EnsureScreen();
    MaskGraphicCache_Record({kFillMark, 0, 0}, std::string());
  }
  Screen().fillScreen(value);
  MaskGraphicCache_Record({kFillMark, 0, value}, std::string());
}

void MaskGraphicCache_Clear() {
  // Only the cache's own masks: a mask the library holds for anyone else stays.
  for (const auto& [name, handle] : MaskGraphicCache.maskHandles)
    if (handle != -1) Screen().deleteMask(handle);
  // Names whose load failed are forgotten too, so their next use tries the file again.
  MaskGraphicCache.maskHandles.clear();
  if (MaskGraphicCache.maskScreenActive == 1) {
    Screen().fillScreen(0);
    MaskGraphicCache_Record({kFillMark, 0, 0}, std::string());
  }
}

void MaskGraphicCache_Reload() {
  MaskGraphicCacheRecord& cache = MaskGraphicCache;
  // Record returns at once while this is 0, so the list being replayed cannot change under the
  // loop.
  cache.recording = 0;
  // Forgetting the handles makes MaskHandle load each replayed file anew.
  cache.maskHandles.clear();
  Screen().deleteScreen();
  Screen().deleteAll();
  // Called directly because EnsureScreen would do nothing while the flag is still 1 from before.
  Screen().createScreen();
  cache.maskScreenActive = 1;
  for (size_t k = 0; k < cache.maskOperations.size(); ++k) {
    const std::vector<int>& op = cache.maskOperations[k];
    if (op.size() < 3) continue;
    if (op[0] == kFillMark) {
      Screen().fillScreen(op[2]);
    } else {
      // The recorded position is already scaled and centred, so it is passed on as it is.
      Screen().drawMask(op[0], op[1], MaskHandle(cache.maskOperationNames[k], false), op[2]);
    }
  }
  cache.recording = 1;
}
