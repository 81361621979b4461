// The font module's start and end, the reset that makes every font again, the restore after a
// lost device that keeps handle values, and the handle dump.
#include <cstring>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

const wchar_t* Font_TypeName(int type) {
  switch (type) {
    case 0: return L"RE_ZUZEVOVI_NORMAL";
    case 1: return L"RE_ZUZEVOVI_EDGE";
    case 2: return L"RE_ZUZEVOVI_ANTIALIASING";
    case 3: return L"RE_ZUZEVOVI_ANTIALIASING_EDGE";
    case 18: return L"RE_ZUZEVOVI_ANTIALIASING_4X4";
    case 19: return L"RE_ZUZEVOVI_ANTIALIASING_EDGE_4X4";
    case 34: return L"RE_ZUZEVOVI_ANTIALIASING_8X8";
    case 35: return L"RE_ZUZEVOVI_ANTIALIASING_EDGE_8X8";
    case 50: return L"RE_ZUZEVOVI_ANTIALIASING_16X16";
    case 51: return L"RE_ZUZEVOVI_ANTIALIASING_EDGE_16X16";
    default: return L"Null";
  }
}

int Font_InitModule() {
  if (FontModule.initialised) return -1;
  FontModule.initialised = 1;
  RegisterHandleType(HandleType_Font, static_cast<int>(sizeof(FontRecord)), kFontHandleMax, Font_InitHandleEntry,
                     Font_DeleteHandleEntry, Font_DumpHandle, L"Font");
  const char16_t space[2] = {0x3000, 0};
  wchar_t converted[4] = {};
  ConvertText(space, -1, kCodePageUtf16Le, converted, sizeof(converted), GetWideCodePage());
  FontModule.ideographicSpace = converted[0];
  FontDefaultsRecord& d = FontDefaults;
  if (!d.faceSet) d.face[0] = 0;
  if (!d.typeSet) d.type = 0;
  if (!d.sizeSet) d.size = 16;
  if (!d.thicknessSet) d.thickness = 6;
  if (!d.charSetSet) {
    d.charSet = GetCharSetId();
    d.charSetChanged = 1;
  }
  if (!d.edgeSizeSet) d.edgeSize = 1;
  if (!d.italicSet) d.italic = 0;
  if (!d.spacingSet) d.spacing = 0;
  d.lineSpacingSet = 0;
  d.faceSet = d.typeSet = d.sizeSet = d.thicknessSet = d.charSetSet = d.edgeSizeSet = d.italicSet = d.spacingSet = 0;
  for (int i = 0; i < 256; ++i) {
    int bits = 0;
    for (int b = i; b; b >>= 1) bits += b & 1;
    FontBitCount[i] = static_cast<uint8_t>(bits);
    FontLevel256To17[i] = static_cast<uint8_t>(i * 16 / 255);
  }
  for (int i = 0; i < 16; ++i) {
    FontLevel16To17[i] = static_cast<uint8_t>(i == 0 ? 0 : i + 1);
    FontLevel16To65[i] = static_cast<uint8_t>(i * 64 / 15);
  }
  Font_InitHandles(0);
  return 0;
}

int Font_InitHandles(int terminating) {
  LogAddLineUtf16(u"フォントの初期化を行います\n");
  LogIndentIn();
  wchar_t face[256] = {};
  int size = FontDefaults.size, thickness = FontDefaults.thickness, charSet = FontDefaults.charSet;
  int italic = FontDefaults.italic, edgeSize = FontDefaults.edgeSize, type = FontDefaults.type;
  std::memcpy(face, FontDefaults.face, sizeof(face));
  // The built-in font stands in for a default that could not be made: its face and metrics are
  // the fallback's own, not the settings, so the new default is made from the settings instead.
  if (FontDefaults.handle > 0 && !FontDefaults.builtIn) {
    if (const FontRecord* font = Font_GetRecord(FontDefaults.handle)) {
      std::memcpy(face, font->faceName, sizeof(face));
      size = font->metrics.size;
      thickness = font->metrics.thickness;
      charSet = font->metrics.charSet;
      italic = font->metrics.italic;
      edgeSize = font->edgeSize;
      type = static_cast<int>(font->type);
    }
  }
  DeleteHandlesOfType(HandleType_Font, nullptr);
  FontDefaults.handle = -1;
  if (!terminating) {
    FontCreateParams params;
    Font_FillCreateParams(&params);
    // What is made here is a platform font: were the built-in flag left set, the next refresh would
    // take it for the fallback and keep it whatever the settings say.
    FontDefaults.builtIn = 0;
    const int handle = Font_CreateW(&params, face, size, thickness, type, charSet, (type & 1) ? edgeSize : -1, italic,
                                    -1, 0);
    FontDefaults.handle = handle;
    if (handle >= 0) SetHandleLostFlag(handle, &FontDefaults.handle);
  }
  LogIndentOut();
  LogAddLineUtf16(u"フォントの初期化は正常に終了しました\n");
  return 0;
}

