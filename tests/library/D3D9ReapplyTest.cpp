// What the Direct3D 9 state cache sends again: the shader constants the library wrote, read back
// from the device after the device lost them and after a restore made a new device.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "D3D9WindowStart.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9Reapply : public D3D9WindowCase {
 protected:
  D3D9Reapply() : D3D9WindowCase("VdD3D9Reapply") {}
};

// One register of each constant kind, away from the registers the cache itself writes; every
// vertex boolean is the cache's own (fog and lights), which its setters write again anyway.
struct ConstantCase {
  int kind, reg;
};
constexpr ConstantCase kConstants[] = {{0, 200}, {1, 9}, {3, 150}, {4, 11}, {5, 13}};

// A value that no default holds: four distinct words for the four-word kinds, 1 for booleans.
void ValueOf(const ConstantCase& c, uint32_t out[4]) {
  if (c.kind == 2 || c.kind == 5) {
    out[0] = 1;
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (c.kind == 0 || c.kind == 3) {
      const float f = static_cast<float>(c.reg) + 0.25f * static_cast<float>(i + 1);
      std::memcpy(&out[i], &f, 4);
    } else {
      out[i] = static_cast<uint32_t>(c.reg * 10 + i + 1);
    }
  }
}

int Words(int kind) { return kind == 2 || kind == 5 ? 1 : 4; }

// The register as the device holds it.
void Read(const ConstantCase& c, uint32_t out[4]) {
  IDirect3DDevice9* d = D3D9Api.device;
  switch (c.kind) {
    case 0: d->GetVertexShaderConstantF(c.reg, reinterpret_cast<float*>(out), 1); break;
    case 1: d->GetVertexShaderConstantI(c.reg, reinterpret_cast<int*>(out), 1); break;
    case 2: d->GetVertexShaderConstantB(c.reg, reinterpret_cast<BOOL*>(out), 1); break;
    case 3: d->GetPixelShaderConstantF(c.reg, reinterpret_cast<float*>(out), 1); break;
    case 4: d->GetPixelShaderConstantI(c.reg, reinterpret_cast<int*>(out), 1); break;
    default: d->GetPixelShaderConstantB(c.reg, reinterpret_cast<BOOL*>(out), 1); break;
  }
}

// Overwrites the register on the device behind the library's back, as a lost device does.
void Clobber(const ConstantCase& c) {
  IDirect3DDevice9* d = D3D9Api.device;
  const float f[4] = {};
  const int i[4] = {};
  const BOOL b = FALSE;
  switch (c.kind) {
    case 0: d->SetVertexShaderConstantF(c.reg, f, 1); break;
    case 1: d->SetVertexShaderConstantI(c.reg, i, 1); break;
    case 2: d->SetVertexShaderConstantB(c.reg, &b, 1); break;
    case 3: d->SetPixelShaderConstantF(c.reg, f, 1); break;
    case 4: d->SetPixelShaderConstantI(c.reg, i, 1); break;
    default: d->SetPixelShaderConstantB(c.reg, &b, 1); break;
  }
}

void WriteAll() {
  for (const ConstantCase& c : kConstants) {
    uint32_t v[4] = {};
    ValueOf(c, v);
    Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, c.kind, 0, c.reg, v, 1, 1);
  }
}

void ExpectAllOnDevice(const char* when) {
  for (const ConstantCase& c : kConstants) {
    uint32_t want[4] = {}, got[4] = {};
    ValueOf(c, want);
    Read(c, got);
    EXPECT_EQ(std::memcmp(want, got, Words(c.kind) * 4), 0) << when << ": kind " << c.kind << " register " << c.reg;
  }
}

TEST_F(D3D9Reapply, SendsTheShaderConstantsTheDeviceLost) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  WriteAll();
  ExpectAllOnDevice("written");
  for (const ConstantCase& c : kConstants) Clobber(c);
  ASSERT_EQ(Graphics_D3D9_StateCache_Reapply(), 0);
  ExpectAllOnDevice("re-applied");
}

TEST_F(D3D9Reapply, ARestoredDeviceHoldsTheShaderConstantsOfTheOldOne) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  WriteAll();
  ASSERT_EQ(Graphics_D3D9_RestoreBackEnd(0, -1, -1, -1, -1), 0);
  ASSERT_NE(D3D9Api.device, nullptr);
  ExpectAllOnDevice("restored");
}

}  // namespace
