/*
 * Does the arithmetic behind model drawing on plain memory: colours, matrix products, bone
 * blending and packed vertices. The stride function and the vertex writer describe the same layout
 * and must change together, as a buffer sized by one is filled by the other. Both bone blends are
 * templates, with float and double overloads as their public entry points. The one piece of state
 * that lasts between calls is the work buffer, which grows on demand and never shrinks.
 */
#include "VdModelMath.h"

#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdModel.h"

namespace VaDed {

void RGBToMaxBrightnessF(float r, float g, float b, float* outR, float* outG, float* outB) {
  *outR = *outG = *outB = 1.0f;
  if (r + g + b < 1e-5f) return;
  float* out[3] = {outR, outG, outB};
  const float in[3] = {r, g, b};
  int hi, mid, lo;
  // Ranks the channels so that the brightest keeps the 1 already stored and only the other two are
  // rewritten.
  if (r > g) {
    if (r > b) {
      hi = 0;
      if (g > b) mid = 1, lo = 2;
      else mid = 2, lo = 1;
    } else {
      hi = 2, mid = 0, lo = 1;
    }
  } else if (g > b) {
    hi = 1;
    if (r > b) mid = 0, lo = 2;
    else mid = 2, lo = 0;
  } else {
    hi = 2, mid = 1, lo = 0;
  }
  const float range = in[hi] - in[lo];
  if (range < 1e-5f) return;
  // s is the saturation. For (0.2, 0.4, 0.1) the range is 0.3 and s is 0.75, so blue becomes 0.25,
  // red 1 - (1 - 1/3) x 0.75 = 0.5, and green stays 1.
  const float s = range / in[hi];
  *out[lo] = 1.0f - s;
  *out[mid] = 1.0f - (1.0f - (in[mid] - in[lo]) / range) * s;
}

double (*MatrixMultiplyTransposed3x4D(double out[3][4], const double first[3][4],
                                      const double second[3][4]))[4] {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double v = second[r][0] * first[0][c] + second[r][1] * first[1][c] + second[r][2] * first[2][c];
      // The fourth row of `first` is implied as 0, 0, 0, 1, so the translation of `second` enters
      // in the last column only.
      if (c == 3) v += second[r][3];
      out[r][c] = v;
    }
  }
  return out;
}

int MV1_D3D11_GetVertexStride(int tangent, int kind) {
  // The 64 bytes are position 12, normal 12, two colours 8 and two texture sets 32. Tangent and
  // binormal add 24, and each group of four bones and weights adds 20.
  const int extra = tangent ? 24 : 0;
  switch (kind) {
    case 1:
      return 84 + extra;
    case 2:
      return 104 + extra;
    default:
      return 64 + extra;
  }
}

namespace {

template <typename T>
void PutValues(uint8_t*& at, const T* values, int count) {
  std::memcpy(at, values, sizeof(T) * count);
  at += sizeof(T) * count;
}

void PutColour(uint8_t*& at, const uint8_t* c) {
  at[0] = c[2];
  at[1] = c[1];
  at[2] = c[0];
  at[3] = c[3];
  at += 4;
}

void PutBones(uint8_t*& at, const int* bones) {
  // The product must fit a byte, so 85 is the highest frame-matrix slot that can be written (85 x
  // 3 = 255).
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bones[i] * 3);
  at += 4;
}

}  // namespace

// The optional parts given must match the tangent flag and kind used for the stride, or the cursor
// drifts away from the vertex boundaries.
void MV1_D3D11_WriteVertex(uint8_t** cursor, const D3D11ModelVertexSource& v) {
  static const float kZero[2] = {0, 0};
  static const float kOne[2] = {1, 1};
  uint8_t* at = *cursor;
  PutValues(at, v.position, 3);
  PutValues(at, v.normal, 3);
  PutColour(at, v.diffuse);
  PutColour(at, v.specular);
  const float* set0 = v.uv0 ? v.uv0 : kZero;
  PutValues(at, set0, 2);
  // Each texture set is filled up to four floats with ones.
  PutValues(at, kOne, 2);
  PutValues(at, v.uv1 ? v.uv1 : set0, 2);
  PutValues(at, kOne, 2);
  if (v.tangent) PutValues(at, v.tangent, 3);
  if (v.binormal) PutValues(at, v.binormal, 3);
  if (v.bones) PutBones(at, v.bones);
  if (v.weights) PutValues(at, v.weights, 4);
  if (v.bones2) PutBones(at, v.bones2);
  if (v.weights2) PutValues(at, v.weights2, 4);
  *cursor = at;
}

