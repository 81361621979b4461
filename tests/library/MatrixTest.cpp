// Matrices and vectors against values worked out by hand: inverses, products, the camera and
// projection matrices, the three-row layout, vector normalisation and planes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VdGraphics.h"
#include "VdMatrix.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr double kPi = 3.14159265358979323846;

// Rows are given top to bottom and missing entries stay 0. There is no bounds check, so at most
// four rows of four values may be passed.
MatrixD FromRows(std::initializer_list<std::initializer_list<double>> rows) {
  MatrixD m{};
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    for (double v : row) m.m[r][c++] = v;
    ++r;
  }
  return m;
}

MatrixF ToF(const MatrixD& d) {
  MatrixF f;
  MatrixDToF(&f, &d);
  return f;
}

// Works for either precision, with the expected values in double. A tolerance of 0 demands exact
// equality, so it suits values that a float holds exactly.
template <typename M>
void ExpectMatrixNear(const M& actual, const MatrixD& expected, double tolerance, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << what << " at [" << r << "][" << c << "]";
}

// The point (x, y, z, 1) through a matrix, divided by w.
VectorD Project(const MatrixD& m, double x, double y, double z) {
  const VectorD in{x, y, z};
  VectorD out;
  double w = 0;
  // Points are row vectors: the translation sits in row 3, and w starts at 1 so that it applies.
  // The division needs a resulting w other than 0.
  TransformVec4D(&out, &w, &in, 1.0, &m);
  return {out.x / w, out.y / w, out.z / w};
}

// The screen size recorded for the default aspect is global, so it is cleared before and after
// each test to keep one test's size out of the next.
class Projection : public ::testing::Test {
 protected:
  void SetUp() override { SetMatrixScreenSize(0, 0); }
  void TearDown() override { SetMatrixScreenSize(0, 0); }
};

TEST(Matrix, InversesMatchHandComputedValuesInBothPrecisions) {
  struct Case {
    const char* name;
    MatrixD in, inverse;
  };
  // In the first inverse the last row is the negated translation times the inverse scale: -3 * 0.5
  // = -1.5, 8 * 0.25 = 2, -1 * 2 = -2. The third matrix has zeros on its diagonal and the
  // determinant -2, so elimination needs row swaps and a test for a small determinant must use its
  // magnitude.
  const std::vector<Case> cases = {
      {"scale and translation",
       FromRows({{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0.5, 0}, {3, -8, 1, 1}}),
       FromRows({{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 2, 0}, {-1.5, 2, -2, 1}})},
      {"shear", FromRows({{1, 2, 0, 0}, {0, 1, 3, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}),
       FromRows({{1, -2, 6, 0}, {0, 1, -3, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
      {"rows swapped and negated", FromRows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 1, 0}}),
       FromRows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0.5, 0}})},
  };
  for (const Case& c : cases) {
    MatrixD d;
    ASSERT_EQ(MatrixInverseD(&d, &c.in), 0) << c.name;
    ExpectMatrixNear(d, c.inverse, 1e-12, c.name);
    const MatrixF inF = ToF(c.in);
    MatrixF f;
    ASSERT_EQ(MatrixInverseF(&f, &inF), 0) << c.name;
    ExpectMatrixNear(f, c.inverse, 1e-6, c.name);
  }
}

TEST(Matrix, ASingularMatrixIsRefusedAndTheOutputLeftAlone) {
  // The last matrix could be inverted on paper; it is refused because its determinant, 0.01 to the
  // fourth power, is too close to zero.
  const std::vector<MatrixD> singular = {
      FromRows({{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {0, 0, 0, 1}}),     // a zero row
      FromRows({{1, 2, 3, 4}, {2, 1, 0, 3}, {1, 2, 3, 4}, {0, 0, 0, 1}}),     // two equal rows
      FromRows({{0.01, 0, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0.01, 0}, {0, 0, 0, 0.01}}),  // det 1e-8
  };
  for (size_t i = 0; i < singular.size(); ++i) {
    MatrixD d;
    for (auto& row : d.m)
      for (double& v : row) v = 42;
    EXPECT_EQ(MatrixInverseD(&d, &singular[i]), -1) << i;
    MatrixF f;
    for (auto& row : f.m)
      for (float& v : row) v = 42;
    const MatrixF inF = ToF(singular[i]);
    EXPECT_EQ(MatrixInverseF(&f, &inF), -1) << i;
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(d.m[k / 4][k % 4], 42) << i;
      EXPECT_EQ(f.m[k / 4][k % 4], 42) << i;
    }
  }
}

