// Image loading: a file or a memory block becomes a BASEIMAGE through the image readers, tried in
// a fixed order until one accepts the data; also alpha images, and images handed out as Windows
// device-independent bitmaps.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdFile.h"

struct tagBITMAPINFO;
struct HBITMAP__;

namespace VaDed {

// A reader starts on a rewound stream and a cleared image; 0 when it took the data, -1 when it
// declined or failed.
using ImageReaderFunc = int (*)(StreamSource* stream, BASEIMAGE* image, int headerOnly);
using UserImageReaderFunc = int (*)(StreamSource* stream, BASEIMAGE* image);

constexpr int kMaxUserImageReaders = 10;

struct ImageLoadParams {
  UserImageReaderFunc userReaders[kMaxUserImageReaders];
  int userReaderCount;
  int headerOnly;
  FileSystemFunctions fileSystem;
  StreamOps fileStreamOps;
  StreamOps memStreamOps;
  int premultiplyOnLoad;
  int decompressOnLoad;
  int useTransparentColor;
  uint32_t transparentColor;  // 0xRRGGBB
};

int ImageLoadParams_InitReaders(ImageLoadParams* params, int headerOnly);
int ImageLoadParams_Init(ImageLoadParams* params, int headerOnly);

int LoadImageFromStream(const ImageLoadParams* params, StreamSource* stream, BASEIMAGE* image);
// bitmapInfo receives a block of kDibInfoBytes that the caller frees with TrackedFree, and bits a
// tracked buffer, when makeDib is set; otherwise image receives the image.
int LoadImageWithParams(const ImageLoadParams* params, const wchar_t* path, const void* memory, int memorySize,
                        int fromMemory, int makeDib, int mirror, int noColorKey, BASEIMAGE* image,
                        tagBITMAPINFO** bitmapInfo, void** bits);
int LoadImageDefault(const wchar_t* path, const void* memory, int memorySize, int fromMemory, int makeDib,
                     int mirror, int noColorKey, BASEIMAGE* image, tagBITMAPINFO** bitmapInfo, void** bits);
// 0 image and alpha image loaded, 1 only the image, -1 the image failed. Alpha source 0 is the
// file named by MakeAlphaFileName, 1 the alpha memory block.
int LoadImageWithAlphaFile(const ImageLoadParams* params, const wchar_t* path, const void* memory, int memorySize,
                           int fromMemory, const void* alphaMemory, int alphaMemorySize, int alphaSource,
                           BASEIMAGE* image, BASEIMAGE* alphaImage, int mirror, int noColorKey);
int MakeAlphaFileName(const wchar_t* path, wchar_t* buffer, int bufferBytes);

// The 40-byte header, 256 colour-table entries and 4 spare bytes.
constexpr int kDibInfoBytes = 1068;

// -1 failure, 1 bits are a new buffer, 0 bits are the image's own pixels (now the caller's).
int ImageToDib(BASEIMAGE* image, tagBITMAPINFO* bitmapInfo, void** bits, int copy, int force24);
// -1 failure, 1 the image owns a new buffer.
int DibToImage(const tagBITMAPINFO* bitmapInfo, const void* bits, BASEIMAGE* image, int copy);
HBITMAP__* CreateDIBGraph(const tagBITMAPINFO* bitmapInfo, const void* bits, int mirror, const ColorFormat* format);
HBITMAP__* LoadImageAsDib(const wchar_t* path, const void* memory, int memorySize, int fromMemory, int mirror,
                          const ColorFormat* format);
// Draws a DIB through GDI into a new top-down R8G8B8 image of the header's size; fails unless
// GDI drew every line.
int DrawDibAsRgb8(const tagBITMAPINFO* bitmapInfo, const void* bits, BASEIMAGE* image);
HBITMAP__* LoadFileAsDib(const wchar_t* path, int mirror, const ColorFormat* format);

// The reader lists, null-terminated.
extern const ImageReaderFunc ImageReaderTable[];
extern const ImageReaderFunc PlatformImageReaderTable[];
// Set once the platform imaging factory was tried: the platform list then goes last.
extern int PlatformReadersEnabled;

int ReadBmpImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadJpegImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
// Mode 1 returns the size of the Exif block (copied when it fits the buffer) instead of an image.
int DecodeJpegImage(StreamSource* stream, BASEIMAGE* image, int headerOnly, int mode, void* buffer, int bufferSize);
int ReadPngImageInMemory(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadPngImageLib(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadTgaImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadDdsImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadTiffImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadBgraImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadDbimImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);
int ReadWicImage(StreamSource* stream, BASEIMAGE* image, int headerOnly);

int CreateWicFactory();
int ReleaseWicFactory();

// Block kinds 1-5 become A8R8G8B8; 0 for a plain image (left alone), -1 for kinds 6 and above or
// when memory runs out. With freeOld the compressed buffer is freed.
int BaseImage_DecompressDxt(BASEIMAGE* image, int freeOld);

}  // namespace VaDed
