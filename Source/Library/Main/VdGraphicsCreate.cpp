// Graph creation: creation parameters and their defaults, the load request that carries one
// creation at once or through the asynchronous loader, graphs from base images and image files in
// memory, divided graphs, transfers of pixels into graphs, reload sources and the restore.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdBase.h"
#include "VdFile.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsStart.h"
#include "VdImageLoad.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"
#include "VdSystem.h"

namespace VaDed {

using namespace GfxInternal;

namespace {

// Builds graphs from images, files, file data or bitmaps, at once or on a loading thread. A
// GraphLoadRequest carries one creation: the request function obtains handles, then either runs
// the load directly or packs the request into a job that unpacks it and runs the same load. The
// load reads the images, sets up the graph's tiles, writes the pixels and records a reload source,
// from which the restore later writes them again. Work on a loading thread is marked by a non-null
// asyncData, which also lets graphs whose load is pending be looked up.
constexpr const char* kGraphicsCreateSource = "VdGraphics";
constexpr size_t kFullPathUnits = 2048;

bool IsBlockCompressed(int kind) { return kind >= 1 && kind <= 7; }

bool ImageHasAlpha(const BASEIMAGE* image) {
  return image->colorFormat.alphaMask != 0 || image->colorFormat.alphaBits != 0;
}

// One byte per pixel alone could also be a single-channel image, so the channel count must be 0
// and the masks must be those of 8-bit red, green and blue.
bool IsPaletteImage(const BASEIMAGE* image) {
  const ColorFormat& f = image->colorFormat;
  return f.bytesPerPixel == 1 && f.channelCount == 0 && f.redMask == 0xFF0000u && f.greenMask == 0xFF00u &&
         f.blueMask == 0xFFu;
}

// The images one request works on; owned copies are released with it.
struct RequestImages {
  BASEIMAGE* image = nullptr;
  BASEIMAGE* alpha = nullptr;
  // Covers both pointers together. It is set before or together with the first allocation, so an
  // early return releases whatever had been made by then.
  bool owned = false;
  ~RequestImages() {
    if (owned) {
      FreeBaseImage(image);
      FreeBaseImage(alpha);
    }
  }
};

// Reads a request's images: from the given base images, or from a file or a file image through
// the image reader. With the mirror flag both are mirrored, in copies.
bool ReadRequestImages(const GraphLoadRequest* request, RequestImages& out) {
  // Sources are tried in a fixed order: base images, then a bitmap, then a file name or file data.
  // The first one present is used and the others are not looked at.
  if (request->baseImage) {
    if (request->mirror) {
      out.owned = true;
      out.image = CloneBaseImage(request->baseImage);
      if (!out.image) return false;
      if (request->alphaBaseImage) {
        out.alpha = CloneBaseImage(request->alphaBaseImage);
        if (!out.alpha) return false;
      }
      BaseImage_MirrorX(out.image);
      if (out.alpha) BaseImage_MirrorX(out.alpha);
    } else {
      // Borrowed from the caller: owned stays false, so the destructor does not free them. The
      // const is cast away just to fit the shared pointer type, and nothing may write to these
      // images.
      out.image = const_cast<BASEIMAGE*>(request->baseImage);
      out.alpha = const_cast<BASEIMAGE*>(request->alphaBaseImage);
    }
    return true;
  }
  if (request->bitmapInfo) {
    out.owned = true;
    out.image = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), kGraphicsCreateSource, __LINE__));
    if (!out.image || DibToImage(request->bitmapInfo, request->bitmapBits, out.image, 1) < 0) return false;
    if (request->alphaBitmapInfo) {
      out.alpha = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), kGraphicsCreateSource, __LINE__));
      if (!out.alpha || DibToImage(request->alphaBitmapInfo, request->alphaBitmapBits, out.alpha, 1) < 0) return false;
    }
    // The bitmap was converted into images of our own, so mirroring can be done in place without a
    // clone.
    if (request->mirror) {
      BaseImage_MirrorX(out.image);
      if (out.alpha) BaseImage_MirrorX(out.alpha);
    }
    return true;
  }
  if (!request->fileName && !request->fileImage) return false;
  auto* image = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), kGraphicsCreateSource, __LINE__));
  auto* alpha = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), kGraphicsCreateSource, __LINE__));
  // Ownership is taken before the null test, so if one of the two records could not be allocated
  // the other is still released.
  out.owned = true;
  out.image = image;
  out.alpha = alpha;
  if (!image || !alpha) return false;
  const bool fromFile = request->fileName != nullptr;
  // noSeparateAlpha suppresses the alpha image for named files only; file data in memory still
  // gets the alpha record.
  BASEIMAGE* alphaOut = fromFile && request->params.create.noSeparateAlpha ? nullptr : alpha;
  const int result = LoadImageWithAlphaFile(&request->params.image, request->fileName, request->fileImage,
                                            request->fileImageSize, fromFile ? 0 : 1, request->alphaFileImage,
                                            request->alphaFileImageSize, fromFile ? 0 : 1, image, alphaOut,
                                            request->mirror ? 1 : 0, 0);
  if (result < 0) return false;
  // A positive result means success without an alpha image. The empty record is dropped so that
  // later code, which tests the pointer, does not take it for a real alpha image of size 0.
  if (result != 0) {
    FreeBaseImage(alpha);
    out.alpha = nullptr;
  }
  return true;
}

// A bitmap is kept as the base images made of it, already mirrored when asked.
void RecordReloadSource(int graph, const GraphLoadRequest* request, const RequestImages& images) {
  // The base images made of a bitmap were mirrored when read, so mirror is recorded as 0 for them;
  // otherwise a restore would mirror them back. The caller's own base images are recorded
  // unmirrored, together with the flag.
  const bool bitmap = request->bitmapInfo != nullptr;
  Gfx_SetReloadSource(graph, -1, request->fileName, request->fileImage, request->fileImageSize,
                      request->alphaFileImage, request->alphaFileImageSize,
                      bitmap ? images.image : request->baseImage, bitmap ? images.alpha : request->alphaBaseImage,
                      bitmap ? 0 : request->mirror, request->params.image.useTransparentColor,
                      request->params.noColorKeying, request->params.noReloadSource);
}

// Edge bleeding: transparent pixels next to opaque ones take the opaque neighbour's colour with
// alpha 0, so that filtered edges do not blend toward the key colour.
BASEIMAGE* BleedEdges(const BASEIMAGE* image, uint32_t key) {
  auto* copy = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE), kGraphicsCreateSource, __LINE__));
  if (!copy) return nullptr;
  if (BaseImage_CreateArgb8(image->width, image->height, copy) < 0) {
    TrackedFree(copy);
    return nullptr;
  }
  // The work is done on a 32-bit copy, whose pixels can be read and written as one integer
  // whatever the source format was.
  BaseImage_BltWhole(0, 0, const_cast<BASEIMAGE*>(image), copy);
  const int w = copy->width, h = copy->height;
  auto at = [&](int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(copy->pixels) + static_cast<ptrdiff_t>(y) * copy->pitch) + x;
  };
  // Without alpha in the source the copied alpha says nothing, so pixels that are not the key are
  // made fully opaque below. With alpha of its own they keep it.
  const bool ownAlpha = ImageHasAlpha(image);
  std::vector<uint8_t> keyed(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t& p = *at(x, y);
      const bool isKey = (p & 0xFFFFFFu) == key;
      // The key pixels are remembered in a map of their own, because the second pass overwrites
      // their colours and could no longer tell them from the picture's pixels.
      keyed[static_cast<size_t>(y) * w + x] = isKey ? 1 : 0;
      if (isKey) {
        p &= 0xFFFFFFu;
      } else if (!ownAlpha) {
        p |= 0xFF000000u;
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixels that were keyed at the start do not pass colour on, even after receiving some. The
      // bleeding is therefore one pixel wide: in a row R K K K, with K the key, only the first K
      // becomes R's colour.
      if (keyed[static_cast<size_t>(y) * w + x]) continue;
      const uint32_t rgb = *at(x, y) & 0xFFFFFFu;
      // Left, up, right and down only; diagonal neighbours are not touched.
      const int nx[4] = {x - 1, x, x + 1, x}, ny[4] = {y, y - 1, y, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
        // A transparent pixel takes the first opaque neighbour's colour in image order: once
        // written it no longer has the transparent colour.
        uint32_t& neighbour = *at(nx[k], ny[k]);
        // The value written has 0 in its top byte, so the pixel stays transparent and only its
        // colour changes.
        if (keyed[static_cast<size_t>(ny[k]) * w + nx[k]] && (neighbour & 0xFFFFFFu) == key) neighbour = rgb;
      }
    }
  }
  return copy;
}

}  // namespace

// ---- parameters --------------------------------------------------------------------------------

