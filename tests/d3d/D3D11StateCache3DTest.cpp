// The 3-D settings of the device-state cache: lights, material, fog and the transforms, each at its
// place in the constants the shaders read, the light colours and fog factors derived from them,
// their defaults, and the device's copy after the next draw's upload.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdLight.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11State3D : public vdtest::D3D11Window {
 protected:
  D3D11State3D() { ShareBackEnd(); }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_InitDefaults(), 0);
  }

  static std::vector<float> Floats(D3D11BaseConstantBuffer which, int offset, int count) {
    const auto* p = reinterpret_cast<const float*>(D3D11BaseConstants[which]->shadow + offset);
    return std::vector<float>(p, p + count);
  }
  static std::vector<float> Common(int offset, int count) { return Floats(kD3D11CommonConstants, offset, count); }

  // The device's copy of a base buffer, read through a staging buffer.
  static std::vector<uint8_t> DeviceCopy(D3D11BaseConstantBuffer which) {
    std::vector<uint8_t> bytes;
    Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[which];
    D3D11_BUFFER_DESC desc{};
    record->buffer->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Buffer* staging = nullptr;
    if (D3D11Api.device->CreateBuffer(&desc, nullptr, &staging) != S_OK) return bytes;
    D3D11Api.context->CopyResource(staging, record->buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
      const auto* p = static_cast<const uint8_t*>(mapped.pData);
      bytes.assign(p, p + record->size);
      D3D11Api.context->Unmap(staging, 0);
    }
    staging->Release();
    return bytes;
  }

  static D3D11LightRecord Light(float ambient, float theta, float phi) {
    D3D11LightRecord l{};
    l.type = 2;
    for (int c = 0; c < 4; ++c) {
      l.diffuse[c] = 0.5f;
      l.specular[c] = 0.25f;
      l.ambient[c] = ambient;
    }
    l.position[0] = 1;
    l.position[1] = 2;
    l.position[2] = 3;
    l.direction[2] = 1;
    l.range = 4;
    l.falloff = 1;
    l.attenuation0 = 0.5f;
    l.attenuation1 = 0.25f;
    l.attenuation2 = 0.125f;
    l.theta = theta;
    l.phi = phi;
    return l;
  }
};

TEST_F(D3D11State3D, TheDefaultsStandInTheConstants) {
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Common(kD3D11MaterialDiffuseOffset, 4), (std::vector<float>{0.8f, 0.8f, 0.8f, 1.0f}));
  EXPECT_EQ(Common(kD3D11MaterialSpecularOffset, 4), (std::vector<float>{0.8f, 0.8f, 0.8f, 0.0f}));
  EXPECT_EQ(Common(kD3D11MaterialPowerOffset, 1), (std::vector<float>{20.0f}));
  // fog from 0 to 1 at density 1
  EXPECT_EQ(Common(736, 4), (std::vector<float>{1.0f, -1.0f, 1.0f, 2.7182817f}));
  // diffuse and specular from the vertex, specular on
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11DiffuseSourceOffset, 3), (std::vector<float>{1, 1, 1}));
  // no texture-address transform: the identity's first two columns
  EXPECT_EQ(Floats(kD3D11VertexExtraConstants, kD3D11TexTransformOffset, 8),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(Graphics_D3D11_StateCache.lighting, 1);
}

