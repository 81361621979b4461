// Font handles: creation at once or on a loading worker, validation, queries, changes and the
// handle callbacks of the Font type.
#include <cstring>
#include <initializer_list>

#include "VdASyncLoad.h"
#include "VdBase.h"
#include "VdBaseImage.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdString.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace VaDed {

// Creates font records behind handles, at once or through a load request, and answers queries and
// changes on them. Both creation routes meet in Font_SetupSystemFont, which normalises the
// arguments, fills the record, then makes the GDI font and the glyph cache. Later calls reach the
// record through Font_GetRecord, which first waits out a pending load, so a query can block. A
// failed setup leaves the handle to its caller to delete, and Font_DeleteHandleEntry then copes
// with a half-built record.
const uint16_t FontCharSetCodePage[kFontCharSetCount] = {0xFFFF, 932, 949, 950, 936, 1252, 32764, 65001};
// Indexed by the same character set id as the code page table, so an id needs its entry at the
// same position in both.
const uint8_t FontCharSetPlatform[kFontCharSetCount] = {1, 128, 129, 136, 134, 0, 0, 1};

namespace {

void WaitWhileInactive() {
  if (!Win_GetRunWhenInactive()) Win_WaitWhileInactive();
}

}  // namespace

// Reads the parameters in exactly the order Font_CreateW wrote them: parameter block, handle,
// face, six integers. A change to one side needs the same change on the other.
void Font_CreateAsync(AsyncLoadRequest* request) {
  const unsigned char* block = request->parameters;
  int offset = 0;
  FontCreateParams params;
  std::memcpy(&params, AsyncParamGetBlock(block, &offset, nullptr), sizeof(params));
  const int handle = AsyncParamGetInt(block, &offset);
  const wchar_t* face = AsyncParamGetString(block, &offset);
  int values[6];
  for (int& value : values) value = AsyncParamGetInt(block, &offset);
  Font_FinishAsyncCreation(handle, Font_SetupSystemFont(&params, handle, face, values[0], values[1], values[2],
                                                        values[3], values[4], values[5], 1));
}


// Returns the length in 16-bit units without the terminator: 12 converted bytes give 12 / 2 - 1 =
// 5. Null text gives an empty string, so dest needs room for at least one unit. The last unit is
// zeroed whatever the conversion wrote.
int Font_ConvertToWide(const void* text, int length, int codePage, wchar_t* dest, int destUnits) {
  if (!text) {
    dest[0] = 0;
    return 0;
  }
  const int bytes = ConvertText(text, length, codePage, dest, destUnits * 2, GetWideCodePage());
  dest[destUnits - 1] = 0;
  return bytes > 0 ? bytes / 2 - 1 : 0;
}

