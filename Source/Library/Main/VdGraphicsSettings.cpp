// The public setters of the draw state: each compares with the stored value, stores a change, and
// passes it to the back end or to the software renderer's draw state.
#include <cstring>
#include <utility>

#include "VdCamera.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphics.h"
#include "VdMask.h"
#include "VdGraphicsInternal.h"
#include "VdModel.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

// Draws already queued belong to the state they were issued under, so the draw state setters flush
// pending model draws, and many also the vertex batch, before they touch GraphicsState.draw.
// Binding slot 0 also stores the new target's size and sets up its camera, so a caller that wants
// its own area and matrices gives them again afterwards. The camera functions only compute or
// store a matrix and end in the view or projection path, where StoreMatrix keeps it. Screen mode
// settings made before System.started are merely recorded; afterwards Gfx_SetGraphMode changes the
// live screen and judges success by reading the state back.
GraphicsDrawSettingsExtra GraphicsDrawExtra;

using namespace GfxInternal;

namespace {

int ClampSetting255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int Gfx_SetBlendMode(int mode, int param) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Clamping comes before the comparison, so a request of 300 while 255 is stored counts as no
  // change and costs no flush.
  param = ClampSetting255(param);
  if (mode == d.blendMode && param == d.blendParam) return 0;
  FlushPendingModelDrawIfAny();
  ActiveWait();
  // Only a new mode raises settingsChanged; a new parameter alone still reaches the software draw
  // state and the back end below.
  if (mode != d.blendMode) GraphicsState.settingsChanged = 1;
  d.blendMode = mode;
  d.blendParam = param;
  MemImgSetBlendMode(mode, param);
  if (GraphicsState.hardware) GfxBackend_UpdateDrawColor(mode);
  return 0;
}

int Gfx_SetDrawBrightness(int red, int green, int blue) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  red = ClampSetting255(red);
  green = ClampSetting255(green);
  blue = ClampSetting255(blue);
  if (red == d.brightRed && green == d.brightGreen && blue == d.brightBlue) return 0;
  FlushPendingModelDrawIfAny();
  // The casts lose nothing because the values were clamped to 0..255 above.
  d.brightRed = static_cast<uint8_t>(red);
  d.brightGreen = static_cast<uint8_t>(green);
  d.brightBlue = static_cast<uint8_t>(blue);
  GraphicsState.settingsChanged = 1;
  if (GraphicsState.hardware) {
    GfxBackend_UpdateDrawColor(red);
  } else {
    // The software renderer takes one packed 0x00RRGGBB value: 255, 128, 0 becomes 0xFF8000.
    MemImgSetBrightColor((static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
                         static_cast<uint32_t>(blue));
  }
  return 0;
}

// Unlike the brightness, these values are not clamped, so negative and large ones pass through as
// given. The float copy is scaled by 255: 51 is kept as 0.2 and -255 as -1.0.
int Gfx_SetDrawAddColor(int red, int green, int blue) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (red == d.addColorGiven[0] && green == d.addColorGiven[1] && blue == d.addColorGiven[2]) return 0;
  FlushPendingModelDrawIfAny();
  const int values[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    d.addColorGiven[i] = values[i];
    d.addColorSent[i] = values[i];
    d.addColorF[i] = static_cast<float>(values[i] / 255.0);
  }
  if (GraphicsState.hardware) GfxBackend_SetDrawAddColor(red, green, blue);
  return 0;
}

int Gfx_SetDrawMode(int mode) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (mode == d.drawMode) return 0;
  FlushPendingModelDrawIfAny();
  d.drawMode = mode;
  GraphicsState.settingsChanged = 1;
  if (GraphicsState.hardware) GfxBackend_SetDrawMode(mode);
  return 0;
}