TEST(Matrix, AProductAppliesItsLeftFactorFirstAndMayOverwriteAnInput) {
  const MatrixD translate = FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}});
  const MatrixD scale = FromRows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
  MatrixD product;
  ASSERT_EQ(MatrixMultiplyD(&product, &translate, &scale), 0);
  // The origin is moved to (1, 2, 3) and then doubled to (2, 4, 6). Scaling first would have left
  // it at (1, 2, 3).
  const VectorD moved = Project(product, 0, 0, 0);
  EXPECT_DOUBLE_EQ(moved.x, 2);
  EXPECT_DOUBLE_EQ(moved.y, 4);
  EXPECT_DOUBLE_EQ(moved.z, 6);

  // Written over its own left input, the float product must still use the unchanged inputs.
  MatrixF a = ToF(translate);
  const MatrixF b = ToF(scale);
  ASSERT_EQ(MatrixMultiplyF(&a, &a, &b), 0);
  ExpectMatrixNear(a, product, 0, "in place");
  // A null output counts as success and not as an error.
  EXPECT_EQ(MatrixMultiplyF(nullptr, &a, &b), 0);

  MatrixF t;
  ASSERT_EQ(MatrixTransposeF(&t, &a), 0);
  EXPECT_EQ(t.m[0][3], 2.0f);
  EXPECT_EQ(t.m[2][3], 6.0f);
  EXPECT_EQ(t.m[3][0], 0.0f);
}

TEST(Matrix, LookAtPutsTheTargetStraightAheadOfTheEye) {
  // Eye on +x looking back at the origin: view x is world z, view z is world -x.
  const VectorD eye{3, 0, 0}, target{0, 0, 0}, up{0, 1, 0};
  MatrixD view;
  // The view axes stand in the columns: column 2 is the forward direction (-1, 0, 0). The bottom
  // row holds the eye's negated dot product with each axis, for z -(3 * -1) = 3.
  ASSERT_EQ(MatrixLookAtD(&view, &eye, &target, &up), 0);
  ExpectMatrixNear(view, FromRows({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 3, 1}}), 1e-12, "look-at");
  const VectorD ahead = Project(view, -5, 0, 0);
  EXPECT_NEAR(ahead.z, 8, 1e-12);
  // An up vector that leans towards the view direction is straightened.
  const VectorD leaning{1, 1, 0};
  // Taking the part along the view direction out of (1, 1, 0) leaves (0, 1, 0), which shows up in
  // column 1.
  ASSERT_EQ(MatrixLookAtD(&view, &eye, &target, &leaning), 0);
  EXPECT_NEAR(view.m[1][1], 1, 1e-12);
  EXPECT_NEAR(view.m[0][1], 0, 1e-12);
}

TEST_F(Projection, PerspectiveTakesTheRecordedScreenAspect) {
  EXPECT_EQ(SetMatrixScreenSize(800, 600), 600);
  MatrixD m;
  // The aspect is height over width, and -1 asks for the recorded one: 600 / 800 = 0.75. With
  // tan(fov / 2) = 1 the y scale is 1 and the x scale 0.75. Depth is scaled by 101 / (101 - 1) =
  // 1.01 and offset by -1.01 * near.
  ASSERT_EQ(MatrixPerspectiveD(&m, kPi / 2, 1, 101, -1), 0);
  ExpectMatrixNear(m, FromRows({{0.75, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01, 1}, {0, 0, -1.01, 0}}), 1e-12,
                   "perspective");
  // The near plane lands on depth 0, the far plane on 1; the frustum edge on the screen edge.
  EXPECT_NEAR(Project(m, 0, 0, 1).z, 0, 1e-12);
  EXPECT_NEAR(Project(m, 0, 0, 101).z, 1, 1e-12);
  EXPECT_NEAR(Project(m, 0, 10, 10).y, 1, 1e-12);

  // An explicit aspect wins; tan(fov / 2) = 0.5 doubles the scale.
  ASSERT_EQ(MatrixPerspectiveD(&m, 2 * std::atan(0.5), 1, 101, 0.5), 0);
  EXPECT_NEAR(m.m[1][1], 2, 1e-12);
  // The x scale is the y scale times the aspect: 2 * 0.5 = 1, where the recorded 0.75 would have
  // given 1.5.
  EXPECT_NEAR(m.m[0][0], 1, 1e-12);
}

