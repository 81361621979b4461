// The model back ends' device-free routines: maximum-brightness colours, the transposed 3 x 4
// product, the Direct3D 11 model vertex and the shared work buffer, the outline shader variant,
// the blend of free bone weights.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdModelMath.h"

using namespace VaDed;

namespace VD_UNITY_ID {

// The expected values scale all three channels by one factor so that the largest becomes 1, which
// keeps their ratios: 0.5, 0.25, 0 is doubled to 1, 0.5, 0.
TEST(ModelMath, MaxBrightnessKeepsHueAndSaturation) {
  struct Case {
    float in[3];
    float out[3];
  };
  // A row is its input divided by the largest channel: 0.3, 0.1, 0.6 over 0.6 gives 0.5, 1/6, 1.
  // Black has nothing to divide by and is expected as white, the same as any grey, down to one of
  // 0.000002.
  const Case cases[] = {
      {{0.5f, 0.25f, 0.0f}, {1.0f, 0.5f, 0.0f}},
      {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
      {{0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 1.0f}},  // grey: no hue
      {{0.0f, 0.0f, 0.4f}, {0.0f, 0.0f, 1.0f}},
      {{0.1f, 0.4f, 0.2f}, {0.25f, 1.0f, 0.5f}},  // green largest, red smallest
      {{0.3f, 0.1f, 0.6f}, {0.5f, 1.0f / 6.0f, 1.0f}},
      {{0.8f, 0.4f, 0.4f}, {1.0f, 0.5f, 0.5f}},  // two equal channels
      {{0.6f, 0.6f, 0.3f}, {1.0f, 1.0f, 0.5f}},
      {{0.000002f, 0.000002f, 0.000002f}, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    // No expected channel is negative, so an output left unwritten shows up as -1.
    float r = -1, g = -1, b = -1;
    RGBToMaxBrightnessF(c.in[0], c.in[1], c.in[2], &r, &g, &b);
    SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1] << "," << c.in[2]);
    EXPECT_NEAR(r, c.out[0], 1e-6f);
    EXPECT_NEAR(g, c.out[1], 1e-6f);
    EXPECT_NEAR(b, c.out[2], 1e-6f);
  }
}

// A transposed 3 x 4 as the row-vector 4 x 4 it stands for.
void ToRowVector(const double t[3][4], double m[4][4]) {
  // Row c of the 3 x 4 becomes column c here, which moves the translation t[c][3] to m[3][c]. The
  // fourth column, which a 3 x 4 doesn't store, is filled in as 0, 0, 0, 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = c < 3 ? t[c][r] : (r == 3 ? 1.0 : 0.0);
}

TEST(ModelMath, TransposedProductAppliesTheFirstTransformThenTheSecond) {
  const double world[3][4] = {{0.5, -1.25, 2.0, 10.0}, {3.0, 0.75, -0.5, -4.0}, {-2.0, 1.5, 1.0, 0.25}};
  const double view[3][4] = {{0.0, -1.0, 0.0, 7.0}, {1.0, 0.0, 0.0, -3.5}, {0.0, 0.0, 2.0, 100.0}};
  double out[3][4];
  // The function hands back its destination pointer, so a call can be used directly as an
  // argument.
  EXPECT_EQ(MatrixMultiplyTransposed3x4D(out, world, view), out);
  double a[4][4], b[4][4];
  ToRowVector(world, a);
  ToRowVector(view, b);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      double ab = 0;
      // With row vectors the transform applied first stands on the left, hence world times view.
      // The result is compared as out[c][r] because the product under test is stored transposed.
      for (int k = 0; k < 4; ++k) ab += a[r][k] * b[k][c];
      EXPECT_DOUBLE_EQ(out[c][r], ab) << "row " << r << " column " << c;
    }
  }
  // A point taken through both one after the other lands where the product takes it.
  const double p[3] = {1.5, -2.0, 0.25};
  // By hand, p goes through world to q = (13.75, -1.125, -5.5) and through view to s = (8.125,
  // 10.25, 89). The two routes round at different steps, so they are compared with a tolerance.
  double q[3], s[3], direct[3];
  for (int r = 0; r < 3; ++r) q[r] = world[r][0] * p[0] + world[r][1] * p[1] + world[r][2] * p[2] + world[r][3];
  for (int r = 0; r < 3; ++r) s[r] = view[r][0] * q[0] + view[r][1] * q[1] + view[r][2] * q[2] + view[r][3];
  for (int r = 0; r < 3; ++r) direct[r] = out[r][0] * p[0] + out[r][1] * p[1] + out[r][2] * p[2] + out[r][3];
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(direct[r], s[r], 1e-12);
}