int Font_ResetAll() { return Font_InitHandles(0); }

int Font_TerminateModule() {
  if (!FontModule.initialised) return -1;
  Font_InitHandles(1);
  UnregisterHandleType(HandleType_Font);
  Font_ReleaseBuiltin();
  FontModule.initialised = 0;
  return 0;
}

int Font_RestoreAll() {
  HandleTypeTable& table = HandleTables[HandleType_Font];
  if (!table.registered) return -1;
  for (int index = 0; index < table.maxCount; ++index) {
    HandleEntryHeader* entry = table.entries[index];
    if (!entry) continue;
    FontRecord* font = reinterpret_cast<FontRecord*>(entry);
    const int handle = entry->handle;
    const int edgeSize = font->edgeSize, spacing = font->spacing;
    const int lineSpacingSet = font->lineSpacingSet, lineSpacing = font->lineSpacing;
    const int charCodeFormat = font->charCodeFormat;
    // Deleting the default font's handle clears the default handle field through its lost flag;
    // the font made again under the same value is the default again, or every restore would leave
    // the old one behind and make another.
    const bool isDefault = handle == FontDefaults.handle;
    FontCreateParams params;
    Font_FillCreateParams(&params);
    if (font->isFontFile) {
      const int size = font->file.imageSize;
      void* copy = TrackedAlloc(static_cast<size_t>(size), "VaDizu", __LINE__);
      if (!copy) {
        LogAddLineUtf16(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
        continue;
      }
      std::memcpy(copy, font->file.imageCopy, static_cast<size_t>(size));
      DeleteHandle(handle);
      if (NewHandle(HandleType_Font, 0, handle) == handle &&
          Font_SetupFromFontFile(&params, handle, copy, size, edgeSize, 0) < 0)
        DeleteHandle(handle);
      TrackedFree(copy);
    } else {
      wchar_t face[256];
      std::memcpy(face, font->faceName, sizeof(face));
      const int size = font->metrics.size, thickness = font->metrics.thickness, type = static_cast<int>(font->type);
      const int charSet = font->metrics.charSet, italic = font->metrics.italic;
      DeleteHandle(handle);
      if (NewHandle(HandleType_Font, 0, handle) == handle &&
          Font_SetupSystemFont(&params, handle, face, size, thickness, type, charSet, edgeSize, italic, 0) < 0)
        DeleteHandle(handle);
    }
    if (FontRecord* made = Font_GetRecord(handle)) {
      made->spacing = spacing;
      if (lineSpacingSet) {
        made->lineSpacingSet = 1;
        made->lineSpacing = lineSpacing;
      }
      made->charCodeFormat = charCodeFormat;
      if (isDefault) {
        FontDefaults.handle = handle;
        // The built-in font is nothing but its image glyphs.
        if (FontDefaults.builtIn) Font_AttachBuiltinGlyphs(handle);
        else SetHandleLostFlag(handle, &FontDefaults.handle);
      }
    }
  }
  return 0;
}

int Font_DumpHandle(HandleEntryHeader* entry) {
  const FontRecord* font = reinterpret_cast<const FontRecord*>(entry);
  wchar_t line[768];
  if (font->isFontFile) {
    const wchar_t* face = reinterpret_cast<const wchar_t*>(font->file.header + 24);
    wchar_t name[128] = {};
    std::memcpy(name, face, sizeof(name) - 2);
    // The file's own metrics: the glyph cache evens out the record's height.
    FontMetricsBlock file;
    std::memcpy(&file, font->file.header + 280, sizeof(file));
    WideSnprintf(line, 768, L"Handle:0x%08x IsFontFile:true  FontName:%s FontType:%s Size:%d Thickness:%d Height:%d\n",
                 entry->handle, name, Font_TypeName(static_cast<int>(font->type)), file.size, file.thickness,
                 file.height);
  } else {
    WideSnprintf(line, 768, L"Handle:0x%08x IsFontFile:false FontName:%s FontType:%s Size:%d Thickness:%d Height:%d\n",
                 entry->handle, font->faceName, Font_TypeName(static_cast<int>(font->type)), font->metrics.size,
                 font->metrics.thickness, font->metrics.height);
  }
  LogAddLineWide(line);
  return 0;
}

}  // namespace VaDed
