// The graphics state: its reset, the snapshot pair, the blend-graph core, and the helpers the
// front end's files share.
#include "VdGraphics.h"
#include "VdLight.h"

#include <cstring>

#include "VdBase.h"
#include "VdCamera.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsInternal.h"
#include "VdMatrix.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

namespace {
// Zero-filled but for the transparent colour that graphs are keyed with until one is set.
GraphicsStateRecord InitialGraphicsState() {
  GraphicsStateRecord state{};
  // Read as 0xRRGGBB: full red and blue with no green, which is magenta.
  state.defaults.transparentColor = 0xFF00FF;
  return state;
}
}  // namespace

GraphicsStateRecord GraphicsState = InitialGraphicsState();

namespace GfxInternal {

// Returns at once while the window is active or the program is set to run when inactive; otherwise
// the calling thread waits here.
void ActiveWait() {
  if (!WindowState.active && !WindowState.runWhenInactive) Win_WaitWhileInactive();
}

// Maps a draw target to the image the software kernels write to. Every negative target gives the
// one screen image, so back and front are the same store here. A null result means the target
// cannot be drawn to. The pointer refers into the graphics state or the graph's entry, so the
// caller must not free it.
MEMIMG* SoftwareImageOfTarget(int target) {
  if (target < 0) return &GraphicsState.screenImage;
  GraphEntry* entry = Gfx_FindGraphEntry(target, 0);
  if (!entry || !entry->origImage) return nullptr;
  if (!MemImgIsValid(&entry->memImg)) return nullptr;
  const MemImgBase* base = entry->memImg.Base;
  // The kernels draw only into plain 16- or 32-bit stores.
  if (base->UsePalette == 1 || base->UseAlpha == 1 || (base->ColorType != 0 && base->ColorType != 1)) return nullptr;
  return &entry->memImg;
}

// On false both outputs are left untouched, so callers that ignore the result must set them
// beforehand, as Gfx_SetupTargetCamera does with zeros. The mip level matters for graphs alone;
// the screen size is reported whatever level is passed.
bool TargetSize(int target, int mip, int* width, int* height) {
  int w = 0, h = 0;
  if (target == kDrawTargetBack || target == kDrawTargetFront) {
    w = GraphicsState.screenWidth;
    h = GraphicsState.screenHeight;
  } else {
    GraphEntry* entry = Gfx_FindGraphEntry(target, 0);
    if (!entry) return false;
    Gfx_CalcMipSize(entry->width, entry->height, mip, &w, &h);
  }
  *width = w;
  *height = h;
  return true;
}

// The state keeps its matrices as plain arrays; these adapt them to the library's matrix module.
namespace {
// The byte count comes from the matrix type, so the array passed in must hold a full matrix.
MatrixD ToMatrixD(const double* m) {
  MatrixD out;
  std::memcpy(out.m, m, sizeof(out.m));
  return out;
}
void FromMatrixD(const MatrixD& m, double* out) { std::memcpy(out, m.m, sizeof(m.m)); }
}  // namespace

void MatrixIdentity(double* m) {
  MatrixD identity;
  MatrixIdentityD(&identity);
  FromMatrixD(identity, m);
}
void MatrixIdentityF(float* m) {
  MatrixF identity;
  // The qualifier picks the matrix module's function, not this one of the same name that takes a
  // float array.
  VaDed::MatrixIdentityF(&identity);
  std::memcpy(m, identity.m, sizeof(identity.m));
}
void MatrixToFloat(const double* m, float* out) {
  const MatrixD in = ToMatrixD(m);
  MatrixF result;
  MatrixDToF(&result, &in);
  std::memcpy(out, result.m, sizeof(result.m));
}
void MatrixFromFloat(const float* m, double* out) {
  MatrixF in;
  std::memcpy(in.m, m, sizeof(in.m));
  MatrixD result;
  MatrixFToD(&result, &in);
  FromMatrixD(result, out);
}

void MatrixViewport(double centerX, double centerY, double width, double height, double* out) {
  MatrixD result;
  MatrixViewportD(&result, centerX, centerY, width, height);
  FromMatrixD(result, out);
}

// False means the library call reported failure, and out then keeps its old contents. The input is
// copied first and the result is built in a local, so m and out may be the same array.
bool MatrixInverse(const double* m, double* out) {
  const MatrixD in = ToMatrixD(m);
  MatrixD result;
  if (MatrixInverseD(&result, &in) != 0) return false;
  FromMatrixD(result, out);
  return true;
}

void MatrixLookAt(const double* eye, const double* target, const double* up, double* out) {
  const VectorD e{eye[0], eye[1], eye[2]}, t{target[0], target[1], target[2]}, u{up[0], up[1], up[2]};
  MatrixD result;
  MatrixLookAtD(&result, &e, &t, &u);
  FromMatrixD(result, out);
}

// A degenerate depth range or field of view leaves the identity rather than an undefined matrix.
void MatrixPerspectiveFov(double fov, double nearZ, double farZ, double aspect, double* out) {
  MatrixD result;
  if (MatrixPerspectiveD(&result, fov, nearZ, farZ, aspect) != 0) MatrixIdentityD(&result);
  FromMatrixD(result, out);
}

// Falls back to the identity on failure in the same way as the perspective matrix.
void MatrixOrtho(double size, double nearZ, double farZ, double aspect, double* out) {
  MatrixD result;
  if (MatrixOrthoD(&result, size, nearZ, farZ, aspect) != 0) MatrixIdentityD(&result);
  FromMatrixD(result, out);
}

// Rebuilds the projection from the fields in the draw settings and hands it on. Changing the mode,
// angle, depth range, aspect correction or target size has no effect on the matrix until this runs
// again. Modes other than 0 and 1 take the user matrix unchanged, without range or aspect.
void UpdateProjection() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The ratio is height over width, not the usual width over height: a 640 by 480 target with a
  // correction of 1.0 gives 0.75. A width of 0 would divide by zero, so it gives 1.0 instead.
  const double aspect =
      d.targetWidth > 0 ? static_cast<double>(d.targetHeight) / d.targetWidth * d.aspectCorrection : 1.0;
  double m[16];
  if (d.projectionMode == 0) {
    MatrixPerspectiveFov(d.fieldOfView, d.nearZ, d.farZ, aspect, m);
  } else if (d.projectionMode == 1) {
    MatrixOrtho(d.orthoSize, d.nearZ, d.farZ, aspect, m);
  } else {
    std::memcpy(m, d.userProjection, sizeof(m));
  }
  Gfx_SetProjectionDirect(m);
}

