// Key-input strings on Windows: the IME (IMM32, bound by name) with the system's own composition
// and candidate windows hidden, the Text Services Framework sink that hands candidate lists to the
// library, the clipboard, and the drawing of the composition and the candidate list.
#include <initguid.h>
#include <windows.h>
#include <imm.h>
#include <msctf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "VdFont.h"
#include "VdGraphics.h"
#include "VdInput.h"
#include "VdInputStringState.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// The candidate-list element of the Text Services Framework, which the platform headers lack.
DEFINE_GUID(IID_D_ITfCandidateListUIElement, 0xea1ea138, 0x19df, 0x11d7, 0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43,
            0x5c);
// COM calls go by position in the vtable, so these methods must keep this order right after those
// of ITfUIElement. GetUpdatedFlags, GetDocumentMgr and the page methods have no caller here but
// hold their places; dropping one would shift GetCount, GetSelection or GetString onto another
// slot.
struct D_ITfCandidateListUIElement : public ITfUIElement {
  virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr** manager) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) = 0;
};
// Only elements that report themselves to the sink are shown, so the library draws the rest.
constexpr DWORD kActivateUiElementsOnly = 0x4;

namespace {

struct ImeState {
  // The context taken off the window while the IME is not wanted. KeyInput_RefreshImeState puts it
  // back, so it is overwritten only by a non-null handle.
  HIMC savedContext;
  int composing;
  // Room for 512 UTF-16 units and a terminator; compositionLength counts units, while
  // compositionCursor counts characters, with a surrogate pair as one.
  wchar_t composition[513];
  int compositionLength;
  int compositionCursor;  // characters
  // Clause boundaries in units, one more than there are clauses: {0, 2, 5} makes clauseCount 3 and
  // describes two clauses, units 0 to 1 and 2 to 4.
  uint32_t clauses[1024];
  int clauseCount;
  // One attribute byte per unit of the composition, so a clause boundary can serve as an index
  // into it.
  uint8_t attributes[1024];
  int attributeCount;
  uint8_t* candidates;  // shaped like CANDIDATELIST
  // Bytes in the candidates block. It is set once the block is filled, and DrawCandidates uses it
  // as the limit for its reads.
  int candidatesSize;
  // Set while IMN_SETOPENSTATUS is being handled, because that handler pumps messages and can be
  // entered again.
  int inOpenStatus;
  ITfThreadMgrEx* threadManager;
  ITfUIElementSink* sink;
  DWORD sinkCookie;
  // Raised by BeginUIElement for elements that are candidate lists; EndUIElement lowers it, not
  // below zero, and drops the candidates when it reaches zero.
  int elementCount;
  // While set, the sink supplies the candidates and the IMM notifications leave them alone.
  int tsfInUse;
};

// State shared by the message handler, the sink and the drawing. KeyInput_OnImeMessage fills the
// composition, its clauses, attributes and cursor; the candidates come either from the sink or
// from IMM, in one block layout; KeyInputPlatform_DrawIme only reads the result. Finished text
// does not stay here but goes on through KeyInput_StockChar.
ImeState Ime;

void DropCandidates() {
  if (Ime.candidates) TrackedFree(Ime.candidates);
  Ime.candidates = nullptr;
  Ime.candidatesSize = 0;
}

// Clears the counts and terminates the text. The old clause and attribute entries stay in their
// arrays, so readers must go by the counts. The composing flag is left to the callers.
void DropComposition() {
  Ime.compositionLength = 0;
  Ime.composition[0] = 0;
  Ime.compositionCursor = 0;
  Ime.clauseCount = 0;
  Ime.attributeCount = 0;
}


// Runs a function on the main window's input context when the IME functions are there.
template <typename F>
void WithContext(F f) {
  EnsureWinApiBound();
  if (!WinApi.ImmGetContextFunc || !WinApi.ImmReleaseContextFunc || !Win_GetMainWindow()) return;
  HIMC context = WinApi.ImmGetContextFunc(Win_GetMainWindow());
  // With no context associated, as after KeyInput_RefreshImeState has switched the IME off, the
  // callback does not run. Callers that need a result must therefore set its default beforehand.
  if (!context) return;
  f(context);
  // Pairs with the ImmGetContext call above, so a callback must not release the context or keep it
  // for later use.
  WinApi.ImmReleaseContextFunc(Win_GetMainWindow(), context);
}

void ReadComposition(HIMC context) {
  if (!WinApi.ImmGetCompositionStringWFunc) return;
  // IMM takes and returns sizes in bytes and adds no terminator. One wchar_t is held back for it:
  // at most 1024 bytes arrive, which is 512 units, and index 512 still takes the zero.
  const LONG bytes = WinApi.ImmGetCompositionStringWFunc(context, GCS_COMPSTR, Ime.composition,
                                                         sizeof Ime.composition - sizeof(wchar_t));
  // Errors come back as negative values and leave an empty composition, as a size of zero does.
  Ime.compositionLength = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
  Ime.composition[Ime.compositionLength] = 0;
}

void StoreResult(HIMC context) {
  if (!WinApi.ImmGetCompositionStringWFunc) return;
  // The first call, without a buffer, asks for the size in bytes; the second fetches the text. The
  // units are then handed on one by one, as if they had been typed.
  const LONG bytes = WinApi.ImmGetCompositionStringWFunc(context, GCS_RESULTSTR, nullptr, 0);
  if (bytes <= 0) return;
  std::vector<wchar_t> result(static_cast<size_t>(bytes) / sizeof(wchar_t) + 1);
  WinApi.ImmGetCompositionStringWFunc(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
  for (size_t i = 0; i < static_cast<size_t>(bytes) / sizeof(wchar_t); ++i)
    KeyInput_StockChar(static_cast<uint16_t>(result[i]));
}

void ReadCandidatesFromImm() {
  WithContext([](HIMC context) {
    if (!WinApi.ImmGetCandidateListWFunc) return;
    const DWORD size = WinApi.ImmGetCandidateListWFunc(context, 0, nullptr, 0);
    // The old list goes before the size is tested, so an answer of zero leaves no stale candidates
    // on show.
    DropCandidates();
    if (size == 0) return;
    Ime.candidates = static_cast<uint8_t*>(TrackedAllocZeroed(size, __FILE__, __LINE__));
    if (!Ime.candidates)
      ErrorExitFormat(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                      static_cast<int>(size));
    if (WinApi.ImmGetCandidateListWFunc(context, 0, reinterpret_cast<CANDIDATELIST*>(Ime.candidates), size) == 0) {
      DropCandidates();
      LogFormatUtf16(u"漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
      return;
    }
    // Set last: until then DrawCandidates sees a size of 0 and does not read the block.
    Ime.candidatesSize = static_cast<int>(size);
  });
}

// ---- The Text Services Framework sink ------------------------------------------------------------

void RebuildCandidatesFromElement(D_ITfCandidateListUIElement* element) {
  DropCandidates();
  UINT count = 0, selection = 0;
  // If either call fails, the list is treated as empty and a block with just its header is built.
  if (FAILED(element->GetCount(&count)) || FAILED(element->GetSelection(&selection))) count = selection = 0;
  std::vector<BSTR> strings(count, nullptr);
  // The block copies the layout of CANDIDATELIST: six 32-bit header fields (24 bytes), one 32-bit
  // offset per candidate, then the terminated strings. For strings of 3 and 1 units the first
  // starts at 24 + 8 = 32, the second at 40, and the block takes 44 bytes. DrawCandidates can thus
  // read lists from the sink and from IMM alike.
  size_t bytes = 24 + 4 * static_cast<size_t>(count);
  for (UINT i = 0; i < count; ++i) {
    if (FAILED(element->GetString(i, &strings[i]))) strings[i] = nullptr;
    // A string that could not be fetched still takes one unit for its terminator, so it shows up
    // as an empty candidate and the numbering of the others holds. The loop that fills the block
    // must add up the same sizes.
    bytes += (strings[i] ? std::wcslen(strings[i]) + 1 : 1) * sizeof(wchar_t);
  }
  Ime.candidates = static_cast<uint8_t*>(TrackedAllocZeroed(bytes, __FILE__, __LINE__));
  if (!Ime.candidates) {
    LogFormatUtf16(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                   static_cast<int>(bytes));
  } else {
    auto* header = reinterpret_cast<uint32_t*>(Ime.candidates);
    // In order: size, style, count, selection, page start and page size. DrawCandidates reads only
    // the count, the selection and the offsets, and works out the page itself.
    header[0] = static_cast<uint32_t>(bytes);
    header[1] = 0;
    header[2] = count;
    header[3] = selection;
    header[4] = 0;
    header[5] = 5;
    size_t offset = 24 + 4 * static_cast<size_t>(count);
    for (UINT i = 0; i < count; ++i) {
      header[6 + i] = static_cast<uint32_t>(offset);
      const size_t units = strings[i] ? std::wcslen(strings[i]) : 0;
      // The copy leaves the terminator out, since the block was allocated zeroed.
      if (units) std::memcpy(Ime.candidates + offset, strings[i], units * sizeof(wchar_t));
      offset += (units + 1) * sizeof(wchar_t);
    }
    Ime.candidatesSize = static_cast<int>(bytes);
  }
  // The strings from GetString belong to the caller, so they are freed here whether or not the
  // block could be allocated.
  for (BSTR s : strings)
    if (s && WinApi.SysFreeStringFunc) WinApi.SysFreeStringFunc(s);
}

// Looks up the element with this id and returns it as a candidate list, or null if it is of
// another kind or the services are not running. The caller owns the returned reference and must
// release it; the manager and the plain element are released here.
D_ITfCandidateListUIElement* CandidateElement(DWORD id) {
  if (!Ime.threadManager) return nullptr;
  ITfUIElementMgr* manager = nullptr;
  if (FAILED(Ime.threadManager->QueryInterface(IID_ITfUIElementMgr, reinterpret_cast<void**>(&manager)))) return nullptr;
  ITfUIElement* element = nullptr;
  D_ITfCandidateListUIElement* list = nullptr;
  if (SUCCEEDED(manager->GetUIElement(id, &element)) && element) {
    if (FAILED(element->QueryInterface(IID_D_ITfCandidateListUIElement, reinterpret_cast<void**>(&list)))) list = nullptr;
    element->Release();
  }
  manager->Release();
  return list;
}

}  // namespace

class VD_UIElementSink final : public ITfUIElementSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_ITfUIElementSink) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references;
    // The object deletes itself when the last reference goes, so it must be created with new.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // The library draws candidates itself, so the system never shows its own list.
  HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, BOOL* show) override {
    // Applies to elements of other kinds too, which are then hidden without being drawn here.
    if (show) *show = FALSE;
    if (D_ITfCandidateListUIElement* list = CandidateElement(id)) {
      ++Ime.elementCount;
      RebuildCandidatesFromElement(list);
      list->Release();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override {
    if (D_ITfCandidateListUIElement* list = CandidateElement(id)) {
      // The whole list is rebuilt on an update, without asking what changed, so a moved selection
      // and new strings take the same path.
      RebuildCandidatesFromElement(list);
      list->Release();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override {
    if (Ime.elementCount > 0 && --Ime.elementCount == 0) DropCandidates();
    return S_OK;
  }

 private:
  // The creator's own reference: StartTextServices holds it, and EndTextServices gives it up after
  // the framework has let go of the sink.
  long references = 1;
};

namespace {

void StartTextServices() {
  ITfThreadMgrEx* manager = nullptr;
  if (FAILED(CreateComInstanceAsync(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgrEx,
                                    reinterpret_cast<void**>(&manager), 0)) ||
      !manager)
    return;
  TfClientId client = 0;
  ITfSource* source = nullptr;
  auto* sink = new VD_UIElementSink;
  DWORD cookie = 0;
  if (FAILED(manager->ActivateEx(&client, kActivateUiElementsOnly)) ||
      FAILED(manager->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) ||
      FAILED(source->AdviseSink(IID_ITfUIElementSink, sink, &cookie))) {
    if (source) source->Release();
    // Gives up the creator's reference, which deletes the sink if nothing else holds it. The
    // fields of Ime are written only after full success, so threadManager stays null here and a
    // later KeyInputPlatform_Init tries again.
    sink->Release();
    manager->Release();
    return;
  }
  source->Release();
  Ime.threadManager = manager;
  Ime.sink = sink;
  Ime.sinkCookie = cookie;
  Ime.tsfInUse = 1;
}

void EndTextServices() {
  if (!Ime.threadManager) return;
  ITfSource* source = nullptr;
  if (SUCCEEDED(Ime.threadManager->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source)))) {
    // The sink is taken off before the manager is deactivated and released, since it reaches the
    // manager through Ime.threadManager in its callbacks.
    source->UnadviseSink(Ime.sinkCookie);
    source->Release();
  }
  Ime.threadManager->Deactivate();
  Ime.threadManager->Release();
  if (Ime.sink) Ime.sink->Release();
  Ime.threadManager = nullptr;
  Ime.sink = nullptr;
  Ime.tsfInUse = 0;
}

// ---- Drawing the composition and the candidates ---------------------------------------------------

void DrawCandidates(const KeyInputLayout& layout, int compositionTop) {
  if (!Ime.candidates || Ime.candidatesSize < 24) return;
  const auto* header = reinterpret_cast<const uint32_t*>(Ime.candidates);
  const int count = static_cast<int>(header[2]);
  const int selection = static_cast<int>(header[3]);
  // Checks that the offset table fits in the block before it is read. The product is taken in 64
  // bits, so a huge count cannot wrap round and pass.
  if (count <= 0 || 24 + 4 * static_cast<int64_t>(count) > Ime.candidatesSize) return;
  const int fs = layout.fontSize, u = fs / 3;
  PixelRect area{};
  Gfx_GetDrawArea(&area);
  int pageSize = 5;
  // Five rows and a footer are wanted, with a margin of u above and below. With fs 20 and u 6 that
  // is 6 * 20 + 12 = 132; in an area 100 high the page shrinks to (100 - 12) / 20 - 1 = 3 rows,
  // whose box is 92 high. At least one row remains.
  if (area.bottom - area.top < (pageSize + 1) * fs + 2 * u)
    pageSize = std::max(1, (area.bottom - area.top - 2 * u) / std::max(1, fs) - 1);
  // The page that holds the selection: with five rows, selection 7 gives 7 - 2 = 5, so candidates
  // 5 to 9 are shown, numbered 1 to 5.
  const int pageStart = selection - selection % pageSize;
  std::vector<std::wstring> lines;
  bool anyText = false;
  for (int i = pageStart; i < std::min(count, pageStart + pageSize); ++i) {
    const uint32_t offset = header[6 + i];
    // A candidate is read up to its terminator, and never past the end of the block.
    std::wstring candidate;
    if (offset < static_cast<uint32_t>(Ime.candidatesSize)) {
      const auto* text = reinterpret_cast<const wchar_t*>(Ime.candidates + offset);
      candidate.assign(text, wcsnlen(text, (static_cast<uint32_t>(Ime.candidatesSize) - offset) / sizeof(wchar_t)));
    }
    wchar_t number[16];
    std::swprintf(number, 16, L"%d:", i - pageStart + 1);
    anyText = anyText || !candidate.empty();
    lines.push_back(number + candidate);
  }
  if (!anyText) return;
  wchar_t footer[32];
  std::swprintf(footer, 32, L"%d/%d", selection + 1, count);
  auto width = [&](const std::wstring& text) {
    const int w = Font_GetTextWidthW(text.c_str(), static_cast<int>(text.size()), -1, layout.font, 0);
    return std::max(0, static_cast<int>(w * layout.scaleX));
  };
  int boxWidth = width(footer);
  for (const std::wstring& line : lines) boxWidth = std::max(boxWidth, width(line));
  boxWidth += 2 * u;
  const int boxHeight = (static_cast<int>(lines.size()) + 1) * fs + 2 * u;
  int top = compositionTop + fs * 3 / 2;
  int left = layout.left;
  // The box normally starts one and a half font heights below the top of the composition line. If
  // it would pass the bottom it goes above the line, and if there is no room there either it is
  // set against the bottom edge. With fs 20, the line at 400, a box of 132 and an area from 0 to
  // 480, 430 + 132 is too low, so the top becomes 268.
  if (top + boxHeight > area.bottom) {
    top = compositionTop - boxHeight >= area.top ? compositionTop - boxHeight : area.bottom - boxHeight;
  }
  if (left + boxWidth > area.right) left = area.right - boxWidth;
  const uint32_t* c = KeyInputState.colors;
  Gfx_DrawFilledBox(left, top, left + boxWidth, top + boxHeight, c[20]);
  Gfx_DrawBoxOutline(left, top, left + boxWidth, top + boxHeight, c[19]);
  // A copy, so that the caller's layout stays as it is. Its top and line height are those of the
  // box, because the line number passed below is the row within the box.
  KeyInputLayout text = layout;
  text.top = top + u;
  text.lineHeight = fs;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool selected = pageStart + static_cast<int>(i) == selection;
    KeyInput_DrawChars(text, left + u, static_cast<int>(i), lines[i].c_str(), static_cast<int>(lines[i].size()),
                       selected ? c[16] : c[14], selected ? c[17] : c[15]);
  }
  const std::wstring f = footer;
  KeyInput_DrawChars(text, left + boxWidth - u - width(f), static_cast<int>(lines.size()), f.c_str(),
                     static_cast<int>(f.size()), c[14], c[15]);
  // Tells the IME which page is on show, so that its own paging follows the rows drawn here.
  WithContext([&](HIMC context) {
    if (!WinApi.ImmNotifyIMEFunc) return;
    WinApi.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESIZE, 0, static_cast<DWORD>(pageSize));
    WinApi.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESTART, 0, static_cast<DWORD>(pageStart));
  });
}

}  // namespace