int Gfx_FillCreateParamsFromDefaults(GraphCreateParams* p) {
  // Copies the global creation defaults into one request's parameters. The wanted divided-graph
  // handles are copied into memory of their own, which the user of the parameters must free with
  // TrackedFree. When that copy cannot be allocated, -1 is returned with the other fields already
  // filled and divHandles null.
  const GraphCreationDefaults& s = GraphicsState.defaults;
  std::memset(p, 0, sizeof(*p));
  p->transparentColor = s.transparentColor;
  p->colorBits = s.colorBits;
  p->channelBits = s.channelBits;
  p->alphaTest = s.alphaTest;
  p->alphaChannel = s.alphaChannel;
  p->cubeMap = s.cubeMap;
  p->blendImage = s.blendImage;
  // The default is stored inverted, so an all-zero defaults record means the option is on.
  p->descriptionOption = s.descriptionOptionInverted ? 0 : 1;
  p->drawable = s.drawable;
  p->mipCount = s.mipCount;
  p->maxTextureSize = s.maxTextureSize;
  p->furtherOption = s.furtherOption;
  p->noSeparateAlpha = s.noSeparateAlpha;
  p->noPaletteGraphs = s.noPaletteGraphs;
  p->keepUntilShutdown = s.keepUntilShutdown;
  p->reservedHandle = s.reservedHandle;
  if (s.divHandles && s.divHandleCount > 0) {
    const size_t bytes = sizeof(int) * static_cast<size_t>(s.divHandleCount);
    p->divHandles = static_cast<int*>(TrackedAlloc(bytes, kGraphicsCreateSource, __LINE__));
    if (!p->divHandles) {
      LogFormatUtf16(u"分割画像グラフィックハンドル値指定用配列のメモリ %dbyte の確保に失敗しました",
                     static_cast<int>(bytes));
      return -1;
    }
    std::memcpy(p->divHandles, s.divHandles, bytes);
    p->divHandleCount = s.divHandleCount;
  }
  return 0;
}

int Gfx_InitGraphLoadParams(GraphLoadParams* p) {
  std::memset(p, 0, sizeof(*p));
  ImageLoadParams_Init(&p->image, 0);
  InitMovieOpenParams(&p->movie);
  const int result = Gfx_FillCreateParamsFromDefaults(&p->create);
  p->noColorKeying = GraphicsState.defaults.noColorKeying;
  return result;
}

// Sets fixed values and ignores the global defaults, for graphs whose format must not depend on
// user settings. The whole record is overwritten without freeing anything it held.
int Gfx_InitGraphCreateParams(GraphCreateParams* p, int colorBits, int alphaChannel, int alphaTest) {
  std::memset(p, 0, sizeof(*p));
  p->transparentColor = 0xFF00FF;
  p->colorBits = colorBits;
  p->alphaTest = alphaTest;
  p->alphaChannel = alphaChannel;
  p->descriptionOption = 1;
  p->mipCount = 1;
  p->furtherOption = 1;
  p->noSeparateAlpha = 1;
  return 0;
}

int Gfx_InitGraphCreateParamsAlt(GraphCreateParams* p, int colorBits, int alphaChannel) {
  Gfx_InitGraphCreateParams(p, colorBits, alphaChannel, 0);
  p->drawable = 1;
  return 0;
}

// ---- one graph ---------------------------------------------------------------------------------

namespace {

// A leading 1 or 0 tells the reader whether an image follows. The record and its pixel data are
// stored as separate blocks, so the job does not depend on the caller's image staying alive.
void PutImage(unsigned char* block, int* offset, const BASEIMAGE* image) {
  AsyncParamPutInt(block, offset, image ? 1 : 0);
  if (!image) return;
  AsyncParamPutBlock(block, offset, image, static_cast<int>(sizeof(BASEIMAGE)));
  AsyncParamPutBlock(block, offset, image->pixels, BaseImage_DataSize(image));
}

BASEIMAGE* GetImage(const unsigned char* block, int* offset, BASEIMAGE* storage) {
  if (!AsyncParamGetInt(block, offset)) return nullptr;
  std::memcpy(storage, AsyncParamGetBlock(block, offset, nullptr), sizeof(BASEIMAGE));
  // The copied record still holds the sender's pixel address, so it is replaced by the address of
  // the pixels inside the block. The image is thus a view, and the job's parameter block must live
  // until the load is done.
  storage->pixels = const_cast<void*>(AsyncParamGetBlock(block, offset, nullptr));
  return storage;
}

// Packs what the job needs; with a null block only measures.
void PackRequest(unsigned char* block, int* offset, const GraphLoadRequest* r) {
  // The order here is the format: UnpackRequest must read the same items in the same sequence.
  // Bitmap fields are not packed, which works because requests with a bitmap are run at once.
  AsyncParamPutInt(block, offset, r->graph);
  AsyncParamPutInt(block, offset, r->reload);
  AsyncParamPutInt(block, offset, r->mirror);
  AsyncParamPutBlock(block, offset, &r->params, static_cast<int>(sizeof(r->params)));
  AsyncParamPutString(block, offset, r->fileName);
  // Missing data is written as a block of size 0, which the reader turns back into a null pointer.
  AsyncParamPutBlock(block, offset, r->fileImage, r->fileImage ? r->fileImageSize : 0);
  AsyncParamPutBlock(block, offset, r->alphaFileImage, r->alphaFileImage ? r->alphaFileImageSize : 0);
  PutImage(block, offset, r->baseImage);
  PutImage(block, offset, r->alphaBaseImage);
}

// Reads what PackRequest wrote; the images, when packed, are read into the two given records.
void UnpackRequest(const unsigned char* block, int* offset, GraphLoadRequest* r, BASEIMAGE* image, BASEIMAGE* alpha) {
  r->graph = AsyncParamGetInt(block, offset);
  r->reload = AsyncParamGetInt(block, offset);
  r->mirror = AsyncParamGetInt(block, offset);
  std::memcpy(&r->params, AsyncParamGetBlock(block, offset, nullptr), sizeof(r->params));
  r->fileName = AsyncParamGetString(block, offset);
  int size = 0;
  r->fileImage = AsyncParamGetBlock(block, offset, &size);
  r->fileImageSize = size;
  // The pointer to an empty block need not be null, yet ReadRequestImages decides by the pointer
  // whether there is file data, so size 0 is mapped back to null.
  if (size == 0) r->fileImage = nullptr;
  r->alphaFileImage = AsyncParamGetBlock(block, offset, &size);
  r->alphaFileImageSize = size;
  if (size == 0) r->alphaFileImage = nullptr;
  r->baseImage = GetImage(block, offset, image);
  r->alphaBaseImage = GetImage(block, offset, alpha);
}

// The end of a graph job: its result on the handle, whose pending load ends; a new graph that could
// not be made loses its handle there.
void EndGraphJob(int graph, int result, bool isNew) {
  // The result and the delete mark are written before the pending load is ended, so that they are
  // in place when EndHandleAsyncLoad looks at the entry. A failed reload keeps its handle, because
  // the graph existed before the job.
  if (HandleEntryHeader* entry = FindHandleEntry(graph)) {
    entry->asyncLoadResult = result < 0 ? -1 : 0;
    if (result < 0 && isNew) entry->deleteWhenLoaded = 1;
  }
  EndHandleAsyncLoad(graph);
}

void Gfx_LoadGraphAsyncJob(AsyncLoadRequest* job) {
  // Passes through the Graph table's lock first, so that the queueing thread has recorded the job
  // on the handle before any loading starts.
  WaitHandleAsyncQueueing(HandleType_Graph);
  GraphLoadRequest r{};
  BASEIMAGE image, alpha;
  int offset = 0;
  const unsigned char* block = job->parameters;
  UnpackRequest(block, &offset, &r, &image, &alpha);
  // The load runs to its end as an argument, before EndGraphJob is entered. The request points
  // into the job's block and the two local images, so nothing may keep those pointers afterwards.
  EndGraphJob(r.graph, Gfx_LoadOneGraph(&r, job), !r.reload);
}

// An empty graph whose making was queued: its textures or memory image are made here, on a loading
// thread.
void Gfx_MakeGraphAsyncJob(AsyncLoadRequest* job) {
  WaitHandleAsyncQueueing(HandleType_Graph);
  int offset = 0;
  const unsigned char* block = job->parameters;
  const int graph = AsyncParamGetInt(block, &offset);
  GraphCreateParams params;
  std::memcpy(&params, AsyncParamGetBlock(block, &offset, nullptr), sizeof(params));
  const int width = AsyncParamGetInt(block, &offset);
  const int height = AsyncParamGetInt(block, &offset);
  const int paletteFlag = AsyncParamGetInt(block, &offset);
  const int paletteBits = AsyncParamGetInt(block, &offset);
  // A queued making is never a reload, so a failure here marks the new handle for deletion.
  EndGraphJob(graph,
              Gfx_SetupGraphTiles(&params, graph, width, height, 0, params.alphaChannel, paletteFlag, paletteBits, 0,
                                  0, job),
              true);
}

// Packs what the making job needs; with a null block only measures.
void PackMaking(unsigned char* block, int* offset, int graph, const GraphCreateParams* params, int width, int height,
                int paletteFlag, int paletteBits) {
  AsyncParamPutInt(block, offset, graph);
  AsyncParamPutBlock(block, offset, params, static_cast<int>(sizeof(*params)));
  AsyncParamPutInt(block, offset, width);
  AsyncParamPutInt(block, offset, height);
  AsyncParamPutInt(block, offset, paletteFlag);
  AsyncParamPutInt(block, offset, paletteBits);
}

// The graph with its making queued, or -1 with the handle deleted when the request cannot be had.
int QueueGraphMaking(int graph, const GraphCreateParams* params, int width, int height, int paletteFlag,
                     int paletteBits) {
  // The wanted divided-graph handles belong to the caller and are gone when the job runs; making
  // one graph does not read them.
  GraphCreateParams copy = *params;
  copy.divHandles = nullptr;
  copy.divHandleCount = 0;
  int size = 0;
  // Packed twice with the same arguments: the first pass has no block and only adds up the size,
  // the second writes into the block allocated with that size. Both passes must see identical
  // data.
  PackMaking(nullptr, &size, graph, &copy, width, height, paletteFlag, paletteBits);
  AsyncLoadRequest* job = AllocAsyncLoadRequest(size);
  if (!job) {
    DeleteHandle(graph);
    return -1;
  }
  job->function = Gfx_MakeGraphAsyncJob;
  int offset = 0;
  PackMaking(job->parameters, &offset, graph, &copy, width, height, paletteFlag, paletteBits);
  return QueueHandleAsyncLoad(HandleType_Graph, graph, job);
}

}  // namespace

