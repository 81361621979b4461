// The presentation's seams to the library (fonts, draws, the mask screen) are records of functions
// that tests replace; a member left empty keeps the library's function.
#pragma once
#include <functional>

template <typename Signature>
void KeepLibraryFunction(std::function<Signature>& given, const std::function<Signature>& library) {
  if (!given) given = library;
}