int KeyInputPlatform_DrawIme(const KeyInputLayout& layout, int cursorX, int cursorLine, int candidates) {
  const KeyInputModuleState& s = KeyInputState;
  if (!s.imeOpen || !s.imeOpenStatus || Ime.compositionLength == 0) return 0;
  // The target clause is the one whose characters the IME marks as being converted.
  int target = -1;
  // There is one boundary more than there are clauses, hence i + 1. The attribute of a clause's
  // first unit decides for the whole clause, and the first match wins.
  for (int i = 0; i + 1 < Ime.clauseCount && target < 0; ++i) {
    const uint32_t at = Ime.clauses[i];
    if (at < static_cast<uint32_t>(Ime.attributeCount) &&
        (Ime.attributes[at] == ATTR_TARGET_CONVERTED || Ime.attributes[at] == ATTR_TARGET_NOTCONVERTED))
      target = i;
  }
  auto clauseOf = [&](int unit) {
    for (int i = 0; i + 1 < Ime.clauseCount; ++i)
      if (static_cast<uint32_t>(unit) >= Ime.clauses[i] && static_cast<uint32_t>(unit) < Ime.clauses[i + 1]) return i;
    return -1;
  };
  int x = cursorX, line = cursorLine, character = 0, barX = cursorX, barLine = cursorLine;
  for (int i = 0; i < Ime.compositionLength;) {
    // A high surrogate is drawn together with the unit after it. So i moves in units while
    // character counts whole characters, the measure compositionCursor uses.
    const int n = (Ime.composition[i] >= 0xD800 && Ime.composition[i] <= 0xDBFF && i + 1 < Ime.compositionLength) ? 2 : 1;
    int drawnX = 0;
    KeyInput_Advance(layout, Ime.composition + i, n, &x, &line, &drawnX);
    // The place is taken after KeyInput_Advance, so when the character wraps to a new line the
    // cursor bar goes with it.
    if (character == Ime.compositionCursor) {
      barX = drawnX;
      barLine = line;
    }
    const bool isTarget = target >= 0 && clauseOf(i) == target;
    const int top = layout.top + line * layout.lineHeight;
    // The background must come before the text, which would otherwise be covered.
    Gfx_DrawFilledBox(drawnX, top, x, top + layout.fontSize, isTarget ? s.colors[13] : s.colors[8]);
    KeyInput_DrawChars(layout, drawnX, line, Ime.composition + i, n, isTarget ? s.colors[6] : s.colors[11],
                       s.compositionEdgeSet ? s.colors[7] : 0);
    i += n;
    ++character;
  }
  // A cursor behind the last character matches none in the loop, so the bar goes to where the next
  // one would start.
  if (Ime.compositionCursor >= character) {
    barX = x;
    barLine = line;
  }
  const int barTop = layout.top + barLine * layout.lineHeight;
  Gfx_DrawFilledBox(barX, barTop, barX + 2, barTop + layout.fontSize, s.colors[9]);
  if (candidates) DrawCandidates(layout, layout.top + cursorLine * layout.lineHeight);
  return 0;
}