int MV1_D3D11_SetupWorkBuffer(int size) {
  if (ModelD3D11Work.capacity >= size) return 0;
  if (ModelD3D11Work.data) TrackedFree(ModelD3D11Work.data);
  // Emptied before allocating, so a failure leaves no pointer to the freed block.
  ModelD3D11Work = {nullptr, 0};
  // Adds 16384 bytes of headroom and rounds up to a multiple of 16, so a run of slightly larger
  // requests does not reallocate each time: 1000 gives 17392.
  const int capacity = (size + 16399) & ~15;
  void* block = TrackedAlloc(static_cast<size_t>(capacity), kModelD3D11Source, __LINE__);
  if (!block) {
    LogFormatUtf16(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )\n", size);
    return -1;
  }
  ModelD3D11Work = {block, capacity};
  return 0;
}

int MV1_D3D9_OutlineVariant(int fogEnable, int fogVertexMode) {
  // With fog off the mode is ignored, giving 7680; fog with mode 3 gives 7800.
  return (192 + (fogEnable ? fogVertexMode : 0)) * 40;
}

namespace {

// Each matrix is read as 12 consecutive values, row by row. Weights are used as given, without
// normalising, and the first bone is always read, so count must be at least 1.
template <class T>
void BlendBones(const T* const* table, const int* frameMatrices, const float* weights, int count, T out[3][4]) {
  const T* first = table[frameMatrices[0]];
  if (weights[0] == 1.0f) {
    std::memcpy(out, first, sizeof(T) * 12);
    return;
  }
  for (int i = 0; i < 12; ++i) out[i / 4][i % 4] = first[i] * weights[0];
  for (int k = 1; k < count; ++k) {
    if (weights[k] == 0.0f) continue;
    const T* m = table[frameMatrices[k]];
    for (int i = 0; i < 12; ++i) out[i / 4][i % 4] += m[i] * weights[k];
  }
}

template <class T>
bool BlendFreeWeights(const T* const* table, const ModelFreeWeightVertex& v, int maxWeights, T out[3][4]) {
  if (v.pairs[0].bone == -1) return false;
  const T* first = table[v.pairs[0].bone];
  if (v.pairs[0].weight == 1.0f) {
    std::memcpy(out, first, sizeof(T) * 12);
    return true;
  }
  for (int i = 0; i < 12; ++i) out[i / 4][i % 4] = first[i] * v.pairs[0].weight;
  // The count is tested before the pair is read, so a vertex using all its pairs needs no ending
  // -1. A zero weight is skipped without ending the list.
  for (int k = 1; k < maxWeights && v.pairs[k].bone != -1; ++k) {
    if (v.pairs[k].weight == 0.0f) continue;
    const T* m = table[v.pairs[k].bone];
    for (int i = 0; i < 12; ++i) out[i / 4][i % 4] += m[i] * v.pairs[k].weight;
  }
  return true;
}

}  // namespace

bool ModelBlendFreeWeights(const float* const* table, const ModelFreeWeightVertex& vertex, int maxWeights,
                           float out[3][4]) {
  return BlendFreeWeights(table, vertex, maxWeights, out);
}

bool ModelBlendFreeWeights(const double* const* table, const ModelFreeWeightVertex& vertex, int maxWeights,
                           double out[3][4]) {
  return BlendFreeWeights(table, vertex, maxWeights, out);
}

void ModelBlendBones(const float* const* table, const int* frameMatrices, const float* weights, int count,
                     float out[3][4]) {
  BlendBones(table, frameMatrices, weights, count, out);
}

void ModelBlendBones(const double* const* table, const int* frameMatrices, const float* weights, int count,
                     double out[3][4]) {
  BlendBones(table, frameMatrices, weights, count, out);
}

}  // namespace VaDed
