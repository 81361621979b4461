// Graphics front end: the one global graphics record, graph handles with their shared images and
// texture tiles, graph creation from images, the draw pipeline and the graph draw calls, the draw
// settings, the graphics queries, the software draw path and the small shared routines.
//
// Who implements what (a note while two people build this front end side by side): everything
// declared here is implemented in VdGraphics*.cpp and VdGraphicsBackend.cpp of the graph side, except the
// block "start, end, flip, present, clears and displays" at the end, which the window/start side
// implements in its own files (VdGraphicsStart.*, VdGraphicsClear.cpp, VdGraphicsScreenLock.cpp,
// Windows/VdGraphicsPresentWin.cpp, Windows/VdGraphicsDisplayWin.cpp): graphics start and end with
// the back-end selection, flip and present, clears, fills, copies and the internal graphs, displays
// and display modes, the screen-mode change. The start side uses from here: GraphicsState,
// GraphicsBackendKind (VdGraphicsBackend.h), Gfx_ResetDrawSettings, Gfx_SetupSoftwareScreen and
// Gfx_ReleaseSoftwareScreen (the software screen images live in GraphicsState.screenImage etc.),
// Gfx_RegisterGraphHandleTypes / Gfx_UnregisterGraphHandleTypes, Gfx_DeleteAllGraphs and
// Gfx_FreeWorkBuffers. Kernels of later modules are stood in for by VdGraphicsInterim.cpp until
// they arrive.
#pragma once
#include <windows.h>

#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdColorFormat.h"
#include "VdHandle.h"
#include "VdImageLoad.h"
#include "VdMatrix.h"
#include "VdMemImg.h"
#include "VdMovie.h"
#include "VdPixelConvert.h"