// Makes a deep copy that the caller owns and gives back through FreeBaseImage. Null means that an
// allocation failed or the source's data size came out negative; nothing stays allocated then.
BASEIMAGE* CloneBaseImage(const BASEIMAGE* source) {
  auto* copy = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), "VdGraphics", __LINE__));
  if (!copy) return nullptr;
  *copy = *source;
  // The struct copy above also took the source's pixel pointer. It is cleared so that a copy with
  // a data size of 0 does not share, and later release, pixels that belong to the source.
  copy->pixels = nullptr;
  const int size = BaseImage_DataSize(source);
  if (size < 0) {
    TrackedFree(copy);
    return nullptr;
  }
  if (size > 0) {
    copy->pixels = TrackedAlloc(static_cast<size_t>(size), "VdGraphics", __LINE__);
    if (!copy->pixels) {
      TrackedFree(copy);
      return nullptr;
    }
    std::memcpy(copy->pixels, source->pixels, static_cast<size_t>(size));
  }
  return copy;
}

// The pixels go before the block that points to them. This suits images whose BASEIMAGE itself is
// a tracked allocation, as CloneBaseImage makes them, not ones on the stack.
void FreeBaseImage(BASEIMAGE* image) {
  if (!image) return;
  BaseImage_Release(image);
  TrackedFree(image);
}

}  // namespace GfxInternal

using namespace GfxInternal;