// A light's block: type, place in view space, range squared, colours, the spot factor (100000
// when theta equals phi) and attenuation; a new view matrix moves the place along.
TEST_F(D3D11State3D, ALightIsWrittenInViewSpace) {
  ASSERT_FALSE(HasFailure());
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  memcpy(GraphicsState.draw.viewMatrixF, view, sizeof view);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLightParam(1, Light(0.5f, 1.0f, 1.0f)), 0);
  const int base = kD3D11LightBlockSize;
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(D3D11BaseConstants[kD3D11CommonConstants]->shadow + base), 2);
  EXPECT_EQ(Common(base + 16, 4), (std::vector<float>{11, 22, 33, 16}));  // position, range squared
  EXPECT_EQ(Common(base + 32, 4), (std::vector<float>{0, 0, 1, 1}));      // direction unmoved, falloff
  EXPECT_EQ(Common(base + 48, 3), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Common(base + 64, 3), (std::vector<float>{0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(Common(base + 76, 1), (std::vector<float>{100000.0f}));
  EXPECT_NEAR(Common(base + 60, 1)[0], std::cos(0.5f), 1e-5);
  EXPECT_EQ(Common(base + 96, 3), (std::vector<float>{0.5f, 0.25f, 0.125f}));
  // A wider cone: the factor is one over the difference of the half-angle cosines.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLightParam(1, Light(0.5f, 0.5f, 1.5f)), 0);
  EXPECT_NEAR(Common(base + 76, 1)[0], 1.0f / (std::cos(0.25f) - std::cos(0.75f)), 1e-3);
  // The view turned a quarter round the vertical axis, without the move.
  const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(turned), 0);
  EXPECT_EQ(Common(base + 16, 3), (std::vector<float>{3, 2, -1}));
  EXPECT_EQ(Common(base + 32, 3), (std::vector<float>{1, 0, 0}));
  // The view's first three columns as rows.
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11ViewRowsOffset, 12),
            (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0}));
  EXPECT_EQ(Graphics_D3D11_StateCache_SetLightParam(6, Light(0, 0, 0)), -1);
}

// Only lights that are on get their ambient multiplied by the material's; the global ambient
// takes the emissive colour on top; switching the highest light off moves the highest down.
TEST_F(D3D11State3D, LightColoursFollowTheLightsThatAreOnAndTheMaterial) {
  ASSERT_FALSE(HasFailure());
  for (int light = 0; light < 3; ++light) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightParam(light, Light(0.5f, 1, 1)), 0);
  }
  D3D11MaterialRecord material{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0.125f, 0, 0, 0}, 0.0f};
  const float extra[4] = {7, 8, 9, 10};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(2, 1), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(material, extra), 0);
  EXPECT_EQ(Common(2 * kD3D11LightBlockSize + 80, 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.5f}));
  EXPECT_EQ(Common(0 * kD3D11LightBlockSize + 80, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Common(1 * kD3D11LightBlockSize + 80, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  // A block holds only the light's own values: the light being on is kept in the cache alone.
  const uint8_t* block = D3D11BaseConstants[kD3D11CommonConstants]->shadow + 2 * kD3D11LightBlockSize;
  EXPECT_EQ(std::vector<uint8_t>(block + 4, block + 16), std::vector<uint8_t>(12, 0));
  // power 0 goes to the shaders as 1e-11, followed by the first three extra parameters
  EXPECT_EQ(Common(kD3D11MaterialPowerOffset, 4), (std::vector<float>{1e-11f, 7, 8, 9}));
  EXPECT_FLOAT_EQ(Graphics_D3D11_StateCache.material.power, 0.0f);
  const float ambient[4] = {0.5f, 1, 0, 1};
  ASSERT_EQ(Graphics_D3D11_StateCache_SetAmbient(ambient), 0);
  EXPECT_EQ(Common(kD3D11GlobalAmbientOffset, 4), (std::vector<float>{0.375f, 0.5f, 0, 1}));

  struct Step {
    int light, enable, highest;
  };
  const Step steps[] = {{0, 1, 2}, {3, 1, 3}, {2, 0, 3}, {3, 0, 0}, {0, 0, 0}};
  for (const Step& s : steps) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(s.light, s.enable), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.highestLight, s.highest) << "light " << s.light << " to " << s.enable;
  }
  EXPECT_EQ(Graphics_D3D11_StateCache_SetLightEnable(6, 1), -1);
}

