// A lit scene for model draws read back through the front end, shared by the back ends' tests: a
// cube of one rigid list made by the test, a camera looking along +z with one directional light,
// and pixel reads of the screen.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ModelFixture.h"
#include "VdCamera.h"
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdLight.h"
#include "VdModelBuffers.h"
#include "VdBaseImage.h"

namespace modelcube {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;

constexpr int kW = 160, kH = 120;

inline uint32_t ReadPixel(int x, int y) {
  const PixelRect one{x, y, x + 1, y + 1};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&one, &image, -1, 0, 0, 1, 0) != 0) return 0xDEADBEEF;
  uint32_t v = 0;
  std::memcpy(&v, image.pixels, image.colorFormat.bytesPerPixel);
  int r = 0, g = 0, b = 0, a = 0;
  ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
  Gfx_UnlockScreenForRead();
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// A cube of half size h as one rigid list: four vertices per face, each face with its normal.
struct CubeMesh {
  explicit CubeMesh(float h) {
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
      // Two axes across the face.
      float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
      const int axis = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      for (int c = 0; c < 4; ++c) {
        const float su = (c == 1 || c == 2) ? 1.0f : -1.0f, sv = c >= 2 ? 1.0f : -1.0f;
        ModelRigidVertex p{};
        for (int k = 0; k < 3; ++k) {
          p.position[k] = h * (n[f][k] + su * u[k] + sv * v[k]);
          p.normal[k] = n[f][k];
        }
        positions.push_back(p);
        normals.push_back({{n[f][0], n[f][1], n[f][2]}, {}, {}});
        records.push_back(static_cast<int>(records.size()));
      }
      const uint16_t b = static_cast<uint16_t>(f * 4);
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(b + i));
    }
    vertexBytes.assign(records.size() * 28, 0);
    for (size_t i = 0; i < records.size(); ++i) {
      auto* mv = reinterpret_cast<ModelMeshVertex*>(vertexBytes.data() + i * 28);
      mv->normal = static_cast<int>(i);
      const uint8_t white[4] = {255, 255, 255, 255};
      std::memcpy(mv->diffuse, white, 4);
      mv->uv[0][0] = 0.5f;
      mv->uv[0][1] = 0.5f;
    }
  }
  std::vector<ModelRigidVertex> positions;
  std::vector<ModelNormalRecord> normals;
  std::vector<int> records;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> vertexBytes;
};

// Fills the fixture's single mesh with the cube and a plain diffuse material.
inline void MakeCube(TestModel& t, CubeMesh& cube, ModelTriangleList& list, const float diffuse[4]) {
  ModelMeshBase& mb = t.meshBases[0];
  mb.material = &t.materialBases[0];
  mb.uvSetCount = 1;
  mb.vertexStride = 28;
  mb.vertices = cube.vertexBytes.data();
  mb.normals = cube.normals.data();
  mb.triangleListCount = 1;
  mb.triangleLists = &list;
  list = {};
  list.meshBase = &mb;
  list.kind = kModelRigid;
  list.vertexCount = static_cast<int>(cube.positions.size());
  list.vertexRecords = cube.records.data();
  list.vertices = cube.positions.data();
  list.indexCount = static_cast<uint16_t>(cube.indices.size());
  list.indices = cube.indices.data();
  t.base->triangleListCount = 1;
  t.base->triangleLists = &list;
  ModelMaterial& m = t.materials[0];
  std::memcpy(m.diffuse, diffuse, sizeof(m.diffuse));
  m.blendMode = 0;
  m.blendParam = 255;
  m.diffuseLayerCount = 0;
  m.power = 1;
  m.sphereMap = -1;
  t.model->zEnable = 1;
  t.model->zWriteEnable = 1;
  t.model->zFunc = 4;  // less or equal, the same code on both back ends
  t.model->maxAnisotropy = 1;
}

// The cube of MakeCube with its frame moved to (x, y) and its base buffers set up; callers wrap it
// in ASSERT_NO_FATAL_FAILURE.
inline void PlaceCube(TestModel& t, CubeMesh& cube, ModelTriangleList& list, const float diffuse[4], float x, float y) {
  MakeCube(t, cube, list, diffuse);
  t.frames[0].localToWorld[0][3] = x;
  t.frames[0].localToWorld[1][3] = y;
  ASSERT_EQ(VaDed::ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  ASSERT_NE(list.bufferRecord, nullptr);
}

// The camera looks along +z at (80, 60, 0); one directional light shines the same way and every
// other light is off. Answers the light's diffuse colour.
inline const float* SetUpScene() {
  const double eye[3] = {80, 60, -200}, target[3] = {80, 60, 0}, up[3] = {0, 1, 0};
  Gfx_SetCameraLookAt(eye, target, up);
  const int light = Gfx_CreateDirLight(0, 0, 1);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  Gfx_SetLightingEnable(1);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  return Gfx_FindLight(light)->params.diffuse;
}

inline uint32_t Lit(const float* material, const float* light, float scale = 1.0f) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c)
    out = out << 8 | static_cast<uint32_t>(static_cast<int>(material[c] * light[c] * scale * 255 + 0.5f));
  return out;
}