// Turns a handle into its record, or null when the handle is negative, of another type, gone, or
// lost to a failed load. While a load is pending the call does not return before it ends.
FontRecord* Font_GetRecord(int handle) {
  if (handle < 0) return nullptr;
  const HandleTypeTable& table = HandleTables[HandleType_Font];
  if (!table.registered) return nullptr;
  if (((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Font) return nullptr;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry) return nullptr;
  if (entry->asyncLoadCount > 0) {
    // The request the caller waits for runs at once on the dedicated thread, ahead of the queue.
    if (entry->asyncLoadRequest >= 0) RunAsyncLoadNow(entry->asyncLoadRequest);
    WaitHandleAsyncLoad(handle);
    // Looked up again because a failed load deletes its handle in Font_FinishAsyncCreation, which
    // would leave the earlier pointer dangling.
    entry = FindHandleEntry(handle);
    if (!entry) return nullptr;
  }
  return reinterpret_cast<FontRecord*>(entry);
}

// Only -2 stands for the default font, which is refreshed on first need. Other values, invalid
// ones included, pass through for Font_GetRecord to reject.
int Font_ResolveHandle(int handle) {
  if (handle != -2) return handle;
  if (FontDefaults.handle <= 0) Font_RefreshDefault();
  return FontDefaults.handle;
}

int Font_FillCreateParams(FontCreateParams* params) {
  params->textureCacheDisabled = FontModule.textureCacheDisabled;
  params->cache16BitOnly = 0;
  params->glyphCount = FontModule.requestedGlyphCount;
  params->whitePalette = 0;
  params->leadingCompensationOff = 0;
  return 0;
}

int Font_Create(const char* face, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                int reuseHandle) {
  const int charCodePage = GetCharCodePage();
  const int wideCodePage = GetWideCodePage();
  wchar_t stackName[512];
  wchar_t* name = stackName;
  void* owned = nullptr;
  if (face && charCodePage == wideCodePage) {
    // With equal code pages the bytes already are wide text, so the caller's string is used in
    // place.
    name = reinterpret_cast<wchar_t*>(const_cast<char*>(face));
  } else if (face) {
    const int length = CodePageStrLen(charCodePage, face);
    // Names above 496 units go to the heap. A length of 497 allocates 497 * 2 + 32 = 1026 bytes,
    // which is the 513 units (length + 16) given to the conversion below.
    if (length + 16 > 512) {
      owned = TrackedAlloc(static_cast<size_t>(length) * 2 + 32, "VaDizu", __LINE__);
      if (!owned) return -1;
      name = static_cast<wchar_t*>(owned);
    }
    Font_ConvertToWide(face, -1, charCodePage, name, owned ? length + 16 : 512);
  } else {
    stackName[0] = 0;
  }
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int result =
      Font_CreateW(&params, name, size, thickness, type, charSet, edgeSize, italic, reuseHandle, GetLoadAsync());
  if (owned) TrackedFree(owned);
  return result;
}

// With async set, a returned handle only means that the request was queued; a setup that fails
// later deletes the handle again.
int Font_CreateW(const FontCreateParams* params, const wchar_t* face, int size, int thickness, int type,
                 int charSet, int edgeSize, int italic, int reuseHandle, int async) {
  WaitWhileInactive();
  const int handle = NewHandle(HandleType_Font, 0, reuseHandle);
  if (handle < 0) return -1;
  if (!async) {
    if (Font_SetupSystemFont(params, handle, face, size, thickness, type, charSet, edgeSize, italic, 0) == 0)
      return handle;
    DeleteHandle(handle);
    return -1;
  }
  const int queued = Font_QueueCreation(handle, Font_CreateAsync, [&](unsigned char* block) {
    int offset = 0;
    AsyncParamPutBlock(block, &offset, params, static_cast<int>(sizeof(*params)));
    AsyncParamPutInt(block, &offset, handle);
    AsyncParamPutString(block, &offset, face);
    for (int value : {size, thickness, type, charSet, edgeSize, italic}) AsyncParamPutInt(block, &offset, value);
    return offset;
  });
  return queued < 0 ? -1 : handle;
}

// The result is stored first, while the entry still exists; on failure the handle is deleted only
// after its load has been ended.
void Font_FinishAsyncCreation(int handle, int result) {
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) entry->asyncLoadResult = result;
  EndHandleAsyncLoad(handle);
  if (result < 0) DeleteHandle(handle);
}

// The side is 2 * e + 1 so that the circle has a true centre pixel: an edge of 5 gives an 11 by 11
// brush centred on (5, 5).
int Font_MakeEdgeBrush(FontRecord* font) {
  const int e = font->edgeSize;
  if (BaseImage_CreatePal8(2 * e + 1, 2 * e + 1, &font->edgeBrush, 0) < 0) return -1;
  std::memset(font->edgeBrush.colorFormat.palette, 0, sizeof(font->edgeBrush.colorFormat.palette));
  font->edgeBrush.colorFormat.palette[1] = {255, 255, 255, 0};
  std::memset(font->edgeBrush.pixels, 0, static_cast<size_t>(font->edgeBrush.pitch) * font->edgeBrush.height);
  BaseImage_DrawCircle(&font->edgeBrush, e, e, e, 255, 255, 255, 0, 1);
  return 0;
}