namespace VaDed {

using RestoreCallback = void (*)();

constexpr int kRenderTargetSlots = 8;
constexpr int kSamplerCount = 16;
constexpr int kMaxTextureTiles = 256;
constexpr int kGraphInlineDrawTiles = 4;
constexpr int kGraphHandleMax = 0x40000;
constexpr int kBufferHandleMax = 0x4000;

// Screen values of a draw target.
constexpr int kDrawTargetBack = -2;
constexpr int kDrawTargetFront = -4;

// ---- graph records ---------------------------------------------------------------------------

// How the textures or the memory image of a shared image are made: nineteen one-byte fields.
struct TextureFormatDesc {
  uint8_t inTextures;
  uint8_t cubeMap;
  uint8_t alphaChannel;
  uint8_t drawable;
  uint8_t softwareMode;
  uint8_t creationOption[3];
  uint8_t formatKind;  // 1..11 block-compressed kinds
  uint8_t mipCount;
  uint8_t alphaTest;
  uint8_t isFloat;
  uint8_t colorBits;  // 16 or 32; 4 or 8 for palette graphs
  uint8_t channelCount;
  uint8_t channelBits;
  uint8_t blendImage;
  uint8_t paletteFlag;
  uint8_t drawableOption[2];  // the first is the alternative-texture option
};

// One back-end block per texture tile; its contents belong to the back end.
struct TextureTileBackend {
  void* slots[9];
};

struct TextureTile {
  TextureTileBackend* backend;
  int x, y;                      // position in the shared image
  int usedWidth, usedHeight;     // min(texture size, image size - position)
  int textureWidth, textureHeight;
};

struct GraphReloadSource;

// The shared, reference-counted pixel store of one or more graphs.
struct OrigImage {
  int refCount;
  int textureColorFormat;
  TextureFormatDesc format;
  int creationOption;
  int width, height;
  int drawableDepthFlag, drawableDepthKind;
  // Samples a draw target asks for (0 or 1: none) and their quality; the back end lowers them to
  // what the device has.
  uint8_t multisampleCount, multisampleQuality;
  // Direct3D 9 only: keep a managed copy of a texture that is not a draw target (the device then
  // restores it itself), and the row of the explicit-format table to make the textures in (0: the
  // format of the texture kind).
  uint8_t managedCopy;
  uint8_t explicitD3D9Format;
  int singleTexture;
  int movie;     // movie handle feeding this image, -1 for none
  int restored;  // set while a restore walks the graphs
  int paletteBits;
  // The colour (0xRRGGBB) the graph was made to key transparent: its transfers key this one,
  // whatever the default is by then.
  uint32_t transparentColor;
  // A texture the caller made, which the image shows instead of making and owning its own
  // (Direct3D 11: an ID3D11Texture2D).
  void* outsideTexture;
  // Hardware: the tile list, then one back-end block per tile (same allocation).
  uint8_t tileKind;
  int tileCount;
  TextureTile* tiles;
  TextureTileBackend* backendBlocks;
  // Software: the whole image.
  MEMIMG memImg;
};

struct GraphDrawVertex {
  float x, y;  // relative to the graph's top-left
  float u, v;
};

// One per texture tile that a graph's rectangle touches (hardware graphs).
struct GraphDrawTile {
  int destX, destY;
  float destXF, destYF;
  int srcX, srcY;
  float srcXF, srcYF;
  int width, height;
  float widthF, heightF;
  GraphDrawVertex vertices[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t onOrAboveDiagonal[4];
  TextureTile* tile;
};

// The handle entry of type Graph. The draw-tile array grows past its four inline records when the
// entry is resized, so it stays the last member.
struct GraphEntry {
  HandleEntryHeader header;
  int* lossWatch;
  GraphReloadSource* reloadSource;
  int sourceX, sourceY;
  float sourceXF, sourceYF;
  OrigImage* origImage;
  int useX, useY;
  float useXF, useYF;
  int width, height;
  float widthF, heightF;
  void* ownedBuffers[2];
  int keepOnDeleteAll;
  int keepUntilShutdown;
  int deleteOnDeviceReset;
  MEMIMG memImg;  // software: a view onto the shared image's rectangle
  int drawTileCount;
  GraphDrawTile drawTiles[kGraphInlineDrawTiles];
};

// Where a graph's pixels come from again after device loss; shared by reference count.
struct GraphReloadSource {
  wchar_t* fileName;
  void* fileImage;
  int fileImageSize;
  void* alphaFileImage;
  int alphaFileImageSize;
  BASEIMAGE* baseImage;       // copies with their pixels, or null
  BASEIMAGE* alphaBaseImage;
  int mirror;
  int loadValue;
  int colorKeying;
  int refCount;
};

// Creation parameters; filled from the creation defaults or by the fixed initialisers.
struct GraphCreateParams {
  uint32_t transparentColor;  // 0xRRGGBB
  int colorBits;              // 16 or 32; 0 = the screen's
  int isFloat;
  int channelCount;
  int channelBits;
  int alphaTest;
  int alphaChannel;
  int cubeMap;
  int blendImage;
  int descriptionOption;
  int reserved;
  int drawableValue;
  int drawable;
  int drawableAlpha;
  int drawableFloat;
  int drawableInvertedFlag;
  int drawableMipCount;
  int drawableChannelCount;
  int drawableFurther;
  int drawableOption[2];
  int mipCount;  // -1 full chain, 0 one level
  int maxTextureSize;
  int furtherOption;
  int noSeparateAlpha;
  int noPaletteGraphs;
  int keepOnDeleteAll;
  int keepUntilShutdown;
  int reservedHandle;
  int* divHandles;  // a tracked copy, freed by its user
  int divHandleCount;
  int divHandleFlag;
  int singleTexture;  // 1: the whole image is one texture
  int noSplit;        // 1: more than one texture tile is a failure
};

struct GraphLoadParams {
  ImageLoadParams image;
  MovieOpenParams movie;
  GraphCreateParams create;
  int noColorKeying;  // 0: the transparent colour is keyed out when pixels are transferred
  int edgeBleeding;
  int transparentFromTopLeft;
  int noReloadSource;
};

// One creation, carried whole through the loader.
struct GraphLoadRequest {
  GraphLoadParams params;
  int reload;
  int graph;
  int wholeGraph;
  const wchar_t* fileName;
  const void* fileImage;
  int fileImageSize;
  const void* alphaFileImage;
  int alphaFileImageSize;
  const BITMAPINFO* bitmapInfo;  // a Windows bitmap: header (with colour table or masks) and bits
  const void* bitmapBits;
  const BITMAPINFO* alphaBitmapInfo;
  const void* alphaBitmapBits;
  const BASEIMAGE* baseImage;
  const BASEIMAGE* alphaBaseImage;
  int divCount, divColumns, divRows, divFlag;
  int cellWidth;
  float cellWidthF;
  int cellHeight;
  float cellHeightF;
  int stepX;
  float stepXF;
  int stepY;
  float stepYF;
  int* handles;
  int accepted;
  int mirror;
  int further;
};

// ---- the graphics state ------------------------------------------------------------------------

// The graph handle of the back screen, and the handles that name a screen (back, sub back, front,
// window) rather than a graph.
inline constexpr int kBackScreenHandle = -2;
inline bool IsScreenHandle(int handle) { return handle == -2 || handle == -3 || handle == -4 || handle == -16; }

struct RenderTargetSlot {
  int target;  // -2 back, -4 front, -1 none, or a graph
  int surface;
  int mip;
};

// Defaults copied into every new graph's creation parameters.
struct GraphCreationDefaults {
  int colorBits;
  int alphaChannel;
  int alphaTest;
  int noColorKeyInverted;  // transparent-colour keying, stored inverted
  int* divHandles;
  int divHandleCount;
  int blendImage;
  int noSeparateAlpha;   // set by Gfx_SetLoadDefaultA, inverted
  int noPaletteGraphs;   // set by Gfx_SetLoadDefaultB, inverted
  int noColorKeying;     // set by Gfx_SetLoadDefaultC, inverted
  uint32_t transparentColor;
  int channelBits;
  int cubeMap;
  int descriptionOptionInverted;
  int mipCount;
  int maxTextureSize;
  int furtherOption;
  int keepUntilShutdown;
  int reservedHandle;
  int drawable;
  int imageLoadValue;
};

// The draw settings: cleared by the reset and given their defaults.
struct GraphicsDrawSettings {
  // The first and second depth settings of 3-D drawing: enable, write, comparison function, bias.
  int depthSettings[2][4];
  int drawAreaEmpty;
  int drawPrepValue;
  int drawPrepValue2;
  int textureAddressU[kSamplerCount];
  int textureAddressV[kSamplerCount];
  int textureAddressW[kSamplerCount];
  int fogEnable;
  int fogMode;
  uint32_t fogColor;
  float fogStart, fogEnd;
  float drawDepth2D;
  int drawMode;
  int maxAnisotropy;
  int drawTargetKind;
  int blendMode;
  int blendParam;
  int blendGraph;
  int blendGraphParams[2];
  int blendGraphPlacement[3];
  int alphaTestMode, alphaTestRef;
  uint8_t brightBlue, brightGreen, brightRed;
  int addColorSent[3];
  int addColorGiven[3];
  float addColorF[3];
  RenderTargetSlot slots[kRenderTargetSlots];
  // A graph whose depth buffer serves draw targets up to its size; 0 for none.
  int depthGraph;
  PixelRect rememberedDrawArea;
  PixelRect requestedDrawArea;
  PixelRect drawArea;
  float drawAreaF[4];
  int targetWidth, targetHeight;
  int projection2DInPlace;
  // Camera and matrices.
  int cameraApplied, worldSet, viewSet, projectionSet, combinedStale;
  double worldMatrix[16], viewMatrix[16], projectionMatrix[16];
  float worldMatrixF[16], viewMatrixF[16], projectionMatrixF[16];
  int projectionMode;  // 0 perspective, 1 orthographic, 2 user matrix
  double fieldOfView, nearZ, farZ, aspectCorrection, orthoSize;
  double userProjection[16];
  double viewportMatrix[16], viewportInverse[16];
  float viewportMatrixF[16], viewportInverseF[16];
  double viewportCenterX, viewportCenterY;
  float viewportScale;
  float projection2D[16];
  // The back ends narrow the viewport to the draw area, so what they send is the projection last
  // handed to them (once its flag is set; until then the camera projection) times the draw-area
  // matrix, which maps the whole target's clip space onto the area's: a 3-D draw keeps its pixels
  // where the whole target puts them and is cut at the area's edges instead of squeezed into it.
  int projectionDirectSet;
  float projectionDirect[16];
  float drawAreaMatrix[16];
  int drawAreaRefreshed;  // set by the back ends each time they send the draw-area projection
  int cameraSetByUser;
  double cameraPosition[3], cameraTarget[3], cameraUp[3];
  int lightsChanged;
  float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
  float materialPower;
  // Read by the back ends' draw preparation of 3-D kinds: the fill mode (a D3DFILLMODE value) and
  // the cull mode (0 none, 1 counter-clockwise faces culled, 2 clockwise faces culled).
  int fillMode;
  int cullMode;
  // The material above reaches the device at the next lit draw after it changed; the vertex
  // colours stand for the diffuse and specular material unless these flags say otherwise.
  int materialChanged;
  int diffuseFromMaterial, specularFromMaterial;
  // The texture-coordinate transform of stages 0 to 3 (row order) and whether it is on; applied
  // clear makes the next draw send it.
  int texAddressTransformUse;
  float texAddressTransform[16];
  int texAddressTransformApplied;
};

struct GraphicsStateRecord {
  // System and device; the reset leaves these alone.
  int started;
  int shuttingDown;
  RestoreCallback restoreCallback;
  int hardware;
  int softwareOnlyRequest;
  int blendOpSupport;
  int squareTexturesOnly;
  int renderTargetCount;
  int doubleMatrices;  // three-row matrices handed to the library are doubles
  int nonPow2Conditional;
  int pow2Required;
  int maxTextureSize;
  int maxTextureWidth, maxTextureHeight;
  int maxPrimitiveCount, maxVertexIndex;
  int bgraVertexColors;  // vertex colours in blue, green, red, alpha byte order
  int shadersAvailable;
  int noHalfPixelShift;
  int separateAlphaBlend;
  int drawnSincePresent;
  int DrawCallCount;  // device draw calls: every draw call of a back end adds 1
  // The device's driver and description, as the back end read them.
  wchar_t deviceDriverText[512];
  wchar_t deviceDescriptionText[512];
  MEMIMG screenImage;
  MEMIMG auxImage;
  MEMIMG workImage;
  MEMIMG workAlphaImage;
  MEMIMG* softDrawImage;
  MEMIMG* softBlendImage;
  int screenWidth, screenHeight;
  int reportedWidth, reportedHeight;
  int previousWidth, previousHeight;
  int colorBits;
  int refreshRate;
  int fullScreenResolutionModeRequested;
  int fullScreenResolutionModeInUse;
  int fullScreenScaling[2];
  int smallScreenEmulation;
  int useDisplayIndex;
  int displayChosen;
  int screenModeChanging;
  int flipInProgress;
  int noVSync;
  // Samples the screen asks for (0 or 1: none) and their quality; the back end writes back what
  // the device accepts.
  int screenSampleCount, screenSampleQuality;
  int clearColorSet;
  int clearColor[4];
  GraphCreationDefaults defaults;
  int whiteGraph, noiseGraph;
  // Masks: the mask screen exists, and drawing goes through it.
  int maskScreenInUse;
  int maskDrawing;
  int defaultLight;
  // Draw settings.
  GraphicsDrawSettings draw;
  // Raised by every change the back end must prepare again; cleared by the back end.
  int settingsChanged;
};

extern GraphicsStateRecord GraphicsState;

// Filled and read by the save and restore of the draw settings, in this order.
struct DrawSettingsSnapshot {
  int hardware;
  int zero;
  int clearColor[4];
  int blendMode;
  int blendParam;
  int drawMode;
  int waitVSync;
  int drawTarget;
  double viewMatrix[16], projectionMatrix[16], viewportMatrix[16], worldMatrix[16];
  int projectionMode;
  double fieldOfView, orthoSize, nearZ, farZ, aspectCorrection;
  double userProjection[16];
  int textureAddressU[kSamplerCount], textureAddressV[kSamplerCount], textureAddressW[kSamplerCount];
  int maxAnisotropy;
  int drawPrepValue2;
  PixelRect drawArea;
};

int Gfx_ResetDrawSettings();
int Gfx_SaveDrawSettings(DrawSettingsSnapshot* snapshot);
int Gfx_RestoreDrawSettings(const DrawSettingsSnapshot* snapshot);
// Blend graph core: type 0 takes params[0], type 1 params[0] and params[1]; params may be null.
int Gfx_SetBlendGraph(int graph, int type, const int* params);
int Gfx_SetRestoreCallback(RestoreCallback callback);

// For tests only: starts the graphics front end on the software renderer without a window,
// with a screen of the given size and colour depth (16 or 32), the Graph handle type registered
// and the draw settings reset. The end deletes every graph and puts the whole graphics state back
// to how the program starts, also when nothing was started. Not for use by the library or the game.
int Gfx_StartSoftwareForTesting(int width, int height, int colorBits);
int Gfx_EndSoftwareForTesting();

// ---- graph handles -------------------------------------------------------------------------------

GraphEntry* Gfx_FindGraphEntry(int handle, int noWait);
int Gfx_IsGraphValid(int handle);
int Gfx_ListTileSizes(int length, int* out, int splitAllowed, int forcePow2, int maxSize, int blockCompressed);
int Gfx_SetupGraphTiles(const GraphCreateParams* params, int handle, int width, int height, int ignored,
                        int alphaChannel, int paletteFlag, int paletteBits, int formatKind, int mipCount,
                        void* asyncData);
int Gfx_BuildDrawTiles(int handle, int useFloat, int asyncFlag);
int Gfx_DeriveGraph(int x, int y, int w, int h, int source);
int Gfx_DeriveGraphF(int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf, int source,
                     void* asyncData);
int Gfx_DeriveGraphChecked(int handle, int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf,
                           int source, void* asyncData);
// The new graph shares the source's image and reload source and shows the given rectangle of it,
// already checked and clipped.
int Gfx_DeriveGraphSetup(int handle, int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf,
                         int source, void* asyncData);
int Gfx_DeleteGraph(int handle);
int Gfx_GraphKeptByDeleteAll(HandleEntryHeader* entry);
int Gfx_DeleteInvalidatedGraphs();
// Deletes the graphs the delete-all filter accepts; the argument is not used.
int Gfx_DeleteAllGraphs(int unused = 0);
int Gfx_GraphUsesAltTexture(int handle);

// Handle callbacks and the registration of the Graph, VertexBuffer and IndexBuffer types.
int Gfx_GraphEntryInit(HandleEntryHeader* entry);
int Gfx_GraphEntryDelete(HandleEntryHeader* entry);
int Gfx_GraphEntryDump(HandleEntryHeader* entry);
int Gfx_BufferEntryInit(HandleEntryHeader* entry);
int Gfx_BufferEntryDelete(HandleEntryHeader* entry);
int Gfx_RegisterGraphHandleTypes();
int Gfx_UnregisterGraphHandleTypes();

// ---- graph creation ------------------------------------------------------------------------------

int Gfx_CreateGraphFromMemory(const void* image, int size, const void* alphaImage, int alphaSize, int textureFlag,
                              int mirror);
int Gfx_CreateDivGraphsFromMemory(const void* image, int size, int count, int columns, int rows, int width,
                                  int height, int* handles, int textureFlag, int mirror, const void* alphaImage,
                                  int alphaSize);
int Gfx_CreateGraphFromImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag, void* asyncData);
int Gfx_CreateGraphFromImageDefault(const BASEIMAGE* image);
int Gfx_CreateGraphFromImages(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag, void* asyncData);
int Gfx_CreateGraphFromImageParams(const GraphLoadParams* params, int handle, int reload, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int textureFlag, int async, void* asyncData);
int Gfx_CreateGraphFromMemoryParams(const GraphLoadParams* params, int reload, int handle, const void* image, int size,
                                    const void* alphaImage, int alphaSize, int textureFlag, int mirror, int async);
// Divided graphs from base images: cells of width x height, count of them in row order.
int Gfx_CreateDivGraphsFromImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns,
                                 int rows, int width, int height, int* handles, int mirror);