int Gfx_SetAlphaTest(int mode, int reference) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The reference is clamped before the comparison, as the blend parameter is, so an out-of-range
  // repeat of the stored limit returns early.
  reference = ClampSetting255(reference);
  if (mode == d.alphaTestMode && reference == d.alphaTestRef) return 0;
  FlushPendingModelDrawIfAny();
  ActiveWait();
  d.alphaTestMode = mode;
  d.alphaTestRef = reference;
  GraphicsState.settingsChanged = 1;
  if (GraphicsState.hardware) GfxBackend_UpdateDrawColor(mode);
  return 0;
}

int Gfx_SetFogEnable(int flag) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (flag == d.fogEnable) return 0;
  FlushPendingModelDrawIfAny();
  FlushVertexBatch(0);
  d.fogEnable = flag;
  GraphicsState.settingsChanged = 1;
  if (GraphicsState.hardware) GfxBackend_SetFogEnable(flag);
  return 0;
}

// Nothing is sent to the back end here; the stored value and settingsChanged are the whole effect,
// after both kinds of queued drawing have gone out under the old value.
int Gfx_SetDrawPrepValue(int value) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (value == d.drawPrepValue) return 0;
  FlushPendingModelDrawIfAny();
  FlushVertexBatch(0);
  d.drawPrepValue = value;
  GraphicsState.settingsChanged = 1;
  return 0;
}

// A negative sampler means every sampler at once. One above 15 is ignored and still returns 0, so
// callers cannot tell it from success.
int Gfx_SetTextureAddressUV(int modeU, int modeV, int sampler) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (sampler > 15) return 0;
  if (sampler < 0) {
    // The early return needs every sampler to match already; a single one that differs makes the
    // whole set be stored and sent again.
    bool same = true;
    for (int i = 0; i < kSamplerCount; ++i) same &= d.textureAddressU[i] == modeU && d.textureAddressV[i] == modeV;
    if (same) return 0;
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    for (int i = 0; i < kSamplerCount; ++i) {
      d.textureAddressU[i] = modeU;
      d.textureAddressV[i] = modeV;
    }
  } else {
    if (d.textureAddressU[sampler] == modeU && d.textureAddressV[sampler] == modeV) return 0;
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    d.textureAddressU[sampler] = modeU;
    d.textureAddressV[sampler] = modeV;
  }
  GraphicsState.settingsChanged = 1;
  // A negative sampler is handed on as it is, so the back end receives one request for all
  // samplers and not one call for each.
  if (GraphicsState.hardware) GfxBackend_SetTextureAddressUV(modeU, modeV, sampler);
  return 0;
}

// Sets the clipping rectangle of slot 0's target and everything derived from it: the float copy,
// the software clip, the viewport matrix with its inverse, and the draw area matrix. There is no
// early return for an equal rectangle, because the target and its size may have changed since the
// last call.
int Gfx_SetDrawArea(int left, int top, int right, int bottom) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  FlushPendingModelDrawIfAny();
  FlushVertexBatch(0);
  Mask_CompleteDeferredEnd();
  // The request is kept as given, before swapping and clipping, and it stays recorded even when
  // the target's size cannot be found and the call fails.
  d.requestedDrawArea = {left, top, right, bottom};
  int width = 0, height = 0;
  if (!TargetSize(d.slots[0].target, d.slots[0].mip, &width, &height)) return -1;
  // Swapping first lets corners come in either order. On a 640 by 480 target, left 700 and right
  // -5 become -5 and 700, which the clip then turns into 0 and 640.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  auto clip = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  left = clip(left, width);
  right = clip(right, width);
  top = clip(top, height);
  bottom = clip(bottom, height);
  d.drawArea = {left, top, right, bottom};
  d.drawAreaF[0] = static_cast<float>(left);
  d.drawAreaF[1] = static_cast<float>(top);
  d.drawAreaF[2] = static_cast<float>(right);
  d.drawAreaF[3] = static_cast<float>(bottom);
  // Only the back screen's area is remembered apart, so areas set while drawing to a graph do not
  // overwrite it.
  if (d.slots[0].target == kDrawTargetBack) d.rememberedDrawArea = d.drawArea;
  MemImgSetClipRect(&d.drawArea);
  // An area wholly outside the target also ends up here: 700 to 800 on a width of 640 clips to 640
  // and 640. Returning now keeps a zero width or height out of the viewport matrix that is
  // inverted below; the matrices and the back end keep the last area that was not empty.
  if (left == right || top == bottom) {
    d.drawAreaEmpty = 1;
    return 0;
  }
  d.drawAreaEmpty = 0;
  // Dividing by 2.0 keeps the half pixel of an odd extent: 0 to 641 has its centre at 320.5.
  MatrixViewport((left + right) / 2.0, (top + bottom) / 2.0, right - left, bottom - top, d.viewportMatrix);
  MatrixInverse(d.viewportMatrix, d.viewportInverse);
  MatrixToFloat(d.viewportMatrix, d.viewportMatrixF);
  MatrixToFloat(d.viewportInverse, d.viewportInverseF);
  Gfx_MakeDrawAreaMatrix(d.drawArea, width, height, d.drawAreaMatrix);
  d.projection2DInPlace = 0;
  if (GraphicsState.hardware) GfxBackend_SetDrawArea();
  return 0;
}