TEST_F(Projection, OrthographicDefaultsToThreeQuartersWithoutAScreenSize) {
  struct Case {
    int width, height;
  };
  // Both sides are needed for the recorded size to count.
  for (Case c : {Case{0, 0}, Case{800, 0}, Case{0, 600}}) {
    SetMatrixScreenSize(c.width, c.height);
    MatrixD m;
    // Without a usable size the aspect falls back to 0.75, so a view 480 high is 480 / 0.75 = 640
    // wide. The depth scale is 1 / (12 - 2) = 0.1 and the offset -2 * 0.1 = -0.2.
    ASSERT_EQ(MatrixOrthoD(&m, 480, 2, 12, -1), 0);
    ExpectMatrixNear(m, FromRows({{2.0 / 640, 0, 0, 0}, {0, 2.0 / 480, 0, 0}, {0, 0, 0.1, 0}, {0, 0, -0.2, 1}}),
                     1e-12, "ortho");
    EXPECT_NEAR(Project(m, 320, 240, 2).x, 1, 1e-12);
    EXPECT_NEAR(Project(m, 320, 240, 12).z, 1, 1e-12);
  }
  SetMatrixScreenSize(1000, 500);
  MatrixD m;
  ASSERT_EQ(MatrixOrthoD(&m, 500, 0, 1, -1), 0);
  EXPECT_NEAR(m.m[0][0], 2.0 / 1000, 1e-12);
}

TEST_F(Projection, DegenerateProjectionsAreRefusedWithoutWriting) {
  struct Case {
    const char* name;
    bool perspective;
    double angleOrSize, nearZ, farZ;
  };
  // Near and far need not be equal to be refused: a depth of 0.00005 or 0.00001 counts as none. A
  // full turn fails like a tiny angle, because tan(fov / 2) = tan(pi) is practically 0.
  const Case cases[] = {
      {"perspective, no depth", true, kPi / 2, 5, 5.00005},
      {"perspective, no angle", true, 0.0001, 1, 100},
      {"perspective, full turn", true, 2 * kPi, 1, 100},
      {"orthographic, no depth", false, 480, 7, 7.00001},
  };
  for (const Case& c : cases) {
    MatrixD m;
    MatrixIdentityD(&m);
    m.m[3][0] = 9;
    const int result = c.perspective ? MatrixPerspectiveD(&m, c.angleOrSize, c.nearZ, c.farZ, 0.75)
                                     : MatrixOrthoD(&m, c.angleOrSize, c.nearZ, c.farZ, 0.75);
    EXPECT_EQ(result, -1) << c.name;
    EXPECT_EQ(m.m[3][0], 9) << c.name;
    EXPECT_EQ(m.m[0][0], 1) << c.name;
  }
}

TEST(Matrix, TheViewportMapsTheViewSquareOntoTheScreen) {
  MatrixD m;
  // The centre comes first, then the size. y is flipped because screen y grows downwards: (0.5,
  // 0.5) goes to 320 + 0.5 * 320 = 480 and 240 - 0.5 * 240 = 120. Depth passes through unchanged.
  ASSERT_EQ(MatrixViewportD(&m, 320, 240, 640, 480), 0);
  struct Case {
    double x, y, sx, sy;
  };
  for (Case c : {Case{-1, 1, 0, 0}, Case{1, -1, 640, 480}, Case{0, 0, 320, 240}, Case{0.5, 0.5, 480, 120}}) {
    const VectorD p = Project(m, c.x, c.y, 0.25);
    EXPECT_DOUBLE_EQ(p.x, c.sx);
    EXPECT_DOUBLE_EQ(p.y, c.sy);
    EXPECT_DOUBLE_EQ(p.z, 0.25);
  }
}

TEST(Matrix, ThreeRowFormsHoldTheColumnsOfTheFullMatrix) {
  const MatrixD translation = FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}});
  Matrix3x4D rows;
  // The translation row becomes the fourth element of the three rows. The full matrix's last
  // column is not stored, so the form suits affine matrices, where that column is 0, 0, 0, 1.
  ASSERT_EQ(MatrixDToTransposed3x4D(&rows, &translation), 0);
  const double expected[3][4] = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rows.m[r][c], expected[r][c]) << r << "," << c;

  // An affine matrix survives the trip to three float rows and back.
  const MatrixD affine = FromRows({{0.5, 1, -2, 0}, {3, 0.25, 4, 0}, {-1, 2, 8, 0}, {10, -20, 30, 1}});
  ASSERT_EQ(MatrixDToTransposed3x4D(&rows, &affine), 0);
  Matrix3x4F rowsF;
  ASSERT_EQ(Matrix3x4DToF(&rowsF, &rows), 0);
  MatrixF back;
  for (auto& row : back.m)
    for (float& v : row) v = 99;
  ASSERT_EQ(Matrix3x4FToMatrixF(&back, &rowsF), 0);
  ExpectMatrixNear(back, affine, 0, "round trip");
}

