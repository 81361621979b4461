// Fonts: font handles on platform faces or on font data images, the glyph cache and its
// rasteriser, text layout, measuring and drawing, the default font with its built-in 8 x 16
// fallback, and the module's start, reset, restore and end.
//
// The library's font buffers are tracked under the source names "VaDizu" (portable part) and
// "VaDizuWin" (the platform back end).
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdASyncLoad.h"
#include "VdHandle.h"
#include "VdMemImg.h"

namespace VaDed {

// ---- type codes and character sets ------------------------------------------------------------

// Bit 0 edge, bit 1 antialiasing, bits 4-5 the oversampling factor (1 = 4x4, 2 = 8x8, 3 = 16x16).
constexpr int RE_ZUZEVOVI_NORMAL = 0;
constexpr int RE_ZUZEVOVI_EDGE = 1;
constexpr int RE_ZUZEVOVI_ANTIALIASING = 2;
constexpr int RE_ZUZEVOVI_ANTIALIASING_EDGE = 3;
constexpr int RE_ZUZEVOVI_ANTIALIASING_4X4 = 18;
constexpr int RE_ZUZEVOVI_ANTIALIASING_EDGE_4X4 = 19;
constexpr int RE_ZUZEVOVI_ANTIALIASING_8X8 = 34;
constexpr int RE_ZUZEVOVI_ANTIALIASING_EDGE_8X8 = 35;
constexpr int RE_ZUZEVOVI_ANTIALIASING_16X16 = 50;
constexpr int RE_ZUZEVOVI_ANTIALIASING_EDGE_16X16 = 51;

constexpr int kFontHandleMax = 256;
constexpr int kFontCharSetCount = 8;
// The code page (0xFFFF = none) and the platform character set of each FontCharSet code.
extern const uint16_t FontCharSetCodePage[kFontCharSetCount];
extern const uint8_t FontCharSetPlatform[kFontCharSetCount];

constexpr int kGlyphRingMax = 2024;
constexpr int kGlyphExtendedMax = 1024;
constexpr int kImageGlyphMax = 256;
constexpr int kSubstituteFontMax = 16;
constexpr uint32_t kVariationSelectorFirst = 917760;
constexpr uint32_t kVariationSelectorLast = 917999;

// ---- records ----------------------------------------------------------------------------------

struct FontCreateParams {
  int32_t textureCacheDisabled;
  int32_t cache16BitOnly;
  int32_t glyphCount;  // 0 = sized automatically
  int32_t whitePalette;
  int32_t leadingCompensationOff;
};

struct KerningPair {
  uint32_t first;
  uint32_t second;
  int32_t amount;
  int32_t reserved;
};

struct GlyphCodeSlot;

struct GlyphCacheEntry {
  uint32_t code;
  uint32_t selector;
  uint8_t inUse;
  uint8_t imageGlyph;
  int16_t xOffset;
  int16_t yOffset;
  int16_t advance;
  uint16_t width;
  uint16_t height;
  int32_t slot;  // ring index; an image glyph keeps its graph handle here
  int32_t cellX;
  int32_t cellY;
  KerningPair* kerning;
  int32_t kerningCount;
  GlyphCodeSlot* codeSlot;
};

struct GlyphCodeSlot {
  int32_t cached;
  GlyphCacheEntry* entry;
};

struct SubstituteFont {
  int handle;
  int x, y;
};

// The metrics block, shared byte for byte with the font data image.
#pragma pack(push, 1)
struct FontMetricsBlock {
  uint16_t thickness;
  uint16_t size;
  uint16_t height;
  uint16_t leadingOffset;
  uint8_t italic;
  uint8_t pad0;
  uint16_t cellSize;
  uint16_t charSet;
  uint16_t charSetCodePage;
  int16_t ascent;
  uint8_t pad1[2];
  uint32_t kerningPairCount;
  uint8_t reserved[40];
};
#pragma pack(pop)
static_assert(sizeof(FontMetricsBlock) == 64);

struct FontWinState {
  uint32_t textOutMode;
  void* dib;  // HBITMAP
  uint8_t* dibPixels;
  uint32_t dibPitch;
  void* font;  // HFONT
  void* ranges;  // GLYPHSET
  uint8_t* outline;
  uint32_t outlineSize;
};

struct FontFileGroup {
  uint8_t* imageCopy;  // the one tracked allocation of the font data
  int imageSize;
  uint8_t* header;  // the unpacked header
  int headerSize;
  const uint8_t* glyphRecords;
  int glyphCount;
  const uint8_t* bitmapData;
  int bitmapDataSize;
  int bitmapFormat;  // 0, 4 or 8
  const uint8_t** codeTable;  // 0x10000 glyph records
  const uint8_t** extendedList;
  int extendedCount;
  uint8_t* decodeBuffer;
  int decodeBufferSize;
};

struct FontRecord {
  HandleEntryHeader header;
  FontWinState* winState;
  int* deletedFlag;
  int32_t isFontFile;
  FontFileGroup file;
  // The glyph cache.
  GlyphCacheEntry ring[kGlyphRingMax + 1];
  GlyphCodeSlot codeTable[0x10000];
  int32_t extendedCount;
  GlyphCacheEntry* extended[kGlyphExtendedMax];
  int32_t nextSlot;
  int32_t capacity;
  uint8_t* memCache;
  int32_t memCachePitch;
  int32_t memCacheBits;
  KerningPair* kerning;
  int32_t imageGlyphCount;
  GlyphCacheEntry imageGlyphs[kImageGlyphMax];
  int32_t substituteCount;
  SubstituteFont substitutes[kSubstituteFontMax];
  char faceNameChar[256];
  wchar_t faceName[256];
  FontMetricsBlock metrics;
  int32_t charCodeFormat;
  int32_t spacing;
  int32_t lineSpacingSet;
  int32_t lineSpacing;
  uint32_t type;
  int32_t edgeSize;
  BASEIMAGE edgeBrush;
  int32_t cacheWidth, cacheHeight;
  int32_t cellsPerColumn;
  uint8_t* workBuffer;
  int32_t workBufferSize;
  int32_t spareGraphs[4];
  int32_t cacheGraph;
  int32_t edgeGraph;
  int32_t cacheLost;
  BASEIMAGE cacheImage;
  int32_t cacheBits;
  int32_t whitePalette;
  float textureWidth, textureHeight;
  float textureWidthInv, textureHeightInv;
  int32_t dirty;
  PixelRect dirtyRect;
  uint32_t textureCache;
  int32_t paletteEntries;  // 0 without palette textures, else 16 or 256
  FontWinState win;
};

// ---- module state -----------------------------------------------------------------------------

struct FontDefaultsRecord {
  int32_t handle;
  int32_t faceSet;
  wchar_t face[256];
  int32_t size, sizeSet;
  int32_t thickness, thicknessSet;
  int32_t type, typeSet;
  int32_t charSet, charSetSet;
  int32_t charSetChanged;
  int32_t edgeSize, edgeSizeSet;
  int32_t italic, italicSet;
  int32_t spacing, spacingSet;
  int32_t lineSpacingSet, lineSpacing;
  int32_t builtIn;
  int32_t builtInGraphs[128];
  uint8_t* builtInPicture;  // 128 x 128 one-bit pixels, unpacked once per run
};
extern FontDefaultsRecord FontDefaults;

struct FontModuleState {
  int32_t initialised;
  wchar_t ideographicSpace;
  int32_t textureCacheDisabled;
  int32_t requestedGlyphCount;
};
extern FontModuleState FontModule;

// Level tables of the rasteriser, built by Font_InitModule.
extern uint8_t FontBitCount[256];
extern uint8_t FontLevel256To17[256];
extern uint8_t FontLevel16To17[16];
extern uint8_t FontLevel16To65[16];
extern const uint8_t FontLevel65To256[65];

// ---- handles and records ----------------------------------------------------------------------

FontRecord* Font_GetRecord(int handle);
// -2 becomes the default font's handle (made first when there is none yet).
int Font_ResolveHandle(int handle);
int Font_Create(const char* face, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                int reuseHandle);
int Font_CreateW(const FontCreateParams* params, const wchar_t* face, int size, int thickness, int type,
                 int charSet, int edgeSize, int italic, int reuseHandle, int async);
int Font_SetupSystemFont(const FontCreateParams* params, int handle, const wchar_t* face, int size, int thickness,
                         int type, int charSet, int edgeSize, int italic, int worker);
// The italic value as the record's byte holds it: the value given, except that a value whose low
// byte is 0 stays italic.
inline uint8_t Font_ItalicByte(int italic) {
  const uint8_t low = static_cast<uint8_t>(italic);
  return italic != 0 && low == 0 ? 1 : low;
}
// The loading worker's half of an asynchronous Font_CreateW.
void Font_CreateAsync(AsyncLoadRequest* request);
int Font_Delete(int handle);
int Font_IsValid(int handle);
int Font_GetSize(int handle);
int Font_GetUseTextureCache(int handle);
int Font_GetInfo(wchar_t* face, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                 int* italic);
int Font_GetCharCodeFormat(int handle);
int Font_SetCharCodeFormat(int codePage, int handle);
int Font_GetSpacing(int handle);
int Font_SetSpacing(int spacing, int handle);
int Font_SetLineSpacing(int lineSpacing, int handle);
int Font_SetLostFlagPointer(int handle, int* flag);
int Font_FillCreateParams(FontCreateParams* params);
int Font_InitHandleEntry(HandleEntryHeader* entry);
int Font_DeleteHandleEntry(HandleEntryHeader* entry);
int Font_MakeEdgeBrush(FontRecord* font);
// Converts a narrow string of the given code page to the wide code page into a buffer of the
// given units; the length is in code units, -1 to the terminator. Returns the units written.
int Font_ConvertToWide(const void* text, int length, int codePage, wchar_t* dest, int destUnits);

// Queues a creation on a loading worker: pack writes the request's parameters (with a null block
// it only measures them) and returns their size. The handle is flagged as loading; on failure it
// is deleted and -1 returned.
template <typename Pack>
int Font_QueueCreation(int handle, AsyncLoadFunction function, Pack pack) {
  AsyncLoadRequest* request = AllocAsyncLoadRequest(pack(nullptr));
  if (!request) {
    DeleteHandle(handle);
    return -1;
  }
  request->function = function;
  pack(request->parameters);
  int index = -1;
  if (QueueAsyncLoad(request, &index) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  BeginHandleAsyncLoad(handle, index);
  return 0;
}
// The end of a worker's creation: the result stored, the load ended, a failed handle deleted.
void Font_FinishAsyncCreation(int handle, int result);

// ---- default font -----------------------------------------------------------------------------

int Font_SetDefaultFace(const char* face, int charSet);
int Font_SetDefaultFaceW(const wchar_t* face, int charSet);
int Font_SetDefaultType(int type);
int Font_SetDefaultSize(int size);
int Font_SetDefaultThickness(int thickness);
int Font_SetDefaultSpacing(int spacing);
int Font_SetDefaultAll(const wchar_t* face, int size, int thickness, int type, int charSet, int edgeSize, int italic);
int Font_SetCacheGlyphCount(int count);
int Font_SetUseTextureCache(int flag);
int Font_GetDefaultHandle();
int Font_RefreshDefault();

// ---- glyph cache and rasteriser ---------------------------------------------------------------

int Font_SetupGlyphCache(const FontCreateParams* params, FontRecord* font, int worker);
int Font_ResetGlyphCache(FontRecord* font);
int Font_CreateCacheGraph(FontRecord* font, int worker);
int Font_FlushCacheToTexture(FontRecord* font);
GlyphCacheEntry* Font_AddGlyphs(int count, const uint32_t* codes, const uint32_t* selectors, FontRecord* font,
                                int textureFlag);
int Font_CacheString(FontRecord* font, const wchar_t* text, int length, uint32_t* codes, uint32_t* selectors,
                     int* count);
GlyphCacheEntry* Font_FindGlyph(FontRecord* font, uint32_t code, uint32_t selector, FontRecord** outFont,
                                int* outX, int* outY, int imageGlyphs, int logFlag);
int Font_RemoveSubstitute(int handle, int substitute);
uint32_t Font_GetWideCharCode(const wchar_t* text, int codePage, int* unitBytes);
int Font_RenderGlyph(FontRecord* font, GlyphCacheEntry* entry, uint32_t code, uint32_t selector, int blank,
                     int format, const uint8_t* bitmap, int width, int height, int pitch, int xOffset, int yOffset,
                     int advance, int textureFlag);

// ---- layout and drawing -----------------------------------------------------------------------

// Where the layout put one character: the character and its variation selector in the char code
// page, then its position, its advance and the line advance. Vertical text stores both pairs
// swapped: the position across the columns first, the line advance before the advance.
struct FontCharRecord {
  char text[14];
  uint16_t byteCount;
  float x, y;
  float advance, lineAdvance;
};
static_assert(sizeof(FontCharRecord) == 32);

struct FontDrawRequest {
  int draw;
  int x, y;
  float xf, yf;
  int integerCoords;
  int scale;
  double scaleX, scaleY;
  int rotate;
  float centerX, centerY;
  double angle;
  const wchar_t* text;
  uint32_t color;
  MEMIMG* target;
  const PixelRect* clip;
  int transparent;
  FontRecord* font;
  uint32_t edgeColor;
  int length;
  int vertical;
  int* outSize;
  int* outLines;
  FontCharRecord* outChars;
  int maxChars;
  int* outCharCount;
  int plane;
};

int Font_LayoutCore(const FontDrawRequest* request);
int Font_DrawText(int x, int y, const char* text, uint32_t color, uint32_t edgeColor);
int Font_DrawFormatted(int x, int y, uint32_t color, const char* format, ...);
int Font_DrawTextWithHandle(int x, int y, const char* text, uint32_t color, int handle, uint32_t edgeColor,
                            int vertical);
int Font_DrawTextCore(int x, int y, const wchar_t* text, int length, uint32_t color, int handle, uint32_t edgeColor,
                      int vertical);
int Font_DrawTextScaled(float x, float y, double scaleX, double scaleY, const char* text, uint32_t color, int handle,
                        uint32_t edgeColor, int vertical);
int Font_DrawTextScaledCoreF(float x, float y, double scaleX, double scaleY, const wchar_t* text, int length,
                             uint32_t color, int handle, uint32_t edgeColor, int vertical);
int Font_DrawTextScaledCore(int x, int y, double scaleX, double scaleY, const wchar_t* text, int length,
                            uint32_t color, int handle, uint32_t edgeColor, int vertical);
int Font_DrawTextRotated(int x, int y, double scaleX, double scaleY, double centerX, double centerY, double angle,
                         uint32_t color, int handle, uint32_t edgeColor, int vertical, const char* text);
int Font_DrawTextRotatedCore(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                             double angle, uint32_t color, int handle, uint32_t edgeColor, int vertical,
                             const wchar_t* text, int length);
int Font_GetTextWidth(const char* text, int length, int handle, int vertical);
int Font_GetTextWidthDefault(const char* text, int length, int vertical);
int Font_GetTextWidthW(const wchar_t* text, int length, int limit, int handle, int vertical);
int Font_GetTextWidthScaledW(double scaleX, const wchar_t* text, int length, int limit, int handle, int vertical);
// Measures a wide text: its size (width, height) and line count, as the layout reports them.
int Font_GetTextSizeW(const wchar_t* text, int length, int handle, int vertical, int* width, int* height,
                      int* lines);

// ---- font data images and image glyphs --------------------------------------------------------

int Font_CreateFromFontFileImage(const FontCreateParams* params, const void* image, int imageSize, int edgeSize,
                                 int reuseHandle, int async);
int Font_SetupFromFontFile(const FontCreateParams* params, int handle, const void* image, int imageSize,
                           int edgeSize, int worker);
// The loading worker's half of an asynchronous Font_CreateFromFontFileImage.
void Font_CreateFromFontFileImageAsync(AsyncLoadRequest* request);
int Font_AddGraphGlyph(int handle, const char* text, int graph, int xOffset, int yOffset, int advance);
int Font_AddGraphGlyphW(int handle, const wchar_t* text, int graph, int xOffset, int yOffset, int advance);
GlyphCacheEntry* Font_FindImageGlyph(FontRecord* font, uint32_t code, uint32_t selector);
// The embedded fallback font: its font data image and its glyph picture.
extern const uint8_t BuiltinFontImage[];
extern const int BuiltinFontImageSize;
extern const char BuiltinFontPicture[];
int Font_UnpackBuiltinPicture();
// Gives the font the built-in glyph graphs as image glyphs of codes 0 to 127 and makes it the
// default font's handle for the handle manager.
int Font_AttachBuiltinGlyphs(int handle);
int Font_MakeBuiltinGraphs();
int Font_ReleaseBuiltin();

// ---- module lifecycle -------------------------------------------------------------------------

int Font_InitModule();
int Font_InitHandles(int terminating);
int Font_ResetAll();
int Font_TerminateModule();
int Font_RestoreAll();
int Font_DumpHandle(HandleEntryHeader* entry);
const wchar_t* Font_TypeName(int type);

// ---- platform back end (Windows/VdFontWin*.cpp) -----------------------------------------------

int FontWin_CreateGdiFont(const FontCreateParams* params, FontRecord* font, int checkCharSet);
int FontWin_SetupDc(const FontCreateParams* params, FontRecord* font, int worker);
int FontWin_BeginGlyphDraw(FontRecord* font);
int FontWin_RenderGlyph(FontRecord* font, GlyphCacheEntry* entry, uint32_t code, uint32_t selector, int textureFlag);
int FontWin_EndGlyphDraw(FontRecord* font);
int FontWin_ReleaseFont(FontRecord* font);
int FontWin_Terminate(FontRecord* font);
int Font_FaceExists(const char* face, int charSet);
int Font_EnumFaceNames(char* buffer, int maxCount, int scriptFilter, int useCharSet, int charSet, const char* face,
                       int match);
int Font_EnumFaceNamesCore(wchar_t* scratch, int maxCount, int scriptFilter, int useCharSet, int charSet,
                           const wchar_t* face, int match);
int Font_CountFaceMatches(wchar_t* buffer, int maxCount, const wchar_t* face, int charSet);

}  // namespace VaDed