inline uint32_t PixelAt(double x, double y, double z) {
  double s[3];
  Gfx_ProjectToScreen(x, y, z, s);
  return ReadPixel(static_cast<int>(s[0]), static_cast<int>(s[1]));
}

// A quad whose right edge a shape moves 20 to the right, drawn after the model's shape refresh, for
// the shape kinds and rates that apply it and those that do not; on either back end. A slot of the
// model may hold an animation that moves the shape at a rate of its own: kind 0 adds it at the
// slot's blend rate unless the slot is out of use or excluded from shapes, kind 1 takes its own
// rate alone. Half the move leaves the edge at x = 100, short of the pixel read at 102. A material
// type other than 0 is drawn unlit, in the colour the quad shows left of its moved edge.
inline void CheckShapeCases(int materialType = 0) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  const ModelShapeVertex moved[2] = {{1, {20, 0, 0}, {0, 0, 0}}, {2, {20, 0, 0}, {0, 0, 0}}};
  const ModelShapeMesh shapeMesh{0, 2, moved};
  struct Slot {
    uint8_t inUse = 0, excluded = 0;
    float blend = 0, animation = 0;
  };
  struct Case {
    int kind;
    float rate;
    uint8_t off;
    bool stretched;
    Slot slot = {};
  };
  const Case cases[] = {{1, 1.0f, 0, true},
                        {0, 1.0f, 0, true},
                        {1, 5e-8f, 0, false},
                        {2, 1.0f, 0, false},
                        {1, 1.0f, 1, false},
                        {0, 0.5f, 0, false},
                        {0, 0.5f, 0, true, {1, 0, 0.5f, 1.0f}},
                        {0, 0.0f, 0, true, {1, 0, 2.0f, 0.5f}},
                        {0, 0.5f, 0, false, {1, 1, 0.5f, 1.0f}},
                        {0, 0.5f, 0, false, {0, 0, 0.5f, 1.0f}},
                        {1, 0.5f, 0, false, {1, 0, 0.5f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " rate " << c.rate << " off " << int{c.off} << " slot "
                                    << int{c.slot.inUse} << int{c.slot.excluded} << " " << c.slot.blend << " x "
                                    << c.slot.animation);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(1);
    ModelTriangleList list;
    std::vector<ModelRigidVertex> quad(4);
    std::vector<float> shapeBase(24, 0.0f), work(24, 0.0f);
    for (int i = 0; i < 4; ++i) {
      const float p[3] = {corners[i][0], corners[i][1], 0}, n[3] = {0, 0, -1};
      std::memcpy(quad[i].position, p, 12);
      std::memcpy(quad[i].normal, n, 12);
      std::memcpy(&shapeBase[i * 6], p, 12);
      std::memcpy(&shapeBase[i * 6 + 3], n, 12);
    }
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ModelShapeBase shape{};
    shape.meshCount = 1;
    shape.meshes = &shapeMesh;
    const ModelShapeState state{0, c.kind, c.rate};
    ModelListBuffers holder{};
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    list.vertexCount = 4;
    list.indexCount = 6;
    list.indices = indices;
    list.vertices = quad.data();
    for (int i = 0; i < 4; ++i) reinterpret_cast<ModelMeshVertex*>(cube.vertexBytes.data() + i * 28)->position = i;
    ModelMeshBase& mb = t.meshBases[0];
    mb.hasShapes = 1;
    mb.shapedVertexCount = 4;
    mb.shapeBase = shapeBase.data();
    t.meshes[0].shapeWork = work.data();
    t.frameBases[0].hasShapes = 1;
    t.frames[0].shapeStateCount = 1;
    t.frames[0].shapeStates = &state;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    t.materialBases[0].type = materialType;
    t.base->shapeCount = 1;
    t.base->shapes = &shape;
    t.model->listBuffers = &holder;
    t.model->shapesOff = c.off;
    // The slot is the test's: the model lets go of it before its release would free it.
    ModelSlotInstance instance{0, nullptr, 1, &c.slot.animation};
    ModelAttachSlot slot{c.slot.inUse, &instance, c.slot.excluded, c.slot.blend};
    t.model->slots = &slot;
    t.model->slotCount = 1;
    struct LetGo {
      ModelEntry* model;
      ~LetGo() {
        model->slots = nullptr;
        model->slotCount = 0;
      }
    } letGo{t.model};
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    // The base's set-up gives the model its own buffer and asks for a refresh.
    EXPECT_NE(holder.vertexBuffer, nullptr);
    EXPECT_EQ(t.model->shapeChanged, 1);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(t.model->shapeChanged, 0);
    EXPECT_EQ(t.frames[0].shapeRefresh, 0);
    const uint32_t right = PixelAt(102, 60, 0), left = PixelAt(75, 60, 0);
    const uint32_t colour = materialType == 0 ? Lit(diffuse, ld) : left;
    if (c.stretched) {
      EXPECT_TRUE(Near(right, colour, 3)) << std::hex << right;
    } else {
      EXPECT_EQ(right, 0u);
    }
    EXPECT_TRUE(Near(left, colour, 3));
    EXPECT_NE(left, 0u);
    // A refresh with nothing changed writes nothing.
    work.assign(24, -1.0f);
    EXPECT_EQ(ModelBackend_RefreshShapeVertices(t.handle), 0);
    EXPECT_EQ(work[0], -1.0f);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    EXPECT_EQ(holder.vertexBuffer, nullptr) << "the base's release takes the model's own buffers";
  }
}