// Makes a screen or a drawable graph the target of slot 0, at surface 0 and mip 0. An unusable
// target is refused before the slot or the target size changes, so the old binding stays in force.
int Gfx_SetDrawTarget(int target) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (!GraphicsState.started) return -1;
  ActiveWait();
  GraphEntry* entry = nullptr;
  // These four values name screens and have no graph entry to check; anything else must be an
  // existing graph that was made drawable.
  if (target != -16 && target != -4 && target != -3 && target != -2) {
    entry = Gfx_FindGraphEntry(target, 0);
    if (!entry || !entry->origImage || !entry->origImage->format.drawable) return -1;
    if (!GraphicsState.hardware && !SoftwareImageOfTarget(target)) return -1;
  }
  // Leaving the front screen presents what was drawn there, and this has to happen while slot 0
  // still names it.
  if (d.slots[0].target == kDrawTargetFront) {
    if (GraphicsState.hardware) GfxBackend_EnsureSubBackBuffer(1);
    Gfx_FlipCommon();
    // The present may have run window procedures; look the graph up again.
    if (entry) {
      entry = Gfx_FindGraphEntry(target, 0);
      if (!entry) return -1;
    }
  }
  // Mask drawing is off while the target, mask and camera are switched, and gets its old value
  // back once the camera is set up.
  const int maskWas = GraphicsState.maskDrawing;
  GraphicsState.maskDrawing = 0;

  // The old slot is copied before it is overwritten, because the back end is also told which
  // surface and mip were bound and which graph they belonged to.
  const RenderTargetSlot previous = d.slots[0];
  d.slots[0] = {target, 0, 0};
  int width = 0, height = 0;
  TargetSize(target, 0, &width, &height);
  d.targetWidth = width;
  d.targetHeight = height;
  GfxBackend_RefreshDrawTargetKind();
  if (GraphicsState.hardware) {
    GraphEntry* previousEntry = previous.target >= 0 ? Gfx_FindGraphEntry(previous.target, 1) : nullptr;
    GfxBackend_SetDrawScreen(target, previous.surface, previous.mip, entry, previousEntry, nullptr);
  } else {
    GraphicsState.softDrawImage = SoftwareImageOfTarget(target);
  }
  Mask_OnDrawTargetChanged(width, height);
  Gfx_SetupTargetCamera(target);
  GraphicsState.maskDrawing = maskWas;
  GfxBackend_AfterSetDrawScreen(target);
  return 0;
}