// With async set the graph's making is queued: the handle exists at once and every lookup waits
// for it; a making that fails loses the handle. Code that runs inside a loading thread's own request
// passes Gfx_WorkerAsyncData(1) as asyncData and makes its graphs at once.
int Gfx_MakeGraphAsync(const GraphCreateParams* params, int width, int height, int unused, int paletteFlag,
                       int paletteBits, int async, void* asyncData);
// The async data of a graph call, by whether the caller runs inside a loading thread's request.
void* Gfx_WorkerAsyncData(int worker);
int Gfx_InitGraphLoadParams(GraphLoadParams* params);
int Gfx_FillCreateParamsFromDefaults(GraphCreateParams* params);
int Gfx_InitGraphCreateParams(GraphCreateParams* params, int colorBits, int alphaChannel, int alphaTest);
// The fixed values of a graph that can be a draw target.
int Gfx_InitGraphCreateParamsAlt(GraphCreateParams* params, int colorBits, int alphaChannel);

int Gfx_LoadGraphRequest(GraphLoadRequest* request, int async);
int Gfx_LoadOneGraph(GraphLoadRequest* request, void* asyncData);
int Gfx_CreateOrFillGraphFromImages(GraphLoadRequest* request, BASEIMAGE* image, BASEIMAGE* alphaImage,
                                    void* asyncData);
