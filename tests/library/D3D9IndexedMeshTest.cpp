// The indexed mesh cases of the Direct3D 11 common buffers drawn on Direct3D 9 by the fixed-function
// pipeline from system memory, as a Direct3D 9 caller draws a VERTEX3D list: the two back ends
// must agree on the same colours.
#include <gtest/gtest.h>

#include "IndexedMeshCases.h"
#include "ModelD3D9Start.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class IndexedMeshD3D9 : public ModelD3D9Case {
 protected:
  IndexedMeshD3D9() : ModelD3D9Case("VdMesh9", false) { ShareStart(); }

  static int Draw(int kind, bool lit, const void* vertices, int count, const uint16_t* indices, int indexCount) {
    // The Direct3D 9 vertex kinds 5, 6 and 7 are VERTEX_NOTEX_3D, VERTEX_3D and VERTEX3D.
    static const UINT kStrides[3] = {16, 24, 48};
    Graphics_D3D9_EnsureSceneBegun();
    Graphics_D3D9_DrawState_SetTexture(nullptr);
    Graphics_D3D9_PrepareDraw((lit ? 0x200 : 0) | 0x8 | 0x20 | 0x40);
    if (Graphics_D3D9_DrawState.reselect || Graphics_D3D9_DrawState.textureChanged)
      Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
    Graphics_D3D9_SetVertexProcessing(kind + 2);
    const HRESULT hr = D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(count),
                                                             static_cast<UINT>(indexCount / 3), indices,
                                                             D3DFMT_INDEX16, vertices, kStrides[kind - 3]);
    return SUCCEEDED(hr) ? 0 : -1;
  }
};

TEST_F(IndexedMeshD3D9, MeshesOfTheThreeDimensionalKindsDrawAsOnDirect3D11) {
  indexedmesh::CheckIndexedMeshCases(Draw);
}

TEST_F(IndexedMeshD3D9, ALitDrawAfterAModelTakesTheFrontEndsMaterialAgain) {
  indexedmesh::CheckFrontEndMaterialAfterModel(Draw);
}

}  // namespace
