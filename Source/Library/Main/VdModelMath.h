// Small routines shared by both model back ends: the maximum-brightness colour of the toon
// shading, the product of two transposed 3 x 4 matrices, and the Direct3D 11 model vertex layout
// with the back end's shared work buffer. None of them needs a device.
#pragma once
#include <cstdint>

namespace VaDed {

// The colour of the same hue and saturation whose largest channel is 1; white for black and grey.
void RGBToMaxBrightnessF(float r, float g, float b, float* outR, float* outG, float* outB);

// Matrices of 3 rows of 4 doubles, each an affine transform stored transposed. out = the transform
// `first` followed by `second`; out must not share storage with either input.
double (*MatrixMultiplyTransposed3x4D(double out[3][4], const double first[3][4],
                                      const double second[3][4]))[4];

// Bytes per Direct3D 11 model vertex by tangent flag and skinning kind.
int MV1_D3D11_GetVertexStride(int tangent, int kind);

// Writes one Direct3D 11 model vertex at the cursor and moves the cursor past it. Colours are
// stored blue, green, red, alpha and written red, green, blue, alpha. Optional parts are written
// only when their source is given; bone indices are frame-matrix slots, written as index x 3.
struct D3D11ModelVertexSource {
  const float* position = nullptr;
  const float* normal = nullptr;
  const uint8_t* diffuse = nullptr;
  const uint8_t* specular = nullptr;
  const float* uv0 = nullptr;  // none: (0, 0)
  const float* uv1 = nullptr;  // none: set 0 again
  const float* tangent = nullptr;
  const float* binormal = nullptr;
  const int* bones = nullptr;  // four
  const float* weights = nullptr;
  const int* bones2 = nullptr;
  const float* weights2 = nullptr;
};
void MV1_D3D11_WriteVertex(uint8_t** cursor, const D3D11ModelVertexSource& v);

// Grows the model work buffer to at least `size` bytes; the old contents are not kept.
int MV1_D3D11_SetupWorkBuffer(int size);

// The blend of one vertex's bone matrices (3 x 4 floats each, from the frame-matrix table by
// index): a first weight of exactly 1 takes that bone alone, and pairs after the first with weight
// 0 add nothing.
void ModelBlendBones(const float* const* table, const int* frameMatrices, const float* weights, int count,
                     float out[3][4]);
// The same in double precision.
void ModelBlendBones(const double* const* table, const int* frameMatrices, const float* weights, int count,
                     double out[3][4]);

// The blend of a free-weight vertex's bones: its pairs are read up to the list's maximum weights
// per vertex or the ending bone -1, however many that is, and summed as ModelBlendBones does.
// False (nothing written) when the vertex names no bone at all.
struct ModelFreeWeightVertex;
bool ModelBlendFreeWeights(const float* const* table, const ModelFreeWeightVertex& vertex, int maxWeights,
                           float out[3][4]);
bool ModelBlendFreeWeights(const double* const* table, const ModelFreeWeightVertex& vertex, int maxWeights,
                           double out[3][4]);

// The Direct3D 9 outline pass's base shader variant from the cached fog state.
int MV1_D3D9_OutlineVariant(int fogEnable, int fogVertexMode);

}  // namespace VaDed