int KeyInputPlatform_Init() {
  EnsureWinApiBound();
  Ime.composing = 0;
  DropComposition();
  DropCandidates();
  if (!KeyInputState.imeOpen && Win_GetMainWindow() && WinApi.ImmAssociateContextFunc) {
    HIMC previous = WinApi.ImmAssociateContextFunc(Win_GetMainWindow(), nullptr);
    // On a repeated start the window has no context left and null comes back; the handle saved
    // earlier must survive that.
    if (previous) Ime.savedContext = previous;
  }
  if (WindowState.osCode > 264 && !Ime.threadManager) StartTextServices();
  return 0;
}

int KeyInputPlatform_Pump() { return PumpMessagesCore(); }

int KeyInputPlatform_DropCandidates() {
  DropCandidates();
  return 0;
}

int KeyInputPlatform_Term() {
  // Comes first, so that no sink callback can build a new candidate list after the one here has
  // been freed.
  EndTextServices();
  DropCandidates();
  DropComposition();
  return 0;
}

// Code 54 is entry 0x36, which RefreshKeyboard sets from the system's right Shift state. Both
// functions go through Input_IsKeyDown, which can pump window messages, so shared state may change
// during the call.
int KeyInputPlatform_ShiftDown() { return Input_IsKeyDown(42) || Input_IsKeyDown(54); }
int KeyInputPlatform_CtrlDown() { return Input_IsKeyDown(29) || Input_IsKeyDown(157); }

