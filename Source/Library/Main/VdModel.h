// The model module (source module "DiRaraz"): the ModelBase (type 13) and Model (type 14) handle
// types with their records, module start and end, the delete-alls, the graphics-device hooks, the
// default model textures, the deferred model draw with the inherited draw state, and the release of
// a model's physics world.
//
// Nothing in the player makes a model: there is no model reader. The records below carry the
// fields that the model code works on; a reader would fill them.
#pragma once
#include <cstdint>

#include "VdHandle.h"

class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
class btOverlapFilterCallback;
class btCollisionShape;

namespace VaDed {

// The tag of the module's tracked blocks.
inline constexpr const char* kModelSource = "DiRaraz";
// The tags of the two back ends' blocks.
inline constexpr const char* kModelD3D9Source = "DiRarazD3D9";
inline constexpr const char* kModelD3D11Source = "DiRarazD3D11";

// ---- change bits ----------------------------------------------------------------------------------

struct ChangeBitMask {
  const uint32_t* words;  // null when the mask is the single word below
  int wordCount;
  uint32_t ownMask;
};

struct ChangeBitList {
  const ChangeBitMask* mask;
  uint32_t* target;  // first word of the model's change-bit array that the mask applies to
};

void BitList_Set(const ChangeBitList* list);
void BitList_Clear(const ChangeBitList* list);
inline bool BitList_IsSet(const ChangeBitList& list) {
  return list.target && (*list.target & list.mask->ownMask) != 0;
}

// ---- records ------------------------------------------------------------------------------------

// Visibility, four RGBA colour scales (diffuse, ambient, specular, emissive) and opacity.
struct ModelDrawState {
  int visible;
  int colorScaleSet;
  float colorScale[16];
  float opacity;
};

struct ModelDerivedBuffer {
  void* data;
  uint8_t valid;
};

// Blocks that link to the next one; a chain record owns such a chain.
struct ModelBlockLink {
  ModelBlockLink* next;
};
struct ModelChainRecord {
  ModelBlockLink* first;
};

struct ModelOwnedData {
  void* data;
  int owned;
};

struct ModelMaterialBase {
  int type;  // 0 normal, 1 toon with gradations, 2 toon with sphere map, 3-8 special
  int normalMapCount;
  int firstNormalMap;
  int sphereIndex;  // -1: none
  float outlineWidth;
};

// One vertex of a mesh: what its triangle lists name by index. Followed in the mesh's vertex
// array by one (u, v) pair per texture-coordinate set; `ModelMeshBase::vertexStride` apart.
struct ModelMeshVertex {
  int position;
  int normal;  // index into the mesh's normal records
  uint8_t diffuse[4];  // blue, green, red, alpha
  uint8_t specular[4];
  int unused;
  float uv[1][2];
};

struct ModelNormalRecord {
  float normal[3];
  float tangent[3];
  float binormal[3];
};

struct ModelTriangleList;

struct ModelMeshBase {
  int useVertexDiffuse;
  int vertexAlpha;  // the vertex diffuse colours are not all opaque
  uint8_t lateDraw;
  ModelOwnedData data;
  ModelMaterialBase* material;
  int useVertexSpecular;
  uint8_t cullMode;  // 0 none, 1 counter-clockwise faces culled, 2 clockwise faces culled
  int uvSetCount;
  int vertexStride;
  const uint8_t* vertices;  // ModelMeshVertex records
  const ModelNormalRecord* normals;
  int triangleListCount;
  ModelTriangleList* triangleLists;
  int hasShapes;
  // Shaped vertices are numbered by the mesh vertex records' position index; per shaped vertex
  // its base position and normal (6 floats).
  int shapedVertexCount;
  const float* shapeBase;
};

struct ModelFrameBase {
  int meshCount;
  float box[6];  // minimum x, y, z, maximum x, y, z in the frame's local space
  int noBoxTest;
  int updateOnSlotDetach;
  ModelOwnedData data;
  int hasShapes;
};

struct ModelTextureBase {
  int ownsImages;
  void* images[2];
  int graph;
  int alpha;  // the loaded graph has alpha
  int replaced;
  int replacement;  // graph handle
  int replacementAlpha;
  int fileMissing;
  void* optionalPairs[2][2];
  void* furtherBlocks[2];
};

// What one shape adds to one mesh at full rate, per moved vertex (a shaped vertex index of the mesh).
struct ModelShapeVertex {
  int vertex;
  float position[3];
  float normal[3];
};
struct ModelShapeMesh {
  int mesh;  // index into the model's meshes
  int vertexCount;
  const ModelShapeVertex* vertices;
};
struct ModelShapeBase {
  ModelOwnedData data;
  int meshCount;
  const ModelShapeMesh* meshes;
};
// A shape applied to a frame: kind 0 takes its rate plus what attached animations add, kind 1 its
// rate alone.
struct ModelShapeState {
  int shape;
  int kind;
  float rate;
};

// Base vertex data of a triangle list (16-byte aligned), one record per vertex by kind. Bone
// numbers index the list's bone list; the last weight of a four- or eight-bone vertex is what the
// others leave of 1.
struct ModelRigidVertex {
  float position[3];
  float unused;
  float normal[3];
  float unused2;
};
struct ModelSkin4Vertex {
  uint8_t bones[4];
  float weights[3];
  float position[3];
  float unused;
  float normal[3];
  float unused2;
};
struct ModelSkin8Vertex {
  uint8_t bones[8];
  float weights[7];
  float unused[3];
  float position[3];
  float unused2;
};
// A free-weight vertex: position, normal, then (bone, weight) pairs ended by bone -1; the list's
// position stride apart.
struct ModelFreeWeightVertex {
  float position[3];
  float unused;
  float normal[3];
  float unused2;
  struct {
    int bone;
    float weight;
  } pairs[1];
};

enum ModelVertexKind : uint16_t { kModelRigid, kModelSkin4, kModelSkin8, kModelFreeWeights };

inline constexpr int kModelMaxListBones = 54;

struct ModelBufferRecord;

struct ModelTriangleList {
  void* ownedBlocks[2];
  // Software work arrays of the back ends.
  void* d3d9TransformedVertices;
  void* d3d9OutlineVertices;
  void* d3d11SkinnedVertices;
  ModelBufferRecord* bufferRecord;
  int startVertex;
  int startIndex;
  int outlineStartIndex;
  ModelMeshBase* meshBase;
  uint16_t kind;
  uint16_t positionStride;  // bytes per free-weight vertex
  uint16_t softwareStride;
  int vertexCount;
  const int* vertexRecords;  // per vertex its mesh vertex record
  const void* vertices;  // base vertex data
  uint16_t indexCount, outlineIndexCount;
  const uint16_t* indices;
  const uint16_t* outlineIndices;
  int maxPackCopies;
  int maxWeights;  // free-weight lists
  int boneCount;
  int bones[kModelMaxListBones];  // frame-matrix indices
  uint8_t skinnedThisDraw;
};

struct ModelBaseExtraRecord {
  void* blocks[2];
};

struct ModelEntry;

struct ModelBaseEntry {
  HandleEntryHeader header;
  int useCount;  // the base's own handle plus one per model made from it
  int modelCount;
  ModelEntry* firstModel;
  ModelEntry* lastModel;
  int frameCount, meshCount, textureCount, shapeCount, rigidBodyCount, jointCount;
  int materialCount, triangleListCount, extraRecordCount;
  int materialOrder;  // meshes are drawn in material order, without the transparency split
  int noBoxTest;
  ModelFrameBase* frames;
  ModelMeshBase* meshes;
  ModelMaterialBase* materials;
  ModelTextureBase* textures;
  int ownsTextureTable;
  ModelShapeBase* shapes;
  ModelTriangleList* triangleLists;
  ModelBaseExtraRecord* extraRecords;
  ModelBlockLink* extraBlocks;
  void* mainData;
  void* vertexBlock;
  int vertexBlockSize, vertexCount;
  int buffersSetUp;
  int useVertexBuffer;
  // Shared vertex and index buffers, one chain per slot (vertex kind, tangent flag, UV slot).
  ModelBufferRecord* slotFirst[54];  // slot = (kind x 2 + tangent) x 9 + UV slot
  ModelBufferRecord* slotLast[54];
  int slotRecords[54];
  int recordTotal;
  int packDraw;  // meshes are drawn as stored copies in one call
  int packMatrixCount;  // matrices per copy
  int rigidMatrixOffset;
};

struct ModelFrame;

struct ModelMaterial {
  ModelMaterialBase* base;
  float diffuse[4];
  int blendMode, blendParam;
  int diffuseLayerCount;
  int firstLayerTexture;  // index into the model's textures
  // Laid out with `diffuse` as the device's material: ambient, specular, emissive, power.
  float ambient[4], specular[4], emissive[4];
  float power;
  float ambientLight[4];  // becomes the global ambient colour while the mesh draws
  int secondLayerTexture, secondLayerBlend;
  int specularMapCount, firstSpecularMap;
  int diffuseGradation, specularGradation;  // negative: the default ramp of that number
  int sphereMap;  // -1: none
  int diffuseGradationBlend;  // 0 by texture alpha, 2 multiply
  int specularGradationBlend;  // 0 by current alpha, 1 add
  int sphereMode;  // 1 add, 2 multiply, 3 off
  float outlineWidth, outlineDotWidth;
  float outlineColor[4];
  int alphaTestEnable, alphaTestFunc, alphaTestRef;
  int addColor[3];
};

struct ModelMesh {
  ModelFrame* frame;
  ModelMeshBase* base;
  ModelMaterial* material;
  ChangeBitList bits;
  ModelDrawState own, effective;
  uint8_t semiTransparentKnown, semiTransparent;
  int blendMode, blendParam;  // -1: the material's
  ModelDerivedBuffer derived[2];
  ModelChainRecord* chain;
  float* shapeWork;  // per shaped vertex position and normal
};

struct ModelFrame {
  ModelEntry* model;
  ModelFrameBase* base;
  ModelFrame* parent;
  ModelFrame* firstChild;
  ModelFrame* nextSibling;
  ChangeBitList matrixBits, drawBits;
  uint8_t updateNeeded;
  ModelDrawState own, effective;
  uint8_t refreshed;
  float localToWorld[3][4];
  ModelMesh* meshes;  // a run of the model's mesh array
  int textureTransformSet;
  float textureTransform[16];
  float worldF[16];  // localToWorld as a row-vector 4 x 4 for the fixed-function pipeline
  uint8_t worldFValid;
  const float* const* boneMatrices;  // per frame-matrix index its 3 x 4 matrix
  // The same two in double precision, which the draw takes while the front end's matrices are
  // doubles.
  double localToWorldD[3][4];
  const double* const* boneMatricesD;
  uint8_t shapeRefresh;
  int shapeStateCount;
  const ModelShapeState* shapeStates;
  ModelDerivedBuffer derived[4];
  ModelChainRecord* chain;
};

struct ModelTexture {
  ModelTextureBase* base;
  int instanceGraphSet;
  int instanceGraph;
  int instanceAlpha;
  void* instanceImages[6];
  int overrideSet;
  int overrideGraph;  // not owned by the model
  int overrideAlpha;
  int instanceNotForSphere;  // the instance graph does not stand in for a sphere map
  int addressU, addressV;  // device address codes
  float scaleU, scaleV;
  int filter;  // 0 point, 1 linear, 2 anisotropic
};

struct ModelSlotTarget {
  ModelFrame* frame;  // null when the target names no frame
};
struct ModelSlotInstance {
  int targetCount;
  ModelSlotTarget* targets;  // owned by the instance
  // The attached animation's rate of each shape of the base, by shape index (the animation's own
  // data, not the instance's); a shape at or past the count has none.
  int shapeRateCount;
  const float* shapeRates;
};
struct ModelAttachSlot {
  uint8_t inUse;
  ModelSlotInstance* instance;
  uint8_t excludeShapes;  // the attached animation moves no shapes
  float blendRate;
};
struct ModelFrameSlotRecord {
  uint8_t flag;
  int value;
};

struct ModelRigidBody {
  int shared;
  btCollisionShape* object;
  void* links[2];
};
struct ModelJoint {
  int flag;
  int after;
};

// Four set-up objects, the dynamics world and one further object.
struct ModelPhysicsWorld {
  btCollisionConfiguration* configuration;
  btDispatcher* dispatcher;
  btBroadphaseInterface* broadphase;
  btConstraintSolver* solver;
  btDynamicsWorld* world;
  btOverlapFilterCallback* filter;
};

// The model's own buffers of one base triangle list.
struct ModelListBuffers {
  void* vertexBuffer;
  void* positions;
  void* shapedCopy;  // the list's base vertex data with the model's shaped positions
};

struct ModelEntry {
  HandleEntryHeader header;
  ModelBaseEntry* base;  // null for an entry that was never set up
  int baseHandle;
  ModelEntry* previous;
  ModelEntry* next;
  uint32_t* changeBits;
  int changeBitsSize;
  ModelDrawState own;
  ModelFrame* frames;
  ModelMesh* meshes;
  ModelMaterial* materials;
  ModelTexture* textures;
  int ownsTextureTable;
  ModelAttachSlot* slots;
  int slotCount;
  ModelFrameSlotRecord* frameSlots;  // frame count x slot count
  int slotsInUse;
  uint8_t matricesCurrent, slotLayoutChanged, slotBlendCurrent;
  ModelDerivedBuffer derived[4];
  ModelChainRecord* chain;
  ModelRigidBody* rigidBodies;
  ModelJoint* joints;
  ModelPhysicsWorld physics;
  ModelListBuffers* listBuffers;  // one per base triangle list
  int drawPending;
  // Draw settings read by the back ends' begin draw.
  int zEnable, zWriteEnable, zFunc, depthBias;
  uint8_t wireframe;
  int maxAnisotropy;
  uint8_t mulAlpha;
  void* mainData;
  int premultiplied;
  int frameMatrixCount;  // entries of each frame's bone-matrix table
  uint8_t shapeChanged, shapesOff;
  uint8_t skipNormalPass;
  uint8_t skipOutline[2];  // consulted while the use-user-shader flag is 0, and while it is 1
  // The copies of a pack-drawn base: per copy the base's per-copy number of float 3 x 4 matrices.
  int packCopyCount;
  const float (*packMatrices)[3][4];
};

// ---- module state -------------------------------------------------------------------------------

enum ModelDrawList { kModelListOpaque, kModelListSemi, kModelListLate, kModelListCount };

struct ModelModuleState {
  int started;
  // Three arrays of mesh pointers, each `capacity` long; grown on demand, never shrunk.
  ModelMesh** drawWork;
  int drawWorkCapacity;
  int drawListLength[kModelListCount];  // of the last draw
  ModelEntry* pendingModel;
  int whiteTexture, blackTexture, stepRampTexture, greyRampTexture;
  int savedAddColor[3];
  int useUserShader;  // keep the user's shaders bound instead of the model shaders
  int specialDrawMode;
  int identityWorld;  // the Direct3D 9 device holds an identity world for software-transformed lists
};

extern ModelModuleState ModelModule;

int InitModelModule();
int TermModelModule();
int DeleteAllModelHandles();
int DeleteAllModelBaseHandles();
int RecreateModelVertexBuffers(int async);
int ReleaseModelVertexBuffers();
int GetDefaultRampTexture(int kind);
int CreateGreyRampGraph();
int CreatePlainModelTextures();
int DetachModelSlot(int model, int slot);
int FreeObjectDerivedBuffer(int model, int frame, int first, int second, int mesh);
int FreeObjectChainRecord(int model, int frame, int mesh);
int ReleaseModelBaseEntry(HandleEntryHeader* entry);
int ReleaseModelEntry(HandleEntryHeader* entry);
int Physics_ReleaseWorld(ModelEntry* model);
int Physics_RemoveBodies(ModelPhysicsWorld* world);

// Calls `op` with the handle of every live entry of the type, lowest index first.
template <class Op>
void ForEachLiveHandle(int type, Op op) {
  HandleTypeTable& table = HandleTables[type];
  if (!table.registered) return;
  for (int i = table.lowestIndex; i <= table.highestIndex && i < table.maxCount; ++i) {
    HandleEntryHeader* entry = table.entries[i];
    if (entry) op(entry->handle);
  }
}

// The entry of a valid handle of the type, after its pending load has run; null otherwise.
ModelBaseEntry* FindModelBaseEntry(int handle);
ModelEntry* FindModelEntry(int handle);

// ---- deferred draw ------------------------------------------------------------------------------

int FlushPendingModelDraw();
int DrawModelNow(ModelEntry* model);
// The width of a toon outline in model units: at least the material's dot width on the screen.
float ModelOutlineWidth(const ModelMesh* mesh);
int IsMeshSemiTransparent(int model, int mesh);
void RefreshInheritedDrawState(ModelFrame* frame, ModelMesh* mesh);

// Stands in front of every draw and state change: one pointer test while nothing is pending.
inline void FlushPendingModelDrawIfAny() {
  if (ModelModule.pendingModel) FlushPendingModelDraw();
}

// ---- platform operations ------------------------------------------------------------------------

int ModelBackend_BeginDraw(ModelEntry* model);
void ModelBackend_DrawMesh(ModelMesh* mesh, int list);
int ModelBackend_EndDraw();
int ModelBackend_RefreshShapeVertices(int model);
int ModelBackend_SetupBaseBuffers(int base, int useVertexBuffer, int async);
int ModelBackend_SetupModelBuffers(int model, int async);
int ModelBackend_BaseReleaseHook(ModelBaseEntry* base);
int ModelBackend_FreeTriangleListWork(ModelTriangleList* list);
int ModelBackend_ReleaseBaseBuffers(int base);
int ModelBackend_ReleaseModelBuffers(int model);
int ModelBackend_Terminate();

// The Direct3D 11 model work buffer, shared by all models.
struct ModelD3D11WorkBuffer {
  void* data;
  int capacity;
};
extern ModelD3D11WorkBuffer ModelD3D11Work;

}  // namespace VaDed
