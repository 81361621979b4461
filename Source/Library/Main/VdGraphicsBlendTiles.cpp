// The graph and blend graph cut where either's textures end, for the devices' wipes.
#include "VdGraphicsBlendTiles.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace VaDed {

namespace {

// A rectangle in graph pixels.
struct TileRect {
  float left, top, right, bottom;
};
TileRect RectOf(const GraphDrawTile& t) {
  return {t.vertices[0].x, t.vertices[0].y, t.vertices[3].x, t.vertices[3].y};
}
// Software mode reads the blend graph's pixels from its whole image, a graph cut from a sheet too:
// graph pixel (x, y) is weighed by the sheet's pixel (x, y). A texture of the sheet lies over the
// graph pixels of its own place in the sheet.
TileRect RectOf(const TextureTile& t) {
  return {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.x + t.usedWidth),
          static_cast<float>(t.y + t.usedHeight)};
}

// The back ends lay blend tile i over tile i where both graphs have as many, else the first, with
// the texture's first texel at the blend tile's top-left corner: whether each tile then lies within
// the texture laid over it, and that texture where software mode reads it.
bool PairedAlready(const GraphEntry* entry, const GraphEntry* blend) {
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& under = blend->drawTiles[blend->drawTileCount == entry->drawTileCount ? i : 0];
    const TileRect t = RectOf(entry->drawTiles[i]), b = RectOf(*under.tile);
    if (under.vertices[0].x != b.left || under.vertices[0].y != b.top) return false;
    if (t.left < b.left || t.top < b.top || t.right > b.right || t.bottom > b.bottom) return false;
  }
  return true;
}

// A blend texture as the back ends lay it: the whole texture over the graph pixels it covers, its
// top-left corner where its first texel lies.
GraphDrawTile WholeTexture(TextureTile& t) {
  GraphDrawTile d{};
  const float x = static_cast<float>(t.x), y = static_cast<float>(t.y);
  const float w = static_cast<float>(t.textureWidth), h = static_cast<float>(t.textureHeight);
  d.destX = t.x;
  d.destY = t.y;
  d.destXF = x;
  d.destYF = y;
  d.width = t.textureWidth;
  d.height = t.textureHeight;
  d.widthF = w;
  d.heightF = h;
  d.vertices[0] = {x, y, 0.0f, 0.0f};
  d.vertices[1] = {x + w, y, 1.0f, 0.0f};
  d.vertices[2] = {x, y + h, 0.0f, 1.0f};
  d.vertices[3] = {x + w, y + h, 1.0f, 1.0f};
  d.tile = &t;
  return d;
}

// The part of tile `t` within `r`, its texture rectangle and corners following, as the graph's own
// draw tiles are laid out.
GraphDrawTile Cut(const GraphDrawTile& t, const TileRect& r, float graphWidth, float graphHeight) {
  GraphDrawTile d = t;
  const float dx = r.left - t.destXF, dy = r.top - t.destYF;
  d.destXF = r.left;
  d.destYF = r.top;
  d.srcXF = t.srcXF + dx;
  d.srcYF = t.srcYF + dy;
  d.widthF = r.right - r.left;
  d.heightF = r.bottom - r.top;
  d.destX = static_cast<int>(r.left);
  d.destY = static_cast<int>(r.top);
  d.srcX = t.srcX + (d.destX - t.destX);
  d.srcY = t.srcY + (d.destY - t.destY);
  d.width = static_cast<int>(r.right) - d.destX;
  d.height = static_cast<int>(r.bottom) - d.destY;
  const float xs[4] = {d.destXF, d.destXF + d.widthF, d.destXF, d.destXF + d.widthF};
  const float ys[4] = {d.destYF, d.destYF, d.destYF + d.heightF, d.destYF + d.heightF};
  const float us[4] = {d.srcXF, d.srcXF + d.widthF, d.srcXF, d.srcXF + d.widthF};
  const float vs[4] = {d.srcYF, d.srcYF, d.srcYF + d.heightF, d.srcYF + d.heightF};
  const float tw = static_cast<float>(t.tile->textureWidth), th = static_cast<float>(t.tile->textureHeight);
  for (int v = 0; v < 4; ++v) {
    d.vertices[v] = {xs[v], ys[v], us[v] / tw, vs[v] / th};
    d.onOrAboveDiagonal[v] =
        static_cast<uint8_t>(graphWidth > 0 && ys[v] <= graphHeight - xs[v] * graphHeight / graphWidth ? 1 : 0);
  }
  return d;
}

// A copy of an entry with draw tiles of its own, in storage that grows as entries do.
class EntryView {
 public:
  GraphEntry* Make(const GraphEntry& from, const std::vector<GraphDrawTile>& tiles) {
    const size_t size =
        std::max(sizeof(GraphEntry), offsetof(GraphEntry, drawTiles) + sizeof(GraphDrawTile) * tiles.size());
    store_.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    auto* view = reinterpret_cast<GraphEntry*>(store_.data());
    std::memcpy(static_cast<void*>(view), &from, offsetof(GraphEntry, drawTiles));
    view->header.entrySize = static_cast<int>(size);
    view->drawTileCount = static_cast<int>(tiles.size());
    std::memcpy(static_cast<void*>(view->drawTiles), tiles.data(), sizeof(GraphDrawTile) * tiles.size());
    return view;
  }

 private:
  std::vector<std::max_align_t> store_;
};

}  // namespace

void Gfx_PairBlendTiles(GraphEntry*& entry, GraphEntry*& blend) {
  if (entry == nullptr || blend == nullptr || entry->drawTileCount < 1 || blend->drawTileCount < 1) return;
  if (blend->origImage == nullptr || blend->origImage->tiles == nullptr) return;
  if (blend->widthF < entry->widthF || blend->heightF < entry->heightF || PairedAlready(entry, blend)) return;
  static std::vector<GraphDrawTile> pieces, under;
  static EntryView entryView, blendView;
  pieces.clear();
  under.clear();
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const TileRect t = RectOf(entry->drawTiles[i]);
    for (int j = 0; j < blend->origImage->tileCount; ++j) {
      TextureTile& texture = blend->origImage->tiles[j];
      const TileRect b = RectOf(texture);
      const TileRect r{std::max(t.left, b.left), std::max(t.top, b.top), std::min(t.right, b.right),
                       std::min(t.bottom, b.bottom)};
      if (r.left >= r.right || r.top >= r.bottom) continue;
      pieces.push_back(Cut(entry->drawTiles[i], r, entry->widthF, entry->heightF));
      under.push_back(WholeTexture(texture));
    }
  }
  if (pieces.empty()) return;
  entry = entryView.Make(*entry, pieces);
  blend = blendView.Make(*blend, under);
}

}  // namespace VaDed