int Gfx_CreateGraphFromImageParamsCore(const GraphLoadParams* params, int handle, const BASEIMAGE* image,
                                       const BASEIMAGE* alphaImage, void* asyncData);
int Gfx_LoadDivGraphRequest(GraphLoadRequest* request, int async);
// The division itself, on the calling thread (asyncData set: on a loading thread for a queued one).
int Gfx_LoadDivGraphs(GraphLoadRequest* request, void* asyncData);
int CreateDivGraphFromGraphImage(GraphLoadRequest* request, BASEIMAGE* image, BASEIMAGE* alphaImage,
                                 void* asyncData);

int Gfx_BuildGraphFromImage(const PixelRect* sourceRect, int x, int y, int graph, const BASEIMAGE* image,
                            const BASEIMAGE* alphaImage, int blendImage, int colorKeying, int wholeImage,
                            void* asyncData);
int Gfx_TransferImagesToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect* sourceRect, int x,
                              int y, int graph, int colorKeying, void* asyncData);
int Gfx_TransferImageAt(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y, int graph, int colorKeying,
                        void* asyncData);
int Gfx_TransferImageToGraphRect(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect* sourceRect,
                                 int x, int y, int graph);
// The whole image at (x, y), from a DIB-section bitmap (its pixels read in place in the given colour
// format) or from base images; the graph is then reloaded from this image after a device loss.
int Gfx_TransferImageToGraph(const ColorFormat* format, HBITMAP bitmap, HBITMAP alphaBitmap, const BASEIMAGE* image,
                             const BASEIMAGE* alphaImage, int x, int y, int graph);
