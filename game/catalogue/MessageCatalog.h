// Every text shown to the player, looked up by its Japanese text and answered in the
// interface language.
#pragma once
#include <atomic>

// 0 Japanese, 1 English. The download worker reads it while the main thread may change it.
extern std::atomic<int> InterfaceLanguage;

// UTF-8 answer from a ring of 30 results; "<ERROR STRING>" for a text the catalogue lacks.
const char* MessageCatalog(const wchar_t* key);
const wchar_t* MessageCatalogWide(const wchar_t* key);
