#include "MessageCatalog.h"

#include <windows.h>

#include <array>
#include <map>
#include <mutex>
#include <string>

#include "CatalogRows.h"

std::atomic<int> InterfaceLanguage{1};

namespace {

// The main thread and the download worker both look texts up. One lock covers the rebuild of a
// form's map and every read of it, so a lookup never walks a map another thread is clearing.
std::mutex& CatalogLock() {
  static std::mutex lock;
  return lock;
}

// One map per form, filled from the table for the language it was last built for.
struct CatalogForm {
  std::map<std::wstring, std::wstring> texts;
  int builtLanguage = -1;

  // Called with the catalogue lock held.
  const std::wstring* Find(const wchar_t* key) {
    const int language = InterfaceLanguage;
    if (builtLanguage != language) {
      texts.clear();
      builtLanguage = language;
      if (language == 0 || language == 1) {
        for (size_t i = 0; i < CatalogTableSize; ++i)
          texts.emplace(CatalogTable[i].key, language == 0 ? CatalogTable[i].key : CatalogTable[i].english);
      }
    }
    auto it = texts.find(key);
    return it == texts.end() ? nullptr : &it->second;
  }
};

CatalogForm& Utf8Form() {
  static CatalogForm form;
  return form;
}
CatalogForm& WideForm() {
  static CatalogForm form;
  return form;
}

// Each thread has its own ring, so a caller's result stays valid through its own next 29 lookups
// whatever the other thread looks up meanwhile.
struct ResultRing {
  std::array<std::string, 30> slots;
  int index = 0;
};

}  // namespace

const char* MessageCatalog(const wchar_t* key) {
  std::wstring text;
  {
    std::lock_guard<std::mutex> hold(CatalogLock());
    const std::wstring* found = Utf8Form().Find(key);
    if (!found) return "<ERROR STRING>";
    text = *found;
  }
  thread_local ResultRing ring;
  ring.index = (ring.index + 1) % static_cast<int>(ring.slots.size());
  std::string& slot = ring.slots[static_cast<size_t>(ring.index)];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  slot.assign(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, slot.data(), n, nullptr, nullptr);
  return slot.c_str();
}

const wchar_t* MessageCatalogWide(const wchar_t* key) {
  std::lock_guard<std::mutex> hold(CatalogLock());
  const std::wstring* text = WideForm().Find(key);
  return text ? text->c_str() : L"<ERROR STRING>";
}