// Negative arguments select defaults: type 0, size 16, thickness 6, edge 1. Returns 0 or -1 and
// never deletes the handle itself.
int Font_SetupSystemFont(const FontCreateParams* params, int handle, const wchar_t* face, int size, int thickness,
                         int type, int charSet, int edgeSize, int italic, int worker) {
  if (type < 0) type = 0;
  if (size < 0) size = 16;
  if (thickness < 0) thickness = 6;
  if (edgeSize < 0) edgeSize = 1;
  int checkCharSet = 0;
  // An id outside 0 to 7 is replaced by the library's own, or by 0 if that is unusable too.
  // checkCharSet remembers that the caller did not choose it.
  if (charSet > 7 || charSet < 0) {
    charSet = GetCharSetId();
    if (charSet < 0 || charSet >= kFontCharSetCount) charSet = 0;
    checkCharSet = 1;
  }
  // 0xFFFF means no code page of its own. Id 1 passed by the caller gives 932, but the same id
  // reached through the fallback gives 0xFFFF, and Font_GetCharCodeFormat then follows the
  // library's setting.
  const uint16_t codePage = checkCharSet || charSet == 0 ? 0xFFFF : FontCharSetCodePage[charSet];
  if (!(type & 1)) edgeSize = 0;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry) return -1;
  // The worker skips this, since the pending request is the one it is running.
  if (entry->asyncLoadCount > 0 && entry->asyncLoadRequest >= 0 && !worker) RunAsyncLoadNow(entry->asyncLoadRequest);
  // On an 8-bit screen the antialiasing bit is dropped, so type 3 becomes 1, and Font_GetInfo
  // reports the reduced type.
  if (Gfx_GetColorBitDepth() == 8) type &= ~2;
  FontRecord* font = reinterpret_cast<FontRecord*>(entry);
  font->metrics.size = static_cast<uint16_t>(size);
  font->metrics.thickness = static_cast<uint16_t>(thickness);
  font->metrics.italic = Font_ItalicByte(italic);
  font->metrics.charSet = static_cast<uint16_t>(charSet);
  font->metrics.charSetCodePage = codePage;
  font->type = static_cast<uint32_t>(type);
  font->edgeSize = edgeSize;
  font->spacing = 0;
  font->lineSpacingSet = 0;
  font->charCodeFormat = -1;
  font->deletedFlag = nullptr;
  font->isFontFile = 0;
  font->faceName[0] = 0;
  if (face) WideStrNCopyBounded(font->faceName, sizeof(font->faceName), face, 255);
  font->faceName[255] = 0;
  // Only edges above 4 use a brush; Font_DeleteHandleEntry tests the same limit, so the two must
  // change together.
  if (edgeSize > 4 && Font_MakeEdgeBrush(font) < 0) return -1;
  if (FontWin_CreateGdiFont(params, font, checkCharSet) != 0) return -1;
  ConvertText(font->faceName, -1, GetWideCodePage(), font->faceNameChar, sizeof(font->faceNameChar),
              GetCharCodePage());
  font->faceNameChar[255] = 0;
  if (Font_SetupGlyphCache(params, font, worker) < 0) {
    FontWin_ReleaseFont(font);
    return -1;
  }
  return 0;
}

// The lookup lets a pending load finish before the deletion. The handle is not resolved, so -2
// does not delete the default font.
int Font_Delete(int handle) {
  if (!Font_GetRecord(handle)) return -1;
  return DeleteHandle(handle);
}

int Font_IsValid(int handle) { return Font_GetRecord(Font_ResolveHandle(handle)) ? 1 : 0; }

int Font_GetSize(int handle) {
  const FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  return font ? font->metrics.size : -1;
}

int Font_GetUseTextureCache(int handle) {
  const FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  return font ? static_cast<int>(font->textureCache) : -1;
}