TEST(ModelD3D11Vertex, StrideByKindAndTangents) {
  // 64 bytes are common to the kinds. A set of four bones adds 20 (4 index bytes and 4 float
  // weights), tangent and binormal together add 24: kind 2 with tangents is 64 + 40 + 24 = 128.
  // Kind 3 has the strides of kind 0.
  const int strides[4][2] = {{64, 88}, {84, 108}, {104, 128}, {64, 88}};
  for (int kind = 0; kind < 4; ++kind)
    for (int tangent = 0; tangent < 2; ++tangent)
      EXPECT_EQ(MV1_D3D11_GetVertexStride(tangent, kind), strides[kind][tangent]) << kind << " " << tangent;
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, int offset) {
  // Copying the bytes out avoids reading a T through a pointer into a byte buffer, whatever the
  // offset.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

TEST(ModelD3D11Vertex, LayoutOfEveryKindMatchesItsStride) {
  const float pos[3] = {1, 2, 3}, nrm[3] = {0, 0, -1}, tan[3] = {1, 0, 0}, bin[3] = {0, 1, 0};
  const uint8_t dif[4] = {0x10, 0x20, 0x30, 0x40}, spe[4] = {0xA0, 0xB0, 0xC0, 0xD0};
  const float uv0[2] = {0.25f, 0.75f}, uv1[2] = {0.5f, 0.125f};
  const int bones[4] = {0, 1, 2, 53}, bones2[4] = {4, 5, 6, 7};
  const float w[4] = {0.5f, 0.25f, 0.125f, 0.125f}, w2[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    int kind, tangent;
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}, Case{2, 0}, Case{2, 1}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tangent " << c.tangent);
    const int stride = MV1_D3D11_GetVertexStride(c.tangent, c.kind);
    // The 8 extra bytes hold a pattern, so a write that runs past the stride is noticed.
    std::vector<uint8_t> bytes(stride + 8, 0xEE);
    D3D11ModelVertexSource v{pos, nrm, dif, spe, uv0, uv1};
    // The writer isn't told the kind or the tangent flag. The optional blocks it emits follow from
    // the pointers set here, so these must agree with the arguments given to the stride function.
    if (c.tangent) v.tangent = tan, v.binormal = bin;
    if (c.kind >= 1) v.bones = bones, v.weights = w;
    if (c.kind == 2) v.bones2 = bones2, v.weights2 = w2;
    uint8_t* cursor = bytes.data();
    MV1_D3D11_WriteVertex(&cursor, v);
    // The writer moves the cursor on by one whole vertex, which lets a caller write vertices one
    // after the other.
    EXPECT_EQ(cursor - bytes.data(), stride);
    EXPECT_EQ(bytes[stride], 0xEE);
    EXPECT_EQ(At<float>(bytes, 8), 3.0f);
    EXPECT_EQ(At<float>(bytes, 20), -1.0f);
    // Blue and red change places: the device reads red, green, blue, alpha.
    EXPECT_EQ(At<uint32_t>(bytes, 24), 0x40102030u);
    // The bytes A0 B0 C0 D0 are stored as C0 B0 A0 D0, which reads as 0xD0A0B0C0 on a
    // little-endian machine.
    EXPECT_EQ(At<uint32_t>(bytes, 28), 0xD0A0B0C0u);
    // A texture set takes four floats, u and v followed by 1 and 1: set 0 starts at 32, set 1 at
    // 48.
    EXPECT_EQ(At<float>(bytes, 32), 0.25f);
    EXPECT_EQ(At<float>(bytes, 40), 1.0f);
    EXPECT_EQ(At<float>(bytes, 44), 1.0f);
    EXPECT_EQ(At<float>(bytes, 52), 0.125f);
    EXPECT_EQ(At<float>(bytes, 60), 1.0f);
    // The optional blocks follow the common 64 bytes in a fixed order, tangents before bones, so
    // the offset moves on past those present.
    int at = 64;
    if (c.tangent) {
      EXPECT_EQ(At<float>(bytes, at), 1.0f);
      EXPECT_EQ(At<float>(bytes, at + 16), 1.0f);
      at += 24;
    }
    if (c.kind >= 1) {
      // The indices are single bytes, lowest address first: 53 times 3 is 159, or 0x9F, in the top
      // byte.
      EXPECT_EQ(At<uint32_t>(bytes, at), 0x9F060300u) << "indices times 3";
      EXPECT_EQ(At<float>(bytes, at + 4), 0.5f);
      EXPECT_EQ(At<float>(bytes, at + 16), 0.125f);
      at += 20;
    }
    if (c.kind == 2) {
      EXPECT_EQ(At<uint32_t>(bytes, at), 0x15120F0Cu);
      EXPECT_EQ(At<float>(bytes, at + 16), 0.4f);
    }
  }
}