int Gfx_TransferImageToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns, int rows,
                                 int cellWidth, int cellHeight, int stepX, int stepY, const int* handles,
                                 int rightToLeft, int colorKeying, void* asyncData);
// Clip a source rectangle placed at (destX, destY) of the graph (of the whole image for the tile
// list entry) against one of the graph's draw tiles or one texture tile of its image: the part
// inside and its destination in the tile's texture; -1 when they do not overlap.
int Gfx_ClipPartRect(const PixelRect* sourceRect, int destX, int destY, const GraphDrawTile* tile, PixelRect* outRect,
                     int* outDestX, int* outDestY);
int Gfx_ClipPartRectF(const PixelRect* sourceRect, int destX, int destY, const TextureTile* tile, PixelRect* outRect,
                      int* outDestX, int* outDestY);
int Gfx_CalcMipSize(int width, int height, int level, int* outWidth, int* outHeight);
// One texture tile's share of an image transfer into a graph held in textures.
struct ImageTransferPart {
  int tile;          // index into the OrigImage's tiles
  PixelRect source;  // in the image
  int toX, toY;      // in the tile's texture
};
// The shares of a transfer of `source` placed at (x, y): with `wholeImage` in the coordinates of
// the graph's whole image and against every tile of it, otherwise in the graph's own coordinates
// and against the graph's own draw tiles, so that nothing outside the graph is written. The count.
int Gfx_ImageTransferParts(const GraphEntry* entry, const PixelRect& source, int x, int y, int wholeImage,
                           ImageTransferPart* parts, int capacity);