// Loads one graph, new or existing. A new graph returns its handle, a reload returns 0, and
// failure gives -1 with a newly made handle deleted again. An asynchronous call that returns a
// handle has merely queued the work; the load's own result appears later on the handle.
int Gfx_LoadGraphRequest(GraphLoadRequest* request, int async) {
  // A bitmap lives in the caller's memory only for the call, so it is read at once.
  if (request->bitmapInfo) async = 0;
  if (!async) ActiveWait();
  const bool isNew = !request->reload;
  if (!isNew) {
    // A reload needs an existing graph with no load under way, since a second load would write the
    // same textures at the same time.
    if (!Gfx_FindGraphEntry(request->graph, 1) || IsHandleAsyncLoading(request->graph) == 1) return -1;
  } else {
    // A reserved handle number of 0 or less means none is wanted, and -1 lets the table choose.
    const int reserved = request->params.create.reservedHandle;
    request->graph = NewHandle(HandleType_Graph, 0, reserved > 0 ? reserved : -1);
    if (request->graph < 0) return -1;
  }
  if (async) {
    // The loader may run after the current folder has changed: it gets the name made absolute.
    GraphLoadRequest packed = *request;
    wchar_t full[kFullPathUnits];
    if (request->fileName) {
      if (BuildFullPath(request->fileName, full, sizeof full, nullptr) < 0)
        WideStrCopyBounded(full, static_cast<int>(sizeof full), request->fileName);
      packed.fileName = full;
    }
    int size = 0;
    PackRequest(nullptr, &size, &packed);
    AsyncLoadRequest* job = AllocAsyncLoadRequest(size);
    if (!job) {
      if (isNew) DeleteHandle(request->graph);
      return -1;
    }
    job->function = Gfx_LoadGraphAsyncJob;
    int offset = 0;
    PackRequest(job->parameters, &offset, &packed);
    // The job first passes through the Graph table's lock, so while it is held here the request
    // cannot finish and free itself before its index is recorded on the handle.
    const int graph = request->graph;
    LockRecord* lock = &HandleTables[HandleType_Graph].lock;
    EnterLock(lock, kGraphicsCreateSource, __LINE__);
    if (QueueAsyncLoad(job) != 0) {
      LeaveLock(lock);
      if (isNew) DeleteHandle(graph);
      return -1;
    }
    // Recorded after the queueing succeeded but still under the lock. If queueing fails there is
    // no pending load to undo, just the handle to delete.
    BeginHandleAsyncLoad(graph, job->index);
    LeaveLock(lock);
    // The handle number was saved in a local before queueing; a reload reports plain success.
    return isNew ? graph : 0;
  }
  if (Gfx_LoadOneGraph(request, nullptr) < 0) {
    if (isNew) DeleteHandle(request->graph);
    return -1;
  }
  return isNew ? request->graph : 0;
}

// Tries the source as an image first and as a movie second. A reload stops after the image
// attempt, so it cannot turn an existing graph into a movie. The image copies belong to the local
// RequestImages and are released on return, after the reload source has taken what it needs.
int Gfx_LoadOneGraph(GraphLoadRequest* request, void* asyncData) {
  RequestImages images;
  if (ReadRequestImages(request, images)) {
    if (Gfx_CreateOrFillGraphFromImages(request, images.image, images.alpha, asyncData) < 0) return -1;
    // Recorded only after the pixels were written, so a failed load leaves no source behind for
    // the restore to read.
    RecordReloadSource(request->graph, request, images);
    return 0;
  }
  if (request->reload) return -1;
  if (request->fileName) {
    // Opened just to find out whether the file exists, so that a missing file is logged as such
    // and not handed to the movie reader.
    const int file = OpenFileHandleWide(request->fileName, 0, 0);
    if (file <= 0) {
      LogFormatUtf16(u"画像ファイル %ls がありません", request->fileName);
      return -1;
    }
    DeleteFileHandle(file);
  }
  // A file or file image that is no image could still be a movie: shown black until its first
  // frame arrives.
  if (Gfx_SetupMovieGraph(request, asyncData) < 0) return -1;
  Gfx_FillGraph(request->graph, 0, 0, 0, 255);
  return 0;
}

// Creates the tiles of a new graph and fills them, or refills an existing graph. The order matters
// for a new one: the tiles are set up first, with the format taken from the image, and the pixels
// are written into them after. A result above 0 from either step is reduced to 0.
int Gfx_CreateOrFillGraphFromImages(GraphLoadRequest* request, BASEIMAGE* image, BASEIMAGE* alphaImage,
                                    void* asyncData) {
  GraphLoadParams& params = request->params;
  BASEIMAGE* bled = nullptr;
  // Skipped for a reload, and where no colour keying is wanted, as there is then no key colour to
  // keep out of the filtered edges.
  if (!request->reload && params.edgeBleeding && !params.noColorKeying) {
    bled = BleedEdges(image, params.create.transparentColor & 0xFFFFFFu);
    if (!bled) return -1;
    image = bled;
  }
  // Work on local records, so that the caller's images keep their formats.
  BASEIMAGE color = *image;
  BASEIMAGE alpha{};
  if (alphaImage) alpha = *alphaImage;
  // The format record is changed here, which touches the local copy alone; the pixels are still
  // shared with the original image.
  ColorFormat_UpdateXMask(&color.colorFormat);
  if (alphaImage) ColorFormat_UpdateXMask(&alpha.colorFormat);
  // Stored in the request's own parameters, not in a local, so that the creation below reads the
  // same key.
  if (params.transparentFromTopLeft && color.width > 0 && color.height > 0)
    params.create.transparentColor = BaseImage_GetPixelArgb8(&color, 0, 0) & 0xFFFFFFu;

  int result = 0;
  const PixelRect whole{0, 0, color.width, color.height};
  if (request->reload) {
    GraphEntry* entry = Gfx_FindGraphEntry(request->graph, asyncData ? 1 : 0);
    // A reload never changes a graph's size, so colour image and alpha image must both match it
    // exactly.
    if (!entry || entry->width != color.width || entry->height != color.height ||
        (alphaImage && (alpha.width != color.width || alpha.height != color.height))) {
      result = -1;
    } else {
      // wholeImage is 0 here, so the pixels go through this graph's own draw tiles. A newly
      // created graph passes 1 below and fills the shared image directly.
      result = Gfx_BuildGraphFromImage(&whole, 0, 0, request->graph, &color, alphaImage ? &alpha : nullptr, 0,
                                       params.noColorKeying ? 0 : 1, 0, asyncData);
    }
  } else {
    result = Gfx_CreateGraphFromImageParamsCore(&params, request->graph, &color, alphaImage ? &alpha : nullptr,
                                                asyncData);
    if (result >= 0)
      result = Gfx_BuildGraphFromImage(&whole, 0, 0, request->graph, &color, alphaImage ? &alpha : nullptr,
                                       params.create.blendImage, params.noColorKeying ? 0 : 1, 1, asyncData);
  }
  // Released after the last use of color, whose pixel pointer belongs to the bled copy when there
  // is one.
  FreeBaseImage(bled);
  return result < 0 ? -1 : 0;
}

int Gfx_CreateGraphFromImageParamsCore(const GraphLoadParams* loadParams, int handle, const BASEIMAGE* image,
                                       const BASEIMAGE* alphaImage, void* asyncData) {
  if (!GraphicsState.started) return -1;
  if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
  // Cube map, channels and float flag are overwritten by what the image has, so a copy is used and
  // the caller's load parameters stay usable for further images.
  GraphCreateParams params = loadParams->create;
  params.cubeMap = image->faceCount == 6 ? 1 : 0;
  int palette = 0, paletteBits = 0;
  // A palette graph is made only when nothing would be lost: no separate alpha image, palettes not
  // switched off, and in software mode no alpha in the palette image itself. Otherwise the graph
  // gets true colour and the pixels are converted when written.
  if (IsPaletteImage(image) && !alphaImage && !params.noPaletteGraphs &&
      !(ImageHasAlpha(image) && !GraphicsState.hardware)) {
    palette = 1;
    paletteBits = 8;
  }
  if (image->colorFormat.channelCount != 0) {
    // The texture format is chosen from the plain fields for draw-able graphs too, so they are
    // written in both cases.
    params.channelCount = image->colorFormat.channelCount;
    params.channelBits = image->colorFormat.channelBits;
    params.isFloat = image->colorFormat.isFloat;
    if (params.drawable) {
      params.drawableChannelCount = image->colorFormat.channelCount;
      params.drawableFloat = image->colorFormat.isFloat;
    }
  }
  // Alpha in the image or a separate alpha image decides the channel; the alphaChannel setting of
  // the load parameters is not used on this path.
  const int alphaChannel = ImageHasAlpha(image) || alphaImage ? 1 : 0;
  // An image without mipmaps ends up passing 0 levels to the setup, and an image with 5 passes 5.
  const int mips = image->mipmapCount > 0 ? image->mipmapCount : -1;
  GraphEntry* entry = Gfx_FindGraphEntry(handle, asyncData ? 1 : 0);
  if (!entry) return -1;
  entry->keepOnDeleteAll = params.keepOnDeleteAll;
  entry->keepUntilShutdown = params.keepUntilShutdown;
  return Gfx_SetupGraphTiles(&params, handle, image->width, image->height, 0, alphaChannel, palette, paletteBits,
                             image->colorFormat.kind, mips > 0 ? mips : 0, asyncData);
}

