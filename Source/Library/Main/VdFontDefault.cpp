// The default font: the global default settings, the font made from them whenever they change,
// and the fall-back to the built-in 8 x 16 font when no platform font can be made.
#include <cstring>
#include <initializer_list>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdString.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace VaDed {

// Holds the global default font settings and keeps one font handle in step with them. Setters such
// as Font_SetDefaultSize store a value in FontDefaults and, once FontModule is initialised, call
// Font_RefreshDefault; before that they only raise a flag for the value. Font_RefreshDefault keeps
// the current font if it still fits the settings and otherwise deletes it and makes a new one. If
// no platform font can be made, MakeBuiltinDefault puts together a fallback from a data image and
// graphs for the first 128 codes.
FontDefaultsRecord FontDefaults = {};
FontModuleState FontModule = {};

namespace {

// Refreshes now once the module runs; before that the setting only remembers that it was made.
int Refresh(int32_t* setFlag) {
  if (FontModule.initialised) return Font_RefreshDefault();
  if (setFlag) *setFlag = 1;
  return 0;
}

// The refresh does not compare character sets with the font itself, so a change has to be
// remembered in charSetChanged until the next font is made.
void StoreCharSet(int charSet) {
  if (charSet != FontDefaults.charSet) {
    FontDefaults.charSet = charSet;
    FontDefaults.charSetChanged = 1;
  }
}

// The data image supplies only the metrics; the glyphs are added as graphs afterwards. builtIn is
// set last, and it makes later refreshes check those graphs.
int MakeBuiltinDefault() {
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int handle = Font_CreateFromFontFileImage(&params, BuiltinFontImage, BuiltinFontImageSize, 0, -1,
                                                  GetLoadAsync());
  FontDefaults.handle = handle;
  if (Font_UnpackBuiltinPicture() < 0) return -1;
  // Graphs that cannot be made now leave the font without its glyphs; the next refresh finds them
  // missing and builds the fallback again.
  Font_MakeBuiltinGraphs();
  if (handle >= 0) Font_AttachBuiltinGlyphs(handle);
  FontDefaults.builtIn = 1;
  return 0;
}

}  // namespace

int Font_AttachBuiltinGlyphs(int handle) {
  for (int n = 0; n < 128; ++n) {
    const wchar_t code[2] = {static_cast<wchar_t>(n), 0};
    if (FontDefaults.builtInGraphs[n] > 0) Font_AddGraphGlyphW(handle, code, FontDefaults.builtInGraphs[n], 0, 0, 8);
  }
  return SetHandleLostFlag(handle, &FontDefaults.handle);
}

int Font_SetDefaultFace(const char* face, int charSet) {
  if (!face) return Font_SetDefaultFaceW(nullptr, charSet);
  const int length = CodePageStrLen(GetCharCodePage(), face);
  wchar_t stackName[256];
  wchar_t* name = stackName;
  void* owned = nullptr;
  int units = 256;
  // A length of 127 still fits the stack buffer. 128 allocates 514 bytes, which is 257 two-byte
  // units including the terminator.
  if (length * 2 >= 255) {
    owned = TrackedAlloc(static_cast<size_t>(length) * 4 + 2, "VaDizu", __LINE__);
    if (!owned) return -1;
    name = static_cast<wchar_t*>(owned);
    units = length * 2 + 1;
  }
  Font_ConvertToWide(face, -1, GetCharCodePage(), name, units);
  const int result = Font_SetDefaultFaceW(name, charSet);
  // Can go now, because Font_SetDefaultFaceW has copied the name into FontDefaults.
  if (owned) TrackedFree(owned);
  return result;
}

int Font_SetDefaultFaceW(const wchar_t* face, int charSet) {
  FontDefaults.face[0] = 0;
  if (face) WideStrNCopyBounded(FontDefaults.face, sizeof(FontDefaults.face), face, 255);
  FontDefaults.face[255] = 0;
  StoreCharSet(charSet);
  // Refresh raises only the one flag it is given, so the flag for the character set is raised
  // here.
  if (!FontModule.initialised) FontDefaults.charSetSet = 1;
  return Refresh(&FontDefaults.faceSet);
}

int Font_SetDefaultType(int type) {
  FontDefaults.type = type == -1 ? 0 : type;
  return Refresh(&FontDefaults.typeSet);
}

int Font_SetDefaultSize(int size) {
  FontDefaults.size = size == -1 ? 16 : size;
  return Refresh(&FontDefaults.sizeSet);
}

int Font_SetDefaultThickness(int thickness) {
  FontDefaults.thickness = thickness == -1 ? 6 : thickness;
  return Refresh(&FontDefaults.thicknessSet);
}

// Spacing is not among the values a refresh compares, so it is set on the font directly. The
// refresh comes first to make sure the handle is current.
int Font_SetDefaultSpacing(int spacing) {
  if (FontModule.initialised) {
    Font_RefreshDefault();
    FontDefaults.spacing = spacing;
    Font_SetSpacing(spacing, FontDefaults.handle);
    return 0;
  }
  FontDefaults.spacing = spacing;
  FontDefaults.spacingSet = 1;
  return 0;
}