int KeyInputPlatform_CopyText(const wchar_t* text, int units) {
  // The text need not end at units, so the copy supplies the terminator. A negative count is taken
  // as 0.
  std::wstring copy(text, static_cast<size_t>(std::max(0, units)));
  return SetClipboardText(copy.c_str());
}

int KeyInputPlatform_PasteToRing(int multiLine) {
  const int size = GetClipboardText(nullptr);
  if (size <= 0) return -1;
  // One more zeroed element than the size asked for; the loop below stops at the first zero.
  std::vector<wchar_t> text(static_cast<size_t>(size) + 1, 0);
  if (GetClipboardText(text.data()) != 0) return -1;
  for (size_t i = 0; i < text.size() && text[i]; ++i) {
    const wchar_t c = text[i];
    if (!multiLine && (c == L'\r' || c == L'\n')) continue;
    // A surrogate pair goes in whole or not at all.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1]) {
      const KeyInputModuleState& s = KeyInputState;
      // Free places in the ring, with one kept empty to tell full from empty: equal read and write
      // positions give kCharRingSize - 1, and a write position just behind the read position gives
      // 0. A pair needs two.
      const int free = (s.ringRead - s.ringWrite - 1 + kCharRingSize) % kCharRingSize;
      if (free < 2) break;
      KeyInput_StockChar(static_cast<uint16_t>(c));
      KeyInput_StockChar(static_cast<uint16_t>(text[++i]));
      continue;
    }
    if (KeyInput_StockChar(static_cast<uint16_t>(c)) != 0) break;
  }
  return 0;
}