int Gfx_SetRenderTargetSlot(int slot, int target, int surface, int mip) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The software renderer has no render-target slots: the count stays 0 and every slot is refused.
  if (slot < 0 || slot >= GraphicsState.renderTargetCount || slot >= kRenderTargetSlots) return -1;
  // The plain binding of slot 0 takes the full path, with its checks, the flip from the front
  // screen and the mask update. Slot 0 with another surface or mip is bound below, on hardware
  // only.
  if (slot == 0 && surface == 0 && mip == 0) return Gfx_SetDrawTarget(target);
  if (!GraphicsState.hardware) return -1;
  const auto held = d.slots[slot];
  const int heldWidth = d.targetWidth, heldHeight = d.targetHeight;
  d.slots[slot] = {target, surface, mip};
  if (slot == 0) {
    // The size is that of the chosen mip level, not of the whole graph, since the area and camera
    // are worked out from it.
    int width = 0, height = 0;
    TargetSize(target, mip, &width, &height);
    d.targetWidth = width;
    d.targetHeight = height;
  }
  GfxBackend_RefreshDrawTargetKind();
  if (GfxBackend_SetRenderTarget(slot, target, surface, mip) < 0) {
    // A graph the device refused is not bound: the record keeps naming what the slot holds, so
    // that a clear or the next binding finds the bound target.
    d.slots[slot] = held;
    d.targetWidth = heldWidth;
    d.targetHeight = heldHeight;
    // The first refresh ran with the refused target in the slot, so it is repeated now that the
    // old record is back.
    GfxBackend_RefreshDrawTargetKind();
    return -1;
  }
  if (slot == 0) Gfx_SetupTargetCamera(target);
  return 0;
}

int Gfx_SetWaitVSync(int flag) {
  if (System.started) return -1;
  // The flag is stored inverted: 0 sets noVSync.
  GraphicsState.noVSync = flag == 0 ? 1 : 0;
  return 0;
}

// ---- matrices and camera ----------------------------------------------------------------------

namespace {
// A new view, projection or world matrix ends the batch drawn with the old one and is kept in
// both precisions; the combined matrix is made again when next needed.
void StoreMatrix(double (&store)[16], float (&storeF)[16], const double* matrix) {
  FlushPendingModelDrawIfAny();
  FlushVertexBatch(0);
  // The parameter is a reference to an array of 16, so sizeof gives the full 128 bytes; with a
  // plain pointer it would give only the size of the pointer.
  std::memcpy(store, matrix, sizeof(store));
  MatrixToFloat(store, storeF);
  GraphicsState.draw.combinedStale = 1;
}
}  // namespace

int Gfx_SetViewMatrix(const double* matrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  StoreMatrix(d.viewMatrix, d.viewMatrixF, matrix);
  if (GraphicsState.hardware) {
    GfxBackend_SetViewMatrix(d.viewMatrixF);
    d.viewSet = 1;
  }
  return 0;
}

// Widens to double and goes through the main setter, so flushing, storing and sending exist in one
// place.
int Gfx_SetViewMatrixF(const float* matrix) {
  double m[16];
  MatrixFromFloat(matrix, m);
  return Gfx_SetViewMatrix(m);
}

int Gfx_SetProjectionMatrix(const double* matrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  StoreMatrix(d.projectionMatrix, d.projectionMatrixF, matrix);
  if (GraphicsState.hardware) {
    // The caller's projection replaces whatever was in place, so the 2D projection may no longer
    // be taken as set.
    d.projection2DInPlace = 0;
    GfxBackend_SetProjectionMatrix(d.projectionMatrixF);
    d.projectionSet = 1;
  }
  return 0;
}

int Gfx_SetWorldMatrix(const double* matrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  StoreMatrix(d.worldMatrix, d.worldMatrixF, matrix);
  if (GraphicsState.hardware) {
    GfxBackend_SetWorldMatrix(d.worldMatrixF);
    d.worldSet = 1;
  }
  return 0;
}

int Gfx_SetWorldMatrixF(const float* matrix) {
  double m[16];
  MatrixFromFloat(matrix, m);
  return Gfx_SetWorldMatrix(m);
}

// UpdateProjection takes no arguments, so the mode and the matrix must both be stored before it
// runs. The device restore calls this before giving back the kept projection, so the kept matrix
// has the last word.
int Gfx_SetCameraMatrixDirect(const double* matrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  d.projectionMode = 2;
  std::memcpy(d.userProjection, matrix, sizeof(d.userProjection));
  UpdateProjection();
  return 0;
}