// Each output pointer may be null. The values are those after defaulting, so a size passed as -1
// reads back as 16. The face buffer must hold up to 256 units.
int Font_GetInfo(wchar_t* face, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                 int* italic) {
  const FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  if (face) WideStrCopy(face, font->faceName);
  if (size) *size = font->metrics.size;
  if (thickness) *thickness = font->metrics.thickness;
  if (type) *type = static_cast<int>(font->type);
  if (charSet) *charSet = font->metrics.charSet;
  if (edgeSize) *edgeSize = font->edgeSize;
  if (italic) *italic = font->metrics.italic;
  return 0;
}

// An explicitly set format wins, then the character set's code page, then the library's. Setting
// -1 brings the fallbacks back.
int Font_GetCharCodeFormat(int handle) {
  const FontRecord* font = Font_GetRecord(handle);
  if (!font) return -1;
  if (font->charCodeFormat != -1) return font->charCodeFormat;
  if (font->metrics.charSetCodePage != 0xFFFF) return font->metrics.charSetCodePage;
  return GetCharCodePage();
}

int Font_SetCharCodeFormat(int codePage, int handle) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  font->charCodeFormat = codePage;
  return 0;
}

int Font_GetSpacing(int handle) {
  const FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  return font ? font->spacing : -1;
}

int Font_SetSpacing(int spacing, int handle) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  font->spacing = spacing;
  return 0;
}

// The separate flag lets any value count, zero included. Until it is set, Font_LayoutCore uses the
// height less the leading offset, for example 20 - 4 = 16.
int Font_SetLineSpacing(int lineSpacing, int handle) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  font->lineSpacing = lineSpacing;
  font->lineSpacingSet = 1;
  return 0;
}

// The caller keeps ownership of the flag, which must stay valid until the font is deleted or the
// pointer is replaced. It is cleared here and becomes 1 on deletion.
int Font_SetLostFlagPointer(int handle, int* flag) {
  FontRecord* font = Font_GetRecord(Font_ResolveHandle(handle));
  if (!font) return -1;
  font->deletedFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

// Graph fields start at -1, the mark for none, so that deleting a font whose setup stopped early
// does not take zero for a graph handle.
int Font_InitHandleEntry(HandleEntryHeader* entry) {
  FontRecord* font = reinterpret_cast<FontRecord*>(entry);
  font->winState = &font->win;
  for (int& graph : font->spareGraphs) graph = -1;
  font->cacheGraph = -1;
  font->edgeGraph = -1;
  return 0;
}

// Each resource is tested before its release and its field reset afterwards, because setup may
// have failed at any step.
int Font_DeleteHandleEntry(HandleEntryHeader* entry) {
  FontRecord* font = reinterpret_cast<FontRecord*>(entry);
  FontWin_Terminate(font);
  if (font->memCache) TrackedFree(font->memCache);
  font->memCache = nullptr;
  if (font->workBuffer) TrackedFree(font->workBuffer);
  font->workBuffer = nullptr;
  for (int& graph : font->spareGraphs) {
    if (graph != -1) Gfx_DeleteGraph(graph);
    graph = -1;
  }
  for (int* graph : {&font->cacheGraph, &font->edgeGraph}) {
    if (*graph != -1) Gfx_DeleteGraph(*graph);
    *graph = -1;
  }
  if (font->cacheImage.pixels) TrackedFree(font->cacheImage.pixels);
  font->cacheImage.pixels = nullptr;
  // The kerning table is freed on its own only when there is no file image copy. This test has to
  // come before the copy is released, which clears the pointer it depends on.
  if (!font->file.imageCopy && font->kerning) TrackedFree(font->kerning);
  font->kerning = nullptr;
  if (font->file.imageCopy) TrackedFree(font->file.imageCopy);
  font->file.imageCopy = nullptr;
  if (font->edgeSize > 4 && font->edgeBrush.pixels) BaseImage_Release(&font->edgeBrush);
  if (font->deletedFlag) *font->deletedFlag = 1;
  return 0;
}

}  // namespace VaDed
