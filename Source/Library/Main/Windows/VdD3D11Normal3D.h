// The standard 3-D shaders of Direct3D 11: the embedded pack of vertex and pixel shaders for
// VERTEX3D draws through the common buffers, chosen from lighting, fog, shadow maps, the alpha test
// and the blend mode, each object made when a draw first asks for it.
#pragma once
#include "VdD3D11Shader.h"

namespace VaDed {

// The groups of the pack in table order.
constexpr int kD3D11Normal3DPerPixelVertex = 8;
constexpr int kD3D11Normal3DPerPixelPixel = 2352;
constexpr int kD3D11Normal3DShadowVertex = 2;
constexpr int kD3D11Normal3DUnlitVertex = 4;
constexpr int kD3D11Normal3DLitVertex = 160;
constexpr int kD3D11Normal3DShadowPixel = 2;
constexpr int kD3D11Normal3DUnlitPixel = 14;
constexpr int kD3D11Normal3DLitPixel = 280;
constexpr int kD3D11Normal3DEntries = kD3D11Normal3DPerPixelVertex + kD3D11Normal3DPerPixelPixel +
                                      kD3D11Normal3DShadowVertex + kD3D11Normal3DUnlitVertex +
                                      kD3D11Normal3DLitVertex + kD3D11Normal3DShadowPixel +
                                      kD3D11Normal3DUnlitPixel + kD3D11Normal3DLitPixel;
static_assert(kD3D11Normal3DEntries == 2822);

// Entry numbers by group and index: F fog mode (0 when fog is off), S shadow maps in use, T alpha
// test with a comparison other than greater, V blend variant, L6, L3 and C3 light combinations.
constexpr int D3D11Normal3DPerPixelVertexEntry(int f, int s) { return f + 4 * s; }
constexpr int D3D11Normal3DPerPixelPixelEntry(int t, int v, int l6, int s) {
  return kD3D11Normal3DPerPixelVertex + t + 2 * (v + 7 * (l6 + 84 * s));
}
constexpr int D3D11Normal3DShadowVertexEntry() { return kD3D11Normal3DPerPixelVertex + kD3D11Normal3DPerPixelPixel; }
constexpr int D3D11Normal3DUnlitVertexEntry(int f) {
  return D3D11Normal3DShadowVertexEntry() + kD3D11Normal3DShadowVertex + f;
}
constexpr int D3D11Normal3DLitVertexEntry(int l3, int f, int s) {
  return D3D11Normal3DUnlitVertexEntry(0) + kD3D11Normal3DUnlitVertex + l3 + 20 * (f + 4 * s);
}
constexpr int D3D11Normal3DShadowPixelEntry(int t) {
  return D3D11Normal3DLitVertexEntry(0, 0, 0) + kD3D11Normal3DLitVertex + t;
}
constexpr int D3D11Normal3DUnlitPixelEntry(int t, int v) {
  return D3D11Normal3DShadowPixelEntry(0) + kD3D11Normal3DShadowPixel + t + 2 * v;
}
constexpr int D3D11Normal3DLitPixelEntry(int t, int v, int c3, int s) {
  return D3D11Normal3DUnlitPixelEntry(0, 0) + kD3D11Normal3DUnlitPixel + t + 2 * (v + 7 * (c3 + 10 * s));
}
static_assert(D3D11Normal3DLitPixelEntry(1, 6, 9, 1) + 1 == kD3D11Normal3DEntries);

// 1 when the pack is expanded (now or before), 0 when it cannot be; under a lock of its own.
int Graphics_D3D11_ExpandNormal3DShaderPack();
int Graphics_D3D11_ReleaseNormal3DShaderPack();
// Chooses, makes on first use and binds the vertex and pixel shader of a standard 3-D draw; 1 when
// bound, 0 when the pack or a shader cannot be had (logged).
int Graphics_D3D11_Shader_Normal3DDraw_Setup();
int Graphics_D3D11_ReleaseNormal3DShaders();
// The entries the last set-up chose (for the draw's record in tests and logs).
struct D3D11Normal3DChoice {
  int vertexEntry, pixelEntry;
};
D3D11Normal3DChoice Graphics_D3D11_Normal3DChoiceForTesting();

}  // namespace VaDed