int Gfx_SetReloadSource(int graph, int otherGraph, const wchar_t* fileName, const void* fileImage, int fileImageSize,
                        const void* alphaFileImage, int alphaFileImageSize, const BASEIMAGE* image,
                        const BASEIMAGE* alphaImage, int mirror, int loadValue, int colorKeying, int noReloadSource);
int Gfx_CopyReloadSource(int graph, int sourceGraph);
int Gfx_RestoreGraphsFromSources();

// ---- queries -------------------------------------------------------------------------------------

int Gfx_GetDrawTarget();
int Gfx_GetColorBitDepth();
int Gfx_GetScreenSize(int* width, int* height);
int Gfx_GetScreenState(int* width, int* height, int* colorBits);
int Gfx_GetDrawAddColor(int* red, int* green, int* blue);
int Gfx_GetDrawArea(PixelRect* rect);
// 1 when all eight points (x, y, z floats) lie outside one and the same side of the view volume.
int Gfx_IsBoxOutsideView(const VectorF* points);
int Gfx_GetBlendMode(int* mode, int* param);
int Gfx_NoHalfPixelShift();
int Gfx_GetTransparentColor(int* red, int* green, int* blue);
int Gfx_GetNewGraphsDeletable();
int Gfx_IsHardwareRendering();
// 1 while drawing falls back to the software renderer.
int Gfx_IsSoftwareOnly();
int Gfx_IsScaledFullScreen();
int Gfx_GetFullScreenResolutionMode();
int Gfx_HasRestoreCallback();
int Gfx_GetWaitVSync();
int Gfx_GetGraphHandleCount();
int Gfx_GetRefreshRate();
int Gfx_GetGraphSize(int handle, int* width, int* height);
int Gfx_QueryGraphTexSize(int handle, int* width, int* height);
int Gfx_GraphMovieIsPlaying(int handle);
int Gfx_GraphMovieFrameCount(int handle);
int64_t Gfx_GraphMovieFrameTime(int handle);
// Play controls of the movie a graph shows: -1 for a bad graph, 0 when it shows no movie.
int Gfx_GraphMoviePlay(int graph, int playType, int flag);
int Gfx_GraphMoviePause(int graph, int flag);
int Gfx_GraphMovieSeek(int graph, int milliseconds);
int Gfx_GraphMovieSetVolume(int volume, int graph);
int Gfx_GraphMovieSetRate(int graph, double rate);
int Gfx_GraphMovieTell(int graph);
// A graph made from a movie: the movie opened, the graph set up at its size and fed by it.
int Gfx_SetupMovieGraph(GraphLoadRequest* request, void* asyncData);
int Gfx_MovieFrameToGraph(MovieHandleRecord* movie, int graph);
// Brings the frame of the movie a graph shows up to date; 0 for a graph without one.
int Gfx_UpdateGraphMovie(const GraphEntry* entry);
int Gfx_ReadPixel(int x, int y);
int Gfx_QueryShaderModel();
const ColorFormat* Gfx_GetTextureColorFormat(int alphaChannel, int alphaTest, int bits32, int drawable);
const ColorFormat* Gfx_GetTextureColorFormatByIndex(int index);
int Gfx_TextureFormatIndex(const TextureFormatDesc* desc);

