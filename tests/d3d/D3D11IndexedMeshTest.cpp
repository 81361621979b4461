// Meshes drawn at once through the common vertex and index buffers on Direct3D 11: the VERTEX3D
// quads through the standard 3-D shaders lit as the Direct3D 9 fixed-function pipeline lights
// them (the same cases run there), the plain 3-D kinds through their own vertex shaders, one
// device draw call each; and which pair of the standard 3-D pack a draw takes.
#include <gtest/gtest.h>

#include "D3D11TestSupport.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Normal3D.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsLightCombination.h"
#include "VdModelD3D11.h"
#include "VdShadowMap.h"
#include "library/IndexedMeshCases.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class IndexedMeshD3D11 : public vdtest::D3D11LibraryWindow {
 protected:
  IndexedMeshD3D11() { ShareStart(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdMesh11", modelcube::kW, modelcube::kH)); }

  // The draw a caller of the indexed draw makes: no texture, the preparation of its kind's flags
  // (lit: lighting with the front end's material; both: smooth colours taken from the vertices).
  static int Draw(int kind, bool lit, const void* vertices, int count, const uint16_t* indices, int indexCount) {
    Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
    Graphics_D3D11_PrepareDraw((lit ? 0x200 : 0) | 0x8 | 0x20 | 0x40);
    const int calls = GraphicsState.DrawCallCount;
    const int result = Graphics_D3D11_CommonBuffer_DrawIndexed(kind, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices,
                                                               count, indices, indexCount, DXGI_FORMAT_R16_UINT, 1);
    EXPECT_EQ(GraphicsState.DrawCallCount, calls + (result == 0 ? 1 : 0)) << "one draw call";
    return result;
  }
};

// Before either common buffer exists, a draw without vertex bytes or without index bytes (an index
// format of neither size) draws nothing and makes no buffer: there is nothing to map.
TEST_F(IndexedMeshD3D11, ADrawOfNoBytesMakesMapsAndDrawsNothing) {
  ASSERT_FALSE(HasFailure());
  Graphics_D3D11_CommonVertexBuffer_Release();
  Graphics_D3D11_CommonIndexBuffer_Release();
  const indexedmesh::Vertex3D v[3] = {};
  const uint16_t indices[3] = {0, 1, 2};
  struct Case {
    const void* vertices;
    int vertexCount, indexCount;
    DXGI_FORMAT format;
  };
  for (const Case& c : {Case{nullptr, 0, 3, DXGI_FORMAT_R16_UINT}, Case{v, 3, 3, DXGI_FORMAT_UNKNOWN},
                        Case{v, 3, 0, DXGI_FORMAT_R16_UINT}}) {
    SCOPED_TRACE(testing::Message() << c.vertexCount << " vertices, " << c.indexCount << " indices, format "
                                    << static_cast<int>(c.format));
    const int calls = GraphicsState.DrawCallCount;
    EXPECT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, c.vertices,
                                                      c.vertexCount, indices, c.indexCount, c.format, 1),
              0);
    EXPECT_EQ(GraphicsState.DrawCallCount, calls);
    EXPECT_EQ(Graphics_D3D11_CommonVertexBuffer(), nullptr);
    EXPECT_EQ(Graphics_D3D11_StateCache.indexBuffer, nullptr);
  }
}

// Once both common buffers exist, a draw of no indices runs every step of a draw: the vertices
// are written, the topology, layout, shader and buffers are bound, and one device draw call of no
// indices is counted.
TEST_F(IndexedMeshD3D11, ADrawOfNoIndicesIntoBuffersThatExistIsADrawCall) {
  D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  const indexedmesh::VertexNoTex3D v[3] = {};
  const uint16_t indices[3] = {0, 1, 2};
  ASSERT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, v, 3, indices, 3,
                                                    DXGI_FORMAT_R16_UINT, 1),
            0);
  ASSERT_NE(Graphics_D3D11_CommonVertexBuffer(), nullptr);
  ASSERT_NE(C.indexBuffer, nullptr);
  ID3D11Buffer* const indexBuffer = C.indexBuffer;
  Graphics_D3D11_StateCache_SetVertexShader(nullptr, 0);
  const int calls = GraphicsState.DrawCallCount;
  EXPECT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(3, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, v, 3, indices, 0,
                                                    DXGI_FORMAT_R32_UINT, 1),
            0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1);
  EXPECT_EQ(C.topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  EXPECT_EQ(C.inputLayout, D3D11BaseInputLayouts[3]);
  EXPECT_EQ(C.vertexShader, D3D11BaseShaders.vertex[3]);
  EXPECT_EQ(C.indexBuffer, indexBuffer);
  EXPECT_EQ(C.indexFormat, DXGI_FORMAT_R32_UINT);
}

TEST_F(IndexedMeshD3D11, ALitDrawAfterAModelTakesTheFrontEndsMaterialAgain) {
  indexedmesh::CheckFrontEndMaterialAfterModel(Draw);
}

