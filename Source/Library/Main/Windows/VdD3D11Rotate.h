// Rotated graph draws on Direct3D 11: a graph scaled and turned about a centre point, optionally
// flipped, with the placement rules that keep point-filtered graphs on the pixel grid.
#pragma once
#include <array>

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
int Graphics_D3D11_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag);
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle,
                                        GraphEntry* entry, GraphEntry* blendEntry, int transparent, int turnX,
                                        int turnY, int unused);

}  // namespace VaDed
