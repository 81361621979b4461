// Graphs drawn by both Direct3D back ends as software mode draws them, in rows of quads or with
// tile edges on software's pixels, so that a graph held in several textures takes software's
// texels and pixels as one held in a single texture does.
#pragma once
#include <vector>

#include "VdD3D11Rotate.h"

namespace VaDed {

// Quads (TL, TR, BL, BR) by draw tile, each with that tile's texture coordinates; their blend
// coordinates hold graph pixels until the blend tile is bound (Graphics_D3D11_BlendCoordsOfRow).
// There may be several groups of the graph's tiles, drawn in order: group i is of tile i modulo the
// tile count.
using D3D11TileRows = std::vector<std::vector<D3D11GraphQuad>>;

// The quads that draw a graph as software mode's four-corner blit draws it onto points: one a row
// of each of its two triangles and tile (with several tiles, a group of tiles for each triangle),
// each covering the pixels software mode draws there and each pixel, whose centre lies `centre`
// past whole coordinates, reading the texel software mode reads, by the triangle's own mapping. A
// pixel that reads within a hair of a texel's edge takes its texel from a quad of its own. False
// where that rule does not apply (smoothed draws, tiles that do not meet on whole graph pixels,
// corners beyond software's), the device's own placement then drawing.
bool Graphics_D3D11_SoftwareQuadRows(const MemImgQuadPoint (&points)[4], const GraphEntry* entry, float centre,
                                     D3D11TileRows& rows);
// The quads that draw a graph of several tiles as the software renderer's rotated scan draws it: a
// row of each tile at a time, so that tiles meet on pixel edges where the scan passes from one to
// the next, each pixel reading at its centre the scan's position moved by its lean. False where the
// tiles do not meet on whole graph pixels.
bool Graphics_D3D11_SoftwareScanRows(const D3D11SoftwareScan& scan, const GraphEntry* entry, float centre,
                                     D3D11TileRows& rows);
// Lays a row quad's blend coordinates, held as graph pixels, over the blend tile whose top-left
// corner lies at graph pixel (originX, originY) and whose texel steps are (invWidth, invHeight).
void Graphics_D3D11_BlendCoordsOfRow(D3D11GraphQuad& quad, float originX, float originY, float invWidth,
                                     float invHeight);

// One axis of software mode's stretched draw: the whole pixel its unclipped rectangle starts at,
// how many pixels it spans, whether it runs backwards, and the graph's size along it.
struct D3D11StretchAxis {
  int64_t start, length;
  bool mirrored;
  int size;
};
// Moves the edges a tile placed axis-aligned (TL, TR, BL, BR) shares with its neighbours onto the
// pixel edges where software mode's stretch passes from one to the other, its texture and blend
// coordinates following the mapping they had; pixel edges lie `boundary` past whole coordinates.
// Tiles then meet without a seam or a doubled pixel, each pixel drawn by the tile of the texel
// software mode reads.
void Graphics_D3D11_StretchTileEdges(const GraphDrawTile& tile, const D3D11StretchAxis (&axes)[2], float boundary,
                                     D3D11GraphCorner (&corners)[4]);

}  // namespace VaDed
