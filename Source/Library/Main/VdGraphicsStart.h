// What the graphics front end adds to VdGraphics.h around the start of the graphics system: the
// start-up settings and the back-end selection, the flip and the software present, clears, fills,
// copies and the internal graphs, the screen read lock and the screen-mode change.
#pragma once
#include <windows.h>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"

namespace VaDed {

// Start-up settings of the graphics system besides the software-only request of GraphicsState.
extern int GraphicsNoDirect3D11;
// 1 while Gfx_InitGraphicsSystem runs; library calls then skip the wait for an active window.
extern int GraphicsStartRunning;

int SelectGraphicsBackend();
// The start's work once a back end runs: draw settings, tables, fonts, masks, the device's own
// set-up and the first cleared presents.
int Gfx_SetUpStartedBackend();
int Gfx_ShutdownBackend();
int Gfx_SetUseHardware(int useHardware);
int Gfx_SetGdiCompatible(int flag);

// Device reset: the software renderer sets the full-screen display mode again; mode 1 also
// applies the given size, colour depth and refresh rate.
int Gfx_ResetGraphicsDevice(int mode, int width, int height, int colorBits, int refreshRate);
int Gfx_RestoreGraphicsDevice();
// What a lost device calls for: the reset above with mode 0 and the sizes kept (-1).
int Gfx_HandleDeviceLost();
// Restores graph contents (the restore callback, else the reload sources) and the fonts' glyphs.
int Gfx_RestoreAllGraphs();
// After the back end re-created its device: the mask screen, slot 0, the flagged graphs dropped,
// every other graph restored, the draw area and the matrices set again.
int Gfx_RestoreDeviceContents();
// The world, view and projection matrices as the front end holds them, kept across a restore and
// given to the device again (a projection given directly as such, a camera's through the camera).
struct KeptMatrices {
  double world[16], view[16], camera[16], projection[16];
  int projectionMode;
};
KeptMatrices Gfx_KeepMatrices();
void Gfx_GiveMatricesAgain(const KeptMatrices& kept);

// Flip and present.
int Gfx_FlipCommon();
int Gfx_FlipBase();

// Clears, fills, copies and the internal graphs.
int Gfx_ClearDrawTargetAll();
int Gfx_FillGraph(int graph, int red, int green, int blue, int alpha);
int Gfx_FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha);
// A source that is not a valid graph means the draw screen.
int Gfx_BlitGraphToGraph(int source, int sourceSurface, int sourceMip, int x1, int y1, int x2, int y2, int destX,
                         int destY, int destGraph);
int Gfx_CopyScreenToGraph(int x1, int y1, int x2, int y2, int graph);
int Gfx_ReadScreenToImage(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY);
int Gfx_ReadScreenToImageAt0(int x1, int y1, int x2, int y2, BASEIMAGE* image);
int Gfx_GetWhiteGraph();
int Gfx_GetNoiseGraph();

// Screen read lock and the built-in pixel formats of the read-back.
int Gfx_LockScreenForRead(const PixelRect* rect, BASEIMAGE* out, int target, int surface, int mip, int flag1,
                          int flag2);
int Gfx_UnlockScreenForRead();
int Gfx_IsScreenLocked();
const ColorFormat* Gfx_GetPixelFormatTemplate(int kind);

}  // namespace VaDed
