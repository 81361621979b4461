// The base shaders: every entry of the embedded pack is read back by the platform's disassembler,
// and the 2-D pixel shaders draw what the fixed-function stage programs of their variant give,
// checked pixel by pixel against a CPU reference.
#include <gtest/gtest.h>

#include <d3dcommon.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Shader.h"

namespace {

using namespace VaDed;

class D3D11Shaders : public vdtest::D3D11Window {
 protected:
  static constexpr int kPixels = 4;

  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
    ID3D11Device* device = D3D11Api.device;
    ASSERT_TRUE(vdtest::MakeRowTarget(kPixels, &target_, &targetView_));
    D3D11_TEXTURE2D_DESC desc{};
    target_->GetDesc(&desc);
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const uint8_t texels[kPixels * 4] = {200, 100, 50, 255, 10, 20, 30, 128, 255, 255, 255, 0, 0, 128, 255, 16};
    memcpy(texels_, texels, sizeof texels);
    const D3D11_SUBRESOURCE_DATA data{texels, kPixels * 4, 0};
    ASSERT_EQ(device->CreateTexture2D(&desc, &data, &texture_), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(texture_, nullptr, &textureView_), S_OK);
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    ASSERT_EQ(device->CreateSamplerState(&sampler, &sampler_), S_OK);
    // Pixel coordinates of a kPixels x 1 target to clip space, stored as the rows the shader dots.
    const float viewport[16] = {2.0f / kPixels, 0, 0, -1, 0, -2.0f, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    vertexConstants_ = MakeBuffer(D3D11_BIND_CONSTANT_BUFFER, viewport, 256);
    pixelConstants_ = MakeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 80);
  }

  void TearDown() override {
    for (IUnknown* object : std::initializer_list<IUnknown*>{target_, targetView_, texture_, textureView_, sampler_,
                                                             vertexConstants_, pixelConstants_, vertices_}) {
      if (object) object->Release();
    }
    D3D11Window::TearDown();
  }

  ID3D11Buffer* MakeBuffer(UINT bind, const void* data, UINT size) {
    std::vector<uint8_t> bytes(size);
    if (data) memcpy(bytes.data(), data, bind == D3D11_BIND_CONSTANT_BUFFER ? 64 : size);
    D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA init{bytes.data(), 0, 0};
    ID3D11Buffer* buffer = nullptr;
    D3D11Api.device->CreateBuffer(&desc, &init, &buffer);
    return buffer;
  }

  struct PixelConstants {
    float factor[4];
    float mulAlpha, alphaRef, pad0[2];
    int32_t alphaMode, intFlag, pad1[2];
    float ignoreColor[3], ignoreAlpha;
    float add[4];
  };

