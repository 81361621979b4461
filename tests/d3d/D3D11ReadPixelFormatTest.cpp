// One pixel read back from textures of the uncompressed formats this back end reads: mapped
// through a staging copy on the device and turned into the red, green and blue the pixel read
// reports (float channels clamped to 0 to 1, channels a format lacks counting as 1.0).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Platform.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct ReadCase {
  const char* name;
  DXGI_FORMAT format;
  std::vector<uint8_t> texel;  // the texel's bytes as the device stores them
  int red, green, blue;
};

template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Half floats: 1.5, 0.5, -0.25, 1.0, 2.0.
constexpr uint16_t kHalf1_5 = 0x3E00, kHalf0_5 = 0x3800, kHalfMinus0_25 = 0xB400, kHalf1 = 0x3C00, kHalf2 = 0x4000;

const ReadCase kReadCases[] = {
    {"four half floats above, inside and below the range", DXGI_FORMAT_R16G16B16A16_FLOAT,
     Bytes<uint16_t>({kHalf1_5, kHalf0_5, kHalfMinus0_25, kHalf1}), 255, 127, 0},
    {"four floats", DXGI_FORMAT_R32G32B32A32_FLOAT, Bytes<float>({0.25f, 1.0f, 0.0f, 0.5f}), 63, 255, 0},
    {"two half floats: blue missing counts as 1.0", DXGI_FORMAT_R16G16_FLOAT, Bytes<uint16_t>({kHalf0_5, kHalf2}),
     127, 255, 255},
    {"one float", DXGI_FORMAT_R32_FLOAT, Bytes<float>({0.1f}), 25, 255, 255},
    {"two floats", DXGI_FORMAT_R32G32_FLOAT, Bytes<float>({-3.0f, 0.75f}), 0, 191, 255},
    {"one half float", DXGI_FORMAT_R16_FLOAT, Bytes<uint16_t>({kHalf0_5}), 127, 255, 255},
    {"eight-bit RGBA", DXGI_FORMAT_R8G8B8A8_UNORM, Bytes<uint8_t>({10, 20, 30, 40}), 10, 20, 30},
    {"eight-bit BGRA", DXGI_FORMAT_B8G8R8A8_UNORM, Bytes<uint8_t>({10, 20, 30, 40}), 30, 20, 10},
};

class D3D11ReadPixelFormat : public vdtest::D3D11Window {};

TEST_F(D3D11ReadPixelFormat, EachFormatReadsBackAsThePixelReadReportsIt) {
  ASSERT_TRUE(vdtest::StartOnSubBackBuffer());
  for (const ReadCase& c : kReadCases) {
    // A 3 x 2 texture with the texel at (1, 1) and zero bytes elsewhere.
    const size_t size = c.texel.size();
    std::vector<uint8_t> data(size * 6, 0);
    std::memcpy(&data[size * 4], c.texel.data(), size);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 3;
    desc.Height = 2;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = c.format;
    desc.SampleDesc = {1, 0};
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA initial{data.data(), static_cast<UINT>(size * 3), 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, &initial, &texture), S_OK) << c.name;
    const ColorFormat* format = Graphics_D3D11_ColorFormatOfDxgi(c.format);
    EXPECT_NE(format, nullptr) << c.name;
    if (format != nullptr) {
      EXPECT_EQ(format->bytesPerPixel, size) << c.name;
    }
    BASEIMAGE image{};
    ID3D11Texture2D* staging = nullptr;
    const PixelRect one{1, 1, 2, 2};
    if (Graphics_D3D11_MapTextureForRead(texture, 0, 0, &one, &image, &staging) == 0) {
      int red = -1, green = -1, blue = -1;
      Gfx_SplitReadPixel(image.colorFormat, static_cast<const uint8_t*>(image.pixels), &red, &green,
                                    &blue);
      EXPECT_EQ(red, c.red) << c.name;
      EXPECT_EQ(green, c.green) << c.name;
      EXPECT_EQ(blue, c.blue) << c.name;
      // The staging copy was made through the call layer, which counts it until it releases it.
      D3D11Api_Context_Unmap_OnMainThread(staging, 0, 0);
      D3D11Api_ReleaseAndClear(staging, D3D11Api_Texture2D_Release);
    } else {
      ADD_FAILURE() << c.name << ": not mapped";
    }
    texture->Release();
  }
  Graphics_D3D11_Terminate();
  int alive = 0;
  for (int count : D3D11Api.liveCounts) alive += count;
  EXPECT_EQ(alive, 0);
}

}  // namespace