// Lit cubes drawn one after the other whose materials' ambient colours and ambient light differ
// from each other and from the scene's (the lights' own ambient): the face that takes the light
// whole shows diffuse x light + (light ambient + the material's ambient light) x material ambient.
// With `buffers` the cubes are drawn from their base buffers, else from system memory.
inline void CheckMaterialAmbientCases(bool buffers) {
  const float* ld = SetUpScene();
  const float lightAmbient = 0.33f;
  struct Case {
    float diffuse[4], ambient[4], ambientLight[4];
  };
  const Case cases[] = {
      {{0.4f, 0.3f, 0.2f, 1}, {0.5f, 0.25f, 1.0f, 1}, {0.2f, 0.6f, 0.4f, 1}},
      {{0.4f, 0.3f, 0.2f, 1}, {0.5f, 0.25f, 1.0f, 1}, {0, 0, 0, 1}},
      {{0.2f, 0.2f, 0.5f, 1}, {1.0f, 0.5f, 0.0f, 1}, {0.5f, 0.1f, 0.3f, 1}},
      {{0.4f, 0.3f, 0.2f, 1}, {0, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 1}},
      // An ambient light above 1 reaches the shaders whole; the fixed stages' device state holds
      // only bytes.
      {{0.1f, 0.1f, 0.1f, 1}, {0.25f, 0.2f, 0.1f, 1}, {2.0f, 1.5f, 3.0f, 1}},
  };
  for (const Case& c : cases) {
    if (!buffers && (c.ambientLight[0] > 1 || c.ambientLight[1] > 1 || c.ambientLight[2] > 1)) continue;
    SCOPED_TRACE(testing::Message() << "ambient " << c.ambient[0] << ", " << c.ambient[1] << ", " << c.ambient[2]
                                    << " under " << c.ambientLight[0] << ", " << c.ambientLight[1] << ", "
                                    << c.ambientLight[2]);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(20);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, c.diffuse);
    ModelMaterial& m = t.materials[0];
    std::memcpy(m.ambient, c.ambient, sizeof m.ambient);
    std::memcpy(m.ambientLight, c.ambientLight, sizeof m.ambientLight);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    if (buffers) ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    uint32_t expected = 0;
    for (int k = 0; k < 3; ++k) {
      const float v = c.diffuse[k] * ld[k] + (lightAmbient + c.ambientLight[k]) * c.ambient[k];
      expected = expected << 8 | static_cast<uint32_t>(std::min(v, 1.0f) * 255 + 0.5f);
    }
    const uint32_t at = PixelAt(80, 60, -20);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    if (buffers) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A graph of 256 x 8 pixels: columns below 128 in `low`, the rest in `high` (0xRRGGBB).
inline int TwoBandGraph(uint32_t low, uint32_t high) {
  BASEIMAGE image{};
  if (BaseImage_CreateXrgb8(256, 8, &image) != 0) return -1;
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
    for (int x = 0; x < 256; ++x) row[x] = 0xFF000000u | (x < 128 ? low : high);
  }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

inline uint32_t Times(uint32_t colour, const float scale[3]) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const float v = static_cast<float>((colour >> (16 - 8 * c)) & 0xFF) * scale[c];
    out = out << 8 | static_cast<uint32_t>(std::min(255.0f, v + 0.5f));
  }
  return out;
}

inline uint32_t Plus(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8)
    out = out << 8 | std::min(255u, ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF));
  return out;
}