// ---- utility routines ----------------------------------------------------------------------------

int Gfx_GrowWorkBuffer(int index, int size);
void* Gfx_GetWorkBuffer(int index);
int Gfx_FreeWorkBuffers();
int Gfx_IntersectRect(PixelRect* rect, const PixelRect* clip);
void Gfx_TableSinCos(float angle, float* sine, float* cosine);
int Gfx_WideStrLen(const char16_t* text);

// ---- draw pipeline and graph draws ---------------------------------------------------------------

int Gfx_Ensure2DProjection();
void Gfx_SubBlendPre(int left, int top, int right, int bottom);
void Gfx_SubBlendPost(int left, int top, int right, int bottom);

int Gfx_DrawGraphAt(int x, int y, int graph, int trans);
int Gfx_DrawGraphAtF(float x, float y, int graph, int trans);
int Gfx_DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);
int Gfx_DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans);
int Gfx_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                      int trans);
int Gfx_DrawGraphQuadCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                          int trans, int adjusted);
int Gfx_DrawGraphFlip(int x, int y, int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphFlipF(float x, float y, int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int trans, int turnX,
                      int turnY);
int Gfx_DrawGraphPartF(float x, float y, int sourceX, int sourceY, int width, int height, int graph, int trans,
                       int turnX, int turnY);
int Gfx_DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width,
                                int height, int graph, int trans);
int Gfx_DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphRotatedFastF(float x, float y, float scale, float angle, int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphRotatedPivot(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                              int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphRotatedPivotFast(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY,
                                  float angle, int graph, int trans, int turnX, int turnY);
int Gfx_DrawGraphPivotCore(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                           int graph, int trans, int turnX, int turnY, int adjust, int fast);
int Gfx_DrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int graph,
                       int trans);
int Gfx_DrawTiledCore(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                      GraphEntry* entry, GraphEntry* blendEntry, int trans);
int Gfx_DrawGraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam, int borderRange);
int Gfx_DrawBaseImage(int x, int y, const BASEIMAGE* image);

// ---- shape and primitive draws ---------------------------------------------------------------------

struct GfxPrimitiveRecord;

// A vertex of a 2-D polygon list: screen position, depth, reciprocal w, colour, texture position.
struct GfxVertex2D {
  float x, y, z, rhw;
  uint8_t blue, green, red, alpha;
  float u, v;
};

// One row of a thick outline: the outer and inner extents, and which of them hold a value.
struct GfxOutlineSpanRow {
  int16_t outerLeft, outerRight, innerLeft, innerRight;
  uint16_t flags;
};
constexpr uint16_t kSpanOuterLeft = 1;
constexpr uint16_t kSpanOuterRight = 2;
constexpr uint16_t kSpanInnerLeft = 4;
constexpr uint16_t kSpanInnerRight = 8;

// Colours are screen colour codes (MakeColorCode). A thickness other than 1 draws an outline of
// that thickness whatever the fill flag.
int Gfx_DrawCircleShape(int x, int y, int radius, uint32_t color, int fill, int thickness);
int Gfx_DrawEllipse(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness);
int Gfx_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int Gfx_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Gfx_DrawRect(int x1, int y1, int x2, int y2, uint32_t color, int fill);
int Gfx_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color, int thickness);
int Gfx_DrawThickLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness);
int Gfx_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
// Graph -5 draws untextured. Only a device draws vertex lists; software mode draws nothing.
int Gfx_DrawPolygonList2D(const GfxVertex2D* vertices, int triangleCount, int reserved, int graph, int trans);
// The record's draw flags are the transparency flag.
int Gfx_DrawPolygonIndexed(const GfxPrimitiveRecord* record, int graph);
// Fill the rows (indexed by y) of a thick outline's ring inside the draw area's rows; the table
// must hold a row for every y up to the draw area's bottom.
int Gfx_CircleOutlineSpans(int x, int y, int radius, int thickness, GfxOutlineSpanRow* rows);
int Gfx_EllipseOutlineSpans(int x, int y, int radiusX, int radiusY, int thickness, GfxOutlineSpanRow* rows);

// ---- draw settings -------------------------------------------------------------------------------

