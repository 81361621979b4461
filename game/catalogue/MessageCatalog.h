// Every text shown to the player, looked up by its Japanese text and answered in the
// interface language.
#pragma once

// 0 Japanese, 1 English.
extern int InterfaceLanguage;

// UTF-8 answer from a ring of 30 results; "<ERROR STRING>" for a text the catalogue lacks.
const char* MessageCatalog(const wchar_t* key);
const wchar_t* MessageCatalogWide(const wchar_t* key);