// Toon materials on a cube turned a quarter of a right angle about y, lit from the left: its front
// face takes the light at 0.99, its right face none, so the gradations are read at their two ends
// and each face shows the gradation texture's colour there (times the material, plus specular and
// sphere by the case); on either back end. flatNormalMap: the material base has a normal map too,
// of one texel that bends no light, so the colours stay; prepare runs once the light is on.
inline int UniformGraph(uint32_t argb);
inline void CheckToonCases(bool flatNormalMap = false, const std::function<void()>& prepare = {}) {
  SetUpScene();
  const int light = Gfx_CreateDirLight(0.8, 0, 0.6);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  if (prepare) prepare();
  constexpr uint32_t kShadowBand = 0x4080C0, kLitBand = 0xF0E0D0, kSpecular = 0x202020, kSphere = 0x606060;
  struct Case {
    const char* name;
    int type, diffuseBlend, specularBlend, specularGradation, sphereMode;
    float diffuse[3];
    uint32_t lit, shadow;  // the colours before the specular gradation is added or laid over
    float specular = 1;  // the material's; 0 lights no highlight, so the gradation adds nothing
  };
  const float warm[3] = {1.0f, 0.5f, 0.25f};
  const float sphereAdded[3] = {0.5f + 0x60 / 255.0f, 0.5f + 0x60 / 255.0f, 0.5f + 0x60 / 255.0f};
  const float sphereTimes[3] = {0.5f * 0x60 / 255.0f, 0.5f * 0x60 / 255.0f, 0.5f * 0x60 / 255.0f};
  const Case cases[] = {
      {"gradation multiplied", 1, 2, 1, -1, 3, {1.0f, 0.5f, 0.25f}, Times(kLitBand, warm), Times(kShadowBand, warm)},
      {"gradation by its alpha", 1, 0, 1, -1, 3, {1.0f, 0.5f, 0.25f}, kLitBand, kShadowBand},
      {"specular gradation added", 1, 2, 1, 1, 3, {1.0f, 0.5f, 0.25f}, Times(kLitBand, warm), Times(kShadowBand, warm)},
      {"specular gradation added without a highlight", 1, 2, 1, 1, 3, {1.0f, 0.5f, 0.25f}, Times(kLitBand, warm),
       Times(kShadowBand, warm), 0},
      {"specular laid over", 1, 2, 0, 1, 3, {1, 1, 1}, kSpecular, kSpecular},
      {"sphere type", 2, 2, 1, -1, 3, {1.0f, 0.5f, 0.25f}, Times(kLitBand, warm), Times(kShadowBand, warm)},
      {"sphere added", 2, 2, 1, -1, 1, {0.5f, 0.5f, 0.5f}, Times(kLitBand, sphereAdded), Times(kShadowBand, sphereAdded)},
      {"sphere multiplied", 2, 2, 1, -1, 2, {0.5f, 0.5f, 0.5f}, Times(kLitBand, sphereTimes),
       Times(kShadowBand, sphereTimes)},
  };
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Gfx_ClearDrawTarget(nullptr);
    // The base's release deletes its texture graphs: each case makes its own.
    std::vector<ModelTextureBase> bases(4);
    bases[0].graph = TwoBandGraph(kShadowBand, kLitBand);
    bases[1].graph = TwoBandGraph(kSpecular, kSpecular);
    bases[2].graph = TwoBandGraph(kSphere, kSphere);
    bases[3].graph = UniformGraph(0xFF8080FFu);
    std::vector<ModelTexture> textures(4);
    for (int i = 0; i < 4; ++i) {
      ASSERT_GE(bases[i].graph, 0);
      textures[i].base = &bases[i];
      textures[i].addressU = textures[i].addressV = 3;  // clamp, the same code on both back ends
      textures[i].scaleU = textures[i].scaleV = 1;
      textures[i].filter = 1;
    }
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {k.diffuse[0], k.diffuse[1], k.diffuse[2], 1.0f};
    MakeCube(t, cube, list, diffuse);
    t.base->textureCount = 4;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    t.materialBases[0].type = k.type;
    t.materialBases[0].normalMapCount = flatNormalMap ? 1 : 0;
    t.materialBases[0].firstNormalMap = 3;
    t.materialBases[0].sphereIndex = k.sphereMode != 3 ? 2 : -1;
    ModelMaterial& m = t.materials[0];
    m.power = 100;  // no highlight on the faces looked at
    const float specular[4] = {k.specular, k.specular, k.specular, 1};
    std::memcpy(m.specular, specular, sizeof specular);
    m.diffuseGradation = 0;
    m.diffuseGradationBlend = k.diffuseBlend;
    m.specularGradation = k.specularGradation;
    m.specularGradationBlend = k.specularBlend;
    m.sphereMap = k.sphereMode != 3 ? 2 : -1;
    m.sphereMode = k.sphereMode;
    const float turn[3][4] = {{c, 0, s, 80}, {0, 1, 0, 60}, {-s, 0, c, 0}};
    std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    uint32_t lit = k.lit, shadow = k.shadow;
    if (k.specularGradation >= 0 && k.specularBlend == 1 && k.specular > 0) {
      lit = Plus(lit, kSpecular);
      shadow = Plus(shadow, kSpecular);
    }
    const double d = 15 * s;
    const uint32_t front = PixelAt(80 - d, 60, -d), right = PixelAt(80 + d, 60, -d);
    EXPECT_TRUE(Near(front, lit, 3)) << std::hex << front << " expected " << lit;
    EXPECT_TRUE(Near(right, shadow, 3)) << std::hex << right << " expected " << shadow;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  Gfx_DeleteLight(light);
}

