/*
 * Decides which drawn pixels reach the draw target by keeping a mask byte for each screen pixel in
 * MaskState.memory. Mask handles are filled from image files or from a BASEIMAGE, and
 * Mask_DrawMask combines their bytes into that memory, which stays the master copy in hardware
 * mode too. A draw is bracketed by Mask_BeginDraw and Mask_EndDraw: software mode copies pixels to
 * and from MaskState.work here, while hardware mode passes the clipped rectangle to the Direct3D 9
 * or 11 body. Mask_InitSystem must run first and Mask_CreateScreen next, because the mask memory
 * is allocated there. Changes to the surfaces or to the enable state end by choosing again where
 * software drawing goes.
 */
#include "VdMask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "VdASyncLoad.h"
#include "VdGraphicsBackend.h"
#include "VdD3D11Mask.h"
#include "VdD3D9Mask.h"
#include "RiZovuVuruz.h"
#include "VdBase.h"
#include "VdChar.h"
#include "VdFile.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdImageLoad.h"
#include "VdLog.h"
#include "VdPixelConvert.h"
#include "VdString.h"
#include "VdSystem.h"

namespace VaDed {

// Zero at start, so the functions that test started or memory refuse to work until the system and
// the screen are set up.
MaskStateRecord MaskState{};

namespace {

constexpr int kMaskHandleMax = 0x8000;
constexpr int kLocalNameUnits = 512;
constexpr size_t kFullPathUnits = 2048;

// The cast relies on header being the first member of MaskEntry. The functions that fill an entry
// pass noWait as true: the async job runs them while its own handle still counts as loading, so
// waiting there would be waiting for itself.
MaskEntry* FindMask(int handle, bool noWait = false) {
  return reinterpret_cast<MaskEntry*>(GfxInternal::FindLoadedEntry(handle, HandleType_Mask, noWait));
}

// Right and bottom are exclusive. Clipping to the mask size as well as the draw area keeps the
// byte loops inside MaskState.memory: with a mask 640 wide and a draw area 800 wide, a rectangle
// from 600 to 700 becomes 600 to 640.
PixelRect ClipToDrawArea(int left, int top, int right, int bottom) {
  PixelRect r{left, top, right, bottom};
  Gfx_IntersectRect(&r, &GraphicsState.draw.drawArea);
  r.right = std::min(r.right, MaskState.width);
  r.bottom = std::min(r.bottom, MaskState.height);
  return r;
}

bool Empty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

MEMIMG* SoftRealTarget() { return GfxInternal::SoftwareImageOfTarget(GraphicsState.draw.slots[0].target); }

// Must follow any change to active, workMade or the work image, otherwise software drawing would
// go on using a work image that has been released or skip one that has just been made.
void PointDrawingAtWork() {
  if (GraphicsState.hardware) return;
  GraphicsState.softDrawImage = MaskState.active && MaskState.workMade ? &MaskState.work : SoftRealTarget();
}

// The hardware halves run the body of the back end in use; software mode has no mask textures.
template <typename F9, typename F11, typename... A>
int OnBackend(F9 d3d9, F11 d3d11, A... arguments) {
  switch (GraphicsBackendKind) {
    case kBackendD3D9: return d3d9(arguments...);
    case kBackendD3D11: return d3d11(arguments...);
    // Callers that do not test GraphicsState.hardware first, such as Mask_ReleaseSurfaces, can
    // therefore call the back end in software mode and get the success value.
    default: return 0;
  }
}

// Can run twice in a row: the pointer is null and workMade is 0 after the first time. The callers
// run PointDrawingAtWork afterwards, since softDrawImage may still point at the released work
// image.
void ReleaseMemory() {
  delete[] MaskState.memory;
  MaskState.memory = nullptr;
  MaskState.width = MaskState.height = MaskState.pitch = 0;
  if (MaskState.workMade) MemImgRelease(&MaskState.work);
  std::memset(&MaskState.work, 0, sizeof(MaskState.work));
  MaskState.workMade = 0;
}

}  // namespace

int Mask_CompleteDeferredEnd() {
  if (!MaskState.deferredEnd) return 0;
  // Cleared before the combine so that the same open draw cannot be combined twice. If masking has
  // been turned off in the meantime, the pending end is dropped without copying.
  MaskState.deferredEnd = 0;
  if (!MaskState.active) return 0;
  const PixelRect& a = GraphicsState.draw.drawArea;
  // Mask_EndDraw lowers the count before it tests it, so 1 becomes 0 and the call combines instead
  // of returning as an inner end.
  MaskState.nesting = 1;
  return Mask_EndDraw(a.left, a.top, a.right, a.bottom);
}

int Mask_InitSystem() {
  if (MaskState.started) return -1;
  // Mask_EntryDelete is registered as the callback for this type, which is how the bytes of a mask
  // are freed when its handle is deleted.
  if (RegisterHandleType(HandleType_Mask, static_cast<int>(sizeof(MaskEntry)), kMaskHandleMax, nullptr,
                         Mask_EntryDelete, nullptr, L"Mask") < 0)
    return -1;
  MaskState.started = 1;
  MaskState.requested = 1;
  return 0;
}

int Mask_EndSystem() {
  if (!MaskState.started) return -1;
  // The screen and the handles go first, while started is still set, because both functions return
  // -1 without it. The type is unregistered only after its handles are deleted, and the record is
  // reset last.
  Mask_DeleteScreen();
  Mask_DeleteAll();
  UnregisterHandleType(HandleType_Mask);
  MaskState = MaskStateRecord{};
  GraphicsState.maskScreenInUse = GraphicsState.maskDrawing = 0;
  return 0;
}

int Mask_CreateScreen() {
  if (!MaskState.started) return -1;
  GfxInternal::ActiveWait();
  int width = 0, height = 0;
  Gfx_GetScreenState(&width, &height, nullptr);
  Mask_CreateSurfaces(1, width, height);
  // Has to be set before Mask_SetEnable, which makes active 1 only when the screen has been made.
  MaskState.screenMade = 1;
  GraphicsState.maskScreenInUse = 1;
  MaskState.active = MaskState.requested;
  // This also stores 1 in requested, so once its memory is allocated a new screen starts with
  // masking on, even if Mask_DeleteScreen left requested at 0.
  Mask_SetEnable(1);
  return 0;
}

int Mask_DeleteScreen() {
  if (!MaskState.started) return -1;
  // Done before the memory is freed: Mask_SetEnable refuses to run without it, and a deferred draw
  // that it completes still reads the mask bytes.
  if (MaskState.requested && MaskState.memory) Mask_SetEnable(0);
  ReleaseMemory();
  GfxBackend_MaskReleaseTextures();
  MaskState.screenMade = MaskState.active = 0;
  GraphicsState.maskScreenInUse = GraphicsState.maskDrawing = 0;
  PointDrawingAtWork();
  return 0;
}

int Mask_SetEnable(int flag) {
  if (!MaskState.started || !MaskState.memory) return -1;
  // The open draw is combined while the old active value still holds, because
  // Mask_CompleteDeferredEnd drops it once active is 0.
  Mask_CompleteDeferredEnd();
  MaskState.requested = flag;
  MaskState.active = flag && MaskState.screenMade ? 1 : 0;
  GraphicsState.maskDrawing = MaskState.active;
  if (GraphicsState.hardware) GfxBackend_MaskSetEnable();
  else PointDrawingAtWork();
  return 0;
}

// Returns the flag as it was passed to Mask_SetEnable, not whether masking is in effect: after a
// call with 5 it returns 5, while active is 1.
int Mask_GetEnable() { return MaskState.requested; }

int Mask_FillScreen(int flag) {
  if (!MaskState.started || !MaskState.memory) return -1;
  GfxInternal::ActiveWait();
  // Only rows within the current target are filled. With a mask 1024 rows high and a target of
  // 480, rows 480 and below keep their bytes. A nonzero flag writes 0xFF, which blocks drawing,
  // and 0 lets it through.
  const int rows = std::min(MaskState.height, std::max(0, GraphicsState.draw.targetHeight));
  for (int y = 0; y < rows; ++y) std::memset(MaskState.memory + y * MaskState.pitch, flag ? 0xFF : 0, size_t(MaskState.width));
  if (GraphicsState.hardware) GfxBackend_MaskFill(flag);
  return 0;
}

// Mode 0 is AND, 1 is OR, 2 is copy, and any other value leaves the bytes as they are. An unknown
// handle gives -1, but a missing mask screen or a rectangle clipped away entirely counts as
// success.
int Mask_DrawMask(int x, int y, int mask, int mode) {
  if (!MaskState.started) return -1;
  const MaskEntry* entry = FindMask(mask);
  if (!entry) return -1;
  if (!MaskState.memory) return 0;
  const PixelRect r = ClipToDrawArea(x, y, x + entry->width, y + entry->height);
  if (Empty(r)) return 0;
  for (int row = r.top; row < r.bottom; ++row) {
    uint8_t* dest = MaskState.memory + row * MaskState.pitch;
    // The pointer is moved back by x so that screen columns index it directly. With x = 10, column
    // 10 reads byte 0 of the row; with x = -5, clipping starts at column 0, which reads byte 5.
    const uint8_t* src = entry->bytes + (row - y) * entry->pitch - x;
    for (int column = r.left; column < r.right; ++column) {
      switch (mode) {
        case 0: dest[column] &= src[column]; break;
        case 1: dest[column] |= src[column]; break;
        case 2: dest[column] = src[column]; break;
        default: break;
      }
    }
  }
  // The texture is brought up to date only for the rectangle whose bytes may have changed.
  if (GraphicsState.hardware) GfxBackend_MaskUpdateTexture(r.left, r.top, r.right, r.bottom);
  return 0;
}

int Mask_GetSize(int* width, int* height, int mask) {
  const MaskEntry* entry = FindMask(mask);
  if (!entry) return -1;
  if (width) *width = entry->width;
  if (height) *height = entry->height;
  return 0;
}

int Mask_LoadFile(const char* fileName) {
  if (!fileName) return -1;
  const int charPage = GetCharCodePage(), widePage = GetWideCodePage();
  // With equal code pages the text is already in the form the wide functions take, so the pointer
  // is only reinterpreted and nothing is converted.
  if (charPage == widePage) return Mask_LoadFileW(reinterpret_cast<const wchar_t*>(fileName), GetLoadAsync());
  // Any code page takes at most one wide unit for each of its units, and the terminator fits in the
  // margin.
  const int length = CodePageStrLen(charPage, fileName);
  wchar_t local[kLocalNameUnits];
  std::vector<wchar_t> heap;
  wchar_t* wide = local;
  int wideUnits = kLocalNameUnits;
  // A length of 496 still uses the local buffer (496 + 16 = 512), while 497 moves to the heap with
  // 497 * 2 + 32 = 1026 units.
  if (length + 16 > kLocalNameUnits) {
    heap.resize(size_t(length) * 2 + 32);
    wide = heap.data();
    wideUnits = static_cast<int>(heap.size());
  }
  // The capacity is passed in bytes, hence the multiplication by the unit size.
  if (ConvertText(fileName, -1, charPage, wide, wideUnits * static_cast<int>(sizeof(wchar_t)), widePage) <= 0) return -1;
  return Mask_LoadFileW(wide, GetLoadAsync());
}

namespace {

void Mask_LoadAsyncJob(AsyncLoadRequest* job) {
  // The request passes through the table's lock first: the loader holds it until the request's
  // index is on the handle.
  LockRecord* lock = &HandleTables[HandleType_Mask].lock;
  EnterLock(lock, __FILE__, __LINE__);
  LeaveLock(lock);
  int offset = 0;
  // The parameters must be read in the order QueueMaskLoad wrote them, handle and then path, since
  // offset moves on with each read.
  const int handle = AsyncParamGetInt(job->parameters, &offset);
  const wchar_t* name = AsyncParamGetString(job->parameters, &offset);
  const int result = Mask_LoadImage(handle, name);
  // The caller already has the handle by now, so a failure is recorded on the entry: the result
  // becomes -1 and the handle is marked for deletion once loading ends.
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) {
    entry->asyncLoadResult = result < 0 ? -1 : 0;
    if (result < 0) entry->deleteWhenLoaded = 1;
  }
  // Comes last because the handle counts as loading until here, which keeps the result and the
  // delete mark ahead of the end of the load.
  EndHandleAsyncLoad(handle);
}

int QueueMaskLoad(int handle, const wchar_t* fileName) {
  wchar_t full[kFullPathUnits];
  // The name is made a full path now, so that a later change of the current directory cannot
  // affect the job. If that fails, the name is used as given.
  if (BuildFullPath(fileName, full, sizeof full, nullptr) < 0)
    WideStrCopyBounded(full, static_cast<int>(sizeof full), fileName);
  // The first pair of calls has no buffer and only adds up the size; the second pair writes the
  // same values in the same order into the request.
  int size = 0;
  AsyncParamPutInt(nullptr, &size, handle);
  AsyncParamPutString(nullptr, &size, full);
  AsyncLoadRequest* job = AllocAsyncLoadRequest(size);
  if (!job) return -1;
  job->function = Mask_LoadAsyncJob;
  int offset = 0;
  AsyncParamPutInt(job->parameters, &offset, handle);
  AsyncParamPutString(job->parameters, &offset, full);
  LockRecord* lock = &HandleTables[HandleType_Mask].lock;
  // Held until BeginHandleAsyncLoad has run. Without it, a quick loader thread could end the load
  // of the handle before its beginning was recorded.
  EnterLock(lock, __FILE__, __LINE__);
  int index = -1;
  if (QueueAsyncLoad(job, &index) != 0) {
    LeaveLock(lock);
    return -1;
  }
  BeginHandleAsyncLoad(handle, index);
  LeaveLock(lock);
  return 0;
}

}  // namespace