TEST(Matrix, ThreeRowsAreReadAsTheGraphicsStateSays) {
  const MatrixD affine = FromRows({{0.5, 1, -2, 0}, {3, 0.25, 4, 0}, {-1, 2, 8, 0}, {10, -20, 30, 1}});
  Matrix3x4D rows;
  MatrixDToTransposed3x4D(&rows, &affine);
  Matrix3x4F rowsF;
  Matrix3x4DToF(&rowsF, &rows);
  // The conversion takes either layout and reads it as doubleMatrices says, so the flag must match
  // the data passed. It is global and is put back for other tests.
  const int saved = GraphicsState.doubleMatrices;
  MatrixF fromDoubles, fromFloats;
  GraphicsState.doubleMatrices = 1;
  ASSERT_EQ(Matrix3x4ToMatrixF(&fromDoubles, &rows), 0);
  GraphicsState.doubleMatrices = 0;
  ASSERT_EQ(Matrix3x4ToMatrixF(&fromFloats, &rowsF), 0);
  GraphicsState.doubleMatrices = saved;
  ExpectMatrixNear(fromDoubles, affine, 0, "doubles");
  ExpectMatrixNear(fromFloats, affine, 0, "floats");
}

TEST(Vector, NormalisingRefusesNearZeroLengths) {
  struct Case {
    VectorF in;
    VectorF unit;
    float length;
  };
  // The cut-off lies on the squared length, close to 1e-7: 0.0003 gives 9e-8 and is refused,
  // 0.00032 gives 1.024e-7 and passes. Refusal shows as (-1, -1, -1), and VectorLengthF reports 0
  // for the same inputs.
  const Case cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}, 5},
      {{0, 0, 0.0001f}, {-1, -1, -1}, 0},
      {{0, 0.0003f, 0}, {-1, -1, -1}, 0},  // squared length 9e-8
      {{0, 0, -0.00032f}, {0, 0, -1}, 0.00032f},
      {{0, 0, 0}, {-1, -1, -1}, 0},
  };
  for (const Case& c : cases) {
    const VectorF u = VectorNormalizeF(c.in);
    EXPECT_NEAR(u.x, c.unit.x, 1e-6) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(u.y, c.unit.y, 1e-6) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(u.z, c.unit.z, 1e-6) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(VectorLengthF(c.in), c.length, 1e-7);
  }
  EXPECT_EQ(VectorDotF({1, 2, 3}, {4, -5, 6}), 12.0f);

  VectorD d{0, 3, 4};
  ASSERT_EQ(VectorNormalizeD(&d, &d), 0);
  EXPECT_DOUBLE_EQ(d.y, 0.6);
  EXPECT_DOUBLE_EQ(d.z, 0.8);
}

TEST(Vector, PlanesPassThroughTheirPointWithAUnitNormal) {
  struct Case {
    VectorD point, normal;
    PlaneD plane;
  };
  // d is minus the dot product of unit normal and point: -(0.6 * 4) = -2.4. A normal too short to
  // normalise gives -1 in all four fields while the function still returns 0, so the return value
  // does not reveal it.
  const Case cases[] = {
      {{1, 2, 3}, {0, 0, 2}, {0, 0, 1, -3}},
      {{4, 0, 0}, {3, 4, 0}, {0.6, 0.8, 0, -2.4}},
      {{1, 2, 3}, {0.00001, 0, 0}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    PlaneD p;
    ASSERT_EQ(PlaneFromPointNormalD(&p, &c.point, &c.normal), 0);
    EXPECT_NEAR(p.a, c.plane.a, 1e-12);
    EXPECT_NEAR(p.b, c.plane.b, 1e-12);
    EXPECT_NEAR(p.c, c.plane.c, 1e-12);
    EXPECT_NEAR(p.d, c.plane.d, 1e-12);
  }
}

TEST(Vector, PointsMoveWithTheTranslationAndDirectionsDoNot) {
  const MatrixF m = ToF(FromRows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}));
  const VectorF v{1, 2, 3};
  VectorF point, direction;
  ASSERT_EQ(TransformPointF(&point, &v, &m), 0);
  // A direction skips the bottom row: x is 2 * -1 = -2 for the direction and -2 + 10 = 8 for the
  // point.
  ASSERT_EQ(TransformDirF(&direction, &v, &m), 0);
  EXPECT_EQ(point.x, 8.0f);
  EXPECT_EQ(point.y, 21.0f);
  EXPECT_EQ(point.z, 33.0f);
  EXPECT_EQ(direction.x, -2.0f);
  EXPECT_EQ(direction.y, 1.0f);
  EXPECT_EQ(direction.z, 3.0f);

  VectorD a{1, 0, 0}, b{0, 1, 0}, out;
  ASSERT_EQ(VectorCrossD(&out, &a, &b), 0);
  EXPECT_EQ(out.z, 1);
  ASSERT_EQ(VectorSubtractD(&out, &a, &b), 0);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, -1);
}

}  // namespace
