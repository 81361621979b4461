// The states a Direct3D 9 restore sends to the new device: a texture-coordinate transform the game
// switched on before the loss is on again on the new device, and stays on when the game switches
// it on once more.
#include <gtest/gtest.h>

#include "D3D9WindowStart.h"
#include "VdCamera.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdGraphicsBackend.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9RestoreStates : public D3D9WindowCase {};

DWORD TransformFlags(DWORD stage) {
  DWORD value = 0xFFFF;
  D3D9Api.device->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
  return value;
}

TEST_F(D3D9RestoreStates, ATextureCoordinateTransformIsOnAgainAfterARestore) {
  ASSERT_TRUE(Start());
  const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(Gfx_SetTexCoordTransform(1, matrix, 1), 0);
  ASSERT_EQ(TransformFlags(1), static_cast<DWORD>(D3DTTFF_COUNT3));
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  ASSERT_NE(D3D9Api.device, nullptr);
  EXPECT_EQ(TransformFlags(1), static_cast<DWORD>(D3DTTFF_COUNT3)) << "sent to the new device";
  EXPECT_EQ(TransformFlags(0), 0u);
  ASSERT_EQ(Gfx_SetTexCoordTransform(1, matrix, 1), 0);
  EXPECT_EQ(TransformFlags(1), static_cast<DWORD>(D3DTTFF_COUNT3)) << "the same transform set again";
  D3DMATRIX sent{};
  D3D9Api.device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), &sent);
  EXPECT_EQ(sent._11, 2.0f);
  EXPECT_EQ(sent._22, 2.0f);
}

// The anisotropy a game set reaches the new device's samplers too.
TEST_F(D3D9RestoreStates, TheAnisotropyIsSentAgainAfterARestore) {
  ASSERT_TRUE(Start());
  if (D3D9Backend.maxAnisotropy < 4) GTEST_SKIP() << "the device has no anisotropy of 4";
  ASSERT_EQ(GfxBackend_SetMaxAnisotropy(4), 0);
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  ASSERT_NE(D3D9Api.device, nullptr);
  for (DWORD sampler = 0; sampler < 4; ++sampler) {
    DWORD value = 0;
    ASSERT_EQ(D3D9Api.device->GetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, &value), D3D_OK);
    EXPECT_EQ(value, 4u) << "sampler " << sampler;
  }
}

// The camera's hand-over before a 3-D draw sends the game's texture-coordinate transform again as
// it was given: on its own sampler, and not on the others.
TEST_F(D3D9RestoreStates, TheCamerasHandOverKeepsATransformOnItsSampler) {
  ASSERT_TRUE(Start());
  const float matrix[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(Gfx_SetTexCoordTransform(1, matrix, 2), 0);
  ASSERT_EQ(Gfx_Apply3DCamera(0), 0);
  EXPECT_EQ(TransformFlags(2), static_cast<DWORD>(D3DTTFF_COUNT3));
  EXPECT_EQ(TransformFlags(0), 0u);
  EXPECT_EQ(TransformFlags(1), 0u);
  D3DMATRIX sent{};
  D3D9Api.device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 2), &sent);
  EXPECT_EQ(sent._11, 3.0f);
  ASSERT_EQ(Gfx_SetTexCoordTransform(0, nullptr, 2), 0);
  ASSERT_EQ(Gfx_Apply3DCamera(0), 0);
  EXPECT_EQ(TransformFlags(2), 0u);
}

}  // namespace
