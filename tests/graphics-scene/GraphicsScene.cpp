// Draws one fixed scene through the library on a chosen renderer and saves the screen as a PNG
// through the library's own screen save:
//   graphics_scene RENDERER OUT.png      RENDERER: d3d11, d3d9 or software
// Prints the renderer that started and "saved: OUT.png"; exits 0 only when the asked renderer
// drew the scene and the file was written. Graphs drawn plain, stretched, on four points and
// rotated, shapes, blended draws and parts of graphs under a wipe: what every renderer should show
// alike. Below them a second band: thick lines (the filled quadrangles of the hardware renderers),
// a graph placed at fractional positions and flipped each way, and text in several sizes and faces.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "RiZovuVuruz.h"
#include "VdColorFormat.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsSave.h"
#include "VdSystem.h"
#include "VdWindow.h"

using namespace VaDed;

namespace {

constexpr int kWidth = 320, kHeight = 440;

// A pattern that differs in every channel and position; with `alpha` its alpha steps from opaque
// through half to clear across it, so blended draws show the texture's own alpha too.
int MakePatternGraph(int width, int height, bool alpha) {
  BASEIMAGE image{};
  if ((alpha ? BaseImage_CreateArgb8(width, height, &image) : BaseImage_CreateXrgb8(width, height, &image)) != 0)
    return -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = !alpha ? 255 : x < width / 3 ? 255 : x < width * 2 / 3 ? 128 : 0;
      BaseImage_SetPixelRgba(&image, x, y, (x * 37 + y * 11 + 5) & 0xFF, (x * 13 + y * 71 + 90) & 0xFF,
                             (x * 101 + y * 3 + 200) & 0xFF, a);
    }
  }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

// A blend graph as a loaded one is made: a ramp down and across in even steps, the same in every
// channel, so that each renderer reads the same value from it.
int MakeBlendGraph(int width, int height) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(width, height, &image) != 0) return -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = std::min(255, 2 * (x + y));
      BaseImage_SetPixelRgba(&image, x, y, v, v, v, v);
    }
  }
  int& asBlendGraph = GraphicsState.defaults.blendImage;
  asBlendGraph = 1;
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  asBlendGraph = 0;
  BaseImage_Release(&image);
  return graph;
}

// Whole graphs drawn as parts under the wipe a screen transition uses, a soft edge and a hard one;
// the blend graph lies over each part from its top-left texel. The soft edge spans the whole ramp:
// over narrower ranges the Direct3D renderers weigh the edge by a straight line that departs from
// the software renderer's border table by up to five levels. The hard border is odd, so that no
// ramp value equals it: there the software table gives a partial weight where the Direct3D alpha
// test draws the texel whole.
// The float part call draws a part through a blend graph as a graph of its own on every renderer,
// so every renderer gets the same corners.
void DrawBlendGraphParts(int opaque, int small, int blend) {
  Gfx_SetBlendMode(1, 255);
  Gfx_SetBlendGraphSimple(blend, 128, 255);
  Gfx_DrawGraphPartF(186, 184, 0, 0, 64, 48, opaque, 0, 0, 0);
  Gfx_SetBlendGraphSimple(blend, 75, 0);
  Gfx_DrawGraphPartF(264, 210, 0, 0, 32, 24, small, 0, 0, 0);
  Gfx_SetBlendGraphSimple(-1, 0, 0);
  Gfx_SetBlendMode(0, 255);
}

const char* RendererName(int kind) {
  switch (kind) {
    case kBackendD3D11:
      return "d3d11";
    case kBackendD3D9:
      return "d3d9";
    case kBackendSoftware:
      return "software";
    default:
      return "unknown";
  }
}

// y 240 to 440. Thick lines across and down in even and odd widths, and slanted; a graph of odd
// size at fractional positions, plain, mirrored across, down and both ways, and turned a quarter;
// a graph of even size at whole positions mirrored each way; text in three sizes of the default
// face, and in a second face.
void DrawSecondBand(int small, int odd) {
  const uint32_t line = MakeColorCode(250, 200, 60);
  Gfx_DrawThickLine(8, 250, 80, 250, line, 4);
  Gfx_DrawThickLine(8, 262, 80, 262, line, 5);
  Gfx_DrawThickLine(92, 248, 92, 300, line, 4);
  Gfx_DrawThickLine(104, 300, 104, 248, line, 3);
  Gfx_DrawThickLine(8, 280, 70, 320, MakeColorCode(120, 230, 250), 4);
  Gfx_DrawThickLine(8, 300, 70, 340, MakeColorCode(120, 230, 250), 5);
  Gfx_DrawThickLine(70, 360, 8, 330, MakeColorCode(240, 120, 200), 2);
  Gfx_DrawGraphRotatedF(140.5f, 270.5f, 1.0, 0.0, odd, 0, 0, 0);
  Gfx_DrawGraphRotatedF(180.25f, 270.75f, 1.0, 0.0, odd, 0, 1, 0);
  Gfx_DrawGraphRotatedF(220.5f, 270.5f, 1.0, 0.0, odd, 0, 0, 1);
  Gfx_DrawGraphRotatedF(260.75f, 270.25f, 1.0, 0.0, odd, 0, 1, 1);
  Gfx_DrawGraphRotatedF(300.5f, 270.5f, 1.0, 3.14159265358979 / 2, odd, 0, 0, 0);
  Gfx_DrawGraphRotatedF(140, 420, 1.0, 0.0, small, 0, 0, 0);
  Gfx_DrawGraphRotatedF(180, 420, 1.0, 0.0, small, 0, 1, 0);
  Gfx_DrawGraphRotatedF(220, 420, 1.0, 0.0, small, 0, 0, 1);
  Gfx_DrawGraphRotatedF(260, 420, 1.0, 0.0, small, 0, 1, 1);
  const uint32_t white = MakeColorCode(255, 255, 255);
  int y = 300;
  for (int size : {12, 18, 26}) {
    const int font = Font_Create("", size, -1, 0, -1, -1, 0, -1);
    if (font >= 0) Font_DrawTextWithHandle(120, y, "Text Ag 09", white, font, 0, 0);
    y += size + 4;
  }
  const int face = Font_Create("Courier New", 16, -1, 0, -1, -1, 0, -1);
  if (face >= 0) Font_DrawTextWithHandle(120, y, "Face Wq 42", MakeColorCode(255, 230, 120), face, 0, 0);
}