int KeyInputPlatform_CancelComposition() {
  if (KeyInputState.imeOpen && KeyInputState.imeOpenStatus) {
    WithContext([](HIMC context) {
      if (WinApi.ImmNotifyIMEFunc) WinApi.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    });
    // Clears the drawn text at once, without waiting for the IME's end message.
    DropComposition();
  }
  return 0;
}

int KeyInputPlatform_RunImeReset(int step) {
  // The text must outlast the call: step 1 stores it and step 4, a later call, puts it back.
  static wchar_t saved[513];
  static int savedLength = 0;
  WithContext([step](HIMC context) {
    switch (step) {
      case 1:
        if (WinApi.ImmGetCompositionStringWFunc) {
          // Sizes are in bytes with two kept for the terminator. A composition of 3 units returns
          // 6 and gives savedLength 3; step 4 then passes (3 + 1) * 2 = 8 bytes, terminator
          // included.
          const LONG bytes = WinApi.ImmGetCompositionStringWFunc(context, GCS_COMPSTR, saved, sizeof saved - 2);
          savedLength = bytes > 0 ? static_cast<int>(bytes / 2) : 0;
          saved[savedLength] = 0;
        }
        if (WinApi.ImmNotifyIMEFunc) WinApi.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        break;
      case 2:
        if (WinApi.ImmSetOpenStatusFunc) WinApi.ImmSetOpenStatusFunc(context, FALSE);
        break;
      case 3:
        if (WinApi.ImmSetOpenStatusFunc) WinApi.ImmSetOpenStatusFunc(context, TRUE);
        break;
      case 4:
        // The IME is opened before the saved text is set as its composition again. With nothing
        // saved, a null string of length 0 is passed.
        if (WinApi.ImmSetOpenStatusFunc) WinApi.ImmSetOpenStatusFunc(context, TRUE);
        if (WinApi.ImmSetCompositionStringWFunc)
          WinApi.ImmSetCompositionStringWFunc(context, SCS_SETSTR, savedLength ? saved : nullptr,
                                              savedLength ? static_cast<DWORD>((savedLength + 1) * 2) : 0, nullptr, 0);
        break;
      default: break;
    }
  });
  return 0;
}