// The default camera and the whole-target draw area of a new slot-0 target, at the mip level slot 0
// holds for it.
int Gfx_SetupTargetCamera(int target) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  int width = 0, height = 0;
  // Slot 0's mip level applies just when slot 0 holds this very target; otherwise level 0 is
  // measured. If the graph is not found, width and height stay 0.
  TargetSize(target, d.slots[0].target == target ? d.slots[0].mip : 0, &width, &height);
  Gfx_SetDrawArea(0, 0, width, height);
  d.aspectCorrection = 1.0;
  UpdateProjection();
  float identity[16];
  MatrixIdentityF(identity);
  Gfx_SetWorldMatrixF(identity);
  Gfx_SetCameraScreenCenter(width * 0.5, height * 0.5);
  // The eye distance at which half the target's height spans 30 degrees, 0.57735026 being the
  // tangent of 30 degrees. With the 60-degree field of view set below, the plane z = 0 then shows
  // one unit per pixel. A height of 480 gives 240 / 0.57735026, about 415.7. The halving is in
  // integers, so 481 gives the same distance.
  const double t = (height / 2) / 0.57735026;
  const double position[3] = {width * 0.5, height * 0.5, -t};
  // One unit further along z than the eye, so the camera looks straight down the positive z axis.
  const double target3[3] = {width * 0.5, height * 0.5, -t + 1.0};
  const double up[3] = {0.0, 1.0, 0.0};
  Gfx_SetCameraLookAt(position, target3, up);
  // Cleared after the look-at call, so that this camera counts as the default one whatever that
  // call leaves in the flag.
  d.cameraSetByUser = 0;
  d.projectionMode = 0;
  // 60 degrees in radians, at float precision.
  d.fieldOfView = 1.0471975803375244;
  UpdateProjection();
  // The depth range scales with the eye distance: for a height of 480 it runs from about 41.6 to
  // about 20415.7.
  d.nearZ = t * 0.1;
  d.farZ = t + 20000.0;
  // The earlier calls still used the old depth range; this one builds the matrix from the complete
  // set of values.
  UpdateProjection();
  return 0;
}

// ---- reset and snapshot ----------------------------------------------------------------------

