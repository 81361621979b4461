// Rotated graph draws on Direct3D 11: a graph scaled and turned about a centre point, optionally
// flipped, with the placement rules that keep point-filtered graphs on the pixel grid.
#pragma once
#include "VdD3D11BlendGraph.h"
#include "VdGraphics.h"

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
  // Where a point-filtered, scaled and unflipped draw samples each pixel, from its centre
  // (Graphics_D3D11_SampleAtPixelCorners) when `sampled`.
  bool sampled;
  float sample[2];
};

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
// software renderer's rounding decides it (kStretchLead, kTurnLead).
inline float Graphics_D3D11_SoftwareSampleMove(float offset, float lead) { return offset - 0.5f + lead; }
// A stretched draw steps its texels with a step rounded down: a corner on a texel edge takes the
// texel after it.
constexpr float kStretchLead = 1.0f / 256.0f;
// A turned draw adds its steps, each rounded toward zero, pixel by pixel and row by row from a
// start outside the graph: a corner on a texel edge takes the texel the scan came from.
constexpr float kTurnLead = -1.0f / 256.0f;

int Graphics_D3D11_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag);
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle,
                                        GraphEntry* entry, GraphEntry* blendEntry, int transparent, int turnX,
                                        int turnY, int unused);

}  // namespace VaDed