// A graph of 8 x 8 pixels of one colour, 0xAARRGGBB.
inline int UniformGraph(uint32_t argb) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(8, 8, &image) != 0) return -1;
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
    for (int x = 0; x < 8; ++x) row[x] = argb;
  }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

// A white cube of half size 15 of a material type, with one texture of one colour, which is its
// normal map when normalMap is set; the toon types take their default gradations and no sphere.
struct TexturedCube {
  TexturedCube(int type, int normalMap) : bases(1), textures(1), cube(15), t(ModelPlan{{-1}, {{0}}}) {
    bases[0].graph = UniformGraph(0xFF8080FFu);
    EXPECT_GE(bases[0].graph, 0);
    textures[0].base = &bases[0];
    textures[0].addressU = textures[0].addressV = 3;
    textures[0].scaleU = textures[0].scaleV = 1;
    const float white[4] = {1, 1, 1, 1};
    MakeCube(t, cube, list, white);
    t.base->textureCount = 1;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    t.materialBases[0].type = type;
    t.materialBases[0].normalMapCount = normalMap;
    t.materialBases[0].firstNormalMap = 0;
    t.materials[0].diffuseGradation = t.materials[0].specularGradation = -1;
    t.materials[0].sphereMap = -1;
  }
  // Before the model, whose release reads them.
  std::vector<ModelTextureBase> bases;
  std::vector<ModelTexture> textures;
  CubeMesh cube;
  ModelTriangleList list;
  TestModel t;
};

