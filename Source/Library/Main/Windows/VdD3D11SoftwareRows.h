// Graphs drawn by both Direct3D back ends as software mode draws them, in rows of quads or with
// tile edges on software's pixels, so that a graph held in several textures takes software's
// texels and pixels as one held in a single texture does.
#pragma once
#include <vector>

#include "VdD3D11Rotate.h"
#include "VdMemImgRotate.h"

namespace VaDed {

// Sets the software scan of a frame (scanned, quad, the scan's pixel, angle and scale).
void Graphics_D3D11_SetSoftwareScan(D3D11RotateFrame& f, float x, float y, float angle, float scale, int turnX,
                                    int turnY);
// The software renderer's scan of a scanned frame's draw and how far past its positions a pixel may
// read; `on` is false where the frame is not scanned or software mode would draw nothing.
struct D3D11SoftwareScan {
  bool on;
  MemImgRotateScan scan;
  double lean[2];
};
D3D11SoftwareScan Graphics_D3D11_SoftwareScanOf(const D3D11RotateFrame& frame, const GraphEntry* entry);
// Lays a quad (TL, TR, BL, BR), whose corners are given in graph pixels, where the scan maps them
// (in place of Graphics_D3D11_PlaceRotatedCorners), so that every pixel, whose centre lies
// (centreX, centreY) past whole coordinates, reads the texel the scan reads there and the quad
// covers the pixels software mode draws.
void Graphics_D3D11_PlaceAsSoftwareScan(const D3D11SoftwareScan& scan, float centreX, float centreY,
                                        D3D11GraphCorner (&corners)[4]);

// A quad (TL, TR, BL, BR) of software mode's rows (Graphics_D3D11_SoftwareQuadRows).
using D3D11GraphQuad = std::array<D3D11GraphCorner, 4>;
// The corners software mode's four-corner blit takes for a flipped frame; false where it draws none.
bool Graphics_D3D11_SoftwareQuadPoints(const D3D11RotateFrame& frame, const GraphEntry* entry,
                                       MemImgQuadPoint (&points)[4]);

// Moves the texture and blend coordinates of a placed quad (TL, TR, BL, BR) so that each pixel
// samples the point (moveX, moveY) screen pixels from its centre instead of the centre itself.
void Graphics_D3D11_SampleAtPixelCorners(D3D11GraphCorner (&corners)[4], float moveX, float moveY);
// Whether a draw of a graph scaled by (sx, sy) takes the software renderer's texels through
// Graphics_D3D11_SampleAtPixelCorners: point-filtered and stretched or shrunk. A draw at scale 1
// (mirrored or not) shows the same texels either way and is left as it is.
bool Graphics_D3D11_SamplesAtPixelCorners(float sx, float sy);
// The move that makes a pixel sample where the software renderer samples it: the top-left corner
// of the pixel on the software renderer's whole-pixel placement, which lies `offset` pixels before
// the device's (the fraction the software renderer cut off the position), and from there `lead`
// pixels on. A hair either way decides which texel a corner exactly on a texel edge takes, as the
// software renderer's rounding decides it (kStretchLead).
inline float Graphics_D3D11_SoftwareSampleMove(float offset, float lead) { return offset - 0.5f + lead; }
// A stretched draw steps its texels with a step rounded down: a corner on a texel edge takes the
// texel after it.
constexpr float kStretchLead = 1.0f / 256.0f;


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
