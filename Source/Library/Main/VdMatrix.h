// The library's small linear algebra: 4x4 matrices in float and double, three-row matrices in the
// layout of shader constant registers, 3-vectors, planes, and the camera matrices the graphics
// front end builds its view and projection from.
//
// Matrices are row-major (m[r][c]) and act on row vectors: a point p becomes p x M, so the
// translation sits in the fourth row, and A x B applies A first. Camera matrices are left-handed
// (view space looks along +z) and projections map the visible depth range to 0 ... 1.
#pragma once

namespace VaDed {

struct MatrixF {
  float m[4][4];
};
struct MatrixD {
  double m[4][4];
};
// Row r holds column r of the 4x4 matrix: (m[0][r], m[1][r], m[2][r], m[3][r]).
struct Matrix3x4F {
  float m[3][4];
};
struct Matrix3x4D {
  double m[3][4];
};
struct VectorF {
  float x, y, z;
};
struct VectorD {
  double x, y, z;
};
// a x + b y + c z + d = 0.
struct PlaneD {
  double a, b, c, d;
};

// Unless noted, each function writes its result through its first argument and returns 0.
int MatrixIdentityF(MatrixF* out);
int MatrixIdentityD(MatrixD* out);
int MatrixDToF(MatrixF* out, const MatrixD* in);
int MatrixFToD(MatrixD* out, const MatrixF* in);
// out may be a or b; a null out does nothing.
int MatrixMultiplyF(MatrixF* out, const MatrixF* a, const MatrixF* b);
int MatrixMultiplyD(MatrixD* out, const MatrixD* a, const MatrixD* b);
int MatrixTransposeF(MatrixF* out, const MatrixF* in);
// -1, out untouched, when the determinant is within 1e-7 of zero.
int MatrixInverseF(MatrixF* out, const MatrixF* in);
int MatrixInverseD(MatrixD* out, const MatrixD* in);

// Aspects are height over width; a negative aspect takes the recorded screen's, else 0.75.
int MatrixLookAtD(MatrixD* out, const VectorD* eye, const VectorD* target, const VectorD* up);
// size is the visible height in view units; -1 (out untouched) for an empty depth range.
int MatrixOrthoD(MatrixD* out, double size, double nearZ, double farZ, double aspect);
// fov is the vertical field of view in radians; -1 (out untouched) for an empty depth range or a
// field of view whose half-angle sine is near zero.
int MatrixPerspectiveD(MatrixD* out, double fov, double nearZ, double farZ, double aspect);
// (x, y) is the screen point that the view centre maps to.
int MatrixViewportD(MatrixD* out, double x, double y, double width, double height);
// Records the screen size the projections default their aspect to; returns height.
int SetMatrixScreenSize(int width, int height);

// A near-zero normal gives (-1, -1, -1, -1).
int PlaneFromPointNormalD(PlaneD* out, const VectorD* point, const VectorD* normal);

// (-1, -1, -1) when the squared length is below 1e-7.
VectorF VectorNormalizeF(VectorF v);
// 0 when the squared length is below 1e-7.
float VectorLengthF(VectorF v);
float VectorDotF(VectorF a, VectorF b);
// No zero test.
int VectorNormalizeD(VectorD* out, const VectorD* in);
int VectorCrossD(VectorD* out, const VectorD* a, const VectorD* b);
int VectorSubtractD(VectorD* out, const VectorD* a, const VectorD* b);

// (x, y, z, 1) x m.
int TransformPointF(VectorF* out, const VectorF* p, const MatrixF* m);
// (x, y, z) x the upper 3x3 of m.
int TransformDirF(VectorF* out, const VectorF* v, const MatrixF* m);
// (x, y, z, w) x m.
int TransformVec4D(VectorD* outXyz, double* outW, const VectorD* in, double inW, const MatrixD* m);

int Matrix3x4DToF(Matrix3x4F* out, const Matrix3x4D* in);
int Matrix3x4FToMatrixF(MatrixF* out, const Matrix3x4F* in);
// The same from three rows of doubles or of floats, as the graphics state says the caller keeps them.
int Matrix3x4ToMatrixF(MatrixF* out, const void* in);
int MatrixDToTransposed3x4D(Matrix3x4D* out, const MatrixD* in);

}  // namespace VaDed
