// Graphics front end: screen mode and draw settings made before and after the library starts.
#pragma once

namespace VaDed {

using RestoreCallback = void (*)();

int Gfx_SetGraphMode(int width, int height, int colorBits, int refreshRate);
int Gfx_GetScreenSize(int* width, int* height);
int Gfx_GetColorBitDepth();
int Gfx_SetNoHardware(int useHardware);
int Gfx_SetUseDirect3D11(int flag);
int Gfx_SetGraphicsApiType(int type);
int Gfx_SetLoadDefaultA(int flag);
int Gfx_SetLoadDefaultB(int flag);
int Gfx_SetLoadDefaultC(int flag);
int Gfx_SetFullScreenScaling(int mode, int second);
int Gfx_SetFullScreenResolutionMode(int mode);
int Gfx_GetFullScreenResolutionMode();
int Gfx_GetDisplayCount();
int Gfx_SetUseDisplay(int index);
int Gfx_SetRestoreCallback(RestoreCallback callback);
int Gfx_SetDrawTarget(int screen);
int Gfx_ClearDrawTarget(int flag);
int Gfx_Flip();
int Gfx_PresentFrame();
int Gfx_DeleteAllGraphs(int flag);
int Gfx_InitGraphicsSystem();
int Gfx_ShutdownGraphicsSystem();
// 1 while drawing falls back to the software renderer.
int Gfx_IsSoftwareOnly();

}  // namespace VaDed
