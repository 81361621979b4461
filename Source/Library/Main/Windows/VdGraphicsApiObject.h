// Releases a COM object of either Direct3D call layer, answering the count the object reports.
#pragma once
#include <unknwn.h>

namespace VaDed {

inline ULONG GraphicsApi_ReleaseObject(IUnknown* object) { return object != nullptr ? object->Release() : 0; }

// Releases an object held in a pointer and clears the pointer.
template <class T>
void ReleaseGraphicsObject(T*& object) {
  if (object) GraphicsApi_ReleaseObject(object);
  object = nullptr;
}

}  // namespace VaDed