// The handle is made before the image is read, so an async call can return it at once. A failure
// to load directly or to queue deletes it and gives -1; a failure inside the job appears only on
// the entry.
int Mask_LoadFileW(const wchar_t* fileName, int async) {
  if (!MaskState.started || !fileName) return -1;
  GfxInternal::ActiveWait();
  const int handle = NewHandle(HandleType_Mask, 0, -1);
  if (handle == -1) return -1;
  const int result = async ? QueueMaskLoad(handle, fileName) : Mask_LoadImage(handle, fileName);
  if (result == -1) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

int Mask_AllocBuffer(uint8_t** buffer, int* pitch, int width, int height, int* owned) {
  if (width <= 0 || height <= 0) return -1;
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives a pitch of 8, and a width of 8
  // stays 8. The bytes start at 0, so a new mask blocks nothing.
  const int p = (width + 3) / 4 * 4;
  uint8_t* bytes = new (std::nothrow) uint8_t[size_t(p) * size_t(height)]();
  if (!bytes) return -1;
  *buffer = bytes;
  *pitch = p;
  // Tells Mask_EntryDelete to free the buffer. The mask screen passes null, since ReleaseMemory
  // frees its memory.
  if (owned) *owned = 1;
  return 0;
}

namespace {

// Expects an entry that has no buffer yet, as the pointer is overwritten. The size is stored
// before Mask_SetFromImage because that function loops over the entry's own width and height.
// After a failure the buffer stays on the entry and is freed with the handle.
int FillEntry(MaskEntry* entry, const BASEIMAGE* image) {
  if (Mask_AllocBuffer(&entry->bytes, &entry->pitch, image->width, image->height, &entry->owned) < 0) return -1;
  entry->width = image->width;
  entry->height = image->height;
  return Mask_SetFromImage(image, 0, 0, entry->header.handle);
}

}  // namespace

int Mask_LoadImage(int mask, const wchar_t* fileName) {
  MaskEntry* entry = FindMask(mask, true);
  if (!entry) return -1;
  BASEIMAGE image{};
  if (LoadImageDefault(fileName, nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) < 0) return -1;
  const int result = FillEntry(entry, &image);
  BaseImage_Release(&image);
  return result < 0 ? -1 : mask;
}

// The image remains the caller's to release; the mask keeps only bytes copied from it.
int Mask_MakeFromImage(const BASEIMAGE* image) {
  if (!MaskState.started || !image) return -1;
  const int handle = NewHandle(HandleType_Mask, 0, -1);
  if (handle == -1) return -1;
  if (FillEntry(FindMask(handle, true), image) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

namespace {

// 24- or 32-bit RGB with the blue byte first, no alpha and no channel or compressed form: its mask
// bytes are read straight from the pixels.
bool IsPlainRgb(const ColorFormat& f) {
  return f.kind == 0 && f.channelCount == 0 && (f.bitsPerPixel == 24 || f.bitsPerPixel == 32) &&
         f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu && f.alphaMask == 0;
}

}  // namespace

// Position x, y in the image lands on the top left byte of the mask. With x = 10, mask column 3
// reads image column 13. The size of the entry does not change.
int Mask_SetFromImage(const BASEIMAGE* image, int x, int y, int mask) {
  MaskEntry* entry = FindMask(mask, true);
  if (!entry || !image) return -1;
  // The const is cast away because BaseImage_EnsurePlain takes a writable image, so the caller's
  // image may be altered by it.
  BASEIMAGE* source = const_cast<BASEIMAGE*>(image);
  if (BaseImage_EnsurePlain(source) != 0) return -1;
  // Any other format is turned into 24-bit RGB by the library's converter first, so that wide and
  // float channels come down to the byte the converter gives them.
  BASEIMAGE converted{};
  const BASEIMAGE* rgb = source;
  if (!IsPlainRgb(source->colorFormat)) {
    if (BaseImage_CreateRgb8(source->width, source->height, &converted) != 0) return -1;
    BaseImage_BltWhole(0, 0, source, &converted);
    rgb = &converted;
  }
  const int bytes = rgb->colorFormat.bytesPerPixel;
  const auto* pixels = static_cast<const uint8_t*>(rgb->pixels);
  for (int row = 0; row < entry->height; ++row) {
    // The sums are made in 64 bits so that a large offset cannot overflow before the range test.
    const int64_t sy = int64_t(y) + row;
    for (int column = 0; column < entry->width; ++column) {
      const int64_t sx = int64_t(x) + column;
      // A pixel outside the image gives 0 rather than bytes read past its rows.
      const bool inside = sx >= 0 && sy >= 0 && sx < rgb->width && sy < rgb->height;
      // The first byte of a pixel is its blue value. In a 24-bit image with a pitch of 12, column
      // 2 of row 1 is byte 1 * 12 + 2 * 3 = 18.
      entry->bytes[row * entry->pitch + column] = inside ? pixels[sy * rgb->pitch + sx * bytes] : 0;
    }
  }
  if (rgb == &converted) BaseImage_Release(&converted);
  return 0;
}

int Mask_DeleteAll() {
  if (!MaskState.started) return -1;
  return DeleteHandlesOfType(HandleType_Mask, nullptr);
}

// Called through the handle table when a mask is deleted. It frees only the pixel bytes, and only
// if the entry owns them.
int Mask_EntryDelete(HandleEntryHeader* header) {
  MaskEntry* entry = reinterpret_cast<MaskEntry*>(header);
  if (entry->owned) delete[] entry->bytes;
  entry->bytes = nullptr;
  return 0;
}

int Mask_CreateSurfaces(int flag, int width, int height) {
  if (!flag) return 0;
  const int oldWidth = MaskState.width, oldHeight = MaskState.height, oldPitch = MaskState.pitch;
  uint8_t* oldMemory = MaskState.memory;
  if (oldMemory) {
    // The mask screen only grows, each side on its own: 640x480 asked for 320x600 becomes 640x600,
    // and asked for 320x240 stays as it is.
    width = std::max(width, oldWidth);
    height = std::max(height, oldHeight);
    if (width == oldWidth && height == oldHeight) return 0;
    GfxBackend_MaskKeepOldTextures();
  }
  uint8_t* memory = nullptr;
  int pitch = 0;
  if (Mask_AllocBuffer(&memory, &pitch, width, height, nullptr) < 0) return -1;
  // The old work image is moved aside by a plain struct copy. The record is then cleared, so only
  // oldWork refers to it until it is copied and released, or put back.
  MEMIMG oldWork = MaskState.work;
  const int hadWork = MaskState.workMade;
  std::memset(&MaskState.work, 0, sizeof(MaskState.work));
  MaskState.workMade = 0;
  MaskState.memory = memory;
  MaskState.pitch = pitch;
  MaskState.width = width;
  MaskState.height = height;
  if (!GraphicsState.hardware) {
    // The work image takes the colour type of the screen image, because Mask_EndDraw combines only
    // images with the same number of bytes per pixel.
    const int colorType = GraphicsState.screenImage.Base ? int(GraphicsState.screenImage.Base->ColorType) : 1;
    // A failure here is logged but does not stop the growth: workMade stays 0 and
    // PointDrawingAtWork sends drawing straight to the target.
    if (MemImgInit(&MaskState.work, width, height, 0, colorType, 0, 0) < 0)
      LogAddLineUtf16(u"マスク用 MEMIMG の作成に失敗しました");
    else
      MaskState.workMade = 1;
  } else if (GfxBackend_MaskCreateTextures(width, height) < 0) {
    if (oldMemory) {
      // A growth that cannot have its textures keeps the mask as it was, so the next growth tries
      // again with its bytes; until then masking has no effect, as after a failed first creation.
      delete[] memory;
      MaskState.memory = oldMemory;
      MaskState.pitch = oldPitch;
      MaskState.width = oldWidth;
      MaskState.height = oldHeight;
      MaskState.work = oldWork;
      MaskState.workMade = hadWork;
      GfxBackend_MaskReleaseTextures();
      PointDrawingAtWork();
    }
    return -1;
  }
  if (oldMemory) {
    // Copied row by row because the two pitches can differ. The added area keeps its zeros, so
    // drawing passes there.
    for (int y = 0; y < oldHeight; ++y) std::memcpy(memory + y * pitch, oldMemory + y * oldPitch, size_t(oldWidth));
    delete[] oldMemory;
    if (hadWork) {
      if (MaskState.workMade) {
        const PixelRect r{0, 0, oldWidth, oldHeight};
        MemImgCopyRect(&MaskState.work, &oldWork, &r, 0, 0);
      }
      MemImgRelease(&oldWork);
    }
    if (GraphicsState.hardware) GfxBackend_MaskFinishCreate(oldWidth, oldHeight);
  }
  PointDrawingAtWork();
  return 0;
}

// Counterpart of Mask_ReleaseSurfaces, which leaves screenMade and requested alone so that they
// can be read here. After such a release there is no old memory to copy, so the mask starts again
// as all zeros.
int Mask_RecreateSurfaces() {
  Mask_CreateSurfaces(MaskState.screenMade, GraphicsState.draw.targetWidth, GraphicsState.draw.targetHeight);
  if (MaskState.requested) Mask_SetEnable(1);
  return 0;
}

int Mask_ReleaseSurfaces() {
  ReleaseMemory();
  GfxBackend_MaskReleaseTextures();
  PointDrawingAtWork();
  return 0;
}

int Mask_BeginDraw(int left, int top, int right, int bottom) {
  Mask_CompleteDeferredEnd();
  // Only the outermost call prepares the work image. The count goes up even when the rectangle
  // turns out empty, so the matching Mask_EndDraw still balances it.
  if (++MaskState.nesting > 1) return 0;
  const PixelRect r = ClipToDrawArea(left, top, right, bottom);
  if (Empty(r)) return 0;
  if (GraphicsState.hardware) return GfxBackend_MaskBeginDraw(r.left, r.top, r.right, r.bottom);
  MEMIMG* target = SoftRealTarget();
  // The work image must first hold the target's own pixels: Mask_EndDraw copies back each pixel
  // with mask byte 0, including those the draw never touched.
  if (MaskState.active && MaskState.workMade && target) MemImgCopyRect(&MaskState.work, target, &r, r.left, r.top);
  return 0;
}

int Mask_EndDraw(int left, int top, int right, int bottom) {
  // A count of 2 drops to 1 and returns, and 1 drops to 0 and combines. A count already at 0 stays
  // there and combines as well.
  if (MaskState.nesting > 0 && --MaskState.nesting > 0) return 0;
  const PixelRect r = ClipToDrawArea(left, top, right, bottom);
  if (Empty(r)) return 0;
  if (GraphicsState.hardware) return GfxBackend_MaskEndDraw(r.left, r.top, r.right, r.bottom);
  MEMIMG* target = SoftRealTarget();
  if (!MaskState.active || !MaskState.workMade || !target || !MaskState.memory) return 0;
  const int bytes = target->Base->Format->bytesPerPixel;
  // Only 2-byte and 4-byte pixels are combined, and the work image must match, since one offset
  // and one size serve both images.
  if (bytes != 2 && bytes != 4) return 0;
  const int workBytes = MaskState.work.Base->Format->bytesPerPixel;
  if (workBytes != bytes) return 0;
  // Mask, work image and target share one origin, so the same x and y address all three; only
  // their pitches differ.
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* mask = MaskState.memory + y * MaskState.pitch;
    uint8_t* dest = target->Pixels + y * target->Base->Pitch;
    const uint8_t* src = MaskState.work.Pixels + y * MaskState.work.Base->Pitch;
    for (int x = r.left; x < r.right; ++x)
      if (mask[x] == 0) std::memcpy(dest + x * bytes, src + x * bytes, size_t(bytes));
  }
  return 0;
}

int Mask_OnDrawTargetChanged(int width, int height) {
  if (!MaskState.started || !MaskState.memory) return 0;
  Mask_CreateSurfaces(MaskState.screenMade, width, height);
  // Needed even after Mask_CreateSurfaces, which returns early when nothing grows: the target in
  // slot 0 may be a different image of the same size.
  PointDrawingAtWork();
  return 0;
}

int DeleteAnyHandle(int handle) { return DeleteHandle(handle); }

// Each function from here on hands both Direct3D bodies the same arguments through OnBackend, so
// the two must keep matching parameters.
int GfxBackend_MaskKeepOldTextures() {
  return OnBackend(Graphics_D3D9_MaskKeepOldTextures, Graphics_D3D11_MaskKeepOldTextures);
}
int GfxBackend_MaskCreateTextures(int width, int height) {
  return OnBackend(Graphics_D3D9_MaskCreateTextures, Graphics_D3D11_MaskCreateTextures, width, height);
}
int GfxBackend_MaskFinishCreate(int oldWidth, int oldHeight) {
  return OnBackend(Graphics_D3D9_MaskFinishCreate, Graphics_D3D11_MaskFinishCreate, oldWidth, oldHeight);
}
int GfxBackend_MaskBeginDraw(int left, int top, int right, int bottom) {
  return OnBackend(Graphics_D3D9_MaskBeginDraw, Graphics_D3D11_MaskBeginDraw, left, top, right, bottom);
}
int GfxBackend_MaskEndDraw(int left, int top, int right, int bottom) {
  return OnBackend(Graphics_D3D9_MaskEndDraw, Graphics_D3D11_MaskEndDraw, left, top, right, bottom);
}
int GfxBackend_MaskFill(int flag) { return OnBackend(Graphics_D3D9_MaskFill, Graphics_D3D11_MaskFill, flag); }
int GfxBackend_MaskReleaseTextures() {
  return OnBackend(Graphics_D3D9_MaskReleaseTextures, Graphics_D3D11_MaskReleaseTextures);
}
int GfxBackend_MaskSetEnable() { return OnBackend(Graphics_D3D9_MaskSetEnable, Graphics_D3D11_MaskSetEnable); }
int GfxBackend_MaskUpdateTexture(int left, int top, int right, int bottom) {
  return OnBackend(Graphics_D3D9_MaskUpdateTexture, Graphics_D3D11_MaskUpdateTexture, left, top, right, bottom);
}

}  // namespace VaDed
