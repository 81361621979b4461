// The camera's derived state: the combined world, view, projection and viewport matrices, the
// view volume's corners and planes, conversions between screen and world positions, the box test
// and the camera angles; and the lazy hand-over of the 3-D matrices to the device.
#pragma once

namespace VaDed {

struct CameraDerivedState {
  double worldView[16];
  double viewProjectionViewport[16];
  double full[16];
  float fullF[16];
  double fullInverse[16];
  float fullInverseF[16];
  int inverseValid;
  double viewRotationTransposed[16];
  float viewRotationTransposedF[16];
  double corners[8][3];
  double planes[6][4];  // a, b, c, d with (a, b, c) of length 1; inside is positive
  int texCoordTransformUse;
  float texCoordTransform[16];
  int texCoordTransformSampler = -1;  // the sampler the last transform was given for; -1 every one
  int texCoordTransformSet;
  double verticalAngle, horizontalAngle, twistAngle;
};

extern CameraDerivedState CameraDerived;

int Gfx_UpdateViewProjection();
int Gfx_Apply3DCamera(int keepWorld);
int Gfx_SetWorldMatrixDirect(const float* matrix);
int Gfx_SetTexCoordTransform(int use, const float* matrix, int sampler);
int Gfx_SetProjectionDirect(const double* matrix);
int Gfx_UpdateProjection();
// The draw area becomes the whole target and the camera the target's default one.
int Gfx_SetupTargetCamera(int target);
// (-1, -1, -1) when the full matrix cannot be inverted.
int Gfx_ScreenToWorld(double x, double y, double z, double* out);
int Gfx_ProjectToScreen(double x, double y, double z, double* out);
// corners: eight points of three doubles. 1 when the box lies wholly outside the view volume.
int Gfx_IsBoxOutsideView(const double (*corners)[3]);
int Gfx_CalcCameraAngles();
// Sends the fog-enable setting to the device's state cache again when the cache holds another.
int Gfx_ReapplyFogEnable();

}  // namespace VaDed
