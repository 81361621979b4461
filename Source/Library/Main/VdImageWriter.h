// Writing base images to files: BMP and DDS written here, JPEG and PNG through the codec
// libraries. Paths are wide strings; an existing file of the same name is deleted first. Every
// writer returns 0 on success and -1 on failure.
#pragma once
#include "RiZovuVuruz.h"

namespace VaDed {

// 8-bit palette images give an 8-bit file with the palette; 16-, 24- and 32-bit images a 24-bit
// file. Images in other forms (channel forms, block-compressed kinds) are refused.
int BaseImage_SaveBmp(const wchar_t* path, BASEIMAGE* image);
// images holds one record per level, the levels of face 0 first, then those of the next face; a
// cube (non-zero flag) has six faces; a mip count below 2 means one level per face.
int BaseImage_SaveDds(const wchar_t* path, BASEIMAGE* images, int cubeFlag, int mipCount);
// flag is passed on and has no effect.
int BaseImage_SaveJpeg(const wchar_t* path, BASEIMAGE* image, int quality, int flag);
// compressionLevel is the deflate level (0 to 9; -1 the library's default).
int BaseImage_SavePng(const wchar_t* path, BASEIMAGE* image, int compressionLevel);

// The codec writers: a char path (in the char code page) is used when given, else the wide path.
// Both read the image pixel by pixel, so any readable format will do.
int WriteJpegImage(const char* path, const wchar_t* widePath, BASEIMAGE* image, int quality, int extra);
int WritePngImage(const char* path, const wchar_t* widePath, BASEIMAGE* image, int compressionLevel);

}  // namespace VaDed
