// Per-vertex lighting on the processor for toon materials drawn by the fixed-function pipeline:
// the vertex colours and the gradation and sphere coordinates that the toon texture stages read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"
#include "VdModelMath.h"

namespace VaDed {

namespace {

// Lights a list's system-memory vertices in place, from the lights, material and ambient colour
// held in the state cache. The enabled lights are gathered once, then each vertex sums their
// contributions and receives two colours and its toon coordinates. Positions and normals must
// already stand at bytes 0 and 12; they are read and never written back, so the same vertices can
// be lit again under another transform. Diffuse terms are worked out in world space, specular
// terms in view space.
struct Vec {
  float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float DotVec(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Normalise(Vec a) {
  const float l = std::sqrt(DotVec(a, a));
  // A zero vector comes back unchanged, which avoids a division by zero.
  return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}
// Row-vector 4 x 4: (x, y, z, w) x m.
Vec ApplyMatrix(const float* m, Vec v, float w) {
  // A w of 1 adds the translation in m[12] to m[14], as positions need; a w of 0 leaves it out for
  // directions and normals.
  return {v.x * m[0] + v.y * m[4] + v.z * m[8] + w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + w * m[13],
          v.x * m[2] + v.y * m[6] + v.z * m[10] + w * m[14]};
}

uint8_t ByteOf(float v) {
  const float s = v * 255.0f;
  // Clamps before the cast and truncates: 0.5 gives 127.5 and so 127.
  return static_cast<uint8_t>(s <= 0 ? 0 : s >= 255 ? 255 : static_cast<int>(s));
}

// The parts of a light that are the same for every vertex, computed once per call. The pointer
// refers into the state cache, and the cosines are of half the cone angles.
struct LightTerms {
  const D3DLIGHT9* light;
  float cosOuter, cosInner;
  float ambient[3];  // the light's ambient times the material's
};

void PutSet(uint8_t* vertex, int stride, int set, float u, float v) {
  // Position, normal and two colours fill the first 32 bytes, and each set takes 16. With a stride
  // of 64, set 1 ends at byte 56 and is written, while set 2 would end at 72 and is dropped.
  const int at = 32 + 16 * set;
  if (at + 8 > stride) return;  // a list without texture sets has room for set 1 only
  std::memcpy(vertex + at, &u, 4);
  std::memcpy(vertex + at + 4, &v, 4);
}

}  // namespace

// The mesh's material must be in the state cache before this call. With a transform the normal is
// always brought to unit length, so the renormalise flag matters for vertices that are already in
// world space.
void MV1_D3D9_LightVerticesSoftware(ModelTriangleList* list, int renormalise, const float* transform) {
  const D3D9StateCacheRecord& c = Graphics_D3D9_StateCache;
  const D3DMATERIAL9& mat = c.material;
  const ModelMeshBase* mb = list->meshBase;
  const int type = mb->material->type;
  // Blue comes first, matching the byte order of the vertex colours these arrays stand in for.
  const uint8_t materialDiffuse[4] = {ByteOf(mat.Diffuse.b), ByteOf(mat.Diffuse.g), ByteOf(mat.Diffuse.r),
                                      ByteOf(mat.Diffuse.a)};
  const uint8_t materialSpecular[4] = {ByteOf(mat.Specular.b), ByteOf(mat.Specular.g), ByteOf(mat.Specular.r),
                                       ByteOf(mat.Specular.a)};
  LightTerms lights[256];
  int count = 0;
  for (int i = 0; i <= c.highestLight && i < 256; ++i) {
    if (c.lightEnable[i] != 1) continue;
    const D3DLIGHT9& l = c.lights[i];
    // Enabled lights are packed together, so an index into this array is not the device's light
    // number.
    lights[count++] = {&l, std::cos(l.Phi * 0.5f), std::cos(l.Theta * 0.5f),
                       {l.Ambient.r * mat.Ambient.r, l.Ambient.g * mat.Ambient.g, l.Ambient.b * mat.Ambient.b}};
  }
  // The global ambient term as the device's lighting has it: the global ambient colour times the
  // material's ambient, plus the material's emissive colour.
  const float globalAmbient[3] = {c.ambient[0] * mat.Ambient.r + mat.Emissive.r,
                                  c.ambient[1] * mat.Ambient.g + mat.Emissive.g,
                                  c.ambient[2] * mat.Ambient.b + mat.Emissive.b};
  const bool wholePower = std::floor(mat.Power) == mat.Power;
  const bool sphere = type == 2 && mb->material->sphereIndex >= 0;
  const float* view = GraphicsState.draw.viewMatrixF;
  const int stride = list->softwareStride;
  auto* vertex = static_cast<uint8_t*>(list->d3d9TransformedVertices);
  for (int i = 0; i < list->vertexCount; ++i, vertex += stride) {
    Vec p, n;
    std::memcpy(&p, vertex, 12);
    std::memcpy(&n, vertex + 12, 12);
    if (transform) {
      p = ApplyMatrix(transform, p, 1);
      n = Normalise(ApplyMatrix(transform, n, 0));
    }
    if (renormalise) n = Normalise(n);
    // The normal is taken into view space as it is: a view that scales scales it too.
    const Vec pv = ApplyMatrix(view, p, 1), nv = ApplyMatrix(view, n, 0);
    const Vec toEye = Normalise(Vec{-pv.x, -pv.y, -pv.z});
    float colour[3] = {}, diffuseOnly[3] = {}, ambientSum[3] = {}, specularSum[3] = {};
    float gradation = 0;
    for (int k = 0; k < count; ++k) {
      const D3DLIGHT9& l = *lights[k].light;
      float intensity, att = 1, spot = 1;
      Vec toVertex;  // from the light towards the vertex
      if (l.Type == D3DLIGHT_DIRECTIONAL) {
        toVertex = Normalise(Vec{l.Direction.x, l.Direction.y, l.Direction.z});
        intensity = std::max(0.0f, -DotVec(toVertex, n));
      } else {
        const Vec v = Vec{l.Position.x, l.Position.y, l.Position.z} - p;
        const float d = std::sqrt(DotVec(v, v));
        // A light exactly at the vertex gives a zero direction, hence no diffuse intensity instead
        // of a division by zero.
        const Vec towardLight = d > 0 ? Vec{v.x / d, v.y / d, v.z / d} : Vec{0, 0, 0};
        toVertex = {-towardLight.x, -towardLight.y, -towardLight.z};
        // With attenuation factors 1, 0 and 0.25, a distance of 2 gives 1 / (1 + 0 + 1) = 0.5.
        att = 1.0f / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d);
        intensity = std::max(0.0f, DotVec(towardLight, n));
        if (l.Type == D3DLIGHT_SPOT) {
          // The cosine of the angle between the spot's axis and the ray from the light to the
          // vertex; a larger value lies nearer the axis.
          const float rho = -DotVec(towardLight, Normalise(Vec{l.Direction.x, l.Direction.y, l.Direction.z}));
          const float outer = lights[k].cosOuter, inner = lights[k].cosInner;
          float between = inner - outer;
          if (std::fabs(between) < 1e-7f) between = 1e-7f;
          // Falls off linearly in the cosine: outer 0.5, inner 0.9 and rho 0.7 give 0.5. The
          // minimum width set above keeps equal cones from dividing by zero.
          spot = outer > rho ? 0.0f : rho > inner ? 1.0f : (rho - outer) / between;
        }
      }
      const float scale = att * spot;
      const float ld[3] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b};
      for (int ch = 0; ch < 3; ++ch) {
        if (type == 2) {
          // Type 2 sums the light colours without intensity or attenuation; the shading is carried
          // by the gradation coordinate instead.
          colour[ch] += ld[ch];
          ambientSum[ch] += lights[k].ambient[ch];
        } else {
          diffuseOnly[ch] += ld[ch] * intensity * scale;
          colour[ch] += (ld[ch] * intensity + lights[k].ambient[ch]) * scale;
        }
      }
      if (type == 2) gradation += intensity * scale;
      const Vec ldv = Normalise(ApplyMatrix(view, toVertex, 0));
      // ldv points away from the light, so subtracting it adds the direction towards the light and
      // yields the half vector.
      const Vec h = Normalise(toEye - ldv);
      const float facing = DotVec(nv, h);
      // A negative base to a fractional power has no value: it lights nothing. To a whole power it
      // has one (positive for an even power).
      const float s = facing > 0 || wholePower ? std::max(0.0f, std::pow(facing, mat.Power)) : 0.0f;
      const float ls[3] = {l.Specular.r, l.Specular.g, l.Specular.b};
      const float specularScale = l.Type == D3DLIGHT_DIRECTIONAL ? 1.0f : scale;
      for (int ch = 0; ch < 3; ++ch) specularSum[ch] += ls[ch] * s * specularScale;
    }
    const ModelMeshVertex* mv = ModelList_MeshVertex(*list, i);
    const uint8_t* vd = mb->useVertexDiffuse ? mv->diffuse : materialDiffuse;
    const uint8_t* vs = mb->useVertexSpecular ? mv->specular : materialSpecular;
    uint8_t outDiffuse[4], outSpecular[4];
    // Alpha is taken over unlit from the vertex or the material.
    outDiffuse[3] = vd[3];
    outSpecular[3] = vs[3];
    if (type == 2) {
      for (int ch = 0; ch < 3; ++ch) {
        const int at = 2 - ch;  // bytes are blue, green, red
        // The vertex byte is already on the 0 to 255 scale, so the ambient terms are brought to
        // it: byte 200, colour 0.5 and ambient 0.1 give 100 + 25.5, stored as 125.
        const float d = vd[at] * colour[ch] + (globalAmbient[ch] + ambientSum[ch]) * 255.0f;
        outDiffuse[at] = static_cast<uint8_t>(std::clamp(d, 0.0f, 254.9999f));
        // The byte saturates: a specular sum above 1 would carry past 255.
        const float sp = vs[at] * std::clamp(specularSum[ch], 0.0f, 254.9999f);
        outSpecular[at] = static_cast<uint8_t>(std::min(sp, 255.0f));
      }
      PutSet(vertex, stride, 1, gradation, gradation);
      // Maps the view-space normal from -1..1 to 0..1 with v reversed: a normal pointing straight
      // up gives (0.5, 0).
      if (sphere) PutSet(vertex, stride, 2, 0.5f + 0.5f * nv.x, 0.5f - 0.5f * nv.y);
    } else {
      float bright[3], specBright[3];
      RGBToMaxBrightnessF(diffuseOnly[0], diffuseOnly[1], diffuseOnly[2], &bright[0], &bright[1], &bright[2]);
      RGBToMaxBrightnessF(specularSum[0], specularSum[1], specularSum[2], &specBright[0], &specBright[1],
                          &specBright[2]);
      for (int ch = 0; ch < 3; ++ch) {
        const int at = 2 - ch;
        outDiffuse[at] = static_cast<uint8_t>(vd[at] * bright[ch]);
        outSpecular[at] = static_cast<uint8_t>(vs[at] * specBright[ch]);
      }
      // The strongest channel alone becomes the coordinate: sums of 0.2, 0.7 and 0.4 give 0.7.
      // Both u1 and u2 may exceed 1, as nothing clamps them here.
      const float u1 = std::max({globalAmbient[0] + colour[0], globalAmbient[1] + colour[1], globalAmbient[2] + colour[2]});
      const float u2 = std::max({specularSum[0], specularSum[1], specularSum[2]});
      PutSet(vertex, stride, 1, u1, u1);
      PutSet(vertex, stride, 2, u2, u2);
    }
    std::memcpy(vertex + 24, outDiffuse, 4);
    std::memcpy(vertex + 28, outSpecular, 4);
  }
}

}  // namespace VaDed
