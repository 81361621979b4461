// Movie frames in the six YUV layouts of the platform's media framework: converted to X8R8G8B8
// pixels on the processor, or split into a luma plane and an interleaved chroma (U, V) plane for
// conversion on the graphics device. The caller provides a destination of at least w x h pixels
// and planes of the sizes each layout needs.
#pragma once
#include "RiZovuVuruz.h"

namespace VaDed {

int Yuv_Nv11ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);
int Yuv_Nv12ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);
int Yuv_Yv12ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);
int Yuv_UyvyToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);
int Yuv_Yuy2ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);
int Yuv_YvyuToXrgb(const void* frame, int w, int h, BASEIMAGE* dest);

int Yuv_Nv11ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);
int Yuv_Nv12ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);
int Yuv_Yv12ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);
int Yuv_UyvyToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);
int Yuv_Yuy2ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);
int Yuv_YvyuToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane);

}  // namespace VaDed
