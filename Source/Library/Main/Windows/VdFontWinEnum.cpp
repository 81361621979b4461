// Installed faces: whether a face exists in a character set, and the list of face names.
#include <cstring>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdMemory.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {

constexpr int kSlotUnits = 64;  // 128-byte wide slots

struct EnumRequest {
  wchar_t* buffer;  // null: count or test only
  int maxCount;     // 0 = all
  int count;
  int found;
  int scriptFilter;
  const wchar_t* face;  // null: every face
};

bool AlreadyCollected(const EnumRequest* r, const wchar_t* name) {
  for (int i = 0; i < r->count; ++i)
    if (WideStrCmp(r->buffer + i * kSlotUnits, name) == 0) return true;
  return false;
}

int AppendFaceName(EnumRequest* r, const wchar_t* name) {
  if (!r->buffer) {
    ++r->count;  // counting pass: an upper bound, duplicates included
    return 1;
  }
  if (AlreadyCollected(r, name)) return 1;
  WideStrNCopyBounded(r->buffer + r->count * kSlotUnits, kSlotUnits * 2, name, kSlotUnits - 1);
  ++r->count;
  return r->maxCount > 0 && r->count >= r->maxCount ? 0 : 1;
}

int CALLBACK FontWin_EnumFaceProcEx(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM param) {
  auto* r = reinterpret_cast<EnumRequest*>(param);
  const wchar_t* name = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont)->elfFullName;
  if (name[0] == L'@') return 1;
  if (!r->buffer && r->maxCount < 0) {
    r->found = 1;
    return 1;
  }
  return AppendFaceName(r, name);
}

int CALLBACK FontWin_EnumFaceProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
  auto* r = reinterpret_cast<EnumRequest*>(param);
  const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
  if (r->scriptFilter) {
    if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
    if (WideStrCmp(full->elfScript, L"日本語") != 0 && WideStrCmp(full->elfScript, L"日文") != 0) return 1;
  }
  if (full->elfFullName[0] == L'@') return 1;
  return AppendFaceName(r, full->elfFullName);
}

int FontWin_EnumFaces(EnumRequest* r, int useCharSet, int charSet) {
  EnsureWinApiBound();
  HDC dc = WinApi.GetDCFunc(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = static_cast<BYTE>(!useCharSet || charSet < 0 || charSet >= kFontCharSetCount
                                       ? 1
                                       : FontCharSetPlatform[charSet]);
  if (r->face) WideStrNCopyBounded(lf.lfFaceName, sizeof(lf.lfFaceName), r->face, 31);
  CallEnumFontFamiliesExW(dc, &lf, useCharSet ? FontWin_EnumFaceProcEx : FontWin_EnumFaceProc, reinterpret_cast<LPARAM>(r), 0);
  WinApi.ReleaseDCFunc(nullptr, dc);
  return 0;
}

}  // namespace

int Font_CountFaceMatches(wchar_t* buffer, int maxCount, const wchar_t* face, int charSet) {
  EnumRequest r{buffer, maxCount, 0, 0, 0, face};
  FontWin_EnumFaces(&r, 1, charSet);
  return r.count;
}

int Font_EnumFaceNamesCore(wchar_t* scratch, int maxCount, int scriptFilter, int useCharSet, int charSet,
                           const wchar_t* face, int match) {
  if (match) {
    EnumRequest r{nullptr, -1, 0, 0, 0, face};
    FontWin_EnumFaces(&r, 1, charSet);
    return r.found;
  }
  const int filter = useCharSet ? 0 : scriptFilter;
  if (scratch) {
    EnumRequest r{scratch, maxCount, 0, 0, filter, face};
    FontWin_EnumFaces(&r, useCharSet, charSet);
    return r.count;
  }
  // Count first, then collect into a buffer of that size.
  EnumRequest counting{nullptr, 0, 0, 0, filter, face};
  FontWin_EnumFaces(&counting, useCharSet, charSet);
  if (counting.count == 0) return 0;
  auto* buffer = static_cast<wchar_t*>(
      TrackedAllocZeroed(static_cast<size_t>(counting.count) * kSlotUnits * 2, "VaDizuWin", __LINE__));
  if (!buffer) return -1;
  EnumRequest r{buffer, maxCount > 0 && maxCount < counting.count ? maxCount : counting.count, 0, 0, filter, face};
  FontWin_EnumFaces(&r, useCharSet, charSet);
  TrackedFree(buffer);
  return r.count;
}

int Font_EnumFaceNames(char* buffer, int maxCount, int scriptFilter, int useCharSet, int charSet, const char* face,
                       int match) {
  wchar_t wideFace[256] = {};
  if (face) Font_ConvertToWide(face, -1, GetCharCodePage(), wideFace, 256);
  const wchar_t* facePtr = face ? wideFace : nullptr;
  if (match || !buffer) return Font_EnumFaceNamesCore(nullptr, maxCount, scriptFilter, useCharSet, charSet, facePtr, match);
  // Count first so that the scratch buffer holds exactly the names there are.
  int count = Font_EnumFaceNamesCore(nullptr, 0, scriptFilter, useCharSet, charSet, facePtr, 0);
  if (count <= 0) return count;
  count += 1;
  auto* scratch = static_cast<wchar_t*>(TrackedAllocZeroed(static_cast<size_t>(count) * kSlotUnits * 2, "VaDizuWin", __LINE__));
  if (!scratch) return -1;
  const int got = Font_EnumFaceNamesCore(scratch, maxCount > 0 && maxCount < count ? maxCount : count, scriptFilter,
                                         useCharSet, charSet, facePtr, 0);
  for (int i = 0; i < got; ++i)
    ConvertText(scratch + i * kSlotUnits, -1, GetWideCodePage(), buffer + i * 64, 64, GetCharCodePage());
  TrackedFree(scratch);
  return got;
}

int Font_FaceExists(const char* face, int charSet) { return Font_EnumFaceNames(nullptr, 0, 0, 1, charSet, face, 1); }

}  // namespace VaDed