void DrawScene(int opaque, int small, int odd, int translucent, int blend) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  // Shapes.
  Gfx_DrawRect(8, 8, 72, 56, MakeColorCode(200, 40, 10), 1);
  Gfx_DrawRect(80, 8, 140, 56, MakeColorCode(10, 220, 90), 0);
  Gfx_DrawLineSegment(8, 64, 140, 64, MakeColorCode(255, 255, 0), 1);
  Gfx_DrawLineSegment(150, 8, 150, 110, MakeColorCode(0, 255, 255), 1);
  Gfx_DrawCircleShape(40, 92, 20, MakeColorCode(240, 120, 30), 1, 1);
  Gfx_DrawCircleShape(110, 92, 20, MakeColorCode(90, 160, 250), 0, 1);
  Gfx_DrawEllipse(40, 140, 30, 12, MakeColorCode(200, 200, 255), 1, 1);
  Gfx_DrawEllipse(110, 140, 28, 10, MakeColorCode(255, 90, 160), 0, 3);
  // Graphs: plain, doubled, mirrored, and on four points given clockwise. Sheared four-point
  // draws are left out: each renderer puts its pixel centres there its own way.
  Gfx_DrawGraphAt(168, 8, opaque, 0);
  Gfx_DrawGraphStretched(240, 8, 304, 56, small, 0);
  Gfx_DrawGraphStretched(232, 64, 168, 112, opaque, 0);
  Gfx_DrawGraphQuad(248, 64, 312, 64, 312, 112, 248, 112, opaque, 0);
  // Rotated: about the centre unturned, and turned a quarter in the fast draw.
  Gfx_DrawGraphRotatedF(200, 150, 1.0, 0.0, opaque, 0, 0, 0);
  Gfx_DrawGraphRotatedFastF(280, 170, 1.0f, 3.14159265f / 2, opaque, 0, 0, 0);
  // Blends: a half-transparent graph and box, a graph with its own alpha, and additive light.
  Gfx_SetBlendMode(1, 128);
  Gfx_DrawGraphAt(16, 170, opaque, 0);
  Gfx_DrawRect(40, 180, 110, 230, MakeColorCode(0, 0, 255), 1);
  Gfx_SetBlendMode(1, 255);
  Gfx_DrawGraphAt(120, 180, translucent, 1);
  Gfx_SetBlendMode(2, 255);
  Gfx_DrawRect(100, 200, 180, 236, MakeColorCode(120, 60, 30), 1);
  Gfx_SetBlendMode(0, 255);
  DrawBlendGraphParts(opaque, small, blend);
  DrawSecondBand(small, odd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: graphics_scene d3d11|d3d9|software OUT.png\n");
    return 2;
  }
  const std::string renderer = argv[1];
  int wanted = -1;
  if (renderer == "d3d11") {
    wanted = kBackendD3D11;
  } else if (renderer == "d3d9") {
    wanted = kBackendD3D9;
    Gfx_SetUseDirect3D11(0);
  } else if (renderer == "software") {
    wanted = kBackendSoftware;
    Gfx_SetNoHardware(0);
  } else {
    std::fprintf(stderr, "unknown renderer '%s'\n", argv[1]);
    return 2;
  }
  Gfx_SetGraphMode(kWidth, kHeight, 32, 60);
  // The window's class is named after its title, and a start that finds a window of its class
  // refuses to run: a title of its own lets each renderer's scene draw beside the others.
  Win_SetTitle(("graphics scene " + renderer).c_str());
  ChangeWindowMode(1);
  if (InitLibrary() != 0) {
    std::printf("the library did not start\n");
    return 3;
  }
  std::printf("renderer: %s\n", RendererName(GraphicsBackendKind));
  int rc = 0;
  if (GraphicsBackendKind != wanted) {
    std::printf("asked for %s\n", renderer.c_str());
    rc = 4;
  } else {
    const int opaque = MakePatternGraph(64, 48, false);
    const int small = MakePatternGraph(32, 24, false);
    const int odd = MakePatternGraph(33, 25, false);
    const int translucent = MakePatternGraph(64, 48, true);
    DrawScene(opaque, small, odd, translucent, MakeBlendGraph(64, 48));
    if (Gfx_SaveScreenRect(0, 0, kWidth, kHeight, argv[2], 2, 0, 0, -1) != 0) {
      std::printf("the screen could not be saved\n");
      rc = 5;
    } else {
      std::printf("saved: %s\n", argv[2]);
    }
    Gfx_Flip();
  }
  EndLibrary();
  return rc;
}
