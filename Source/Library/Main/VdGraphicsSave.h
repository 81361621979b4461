// Saving the screen or a graph as an image file. Types: 0 BMP, 1 JPEG (quality and a further
// JPEG flag), 2 PNG (compression level, -1 for the default), 3 DDS. Char file names are in the char
// code page; the W forms take wide names.
#pragma once

namespace VaDed {

// A rectangle of the current draw target. -1 for a rectangle outside it, a target that cannot be
// read, or a file the writer could not create or complete; otherwise 0.
int Gfx_SaveScreenRectW(int left, int top, int right, int bottom, const wchar_t* fileName, int type, int jpegQuality,
                        int jpegFlag, int pngCompression);
int Gfx_SaveScreenRect(int left, int top, int right, int bottom, const char* fileName, int type, int jpegQuality,
                       int jpegFlag, int pngCompression);
// The screen rectangle as a JPEG.
int Gfx_SaveScreenToFileA(int left, int top, int right, int bottom, const char* fileName, int jpegQuality,
                          int jpegFlag);

// A rectangle of a graph. A whole graph held in textures saved as DDS keeps every face and mip level;
// every save returns as the screen save does.
int Gfx_SaveGraphRectW(int graph, int left, int top, int right, int bottom, const wchar_t* fileName, int type,
                       int jpegQuality, int jpegFlag, int pngCompression);
int Gfx_SaveGraphRect(int graph, int left, int top, int right, int bottom, const char* fileName, int type,
                      int jpegQuality, int jpegFlag, int pngCompression);
// The graph rectangle as a PNG (the screenshot path: a screen graph copied from the screen).
int Gfx_SaveScreenToFileB(int graph, int left, int top, int right, int bottom, const char* fileName,
                          int pngCompression);

}  // namespace VaDed