int Gfx_ResetDrawSettings() {
  // Works in stages: note the old values, clear the block, fill in defaults, tell the renderer
  // about brightness, added colour and fog where they differed, then set the target and finally
  // the camera. The old values must be read before the clear, or every comparison would be against
  // zeros.
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The values pushed to a renderer are compared with what it holds now, before the clear.
  const uint8_t oldBright[3] = {d.brightRed, d.brightGreen, d.brightBlue};
  const int oldAdd[6] = {d.addColorSent[0], d.addColorSent[1], d.addColorSent[2],
                         d.addColorGiven[0], d.addColorGiven[1], d.addColorGiven[2]};
  const int oldFogMode = d.fogMode;
  const uint32_t oldFogColor = d.fogColor;
  const float oldFogStart = d.fogStart, oldFogEnd = d.fogEnd;

  // This rectangle is the one field of the block carried across the clear.
  const PixelRect remembered = d.rememberedDrawArea;
  // Any field not assigned further down ends up as 0. The byte-wise clear also requires the struct
  // to stay plain data, with no members that have constructors.
  std::memset(&d, 0, sizeof(d));
  d.rememberedDrawArea = remembered;
  // The back ends multiply the projection by this matrix, so leaving it all zeros would wipe out
  // the projection.
  MatrixIdentityF(d.drawAreaMatrix);

  for (int i = 0; i < kSamplerCount; ++i) {
    d.textureAddressU[i] = d.textureAddressV[i] = d.textureAddressW[i] = 3;
  }
  // The value Gfx_SetBlendGraph also stores for no blend graph; the software blend image is
  // cleared to match further down.
  d.blendGraph = -1;
  // Both depth settings start with the test and the depth write switched off.
  for (int g = 0; g < 2; ++g) {
    d.depthSettings[g][0] = 0;
    d.depthSettings[g][1] = 0;
    d.depthSettings[g][2] = 4;
    d.depthSettings[g][3] = 0;
  }
  d.lightsChanged = 1;
  GraphicsState.settingsChanged = 1;
  d.drawDepth2D = 0.2f;
  GraphicsState.defaults.alphaTest = 1;
  GraphicsState.defaults.imageLoadValue = 1;
  d.drawMode = 0;
  d.maxAnisotropy = 1;
  d.drawPrepValue = 3;
  d.fillMode = 3;
  d.blendMode = 0;
  d.alphaTestMode = -1;
  GraphicsState.softBlendImage = nullptr;
  // The software renderer's copy follows, so that a library started again in the same process does
  // not draw in the blend mode its last run left there.
  MemImgSetBlendMode(0, 0);

  d.brightRed = d.brightGreen = d.brightBlue = 255;
  // Brightness set under a device never reached the software renderer's copy: when a screen-mode
  // change lands on the software renderer after a device ran, that copy still holds what it held
  // before (nothing at all, black, when the run began on a device), whatever the brightness was.
  const bool softwareCopyStale = !GraphicsState.hardware && (MemImgDrawState.BrightColor & 0xFFFFFFu) != 0xFFFFFFu;
  if (oldBright[0] != 255 || oldBright[1] != 255 || oldBright[2] != 255 || softwareCopyStale) {
    if (GraphicsState.hardware) {
      GfxBackend_UpdateDrawColor(255);
    } else {
      MemImgSetBrightColor(0xFFFFFFu);
    }
  }
  // A nonzero component in either the given or the sent colour is enough to send black to the
  // device.
  bool addWasSet = false;
  for (int v : oldAdd) addWasSet |= v != 0;
  if (addWasSet && GraphicsState.hardware) GfxBackend_SetDrawAddColor(0, 0, 0);

  d.fogMode = 3;
  d.fogColor = 0xFFFFFFFFu;
  d.fogStart = 0.0f;
  d.fogEnd = 1500.0f;
  // Queued vertices and model draws are flushed before the back end hears of the new fog, so they
  // go out while it still has the old one. A record still zero-filled holds mode 0, colour 0 and
  // end 0, all different from the defaults, so a first reset takes all three fog branches.
  if (oldFogMode != 3) {
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    if (GraphicsState.hardware) GfxBackend_SetFogMode(3);
  }
  if (oldFogColor != 0xFFFFFFFFu) {
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    // As 32 bits, -1 is the same value as the 0xFFFFFFFF stored above.
    if (GraphicsState.hardware) GfxBackend_SetFogColor(-1);
  }
  if (oldFogStart != 0.0f || oldFogEnd != 1500.0f) {
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    if (GraphicsState.hardware) GfxBackend_SetFogRange(0.0f, 1500.0f);
  }

  GraphicsState.defaults.colorBits = 0;
  GraphicsState.maskScreenInUse = 0;
  GraphicsState.maskDrawing = 0;

  d.slots[0] = {kDrawTargetBack, 0, 0};
  // The camera block must hold sane values before the target change sets up its camera.
  MatrixIdentity(d.worldMatrix);
  MatrixIdentity(d.viewMatrix);
  MatrixIdentity(d.projectionMatrix);
  d.viewportScale = 1.0f;
  d.aspectCorrection = 1.0;
  d.fieldOfView = 1.0471975803375244;
  d.nearZ = 10.0;
  d.farZ = 10000.0;
  d.orthoSize = 480.0;
  Gfx_SetDrawTarget(kDrawTargetFront);
  int width = 0, height = 0;
  Gfx_GetGraphSize(kDrawTargetFront, &width, &height);
  Gfx_SetDrawArea(0, 0, width, height);
  // The handle lives outside the cleared block, so a light from an earlier reset is found and
  // kept; a new one is made just when the handle no longer resolves.
  if (!Gfx_FindLight(GraphicsState.defaultLight)) GraphicsState.defaultLight = Gfx_CreateDirLight(1.0, -1.0, 1.0);

  // The target change above set up a camera sized to the target. The values are written again so
  // that the reset ends with identity matrices and the fixed depth range of 10 to 10000.
  MatrixIdentity(d.worldMatrix);
  MatrixIdentity(d.viewMatrix);
  MatrixIdentity(d.projectionMatrix);
  MatrixIdentity(d.userProjection);
  // The float matrices are separate copies and do not follow the doubles by themselves.
  MatrixToFloat(d.worldMatrix, d.worldMatrixF);
  MatrixToFloat(d.viewMatrix, d.viewMatrixF);
  MatrixToFloat(d.projectionMatrix, d.projectionMatrixF);
  d.projectionMode = 0;
  d.fieldOfView = 1.0471975803375244;
  d.nearZ = 10.0;
  d.farZ = 10000.0;
  d.aspectCorrection = 1.0;
  for (int i = 0; i < 3; ++i) {
    d.materialDiffuse[i] = 0.8f;
    d.materialAmbient[i] = 0.8f;
  }
  d.materialDiffuse[3] = 1.0f;
  d.materialAmbient[3] = 0.0f;
  d.materialPower = 20.0f;
  d.materialChanged = 1;
  // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of the 4 by 4 matrix; with the rest
  // cleared above, that makes an identity.
  for (int i = 0; i < 4; ++i) d.texAddressTransform[i * 5] = 1.0f;
  GraphicsState.settingsChanged = 1;
  return 0;
}