TEST(ModelD3D11Vertex, MissingTextureSetsFallBack) {
  const float pos[3] = {}, nrm[3] = {};
  const uint8_t c[4] = {};
  const float uv0[2] = {0.5f, 0.25f};
  std::vector<uint8_t> bytes(64);
  uint8_t* cursor = bytes.data();
  MV1_D3D11_WriteVertex(&cursor, {pos, nrm, c, c, uv0, nullptr});
  EXPECT_EQ(At<float>(bytes, 48), 0.5f) << "set 1 repeats set 0";
  EXPECT_EQ(At<float>(bytes, 52), 0.25f);
  // The cursor has moved on and must be set back. The second vertex overwrites the first, so the
  // zeros expected below have to replace the 0.5 and 0.25 just written.
  cursor = bytes.data();
  MV1_D3D11_WriteVertex(&cursor, {pos, nrm, c, c, nullptr, nullptr});
  for (int at : {32, 36, 48, 52}) EXPECT_EQ(At<float>(bytes, at), 0.0f) << at;
  EXPECT_EQ(At<float>(bytes, 56), 1.0f);
}

TEST(ModelD3D11Vertex, WorkBufferGrowsBySlackAndNeverShrinks) {
  // The buffer is shared by the whole process, and the capacities below hold only when it starts
  // out empty.
  ASSERT_EQ(ModelD3D11Work.data, nullptr);
  const int before = GetTrackedAllocCount();
  struct Step {
    int ask;
    int capacity;
    bool newBlock;
  };
  // The capacities fit the request plus 16384, rounded up to a multiple of 16: 1 gives 16385 and
  // so 16400, 16401 gives 32785 and so 32800, and 40000 gives exactly 56384. A request equal to
  // the capacity still fits.
  const Step steps[] = {{1, 16400, true}, {16000, 16400, false}, {16400, 16400, false},
                        {16401, 32800, true}, {20, 32800, false}, {40000, 56384, true}};
  void* last = nullptr;
  for (const Step& s : steps) {
    EXPECT_EQ(MV1_D3D11_SetupWorkBuffer(s.ask), 0);
    EXPECT_EQ(ModelD3D11Work.capacity, s.capacity) << s.ask;
    if (!s.newBlock) {
      EXPECT_EQ(ModelD3D11Work.data, last) << s.ask;
    }
    last = ModelD3D11Work.data;
    // One live block after a growth as well: the old one is released when the new one replaces it.
    EXPECT_EQ(GetTrackedAllocCount(), before + 1);
  }
  // Emptied by hand, so that a later test finds the shared buffer as this one did.
  TrackedFree(ModelD3D11Work.data);
  ModelD3D11Work = {nullptr, 0};
}

