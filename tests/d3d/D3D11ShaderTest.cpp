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

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11Shaders : public vdtest::D3D11Window {
 protected:
  static constexpr int kPixels = 4;

  D3D11Shaders() { ShareBackEnd(); }
  void SetUp() override {
    D3D11Window::SetUp();
    ASSERT_EQ(StartBackEnd(), 0);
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
    const uint8_t blend[kPixels * 4] = {40, 220, 90, 200, 255, 0, 128, 30, 70, 70, 250, 255, 130, 10, 60, 90};
    memcpy(blendTexels_, blend, sizeof blend);
    const D3D11_SUBRESOURCE_DATA blendData{blend, kPixels * 4, 0};
    ASSERT_EQ(device->CreateTexture2D(&desc, &blendData, &blendTexture_), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(blendTexture_, nullptr, &blendView_), S_OK);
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
    for (IUnknown* object : std::initializer_list<IUnknown*>{target_, targetView_, texture_, textureView_, blendTexture_,
                                                             blendView_, sampler_, vertexConstants_, pixelConstants_,
                                                             vertices_}) {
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
    return DrawSix(shader, constants, 1, quad, sizeof(Vertex), sizeof quad, &textureView_, 1);
  }

  // The same with a blend texture (VERTEX_BLENDTEX_2D): target pixel i reads the texture at its own
  // texel with the graph coordinates and at texel kPixels - 1 - i with the blend coordinates, which
  // run the other way, so that a shader reading a texture with the other set shows.
  std::vector<uint8_t> DrawBlended(ID3D11PixelShader* shader, const uint8_t diffuse[4], const PixelConstants& constants) {
    struct Vertex {
      float x, y, z, rhw;
      uint8_t b, g, r, a;
      uint32_t second;
      float bu, bv, u, v;
    };
    const float w = kPixels;
    auto vertex = [&](float x, float y) {
      return Vertex{x, y, 0.2f, 1.0f, diffuse[2], diffuse[1], diffuse[0], diffuse[3], 0xFFFFFFFFu, 1 - x / w, y, x / w, y};
    };
    const Vertex quad[6] = {vertex(0, 0), vertex(w, 0), vertex(0, 1), vertex(w, 0), vertex(w, 1), vertex(0, 1)};
    ID3D11ShaderResourceView* views[2] = {textureView_, blendView_};
    return DrawSix(shader, constants, 2, quad, sizeof(Vertex), sizeof quad, views, 2);
  }

  // Draws the six vertices of 2-D vertex kind `kind` over the one-row target with `shader`, its
  // `count` resources each through the point sampler, and reads the target back.
  std::vector<uint8_t> DrawSix(ID3D11PixelShader* shader, const PixelConstants& constants, int kind, const void* quad,
                               UINT stride, UINT bytes, ID3D11ShaderResourceView* const* views, UINT count) {
    ID3D11DeviceContext* context = D3D11Api.context;
    if (vertices_) vertices_->Release();
    vertices_ = MakeBuffer(D3D11_BIND_VERTEX_BUFFER, quad, bytes);
    context->UpdateSubresource(pixelConstants_, 0, nullptr, &constants, 0, 0);
    const FLOAT clear[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    context->ClearRenderTargetView(targetView_, clear);
    context->OMSetRenderTargets(1, &targetView_, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(kPixels), 1, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetDepthStencilState(nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(D3D11BaseInputLayouts[kind]);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context->VSSetShader(D3D11BaseShaders.vertex[kind], nullptr, 0);
    context->VSSetConstantBuffers(1, 1, &vertexConstants_);
    context->PSSetShader(shader, nullptr, 0);
    context->PSSetConstantBuffers(1, 1, &pixelConstants_);
    context->PSSetShaderResources(0, count, views);
    ID3D11SamplerState* samplers[2] = {sampler_, sampler_};
    context->PSSetSamplers(0, count, samplers);
    context->Draw(6, 0);
    return vdtest::ReadTexture(target_);
  }

  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* targetView_ = nullptr;
  ID3D11Texture2D* texture_ = nullptr;
  ID3D11ShaderResourceView* textureView_ = nullptr;
  ID3D11Texture2D* blendTexture_ = nullptr;
  ID3D11ShaderResourceView* blendView_ = nullptr;
  ID3D11SamplerState* sampler_ = nullptr;
  ID3D11Buffer* vertexConstants_ = nullptr;
  ID3D11Buffer* pixelConstants_ = nullptr;
  ID3D11Buffer* vertices_ = nullptr;
  uint8_t texels_[kPixels * 4] = {};
  uint8_t blendTexels_[kPixels * 4] = {};
};

struct AlphaTest {
  int ach;
  int mode;  // comparison 1-8; with ach 0 the shader tests greater
  int ref;   // -1: no alpha test
};

// Whether the alpha test lets an alpha (0-255) through.
bool Passes(float alpha255, const AlphaTest& test) {
  const long alpha = std::lround(alpha255);
  const long ref = test.ref;
  if (!test.ach) return alpha > ref;
  const int bits = test.mode - 1;
  return ((bits & 1) && alpha < ref) || ((bits & 2) && alpha == ref) || ((bits & 4) && alpha > ref);
}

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
  return Passes(out[3], test);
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

// What the stage program of a variant and blend-graph kind gives with the vertex colour and alpha in
// use (0-1 values): T and B are the texture's and the blend texture's texels at their own
// coordinates, Tb and Bg at the other set's; F is the factor colour. Each stage clamps its result.
bool BlendReference(int kind, int variant, int c, int t, const float T[4], const float Tb[4], const float B[4],
                    const float Bg[4], const float D[4], const float F[4], const AlphaTest& test, float out[4]) {
  const auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  const bool inverting = variant == 2 || variant == 5, fourfold = variant == 3 || variant == 6;
  float col[3], a;
  if (variant == 1) {
    // the program has no stages: the vertex colour alone
    for (int i = 0; i < 3; ++i) col[i] = D[i];
    a = D[3];
  } else if (kind == 0 && fourfold) {
    // stage 0 the blend texel (graph coordinates), less the texel (blend coordinates), the alpha by
    // the factor's, the texel added back, four times the vertex colour
    float C[4];
    for (int i = 0; i < 4; ++i) C[i] = sat(Bg[i] - Tb[i]);
    if (c) std::copy(D, D + 3, C);
    C[3] = C[3] * F[3];
    for (int i = 0; i < 4; ++i) C[i] = sat(C[i] + Tb[i]);
    for (int i = 0; i < 3; ++i) col[i] = sat(4 * C[i] * D[i]);
    a = C[3] * D[3];
  } else if (kind == 0) {
    float M[4];
    for (int i = 0; i < 4; ++i) M[i] = B[i] * F[3] + T[i] * (1 - F[3]);
    for (int i = 0; i < 3; ++i) {
      if (c) {
        // the stages up to the vertex stage select the vertex colour; with four stages the vertex
        // stage itself is left as it is
        col[i] = variant == 4 ? D[i] * D[i] : variant == 5 ? (1 - D[i]) * D[i] : D[i];
      } else {
        col[i] = (inverting ? 1 - M[i] : M[i]) * D[i];
      }
    }
    a = M[3] * D[3];
  } else if (kind == 1) {
    for (int i = 0; i < 3; ++i) {
      if (c && !inverting) {
        col[i] = D[i];  // the modulate by the texel selects its second argument
      } else {
        const float x = inverting ? 1 - T[i] : T[i];
        col[i] = fourfold ? sat(4 * x * D[i]) : x * D[i];
      }
    }
    const float shifted = sat(B[3] + F[3]);
    a = t ? sat(shifted * D[3] * F[2]) : sat(shifted * F[2]) * T[3] * D[3];
  } else {
    const bool straight = variant == 0 || variant == 4;
    const float* tex = straight ? T : Tb;
    const float* blend = straight ? B : Bg;
    for (int i = 0; i < 3; ++i) {
      const float base = c ? D[i] : tex[i];
      const float x = inverting ? 1 - base : base;
      col[i] = fourfold ? sat(4 * x * D[i]) : x * D[i];
    }
    a = tex[3] * blend[3] * D[3];
  }
  for (int i = 0; i < 3; ++i) out[i] = (variant >= 4 && variant != 1 ? col[i] * D[3] : col[i]) * 255.0f;
  out[3] = a * 255.0f;
  return Passes(out[3], test);
}

TEST_F(D3D11Shaders, BlendTextureShadersGiveTheStageProgramsColourAndAlpha) {
  ASSERT_FALSE(HasFailure());
  struct Factor {
    int kind;
    float factor[4];
  };
  // Kind 0 at ratios 0.4 and 1; kind 1 as a hard edge (scale 1, no shift), shifted down by a
  // quarter and scaled by 4, and shifted up by a half and scaled by 2; kind 2 takes no factor.
  const Factor factors[] = {{0, {1, 1, 1, 0.4f}}, {0, {1, 1, 1, 1}},       {1, {0, 0, 1, 0}},
                            {1, {0, 0, 4, -0.25f}}, {1, {0, 0, 2, 0.5f}}, {2, {1, 1, 1, 0}}};
  const AlphaTest tests[] = {{0, 5, -1}, {1, 7, 128}, {0, 5, 0}};
  for (const Factor& f : factors) {
    for (int variant = 0; variant < 7; ++variant) {
      for (int c = 0; c < 2; ++c) {
        for (int t = 0; t < 2; ++t) {
          for (const AlphaTest& test : tests) {
            ID3D11PixelShader* shader = D3D11BaseShaders.tex[D3D11TexShaderIndex(1 + f.kind, variant, c, t, test.ach)];
            ASSERT_NE(shader, nullptr);
            PixelConstants constants{};
            std::copy(f.factor, f.factor + 4, constants.factor);
            constants.alphaRef = test.ref / 255.0f;
            constants.alphaMode = test.mode;
            for (const auto& diffuse : kDiffuse) {
              const std::vector<uint8_t> got = DrawBlended(shader, diffuse, constants);
              ASSERT_EQ(got.size(), static_cast<size_t>(kPixels * 4));
              for (int pixel = 0; pixel < kPixels; ++pixel) {
                float T[4], Tb[4], B[4], Bg[4], D[4], expected[4];
                for (int i = 0; i < 4; ++i) {
                  T[i] = texels_[pixel * 4 + i] / 255.0f;
                  Tb[i] = texels_[(kPixels - 1 - pixel) * 4 + i] / 255.0f;
                  B[i] = blendTexels_[(kPixels - 1 - pixel) * 4 + i] / 255.0f;
                  Bg[i] = blendTexels_[pixel * 4 + i] / 255.0f;
                  D[i] = diffuse[i] / 255.0f;
                }
                const bool drawn = BlendReference(f.kind, variant, c, t, T, Tb, B, Bg, D, f.factor, test, expected);
                Check(got, pixel, drawn, expected,
                      "kind " + std::to_string(f.kind) + " factor " + std::to_string(f.factor[3]) + " variant " +
                          std::to_string(variant) + " c" + std::to_string(c) + " t" + std::to_string(t) + " ach" +
                          std::to_string(test.ach) + " diffuse " + std::to_string(diffuse[0]));
              }
            }
          }
        }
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
  // The seven vertex kinds (three 2-D, four 3-D), 238 2-D pixel shaders, the ten mask shaders and
  // the three transfer shaders.
  EXPECT_EQ(present, kD3D11BaseVertexShaders + 238 + 10 + 3);
  EXPECT_EQ(present, kD3D11BaseShaderEntries);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11VertexShader], kD3D11BaseVertexShaders + 2);
  EXPECT_EQ(D3D11Api.liveCounts[kD3D11PixelShader], 249);
  FreeLibrary(compiler);
}

}  // namespace