TEST_F(IndexedMeshD3D11, MeshesOfTheThreeDimensionalKindsDrawAsOnDirect3D9) {
  for (int kind = 0; kind < kD3D11VertexKinds; ++kind) EXPECT_NE(D3D11BaseInputLayouts[kind], nullptr) << kind;
  indexedmesh::CheckIndexedMeshCases(Draw);
  // The lit quads took the per-vertex pair of their one directional light.
  const int kinds[3] = {3, 0, 0};
  const D3D11Normal3DChoice choice = Graphics_D3D11_Normal3DChoiceForTesting();
  EXPECT_EQ(choice.vertexEntry, D3D11Normal3DLitVertexEntry(Graphics_LightCombinationL3(kinds), 0, 0));
}

TEST_F(IndexedMeshD3D11, TheStandardPairFollowsLightingShadowMapsAlphaTestAndBlend) {
  modelcube::SetUpScene();
  const indexedmesh::Vertex3D v[3] = {};
  const uint16_t indices[3] = {0, 1, 2};
  auto drawn = [&] {
    EXPECT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, v, 3, indices, 3,
                                                      DXGI_FORMAT_R16_UINT, 1),
              0);
    return Graphics_D3D11_Normal3DChoiceForTesting();
  };
  Graphics_D3D11_PrepareDraw(0x200);
  const int directional[3] = {3, 0, 0};
  const int l3 = Graphics_LightCombinationL3(directional), c3 = Graphics_LightCombinationC3(directional);
  D3D11Normal3DChoice c = drawn();
  EXPECT_EQ(c.vertexEntry, D3D11Normal3DLitVertexEntry(l3, 0, 0));
  EXPECT_EQ(c.pixelEntry, D3D11Normal3DLitPixelEntry(0, 0, c3, 0));
  // An alpha test other than "greater" and additive blending (row 2's variant) move the pixel shader.
  GraphicsState.draw.alphaTestMode = 4;
  GraphicsState.draw.alphaTestRef = 10;
  Gfx_SetBlendMode(2, 255);
  Graphics_D3D11_PrepareDraw(0x200);
  c = drawn();
  const int additive = Graphics_BlendRowFor(2, nullptr).variant;
  EXPECT_EQ(c.pixelEntry, D3D11Normal3DLitPixelEntry(1, additive, c3, 0));
  GraphicsState.draw.alphaTestMode = -1;
  Gfx_SetBlendMode(0, 255);
  // Lighting off, then drawing into a shadow map.
  Graphics_D3D11_PrepareDraw(0);
  c = drawn();
  EXPECT_EQ(c.vertexEntry, D3D11Normal3DUnlitVertexEntry(0));
  EXPECT_EQ(c.pixelEntry, D3D11Normal3DUnlitPixelEntry(0, 0));
  ShadowMapUse.drawing = 1;
  c = drawn();
  ShadowMapUse.drawing = 0;
  EXPECT_EQ(c.vertexEntry, D3D11Normal3DShadowVertexEntry());
  EXPECT_EQ(c.pixelEntry, D3D11Normal3DShadowPixelEntry(0));
}

// The vertex-shader clear keeps a shader the library chose only when asked to, and takes the input
// layout with it; the viewport by its corners is the viewport of its size.
TEST_F(IndexedMeshD3D11, ClearingTheVertexShaderAndTheViewportByCorners) {
  D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  const indexedmesh::VertexNoTex3D v[3] = {};
  const uint16_t indices[3] = {0, 1, 2};
  ASSERT_EQ(Graphics_D3D11_CommonBuffer_DrawIndexed(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, v, 3, indices, 3,
                                                    DXGI_FORMAT_R16_UINT, 1),
            0);
  ASSERT_EQ(C.vertexShader, D3D11BaseShaders.vertex[3]);
  ASSERT_EQ(C.vertexShaderByLibrary, 1);
  EXPECT_EQ(Graphics_D3D11_StateCache_ClearVertexShader(1), 0);
  EXPECT_EQ(C.vertexShader, D3D11BaseShaders.vertex[3]) << "kept: the library chose it";
  EXPECT_EQ(Graphics_D3D11_StateCache_ClearVertexShader(0), 0);
  EXPECT_EQ(C.vertexShader, nullptr);
  EXPECT_EQ(C.inputLayout, nullptr);
  EXPECT_EQ(C.vertexShaderByLibrary, 0);
  ID3D11VertexShader* bound = reinterpret_cast<ID3D11VertexShader*>(1);
  D3D11Api.context->VSGetShader(&bound, nullptr, nullptr);
  EXPECT_EQ(bound, nullptr) << "the device has no vertex shader either";

  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportRect(8, 4, 40, 36), 0);
  EXPECT_EQ(C.viewport.TopLeftX, 8.0f);
  EXPECT_EQ(C.viewport.TopLeftY, 4.0f);
  EXPECT_EQ(C.viewport.Width, 32.0f);
  EXPECT_EQ(C.viewport.Height, 32.0f);
  EXPECT_EQ(C.viewport.MaxDepth, 1.0f);
  D3D11_VIEWPORT device{};
  UINT count = 1;
  D3D11Api.context->RSGetViewports(&count, &device);
  EXPECT_EQ(device.Width, 32.0f);
  EXPECT_EQ(device.TopLeftY, 4.0f);
}

}  // namespace
