/*
 * Builds, combines and applies 4x4 matrices for vectors treated as rows, so translation sits in
 * row 3 and in a product the left matrix acts first. The float and double versions share the
 * templates at the top. The compact 3x4 matrices hold the same transform transposed, with
 * translation in column 3, and the conversions at the end go between the two layouts. The
 * projections take their default aspect from the size stored by SetMatrixScreenSize, so that call
 * should come before them.
 */
#include "VdMatrix.h"

#include "VdBase.h"
#include "VdGraphics.h"

namespace VaDed {

namespace {

// The screen size the graphics front end records; 0 until it does.
int ScreenWidthForAspect = 0;
int ScreenHeightForAspect = 0;

// Aspect is height over width, so 640x480 gives 0.75. A negative value asks for the default, while
// 0 is used as passed.
double DefaultAspect(double aspect) {
  if (aspect >= 0.0) return aspect;
  if (ScreenWidthForAspect != 0 && ScreenHeightForAspect != 0)
    return static_cast<double>(ScreenHeightForAspect) / ScreenWidthForAspect;
  return 0.75;
}

template <typename M>
void SetIdentity(M* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1 : 0;
}

template <typename M>
void SetZero(M* out) {
  for (auto& row : out->m)
    for (auto& v : row) v = 0;
}

template <typename M>
int Multiply(M* out, const M* a, const M* b) {
  if (!out) return 0;
  // The product is built in a local, so out may be the same matrix as a or b.
  M product;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      product.m[r][c] =
          a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] + a->m[r][3] * b->m[3][c];
  *out = product;
  return 0;
}

// Determinant of the 3x3 minor left when row skipRow and column skipCol are struck out.
template <typename T, typename M>
T Minor(const M* in, int skipRow, int skipCol) {
  T a[3][3];
  // The inner indices advance only on kept rows and columns: with row 1 struck out, rows 0, 2 and
  // 3 land in 0, 1 and 2.
  for (int r = 0, i = 0; r < 4; ++r) {
    if (r == skipRow) continue;
    for (int c = 0, j = 0; c < 4; ++c) {
      if (c == skipCol) continue;
      a[i][j++] = in->m[r][c];
    }
    ++i;
  }
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The adjugate over the determinant, in the precision of the matrix.
template <typename T, typename M>
int Inverse(M* out, const M* in) {
  T cofactor[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const T minor = Minor<T>(in, r, c);
      // Signs alternate like a chessboard: the minor is negated where r + c is odd.
      cofactor[r][c] = ((r + c) & 1) ? -minor : minor;
    }
  T det = 0;
  for (int c = 0; c < 4; ++c) det += in->m[0][c] * cofactor[0][c];
  // A determinant this close to zero gives -1 and leaves out untouched. The limit is absolute, so
  // small scales meet it too: a uniform scale of 0.004 has determinant 6.4e-8 and is refused.
  if ((det < 0 ? -det : det) < static_cast<T>(1e-7)) return -1;
  // Swapping the cofactor's indices gives the adjugate. Nothing more is read from in here, so out
  // may be the same matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = cofactor[c][r] / det;
  return 0;
}

double DotD(const VectorD& a, const VectorD& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

int MatrixIdentityF(MatrixF* out) {
  SetIdentity(out);
  return 0;
}

int MatrixIdentityD(MatrixD* out) {
  SetIdentity(out);
  return 0;
}

int MatrixDToF(MatrixF* out, const MatrixD* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return 0;
}

int MatrixFToD(MatrixD* out, const MatrixF* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = in->m[r][c];
  return 0;
}

int MatrixMultiplyF(MatrixF* out, const MatrixF* a, const MatrixF* b) { return Multiply(out, a, b); }
int MatrixMultiplyD(MatrixD* out, const MatrixD* a, const MatrixD* b) { return Multiply(out, a, b); }

int MatrixTransposeF(MatrixF* out, const MatrixF* in) {
  MatrixF t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = in->m[c][r];
  *out = t;
  return 0;
}

int MatrixInverseF(MatrixF* out, const MatrixF* in) { return Inverse<float>(out, in); }
int MatrixInverseD(MatrixD* out, const MatrixD* in) { return Inverse<double>(out, in); }

// The z axis points from the eye to the target. The two must differ and up must not be parallel to
// that line, because VectorNormalizeD divides by the length without a check.
int MatrixLookAtD(MatrixD* out, const VectorD* eye, const VectorD* target, const VectorD* up) {
  VectorD z, x, y;
  VectorSubtractD(&z, target, eye);
  VectorCrossD(&x, up, &z);
  VectorCrossD(&y, &z, &x);
  VectorNormalizeD(&x, &x);
  VectorNormalizeD(&y, &y);
  VectorNormalizeD(&z, &z);
  const VectorD axes[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    out->m[0][c] = axes[c].x;
    out->m[1][c] = axes[c].y;
    out->m[2][c] = axes[c].z;
    // Moves the eye to the origin: an eye at z = -5 looking at the origin gets 5 here, and -5 + 5
    // = 0.
    out->m[3][c] = -DotD(axes[c], *eye);
  }
  out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0;
  out->m[3][3] = 1.0;
  return 0;
}

// Size is the height of the view and the width is size / aspect: 480 at 0.75 gives 640. Depth maps
// nearZ to 0 and farZ to 1.
int MatrixOrthoD(MatrixD* out, double size, double nearZ, double farZ, double aspect) {
  const double depth = nearZ - farZ;
  if ((depth < 0 ? -depth : depth) < 1e-4) return -1;
  aspect = DefaultAspect(aspect);
  SetZero(out);
  out->m[0][0] = 2.0 / (size / aspect);
  out->m[1][1] = 2.0 / size;
  out->m[2][2] = 1.0 / (farZ - nearZ);
  out->m[3][2] = nearZ / (nearZ - farZ);
  out->m[3][3] = 1.0;
  return 0;
}

// fov is the full vertical angle; at a right angle the half angle has equal sine and cosine, so ys
// is 1. A depth range or sine near zero gives -1 before out is written.
int MatrixPerspectiveD(MatrixD* out, double fov, double nearZ, double farZ, double aspect) {
  double sine = 0.0, cosine = 0.0;
  SineCosineD(fov / 2.0, &sine, &cosine);
  const double depth = farZ - nearZ;
  if ((depth < 0 ? -depth : depth) < 1e-4 || (sine < 0 ? -sine : sine) < 1e-4) return -1;
  aspect = DefaultAspect(aspect);
  const double ys = cosine / sine;
  SetZero(out);
  out->m[0][0] = aspect * ys;
  out->m[1][1] = ys;
  out->m[2][2] = farZ / depth;
  out->m[3][2] = -nearZ * farZ / depth;
  // Puts z into w, so the later division by w gives the perspective. With nearZ 1 and farZ 2, z =
  // 2 gives (2 * 2 - 2) / 2 = 1.
  out->m[2][3] = 1.0;
  return 0;
}

int MatrixViewportD(MatrixD* out, double x, double y, double width, double height) {
  SetZero(out);
  out->m[0][0] = width / 2.0;
  // Negative because screen y runs downwards. x and y are the centre: for 640x480 at 320, 240 the
  // point (-1, 1) lands on (0, 0).
  out->m[1][1] = -height / 2.0;
  out->m[2][2] = 1.0;
  out->m[3][3] = 1.0;
  out->m[3][0] = x;
  out->m[3][1] = y;
  return 0;
}

int SetMatrixScreenSize(int width, int height) {
  ScreenWidthForAspect = width;
  ScreenHeightForAspect = height;
  return height;
}

// Stores the unit normal and minus its dot product with the point. Normal (0, 2, 0) through (1, 3,
// 5) gives (0, 1, 0, -3). A normal too short to scale gives -1 in all four fields.
int PlaneFromPointNormalD(PlaneD* out, const VectorD* point, const VectorD* normal) {
  const double squared = DotD(*normal, *normal);
  if (squared < 1e-9) {
    *out = {-1.0, -1.0, -1.0, -1.0};
    return 0;
  }
  const double length = SqrtD(squared);
  const VectorD n{normal->x / length, normal->y / length, normal->z / length};
  *out = {n.x, n.y, n.z, -DotD(n, *point)};
  return 0;
}

// A vector shorter than about 0.0003 gives -1 in each field instead of a division by almost zero;
// VectorLengthF returns 0 for the same range.
VectorF VectorNormalizeF(VectorF v) {
  const float squared = VectorDotF(v, v);
  if (squared < 1e-7f) return {-1.0f, -1.0f, -1.0f};
  const float length = SqrtF(squared);
  return {v.x / length, v.y / length, v.z / length};
}

float VectorLengthF(VectorF v) {
  const float squared = VectorDotF(v, v);
  return squared < 1e-7f ? 0.0f : SqrtF(squared);
}

float VectorDotF(VectorF a, VectorF b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Has no such check, so the length must not be zero. out may be the same vector as in, as
// MatrixLookAtD uses it.
int VectorNormalizeD(VectorD* out, const VectorD* in) {
  const double length = SqrtD(DotD(*in, *in));
  *out = {in->x / length, in->y / length, in->z / length};
  return 0;
}

int VectorCrossD(VectorD* out, const VectorD* a, const VectorD* b) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return 0;
}

int VectorSubtractD(VectorD* out, const VectorD* a, const VectorD* b) {
  *out = {a->x - b->x, a->y - b->y, a->z - b->z};
  return 0;
}

int TransformPointF(VectorF* out, const VectorF* p, const MatrixF* m) {
  // Copied first so that out may be the same vector as p. The point counts as having w = 1, and no
  // division by w follows.
  const VectorF v = *p;
  for (int c = 0; c < 3; ++c) {
    const float value = v.x * m->m[0][c] + v.y * m->m[1][c] + v.z * m->m[2][c] + m->m[3][c];
    (c == 0 ? out->x : c == 1 ? out->y : out->z) = value;
  }
  return 0;
}

// Row 3 is left out, so translation does not affect a direction.
int TransformDirF(VectorF* out, const VectorF* v, const MatrixF* m) {
  const VectorF d = *v;
  for (int c = 0; c < 3; ++c) {
    const float value = d.x * m->m[0][c] + d.y * m->m[1][c] + d.z * m->m[2][c];
    (c == 0 ? out->x : c == 1 ? out->y : out->z) = value;
  }
  return 0;
}

// Gives w back separately, leaving the perspective division to the caller.
int TransformVec4D(VectorD* outXyz, double* outW, const VectorD* in, double inW, const MatrixD* m) {
  const double v[4] = {in->x, in->y, in->z, inW};
  double r[4];
  for (int c = 0; c < 4; ++c) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
  *outXyz = {r[0], r[1], r[2]};
  *outW = r[3];
  return 0;
}

int Matrix3x4DToF(Matrix3x4F* out, const Matrix3x4D* in) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return 0;
}

int Matrix3x4FToMatrixF(MatrixF* out, const Matrix3x4F* in) {
  for (int r = 0; r < 4; ++r) {
    // Rows of the 3x4 become columns here, so its column 3, the translation, ends up in row 3.
    for (int c = 0; c < 3; ++c) out->m[r][c] = in->m[c][r];
    out->m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return 0;
}

// The pointer has no type of its own: it must point to doubles when GraphicsState.doubleMatrices
// is set and to floats otherwise.
int Matrix3x4ToMatrixF(MatrixF* out, const void* in) {
  if (GraphicsState.doubleMatrices) {
    Matrix3x4F rows;
    Matrix3x4DToF(&rows, static_cast<const Matrix3x4D*>(in));
    return Matrix3x4FToMatrixF(out, &rows);
  }
  return Matrix3x4FToMatrixF(out, static_cast<const Matrix3x4F*>(in));
}

// Column 3 of the input is dropped, so only a matrix whose last column is 0, 0, 0, 1 keeps its
// full meaning.
int MatrixDToTransposed3x4D(Matrix3x4D* out, const MatrixD* in) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = in->m[c][r];
  return 0;
}

}  // namespace VaDed