TEST_F(D3D11State3D, FogAndTransformsLandAtTheirOffsetsAndReachTheDevice) {
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(10.0f, 30.0f), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetFogDensity(0.5f), 0);
  EXPECT_EQ(Common(736, 4), (std::vector<float>{1.5f, -0.05f, 0.5f, 2.7182817f}));
  // Fog that starts where it ends divides by nothing: the factors are infinite, which fogs every
  // pixel in front of the eye fully (the saturated sum of the two infinities is zero).
  ASSERT_EQ(GfxBackend_SetFogRange(20.0f, 20.0f), 0);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Common(736, 4), (std::vector<float>{inf, -inf, 0.5f, 2.7182817f}));
  ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(10.0f, 30.0f), 0);
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(m), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldMatrix(m), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetTexAddressTransform(1, m), 0);
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11ProjectionOffset, 16),
            (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11WorldRowsOffset, 12),
            (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
  EXPECT_EQ(Floats(kD3D11VertexExtraConstants, kD3D11TexTransformOffset, 8),
            (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14}));
  // Switched off, or given any use value other than 1, the transform goes back to the identity.
  for (int use : {0, 2}) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexAddressTransform(1, m), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexAddressTransform(use, m), 0);
    EXPECT_EQ(Floats(kD3D11VertexExtraConstants, kD3D11TexTransformOffset, 8), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}))
        << "use " << use;
  }
  ASSERT_EQ(Graphics_D3D11_StateCache_SetSpecularEnable(0), 0);
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11DiffuseSourceOffset + 8, 1), (std::vector<float>{0}));
  // The next draw's upload brings the device's copies level with the shadows.
  ASSERT_EQ(Graphics_D3D11_StateCache_ApplyPending(), 0);
  for (D3D11BaseConstantBuffer which : {kD3D11CommonConstants, kD3D11VertexBaseConstants, kD3D11VertexExtraConstants}) {
    const Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[which];
    EXPECT_EQ(record->dirty, 0);
    const std::vector<uint8_t> device = DeviceCopy(which);
    ASSERT_EQ(device.size(), static_cast<size_t>(record->size));
    EXPECT_EQ(memcmp(device.data(), record->shadow, device.size()), 0) << "buffer " << which;
  }
}

// The front end's light, fog, texture-address and matrix operations reach the cache on this back end; the end of
// the device forgets every light.
TEST_F(D3D11State3D, TheFrontEndsOperationsReachTheCacheAndTheEndForgetsTheLights) {
  ASSERT_FALSE(HasFailure());
  LightParams params{};
  params.type = 3;
  params.direction[1] = -1;
  params.ambient[0] = 0.25f;
  ASSERT_EQ(GfxBackend_SetLightParam(4, &params), 0);
  ASSERT_EQ(GfxBackend_SetLightEnable(4, 1), 0);
  ASSERT_EQ(GfxBackend_SetLightingEnable(0), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.lights[4].type, 3);
  EXPECT_EQ(Graphics_D3D11_StateCache.highestLight, 4);
  EXPECT_EQ(Graphics_D3D11_StateCache.lighting, 0);
  ASSERT_EQ(GfxBackend_SetFogRange(0.0f, 4.0f), 0);
  EXPECT_EQ(Common(740, 1), (std::vector<float>{-0.25f}));
  ASSERT_EQ(GfxBackend_SetFogEnable(1), 0);
  ASSERT_EQ(GfxBackend_SetFogMode(3), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.fogEnable, 1);
  EXPECT_EQ(Graphics_D3D11_StateCache.fogMode, 3);
  // Texture addresses one axis at a time: U and V of one sampler, W and the others left alone.
  ASSERT_EQ(GfxBackend_SetTextureAddressUV(D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_MIRROR, 2), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[2].AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[2].AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[2].AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[3].AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDirty[2], 1);
  EXPECT_EQ(GfxBackend_SetTextureAddressUV(D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP, 16), -1);
  float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_EQ(GfxBackend_SetWorldMatrix(world), 0);
  EXPECT_EQ(Floats(kD3D11VertexBaseConstants, kD3D11WorldRowsOffset, 1), (std::vector<float>{2}));
  Graphics_D3D11_Terminate();
  EXPECT_EQ(Graphics_D3D11_StateCache.lightEnable[4], 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.lights[4].type, 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.lighting, 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.fogEnable, 0);
}

}  // namespace
