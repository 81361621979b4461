/*
 * Keeps pictures behind handles whose entries embed a BASEIMAGE, released by the type's terminate
 * callback. The type has to be registered first, since lookups and creation refuse to work until
 * then. Calls that take a handle go through one lookup, which also finishes a pending load, and
 * then hand the embedded image to the image or graphics code.
 */
#include "VdSoftImage.h"

#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"

namespace VaDed {

namespace {

constexpr int kSoftImageMax = 8192;
int Registered = 0;

int SoftImageEntryInit(HandleEntryHeader*) { return 0; }

int SoftImageEntryTerminate(HandleEntryHeader* header) {
  BaseImage_Release(&reinterpret_cast<SoftImageEntry*>(header)->image);
  return 0;
}

SoftImageEntry* FindSoftImage(int handle) {
  if (!Registered || handle < 0 || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_SoftImage)
    return nullptr;
  HandleEntryHeader* header = FindHandleEntry(handle);
  if (!header) return nullptr;
  // A pending load is run here, and the entry is looked up afresh because the handle may not have
  // outlived it.
  if (header->asyncLoadCount > 0) {
    if (header->asyncLoadRequest >= 0 && RunAsyncLoadNow(header->asyncLoadRequest) < 0) return nullptr;
    header = FindHandleEntry(handle);
    if (!header) return nullptr;
  }
  return reinterpret_cast<SoftImageEntry*>(header);
}

}  // namespace

int SoftImage_InitSystem() {
  if (Registered) return -1;
  if (RegisterHandleType(HandleType_SoftImage, static_cast<int>(sizeof(SoftImageEntry)), kSoftImageMax,
                         SoftImageEntryInit, SoftImageEntryTerminate, nullptr, L"SoftImage") < 0)
    return -1;
  Registered = 1;
  return 0;
}

int SoftImage_TermSystem() {
  if (!Registered) return -1;
  // Cleared before the type is taken down, so lookups already fail while its entries go.
  Registered = 0;
  UnregisterHandleType(HandleType_SoftImage);
  return 0;
}

int SoftImage_DeleteAll() { return DeleteHandlesOfType(HandleType_SoftImage, nullptr); }

int SoftImage_MakeXrgb8(int width, int height) {
  if (!Registered) return -1;
  const int handle = NewHandle(HandleType_SoftImage, 0, -1);
  if (handle == -1) return -1;
  SoftImageEntry* entry = FindSoftImage(handle);
  if (!entry || BaseImage_CreateXrgb8(width, height, &entry->image) != 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

int SoftImage_Delete(int handle) {
  if (!FindSoftImage(handle)) return -1;
  DeleteHandle(handle);
  return 0;
}

int SoftImage_CopyScreen(int x1, int y1, int x2, int y2, int handle) {
  SoftImageEntry* entry = FindSoftImage(handle);
  if (!entry) return -1;
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2) return -1;
  // The rectangle (10, 20) to (110, 70) needs an image at least 100 wide and 50 high.
  if (entry->image.width < x2 - x1 || entry->image.height < y2 - y1) return -1;
  return Gfx_ReadScreenToImageAt0(x1, y1, x2, y2, &entry->image);
}

BASEIMAGE* SoftImage_GetImage(int handle) {
  SoftImageEntry* entry = FindSoftImage(handle);
  return entry ? &entry->image : nullptr;
}

int Gfx_GraphFromSoftImage(int handle) {
  BASEIMAGE* image = SoftImage_GetImage(handle);
  return image ? Gfx_CreateGraphFromImageDefault(image) : -1;
}

}  // namespace VaDed
