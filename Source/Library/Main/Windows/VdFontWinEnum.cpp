// Installed faces: whether a face exists in a character set, and the list of face names.
#include <cstring>
#include <string>
#include <vector>

#include "VdBase.h"
#include "VdChar.h"
#include "VdFont.h"
#include "VdMemory.h"
#include "VdWinAPI.h"

namespace VaDed {

namespace {

// Lists or tests installed faces through the GDI font enumeration. The entry functions fill an
// EnumRequest and hand it to FontWin_EnumFaces, whose callbacks get it back through LPARAM and
// update it while the call runs. Names collect in 64-unit slots of a wide buffer or, for a bare
// count, in a list of distinct names. The narrow entry converts the face to wide, runs the core
// and converts the slots back; a failed allocation gives -1.
constexpr int kSlotUnits = 64;  // 128-byte wide slots
// A listing without the caller's scratch buffer collects into one block this large.
constexpr size_t kListingScratchBytes = 268435456;
// 268435456 / 128 gives 2097152 slots; where the block is allocated here, maxCount is capped to
// this so that collecting cannot run past its end.
constexpr int kListingScratchSlots = static_cast<int>(kListingScratchBytes / (kSlotUnits * 2));

struct EnumRequest {
  wchar_t* buffer;  // null: count or test only
  int maxCount;     // 0 = all
  int count;
  // Set only by FontWin_EnumFaceProcEx when there is no buffer. A match test returns it, since
  // count stays 0 there for want of a distinct list.
  int found;
  int scriptFilter;
  const wchar_t* face;  // null: every face
  // Without a buffer: the names met so far, so that a face listed once per script counts once.
  std::vector<std::wstring>* distinct = nullptr;
};

bool AlreadyCollected(const EnumRequest* r, const wchar_t* name) {
  for (int i = 0; i < r->count; ++i)
    if (WideStrCmp(r->buffer + i * kSlotUnits, name) == 0) return true;
  return false;
}

void CountDistinctName(EnumRequest* r, const wchar_t* name) {
  if (!r->distinct) return;
  for (const std::wstring& seen : *r->distinct)
    if (WideStrCmp(seen.c_str(), name) == 0) return;
  r->distinct->emplace_back(name);
  ++r->count;
}

int AppendFaceName(EnumRequest* r, const wchar_t* name) {
  if (!r->buffer) {
    CountDistinctName(r, name);
    return 1;
  }
  if (AlreadyCollected(r, name)) return 1;
  WideStrNCopyBounded(r->buffer + r->count * kSlotUnits, kSlotUnits * 2, name, kSlotUnits - 1);
  ++r->count;
  // GDI stops enumerating when a callback returns 0, which happens once the maxCount-th name is
  // stored; a maxCount of 0 never stops it.
  return r->maxCount > 0 && r->count >= r->maxCount ? 0 : 1;
}

int CALLBACK FontWin_EnumFaceProcEx(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM param) {
  auto* r = reinterpret_cast<EnumRequest*>(param);
  const wchar_t* name = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont)->elfFullName;
  // A leading @ marks the vertical-writing variant of a face, which would otherwise be listed
  // beside the plain one.
  if (name[0] == L'@') return 1;
  if (!r->buffer) {
    r->found = 1;
    CountDistinctName(r, name);
    return 1;
  }
  return AppendFaceName(r, name);
}

int CALLBACK FontWin_EnumFaceProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
  auto* r = reinterpret_cast<EnumRequest*>(param);
  const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
  if (r->scriptFilter) {
    if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
    // The script name comes localised, so Japanese is accepted in its Japanese and its Chinese
    // spelling.
    if (WideStrCmp(full->elfScript, L"日本語") != 0 && WideStrCmp(full->elfScript, L"日文") != 0) return 1;
  }
  if (full->elfFullName[0] == L'@') return 1;
  return AppendFaceName(r, full->elfFullName);
}

int FontWin_EnumFaces(EnumRequest* r, int useCharSet, int charSet) {
  EnsureWinApiBound();
  HDC dc = WinApi.GetDCFunc(nullptr);
  LOGFONTW lf{};
  // 1 is DEFAULT_CHARSET, for which GDI reports every character set; a charSet outside the table
  // falls back to it too.
  lf.lfCharSet = static_cast<BYTE>(!useCharSet || charSet < 0 || charSet >= kFontCharSetCount
                                       ? 1
                                       : FontCharSetPlatform[charSet]);
  // lfFaceName holds 32 units, so 31 leave room for the terminator. With a null face it stays
  // empty and GDI goes through all faces.
  if (r->face) WideStrNCopyBounded(lf.lfFaceName, sizeof(lf.lfFaceName), r->face, 31);
  CallEnumFontFamiliesExW(dc, &lf, useCharSet ? FontWin_EnumFaceProcEx : FontWin_EnumFaceProc, reinterpret_cast<LPARAM>(r), 0);
  WinApi.ReleaseDCFunc(nullptr, dc);
  return 0;
}

}  // namespace

int Font_CountFaceMatches(wchar_t* buffer, int maxCount, const wchar_t* face, int charSet) {
  std::vector<std::wstring> distinct;
  EnumRequest r{buffer, maxCount, 0, 0, 0, face, buffer ? nullptr : &distinct};
  FontWin_EnumFaces(&r, 1, charSet);
  return r.count;
}

int Font_EnumFaceNamesCore(wchar_t* scratch, int maxCount, int scriptFilter, int useCharSet, int charSet,
                           const wchar_t* face, int match) {
  // A test takes the character-set callback whatever useCharSet says, because only that one sets
  // found.
  if (match) {
    EnumRequest r{nullptr, 0, 0, 0, 0, face};
    FontWin_EnumFaces(&r, 1, charSet);
    return r.found;
  }
  const int filter = useCharSet ? 0 : scriptFilter;
  if (scratch) {
    EnumRequest r{scratch, maxCount, 0, 0, filter, face};
    FontWin_EnumFaces(&r, useCharSet, charSet);
    return r.count;
  }
  auto* buffer = static_cast<wchar_t*>(TrackedAlloc(kListingScratchBytes, "VaDizuWin", __LINE__));
  if (!buffer) return -1;
  EnumRequest r{buffer, maxCount > 0 && maxCount < kListingScratchSlots ? maxCount : kListingScratchSlots, 0, 0, filter,
                face};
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
  auto* scratch = static_cast<wchar_t*>(TrackedAllocZeroed(kListingScratchBytes, "VaDizuWin", __LINE__));
  if (!scratch) return -1;
  const int got =
      Font_EnumFaceNamesCore(scratch, maxCount > 0 && maxCount < kListingScratchSlots ? maxCount : kListingScratchSlots,
                             scriptFilter, useCharSet, charSet, facePtr, 0);
  // Slot i is written at byte i * 64, so name 3 starts at byte 192; the caller's buffer needs 64
  // bytes for each name returned.
  for (int i = 0; i < got; ++i)
    ConvertText(scratch + i * kSlotUnits, -1, GetWideCodePage(), buffer + i * 64, 64, GetCharCodePage());
  TrackedFree(scratch);
  return got;
}

int Font_FaceExists(const char* face, int charSet) { return Font_EnumFaceNames(nullptr, 0, 0, 1, charSet, face, 1); }

}  // namespace VaDed
