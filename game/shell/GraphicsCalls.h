// The graphics front end's draws, graphs, soft images and image filters as the game calls them.
// Colour values, blend mode, brightness, draw target, screen graphs, soft images, the shape draws and
// the image filters go to the library.
#pragma once
#include "Source/Library/Main/VdGraphFilter.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "Source/Library/Main/VdSoftImage.h"

inline int MakeColorCode(int red, int green, int blue) { return static_cast<int>(VaDed::MakeColorCode(red, green, blue)); }
inline void Gfx_SetBlendMode(int mode, int parameter) { VaDed::Gfx_SetBlendMode(mode, parameter); }
inline void Gfx_SetDrawBrightness(int red, int green, int blue) { VaDed::Gfx_SetDrawBrightness(red, green, blue); }
inline void Gfx_DrawRect(int x1, int y1, int x2, int y2, int color, int fill) {
  VaDed::Gfx_DrawRect(x1, y1, x2, y2, static_cast<uint32_t>(color), fill);
}
inline void Gfx_DrawLine(int x1, int y1, int x2, int y2, int color, int thickness = 1) {
  VaDed::Gfx_DrawLineSegment(x1, y1, x2, y2, static_cast<uint32_t>(color), thickness);
}
inline void Gfx_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int color, int fill) {
  VaDed::Gfx_DrawTriangleShape(x1, y1, x2, y2, x3, y3, static_cast<uint32_t>(color), fill);
}
inline void Gfx_DrawGraphAt(int x, int y, int graph, int transparent) { VaDed::Gfx_DrawGraphAt(x, y, graph, transparent); }
inline void Gfx_DeleteGraph(int graph) { VaDed::Gfx_DeleteGraph(graph); }
inline int Gfx_MakeScreenGraph(int width, int height, int alpha) { return VaDed::Gfx_MakeScreenGraph(width, height, alpha); }
inline int Gfx_GraphFromSoftImage(int softImage) { return VaDed::Gfx_GraphFromSoftImage(softImage); }
inline int SoftImage_MakeXrgb8(int width, int height) { return VaDed::SoftImage_MakeXrgb8(width, height); }
inline void SoftImage_CopyScreen(int x1, int y1, int x2, int y2, int softImage) {
  VaDed::SoftImage_CopyScreen(x1, y1, x2, y2, softImage);
}
// Kind 1 blurs (width, strength x 100); kind 5 takes a mode and three values.
inline void ApplyGraphFilter(int graph, int kind, int a, int b, int c, int d) { VaDed::ApplyGraphFilter(graph, kind, a, b, c, d); }
// Kind 7 (levels) takes five values.
inline void ApplyGraphFilter(int graph, int kind, int a, int b, int c, int d, int e) {
  VaDed::ApplyGraphFilter(graph, kind, a, b, c, d, e);
}
// The draw target: -2 is the back buffer, else a screen graph.
inline void Gfx_SetDrawTarget(int target) { VaDed::Gfx_SetDrawTarget(target); }