// Copies settings out without changing any state. Brightness, added colour, fog, alpha test and
// the blend graph are not part of the snapshot, and of the draw target just slot 0's handle is
// kept, without its surface or mip level.
int Gfx_SaveDrawSettings(DrawSettingsSnapshot* s) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // Before the library has started there is no renderer to ask, so the answer is what the
  // software-only request would lead to.
  s->hardware = System.started ? GraphicsState.hardware : (GraphicsState.softwareOnlyRequest ? 0 : 1);
  s->zero = 0;
  for (int i = 0; i < 4; ++i) s->clearColor[i] = GraphicsState.clearColor[i];
  s->blendMode = d.blendMode;
  s->blendParam = d.blendParam;
  s->drawMode = d.drawMode;
  s->waitVSync = GraphicsState.noVSync ? 0 : 1;
  s->drawTarget = d.slots[0].target;
  std::memcpy(s->viewMatrix, d.viewMatrix, sizeof(s->viewMatrix));
  std::memcpy(s->projectionMatrix, d.projectionMatrix, sizeof(s->projectionMatrix));
  std::memcpy(s->viewportMatrix, d.viewportMatrix, sizeof(s->viewportMatrix));
  std::memcpy(s->worldMatrix, d.worldMatrix, sizeof(s->worldMatrix));
  s->projectionMode = d.projectionMode;
  s->fieldOfView = d.fieldOfView;
  s->orthoSize = d.orthoSize;
  s->nearZ = d.nearZ;
  s->farZ = d.farZ;
  s->aspectCorrection = d.aspectCorrection;
  std::memcpy(s->userProjection, d.userProjection, sizeof(s->userProjection));
  std::memcpy(s->textureAddressU, d.textureAddressU, sizeof(s->textureAddressU));
  std::memcpy(s->textureAddressV, d.textureAddressV, sizeof(s->textureAddressV));
  std::memcpy(s->textureAddressW, d.textureAddressW, sizeof(s->textureAddressW));
  s->maxAnisotropy = d.maxAnisotropy;
  s->drawPrepValue2 = d.drawPrepValue2;
  s->drawArea = d.drawArea;
  return 0;
}

// Puts a snapshot back through the setters where one is used, and otherwise writes the field and
// raises the change flag itself. The order matters: the target comes first, then the area and
// matrices that depend on it.
int Gfx_RestoreDrawSettings(const DrawSettingsSnapshot* s) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int i = 0; i < 4; ++i) GraphicsState.clearColor[i] = s->clearColor[i];
  GraphicsState.clearColorSet = 1;
  Gfx_SetBlendMode(s->blendMode, s->blendParam);
  if (s->drawMode != d.drawMode) {
    d.drawMode = s->drawMode;
    GraphicsState.settingsChanged = 1;
    if (GraphicsState.hardware) GfxBackend_SetDrawMode(s->drawMode);
  }
  // Only a snapshot taken with a device, or a library not yet started, takes the v-sync flag back.
  if (!System.started || s->hardware) GraphicsState.noVSync = s->waitVSync ? 0 : 1;
  // A new target brings its own default camera and a draw area covering all of it, so the saved
  // area and matrices have to be restored after this call.
  Gfx_SetDrawTarget(s->drawTarget);
  // Once the library has started, the snapshot no longer decides between device and software.
  if (!System.started) GraphicsState.softwareOnlyRequest = s->hardware ? 0 : 1;
  Gfx_SetDrawArea(s->drawArea.left, s->drawArea.top, s->drawArea.right, s->drawArea.bottom);
  std::memcpy(d.worldMatrix, s->worldMatrix, sizeof(d.worldMatrix));
  MatrixToFloat(d.worldMatrix, d.worldMatrixF);
  Gfx_SetViewMatrix(s->viewMatrix);
  // The projection is rebuilt from its mode, angle, sizes and range for the current target, not
  // copied from the matrix in the snapshot.
  d.projectionMode = s->projectionMode;
  d.fieldOfView = s->fieldOfView;
  d.orthoSize = s->orthoSize;
  std::memcpy(d.userProjection, s->userProjection, sizeof(d.userProjection));
  UpdateProjection();
  d.nearZ = s->nearZ;
  d.farZ = s->farZ;
  UpdateProjection();
  d.aspectCorrection = s->aspectCorrection;
  // This last call is the one that sees all the restored values together.
  UpdateProjection();
  // Written directly and after the camera calls; the float copy has to be refreshed by hand.
  std::memcpy(d.viewportMatrix, s->viewportMatrix, sizeof(d.viewportMatrix));
  MatrixToFloat(d.viewportMatrix, d.viewportMatrixF);
  for (int i = 0; i < kSamplerCount; ++i) Gfx_SetTextureAddressUV(s->textureAddressU[i], s->textureAddressV[i], i);
  if (s->drawPrepValue2 != d.drawPrepValue2) {
    d.drawPrepValue2 = s->drawPrepValue2;
    GraphicsState.settingsChanged = 1;
  }
  if (s->maxAnisotropy != d.maxAnisotropy) {
    d.maxAnisotropy = s->maxAnisotropy;
    GraphicsState.settingsChanged = 1;
    if (GraphicsState.hardware) GfxBackend_SetMaxAnisotropy(s->maxAnisotropy);
  }
  return 0;
}

