// The framework's string: UTF-8 text in a small buffer up to 62 bytes, else on the heap, with its
// hash and the char- and wide-code-page forms made on first use and cached.
#include <cassert>
#include <cstring>

#include "VdChar.h"
#include "VdCubism.h"
#include "VdString.h"

namespace VaDed {

D_csmString::D_csmString() { ComputeHash(); }

D_csmString::D_csmString(const char* text) {
  const int length = CodePageStrLen(kCodePageUtf8, text);
  if (length > 0) StoreText(text, length);
  ComputeHash();
}

D_csmString::~D_csmString() {
  if (length_ == 0 && !heapText_ && !charHeap_ && !wideHeap_) return;
  TrackedFree(heapText_);
  TrackedFree(charHeap_);
  TrackedFree(wideHeap_);
}

void D_csmString::DiscardForms() {
  charMade_ = 0;
  wideMade_ = 0;
  TrackedFree(charHeap_);
  TrackedFree(wideHeap_);
  charHeap_ = nullptr;
  wideHeap_ = nullptr;
  charLength_ = 0;
  wideLength_ = 0;
  charSmall_[0] = 0;
  wideSmall_[0] = 0;
}

int D_csmString::StoreText(const char* text, int length) {
  if (length == 0) return 0;
  length_ = length;
  if (length <= kSmallLimit) {
    std::memcpy(smallText_, text, static_cast<size_t>(length));
    smallText_[length] = 0;
    heapText_ = nullptr;
  } else {
    heapText_ = static_cast<char*>(TrackedAlloc(static_cast<size_t>(length) + 1, kFrameworkSource, __LINE__));
    if (!heapText_) {
      length_ = 0;
      smallText_[0] = 0;
      DiscardForms();
      return -1;
    }
    std::memcpy(heapText_, text, static_cast<size_t>(length));
    heapText_[length] = 0;
  }
  DiscardForms();
  return 0;
}

void D_csmString::ComputeHash() {
  const char* text = RawText();
  uint32_t hash = 0;
  for (int i = length_; i >= 0; --i) hash = hash * 31 + static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  hash_ = static_cast<int>(hash);
  if (hash_ == -1) hash_ = -2;
}

D_csmString& D_csmString::AssignText(const char* text) {
  MakeEmpty();
  StoreText(text, CodePageStrLen(kCodePageUtf8, text));
  ComputeHash();
  return *this;
}

D_csmString& D_csmString::CopyFields(const D_csmString& other) {
  // Copied heap pointers would be owned twice and freed twice: outside the precondition the text
  // is copied instead (a debug build stops here).
  const bool small =
      !other.heapText_ && !other.charHeap_ && !other.wideHeap_ && !heapText_ && !charHeap_ && !wideHeap_;
  assert(small);
  if (!small) return AssignText(other.RawText());
  heapText_ = other.heapText_;
  length_ = other.length_;
  hash_ = other.hash_;
  std::memcpy(smallText_, other.smallText_, sizeof(smallText_));
  charMade_ = other.charMade_;
  charHeap_ = other.charHeap_;
  charLength_ = other.charLength_;
  std::memcpy(charSmall_, other.charSmall_, sizeof(charSmall_));
  wideMade_ = other.wideMade_;
  wideHeap_ = other.wideHeap_;
  wideLength_ = other.wideLength_;
  std::memcpy(wideSmall_, other.wideSmall_, sizeof(wideSmall_));
  return *this;
}

void D_csmString::MakeEmpty() {
  if (length_ == 0 && !heapText_ && !charHeap_ && !wideHeap_) return;
  TrackedFree(heapText_);
  heapText_ = nullptr;
  length_ = 0;
  hash_ = 0;
  smallText_[0] = 0;
  DiscardForms();
}

bool D_csmString::IsSameText(const char* text) const {
  if (CodePageStrLen(kCodePageUtf8, text) != length_) return false;
  const char* own = RawText();
  for (int i = length_ - 1; i >= 0; --i)
    if (own[i] != text[i]) return false;
  return true;
}

bool D_csmString::Equals(const D_csmString& other) const {
  if (length_ != other.length_ || hash_ != other.hash_) return false;
  const char* a = RawText();
  const char* b = other.RawText();
  for (int i = length_ - 1; i >= 0; --i)
    if (a[i] != b[i]) return false;
  return true;
}

namespace {

// Converts `text` into the code page: into `small` (of `smallUnits` units) when the result is
// shorter than `smallUnits - 1` units, else into a new heap block stored in `heap`. Returns the
// form, or null when its heap block cannot be had.
template <class Unit>
const Unit* MakeForm(const char* text, int codePage, Unit* small, int smallUnits, Unit*& heap, int& length) {
  const int unit = GetCodePageUnitSize(codePage);
  const int units = ConvertText(text, -1, kCodePageUtf8, nullptr, 0, codePage) / unit - 1;
  length = units < 0 ? 0 : units;
  if (length < smallUnits - 1) {
    ConvertText(text, -1, kCodePageUtf8, small, smallUnits * static_cast<int>(sizeof(Unit)), codePage);
    return small;
  }
  const int bytes = (length + 1) * unit;
  heap = static_cast<Unit*>(TrackedAlloc(static_cast<size_t>(bytes), kFrameworkSource, __LINE__));
  if (heap) ConvertText(text, -1, kCodePageUtf8, heap, bytes, codePage);
  return heap;
}

}  // namespace

const char* D_csmString::CharCodePageText() {
  if (!charMade_) {
    if (CharCodePage == 0) InitDefaultCodePage();
    MakeForm(RawText(), CharCodePage, charSmall_, 64, charHeap_, charLength_);
    charMade_ = 1;
  }
  return charLength_ < 63 ? charSmall_ : charHeap_;
}

const void* D_csmString::WideCodePageText() {
  if (!wideMade_) {
    if (WideCodePage == 0) InitDefaultCodePage();
    MakeForm(RawText(), WideCodePage, wideSmall_, 128, wideHeap_, wideLength_);
    wideMade_ = 1;
  }
  return wideLength_ < 127 ? static_cast<const void*>(wideSmall_) : wideHeap_;
}

}  // namespace VaDed
