// A premultiplied DXT2 or DXT4 file with its mip chain loaded as a graph on Direct3D 9 and drawn,
// one to one and shrunk to a quarter: the picture shows the file's own level colours, as on
// Direct3D 11 (whose case reads every level back).
#include <gtest/gtest.h>

#include "DxtMipFixture.h"
#include "ModelD3D9Start.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class DxtMipD3D9 : public ModelD3D9Case {
 protected:
  DxtMipD3D9() : ModelD3D9Case("VdDxt9", false) {}
};

TEST_F(DxtMipD3D9, APremultipliedChainDrawsInItsLevelColours) {
  for (const int kind : {2, 4}) {
    SCOPED_TRACE(kind);
    const imagefile::Bytes file = dxtmip::Dds(kind);
    const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 0, 0);
    ASSERT_GT(graph, 0);
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(Gfx_DrawGraphAt(20, 20, graph, 0), 0);
    EXPECT_EQ(modelcube::ReadPixel(28, 28), dxtmip::kLevelRgb[0]);
    ASSERT_EQ(Gfx_DrawGraphStretched(60, 20, 64, 24, graph, 0), 0);
    const uint32_t shrunk = modelcube::ReadPixel(62, 22);
    bool aLevel = false;
    for (uint32_t rgb : dxtmip::kLevelRgb) aLevel = aLevel || shrunk == rgb;
    EXPECT_TRUE(aLevel) << std::hex << shrunk;
    Gfx_DeleteGraph(graph);
  }
}

}  // namespace