// ---- blend graph ------------------------------------------------------------------------------

int Gfx_SetBlendGraph(int graph, int type, const int* params) {
  // A positive handle that does not resolve returns -1 before anything changes. Zero or a negative
  // handle switches the blend graph off.
  GraphicsDrawSettings& d = GraphicsState.draw;
  GraphEntry* entry = nullptr;
  if (graph > 0) {
    entry = Gfx_FindGraphEntry(graph, 0);
    if (!entry) return -1;
    d.blendGraph = graph;
  } else {
    d.blendGraph = -1;
  }
  ActiveWait();
  // Types other than 0 and 1 pass two zeros on and leave the stored parameters as they were.
  int values[2] = {0, 0};
  if (entry) {
    // Brings parameters into 0 to 255: 300 becomes 255 and -5 becomes 0. Null params count as
    // zeros.
    auto clamp255 = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    if (type == 0) {
      values[0] = clamp255(params ? params[0] : 0);
      d.blendGraphParams[0] = values[0];
    } else if (type == 1) {
      values[0] = clamp255(params ? params[0] : 0);
      values[1] = clamp255(params ? params[1] : 0);
      d.blendGraphParams[0] = values[0];
      d.blendGraphParams[1] = values[1];
      if (!GraphicsState.hardware) MemImgSetBlendGraphTable(values[0], values[1]);
    }
  }
  if (!GraphicsState.hardware) {
    // This is the whole shared image, not the graph's own rectangle of it. The pointer is kept
    // without raising the image's reference count.
    GraphicsState.softBlendImage = entry && entry->origImage ? &entry->origImage->memImg : nullptr;
  } else {
    GfxBackend_SetBlendGraph(entry, type, values);
  }
  return 0;
}

int Gfx_SetRestoreCallback(RestoreCallback callback) {
  GraphicsState.restoreCallback = callback;
  return 0;
}

// ---- test hook ----------------------------------------------------------------------------------

int Gfx_StartSoftwareForTesting(int width, int height, int colorBits) {
  if (GraphicsState.started) return -1;
  GraphicsState.screenWidth = GraphicsState.reportedWidth = width;
  GraphicsState.screenHeight = GraphicsState.reportedHeight = height;
  GraphicsState.colorBits = colorBits;
  // A depth of 32 selects colour type 1 and any other depth type 0, the two types
  // SoftwareImageOfTarget accepts.
  MemImgSetDefaultColorType(colorBits == 32 ? 1 : 0);
  GraphicsState.hardware = 0;
  // Left set by a device started earlier in the same process; software mode never sets it.
  GraphicsState.noHalfPixelShift = 0;
  GraphicsBackendKind = kBackendSoftware;
  if (Gfx_RegisterGraphHandleTypes() < 0) return -1;
  // Raised before the screen is set up, because the end function releases things just when this is
  // set; a failed setup can then be undone through it.
  GraphicsState.started = 1;
  if (Gfx_SetupSoftwareScreen() < 0) {
    Gfx_EndSoftwareForTesting();
    return -1;
  }
  MemImgInitTables();
  Mask_InitSystem();
  // The library's start fills the table the quick turned draws read their sines from; without it
  // every such draw of a test collapses onto its pivot.
  InitSineTable();
  // Comes last, since it selects the screen as target, measures it and may create the default
  // light.
  Gfx_ResetDrawSettings();
  return 0;
}

int Gfx_EndSoftwareForTesting() {
  if (GraphicsState.started) {
    GraphicsState.shuttingDown = 1;
    // Graphs and lights are deleted while their handle types and the state record still exist;
    // unregistering the graph types comes after.
    Gfx_DeleteAllGraphs();
    Gfx_DeleteAllLights();
    Gfx_DeleteLight(GraphicsState.defaultLight);
    Gfx_ReleaseSoftwareScreen();
    Gfx_FreeWorkBuffers();
    Gfx_UnregisterGraphHandleTypes();
  }
  // Replacing the record drops the light handle and the screen images held in it, so this must
  // follow the releases above. It also runs when nothing was started.
  GraphicsState = InitialGraphicsState();
  return 0;
}

}  // namespace VaDed
