// The light table of 3-D drawing: up to 4096 lights with handles of type 11, created with their
// defaults, deleted one by one or all but the default light, and handed to the back end in the
// order directional, spot, point.
#pragma once

namespace VaDed {

constexpr int kLightMax = 4096;

// The parameters in the layout of the Direct3D 9 light.
struct LightParams {
  int type;  // 1 point, 2 spot, 3 directional
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct LightRecord {
  int handle;
  LightParams params;
  int deviceIndex;
  int enabled;
  int dirty;
  // One bit per shadow-map slot: a light whose bit is clear is not shadowed by that slot's map.
  // Nothing turns them off, so every light is shadowed by every map in use.
  int shadowMapSlots;
};

struct LightTable {
  LightRecord* slots[kLightMax];
  int count;
  int nextIndex;    // the next index handed out; past the table, free slots are searched from 0
  int usedEnd;      // one past the highest live slot
  int checkCounter;
  int highestDevice;
  int lightingOff;
  int lightsChanged;
  int resendAll;
};

extern LightTable Lights;

int Gfx_CreateLight();
int Gfx_CreateDirLight(double x, double y, double z);
int Gfx_DeleteLight(int handle);
int Gfx_DeleteAllLights();
// The live record of a handle, or null.
LightRecord* Gfx_FindLight(int handle);
int Gfx_SetLightEnableHandle(int handle, int flag);
int Gfx_ApplyLights();
int Gfx_SetLightingEnable(int flag);
// The shadow-map slot bits of the lights on device indexes 0 to 2 (0 for an index no light holds).
void Gfx_LightShadowMapMasks(int masks[3]);

}  // namespace VaDed
