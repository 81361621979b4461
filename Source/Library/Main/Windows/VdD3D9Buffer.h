// The Direct3D 9 bodies of the vertex and index buffer handles.
#pragma once

namespace VaDed {

// A run of elements written into the entry's device buffer; 0 when the entry has none yet.
int Graphics_D3D9_SetVertexBufferData(void* entry, int first, const void* data, int count);
int Graphics_D3D9_SetIndexBufferData(void* entry, int first, const void* data, int count);
// The entry's device buffer released and forgotten.
int Graphics_D3D9_ReleaseBuffer(void* entry);
// Every live buffer handle's device buffer released, the kept data staying (device loss).
void Graphics_D3D9_ReleaseBufferObjects();
// After a restore, on a device with shader support: the buffers of the live handles made again
// and filled from their kept data.
void Graphics_D3D9_RecreateBuffers();

}  // namespace VaDed