int Gfx_SetCameraScreenCenter(double x, double y) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  d.viewportCenterX = x;
  d.viewportCenterY = y;
  // A scale of zero or less counts as 1. With a 640 by 480 target and a scale of 2 the viewport is
  // made 1280 by 960 around the given centre.
  const double scale = d.viewportScale > 0.0f ? d.viewportScale : 1.0;
  double m[16];
  MatrixViewport(x, y, d.targetWidth * scale, d.targetHeight * scale, m);
  return Gfx_SetProjectionMatrix(m);
}

int Gfx_SetCameraLookAt(const double* position, const double* target, const double* up) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  d.cameraSetByUser = 1;
  for (int i = 0; i < 3; ++i) {
    d.cameraPosition[i] = position[i];
    d.cameraTarget[i] = target[i];
    d.cameraUp[i] = up[i];
  }
  double m[16];
  MatrixLookAt(position, target, up, m);
  // The caller's up vector need not be at right angles to the line of sight. The second column of
  // the look-at matrix is the camera's true up axis, and it replaces the vector stored above.
  d.cameraUp[0] = m[1];
  d.cameraUp[1] = m[5];
  d.cameraUp[2] = m[9];
  return Gfx_SetViewMatrix(m);
}

int Gfx_SetCameraLookAtF(const float* position, const float* target, const float* up) {
  const double p[3] = {position[0], position[1], position[2]};
  const double t[3] = {target[0], target[1], target[2]};
  const double u[3] = {up[0], up[1], up[2]};
  return Gfx_SetCameraLookAt(p, t, u);
}

// ---- screen mode -------------------------------------------------------------------------------

int Gfx_SetGraphMode(int width, int height, int colorBits, int refreshRate) {
  if (colorBits == 0) colorBits = 16;
  // Emulation overrides the size before it is checked, so even a zero or negative size is accepted
  // in that mode.
  if (GraphicsState.smallScreenEmulation) {
    width = 320;
    height = 240;
  } else if (width <= 0 || height <= 0) {
    return -1;
  }
  if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
  // Before the start there is no screen to change, so the values are only recorded for it; 8 and
  // 16 bits share software colour type 0.
  if (!System.started) {
    Gfx_SetScreenSizeRaw(width, height);
    GraphicsState.refreshRate = refreshRate;
    GraphicsState.colorBits = colorBits;
    MemImgSetDefaultColorType(colorBits == 32 ? 1 : 0);
    return 0;
  }
  // The old mode is kept so that a failed change can be told apart from one that ended in a
  // different mode.
  const int oldWidth = GraphicsState.screenWidth, oldHeight = GraphicsState.screenHeight;
  const int oldBits = GraphicsState.colorBits, oldRate = GraphicsState.refreshRate;
  Gfx_ChangeScreenMode(width, height, colorBits, 0, refreshRate, 0);
  const bool fullScreenScaled = !Win_IsWindowMode() && GraphicsState.fullScreenResolutionModeInUse != 0;
  if (GraphicsState.screenWidth == width && GraphicsState.screenHeight == height) {
    // With full-screen scaling a matching size is enough; otherwise the colour depth and refresh
    // rate must match too.
    if (fullScreenScaled) return 0;
    if (GraphicsState.colorBits == colorBits && GraphicsState.refreshRate == refreshRate) return 0;
  }
  const bool unchanged = GraphicsState.screenWidth == oldWidth && GraphicsState.screenHeight == oldHeight &&
                         GraphicsState.colorBits == oldBits && GraphicsState.refreshRate == oldRate;
  // The request was not met. Either nothing changed, or the screen ended in some mode other than
  // 640 by 480, and both give -1.
  if (unchanged || GraphicsState.screenWidth != 640 || GraphicsState.screenHeight != 480) return -1;
  // The screen fell back to 640 by 480, and -2 reports it. Asking for 1024 by 768 at 32 bits in a
  // window and ending at 640 by 480, 16 bits, rate 0 gives -2; the same result in unscaled full
  // screen gives -1.
  if (fullScreenScaled ||
      (Win_IsWindowMode() && GraphicsState.colorBits == 16 && GraphicsState.refreshRate == 0))
    return -2;
  return -1;
}

