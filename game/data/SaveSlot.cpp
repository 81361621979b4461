#include "SaveSlot.h"

#include "GameState.h"
#include "SaveFile.h"
#include "VariableStore.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"

namespace {

bool InBlock(int32_t id, int32_t low, int32_t count) { return id >= low && id < low + count; }

// The forms that name a self variable of the event running the command: they mean nothing in a
// saved game.
bool IsRunningMapEventSelf(int32_t id) { return InBlock(id, 1100000, 100000); }
bool IsRunningCommonEventSelf(int32_t id) { return InBlock(id, VariableId::RunningCommonSelf, 100000); }
bool IsRefusedNumberId(int32_t id) { return IsRunningMapEventSelf(id) || IsRunningCommonEventSelf(id); }

// The slot's image, read from its file once; none when the slot cannot be read.
GameState* ReadableImage(int32_t slot, const std::string& name) {
  if (!ReadSaveFile(slot, false, false, name)) return nullptr;
  return &SaveCache().Entry(SaveFilePath(slot, name));
}

// The slot's image to change: the file's state when it holds a valid save, else a fresh game. A
// name the files refuse still has its image changed; the read and the write report the name.
GameState* WritableImage(int32_t slot, const std::string& name) {
  ReadSaveFile(slot, false, false, name);
  const std::string path = ExeFolder + SaveFileName(slot, name);
  GameStateBundle& bundle = SaveCache();
  GameState& image = bundle.Entry(path);
  if (!bundle.IsKnownValid(path)) ResetToFreshState(image);
  image.Relink();
  return &image;
}

}  // namespace

int32_t ReadVariableFromSave(int32_t slot, int32_t id, const std::string& name) {
  if (slot < 0 || IsRefusedNumberId(id)) return 0;
  GameState* image = ReadableImage(slot, name);
  return image ? image->variables.ReadVariable(id, 0, &image->variantDb) : 0;
}

std::string ReadStringVariableFromSave(int32_t slot, int32_t id, const std::string& name) {
  if (slot < 0) return MessageCatalog(L"ERROR -1番目以下のデータを読みに行っています");
  if (IsRunningCommonEventSelf(id)) return {};
  GameState* image = ReadableImage(slot, name);
  return image ? image->variables.ReadStringVariable(id, 0, &image->variantDb) : std::string();
}

void WriteVariableToSave(int32_t slot, int32_t id, int32_t value, const std::string& name) {
  if (slot < 0 || IsRefusedNumberId(id)) return;
  GameState* image = WritableImage(slot, name);
  if (!image) return;
  image->variables.WriteVariable(id, value, &image->variantDb);
  WriteSaveFile(slot, false, name);
}

void WriteStringVariableToSave(int32_t slot, int32_t id, const std::string& value, const std::string& name) {
  if (slot < 0 || IsRunningCommonEventSelf(id)) return;
  GameState* image = WritableImage(slot, name);
  if (!image) return;
  image->variables.WriteStringVariable(id, &image->variantDb, value);
  WriteSaveFile(slot, false, name);
}