// A cube lit straight on whose material has two diffuse layers: the second, half transparent,
// over the first by each of its blend modes (past 3 as mode 0); on either back end.
inline void CheckSecondLayerCases() {
  SetUpScene();
  constexpr uint32_t kFirst = 0xC08040, kSecond = 0x4080C0, kSecondAlpha = 0x80;
  const float a = kSecondAlpha / 255.0f;
  auto channel = [](uint32_t c, int i) { return static_cast<float>((c >> (16 - 8 * i)) & 0xFF); };
  auto make = [](const float v[3]) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) out = out << 8 | static_cast<uint32_t>(std::clamp(v[i], 0.0f, 255.0f) + 0.5f);
    return out;
  };
  for (int mode : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE(testing::Message() << "layer blend " << mode);
    float v[3];
    for (int i = 0; i < 3; ++i) {
      const float f = channel(kFirst, i), g = channel(kSecond, i);
      v[i] = mode == 1 ? f + g : mode == 2 ? f * g / 255 : mode == 3 ? 2 * f * g / 255 : f + (g - f) * a;
    }
    const uint32_t expected = make(v);
    std::vector<ModelTextureBase> bases(2);
    bases[0].graph = UniformGraph(0xFF000000u | kFirst);
    bases[1].graph = UniformGraph(kSecondAlpha << 24 | kSecond);
    std::vector<ModelTexture> textures(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(bases[i].graph, 0);
      textures[i].base = &bases[i];
      textures[i].addressU = textures[i].addressV = 3;
      textures[i].scaleU = textures[i].scaleV = 1;
      textures[i].filter = 1;
    }
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float white[4] = {1, 1, 1, 1};
    MakeCube(t, cube, list, white);
    // Two texture sets per vertex: the second layer reads set 1.
    std::vector<uint8_t> twoSets(cube.records.size() * 36);
    for (size_t i = 0; i < cube.records.size(); ++i) {
      std::memcpy(&twoSets[i * 36], &cube.vertexBytes[i * 28], 28);
      const float uv[2] = {0.5f, 0.5f};
      std::memcpy(&twoSets[i * 36 + 28], uv, 8);
    }
    t.meshBases[0].uvSetCount = 2;
    t.meshBases[0].vertexStride = 36;
    t.meshBases[0].vertices = twoSets.data();
    t.base->textureCount = 2;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    ModelMaterial& m = t.materials[0];
    m.diffuseLayerCount = 2;
    m.firstLayerTexture = 0;
    m.secondLayerTexture = 1;
    m.secondLayerBlend = mode;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t at = PixelAt(80, 60, -15);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A cube of shared corners, each with the normal along its diagonal, so that the outline shell is
// closed. Triangles are clockwise seen from outside (the device's front faces).
struct RoundCube {
  explicit RoundCube(float h) {
    for (int i = 0; i < 8; ++i) {
      const float p[3] = {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
      ModelRigidVertex v{};
      for (int k = 0; k < 3; ++k) v.position[k] = p[k], v.normal[k] = p[k] / (h * std::sqrt(3.0f));
      positions.push_back(v);
      normals.push_back({{v.normal[0], v.normal[1], v.normal[2]}, {}, {}});
      records.push_back(i);
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
      const int tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
      for (const auto& t : tris) {
        const float* a = positions[t[0]].position;
        const float* b = positions[t[1]].position;
        const float* c = positions[t[2]].position;
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
        const bool outward = cross[0] * centre[0] + cross[1] * centre[1] + cross[2] * centre[2] > 0;
        indices.push_back(static_cast<uint16_t>(t[0]));
        indices.push_back(static_cast<uint16_t>(outward ? t[1] : t[2]));
        indices.push_back(static_cast<uint16_t>(outward ? t[2] : t[1]));
      }
    }
    vertexBytes.assign(8 * 28, 0);
    for (int i = 0; i < 8; ++i) {
      auto* mv = reinterpret_cast<ModelMeshVertex*>(vertexBytes.data() + i * 28);
      mv->normal = i;
      std::memset(mv->diffuse, 255, 4);
    }
  }
  std::vector<ModelRigidVertex> positions;
  std::vector<ModelNormalRecord> normals;
  std::vector<int> records;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> vertexBytes;
};

// The round cube as a toon material of the four-step ramp with a blue outline 12 wide, at (80, 60).
inline void MakeToonCube(TestModel& t, RoundCube& cube, ModelTriangleList& list, const float diffuse[4]) {
  ModelMeshBase& mb = t.meshBases[0];
  mb.material = &t.materialBases[0];
  mb.material->type = 1;
  mb.material->sphereIndex = -1;
  mb.vertexStride = 28;
  mb.vertices = cube.vertexBytes.data();
  mb.normals = cube.normals.data();
  mb.triangleListCount = 1;
  mb.triangleLists = &list;
  list.meshBase = &mb;
  list.kind = kModelRigid;
  list.vertexCount = 8;
  list.vertexRecords = cube.records.data();
  list.vertices = cube.positions.data();
  list.indexCount = list.outlineIndexCount = static_cast<uint16_t>(cube.indices.size());
  list.indices = list.outlineIndices = cube.indices.data();
  t.base->triangleListCount = 1;
  t.base->triangleLists = &list;
  ModelMaterial& m = t.materials[0];
  std::memcpy(m.diffuse, diffuse, sizeof(float) * 4);
  m.blendMode = 0;
  m.power = 100;  // no highlight on the faces looked at
  m.sphereMap = -1;
  m.diffuseGradation = -1;  // the four-step ramp
  m.diffuseGradationBlend = 2;
  m.specularGradation = -1;
  m.specularGradationBlend = 1;
  m.outlineWidth = 12;
  const float blue[4] = {0, 0, 1, 1};
  std::memcpy(m.outlineColor, blue, sizeof blue);
  t.model->zEnable = t.model->zWriteEnable = 1;
  t.model->zFunc = 4;  // less or equal
  t.frames[0].localToWorld[0][3] = 80;
  t.frames[0].localToWorld[1][3] = 60;
}

// A pack-drawn base draws the model's stored copies, as many to a draw call as the list's buffers
// hold, each where its own matrices put it: a rigid cube by one matrix per copy (at the rigid
// offset plus the frame's index), a four-bone quad by the matrices its bone list names. drawCalls
// reads the back end's draw-call counter; drawnBy checks how a case with copies was drawn. Without
// buffers only the rigid cases run, drawn from system memory one copy a draw.
inline void CheckPackDrawCases(const std::function<int()>& drawCalls, const std::function<void()>& drawnBy,
                               bool buffers = true) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.4f, 0.8f, 0.6f, 1.0f};
  struct Case {
    uint16_t kind;
    int copies, maxPerDraw;
    int draws;
    int bones = 2;  // of the skinned list; past 27 a back end's bone constants hold one copy a draw
  };
  const Case cases[] = {{kModelRigid, 3, 2, 2},
                        {kModelRigid, 0, 2, 0},
                        {kModelSkin4, 3, 3, 1},
                        {kModelSkin4, 3, 1, 3},
                        {kModelSkin4, 3, 3, 3, 30}};
  const double xs[3] = {45, 80, 115};
  for (const Case& c : cases) {
    if (!buffers && c.kind != kModelRigid) continue;
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " copies " << c.copies << " per draw " << c.maxPerDraw
                                    << " bones " << c.bones);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(8);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.base->packDraw = 1;
    list.maxPackCopies = c.maxPerDraw;
    // Per copy three matrices: the rigid list takes the one at offset 1 plus frame 0; the skinned
    // list's bones name matrices 2 (left edge) and 0 (right edge).
    t.base->packMatrixCount = 3;
    t.base->rigidMatrixOffset = 1;
    std::vector<std::array<std::array<float, 4>, 3>> matrices(9);
    for (int copy = 0; copy < 3; ++copy)
      for (int m = 0; m < 3; ++m) {
        const float x = static_cast<float>(xs[copy]) + (m == 2 ? -6.0f : m == 0 ? 6.0f : 0.0f);
        // Nearer for every case: the depth of the last case's draw stays.
        const float z = -10.0f * static_cast<float>(&c - cases);
        matrices[copy * 3 + m] = {{{1, 0, 0, x}, {0, 1, 0, 60}, {0, 0, 1, z}}};
      }
    t.model->packCopyCount = c.copies;
    t.model->packMatrices = reinterpret_cast<const float(*)[3][4]>(matrices.data());
    std::vector<ModelSkin4Vertex> skin(4);
    static const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    if (c.kind == kModelSkin4) {
      const float corners[4][2] = {{-4, -8}, {4, -8}, {4, 8}, {-4, 8}};
      for (int i = 0; i < 4; ++i) {
        const float p[3] = {corners[i][0], corners[i][1], 0}, n[3] = {0, 0, -1};
        std::memcpy(skin[i].position, p, 12);
        std::memcpy(skin[i].normal, n, 12);
        skin[i].bones[0] = i == 1 || i == 2 ? 1 : 0;
        skin[i].weights[0] = 1.0f;
      }
      list.kind = kModelSkin4;
      list.vertexCount = 4;
      list.indexCount = 6;
      list.indices = quadIndices;
      list.vertices = skin.data();
      list.boneCount = c.bones;
      list.bones[0] = 2;
      list.bones[1] = 0;
      for (int b = 2; b < c.bones; ++b) list.bones[b] = 1;  // named by no vertex
    }
    if (buffers) ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    const int before = drawCalls();
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(drawCalls() - before, buffers ? c.draws : c.copies);
    if (c.copies) drawnBy();
    // The rigid cube is 16 wide about its copy's x; the quad spans x - 10 to x + 10.
    for (int copy = 0; copy < 3; ++copy) {
      const double z = -10.0 * static_cast<double>(&c - cases) + (c.kind == kModelRigid ? -8 : 0);
      const uint32_t at = PixelAt(xs[copy] + (c.kind == kModelRigid ? 0 : 8), 60, z);
      if (copy < c.copies) {
        EXPECT_TRUE(Near(at, Lit(diffuse, ld), 3)) << copy << ": " << std::hex << at;
      } else {
        EXPECT_EQ(at, 0u) << copy;
      }
    }
    EXPECT_EQ(PixelAt(62, 60, 0), 0u) << "nothing between the copies";
    if (buffers) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// The whole screen as 0xRRGGBB, row by row, in one read lock.
inline std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> out(static_cast<size_t>(kW) * kH, 0xDEADBEEF);
  const PixelRect whole{0, 0, kW, kH};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&whole, &image, -1, 0, 0, 1, 0) != 0) return out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t v = 0;
      const int bytes = image.colorFormat.bytesPerPixel;
      std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * bytes, bytes);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      out[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  Gfx_UnlockScreenForRead();
  return out;
}

