#include "MessageCatalog.h"

#include <windows.h>

#include <array>
#include <map>
#include <string>

#include "CatalogRows.h"

int InterfaceLanguage = 1;

namespace {

// One map per form, filled from the table for the language it was last built for.
struct CatalogForm {
  std::map<std::wstring, std::wstring> texts;
  int builtLanguage = -1;

  const std::wstring* Find(const wchar_t* key) {
    if (builtLanguage != InterfaceLanguage) {
      texts.clear();
      builtLanguage = InterfaceLanguage;
      if (builtLanguage == 0 || builtLanguage == 1) {
        for (size_t i = 0; i < CatalogTableSize; ++i)
          texts.emplace(CatalogTable[i].key, builtLanguage == 0 ? CatalogTable[i].key : CatalogTable[i].english);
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

}  // namespace

const char* MessageCatalog(const wchar_t* key) {
  const std::wstring* text = Utf8Form().Find(key);
  if (!text) return "<ERROR STRING>";
  static std::array<std::string, 30> ring;
  static int index = 0;
  index = (index + 1) % 30;
  int n = WideCharToMultiByte(CP_UTF8, 0, text->c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string& slot = ring[index];
  slot.assign(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text->c_str(), -1, slot.data(), n, nullptr, nullptr);
  return slot.c_str();
}

const wchar_t* MessageCatalogWide(const wchar_t* key) {
  const std::wstring* text = WideForm().Find(key);
  return text ? text->c_str() : L"<ERROR STRING>";
}
