// The shadow-map constants: per slot the depth parameters and the use by each of the first three
// enabled lights in the pixel shadow constants, and the transposed view-projection matrix (or the
// rows that put every point behind an empty slot) in the vertex extra constants, as the device
// receives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Platform.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// The device copy of a base constant buffer, uploaded first.
std::vector<float> DeviceFloats(D3D11BaseConstantBuffer which) {
  Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[which];
  Graphics_D3D11_ConstantBuffer_Upload(record);
  D3D11_BUFFER_DESC desc{};
  record->buffer->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Buffer* staging = nullptr;
  std::vector<float> out;
  if (D3D11Api.device->CreateBuffer(&desc, nullptr, &staging) != S_OK) return out;
  D3D11Api.context->CopyResource(staging, record->buffer);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    out.resize(desc.ByteWidth / 4);
    std::memcpy(out.data(), mapped.pData, desc.ByteWidth);
    D3D11Api.context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

struct ShadowCase {
  const char* name;
  bool used[3];        // which slots hold a shadow map
  int masks[3];        // per enabled light, the slots it has switched on
  int enabledLights;
  float pixel[3][5];   // per slot: depth adjustment, gradation, light 0, 1, 2
};

const ShadowCase kShadowCases[] = {
    {"no shadow maps", {false, false, false}, {0, 0, 0}, 3,
     {{1, 0, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 0, 1, 1, 1}}},
    {"slot 1 used by the first of two lights: the third light stays 1", {false, true, false}, {2, 0, 0}, 2,
     {{1, 0, 1, 1, 1}, {0.002f, 0.0007f, 1, 0, 1}, {1, 0, 1, 1, 1}}},
    {"slots 0 and 2, four lights: only the first three count", {true, false, true}, {1, 4, 5}, 4,
     {{0.002f, 0.0007f, 1, 0, 1}, {1, 0, 1, 1, 1}, {0.002f, 0.0007f, 0, 1, 1}}},
};

class D3D11ShadowConstants : public vdtest::D3D11Window {};

TEST_F(D3D11ShadowConstants, SlotsReachTheDeviceAsTheirShadowMapsAndLightsSayOrAsEmpty) {
  ASSERT_TRUE(vdtest::StartOnSubBackBuffer());
  D3D11ShadowMapSlot map{};
  for (int i = 0; i < 16; ++i) map.viewProjection[i] = static_cast<float>(i + 1);
  map.depthAdjust = 0.002f;
  map.gradation = 0.0007f;
  // The texture-address transform shares the vertex buffer, after the three slots.
  const float transform[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  Graphics_D3D11_StateCache_SetTexAddressTransform(1, transform);
  const std::vector<float> before = DeviceFloats(kD3D11VertexExtraConstants);
  for (const ShadowCase& c : kShadowCases) {
    const D3D11ShadowMapSlot* slots[kD3D11ShadowMapSlots];
    for (int s = 0; s < kD3D11ShadowMapSlots; ++s) slots[s] = c.used[s] ? &map : nullptr;
    ASSERT_EQ(Graphics_D3D11_UploadLightConstants(slots, c.masks, c.enabledLights), 0) << c.name;
    ASSERT_EQ(Graphics_D3D11_UploadShadowMapConstants(slots), 0) << c.name;
    const std::vector<float> pixel = DeviceFloats(kD3D11PixelShadowConstants);
    const std::vector<float> vertex = DeviceFloats(kD3D11VertexExtraConstants);
    ASSERT_EQ(pixel.size(), 96u / 4) << c.name;
    ASSERT_EQ(vertex.size(), 288u / 4) << c.name;
    for (int s = 0; s < kD3D11ShadowMapSlots; ++s) {
      for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(pixel[s * 8 + k], c.pixel[s][k]) << c.name << " slot " << s << " " << k;
      for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
          const float expected = c.used[s] ? map.viewProjection[col * 4 + row] : col == 3 ? -1.0f : 0.0f;
          EXPECT_EQ(vertex[s * 16 + row * 4 + col], expected) << c.name << " slot " << s << " row " << row;
        }
      }
    }
    for (size_t i = 48; i < vertex.size(); ++i) EXPECT_EQ(vertex[i], before[i]) << c.name << " float " << i;
  }
}

}  // namespace
