// The 2-D draws of the Direct3D 11 back end: the draw state last applied, the preparation that
// brings the device in line with the front end's settings, the 2-D shader choice and the bodies.
#pragma once
#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// Draw-kind flags of a preparation.
constexpr int kDrawTransparent = 0x1;
constexpr int kDrawWholePixels = 0x2;
constexpr int kDrawShape = 0x20;
constexpr int kDrawTexturedGraph = 0x8000;
constexpr int kDrawTextureAlpha = 0x10000;
constexpr int kDrawAlphaTestTexture = 0x20000;

struct D3D11DrawState {
  int lastFlags;
  int changed;
  int textureAlphaBlend;  // A
  int alphaTestTexture;   // B
  int alphaTestMode, alphaTestRef;
  int blendMode;
  int blendCustom[7];
  int reselect;
  int textureChanged;
  int keepDestAlpha;
  int ignoreColor;
  // The texture's alpha stands aside (1) for the standard 3-D draws: no transparency asks for it
  // and nothing is depth-tested.
  int ignoreTextureAlpha;
  int psIntFlag;
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* textureView;
};

extern D3D11DrawState D3D11Draw;

int Graphics_D3D11_DrawState_Reset();
int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view);
// Forgets the texture the draws were last given, so that the next one binds its own even when it
// lies where a released one lay.
void Graphics_D3D11_DrawState_DropTexture();
int Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(int flag);
// Setters of the 2-D draw settings last applied: -1 without a device; a value already recorded
// (and no forced refresh) changes nothing; otherwise the queued drawing goes out first and the
// shaders are chosen again before the next draw.
int Graphics_D3D11_DrawState_SetAlphaTest(int mode, int reference);
// custom: the seven parameters of blend mode 32; alphaTestTexture B and textureAlphaBlend A as the
// draw preparation derives them.
int Graphics_D3D11_DrawState_SetBlendMode(int mode, const int custom[7], int alphaTestTexture, int textureAlphaBlend);
int Graphics_D3D11_DrawState_SetIgnoreTextureColor(int flag);
int Graphics_D3D11_DrawState_SetPSIntFlag(int flag);
int Graphics_D3D11_DrawState_SetKeepDestAlpha(int flag);
// The texel the standard 3-D pixel shaders start from: the texture's colour and alpha unless the
// draw state ignores them, white in both where no texture is bound (the slot then reads zeros).
void Graphics_D3D11_DrawState_WriteTexelConstants();
int Graphics_D3D11_Select2DShaders();
void Graphics_D3D11_PrepareDraw(int flags);
// The render target of the screen or a graph, with the viewport and the pixel-to-clip matrix of the
// draw area.
int Graphics_D3D11_SetDrawTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, const PixelRect& area);

// The graph draws take the blend graph (null when none is set) after the graph.
int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GraphEntry* entry, GraphEntry* blendEntry,
                               int transparent, int intFlag);
// The graph stretched into (x1, y1)-(x2, y2); a rectangle given right to left or bottom to top
// mirrors it. -1 for an empty rectangle.
int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GraphEntry* entry, GraphEntry* blendEntry, int transparent, int intFlag);
// One-colour shapes; colours are screen colour codes, weighted by the brightness.
int Graphics_D3D11_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D11_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill);
// Circles and ellipses as points or filled rows (the adjust flags move the right and lower halves a
// pixel in); the thick forms draw a ring of a thickness above 1 and refuse a thinner one with -1,
// as the ellipse refuses a radius of 0.
int Graphics_D3D11_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY);
int Graphics_D3D11_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY);
int Graphics_D3D11_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_D3D11_DrawEllipseThick(int x, int y, int rx, int ry, uint32_t color, int thickness);

}  // namespace VaDed