// Negative values select the defaults: size 16, thickness 6, type 0, edge size 1. An edge size
// above 1 turns on the edge bit, so type 0 with edge size 2 becomes type 1. Everything is stored
// before a single refresh, so the font is rebuilt at most once.
int Font_SetDefaultAll(const wchar_t* face, int size, int thickness, int type, int charSet, int edgeSize, int italic) {
  if (type < 0) type = 0;
  if (edgeSize < 0) edgeSize = 1;
  FontDefaults.type = edgeSize > 1 ? (type | 1) : type;
  FontDefaults.size = size < 0 ? 16 : size;
  FontDefaults.thickness = thickness < 0 ? 6 : thickness;
  FontDefaults.face[0] = 0;
  if (face) WideStrNCopyBounded(FontDefaults.face, sizeof(FontDefaults.face), face, 255);
  FontDefaults.face[255] = 0;
  StoreCharSet(charSet);
  FontDefaults.edgeSize = edgeSize;
  FontDefaults.italic = italic;
  if (FontModule.initialised) return Font_RefreshDefault();
  for (int32_t* flag : {&FontDefaults.faceSet, &FontDefaults.typeSet, &FontDefaults.sizeSet,
                        &FontDefaults.thicknessSet, &FontDefaults.charSetSet, &FontDefaults.edgeSizeSet,
                        &FontDefaults.italicSet})
    *flag = 1;
  return 0;
}

// Stored without a refresh, so the present default font keeps its cache.
int Font_SetCacheGlyphCount(int count) {
  FontModule.requestedGlyphCount = count;
  return 0;
}

int Font_SetUseTextureCache(int flag) {
  FontModule.textureCacheDisabled = flag ? 0 : 1;
  return 0;
}

// The handle may change with any refresh, so fetch it again instead of keeping it.
int Font_GetDefaultHandle() {
  Font_RefreshDefault();
  return FontDefaults.handle;
}

int Font_RefreshDefault() {
  const int type = FontDefaults.type == -1 ? 0 : FontDefaults.type;
  const int wantedEdge = (type & 1) ? FontDefaults.edgeSize : -1;
  const int wantedType = wantedEdge > 1 ? (type | 1) : type;
  const int size = FontDefaults.size == -1 ? 16 : FontDefaults.size;
  const int thickness = FontDefaults.thickness == -1 ? 6 : FontDefaults.thickness;
  if (FontDefaults.handle > 0) {
    if (FontDefaults.builtIn) {
      // The fallback is checked for its graphs and its record only, not against the settings.
      bool graphsExist = true;
      for (int graph : FontDefaults.builtInGraphs) graphsExist = graphsExist && Gfx_IsGraphValid(graph);
      if (graphsExist && Font_GetRecord(FontDefaults.handle)) return 0;
    } else if (FontRecord* font = Font_GetRecord(FontDefaults.handle)) {
      // An empty face name accepts whatever face the font has, and the edge size counts only when
      // the edge bit is set.
      const bool same = (FontDefaults.face[0] == 0 || WideStrCmp(FontDefaults.face, font->faceName) == 0) &&
                        static_cast<uint32_t>(wantedType) == font->type && size == font->metrics.size &&
                        thickness == font->metrics.thickness && !FontDefaults.charSetChanged &&
                        (!(wantedType & 1) || (wantedEdge == -1 ? 1 : wantedEdge) == font->edgeSize) &&
                        Font_ItalicByte(FontDefaults.italic) == font->metrics.italic;
      if (same) return 0;
    }
    DeleteHandle(FontDefaults.handle);
  }
  FontCreateParams params;
  Font_FillCreateParams(&params);
  if (!Win_GetRunWhenInactive()) Win_WaitWhileInactive();
  int handle = NewHandle(HandleType_Font, 0, -1);
  if (handle >= 0 && Font_SetupSystemFont(&params, handle, FontDefaults.face, FontDefaults.size,
                                          FontDefaults.thickness, FontDefaults.type, FontDefaults.charSet,
                                          (FontDefaults.type & 1) ? FontDefaults.edgeSize : -1,
                                          FontDefaults.italic, 0) < 0) {
    DeleteHandle(handle);
    // The value -1 leads to the built-in font at the end.
    handle = -1;
  }
  FontDefaults.handle = handle;
  // Cleared whether or not the platform font was made; left set, it would make each later refresh
  // rebuild a platform font.
  FontDefaults.charSetChanged = 0;
  if (handle >= 0) {
    FontDefaults.builtIn = 0;
    // Spacing is not part of the setup call above, so a new font needs it applied again; line
    // spacing follows only if it was ever set.
    Font_SetSpacing(FontDefaults.spacing, handle);
    if (FontDefaults.lineSpacingSet) Font_SetLineSpacing(FontDefaults.lineSpacing, handle);
    SetHandleLostFlag(handle, &FontDefaults.handle);
    return 0;
  }
  return MakeBuiltinDefault();
}

}  // namespace VaDed
