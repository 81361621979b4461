// The Direct3D 9 vertex declarations: their element lists, and their objects made with the device,
// accepted by it, and made again after a restore.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "VdD3D9Api.h"
#include "VdD3D9VertexDecl.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// The last element before the end marker of a list: its usage, usage index, type and offset.
struct Last {
  int count, usage, usageIndex, type, offset;
};

Last LastOf(const D3DVERTEXELEMENT9* e, int count) {
  const D3DVERTEXELEMENT9& l = e[count - 1];
  EXPECT_EQ(e[count].Stream, 0xFF);  // the end marker follows
  return {count, l.Usage, l.UsageIndex, l.Type, l.Offset};
}

TEST(D3D9VertexDeclElements, EachListEndsWhereItsVertexKindDoes) {
  struct FormatCase {
    int index;
    Last last;
  } formats[] = {
      {0, {3, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 20}},
      {1, {2, D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 16}},
      {3, {5, D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT2, 32}},
      {5, {2, D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 12}},
      {8, {9, D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT2, 80}},
      {9, {10, D3DDECLUSAGE_TEXCOORD, 7, D3DDECLTYPE_FLOAT2, 76}},
      {10, {6, D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT2, 40}},
  };
  for (const FormatCase& c : formats) {
    D3DVERTEXELEMENT9 e[16];
    const Last l = LastOf(e, Graphics_D3D9_FormatDeclElements(c.index, e));
    EXPECT_EQ(l.count, c.last.count) << c.index;
    EXPECT_EQ(l.usage, c.last.usage) << c.index;
    EXPECT_EQ(l.usageIndex, c.last.usageIndex) << c.index;
    EXPECT_EQ(l.type, c.last.type) << c.index;
    EXPECT_EQ(l.offset, c.last.offset) << c.index;
  }
  // Models: the second colour ends the head; the extra coordinates follow it 16 bytes apart.
  struct ModelCase {
    int normalMap, skin, k;
    Last last;
  } models[] = {
      {0, 0, 0, {4, D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 28}},
      {0, 1, 0, {6, D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 48}},
      {0, 2, 2, {10, D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT4, 88}},
      {1, 0, 1, {7, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT4, 56}},
      {1, 1, 0, {8, D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 72}},
      {1, 2, 8, {18, D3DDECLUSAGE_TEXCOORD, 7, D3DDECLTYPE_FLOAT4, 96 + 7 * 16}},
  };
  for (const ModelCase& c : models) {
    D3DVERTEXELEMENT9 e[32];
    const Last l = LastOf(e, Graphics_D3D9_ModelDeclElements(c.normalMap, c.skin, c.k, e));
    const std::string what = std::to_string(c.normalMap) + "," + std::to_string(c.skin) + "," + std::to_string(c.k);
    EXPECT_EQ(l.count, c.last.count) << what;
    EXPECT_EQ(l.usage, c.last.usage) << what;
    EXPECT_EQ(l.usageIndex, c.last.usageIndex) << what;
    EXPECT_EQ(l.type, c.last.type) << what;
    EXPECT_EQ(l.offset, c.last.offset) << what;
  }
}

class D3D9VertexDecl : public D3D9WindowCase {
 protected:
  D3D9VertexDecl() : D3D9WindowCase("VdD3D9Vd") {}
};

int Made() {
  int made = 0;
  for (auto* d : D3D9VertexDeclarations.format) made += d != nullptr;
  for (auto* d : D3D9VertexDeclarations.model) made += d != nullptr;
  return made;
}

// The device refuses a list it cannot read, which would leave a slot empty.
TEST_F(D3D9VertexDecl, EveryDeclarationIsMadeWithTheDeviceAndAgainAfterARestore) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Made(), kD3D9FormatDeclarationCount + kD3D9ModelDeclarationCount);
  EXPECT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  EXPECT_EQ(Made(), kD3D9FormatDeclarationCount + kD3D9ModelDeclarationCount);
  EndLibrary();
  EXPECT_EQ(Made(), 0);
}

}  // namespace