// A cube drawn with the draw area narrowed to a rectangle that cuts through it shows, inside the
// rectangle, the pixels it shows with the whole screen as the area, and nothing outside: the
// projection made for the whole screen is cut by the area, not squeezed into it. `buffered` lists
// the draw paths to take (with the base's buffers set up, or drawn from the lists as they are).
inline void CheckDrawAreaCases(std::initializer_list<bool> buffered) {
  SetUpScene();
  const PixelRect areas[] = {{80, 0, kW, kH}, {0, 0, 70, 50}, {60, 40, 100, 75}, {0, 59, kW, 61}};
  for (const bool withBuffers : buffered) {
    for (const PixelRect& a : areas) {
      SCOPED_TRACE(testing::Message() << (withBuffers ? "buffered " : "from the lists ") << "area " << a.left << ","
                                      << a.top << "," << a.right << "," << a.bottom);
      std::vector<uint32_t> pictures[2];
      for (int narrowed = 0; narrowed < 2; ++narrowed) {
        CubeMesh cube(40);
        ModelTriangleList list;
        TestModel t(ModelPlan{{-1}, {{0}}});
        const float diffuse[4] = {0.9f, 0.6f, 0.3f, 1.0f};
        MakeCube(t, cube, list, diffuse);
        // Turned a little, so that the picture differs from row to row and column to column.
        const float c = std::cos(0.4f), s = std::sin(0.4f);
        const float turn[3][4] = {{c, 0, s, 80}, {s * s, c, -s * c, 60}, {-s * c, s, c * c, 0}};
        std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
        Gfx_ClearDrawTarget(nullptr);
        if (narrowed) Gfx_SetDrawArea(a.left, a.top, a.right, a.bottom);
        if (withBuffers) {
          ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
        }
        ASSERT_EQ(DrawModelNow(t.model), 0);
        Gfx_SetDrawArea(0, 0, kW, kH);
        pictures[narrowed] = ReadScreen();
        if (withBuffers) {
          EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
        }
      }
      // The narrowed viewport's arithmetic may tip a pixel on an edge to the other side: a pixel
      // that differs counts only where the whole-area picture keeps its colour one pixel around.
      const std::vector<uint32_t>& whole = pictures[0];
      auto onEdge = [&](int x, int y) {
        const uint32_t here = whole[static_cast<size_t>(y) * kW + x];
        constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& step : kSteps) {
          const int nx = x + step[0], ny = y + step[1];
          if (nx >= 0 && nx < kW && ny >= 0 && ny < kH && !Near(whole[static_cast<size_t>(ny) * kW + nx], here, 2))
            return true;
        }
        return false;
      };
      int litInside = 0, litOutside = 0, differing = 0, drawnOutside = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const size_t i = static_cast<size_t>(y) * kW + x;
          const bool inside = x >= a.left && x < a.right && y >= a.top && y < a.bottom;
          (inside ? litInside : litOutside) += whole[i] != 0;
          if (inside && !Near(whole[i], pictures[1][i], 2) && !onEdge(x, y)) ++differing;
          if (!inside && pictures[1][i] != 0) ++drawnOutside;
        }
      ASSERT_GT(litInside, 0) << "the area cuts through the cube";
      ASSERT_GT(litOutside, 0) << "the area cuts through the cube";
      EXPECT_EQ(differing, 0) << "of " << litInside << " lit pixels inside the area";
      EXPECT_EQ(drawnOutside, 0);
    }
  }
}

