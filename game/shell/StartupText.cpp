/*
 * Shows start-up messages in Windows message boxes: texts are looked up in the catalogue by their
 * wide keys, turned into UTF-16 and, for failures, filled with the caller's values before they are
 * shown.
 */
#include "StartupText.h"

#include <windows.h>

#include <vector>

#include "TextConvert.h"
#include "game/catalogue/MessageCatalog.h"

void ShowCatalogMessage(const wchar_t* textKey, const wchar_t* captionKey) {
  std::wstring text = Utf8ToWide(MessageCatalog(textKey));
  std::wstring caption = Utf8ToWide(MessageCatalog(captionKey));
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

// Only the format is scanned, so a "%s" inside an inserted value stays as text. A field with no
// value left vanishes, and other percent signs are copied: "%s 5%" without values gives " 5%".
std::wstring FillStringFields(const std::wstring& format, std::initializer_list<std::wstring> values) {
  std::wstring out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's') {
      if (next != values.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void ShowStartupError(const wchar_t* textKey, std::initializer_list<std::string> values) {
  std::vector<std::wstring> wide;
  for (const std::string& v : values) wide.emplace_back(Utf8ToWide(v.c_str()));
  std::wstring text;
  if (wide.size() == 1)
    text = FillStringFields(MessageCatalogWide(textKey), {wide[0]});
  else
    text = FillStringFields(MessageCatalogWide(textKey), {wide[0], wide.size() > 1 ? wide[1] : L""});
  MessageBoxW(nullptr, text.c_str(), L"Error!", MB_OK);
}
