// Graph handles: lookup, the texture tiling of a new shared image, the draw tiles of a graph,
// derived graphs, deletion and the handle callbacks.
#include <cstddef>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdMask.h"
#include "VdShader.h"
#include "VdGraphicsInternal.h"
#include "VdLog.h"
#include "VdMemory.h"

namespace VaDed {

using namespace GfxInternal;

namespace {

// Keeps graph handles as views onto shared images. Gfx_SetupGraphTiles gives a handle a new
// OrigImage, either cut into texture tiles for the hardware or held as one memory image, and
// Gfx_BuildDrawTiles then works out which part of it the handle's rectangle shows. Deriving a
// graph makes another handle with a smaller rectangle on the same OrigImage and raises its
// reference count; the delete callback lowers it, and the last holder frees the pixels. Entries
// can be resized while draw tiles are built, so an entry pointer must be looked up again after
// such a call.
constexpr const char* kGraphicsGraphSource = "VdGraphics";

// Falls back to 256 while no positive limit is stored in the graphics state.
int DeviceMaxTextureSize() {
  return GraphicsState.maxTextureSize > 0 ? GraphicsState.maxTextureSize : 256;
}

// Counts the levels down to 1x1, the full-size one included. The longer side decides: 256x64 gives
// 9, the height staying at 1 once it gets there.
int FullMipChain(int width, int height) {
  int levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

// The draw tiles are the variable tail of GraphEntry, so the size is counted from their offset. It
// never drops below sizeof(GraphEntry), the size registered for the type, however few tiles there
// are.
int EntrySizeFor(int tiles) {
  const int inlineSize = static_cast<int>(sizeof(GraphEntry));
  const int needed = static_cast<int>(offsetof(GraphEntry, drawTiles) + sizeof(GraphDrawTile) * tiles);
  return needed > inlineSize ? needed : inlineSize;
}

// Gives up one reference to the file names and images kept for reloading; whoever gives up the
// last frees them with the block. Null is accepted, as a graph may have no such source.
void ReleaseReloadSource(GraphReloadSource* source) {
  if (!source || --source->refCount > 0) return;
  TrackedFree(source->fileName);
  TrackedFree(source->fileImage);
  TrackedFree(source->alphaFileImage);
  FreeBaseImage(source->baseImage);
  FreeBaseImage(source->alphaBaseImage);
  TrackedFree(source);
}

// Gives up one reference to the shared image. At zero the movie handle goes first, then the pixels
// by the path that made them, textures or memory image, and last the block, which also holds the
// tile arrays.
void ReleaseOrigImage(OrigImage* image) {
  if (!image || --image->refCount > 0) return;
  if (image->movie >= 0) DeleteHandle(image->movie);
  if (image->format.inTextures) {
    GfxBackend_ReleaseOrigTexture(image);
  } else {
    MemImgRelease(&image->memImg);
  }
  TrackedFree(image);
}

}  // namespace

// ---- lookup ------------------------------------------------------------------------------------

HandleEntryHeader* GfxInternal::FindLoadedEntry(int handle, int type, bool noWait) {
  // The type is read from the handle's own bits, so a handle of another kind is refused before the
  // table is searched.
  if (handle < 0 || ((handle & kHandleTypeMask) >> kHandleTypeShift) != type) return nullptr;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry) return nullptr;
  // A handle that is still loading has its queued request run at once, and then the load is waited
  // for. With noWait the entry comes back as it stands, perhaps half filled.
  if (!noWait && entry->asyncLoadCount > 0) {
    if (entry->asyncLoadRequest >= 0) RunAsyncLoadNow(entry->asyncLoadRequest);
    if (WaitHandleAsyncLoad(handle) < 0) return nullptr;
    // The load may have resized the entry, as building draw tiles does, so the pointer from before
    // the wait can't be used any more.
    entry = FindHandleEntry(handle);
    if (!entry || entry->asyncLoadResult < 0) return nullptr;
  }
  return entry;
}

// With noWait set, the caller may get an entry whose origImage is still null and must check it.
GraphEntry* Gfx_FindGraphEntry(int handle, int noWait) {
  return reinterpret_cast<GraphEntry*>(GfxInternal::FindLoadedEntry(handle, HandleType_Graph, noWait != 0));
}

// Waits for a load in progress, so a graph whose load fails counts as invalid.
int Gfx_IsGraphValid(int handle) { return Gfx_FindGraphEntry(handle, 0) ? 1 : 0; }

// ---- tiling ------------------------------------------------------------------------------------

int Gfx_ListTileSizes(int length, int* out, int splitAllowed, int forcePow2, int maxSize, int blockCompressed) {
  // Splits one side of an image into texture sizes and returns how many there are. With out null
  // it just counts, so a caller can ask first, allocate, and call again with the same arguments.
  const bool userMax = maxSize > 0;
  if (maxSize <= 0) maxSize = DeviceMaxTextureSize();
  // Block-compressed formats store 4x4 texel blocks, so no tile can be smaller than 4.
  const int minTile = blockCompressed ? 4 : 1;
  int count = 0;
  auto put = [&](int size) {
    if (out) out[count] = size;
    ++count;
  };
  // Hardware that takes other sizes under conditions is not held to powers of two here.
  const bool pow2 = forcePow2 || (GraphicsState.pow2Required && !GraphicsState.nonPow2Conditional);
  if (!pow2 && length <= maxSize) {
    // The compressed case rounds up to whole blocks: 10 becomes 12.
    put(blockCompressed ? (length + 3) / 4 * 4 : length);
    return count;
  }
  if (length <= minTile) {
    put(minTile);
    return count;
  }
  // Finds the largest size, halving down from the limit, that still fits in the length. The
  // results are powers of two only if maxSize is one.
  int e = maxSize;
  while (e > minTile && e > length) e /= 2;
  // With splitAllowed set, several tiles are used only when the length reaches the limit, since e
  // then never had to be halved.
  const bool multiple =
      e == maxSize || (!splitAllowed && (userMax || GraphicsState.screenWidth < length));
  if (!multiple) {
    // One tile that covers the whole length: for 300 with a limit of 1024, e stops at 256 and is
    // doubled to 512.
    put(e < length ? e * 2 : e);
    return count;
  }
  // Sizes are kept here too, so that the last two can be merged when the caller only counts.
  std::vector<int> sizes;
  int rest = length;
  // Takes the largest tile that fits, then goes on with the remainder. For 1500 with a limit of
  // 1024: 1024 leaves 476, then 256 leaves 220, which is over three quarters of 256, so the loop
  // ends and that tile is doubled. The result is 1024 and 512, the last one partly empty.
  for (;;) {
    sizes.push_back(e);
    rest -= e;
    if (rest <= 0) break;
    // A remainder this large is cheaper to cover by doubling the last tile than by a row of ever
    // smaller ones. A tile already at the limit can't be doubled, hence the second test.
    if (rest * 4 > e * 3 && e < maxSize) break;
    while (e > rest && e > minTile) e /= 2;
  }
  // A remainder is left just when the loop ended early, and the doubled tile covers it.
  if (rest > 0) sizes.back() = e * 2;
  const size_t n = sizes.size();
  // Two equal tiles at the end can arise at the smallest compressed size: 1031 with a limit of
  // 1024 gives 1024, 4 and 4, and the last two become one 8.
  if (n >= 2 && sizes[n - 1] == sizes[n - 2] && sizes[n - 1] * 2 <= maxSize) {
    sizes.pop_back();
    sizes.back() *= 2;
  }
  for (int size : sizes) put(size);
  return count;
}

// Halves both sides once per level, rounding down but never below 1: 100x30 at level 3 is 12x3.
// Level 0 gives the size unchanged, and either output may be null.
int Gfx_CalcMipSize(int width, int height, int level, int* outWidth, int* outHeight) {
  for (int i = 0; i < level; ++i) {
    width = width / 2 > 0 ? width / 2 : 1;
    height = height / 2 > 0 ? height / 2 : 1;
  }
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  return 0;
}

// Creates the shared image behind a handle that already exists and points the handle at all of it.
// The hardware gets a list of texture tiles, software drawing a memory image; both end in
// Gfx_BuildDrawTiles. On failure the handle stays, and deleting it is up to the caller.
int Gfx_SetupGraphTiles(const GraphCreateParams* params, int handle, int width, int height, int, int alphaChannel,
                        int paletteFlag, int paletteBits, int formatKind, int mipCount, void* asyncData) {
  // With asyncData the lookup must not wait, or a call made during this handle's own load would
  // wait for itself.
  GraphEntry* entry = Gfx_FindGraphEntry(handle, asyncData ? 1 : 0);
  if (!entry) return -1;
  const bool hardware = GraphicsState.hardware != 0;
  // The depth asked for wins, then that of the graphics state, then 16.
  int colorBits = params->colorBits != 0 ? params->colorBits : (GraphicsState.colorBits != 0 ? GraphicsState.colorBits : 16);
  // A blend graph's texture holds its wipe values in an alpha channel of eight bits (see the
  // transfer), whatever kind of image they came from.
  const bool blendTexture = hardware && params->blendImage;
  if (blendTexture) {
    colorBits = 32;
    alphaChannel = 1;
    paletteFlag = 0;
    formatKind = 0;
  }

  TextureFormatDesc desc{};
  desc.inTextures = hardware ? 1 : 0;
  desc.cubeMap = static_cast<uint8_t>(params->cubeMap != 0);
  desc.alphaChannel = static_cast<uint8_t>(alphaChannel != 0);
  desc.drawable = static_cast<uint8_t>(params->drawable != 0);
  desc.softwareMode = hardware ? 0 : 1;
  desc.creationOption[0] = static_cast<uint8_t>(params->descriptionOption);
  desc.creationOption[1] = static_cast<uint8_t>(params->furtherOption);
  desc.creationOption[2] = static_cast<uint8_t>(params->reserved);
  desc.formatKind = static_cast<uint8_t>(formatKind);
  int mips = mipCount;
  // A count passed in wins over the parameters; there, -1 asks for the full chain and any other
  // value below 1 means a single level. The count is capped at 255 because the descriptor keeps it
  // in a byte.
  if (mips <= 0) mips = params->mipCount == -1 ? FullMipChain(width, height) : (params->mipCount > 0 ? params->mipCount : 1);
  desc.mipCount = static_cast<uint8_t>(mips > 255 ? 255 : mips);
  desc.alphaTest = static_cast<uint8_t>(params->alphaTest != 0);
  desc.isFloat = static_cast<uint8_t>(params->isFloat != 0 && !blendTexture);
  desc.colorBits = static_cast<uint8_t>(paletteFlag ? paletteBits : colorBits);
  desc.channelCount = static_cast<uint8_t>(blendTexture ? 0 : params->channelCount);
  desc.channelBits = static_cast<uint8_t>(blendTexture ? 0 : params->channelBits);
  desc.blendImage = static_cast<uint8_t>(params->blendImage != 0);
  desc.paletteFlag = static_cast<uint8_t>(paletteFlag != 0);
  desc.drawableOption[0] = static_cast<uint8_t>(params->drawableOption[0]);
  desc.drawableOption[1] = static_cast<uint8_t>(params->drawableOption[1]);

  // Hardware: the texture tiles, rows of the height list outermost.
  std::vector<TextureTile> tiles;
  if (hardware) {
    // These format kinds get tile sizes in multiples of 4.
    const bool bc = formatKind >= 1 && formatKind <= 7;
    std::vector<int> widths, heights;
    // A single texture takes the exact image size and skips the size limit and power-of-two rules
    // of Gfx_ListTileSizes.
    if (params->singleTexture) {
      widths.push_back(width);
      heights.push_back(height);
    } else {
      const int nw = Gfx_ListTileSizes(width, nullptr, 1, 0, params->maxTextureSize, bc);
      const int nh = Gfx_ListTileSizes(height, nullptr, 1, 0, params->maxTextureSize, bc);
      // The product is formed in 64 bits and checked before anything is allocated, so two large
      // counts can't overflow it.
      if (nw <= 0 || nh <= 0 || static_cast<int64_t>(nw) * nh > kMaxTextureTiles) return -1;
      widths.resize(static_cast<size_t>(nw));
      heights.resize(static_cast<size_t>(nh));
      Gfx_ListTileSizes(width, widths.data(), 1, 0, params->maxTextureSize, bc);
      Gfx_ListTileSizes(height, heights.data(), 1, 0, params->maxTextureSize, bc);
    }
    if (params->noSplit && widths.size() * heights.size() > 1) return -1;
    int y = 0;
    for (int th : heights) {
      int x = 0;
      for (int tw : widths) {
        // The back-end pointer and the used size are left empty here; they are filled in once the
        // list is final.
        tiles.push_back(TextureTile{nullptr, x, y, 0, 0, tw, th});
        x += tw;
      }
      y += th;
    }
    // Cuts each oblong tile into squares of its shorter side. A 256x64 tile shrinks in place to
    // 64x64 and three more are appended, so the list is no longer in row order afterwards and
    // tiles must be found by their x and y.
    if (GraphicsState.squareTexturesOnly) {
      const size_t original = tiles.size();
      for (size_t i = 0; i < original; ++i) {
        TextureTile t = tiles[i];
        if (t.textureWidth == t.textureHeight) continue;
        const int side = t.textureWidth < t.textureHeight ? t.textureWidth : t.textureHeight;
        const bool wider = t.textureWidth > t.textureHeight;
        const int extra = (wider ? t.textureWidth : t.textureHeight) / side - 1;
        tiles[i].textureWidth = tiles[i].textureHeight = side;
        for (int k = 1; k <= extra; ++k) {
          TextureTile s{nullptr, t.x + (wider ? side * k : 0), t.y + (wider ? 0 : side * k), 0, 0, side, side};
          tiles.push_back(s);
        }
      }
    }
    // Checked again because the square cut may have added tiles.
    if (tiles.size() > static_cast<size_t>(kMaxTextureTiles)) return -1;
    for (TextureTile& t : tiles) {
      // Tiles may reach past the image, so the part that holds picture is noted apart from the
      // texture size. In the split of 1500 into 1024 and 512, the second tile has a used width of
      // 476.
      t.usedWidth = t.textureWidth < width - t.x ? t.textureWidth : width - t.x;
      t.usedHeight = t.textureHeight < height - t.y ? t.textureHeight : height - t.y;
    }
  }

  const size_t tileCount = tiles.size();
  // The image, its tiles and their back-end blocks share one allocation, in that order, so a
  // single free releases them all. In software mode tileCount is 0 and nothing follows the image.
  const size_t bytes = sizeof(OrigImage) + tileCount * (sizeof(TextureTile) + sizeof(TextureTileBackend));
  auto* orig = static_cast<OrigImage*>(TrackedAllocZeroed(bytes, kGraphicsGraphSource, __LINE__));
  if (!orig) {
    LogAddLineUtf16(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  // The zeroed block would read as movie handle 0, and ReleaseOrigImage deletes any movie handle
  // that isn't negative.
  orig->movie = -1;
  orig->format = desc;
  orig->creationOption = params->descriptionOption;
  orig->width = width;
  orig->height = height;
  orig->singleTexture = params->singleTexture;
  orig->paletteBits = paletteFlag ? paletteBits : 0;
  orig->transparentColor = params->transparentColor & 0xFFFFFFu;
  // Any nonzero value turns the depth flag on; 24 and 32 pick kinds 1 and 2, and others get kind
  // 0.
  if (params->drawable && params->drawableValue != 0) {
    orig->drawableDepthFlag = 1;
    orig->drawableDepthKind = params->drawableValue == 24 ? 1 : params->drawableValue == 32 ? 2 : 0;
  }
  orig->refCount = 1;
  // Attached before the pixels are created, so that if a later step fails, deleting the handle
  // still releases the image.
  entry->origImage = orig;
  entry->sourceX = entry->sourceY = 0;
  entry->sourceXF = entry->sourceYF = 0.0f;
  entry->useX = entry->useY = 0;
  entry->useXF = entry->useYF = 0.0f;
  entry->width = width;
  entry->height = height;
  entry->widthF = static_cast<float>(width);
  entry->heightF = static_cast<float>(height);

  if (hardware) {
    orig->textureColorFormat = Gfx_TextureFormatIndex(&orig->format);
    orig->tileCount = static_cast<int>(tileCount);
    orig->tileKind = 0;
    orig->tiles = reinterpret_cast<TextureTile*>(orig + 1);
    // The back-end blocks start right behind the last tile, which is why the allocation and this
    // line must count the same tiles.
    orig->backendBlocks = reinterpret_cast<TextureTileBackend*>(orig->tiles + tileCount);
    for (size_t i = 0; i < tileCount; ++i) {
      orig->tiles[i] = tiles[i];
      orig->tiles[i].backend = &orig->backendBlocks[i];
    }
    if (GfxBackend_CreateOrigTexture(orig, nullptr) < 0) return -1;
  } else {
    const bool bits16 = colorBits == 16;
    // Gives 54 with alpha and 53 without, and two less for each at 16 bits: 52 and 51. Any depth
    // other than 16 is handled as the deeper one.
    orig->textureColorFormat = 54 - (alphaChannel ? 0 : 1) - (bits16 ? 2 : 0);
    const int colorType = params->blendImage ? 2 : bits16 ? 0 : 1;
    uint32_t trans = 0xFFFF;
    if (!paletteFlag) {
      const uint32_t c = params->transparentColor;
      trans = ColorFormat_MakePixel(MemImgColorFormat(colorType, alphaChannel, 0), static_cast<int>((c >> 16) & 0xFF),
                                    static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), 0);
    }
    // A blend image takes neither palette nor alpha channel into its memory image, whatever its
    // source had.
    const int usePalette = params->blendImage ? 0 : paletteFlag;
    const int useAlpha = params->blendImage ? 0 : alphaChannel;
    // The store has a pixel block of its own, which the picture is then copied into.
    if (MemImgInit(&orig->memImg, width, height, trans, colorType, usePalette, useAlpha) < 0) {
      LogAddLineUtf16(params->blendImage ? u"ブレンド画像用メモリイメージの作成に失敗しました\n"
                                         : u"メモリイメージの作成に失敗しました\n");
      return -1;
    }
    // A new image starts black (and fully transparent), never with whatever the heap held.
    MemImgFillColor(&orig->memImg, nullptr, 0);
  }
  return Gfx_BuildDrawTiles(handle, 0, asyncData ? 1 : 0);
}

// Rebuilds what drawing reads from the entry's current rectangle, so it has to run again after
// that rectangle or the image changes. useFloat picks the fractional rectangle for choosing tiles;
// both sets of coordinates are filled in either way.
int Gfx_BuildDrawTiles(int handle, int useFloat, int asyncFlag) {
  GraphEntry* entry = Gfx_FindGraphEntry(handle, asyncFlag);
  if (!entry || !entry->origImage) return -1;
  OrigImage* orig = entry->origImage;
  if (!orig->format.inTextures) {
    // In software the entry needs no tiles, just a view into the shared memory image. The old view
    // is released first, so the call can be repeated.
    MemImgRelease(&entry->memImg);
    std::memset(&entry->memImg, 0, sizeof(entry->memImg));
    MemImgMakeSubImage(&entry->memImg, &orig->memImg, entry->useX, entry->useY, entry->width, entry->height);
    return MemImgIsValid(&entry->memImg) ? 0 : -1;
  }

  // Both comparisons are strict, so a tile that merely touches the rectangle's edge is left out: a
  // graph using x 0 to 1024 doesn't take the tile starting at 1024. The used size is compared, so
  // the empty part of a tile never counts.
  std::vector<int> selected;
  for (int i = 0; i < orig->tileCount; ++i) {
    const TextureTile& t = orig->tiles[i];
    bool overlap;
    if (useFloat) {
      overlap = t.x < entry->useXF + entry->widthF && t.x + t.usedWidth > entry->useXF &&
                t.y < entry->useYF + entry->heightF && t.y + t.usedHeight > entry->useYF;
    } else {
      overlap = t.x < entry->useX + entry->width && t.x + t.usedWidth > entry->useX &&
                t.y < entry->useY + entry->height && t.y + t.usedHeight > entry->useY;
    }
    if (overlap) selected.push_back(i);
  }
  if (selected.empty()) {
    LogAddLineUtf16(u"テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  const int needed = EntrySizeFor(static_cast<int>(selected.size()));
  // The entry grows or shrinks to fit the tile count.
  if (needed != entry->header.entrySize) {
    if (ResizeHandleEntry(handle, needed) < 0) {
      LogAddLineUtf16(u"画像描画情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    // Resizing may move the entry, so the old pointer is dropped. orig stays good, being a block
    // of its own.
    entry = reinterpret_cast<GraphEntry*>(FindHandleEntry(handle));
  }
  entry->drawTileCount = static_cast<int>(selected.size());
  const float W = entry->widthF, H = entry->heightF;
  for (size_t k = 0; k < selected.size(); ++k) {
    TextureTile* t = &orig->tiles[selected[k]];
    GraphDrawTile& d = entry->drawTiles[k];
    std::memset(&d, 0, sizeof(d));
    {
      // Intersects tile and graph in whole pixels. dest counts from the graph's corner, src from
      // the tile's. A graph at useX 1000, 100 wide, over tiles meeting at 1024 gets srcX 1000,
      // destX 0, width 24 from the first and srcX 0, destX 24, width 76 from the second.
      const int left = t->x > entry->useX ? t->x : entry->useX;
      const int top = t->y > entry->useY ? t->y : entry->useY;
      const int right = (t->x + t->usedWidth) < (entry->useX + entry->width) ? t->x + t->usedWidth : entry->useX + entry->width;
      const int bottom = (t->y + t->usedHeight) < (entry->useY + entry->height) ? t->y + t->usedHeight
                                                                                  : entry->useY + entry->height;
      d.destX = t->x > entry->useX ? t->x - entry->useX : 0;
      d.destY = t->y > entry->useY ? t->y - entry->useY : 0;
      d.srcX = entry->useX > t->x ? entry->useX - t->x : 0;
      d.srcY = entry->useY > t->y ? entry->useY - t->y : 0;
      d.width = right - left;
      d.height = bottom - top;
    }
    {
      const float tx = static_cast<float>(t->x), ty = static_cast<float>(t->y);
      const float left = tx > entry->useXF ? tx : entry->useXF;
      const float top = ty > entry->useYF ? ty : entry->useYF;
      const float tr = tx + t->usedWidth, tb = ty + t->usedHeight;
      const float gr = entry->useXF + entry->widthF, gb = entry->useYF + entry->heightF;
      d.destXF = tx > entry->useXF ? tx - entry->useXF : 0.0f;
      d.destYF = ty > entry->useYF ? ty - entry->useYF : 0.0f;
      d.srcXF = entry->useXF > tx ? entry->useXF - tx : 0.0f;
      d.srcYF = entry->useYF > ty ? entry->useYF - ty : 0.0f;
      d.widthF = (tr < gr ? tr : gr) - left;
      d.heightF = (tb < gb ? tb : gb) - top;
      // The whole-pixel size has to include a column or row that is partly covered, so a fraction
      // above 0.01 adds one: width 10 with 10.5 becomes 11. It isn't added where the tile has no
      // more used pixels.
      if (useFloat) {
        if (d.widthF - static_cast<float>(static_cast<int>(d.widthF)) > 0.01f && d.srcX + d.width < t->usedWidth) ++d.width;
        if (d.heightF - static_cast<float>(static_cast<int>(d.heightF)) > 0.01f && d.srcY + d.height < t->usedHeight) ++d.height;
      }
    }
    // The corners run top left, top right, bottom left, bottom right in all four arrays.
    const float xs[4] = {d.destXF, d.destXF + d.widthF, d.destXF, d.destXF + d.widthF};
    const float ys[4] = {d.destYF, d.destYF, d.destYF + d.heightF, d.destYF + d.heightF};
    const float us[4] = {d.srcXF, d.srcXF + d.widthF, d.srcXF, d.srcXF + d.widthF};
    const float vs[4] = {d.srcYF, d.srcYF, d.srcYF + d.heightF, d.srcYF + d.heightF};
    for (int v = 0; v < 4; ++v) {
      // Texture coordinates divide by the full texture size, not the used one: 476 used of 512
      // ends at about 0.93, so the empty part isn't drawn.
      d.vertices[v] = {xs[v], ys[v], us[v] / static_cast<float>(t->textureWidth), vs[v] / static_cast<float>(t->textureHeight)};
      // The diagonal runs from the graph's bottom left to its top right, and points on it count as
      // above. The corners of an untiled 100x50 graph give 1, 1, 1, 0.
      d.onOrAboveDiagonal[v] = static_cast<uint8_t>(W > 0 && ys[v] <= H - xs[v] * H / W ? 1 : 0);
    }
    // Points into the shared image's tile array, which lasts as long as this graph holds its
    // reference.
    d.tile = t;
  }
  return 0;
}

// ---- derived graphs ----------------------------------------------------------------------------

int Gfx_DeriveGraph(int x, int y, int w, int h, int source) {
  return Gfx_DeriveGraphF(0, x, static_cast<float>(x), y, static_cast<float>(y), w, static_cast<float>(w), h,
                          static_cast<float>(h), source, nullptr);
}

// Creates the new handle and fills it through Gfx_DeriveGraphChecked. On failure the handle is
// deleted, and its delete callback also gives back any references already taken.
int Gfx_DeriveGraphF(int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf, int source,
                     void* asyncData) {
  const int reserved = GraphicsState.defaults.reservedHandle;
  const int handle = NewHandle(HandleType_Graph, 0, reserved > 0 ? reserved : -1);
  if (handle < 0) return -1;
  if (Gfx_DeriveGraphChecked(handle, flag, x, xf, y, yf, w, wf, h, hf, source, asyncData) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

// The rectangle's corner must lie inside the source, while a size reaching past its right or
// bottom edge is cut: x 80 and w 50 in a graph 100 wide gives w 20. The whole and fractional forms
// are checked separately.
int Gfx_DeriveGraphChecked(int handle, int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf,
                           int source, void* asyncData) {
  GraphEntry* src = Gfx_FindGraphEntry(source, asyncData ? 1 : 0);
  if (!src || !src->origImage) return -1;
  if (x < 0 || y < 0 || x >= src->width || y >= src->height) return -1;
  if (xf < 0.0f || yf < 0.0f || xf >= src->widthF || yf >= src->heightF) return -1;
  if (w > src->width - x) w = src->width - x;
  if (h > src->height - y) h = src->height - y;
  if (wf > src->widthF - xf) wf = src->widthF - xf;
  if (hf > src->heightF - yf) hf = src->heightF - yf;
  return Gfx_DeriveGraphSetup(handle, flag, x, xf, y, yf, w, wf, h, hf, source, asyncData);
}

// Does no range checks, so the rectangle must already lie inside the source. The pixels are
// shared, not copied: drawing into one graph shows in the other where they overlap.
int Gfx_DeriveGraphSetup(int handle, int flag, int x, float xf, int y, float yf, int w, float wf, int h, float hf,
                         int source, void* asyncData) {
  // Neither lookup waits, so the source must already have its image; a null one is refused below.
  GraphEntry* src = Gfx_FindGraphEntry(source, 1);
  GraphEntry* entry = Gfx_FindGraphEntry(handle, 1);
  if (!src || !src->origImage || !entry) return -1;
  entry->origImage = src->origImage;
  // The references are counted before the draw tiles are built, so a failure there is undone by
  // deleting the handle.
  ++src->origImage->refCount;
  entry->reloadSource = src->reloadSource;
  if (entry->reloadSource) ++entry->reloadSource->refCount;
  entry->sourceX = src->sourceX + x;
  entry->sourceY = src->sourceY + y;
  entry->sourceXF = src->sourceXF + xf;
  entry->sourceYF = src->sourceYF + yf;
  // Offsets add up, so the position stays relative to the shared image even for a graph derived
  // from a derived one: x 20 of a graph at useX 30 becomes 50.
  entry->useX = src->useX + x;
  entry->useY = src->useY + y;
  entry->useXF = src->useXF + xf;
  entry->useYF = src->useYF + yf;
  entry->width = w;
  entry->height = h;
  entry->widthF = wf;
  entry->heightF = hf;
  // Copied once; changing the source's flags later doesn't reach graphs already derived.
  entry->keepOnDeleteAll = src->keepOnDeleteAll;
  entry->keepUntilShutdown = src->keepUntilShutdown;
  return Gfx_BuildDrawTiles(handle, flag, asyncData ? 1 : 0);
}

// ---- deletion ----------------------------------------------------------------------------------

int Gfx_DeleteGraph(int handle) {
  if (!Gfx_FindGraphEntry(handle, 1)) return -1;
  return DeleteHandle(handle);
}

// Filter for deletion: 1 keeps the graph. keepUntilShutdown stops protecting it once shutdown has
// begun, while keepOnDeleteAll still does.
int Gfx_GraphKeptByDeleteAll(HandleEntryHeader* header) {
  const auto* entry = reinterpret_cast<const GraphEntry*>(header);
  return entry->keepOnDeleteAll || (entry->keepUntilShutdown && !GraphicsState.shuttingDown) ? 1 : 0;
}

// Deletes the graphs marked for a device reset that have an image; the filter returns 0 for those
// and 1 to keep the rest. Does nothing while the graph type isn't registered.
int Gfx_DeleteInvalidatedGraphs() {
  if (!HandleTables[HandleType_Graph].registered) return 0;
  DeleteHandlesOfType(HandleType_Graph, [](HandleEntryHeader* header) {
    const auto* entry = reinterpret_cast<const GraphEntry*>(header);
    return entry->deleteOnDeviceReset && entry->origImage ? 0 : 1;
  });
  return 0;
}

// Graphs pass through the keep filter, shadow maps have none. The result is that of the shadow-map
// deletion alone.
int Gfx_DeleteAllGraphs(int) {
  DeleteHandlesOfType(HandleType_Graph, Gfx_GraphKeptByDeleteAll);
  const int result = DeleteHandlesOfType(HandleType_ShadowMap, nullptr);
  GfxBackend_ReleaseTempResources();
  return result;
}

// Waits for a load in progress, since the option is known once the image exists. Software images
// give 0.
int Gfx_GraphUsesAltTexture(int handle) {
  GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  if (!entry || !entry->origImage) return 0;
  return entry->origImage->format.inTextures && entry->origImage->format.drawableOption[0] ? 1 : 0;
}

// ---- handle callbacks --------------------------------------------------------------------------

int Gfx_GraphEntryInit(HandleEntryHeader*) { return 0; }

// Takes the graph out of the drawing state before its pixels are freed, then gives back what it
// owns and shares. The order matters: a render target or blend graph still set would point into
// freed memory.
int Gfx_GraphEntryDelete(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<GraphEntry*>(header);
  const int handle = header->handle;
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
    if (d.slots[slot].target != handle) continue;
    if (slot == 0) {
      Gfx_SetDrawTarget(kDrawTargetFront);
      // Without a running graphics system the switch is refused; drawing must still stop
      // reaching this graph's pixels.
      if (d.slots[0].target == handle) {
        d.slots[0] = {kDrawTargetFront, 0, 0};
        GraphicsState.softDrawImage = &GraphicsState.screenImage;
      }
    } else if (GraphicsState.hardware) {
      // Vertices still waiting in the batch were meant for the old targets, so they are sent
      // before the slot is cleared.
      FlushVertexBatch(0);
      GfxBackend_SetRenderTarget(slot, -1, 0, 0);
      d.slots[slot] = {-1, 0, 0};
    }
  }
  // A blend graph that goes away must not leave the software path a pointer into its image.
  if (d.blendGraph == handle) Gfx_SetBlendGraph(-1, 0, nullptr);
  // The calls above change drawing state and may reach the handle tables, so the entry is looked
  // up again before it is taken apart.
  entry = reinterpret_cast<GraphEntry*>(FindHandleEntry(handle));
  if (!entry) return 0;
  // The entry's view lies inside the shared memory image, so it goes before the reference to that
  // image.
  MemImgRelease(&entry->memImg);
  ReleaseOrigImage(entry->origImage);
  entry->origImage = nullptr;
  TrackedFree(entry->ownedBuffers[0]);
  TrackedFree(entry->ownedBuffers[1]);
  entry->ownedBuffers[0] = entry->ownedBuffers[1] = nullptr;
  ReleaseReloadSource(entry->reloadSource);
  entry->reloadSource = nullptr;
  // Tells whoever registered the flag that the graph is gone.
  if (entry->lossWatch) *entry->lossWatch = 1;
  return 0;
}

int Gfx_GraphEntryDump(HandleEntryHeader* header) {
  const auto* entry = reinterpret_cast<const GraphEntry*>(header);
  const wchar_t* file = entry->reloadSource && entry->reloadSource->fileName ? entry->reloadSource->fileName : L"None";
  LogFormatUtf16(u"Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%ls", header->handle, entry->width, entry->height,
                 entry->useX, entry->useY, file);
  return 0;
}

// Buffer entries keep their data right after the fixed part of the entry.

int Gfx_BufferEntryInit(HandleEntryHeader* header) {
  auto* entry = reinterpret_cast<BufferEntry*>(header);
  // The data address lies inside the entry itself, so the entry must be allocated with room beyond
  // the registered size, which covers the fixed part alone.
  entry->data = entry + 1;
  return 0;
}

int Gfx_BufferEntryDelete(HandleEntryHeader* header) {
  GfxBackend_ReleaseIndexBuffer(header);
  return 0;
}

// Graphs come first, and a failure there stops the rest. The result speaks for the graph type
// alone.
int Gfx_RegisterGraphHandleTypes() {
  if (RegisterHandleType(HandleType_Graph, static_cast<int>(sizeof(GraphEntry)), kGraphHandleMax, Gfx_GraphEntryInit,
                         Gfx_GraphEntryDelete, Gfx_GraphEntryDump, L"Graph") < 0)
    return -1;
  RegisterHandleType(HandleType_VertexBuffer, static_cast<int>(sizeof(BufferEntry)), kBufferHandleMax,
                     Gfx_BufferEntryInit, Gfx_BufferEntryDelete, nullptr, L"VertexBuffer");
  RegisterHandleType(HandleType_IndexBuffer, static_cast<int>(sizeof(BufferEntry)), kBufferHandleMax,
                     Gfx_BufferEntryInit, Gfx_BufferEntryDelete, nullptr, L"IndexBuffer");
  Gfx_RegisterShaderHandleTypes();
  return 0;
}

// Masks and shaders are shut down first and the graph type goes last, while its callbacks can
// still run for graphs released on the way.
int Gfx_UnregisterGraphHandleTypes() {
  Mask_EndSystem();
  Gfx_UnregisterShaderHandleTypes();
  UnregisterHandleType(HandleType_VertexBuffer);
  UnregisterHandleType(HandleType_IndexBuffer);
  UnregisterHandleType(HandleType_Graph);
  return 0;
}

}  // namespace VaDed
