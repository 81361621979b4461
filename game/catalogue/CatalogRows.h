// The rows of the message catalogue: each Japanese text with its English text.
#pragma once
#include <cstddef>

struct CatalogRow {
  const wchar_t* key;
  const wchar_t* english;
};

extern const CatalogRow CatalogTable[];
extern const size_t CatalogTableSize;
