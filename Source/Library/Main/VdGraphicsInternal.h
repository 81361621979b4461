// Helpers shared by the graphics front end's source files; not part of the library's interface.
#pragma once
#include "VdGraphics.h"

namespace VaDed::GfxInternal {

// The wait every draw, load and setter makes while the window is in the background.
void ActiveWait();

// The software image that drawing into a target goes to, or null when the target cannot be drawn
// into (a graph without draw-target ability).
MEMIMG* SoftwareImageOfTarget(int target);
// Width and height of a draw target (screens and graphs, slot-0 mip level); false when the
// handle is neither.
bool TargetSize(int target, int mip, int* width, int* height);

void MatrixIdentity(double* m);
void MatrixIdentityF(float* m);
void MatrixToFloat(const double* m, float* out);
void MatrixFromFloat(const float* m, double* out);
void MatrixViewport(double centerX, double centerY, double width, double height, double* out);
bool MatrixInverse(const double* m, double* out);
void MatrixLookAt(const double* eye, const double* target, const double* up, double* out);
void MatrixPerspectiveFov(double fov, double nearZ, double farZ, double aspect, double* out);
void MatrixOrtho(double size, double nearZ, double farZ, double aspect, double* out);

// Builds the camera projection from its mode and passes it to the device.
void UpdateProjection();
// The default camera of a target of this size.
void SetupTargetCamera(int width, int height);

// Copies of base images with their pixels, in tracked memory.
BASEIMAGE* CloneBaseImage(const BASEIMAGE* source);
void FreeBaseImage(BASEIMAGE* image);

}  // namespace VaDed::GfxInternal
