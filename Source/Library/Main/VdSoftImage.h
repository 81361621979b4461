// Soft images: CPU-side pictures held by SoftImage handles, made at a size, filled from the draw
// screen and deleted; the game takes its screenshots through them.
#pragma once
#include "RiZovuVuruz.h"
#include "VdHandle.h"

namespace VaDed {

struct SoftImageEntry {
  HandleEntryHeader header;
  BASEIMAGE image;
};

int SoftImage_InitSystem();
int SoftImage_TermSystem();
int SoftImage_DeleteAll();
// A 32-bit X8R8G8B8 soft image, or -1.
int SoftImage_MakeXrgb8(int width, int height);
int SoftImage_Delete(int handle);
// Copies the draw screen's rectangle (x1, y1) inclusive to (x2, y2) exclusive into the image's
// top-left corner; -1 for a bad handle, an empty or negative rectangle, or one larger than the image.
int SoftImage_CopyScreen(int x1, int y1, int x2, int y2, int handle);
// The image of a valid handle, else null.
BASEIMAGE* SoftImage_GetImage(int handle);
// A graph made from the soft image with the creation defaults, or -1.
int Gfx_GraphFromSoftImage(int handle);

}  // namespace VaDed
