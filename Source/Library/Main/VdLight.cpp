/*
 * Keeps the lights in a slot table addressed by checked handles, and gives the enabled ones
 * consecutive device indexes in the back end. Creating, deleting and switching lights only edits
 * the table and raises change flags; Gfx_ApplyLights later sends what differs and clears them.
 * Code that changes a light's parameters after it was applied must therefore set both its dirty
 * flag and the table's change flag. The shadow-map masks rely on the device indexes given by the
 * latest apply.
 */
#include "VdLight.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdHandle.h"
#include "VdLog.h"

namespace VaDed {

LightTable Lights{};

namespace {

int SlotOf(int handle) {
  if (handle < 0 || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Light) return -1;
  const int index = handle & kHandleIndexMask;
  return index < kLightMax ? index : -1;
}

void MarkChanged() {
  Lights.lightsChanged = 1;
  GraphicsState.settingsChanged = 1;
}

}  // namespace

LightRecord* Gfx_FindLight(int handle) {
  const int slot = SlotOf(handle);
  if (slot < 0) return nullptr;
  LightRecord* light = Lights.slots[slot];
  // The slot alone does not prove the handle: after a delete the slot may hold a newer light with
  // another check number, so the whole handle is compared.
  return light && light->handle == handle ? light : nullptr;
}

int Gfx_CreateLight() {
  int slot = Lights.nextIndex;
  if (slot >= kLightMax) {
    // Every index has been handed out once: the first empty slot, and none when all are live.
    slot = -1;
    for (int i = 0; i < kLightMax && slot < 0; ++i)
      if (!Lights.slots[i]) slot = i;
    if (slot < 0) return -1;
  }
  auto* light = new (std::nothrow) LightRecord{};
  if (!light) return LogAddLineUtf16(u"ライト用のメモリの確保に失敗しました");
  const int check = Lights.checkCounter;
  // Check numbers run from 0 to 254 and then repeat.
  Lights.checkCounter = (Lights.checkCounter + 1) % 255;
  light->handle = (HandleType_Light << kHandleTypeShift) | (check << kHandleCheckShift) | slot;
  // The type stays 0 here, which Gfx_ApplyLights does not look for, so a new light is sent only
  // once a type has been set.
  LightParams& p = light->params;
  for (int i = 0; i < 4; ++i) {
    p.diffuse[i] = p.specular[i] = 1.0f;
    p.ambient[i] = 0.33f;
  }
  p.range = 2000.0f;
  p.falloff = 1.0f;
  p.attenuation0 = 0.1f;
  p.theta = p.phi = 2.0f;
  light->deviceIndex = -1;
  Lights.slots[slot] = light;
  ++Lights.count;
  // Only a fresh index moves nextIndex on. A slot found by the search lies below it, as nextIndex
  // has then reached kLightMax.
  if (slot == Lights.nextIndex) ++Lights.nextIndex;
  if (slot + 1 > Lights.usedEnd) Lights.usedEnd = slot + 1;
  light->enabled = 1;
  light->dirty = 1;
  light->shadowMapSlots = 7;
  MarkChanged();
  return light->handle;
}

int Gfx_CreateDirLight(double x, double y, double z) {
  const int handle = Gfx_CreateLight();
  LightRecord* light = Gfx_FindLight(handle);
  if (!light) return -1;
  light->params.type = 3;
  const double length = std::sqrt(x * x + y * y + z * z);
  // The direction is stored at unit length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A
  // zero vector stays zero instead of dividing by zero.
  const double scale = length > 0 ? 1.0 / length : 0.0;
  light->params.direction[0] = static_cast<float>(x * scale);
  light->params.direction[1] = static_cast<float>(y * scale);
  light->params.direction[2] = static_cast<float>(z * scale);
  return handle;
}

int Gfx_DeleteLight(int handle) {
  if (!Gfx_FindLight(handle)) return -1;
  const int slot = SlotOf(handle);
  delete Lights.slots[slot];
  Lights.slots[slot] = nullptr;
  --Lights.count;
  // Deleting the top light also drops the empty slots below it: with slots 0, 1 and 5 live,
  // deleting 5 lowers usedEnd from 6 to 2.
  if (slot + 1 == Lights.usedEnd)
    while (Lights.usedEnd > 0 && !Lights.slots[Lights.usedEnd - 1]) --Lights.usedEnd;
  MarkChanged();
  return 0;
}

int Gfx_DeleteAllLights() {
  // Gfx_DeleteLight may lower usedEnd during this loop, which skips nothing because only empty
  // slots are cut off.
  for (int i = 0; i < Lights.usedEnd; ++i) {
    LightRecord* light = Lights.slots[i];
    if (light && light->handle != GraphicsState.defaultLight) Gfx_DeleteLight(light->handle);
  }
  return 0;
}

int Gfx_SetLightEnableHandle(int handle, int flag) {
  LightRecord* light = Gfx_FindLight(handle);
  if (!light) return -1;
  // A light switched off keeps its device index while its device slot is switched off: switched
  // on again at the same index it must be sent again, or its slot stays dark.
  if (light->enabled != (flag != 0)) light->dirty = 1;
  light->enabled = flag != 0;
  MarkChanged();
  return 0;
}

int Gfx_SetLightingEnable(int flag) {
  Lights.lightingOff = flag == 0;
  GfxBackend_SetLightingEnable(flag);
  MarkChanged();
  return 0;
}

int Gfx_ApplyLights() {
  GfxBackend_SetLightingEnable(Lights.lightingOff == 0);
  if (!Lights.lightsChanged && !Lights.resendAll) return 0;
  const int highest = Lights.highestDevice;
  int count = 0;
  // Indexes are packed by type, then by slot: a spot light in slot 0 and a directional one in slot
  // 1 get device indexes 1 and 0.
  for (int type : {3, 2, 1})
    for (int i = 0; i < Lights.usedEnd; ++i) {
      LightRecord* light = Lights.slots[i];
      if (!light || !light->enabled || light->params.type != type) continue;
      // A light is sent again only if its index moved, it is dirty or everything must be resent.
      if (light->deviceIndex != count || light->dirty || Lights.resendAll) {
        light->deviceIndex = count;
        light->dirty = 0;
        GfxBackend_SetLightParam(count, &light->params);
        GfxBackend_SetLightEnable(count, 1);
      }
      ++count;
    }
  // Indexes left over from the last apply are switched off: if the highest was 4 and three lights
  // remain, 3 and 4 go dark and highestDevice becomes 2. With no lights it becomes -1.
  for (int i = count; i <= highest; ++i) GfxBackend_SetLightEnable(i, 0);
  Lights.highestDevice = count - 1;
  Lights.lightsChanged = Lights.resendAll = 0;
  GraphicsState.settingsChanged = 1;
  GfxBackend_SetLightingEnable(Lights.lightingOff == 0);
  GfxBackend_UploadLightConstants();
  return 0;
}

void Gfx_LightShadowMapMasks(int masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  for (int i = 0; i < Lights.usedEnd; ++i) {
    const LightRecord* light = Lights.slots[i];
    // A light that was off at the last apply keeps its old index, so an index above highestDevice
    // is stale and is passed over.
    if (light && light->enabled && light->deviceIndex >= 0 && light->deviceIndex < 3 &&
        light->deviceIndex <= Lights.highestDevice)
      masks[light->deviceIndex] = light->shadowMapSlots;
  }
}

}  // namespace VaDed