// What a back end holds as the projection (row-major, row vectors) and as the viewport (x, y,
// width, height).
using SentProjection = std::function<std::array<float, 16>()>;
using SentViewport = std::function<std::array<float, 4>()>;

// The projection a back end holds is the one handed down times the draw-area matrix, after a
// draw-area change and after a projection change alike; an empty area is refused and changes
// neither projection nor viewport.
inline void CheckDrawAreaProjection(const SentProjection& sent, const SentViewport& viewport) {
  SetUpScene();
  GraphicsDrawSettings& d = GraphicsState.draw;
  auto expected = [](const double* p, const PixelRect& area) {
    float m[16];
    Gfx_MakeDrawAreaMatrix(area, kW, kH, m);
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out[r * 4 + c] += static_cast<float>(p[r * 4 + k]) * m[k * 4 + c];
    return out;
  };
  auto expectSent = [&](const std::array<float, 16>& want) {
    const std::array<float, 16> got = sent();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f * (1.0f + std::fabs(want[i]))) << "element " << i;
  };
  // Every element distinct, so that a product in the wrong order or a transposed upload shows.
  double first[16], second[16];
  for (int i = 0; i < 16; ++i) first[i] = 0.25 * (i + 1), second[i] = 3.0 - 0.5 * i;
  ASSERT_EQ(Gfx_SetProjectionMatrix(first), 0);
  const PixelRect areas[] = {{0, 0, kW, kH}, {80, 0, kW, kH}, {10, 20, 50, 110}};
  for (const PixelRect& a : areas) {
    SCOPED_TRACE(testing::Message() << "area " << a.left << "," << a.top << "," << a.right << "," << a.bottom);
    d.drawAreaRefreshed = 0;
    ASSERT_EQ(Gfx_SetDrawArea(a.left, a.top, a.right, a.bottom), 0);
    EXPECT_EQ(d.drawAreaRefreshed, 1);
    expectSent(expected(first, a));
    const std::array<float, 4> v = viewport();
    EXPECT_EQ(v, (std::array<float, 4>{static_cast<float>(a.left), static_cast<float>(a.top),
                                       static_cast<float>(a.right - a.left), static_cast<float>(a.bottom - a.top)}));
  }
  // The last area stays: a new projection goes through its matrix.
  ASSERT_EQ(Gfx_SetProjectionMatrix(second), 0);
  expectSent(expected(second, areas[2]));
  const std::array<float, 16> before = sent();
  const std::array<float, 4> viewportBefore = viewport();
  d.drawArea = {30, 30, 30, 60};
  d.drawAreaRefreshed = 0;
  EXPECT_EQ(GfxBackend_SetDrawArea(), -1);
  EXPECT_EQ(sent(), before);
  EXPECT_EQ(viewport(), viewportBefore);
  EXPECT_EQ(d.drawAreaRefreshed, 0);
  ASSERT_EQ(Gfx_SetDrawArea(0, 0, kW, kH), 0);
  expectSent(expected(second, areas[0]));
}

}  // namespace modelcube