TEST(ModelD3D9Outline, VariantFollowsTheFogVertexMode) {
  // A step of the mode is worth 40 above the base of 7680, so 3 gives 7800, but only when the
  // first argument is set; with 0 there the mode is ignored.
  EXPECT_EQ(MV1_D3D9_OutlineVariant(1, 3), 7800);
  EXPECT_EQ(MV1_D3D9_OutlineVariant(0, 3), 7680);
  EXPECT_EQ(MV1_D3D9_OutlineVariant(1, 0), 7680);
  EXPECT_EQ(MV1_D3D9_OutlineVariant(1, 1), 7720);
}

}  // namespace

// A free-weight vertex with up to twelve (bone, weight) pairs behind its position and normal.
struct FreeVertex {
  // The pair list starts inside head and runs on into rest, so rest has to stay the member
  // directly behind it.
  ModelFreeWeightVertex head{};
  int rest[2 * 12];
  FreeVertex(std::initializer_list<std::pair<int, float>> pairs) {
    int* at = &head.pairs[0].bone;
    for (const auto& [bone, weight] : pairs) {
      *at++ = bone;
      // The list is made of ints, so a weight is stored as the bits of its float, not as a
      // converted number. A bone of -1 ends the list, and an empty initialiser list leaves just
      // that mark.
      std::memcpy(at++, &weight, 4);
    }
    *at = -1;
  }
};

TEST(ModelFreeWeights, EveryPairUpToTheLimitOrTheEndIsSummed) {
  // Bone b translates x by 2^b, so the blended x translation shows which pairs were summed.
  double matrices[12][12];
  const double* table[12];
  for (int b = 0; b < 12; ++b) {
    const double m[12] = {1, 0, 0, static_cast<double>(1 << b), 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(matrices[b], m, sizeof m);
    table[b] = matrices[b];
  }
  // Bones 0 to 9 sum to 1023 and the first nine to 511, each times 0.1. A leading weight of 1 ends
  // the sum at 8, where bone 4 would have added another 8. A single allowed weight isn't
  // normalised: 0.5 of 8 is 4. A zero weight is passed over without ending the list: 0.5 * 2 + 0.5
  // * 4 = 3.
  const struct {
    const char* what;
    FreeVertex vertex;
    int maxWeights;
    double x;
  } cases[] = {
      {"ten pairs, all read", {{0, 0.1f}, {1, 0.1f}, {2, 0.1f}, {3, 0.1f}, {4, 0.1f}, {5, 0.1f}, {6, 0.1f},
                               {7, 0.1f}, {8, 0.1f}, {9, 0.1f}}, 12, 0.1 * 1023},
      {"ten pairs, nine allowed", {{0, 0.1f}, {1, 0.1f}, {2, 0.1f}, {3, 0.1f}, {4, 0.1f}, {5, 0.1f}, {6, 0.1f},
                                   {7, 0.1f}, {8, 0.1f}, {9, 0.1f}}, 9, 0.1 * 511},
      {"a first weight of one stands alone", {{3, 1.0f}, {4, 0.5f}}, 2, 8},
      {"one weight allowed: the first, scaled", {{3, 0.5f}, {4, 0.5f}}, 1, 4},
      {"a zero weight adds nothing", {{1, 0.5f}, {11, 0.0f}, {2, 0.5f}}, 3, 3},
  };
  for (const auto& c : cases) {
    double out[3][4] = {};
    ASSERT_TRUE(ModelBlendFreeWeights(table, c.vertex.head, c.maxWeights, out)) << c.what;
    // 0.1f isn't exactly 0.1, and that error grows with the translations, hence the wide
    // tolerance.
    EXPECT_NEAR(out[0][3], c.x, 1e-5) << c.what;
  }
  double out[3][4] = {};
  // With the end mark in first place there is nothing to blend, which is reported as false.
  EXPECT_FALSE(ModelBlendFreeWeights(table, FreeVertex({}).head, 4, out));
}