int KeyInputPlatform_OsCodeAbove267() { return WindowState.osCode > 267 ? 1 : 0; }
int KeyInputPlatform_Composing() { return Ime.composing; }

int KeyInput_RefreshImeState(int force) {
  KeyInputModuleState& s = KeyInputState;
  const int wanted = (s.imeUse || s.imeWanted) ? 1 : 0;
  if (wanted == s.imeOpen && !force) return 0;
  EnsureWinApiBound();
  HWND window = Win_GetMainWindow();
  if (window && WinApi.WINNLSEnableIMEFunc) WinApi.WINNLSEnableIMEFunc(window, wanted);
  // Recorded even when there is no window yet; KeyInputPlatform_Init then reads it and detaches
  // the context if the IME is not wanted.
  s.imeOpen = wanted;
  if (!window || !WinApi.ImmAssociateContextFunc) return 0;
  if (wanted) {
    // With no saved context the window was not detached here, so it keeps the one it has.
    if (Ime.savedContext) WinApi.ImmAssociateContextFunc(window, Ime.savedContext);
  } else {
    HIMC previous = WinApi.ImmAssociateContextFunc(window, nullptr);
    if (previous) Ime.savedContext = previous;
    DropCandidates();
    DropComposition();
  }
  return 0;
}

intptr_t KeyInput_OnImeMessage(void* windowPointer, unsigned message, uintptr_t wParam, intptr_t lParam) {
  HWND window = static_cast<HWND>(windowPointer);
  KeyInput_ResetBlink();
  switch (message) {
    // Returning 0 without the default window procedure keeps the system from opening its own
    // composition window.
    case WM_IME_STARTCOMPOSITION:
      Ime.compositionCursor = 0;
      Ime.composing = 1;
      return 0;
    case WM_IME_ENDCOMPOSITION:
      DropComposition();
      Ime.composing = 0;
      return 0;
    case WM_IME_COMPOSITION:
      WithContext([lParam](HIMC context) {
        if (!WinApi.ImmGetCompositionStringWFunc) return;
        // The text must be read before the cursor part below, which walks through it to count
        // characters.
        if (lParam & GCS_COMPSTR) ReadComposition(context);
        if (lParam & GCS_RESULTSTR) {
          StoreResult(context);
          // Read again after a commit, because the composition may now be empty or already hold
          // the text that follows.
          ReadComposition(context);
          DropCandidates();
        }
        if (lParam & GCS_CURSORPOS) {
          const LONG units = WinApi.ImmGetCompositionStringWFunc(context, GCS_CURSORPOS, nullptr, 0);
          int characters = 0;
          // Low surrogates are not counted. For one letter followed by a surrogate pair, a cursor
          // at unit 3 becomes character 2, the measure KeyInputPlatform_DrawIme compares with.
          for (int i = 0; i < units && i < Ime.compositionLength; ++i)
            if (!(Ime.composition[i] >= 0xDC00 && Ime.composition[i] <= 0xDFFF)) ++characters;
          if (characters != Ime.compositionCursor) DropCandidates();
          Ime.compositionCursor = characters;
        }
        if (lParam & GCS_COMPCLAUSE) {
          const LONG bytes = WinApi.ImmGetCompositionStringWFunc(context, GCS_COMPCLAUSE, Ime.clauses, sizeof Ime.clauses);
          // Boundaries are four bytes wide: 12 bytes are three of them, for two clauses.
          Ime.clauseCount = bytes > 0 ? static_cast<int>(bytes / 4) : 0;
        }
        if (lParam & GCS_COMPATTR) {
          const LONG bytes =
              WinApi.ImmGetCompositionStringWFunc(context, GCS_COMPATTR, Ime.attributes, sizeof Ime.attributes);
          Ime.attributeCount = bytes > 0 ? static_cast<int>(bytes) : 0;
        }
      });
      return 0;
    case WM_IME_SETCONTEXT:
      // Without its flags the system shows none of its own IME windows.
      return CallDefWindowProcW(window, message, wParam, 0);
    case WM_IME_NOTIFY:
      switch (wParam) {
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
        case IMN_SETCANDIDATEPOS:
          if (!Ime.tsfInUse) ReadCandidatesFromImm();
          return 0;
        case IMN_CLOSECANDIDATE:
          DropCandidates();
          return 0;
        case IMN_SETOPENSTATUS: {
          // The message pump below can deliver this notification again. The nested one is ignored,
          // and the outer one reads the status after the pump, so it sees the latest state.
          if (Ime.inOpenStatus) return 0;
          Ime.inOpenStatus = 1;
          CallDefWindowProcW(window, message, wParam, lParam);
          const uint64_t start = GetMicrosecondCount();
          // Keeps pumping until the microsecond count has moved on by 2000, so that messages
          // caused by the change are handled before the status is read.
          while (GetMicrosecondCount() - start < 2000)
            if (PumpMessagesCore() != 0) break;
          WithContext([](HIMC context) {
            if (WinApi.ImmGetOpenStatusFunc) KeyInputState.imeOpenStatus = WinApi.ImmGetOpenStatusFunc(context) ? 1 : 0;
          });
          Ime.inOpenStatus = 0;
          return 0;
        }
        default:
          return CallDefWindowProcW(window, message, wParam, lParam);
      }
    case WM_IME_REQUEST: {
      KeyInputEntry* e = KeyInput_Find(KeyInputState.active);
      if (wParam != IMR_RECONVERTSTRING || !e) {
        CallDefWindowProcW(window, message, wParam, lParam);
        return 0;
      }
      // selStart of -1 means no selection, and equal ends count as none. The ends may be in either
      // order, so the lower one and the absolute distance are used.
      const bool selection = e->selStart != -1 && e->selStart != e->selEnd;
      const int lo = selection ? std::min(e->selStart, e->selEnd) : 0;
      const int units = selection ? std::abs(e->selEnd - e->selStart) : e->length;
      // The IME asks twice: first with a null pointer for the size, then with a buffer. The size
      // is a 32-byte header, two bytes per unit and two for the terminator: 5 units take 44 bytes.
      if (lParam == 0) return units * 2 + 34;
      auto* request = reinterpret_cast<RECONVERTSTRING*>(lParam);
      request->dwSize = static_cast<DWORD>(units * 2 + 34);
      request->dwVersion = 0;
      request->dwStrLen = static_cast<DWORD>(units);
      request->dwStrOffset = 32;
      request->dwCompStrLen = static_cast<DWORD>(selection ? units : e->length);
      request->dwCompStrOffset = static_cast<DWORD>(selection ? 0 : e->cursor * 2);
      request->dwTargetStrLen = request->dwCompStrLen;
      request->dwTargetStrOffset = request->dwCompStrOffset;
      auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<uint8_t*>(request) + 32);
      std::memcpy(text, e->text + lo, static_cast<size_t>(units) * sizeof(wchar_t));
      text[units] = 0;
      bool accepted = false;
      WithContext([&](HIMC context) {
        if (!WinApi.ImmSetCompositionStringWFunc) return;
        const DWORD size = request->dwSize;
        // The query may change the range in the structure, which the second call then sets. Both
        // must succeed before the entry's text is touched.
        accepted = WinApi.ImmSetCompositionStringWFunc(context, SCS_QUERYRECONVERTSTRING, request, size, nullptr, 0) &&
                   WinApi.ImmSetCompositionStringWFunc(context, SCS_SETRECONVERTSTRING, request, size, nullptr, 0);
      });
      if (accepted) {
        if (!selection) {
          // The offset is in bytes and the length in characters: offset 6 and length 4 give a
          // selection from 3 to 7.
          e->selStart = static_cast<int>(request->dwCompStrOffset / 2);
          e->selEnd = e->selStart + static_cast<int>(request->dwCompStrLen);
          e->cursor = e->selStart;
        }
        // The IME types the converted text back in.
        const int from = std::min(e->selStart, e->selEnd), to = std::max(e->selStart, e->selEnd);
        // The range may come from the IME, so it is checked against the text before anything is
        // moved.
        if (from >= 0 && to <= e->length && from < to) {
          // Closes the gap: with length 10 and a range of 3 to 7, the last 3 units move to 3, the
          // length becomes 6 and the cursor 3, where the converted text will go.
          std::memmove(e->text + from, e->text + to, static_cast<size_t>(e->length - to) * sizeof(wchar_t));
          e->length -= to - from;
          e->text[e->length] = 0;
          e->cursor = from;
        }
        e->selStart = e->selEnd = -1;
      }
      return 0;
    }
    default:
      return CallDefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace VaDed