int Gfx_SetSmallScreenEmulation(int flag) {
  if (System.started) return -1;
  // The flag is set first because Gfx_SetGraphMode reads it to force the small size. Clearing it
  // later does not bring back the earlier size or scaling.
  GraphicsState.smallScreenEmulation = flag;
  if (flag) {
    Gfx_SetGraphMode(320, 240, GraphicsState.colorBits, GraphicsState.refreshRate);
    Gfx_SetFullScreenScaling(1, 0);
  }
  return 0;
}

int Gfx_SetFullScreenResolutionMode(int mode) {
  if (mode == GraphicsState.fullScreenResolutionModeRequested) return 0;
  GraphicsState.fullScreenResolutionModeRequested = mode;
  GraphicsState.fullScreenResolutionModeInUse = mode;
  // In a window the mode is only stored; in full screen the window style and the screen mode are
  // applied again at once.
  if (!Win_IsWindowMode()) {
    Win_ApplyWindowStyle(0);
    Gfx_ChangeScreenMode(-1, -1, -1, 0, -1, 1);
  }
  return 0;
}

int Gfx_SetFullScreenScaling(int mode, int second) {
  GraphicsState.fullScreenScaling[0] = mode;
  GraphicsState.fullScreenScaling[1] = second;
  return 0;
}

int Gfx_SetTransparentColor(int red, int green, int blue) {
  // In 8-bit mode the request is dropped, yet reported as success.
  if (GraphicsState.colorBits == 8) return 0;
  // Each component keeps only its low byte, so values wrap instead of being clamped: 256 becomes
  // 0.
  GraphicsState.defaults.transparentColor = ((static_cast<uint32_t>(red) & 0xFFu) << 16) |
                                            ((static_cast<uint32_t>(green) & 0xFFu) << 8) |
                                            (static_cast<uint32_t>(blue) & 0xFFu);
  return 0;
}

// ---- creation defaults and per-graph settings -------------------------------------------------

int Gfx_SetNewGraphsDeletable(int flag) {
  // This setter and the three after it store the opposite of their flag: 0 turns the restriction
  // on, and any other value turns it off.
  GraphicsState.defaults.keepUntilShutdown = flag == 0 ? 1 : 0;
  return 0;
}
int Gfx_SetLoadDefaultA(int flag) {
  GraphicsState.defaults.noSeparateAlpha = flag == 0 ? 1 : 0;
  return 0;
}
int Gfx_SetLoadDefaultB(int flag) {
  GraphicsState.defaults.noPaletteGraphs = flag == 0 ? 1 : 0;
  return 0;
}
int Gfx_SetLoadDefaultC(int flag) {
  GraphicsState.defaults.noColorKeying = flag == 0 ? 1 : 0;
  return 0;
}

int Gfx_SetDeleteOnDeviceReset(int graph, int flag) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 1);
  if (!entry) return -1;
  entry->deleteOnDeviceReset = flag != 0 ? 1 : 0;
  return 0;
}

int Gfx_WatchGraphLoss(int graph, int* watch) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  // The entry keeps the caller's address, so the int must stay valid for as long as it is
  // registered. A new call replaces the earlier watch, and null removes it.
  entry->lossWatch = watch;
  if (watch) *watch = 0;
  return 0;
}

int Gfx_SetBlendGraphTyped(int graph, int type, int param1, int param2) {
  // Only the upper limit is checked here; a negative type goes on to Gfx_SetBlendGraph.
  if (type > 2) return -1;
  // The parameters are passed as a pointer to this local array, which is gone once the call
  // returns.
  const int params[2] = {param1, param2};
  return Gfx_SetBlendGraph(graph, type, params);
}

int Gfx_SetBlendGraphSimple(int graph, int borderParam, int borderRange) {
  return Gfx_SetBlendGraphTyped(graph, 1, borderParam, borderRange);
}

}  // namespace VaDed
