// The Direct3D 11 model shaders: the embedded model pack, the shader objects made from it one
// variant at a time, and the model input layouts.
#pragma once
#include "VdD3D11Shader.h"

namespace VaDed {

// Family sizes of the model pack, in its entry order: lit vertex shaders by [skinning kind][fog][light
// combination] (a normal map bends the light only per pixel, so they are made without one), unlit
// ones and toon outline ones by [skinning kind][normal map][fog], the per-pixel ones (lighting
// left to the pixel shader) likewise, the shadowed per-pixel ones (which also place the point in
// each shadow map) likewise, the ones drawing into a shadow map and the outline ones drawing into
// a shadow map by [skinning kind][normal map]; then the pixel shaders: ordinary materials (and
// outlines) by [alpha test], the gradation toon type by [diffuse gradation multiplied][specular
// gradation added][alpha test], the sphere toon type by [sphere code][alpha test], ordinary
// materials with a second diffuse layer by [layer blend + 1, from 1][alpha test], ordinary
// materials lit per pixel by [layer blend + 1, 0 for none][normal map][lights on, 1-6][alpha
// test], the gradation type lit per pixel by [diffuse multiplied][specular added][normal
// map][lights on][alpha test] and the sphere type lit per pixel by [sphere code][lights on][alpha
// test], the same three per-pixel families again with every light shaded by the shadow maps, the
// three-light set's pixel shaders that light per pixel by the lights of slots 0-2 (without, then
// with the shadow maps: ordinary materials by [layer blend + 1][normal map][lights on, 0-3][alpha
// test], the gradation type by [diffuse multiplied][specular added][normal map][lights on][alpha
// test], the sphere type by [sphere code][lights on][alpha test]), and the depth drawn into a
// shadow map by [alpha test].
constexpr int kD3D11ModelKinds = 3;
constexpr int kD3D11ModelFogs = 4;
constexpr int kD3D11ModelLightCombinations = 8;
constexpr int kD3D11ModelLitVertexShaders = kD3D11ModelKinds * kD3D11ModelFogs * kD3D11ModelLightCombinations;
constexpr int kD3D11ModelUnlitVertexShaders = kD3D11ModelKinds * 2 * kD3D11ModelFogs;
constexpr int kD3D11ModelOutlineVertexShaders = kD3D11ModelUnlitVertexShaders;
constexpr int kD3D11ModelPerPixelVertexShaders = kD3D11ModelUnlitVertexShaders;
constexpr int kD3D11ModelShadowedVertexShaders = kD3D11ModelUnlitVertexShaders;
constexpr int kD3D11ModelShadowDrawVertexShaders = kD3D11ModelKinds * 2;
constexpr int kD3D11ModelVertexShaders = kD3D11ModelLitVertexShaders + kD3D11ModelUnlitVertexShaders +
                                         kD3D11ModelOutlineVertexShaders + kD3D11ModelPerPixelVertexShaders +
                                         kD3D11ModelShadowedVertexShaders + 2 * kD3D11ModelShadowDrawVertexShaders;
constexpr int kD3D11ModelToon1PixelShaders = 8;
constexpr int kD3D11ModelToon2PixelShaders = 6;
constexpr int kD3D11ModelLayerPixelShaders = 8;
constexpr int kD3D11ModelPerPixelLights = 6;
constexpr int kD3D11ModelPerPixelPixelShaders = 5 * 2 * kD3D11ModelPerPixelLights * 2;
constexpr int kD3D11ModelToon1PerPixelPixelShaders = 2 * 2 * 2 * kD3D11ModelPerPixelLights * 2;
constexpr int kD3D11ModelToon2PerPixelPixelShaders = 3 * kD3D11ModelPerPixelLights * 2;
// The three per-pixel families together; the shadowed copies follow them in the same order.
constexpr int kD3D11ModelAllPerPixelPixelShaders =
    kD3D11ModelPerPixelPixelShaders + kD3D11ModelToon1PerPixelPixelShaders + kD3D11ModelToon2PerPixelPixelShaders;
constexpr int kD3D11ModelThreeLightCounts = 4;  // 0 to 3 lights on
constexpr int kD3D11ModelThreeLightPixelShaders = 5 * 2 * kD3D11ModelThreeLightCounts * 2;
constexpr int kD3D11ModelToon1ThreeLightPixelShaders = 2 * 2 * 2 * kD3D11ModelThreeLightCounts * 2;
constexpr int kD3D11ModelToon2ThreeLightPixelShaders = 3 * kD3D11ModelThreeLightCounts * 2;
// The three families together, once without and once with the shadow maps.
constexpr int kD3D11ModelAllThreeLightPixelShaders =
    kD3D11ModelThreeLightPixelShaders + kD3D11ModelToon1ThreeLightPixelShaders + kD3D11ModelToon2ThreeLightPixelShaders;
constexpr int kD3D11ModelPixelShaders = 2 + kD3D11ModelToon1PixelShaders + kD3D11ModelToon2PixelShaders +
                                        kD3D11ModelLayerPixelShaders + 2 * kD3D11ModelAllPerPixelPixelShaders +
                                        2 * kD3D11ModelAllThreeLightPixelShaders + 2;
constexpr int kD3D11ModelShaderEntries = kD3D11ModelVertexShaders + kD3D11ModelPixelShaders;

constexpr int D3D11ModelLitIndex(int kind, int fog, int lights) {
  return (kind * kD3D11ModelFogs + fog) * kD3D11ModelLightCombinations + lights;
}
constexpr int D3D11ModelUnlitIndex(int kind, int normalMap, int fog) {
  return kD3D11ModelLitVertexShaders + (kind * 2 + normalMap) * kD3D11ModelFogs + fog;
}
constexpr int D3D11ModelOutlineIndex(int kind, int normalMap, int fog) {
  return D3D11ModelUnlitIndex(kind, normalMap, fog) + kD3D11ModelUnlitVertexShaders;
}
constexpr int D3D11ModelPerPixelIndex(int kind, int normalMap, int fog) {
  return D3D11ModelOutlineIndex(kind, normalMap, fog) + kD3D11ModelOutlineVertexShaders;
}
constexpr int D3D11ModelShadowedIndex(int kind, int normalMap, int fog) {
  return D3D11ModelPerPixelIndex(kind, normalMap, fog) + kD3D11ModelPerPixelVertexShaders;
}
constexpr int D3D11ModelShadowDrawIndex(int kind, int normalMap) {
  return D3D11ModelShadowedIndex(0, 0, 0) + kD3D11ModelShadowedVertexShaders + kind * 2 + normalMap;
}
constexpr int D3D11ModelOutlineShadowDrawIndex(int kind, int normalMap) {
  return D3D11ModelShadowDrawIndex(kind, normalMap) + kD3D11ModelShadowDrawVertexShaders;
}
// The many-light set's vertex shaders leave the lighting to the pixel shader; so do the three-light
// set's where the shadow maps or a normal map ask for lighting per pixel (lights: the three-light
// combination, which only the lit vertex shaders read).
constexpr int D3D11ModelManyLightVertexIndex(int shadowed, int kind, int normalMap, int fog) {
  return shadowed ? D3D11ModelShadowedIndex(kind, normalMap, fog) : D3D11ModelPerPixelIndex(kind, normalMap, fog);
}
constexpr int D3D11ModelThreeLightVertexIndex(int shadowed, int kind, int normalMap, int fog, int lights) {
  return shadowed || normalMap ? D3D11ModelManyLightVertexIndex(shadowed, kind, normalMap, fog)
                               : D3D11ModelLitIndex(kind, fog, lights);
}
constexpr int D3D11ModelPixelIndex(int alphaTest) { return kD3D11ModelVertexShaders + alphaTest; }
constexpr int D3D11ModelToon1PixelIndex(int diffuseMultiply, int specularAdd, int alphaTest) {
  return D3D11ModelPixelIndex(2 + (diffuseMultiply * 2 + specularAdd) * 2 + alphaTest);
}
// layer: the second diffuse layer's blend mode + 1 (1 to 4).
constexpr int D3D11ModelLayerPixelIndex(int layer, int alphaTest) {
  return D3D11ModelPixelIndex(2 + kD3D11ModelToon1PixelShaders + kD3D11ModelToon2PixelShaders + (layer - 1) * 2 +
                              alphaTest);
}
// sphere: 0 none, 1 multiplied, 2 added.
constexpr int D3D11ModelToon2PixelIndex(int sphere, int alphaTest) {
  return D3D11ModelPixelIndex(2 + kD3D11ModelToon1PixelShaders + sphere * 2 + alphaTest);
}

// layer: the second diffuse layer's blend mode + 1, 0 without one; lights: 1 to 6.
constexpr int D3D11ModelPerPixelPixelIndex(int layer, int normalMap, int lights, int alphaTest) {
  return D3D11ModelLayerPixelIndex(1, 0) + kD3D11ModelLayerPixelShaders +
         ((layer * 2 + normalMap) * kD3D11ModelPerPixelLights + lights - 1) * 2 + alphaTest;
}

constexpr int D3D11ModelToon1PerPixelIndex(int diffuseMultiply, int specularAdd, int normalMap, int lights,
                                           int alphaTest) {
  return D3D11ModelPerPixelPixelIndex(0, 0, 1, 0) + kD3D11ModelPerPixelPixelShaders +
         (((diffuseMultiply * 2 + specularAdd) * 2 + normalMap) * kD3D11ModelPerPixelLights + lights - 1) * 2 +
         alphaTest;
}
constexpr int D3D11ModelToon2PerPixelIndex(int sphere, int lights, int alphaTest) {
  return D3D11ModelToon1PerPixelIndex(0, 0, 0, 1, 0) + kD3D11ModelToon1PerPixelPixelShaders +
         (sphere * kD3D11ModelPerPixelLights + lights - 1) * 2 + alphaTest;
}

// The shadowed copy of a per-pixel pixel-shader entry.
constexpr int D3D11ModelShadowedPixelIndex(int perPixelEntry) {
  return perPixelEntry + kD3D11ModelAllPerPixelPixelShaders;
}
// The three-light set lit per pixel: shadowed 1 with the shadow maps in use; lights: the number of
// slots 0-2 that are on. Ordinary materials with shadowed 0 have entries only with a normal map,
// the gradation type likewise.
constexpr int D3D11ModelThreeLightPixelIndex(int shadowed, int layer, int normalMap, int lights, int alphaTest) {
  return D3D11ModelPerPixelPixelIndex(0, 0, 1, 0) + 2 * kD3D11ModelAllPerPixelPixelShaders +
         shadowed * kD3D11ModelAllThreeLightPixelShaders +
         ((layer * 2 + normalMap) * kD3D11ModelThreeLightCounts + lights) * 2 + alphaTest;
}
constexpr int D3D11ModelToon1ThreeLightIndex(int shadowed, int diffuseMultiply, int specularAdd, int normalMap,
                                             int lights, int alphaTest) {
  return D3D11ModelThreeLightPixelIndex(shadowed, 0, 0, 0, 0) + kD3D11ModelThreeLightPixelShaders +
         (((diffuseMultiply * 2 + specularAdd) * 2 + normalMap) * kD3D11ModelThreeLightCounts + lights) * 2 +
         alphaTest;
}
constexpr int D3D11ModelToon2ThreeLightIndex(int shadowed, int sphere, int lights, int alphaTest) {
  return D3D11ModelToon1ThreeLightIndex(shadowed, 0, 0, 0, 0, 0) + kD3D11ModelToon1ThreeLightPixelShaders +
         (sphere * kD3D11ModelThreeLightCounts + lights) * 2 + alphaTest;
}
// The depth drawn into a shadow map.
constexpr int D3D11ModelShadowDepthPixelIndex(int alphaTest) {
  return D3D11ModelThreeLightPixelIndex(0, 0, 0, 0, 0) + 2 * kD3D11ModelAllThreeLightPixelShaders + alphaTest;
}
static_assert(D3D11ModelShadowDepthPixelIndex(1) + 1 == kD3D11ModelShaderEntries);
static_assert(D3D11ModelOutlineShadowDrawIndex(2, 1) + 1 == D3D11ModelPixelIndex(0));

struct D3D11ModelShaderSet {
  int expanded;
  void* block;
  D3D11ShaderCode codes[kD3D11ModelShaderEntries];
  ID3D11VertexShader* vertex[kD3D11ModelVertexShaders];
  ID3D11PixelShader* pixel[kD3D11ModelPixelShaders];
  ID3D11InputLayout* layouts[2][kD3D11ModelKinds];  // [normal map][skinning kind]
};

extern D3D11ModelShaderSet D3D11ModelShaders;

// 1 when the pack is expanded (now or before), 0 when it cannot be.
int Graphics_D3D11_ExpandModelShaderPack();
int Graphics_D3D11_ReleaseModelShaderPack();
// The object of a vertex- or pixel-shader entry, made on first use; null for an absent entry or a
// failed creation.
ID3D11VertexShader* Graphics_D3D11_ModelVertexShader(int entry);
ID3D11PixelShader* Graphics_D3D11_ModelPixelShader(int entry);
int Graphics_D3D11_ReleaseModelShaders();
// The light combination of the three-light vertex shaders: one bit per light slot 0-2 that is on
// (each light reads its type from its own constants, so which slots are on is all a shader needs).
int Graphics_D3D11_ModelLightCombination();

int Graphics_D3D11_InputLayout_Model_Create(int normalMap, int skin);
int Graphics_D3D11_InputLayout_ReleaseModel();

}  // namespace VaDed
