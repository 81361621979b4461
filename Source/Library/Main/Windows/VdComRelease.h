// Releases a COM object held in a pointer and clears the pointer, so a second release does nothing.
#pragma once

namespace VaDed {

template <class T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace VaDed