int Gfx_SetBlendMode(int mode, int param);
int Gfx_SetDrawBrightness(int red, int green, int blue);
int Gfx_SetDrawAddColor(int red, int green, int blue);
int Gfx_SetDrawMode(int mode);
int Gfx_SetAlphaTest(int mode, int reference);
int Gfx_SetFogEnable(int flag);
int Gfx_SetDrawPrepValue(int value);
int Gfx_SetTextureAddressUV(int modeU, int modeV, int sampler);
int Gfx_SetDrawArea(int left, int top, int right, int bottom);
// The matrix that takes clip space of a target of this size onto clip space of `area` within it
// (row vectors; the identity when the area is the whole target).
void Gfx_MakeDrawAreaMatrix(const PixelRect& area, int targetWidth, int targetHeight, float out[16]);
// The projection a back end sends while the viewport is the draw area: the projection handed down
// times the draw-area matrix.
void Gfx_DrawAreaProjection(float out[16]);
int Gfx_SetDrawTarget(int target);
int Gfx_SetRenderTargetSlot(int slot, int target, int surface, int mip);
int Gfx_SetWaitVSync(int flag);
int Gfx_SetViewMatrix(const double* matrix);
int Gfx_SetViewMatrixF(const float* matrix);
int Gfx_SetProjectionMatrix(const double* matrix);
int Gfx_SetWorldMatrix(const double* matrix);
int Gfx_SetWorldMatrixF(const float* matrix);
int Gfx_SetCameraMatrixDirect(const double* matrix);
int Gfx_SetCameraScreenCenter(double x, double y);
int Gfx_SetCameraLookAt(const double* position, const double* target, const double* up);
int Gfx_SetCameraLookAtF(const float* position, const float* target, const float* up);
int Gfx_SetGraphMode(int width, int height, int colorBits, int refreshRate);
int Gfx_SetSmallScreenEmulation(int flag);
int Gfx_SetFullScreenResolutionMode(int mode);
int Gfx_SetFullScreenScaling(int mode, int second);
int Gfx_SetTransparentColor(int red, int green, int blue);
int Gfx_SetNewGraphsDeletable(int flag);
int Gfx_SetLoadDefaultA(int flag);
int Gfx_SetLoadDefaultB(int flag);
int Gfx_SetLoadDefaultC(int flag);
int Gfx_SetDeleteOnDeviceReset(int graph, int flag);
int Gfx_WatchGraphLoss(int graph, int* watch);
int Gfx_SetBlendGraphTyped(int graph, int type, int param1 = 0, int param2 = 0);
int Gfx_SetBlendGraphSimple(int graph, int borderParam, int borderRange);

// ---- software draw path --------------------------------------------------------------------------

struct MemImgLineRecord {
  int x1, y1, x2, y2;
  uint32_t color;
  int blendParam;
};

int Gfx_SetupSoftwareScreen();
int Gfx_ReleaseSoftwareScreen();
int Gfx_SoftDrawCircle(int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY);
int Gfx_SoftDrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Gfx_SoftDrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX, int flagY);
int Gfx_SoftDrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int Gfx_SoftDrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int Gfx_SoftDrawLine(int x1, int y1, int x2, int y2, uint32_t color);
int Gfx_SoftDrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Gfx_SoftDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Gfx_SoftDrawQuadrangle(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t color, int fill);
int Gfx_SoftDrawGraph(int x, int y, GraphEntry* entry, int trans);
int Gfx_SoftDrawGraphStretched(int x1, int y1, int x2, int y2, GraphEntry* entry, int trans);
int Gfx_SoftDrawGraphRotated(float x, float y, double scale, double angle, GraphEntry* entry, int trans, int turn,
                             int further);
int Gfx_SoftDrawGraphRotatedFast(float x, float y, float scale, float angle, GraphEntry* entry, int trans, int turn,
                                 int further);
// Corners as top-left, top-right, bottom-left, bottom-right.
int Gfx_SoftDrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphEntry* entry,
                          int trans);
int Gfx_SoftDrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           GraphEntry* entry, int trans);
int Gfx_SoftDrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                           GraphEntry* entry, int trans);

// ---- start, end, flip, present, clears and displays ----------------------------------------------
// Implemented by the window/start side (see the note at the top).

int Gfx_InitGraphicsSystem();
int Gfx_ShutdownGraphicsSystem();
int Gfx_SetNoHardware(int useHardware);
int Gfx_SetUseDirect3D11(int flag);
int Gfx_SetGraphicsApiType(int type);
int Gfx_Flip();
int Gfx_PresentFrame();
int Gfx_FlipCommon();
void CALLBACK Gfx_FlipTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
int Gfx_ClearDrawTarget(const PixelRect* rect);
int Gfx_GetDisplayCount();
int Gfx_SetUseDisplay(int index);
int Gfx_SetScreenSizeRaw(int width, int height);
int Gfx_ChangeScreenMode(int width, int height, int colorBits, int force1, int refreshRate, int force2);

}  // namespace VaDed