// ---- public creation ---------------------------------------------------------------------------

int Gfx_CreateGraphFromImageParams(const GraphLoadParams* params, int handle, int reload, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int, int async, void*) {
  // The handle counts only for a reload; for a new graph the request starts at -1 and
  // Gfx_LoadGraphRequest obtains one.
  GraphLoadRequest request{};
  request.params = *params;
  request.reload = reload;
  request.graph = reload ? handle : -1;
  request.baseImage = image;
  request.alphaBaseImage = alphaImage;
  return Gfx_LoadGraphRequest(&request, async);
}

int Gfx_CreateGraphFromMemoryParams(const GraphLoadParams* params, int reload, int handle, const void* image, int size,
                                    const void* alphaImage, int alphaSize, int, int mirror, int async) {
  // Either source may be an image or a movie, as the data takes the same path as a file. The data
  // is packed into the job when async is set, so the caller may release it after the call.
  GraphLoadRequest request{};
  request.params = *params;
  request.reload = reload;
  request.graph = reload ? handle : -1;
  request.fileImage = image;
  request.fileImageSize = size;
  request.alphaFileImage = alphaImage;
  request.alphaFileImageSize = alphaSize;
  request.mirror = mirror;
  return Gfx_LoadGraphRequest(&request, async);
}

int Gfx_CreateGraphFromImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag, void* asyncData) {
  GraphLoadParams params;
  if (Gfx_InitGraphLoadParams(&params) < 0) return -1;
  const int result =
      Gfx_CreateGraphFromImageParams(&params, -1, 0, image, alphaImage, textureFlag, GetLoadAsync(), asyncData);
  // The copied list of wanted handles is not needed for a single graph, and it belongs to the
  // parameters made here, so it is freed whether or not the load succeeded.
  TrackedFree(params.create.divHandles);
  return result;
}

int Gfx_CreateGraphFromImageDefault(const BASEIMAGE* image) {
  return Gfx_CreateGraphFromImage(image, nullptr, 0, nullptr);
}

int Gfx_CreateGraphFromImages(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int, void* asyncData) {
  // Runs on the calling thread in every case; asyncData is passed on but queues nothing. Unlike
  // the load by request, it records no reload source, so Gfx_RestoreGraphsFromSources skips the
  // graph.
  GraphLoadRequest request{};
  if (Gfx_InitGraphLoadParams(&request.params) < 0) return -1;
  // Freed at once and cleared, because one graph does not use the wanted divided-graph handles and
  // the pointer must not be freed again.
  TrackedFree(request.params.create.divHandles);
  request.params.create.divHandles = nullptr;
  const int reserved = request.params.create.reservedHandle;
  request.graph = NewHandle(HandleType_Graph, 0, reserved > 0 ? reserved : -1);
  if (request.graph < 0) return -1;
  if (Gfx_CreateOrFillGraphFromImages(&request, const_cast<BASEIMAGE*>(image), const_cast<BASEIMAGE*>(alphaImage),
                                      asyncData) < 0) {
    DeleteHandle(request.graph);
    return -1;
  }
  return request.graph;
}

int Gfx_CreateGraphFromMemory(const void* image, int size, const void* alphaImage, int alphaSize, int textureFlag,
                              int mirror) {
  GraphLoadParams params;
  if (Gfx_InitGraphLoadParams(&params) < 0) return -1;
  const int result = Gfx_CreateGraphFromMemoryParams(&params, 0, -1, image, size, alphaImage, alphaSize, textureFlag,
                                                     mirror, GetLoadAsync());
  TrackedFree(params.create.divHandles);
  return result;
}

void* Gfx_WorkerAsyncData(int worker) {
  // The address is only a non-null mark. The functions here turn asyncData into a 0 or 1 for their
  // lookups, so a static variable is enough and nothing is read from it.
  static int marker;
  return worker ? &marker : nullptr;
}

