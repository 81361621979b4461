// Rotated graph draws on Direct3D 11: a graph scaled and turned about a centre point, optionally
// flipped, with the placement rules that keep point-filtered graphs on the pixel grid.
#pragma once
#include <array>

#include "VdD3D11BlendGraph.h"
#include "VdGraphics.h"
#include "VdMemImgRotate.h"

namespace VaDed {

// Where one rotated draw puts the graph: the screen point its pivot lands on, the pivot in graph
// pixels, the scale per axis (negative when flipped), the turn, and whether the pivot is the exact
// centre (a single tile is then placed by point symmetry) and the corners are snapped to the grid.
struct D3D11RotateFrame {
  float cx, cy;
  float px, py;
  float sx, sy;
  float sine, cosine;
  bool turned;
  bool centred;
  bool grid;
  // Where a point-filtered, unflipped draw that is turned or scaled reads: the software renderer's
  // scan of the same draw about whole pixel (scanX, scanY) (Graphics_D3D11_PlaceAsSoftwareScan),
  // when `scanned`.
  bool scanned;
  // A point-filtered draw mirrored across or flipped down, which software mode draws with its
  // four-corner blit about whole pixel (scanX, scanY) (Graphics_D3D11_SoftwareQuadRows).
  bool quad, mirror, flip;
  int scanX, scanY;
  float scanAngle, scanScale;
};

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
// Draws a graph the way of Graphics_D3D11_SoftwareQuadRows, each tile's rows with its texture and,
// through a blend graph, its blend tile read at the position software mode reads the blend image
// (that of the texel); false where the device's own placement is to draw it.
bool Graphics_D3D11_DrawAsSoftwareQuad(const MemImgQuadPoint (&points)[4], GraphEntry* entry, GraphEntry* blendEntry);
// The corners software mode's four-corner blit takes for a flipped frame; false where it draws none.
bool Graphics_D3D11_SoftwareQuadPoints(const D3D11RotateFrame& frame, const GraphEntry* entry,
                                       MemImgQuadPoint (&points)[4]);

// The frame of the precise draw, from its int and float position and the front end's draw mode.
D3D11RotateFrame Graphics_D3D11_RotateFrame(int x, int y, float fx, float fy, const GraphEntry* entry, double scale,
                                            double angle, int turnX, int turnY, int drawMode);
// The frame of the fast draw: float centre, exact-centre pivot, the front end's sine table.
D3D11RotateFrame Graphics_D3D11_RotateFrameFast(float fx, float fy, const GraphEntry* entry, float scale, float angle,
                                                int turnX, int turnY);
// Places a tile's corners (TL, TR, BL, BR, in graph pixels on entry) on the screen; `symmetric`
// places a single centred tile from its top corners.
void Graphics_D3D11_PlaceRotatedCorners(const D3D11RotateFrame& frame, bool symmetric, bool snap,
                                        D3D11GraphCorner (&corners)[4]);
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

int Graphics_D3D11_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag);
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle,
                                        GraphEntry* entry, GraphEntry* blendEntry, int transparent, int turnX,
                                        int turnY, int unused);

}  // namespace VaDed