  // Draws a quad over the whole target with `shader`, each target pixel reading one texel, and
  // returns the target's bytes (a discarded pixel keeps the clear colour 51, 102, 153, 204).
  std::vector<uint8_t> Draw(ID3D11PixelShader* shader, const uint8_t diffuse[4], const PixelConstants& constants) {
    ID3D11DeviceContext* context = D3D11Api.context;
    struct Vertex {
      float x, y, z, rhw;
      uint8_t b, g, r, a;
      float u, v;
    };
    const float w = kPixels;
    auto vertex = [&](float x, float y) {
      return Vertex{x, y, 0.2f, 1.0f, diffuse[2], diffuse[1], diffuse[0], diffuse[3], x / w, y};
    };
    const Vertex quad[6] = {vertex(0, 0), vertex(w, 0), vertex(0, 1), vertex(w, 0), vertex(w, 1), vertex(0, 1)};
    if (vertices_) vertices_->Release();
    vertices_ = MakeBuffer(D3D11_BIND_VERTEX_BUFFER, quad, sizeof quad);
    context->UpdateSubresource(pixelConstants_, 0, nullptr, &constants, 0, 0);
    const FLOAT clear[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    context->ClearRenderTargetView(targetView_, clear);
    context->OMSetRenderTargets(1, &targetView_, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, w, 1, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetDepthStencilState(nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(D3D11BaseInputLayouts[1]);
    const UINT stride = sizeof(Vertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context->VSSetShader(D3D11BaseShaders.vertex[1], nullptr, 0);
    context->VSSetConstantBuffers(1, 1, &vertexConstants_);
    context->PSSetShader(shader, nullptr, 0);
    context->PSSetConstantBuffers(1, 1, &pixelConstants_);
    context->PSSetShaderResources(0, 1, &textureView_);
    context->PSSetSamplers(0, 1, &sampler_);
    context->Draw(6, 0);
    return vdtest::ReadTexture(target_);
  }

  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* targetView_ = nullptr;
  ID3D11Texture2D* texture_ = nullptr;
  ID3D11ShaderResourceView* textureView_ = nullptr;
  ID3D11SamplerState* sampler_ = nullptr;
  ID3D11Buffer* vertexConstants_ = nullptr;
  ID3D11Buffer* pixelConstants_ = nullptr;
  ID3D11Buffer* vertices_ = nullptr;
  uint8_t texels_[kPixels * 4] = {};
};

struct AlphaTest {
  int ach;
  int mode;  // comparison 1-8; with ach 0 the shader tests greater
  int ref;   // -1: no alpha test
};

// What the stage program of a variant gives for one texel (null: no texture), as 0-255 values, or
// false when the alpha test drops the pixel.
bool Reference(const uint8_t* texel, const uint8_t diffuse[4], int variant, int c, int t, const AlphaTest& test,
               const float add[3], float out[4]) {
  float T[4] = {1, 1, 1, 1}, D[4];
  for (int i = 0; i < 4; ++i) {
    if (texel) T[i] = texel[i] / 255.0f;
    D[i] = diffuse[i] / 255.0f;
  }
  if (c) T[0] = T[1] = T[2] = 1.0f;
  const float a = (t || !texel) ? D[3] : T[3] * D[3];
  for (int i = 0; i < 3; ++i) {
    // Without a texture the inverting variants invert the diffuse colour itself.
    float x = (variant == 2 || variant == 5) ? (texel ? (1.0f - T[i]) * D[i] : 1.0f - D[i]) : T[i] * D[i];
    if (variant == 3 || variant == 6) x = std::min(4.0f * x, 1.0f);
    x = std::min(x + add[i], 1.0f);
    if (variant == 1) x = 1.0f + (x - 1.0f) * a;
    if (variant >= 4) x *= D[3];
    out[i] = x * 255.0f;
  }
  out[3] = a * 255.0f;
  const long alpha = std::lround(out[3]);
  const long ref = test.ref;
  if (!test.ach) return alpha > ref;
  const int bits = test.mode - 1;
  return ((bits & 1) && alpha < ref) || ((bits & 2) && alpha == ref) || ((bits & 4) && alpha > ref);
}

void Check(const std::vector<uint8_t>& got, int pixel, bool drawn, const float expected[4], const std::string& what) {
  const uint8_t* p = &got[pixel * 4];
  if (!drawn) {
    EXPECT_TRUE(p[0] == 51 && p[1] == 102 && p[2] == 153 && p[3] == 204) << what << " pixel " << pixel << " drawn";
    return;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(p[i], expected[i], 1.01) << what << " pixel " << pixel << " channel " << i;
  }
}

const AlphaTest kAlphaTests[] = {
    {0, 5, -1}, {0, 5, 16}, {1, 2, 128}, {1, 3, 128}, {1, 7, 16}, {1, 1, 0}, {1, 8, 0},
};
const uint8_t kDiffuse[][4] = {{255, 255, 255, 255}, {128, 64, 255, 200}};

TEST_F(D3D11Shaders, TexturedShadersGiveTheStageProgramsColourAndAlpha) {
  ASSERT_FALSE(HasFailure());
  const float add[3] = {0, 0, 0};
  for (int variant = 0; variant < 7; ++variant) {
    for (int c = 0; c < 2; ++c) {
      for (int t = 0; t < 2; ++t) {
        for (const AlphaTest& test : kAlphaTests) {
          ID3D11PixelShader* shader = D3D11BaseShaders.tex[D3D11TexShaderIndex(0, variant, c, t, test.ach)];
          ASSERT_NE(shader, nullptr);
          PixelConstants constants{};
          constants.alphaRef = test.ref / 255.0f;
          constants.alphaMode = test.mode;
          for (const auto& diffuse : kDiffuse) {
            const std::vector<uint8_t> got = Draw(shader, diffuse, constants);
            ASSERT_EQ(got.size(), static_cast<size_t>(kPixels * 4));
            for (int pixel = 0; pixel < kPixels; ++pixel) {
              float expected[4];
              const bool drawn = Reference(&texels_[pixel * 4], diffuse, variant, c, t, test, add, expected);
              Check(got, pixel, drawn, expected,
                    "variant " + std::to_string(variant) + " c" + std::to_string(c) + " t" + std::to_string(t) +
                        " ach" + std::to_string(test.ach) + " mode " + std::to_string(test.mode) + " ref " +
                        std::to_string(test.ref) + " diffuse " + std::to_string(diffuse[0]));
            }
          }
        }
      }
    }
  }
}

TEST_F(D3D11Shaders, UntexturedShadersAndTheAdditiveColour) {
  ASSERT_FALSE(HasFailure());
  const float add[3] = {0.25f, 0.0f, 1.0f};
  for (int variant = 0; variant < 7; ++variant) {
    for (const AlphaTest& test : kAlphaTests) {
      PixelConstants constants{};
      constants.alphaRef = test.ref / 255.0f;
      constants.alphaMode = test.mode;
      for (int i = 0; i < 3; ++i) constants.add[i] = add[i];
      const uint8_t diffuse[4] = {128, 64, 255, 128};
      const std::vector<uint8_t> got = Draw(D3D11BaseShaders.noTex[D3D11NoTexShaderIndex(variant, test.ach)],
                                            diffuse, constants);
      float expected[4];
      const bool drawn = Reference(nullptr, diffuse, variant, 0, 0, test, add, expected);
      for (int pixel = 0; pixel < kPixels; ++pixel) {
        Check(got, pixel, drawn, expected, "variant " + std::to_string(variant) + " mode " + std::to_string(test.mode));
      }
    }
  }
}

// Every present entry of the pack is a container the platform reads back, of the stage its group
// needs; the 2-D pixel shaders test alpha with a discard.
TEST_F(D3D11Shaders, ThePlatformDisassemblesEveryEntry) {
  HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
  ASSERT_NE(compiler, nullptr);
  using Disassemble = HRESULT(WINAPI*)(const void*, SIZE_T, UINT, const char*, ID3DBlob**);
  auto disassemble = reinterpret_cast<Disassemble>(GetProcAddress(compiler, "D3DDisassemble"));
  ASSERT_NE(disassemble, nullptr);
  int present = 0;
  for (int i = 0; i < kD3D11BaseShaderEntries; ++i) {
    const D3D11ShaderCode& code = D3D11BaseShaders.codes[i];
    if (code.code == nullptr) continue;
    ++present;
    ID3DBlob* text = nullptr;
    ASSERT_EQ(disassemble(code.code, code.size, 0, nullptr, &text), S_OK) << "entry " << i;
    const std::string listing(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize());
    text->Release();
    const bool vertex = i < kD3D11BaseVertexShaders || i == kD3D11TransferVertexEntry ||
                        i == kD3D11TransferVertexEntry + 1;
    EXPECT_EQ(listing.rfind(vertex ? "vs_4_0" : "ps_4_0", 0), 0u) << "entry " << i;
    if (i >= kD3D11NoTexEntry && i < kD3D11TransferVertexEntry) {
      // Wine's disassembler names the discard by its shader-model 1 name.
      EXPECT_TRUE(listing.find("discard") != std::string::npos || listing.find("texkill") != std::string::npos)
          << "entry " << i;
    }
  }
  // The seven vertex kinds (three 2-D, four 3-D), 238 2-D pixel shaders, the ten mask shaders, the
  // three transfer shaders and the adding, subtracting and wiping shaders that read the target's
  // copy.
  EXPECT_EQ(present, kD3D11BaseVertexShaders + 238 + 10 + 3 + kD3D11PackedPixelShaders + kD3D11WipePixelShaders);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11VertexShader], kD3D11BaseVertexShaders + 2);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11PixelShader], 249 + kD3D11PackedPixelShaders + kD3D11WipePixelShaders);
  FreeLibrary(compiler);
}

}  // namespace