// Makes an empty graph with no image behind it. The keep flags are set on the entry before the
// tiles exist, so they already hold while a queued making is waiting. With async set, the handle
// comes back before the graph can be used.
int Gfx_MakeGraphAsync(const GraphCreateParams* params, int width, int height, int, int paletteFlag, int paletteBits,
                       int async, void* asyncData) {
  if (!GraphicsState.started || width <= 0 || height <= 0) return -1;
  const int reserved = params->reservedHandle;
  const int handle = NewHandle(HandleType_Graph, 0, reserved > 0 ? reserved : -1);
  if (handle < 0) return -1;
  GraphEntry* entry = Gfx_FindGraphEntry(handle, 1);
  entry->keepOnDeleteAll = params->keepOnDeleteAll;
  entry->keepUntilShutdown = params->keepUntilShutdown;
  if (async) return QueueGraphMaking(handle, params, width, height, paletteFlag, paletteBits);
  if (Gfx_SetupGraphTiles(params, handle, width, height, 0, params->alphaChannel, paletteFlag, paletteBits, 0, 0,
                          asyncData) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

// ---- divided graphs ----------------------------------------------------------------------------

int CreateDivGraphFromGraphImage(GraphLoadRequest* r, BASEIMAGE* image, BASEIMAGE* alphaImage, void* asyncData) {
  // The grid may have more places than cells, but not fewer: 7 cells in 4 by 2 are accepted, 9 are
  // refused.
  if (r->divCount > r->divColumns * r->divRows) return -1;
  // A step of 0 or less means the cells lie side by side. A larger step leaves gaps: width 32 with
  // step 40 puts the cells at 0, 40, 80.
  const int stepX = r->stepX > 0 ? r->stepX : r->cellWidth;
  const int stepY = r->stepY > 0 ? r->stepY : r->cellHeight;
  if (r->reload) {
    // A reload measures by full steps, creation below by the far edge of each cell. With 4
    // columns, step 40 and width 32, a reload wants an image 160 wide, while creation needs 120 +
    // 32 = 152.
    if (image->width < r->divColumns * stepX || image->height < r->divRows * stepY) return -1;
    if (alphaImage && (alphaImage->width != image->width || alphaImage->height != image->height)) return -1;
    if (r->params.transparentFromTopLeft)
      r->params.create.transparentColor = BaseImage_GetPixelArgb8(image, 0, 0) & 0xFFFFFFu;
    return Gfx_TransferImageToDivGraphs(image, alphaImage, r->divCount, r->divColumns, r->divRows, r->cellWidth,
                                        r->cellHeight, stepX, stepY, r->handles, r->mirror,
                                        r->params.noColorKeying ? 0 : 1, asyncData);
  }
  // The whole picture is made as one graph first and the cells are then derived from it, so they
  // share one set of textures instead of holding a copy each.
  GraphLoadRequest whole = *r;
  whole.graph = r->wholeGraph;
  whole.reload = 0;
  if (Gfx_CreateOrFillGraphFromImages(&whole, image, alphaImage, asyncData) < 0) return -1;
  for (int i = 0; i < r->divCount; ++i) {
    const int row = i / r->divColumns, column = i % r->divColumns;
    // Cells are numbered left to right and then down. The image was mirrored when read, so the
    // column order is turned round to keep each number on its own picture: with 4 columns and step
    // 32, cell 0 is at x 96.
    const int x = r->mirror ? stepX * (r->divColumns - 1 - column) : stepX * column;
    const int y = stepY * row;
    // Checked per cell, so unused places of the grid may lie outside the image. On failure the
    // handles are left as they are; Gfx_LoadDivGraphs or the job ends them.
    if (x + r->cellWidth > image->width || y + r->cellHeight > image->height) {
      LogAddLineUtf16(u"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 "
                      u"in CreateDivGraphFromGraphImage\n");
      return -1;
    }
    if (Gfx_DeriveGraphChecked(r->handles[i], 0, x, static_cast<float>(x), y, static_cast<float>(y), r->cellWidth,
                               static_cast<float>(r->cellWidth), r->cellHeight, static_cast<float>(r->cellHeight),
                               r->wholeGraph, asyncData) < 0) {
      LogAddLineUtf16(u"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
      return -1;
    }
  }
  return 0;
}

// Runs a whole division on the current thread, called either directly or from the job. Reading and
// dividing are logged as separate failures, but only when there is a file name to report.
int Gfx_LoadDivGraphs(GraphLoadRequest* r, void* asyncData) {
  RequestImages images;
  int result = -1;
  if (!ReadRequestImages(r, images)) {
    if (r->fileName) LogFormatUtf16(u"画像ファイル %ls のロードに失敗しました", r->fileName);
  } else if (CreateDivGraphFromGraphImage(r, images.image, images.alpha, asyncData) < 0) {
    if (r->fileName) LogFormatUtf16(u"画像ファイル %ls の分割読み込みに失敗しました", r->fileName);
  } else {
    result = 0;
    // The source is stored once on the first cell and the others share it by reference count, so a
    // division of 100 cells keeps one copy of its file data, not 100.
    RecordReloadSource(r->handles[0], r, images);
    for (int i = 1; i < r->divCount; ++i) Gfx_CopyReloadSource(r->handles[i], r->handles[0]);
  }
  if (!r->reload) {
    // The whole-image handle serves only for deriving the cells, so it goes on success as well as
    // on failure. The request keeps -1 to show that it is gone.
    DeleteHandle(r->wholeGraph);
    r->wholeGraph = -1;
    // The cells of a queued division are ended by their job, which holds their pending loads.
    if (result < 0 && !asyncData) {
      for (int i = 0; i < r->divCount; ++i) {
        DeleteHandle(r->handles[i]);
        r->handles[i] = -1;
      }
    }
  }
  return result;
}

namespace {

// What a queued division needs besides the request of one graph: the cell grid, the whole-image
// handle and the cell handles.
void PackDivision(unsigned char* block, int* offset, const GraphLoadRequest* r) {
  // The grid follows the single-graph request in the block, and Gfx_LoadDivGraphsAsyncJob reads
  // the values in the same order as this list. The handles come last, because their length depends
  // on divCount.
  PackRequest(block, offset, r);
  for (int v : {r->divCount, r->divColumns, r->divRows, r->cellWidth, r->cellHeight, r->stepX, r->stepY,
                r->wholeGraph})
    AsyncParamPutInt(block, offset, v);
  AsyncParamPutBlock(block, offset, r->handles, r->divCount * static_cast<int>(sizeof(int)));
}

void Gfx_LoadDivGraphsAsyncJob(AsyncLoadRequest* job) {
  WaitHandleAsyncQueueing(HandleType_Graph);
  GraphLoadRequest r{};
  BASEIMAGE image, alpha;
  int offset = 0;
  const unsigned char* block = job->parameters;
  UnpackRequest(block, &offset, &r, &image, &alpha);
  r.divCount = AsyncParamGetInt(block, &offset);
  r.divColumns = AsyncParamGetInt(block, &offset);
  r.divRows = AsyncParamGetInt(block, &offset);
  r.cellWidth = AsyncParamGetInt(block, &offset);
  r.cellHeight = AsyncParamGetInt(block, &offset);
  r.stepX = AsyncParamGetInt(block, &offset);
  r.stepY = AsyncParamGetInt(block, &offset);
  r.wholeGraph = AsyncParamGetInt(block, &offset);
  // Not packed, as they can be derived from the whole-number sizes.
  r.cellWidthF = static_cast<float>(r.cellWidth);
  r.cellHeightF = static_cast<float>(r.cellHeight);
  // The handles are copied out of the block into an array that can be written, and the request
  // points at it for the length of the job.
  std::vector<int> handles(static_cast<size_t>(r.divCount));
  std::memcpy(handles.data(), AsyncParamGetBlock(block, &offset, nullptr), handles.size() * sizeof(int));
  r.handles = handles.data();
  const int result = Gfx_LoadDivGraphs(&r, job);
  // Each cell counted this job as its pending load, so each is ended here with the same result.
  // The numbers are still intact, since Gfx_LoadDivGraphs does not reset them to -1 when asyncData
  // is given.
  for (int handle : handles) EndGraphJob(handle, result, !r.reload);
}

}  // namespace

// Obtains the handles for a division, then loads it at once or queues one job for all cells.
// Returns 0 or -1, with the handles delivered through r->handles. When new handles cannot all be
// had, those already made are deleted and the array holds -1.
int Gfx_LoadDivGraphRequest(GraphLoadRequest* r, int async) {
  if (r->divCount <= 0) return -1;
  // A bitmap lives in the caller's memory only for the call, so it is read at once.
  if (r->bitmapInfo) async = 0;
  if (r->reload) {
    for (int i = 0; i < r->divCount; ++i)
      if (IsHandleAsyncLoading(r->handles[i]) == 1) return -1;
  } else {
    const GraphCreateParams& c = r->params.create;
    // The wanted handles are used only if there are enough for every cell; a shorter list is
    // ignored as a whole.
    const bool wanted = c.divHandles && c.divHandleCount >= r->divCount;
    // Filled with -1 before the first handle is made, so that the cleanup can tell which entries
    // were really obtained when the loop stops early.
    for (int i = 0; i < r->divCount; ++i) r->handles[i] = -1;
    bool ok = true;
    for (int i = 0; i < r->divCount && ok; ++i) {
      r->handles[i] = NewHandle(HandleType_Graph, 0, wanted ? c.divHandles[i] : -1);
      ok = r->handles[i] >= 0;
    }
    // Freed here once used, and cleared so that the TrackedFree in LoadDivGraphs does not free the
    // same memory again. A list that was too short stays for that caller to free.
    if (wanted) {
      TrackedFree(r->params.create.divHandles);
      r->params.create.divHandles = nullptr;
      r->params.create.divHandleCount = 0;
    }
    r->wholeGraph = ok ? NewHandle(HandleType_Graph, 0, -1) : -1;
    if (!ok || r->wholeGraph < 0) {
      for (int i = 0; i < r->divCount; ++i) {
        if (r->handles[i] >= 0) DeleteHandle(r->handles[i]);
        r->handles[i] = -1;
      }
      return -1;
    }
  }
  if (!async) return Gfx_LoadDivGraphs(r, nullptr);

  // One request makes the whole division on a loading thread; each cell counts it as its pending
  // load. The name is made absolute for a loader that runs after the current folder changed, and
  // the wanted handles, the caller's, are not read there.
  GraphLoadRequest packed = *r;
  packed.params.create.divHandles = nullptr;
  packed.params.create.divHandleCount = 0;
  wchar_t full[kFullPathUnits];
  if (r->fileName) {
    if (BuildFullPath(r->fileName, full, sizeof full, nullptr) < 0)
      WideStrCopyBounded(full, static_cast<int>(sizeof full), r->fileName);
    packed.fileName = full;
  }
  // Undoes the handles when the job cannot be allocated or queued. A reload returns early, because
  // its handles belong to graphs that existed before.
  auto dropNew = [r] {
    if (r->reload) return;
    DeleteHandle(r->wholeGraph);
    r->wholeGraph = -1;
    for (int i = 0; i < r->divCount; ++i) {
      DeleteHandle(r->handles[i]);
      r->handles[i] = -1;
    }
  };
  int size = 0;
  PackDivision(nullptr, &size, &packed);
  AsyncLoadRequest* job = AllocAsyncLoadRequest(size);
  if (!job) {
    dropNew();
    return -1;
  }
  job->function = Gfx_LoadDivGraphsAsyncJob;
  int offset = 0;
  PackDivision(job->parameters, &offset, &packed);
  LockRecord* lock = &HandleTables[HandleType_Graph].lock;
  EnterLock(lock, kGraphicsCreateSource, __LINE__);
  int index = -1;
  // The index is taken through the out parameter while the lock is held, and the job is not
  // touched after queueing.
  if (QueueAsyncLoad(job, &index) != 0) {
    LeaveLock(lock);
    dropNew();
    return -1;
  }
  // All cells are marked before the lock is left, since the job waits on that lock and then ends
  // the pending load of every cell.
  for (int i = 0; i < r->divCount; ++i) BeginHandleAsyncLoad(r->handles[i], index);
  LeaveLock(lock);
  return 0;
}

namespace {

// Fills in the cell grid shared by the memory and image sources, then loads.
int LoadDivGraphs(GraphLoadRequest& r, int count, int columns, int rows, int width, int height, int* handles,
                  int mirror, int async) {
  // The request must already have its source and its initialized parameters. What is left of the
  // wanted handles is freed here, after the load, on success and failure alike.
  r.divCount = count;
  r.divColumns = columns;
  r.divRows = rows;
  r.cellWidth = width;
  r.cellHeight = height;
  r.cellWidthF = static_cast<float>(width);
  r.cellHeightF = static_cast<float>(height);
  r.handles = handles;
  r.mirror = mirror;
  const int result = Gfx_LoadDivGraphRequest(&r, async);
  TrackedFree(r.params.create.divHandles);
  return result;
}

}  // namespace

int Gfx_CreateDivGraphsFromMemory(const void* image, int size, int count, int columns, int rows, int width,
                                  int height, int* handles, int, int mirror, const void* alphaImage, int alphaSize) {
  GraphLoadRequest r{};
  if (Gfx_InitGraphLoadParams(&r.params) < 0) return -1;
  r.fileImage = image;
  r.fileImageSize = size;
  r.alphaFileImage = alphaImage;
  r.alphaFileImageSize = alphaSize;
  return LoadDivGraphs(r, count, columns, rows, width, height, handles, mirror, GetLoadAsync());
}

int Gfx_CreateDivGraphsFromImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns,
                                 int rows, int width, int height, int* handles, int mirror) {
  GraphLoadRequest r{};
  if (Gfx_InitGraphLoadParams(&r.params) < 0) return -1;
  r.baseImage = image;
  r.alphaBaseImage = alphaImage;
  // Runs at once whatever the global asynchronous setting says, unlike the version for file data.
  return LoadDivGraphs(r, count, columns, rows, width, height, handles, mirror, 0);
}

// ---- transfers ---------------------------------------------------------------------------------

namespace {
int Gfx_BuildGraphFromPlainImage(const PixelRect& rect, int x, int y, int graph, GraphEntry* entry,
                                 const BASEIMAGE* image, const BASEIMAGE* alphaImage, int colorKeying,
                                 int wholeImage, void* asyncData);
}  // namespace

// Writes a rectangle of an image into a graph, in steps: clip to the image, decompress what the
// target cannot take, build the alpha of a blend texture, then hand over to
// Gfx_BuildGraphFromPlainImage. The caller's images are never changed; each step that needs other
// pixels swaps the local pointer to a temporary, released at the end. An empty rectangle is a
// success that writes nothing.
int Gfx_BuildGraphFromImage(const PixelRect* sourceRect, int x, int y, int graph, const BASEIMAGE* image,
                            const BASEIMAGE* alphaImage, int blendImage, int colorKeying, int wholeImage,
                            void* asyncData) {
  if (!GraphicsState.started) return -1;
  GraphEntry* entry = Gfx_FindGraphEntry(graph, asyncData ? 1 : 0);
  if (!entry || !entry->origImage) return -1;
  OrigImage* orig = entry->origImage;
  PixelRect rect = *sourceRect;
  // A graph written at (x, y) keeps the source position (-x, -y), so its restore asks for a
  // rectangle reaching before and past the image: only the part the image has is read, and it
  // lands where it was written.
  if (rect.left < 0) {
    // Take a graph 64 wide whose image of width 32 was written at x 10. Its restore asks for -10
    // to 54: x becomes 10, left 0, and right is cut to 32, so the picture lands at 10 again.
    x -= rect.left;
    rect.left = 0;
  }
  if (rect.top < 0) {
    y -= rect.top;
    rect.top = 0;
  }
  if (rect.right > image->width) rect.right = image->width;
  if (rect.bottom > image->height) rect.bottom = image->height;
  if (IsBlockCompressed(image->colorFormat.kind)) {
    // Compressed data exists in blocks of 4 by 4 pixels, so the far edges are rounded up after the
    // clipping: a width of 30 becomes 32. This can reach past the image's stated size.
    rect.right = (rect.right + 3) / 4 * 4;
    rect.bottom = (rect.bottom + 3) / 4 * 4;
  }
  // An image with six faces fits only a cube map, and a cube map takes only such an image.
  if ((image->faceCount == 6) != (orig->format.cubeMap != 0)) return -1;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;

  // Images the target cannot take as they are (block kinds in software mode, or what the device
  // refuses) are decompressed into temporary copies; the caller's images stay as they were.
  int convert = 0, alphaConvert = 0;
  // For textures the device decides for each image whether it can be used as it is; in memory
  // images any block-compressed kind has to be converted.
  if (orig->format.inTextures) {
    GfxBackend_CheckImageTextureFormat(orig, image->colorFormat.kind, &convert,
                                       alphaImage ? alphaImage->colorFormat.kind : -1, &alphaConvert);
  } else {
    convert = IsBlockCompressed(image->colorFormat.kind);
    alphaConvert = alphaImage && IsBlockCompressed(alphaImage->colorFormat.kind);
  }
  BASEIMAGE plain, plainAlpha;
  bool ownPlain = false, ownPlainAlpha = false;
  if (convert) {
    plain = *image;
    if (BaseImage_DecompressDxt(&plain, 0) < 0) {
      LogAddLineUtf16(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    // The record was copied, so both shared one pixel pointer before the call. Only if
    // decompression put a new buffer there is it ours to release.
    ownPlain = plain.pixels != image->pixels;
    image = &plain;
  }
  if (alphaConvert) {
    plainAlpha = *alphaImage;
    if (BaseImage_DecompressDxt(&plainAlpha, 0) < 0) {
      // The colour copy may already be made when the alpha copy fails, so it has to be released on
      // this path.
      if (ownPlain) BaseImage_Release(&plain);
      LogAddLineUtf16(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    ownPlainAlpha = plainAlpha.pixels != alphaImage->pixels;
    alphaImage = &plainAlpha;
  }
  // A blend image holds its blend value in its colour (software's one channel is its red), while
  // the devices' blend stages read it from the texture's alpha: the texture takes the red as its
  // alpha, on every face. A blend graph's own images take it also when the caller does not say so
  // (the restore and the reloads pass no flag), or the graph would come back without its wipe.
  BASEIMAGE redAsAlpha{};
  const bool blendTexture = orig->format.inTextures && (blendImage != 0 || orig->format.blendImage);
  if (blendTexture) {
    const int faces = image->faceCount == 6 ? 6 : 1;
    // Wide enough for a rectangle rounded out to whole blocks.
    const int width = std::max<int>(image->width, rect.right), height = std::max<int>(image->height, rect.bottom);
    // The faces are stacked in one tall image: six faces of height 64 need 384 rows. The record's
    // height is then set back to one face, and the face count tells how many follow.
    bool ok = BaseImage_CreateArgb8(width, height * faces, &redAsAlpha) == 0;
    if (ok) {
      redAsAlpha.height = height;
      redAsAlpha.faceCount = image->faceCount;
    }
    for (int face = 0; ok && face < faces; ++face) {
      const BaseImageLevel from = BaseImage_LevelOf(image, face, 0);
      // Each face starts height rows after the one before. The rectangle is written at its own
      // left and top, so positions in the copy equal those in the source and the rectangle stays
      // valid for the next step.
      ok = ConvertPixelRect(static_cast<uint8_t*>(redAsAlpha.pixels) + static_cast<size_t>(face) * height * redAsAlpha.pitch,
                            redAsAlpha.pitch, &redAsAlpha.colorFormat, from.pixels, from.pitch, &image->colorFormat,
                            nullptr, 0, nullptr, rect.left, rect.top, &rect, 0, 0, 0, 1, 0) >= 0;
    }
    if (!ok) {
      BaseImage_Release(&redAsAlpha);
      if (ownPlain) BaseImage_Release(&plain);
      if (ownPlainAlpha) BaseImage_Release(&plainAlpha);
      LogAddLineUtf16(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    image = &redAsAlpha;
    // A separate alpha image or a key colour would replace the alpha just taken from the red, so
    // both are switched off.
    alphaImage = nullptr;
    colorKeying = 0;
  }
  const int result = Gfx_BuildGraphFromPlainImage(rect, x, y, graph, entry, image, alphaImage, colorKeying,
                                                  wholeImage, asyncData);
  // Released only now, since image or alphaImage may have pointed at any of these temporaries
  // during the write.
  if (blendTexture) BaseImage_Release(&redAsAlpha);
  if (ownPlain) BaseImage_Release(&plain);
  if (ownPlainAlpha) BaseImage_Release(&plainAlpha);
  return result;
}

namespace {

int Gfx_BuildGraphFromPlainImage(const PixelRect& rect, int x, int y, int graph, GraphEntry* entry,
                                 const BASEIMAGE* image, const BASEIMAGE* alphaImage, int colorKeying,
                                 int wholeImage, void* asyncData) {
  // Takes images that are already in a format the target accepts. Textures go to the back end
  // whole; for memory images the rectangle is clipped to the target here, and an area wholly
  // outside counts as success.
  OrigImage* orig = entry->origImage;
  if (orig->format.inTextures)
    return GfxBackend_BltImageToGraph(&rect, x, y, graph, image, alphaImage, colorKeying, wholeImage,
                                      asyncData ? 1 : 0) < 0
               ? -1
               : 0;
  // The shared image's full area, or just the part this graph shows, whose coordinates start at
  // the graph's own corner.
  MEMIMG* view = wholeImage ? &orig->memImg : &entry->memImg;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int sx = rect.left, sy = rect.top, dx = x, dy = y;
  if (dx < 0) {
    // A negative destination skips the part left of the edge: x -5 with width 20 starts 5 pixels
    // further into the source, is 15 wide and lands at 0.
    sx -= dx;
    width += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    height += dy;
    dy = 0;
  }
  // Clipped after the negative part was removed, so dx is already 0 or more.
  if (width > view->Width - dx) width = view->Width - dx;
  if (height > view->Height - dy) height = view->Height - dy;
  if (width <= 0 || height <= 0) return 0;
  if (MemImgLoadBaseImage(image, alphaImage, view, sx, sy, width, height, dx, dy, colorKeying) < 0) return -1;
  MemImgBase* base = orig->memImg.Base;
  if (base->UsePalette == 1) {
    // A palette image is keyed by index and not by colour, so the key colour is looked up in the
    // image's palette. If it is not there, index 0 is stored.
    const int index = PaletteKeyIndex(image->colorFormat.palette, GraphicsState.defaults.transparentColor & 0xFFFFFFu,
                                      base->ColorType == 1 ? 0 : 1);
    base->TransColor = static_cast<uint32_t>(index < 0 ? 0 : index);
  }
  return 0;
}

}  // namespace

int Gfx_TransferImagesToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect* sourceRect, int x,
                              int y, int graph, int colorKeying, void* asyncData) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, asyncData ? 1 : 0);
  if (!entry) return -1;
  // Keeps where the graph's corner lies in the source image, so a restore can ask for the same
  // part: pixels 64 onward written at x 0 give 64, and pixel 0 written at x 10 gives -10.
  entry->sourceX = sourceRect->left - x;
  entry->sourceY = sourceRect->top - y;
  entry->sourceXF = static_cast<float>(entry->sourceX);
  entry->sourceYF = static_cast<float>(entry->sourceY);
  return Gfx_BuildGraphFromImage(sourceRect, x, y, graph, image, alphaImage, 0, colorKeying, 0, asyncData);
}

int Gfx_TransferImageAt(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y, int graph, int colorKeying,
                        void* asyncData) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, asyncData ? 1 : 0);
  if (!entry) return -1;
  entry->sourceX = x;
  entry->sourceY = y;
  entry->sourceXF = static_cast<float>(x);
  entry->sourceYF = static_cast<float>(y);
  const PixelRect whole{0, 0, image->width, image->height};
  return Gfx_BuildGraphFromImage(&whole, x, y, graph, image, alphaImage, 0, colorKeying, 0, asyncData);
}

int Gfx_TransferImageToGraphRect(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const PixelRect* sourceRect,
                                 int x, int y, int graph) {
  // The global default decides about colour keying here. The lookup is that of the calling thread,
  // so a graph still being loaded is not a target for this call.
  return Gfx_TransferImagesToGraph(image, alphaImage, sourceRect, x, y, graph,
                                   GraphicsState.defaults.noColorKeying ? 0 : 1, nullptr);
}

int Gfx_TransferImageToGraph(const ColorFormat* format, HBITMAP bitmap, HBITMAP alphaBitmap, const BASEIMAGE* image,
                             const BASEIMAGE* alphaImage, int x, int y, int graph) {
  BASEIMAGE fromBitmap{}, alphaFromBitmap{};
  auto viewBitmap = [format](HBITMAP handle, BASEIMAGE* out) {
    BITMAP header{};
    // Only a bitmap whose pixels are in memory, such as a DIB section, has an address in bmBits.
    // Without one, or without a format to describe the pixels, the transfer fails.
    if (!format || GetObjectA(handle, sizeof header, &header) == 0 || !header.bmBits) return false;
    out->colorFormat = *format;
    out->width = header.bmWidth;
    out->height = header.bmHeight < 0 ? -header.bmHeight : header.bmHeight;
    // Rows of such a bitmap are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, rounded up to
    // 96, which makes 12 bytes.
    out->pitch = (header.bmWidth * header.bmBitsPixel + 31) / 32 * 4;
    // A view, not a copy: the pixels still belong to the bitmap and are not released here. It has
    // to exist until the reload source has cloned the image.
    out->pixels = header.bmBits;
    return true;
  };
  // A given bitmap takes the place of the base images, the alpha image included, even when no
  // alpha bitmap comes with it.
  if (bitmap) {
    if (!viewBitmap(bitmap, &fromBitmap)) return -1;
    image = &fromBitmap;
    alphaImage = nullptr;
    if (alphaBitmap) {
      if (!viewBitmap(alphaBitmap, &alphaFromBitmap)) return -1;
      alphaImage = &alphaFromBitmap;
    }
  }
  if (!image) return -1;
  const PixelRect whole{0, 0, image->width, image->height};
  if (Gfx_TransferImageToGraphRect(image, alphaImage, &whole, x, y, graph) < 0) return -1;
  // What was written is what a device restore must bring back.
  return Gfx_SetReloadSource(graph, -1, nullptr, nullptr, 0, nullptr, 0, image, alphaImage, 0, 0,
                             GraphicsState.defaults.noColorKeying, 0);
}

int Gfx_TransferImageToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns, int,
                                 int cellWidth, int cellHeight, int stepX, int stepY, const int* handles,
                                 int rightToLeft, int colorKeying, void* asyncData) {
  // Refills the cells of an existing division. If all cells still share one image, the picture is
  // written to it in one go; otherwise each cell gets its own rectangle. The result is the same on
  // screen, but the second way needs a transfer for every cell.
  if (count <= 0 || columns <= 0) return -1;
  GraphEntry* first = Gfx_FindGraphEntry(handles[0], asyncData ? 1 : 0);
  if (!first) return -1;
  const OrigImage* shared = first->origImage;
  // The loop stops at the first cell with another image, so handles after that one are checked
  // only when their own transfer comes.
  bool allShared = true;
  for (int i = 1; i < count && allShared; ++i) {
    GraphEntry* e = Gfx_FindGraphEntry(handles[i], asyncData ? 1 : 0);
    if (!e) return -1;
    allShared = e->origImage == shared;
  }
  if (allShared) {
    const PixelRect whole{0, 0, image->width, image->height};
    return Gfx_BuildGraphFromImage(&whole, 0, 0, handles[0], image, alphaImage, 0, colorKeying, 1, asyncData);
  }
  for (int i = 0; i < count; ++i) {
    const int row = i / columns, column = i % columns;
    // The same place for each number as in CreateDivGraphFromGraphImage: counted from the right
    // when the image was mirrored.
    const int x = rightToLeft ? stepX * (columns - 1 - column) : stepX * column;
    const int y = stepY * row;
    const PixelRect cell{x, y, x + cellWidth, y + cellHeight};
    // Written at 0,0 of the cell, so the cell remembers the rectangle's left and top as its source
    // position. A failure leaves the cells before it already changed.
    if (Gfx_TransferImagesToGraph(image, alphaImage, &cell, 0, 0, handles[i], colorKeying, asyncData) < 0) return -1;
  }
  return 0;
}

// Finds the part of a transfer that falls into one texture, for writes to the whole shared image.
// With a 300 wide image at 0 and a texture at x 256 using 44 pixels, the part is source 256 to
// 300, written at 0 in the texture. It returns -1, with the outputs untouched, where they do not
// overlap.
int Gfx_ClipPartRectF(const PixelRect* sourceRect, int destX, int destY, const TextureTile* tile, PixelRect* outRect,
                      int* outDestX, int* outDestY) {
  // The tile's used area, in the coordinates of the destination graph's image.
  const int left = destX > tile->x ? destX : tile->x;
  const int top = destY > tile->y ? destY : tile->y;
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  const int right = destX + width < tile->x + tile->usedWidth ? destX + width : tile->x + tile->usedWidth;
  const int bottom = destY + height < tile->y + tile->usedHeight ? destY + height : tile->y + tile->usedHeight;
  if (right <= left || bottom <= top) return -1;
  outRect->left = sourceRect->left + (left - destX);
  outRect->top = sourceRect->top + (top - destY);
  outRect->right = outRect->left + (right - left);
  outRect->bottom = outRect->top + (bottom - top);
  *outDestX = left - tile->x;
  *outDestY = top - tile->y;
  return 0;
}

// The counterpart for one graph's draw tiles, where positions count from the graph's corner and
// not from the shared image's. The tile's source offset leads into the texture: a cell with srcX
// 64 and destX 0, written at x 10, gets its pixels at 74.
int Gfx_ClipPartRect(const PixelRect* sourceRect, int destX, int destY, const GraphDrawTile* tile, PixelRect* outRect,
                     int* outDestX, int* outDestY) {
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  const int left = std::max(destX, tile->destX), top = std::max(destY, tile->destY);
  const int right = std::min(destX + width, tile->destX + tile->width);
  const int bottom = std::min(destY + height, tile->destY + tile->height);
  if (right <= left || bottom <= top) return -1;
  *outRect = {sourceRect->left + (left - destX), sourceRect->top + (top - destY), sourceRect->left + (right - destX),
              sourceRect->top + (bottom - destY)};
  *outDestX = tile->srcX + (left - tile->destX);
  *outDestY = tile->srcY + (top - tile->destY);
  return 0;
}

// Splits one transfer into a part for each texture it touches, and returns how many were written
// to parts. It stops when capacity is reached without reporting what is left, so the array must
// have room for every tile.
int Gfx_ImageTransferParts(const GraphEntry* entry, const PixelRect& source, int x, int y, int wholeImage,
                           ImageTransferPart* parts, int capacity) {
  const OrigImage* orig = entry->origImage;
  int count = 0;
  if (wholeImage) {
    for (int i = 0; i < orig->tileCount && count < capacity; ++i) {
      ImageTransferPart& p = parts[count];
      // A tile outside the rectangle leaves count as it is, so the same slot is used for the next
      // tile and the list has no gaps.
      if (Gfx_ClipPartRectF(&source, x, y, &orig->tiles[i], &p.source, &p.toX, &p.toY) < 0) continue;
      p.tile = i;
      ++count;
    }
    return count;
  }
  for (int i = 0; i < entry->drawTileCount && count < capacity; ++i) {
    const GraphDrawTile& d = entry->drawTiles[i];
    if (!d.tile) continue;
    ImageTransferPart& p = parts[count];
    if (Gfx_ClipPartRect(&source, x, y, &d, &p.source, &p.toX, &p.toY) < 0) continue;
    // The index comes from the distance between pointers, which requires that a draw tile point
    // into the array of the same shared image.
    p.tile = static_cast<int>(d.tile - orig->tiles);
    ++count;
  }
  return count;
}

// ---- reload sources ----------------------------------------------------------------------------

int Gfx_SetReloadSource(int graph, int otherGraph, const wchar_t* fileName, const void* fileImage, int fileImageSize,
                        const void* alphaFileImage, int alphaFileImageSize, const BASEIMAGE* image,
                        const BASEIMAGE* alphaImage, int mirror, int loadValue, int colorKeying, int noReloadSource) {
  // Looked up with 1, as this runs on the loading thread while the graph's load is still pending.
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 1);
  if (!entry) return -1;
  // The old source is let go before the new one is built, so no argument may point into it, and a
  // failure further down leaves the graph without a source. It is freed only when no other graph
  // counts on it.
  if (GraphReloadSource* old = entry->reloadSource) {
    entry->reloadSource = nullptr;
    if (--old->refCount <= 0) {
      TrackedFree(old->fileName);
      TrackedFree(old->fileImage);
      TrackedFree(old->alphaFileImage);
      FreeBaseImage(old->baseImage);
      FreeBaseImage(old->alphaBaseImage);
      TrackedFree(old);
    }
  }
  if (noReloadSource) return 0;
  // Sharing instead of copying: both graphs point to one record and its count goes up. If the
  // other graph has no source, this one has none either, and that is no error.
  if (otherGraph >= 0) {
    GraphEntry* other = Gfx_FindGraphEntry(otherGraph, 1);
    if (other && other->reloadSource) {
      entry->reloadSource = other->reloadSource;
      ++entry->reloadSource->refCount;
    }
    return 0;
  }
  // With nothing to read again there is no record to make; the restore passes over such a graph.
  if (!fileName && !fileImage && !image) return 0;
  auto* source = static_cast<GraphReloadSource*>(TrackedAllocZeroed(sizeof(GraphReloadSource), kGraphicsCreateSource, __LINE__));
  if (!source) return -1;
  if (fileName) {
    wchar_t full[kFullPathUnits];
    // The name is stored as a full path, so a restore finds the file even if the current folder
    // has changed since. If the path cannot be built, the name is kept as given.
    if (BuildFullPath(fileName, full, sizeof(full), nullptr) < 0) WideStrCopyBounded(full, sizeof(full), fileName);
    const size_t bytes = (std::wcslen(full) + 1) * sizeof(wchar_t);
    source->fileName = static_cast<wchar_t*>(TrackedAlloc(bytes, kGraphicsCreateSource, __LINE__));
    if (!source->fileName) {
      LogAddLineUtf16(u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
      TrackedFree(source);
      return -1;
    }
    std::memcpy(source->fileName, full, bytes);
  } else if (fileImage) {
    // The caller's data is copied, as it may be released after the load. Both buffers are
    // allocated before either is filled, so one check covers the two.
    source->fileImage = TrackedAlloc(static_cast<size_t>(fileImageSize), kGraphicsCreateSource, __LINE__);
    if (alphaFileImage)
      source->alphaFileImage = TrackedAlloc(static_cast<size_t>(alphaFileImageSize), kGraphicsCreateSource, __LINE__);
    if (!source->fileImage || (alphaFileImage && !source->alphaFileImage)) {
      LogAddLineUtf16(u"転送する画像データを保存するメモリ領域の確保に失敗しました\n");
      TrackedFree(source->fileImage);
      TrackedFree(source->alphaFileImage);
      TrackedFree(source);
      return -1;
    }
    std::memcpy(source->fileImage, fileImage, static_cast<size_t>(fileImageSize));
    source->fileImageSize = fileImageSize;
    if (alphaFileImage) {
      std::memcpy(source->alphaFileImage, alphaFileImage, static_cast<size_t>(alphaFileImageSize));
      source->alphaFileImageSize = alphaFileImageSize;
    }
  } else {
    // Cloned in full, pixels included, because the caller keeps its own images. The alpha image is
    // optional, but if it was given and cannot be cloned the whole record is dropped.
    source->baseImage = CloneBaseImage(image);
    if (alphaImage) source->alphaBaseImage = CloneBaseImage(alphaImage);
    if (!source->baseImage || (alphaImage && !source->alphaBaseImage)) {
      LogAddLineUtf16(u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
      FreeBaseImage(source->baseImage);
      FreeBaseImage(source->alphaBaseImage);
      TrackedFree(source);
      return -1;
    }
  }
  source->mirror = mirror;
  source->loadValue = loadValue;
  // Despite its name the value callers pass is the flag for no colour keying: 0 means the key is
  // applied. The restore turns it round when it writes the images.
  source->colorKeying = colorKeying;
  source->refCount = 1;
  // Attached last, so a graph never holds a half-filled record.
  entry->reloadSource = source;
  return 0;
}

int Gfx_CopyReloadSource(int graph, int sourceGraph) {
  return Gfx_SetReloadSource(graph, sourceGraph, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0);
}

namespace {

bool SameBytes(const void* a, int aSize, const void* b, int bSize) {
  // Two null pointers compare equal when the sizes agree, which is the case of two sources that
  // both lack alpha data.
  if (a == b) return aSize == bSize;
  return a && b && aSize == bSize && std::memcmp(a, b, static_cast<size_t>(aSize)) == 0;
}

// Whether two reload sources read to the same images: one source, the same file name, or the same
// file data, with the same mirror and loading values.
bool SameLoad(const GraphReloadSource& a, const GraphReloadSource& b) {
  // Cells of one division share a record, so this catches them without comparing data. Base images
  // from different records are not compared and count as different. The keying flag is left out on
  // purpose of the comparison, because it acts when pixels are written, not when they are read.
  if (&a == &b) return true;
  if (a.mirror != b.mirror || a.loadValue != b.loadValue) return false;
  if (a.fileName && b.fileName) return std::wcscmp(a.fileName, b.fileName) == 0;
  if (a.fileImage && b.fileImage)
    return SameBytes(a.fileImage, a.fileImageSize, b.fileImage, b.fileImageSize) &&
           SameBytes(a.alphaFileImage, a.alphaFileImageSize, b.alphaFileImage, b.alphaFileImageSize);
  return false;
}

}  // namespace

// Writes the pixels of all graphs that have a reload source back into their textures or memory
// images. It walks the handle table directly and runs on the calling thread. A graph whose source
// cannot be read is logged and skipped, and the result is 0 all the same.
int Gfx_RestoreGraphsFromSources() {
  LogAddLineUtf16(u"グラフィックを復帰します\n");
  HandleTypeTable& table = HandleTables[HandleType_Graph];
  if (table.registered && table.liveCount > 0) {
    // The restored mark sits on the shared image, not on the graph, so all marks are cleared in a
    // pass of their own before any image is written.
    for (int i = table.lowestIndex; i <= table.highestIndex; ++i) {
      auto* entry = reinterpret_cast<GraphEntry*>(table.entries[i]);
      if (entry && entry->origImage) entry->origImage->restored = 0;
    }
    // Holds the images of the last source read, for as long as following graphs load the same.
    // Only one set is kept, so equal sources save reading when they come one after another in the
    // table.
    std::unique_ptr<RequestImages> previous;
    const GraphReloadSource* previousSource = nullptr;
    for (int i = table.lowestIndex; i <= table.highestIndex; ++i) {
      auto* entry = reinterpret_cast<GraphEntry*>(table.entries[i]);
      if (!entry || !entry->origImage || entry->origImage->restored || !entry->reloadSource) continue;
      const int handle = entry->header.handle;
      GraphReloadSource* source = entry->reloadSource;
      GraphLoadRequest request{};
      Gfx_InitGraphLoadParams(&request.params);
      // The defaults may include a copied list of wanted handles, which a restore has no use for;
      // it is freed for each graph or it would pile up over the loop.
      TrackedFree(request.params.create.divHandles);
      request.params.create.divHandles = nullptr;
      request.params.image.useTransparentColor = source->loadValue;
      request.params.noColorKeying = source->colorKeying;
      request.fileName = source->fileName;
      request.fileImage = source->fileImage;
      request.fileImageSize = source->fileImageSize;
      request.alphaFileImage = source->alphaFileImage;
      request.alphaFileImageSize = source->alphaFileImageSize;
      request.baseImage = source->baseImage;
      request.alphaBaseImage = source->alphaBaseImage;
      request.mirror = source->mirror;
      // The cells of a division, and graphs loaded from the same file or data with the same
      // values, take the images read for the graph before them.
      if (!previous || !SameLoad(*previousSource, *source)) {
        // The old images are released before the new ones are read, so two sets are not in memory
        // together. After a failed read previous stays empty, which makes the next graph read its
        // own source without a look at previousSource.
        previous.reset();
        auto images = std::make_unique<RequestImages>();
        if (!ReadRequestImages(&request, *images)) {
          if (source->fileName) {
            LogFormatUtf16(u"Image File Load Error : %ls", source->fileName);
          } else {
            LogAddLineUtf16(u"メモリからの画像データのローができませんでした");
          }
          continue;
        }
        previous = std::move(images);
        previousSource = source;
      }
      const RequestImages& images = *previous;
      const int keying = source->colorKeying ? 0 : 1;
      const int format = entry->origImage->textureColorFormat;
      // Images in this range of formats are written whole, from corner to corner, and marked as
      // restored, so that other graphs sharing them are passed over. For all other formats the
      // mark stays 0 and each graph brings back its own part.
      if (format >= 12 && format <= 18) {
        const PixelRect whole{0, 0, images.image->width, images.image->height};
        Gfx_BuildGraphFromImage(&whole, 0, 0, handle, images.image, images.alpha, 0, keying, 1, nullptr);
        // Looked up again by handle after the write before it is marked, instead of relying on the
        // pointer from before.
        entry = reinterpret_cast<GraphEntry*>(FindHandleEntry(handle));
        if (entry && entry->origImage) entry->origImage->restored = 1;
      } else {
        // The rectangle in the source picture that this graph shows, from the position its last
        // transfer kept. It may begin below 0 or end past the picture; Gfx_BuildGraphFromImage
        // cuts it and moves the destination to match.
        const PixelRect rect{entry->sourceX, entry->sourceY, entry->sourceX + entry->width,
                             entry->sourceY + entry->height};
        Gfx_BuildGraphFromImage(&rect, 0, 0, handle, images.image, images.alpha, 0, keying, 0, nullptr);
      }
    }
  }
  LogAddLineUtf16(u"グラフィックの復帰が完了しました\n");
  return 0;
}

}  // namespace VaDed
