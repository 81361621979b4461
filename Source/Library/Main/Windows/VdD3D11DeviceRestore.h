// Direct3D 11 answers to the front end's device release and restore. The device is not lost the way
// a Direct3D 9 device is: the restore keeps it and its textures, follows the window with the swap
// chain and gives the front end's contents and settings to it again.
#pragma once

namespace VaDed {

int Graphics_D3D11_ReleaseDeviceResources();
int Graphics_D3D11_RestoreBackEnd(int mode, int width, int height, int colorBits, int refreshRate);

}  // namespace VaDed
