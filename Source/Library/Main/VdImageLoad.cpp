// The image loader: every file is read whole through the installed file functions (archives, then
// the disk) and decoded from memory by the first reader of the lists that takes it.
#include "VdImageLoad.h"

#include <cstdint>
#include <cstring>

#include "VdGraphics.h"
#include "VdImageReaderSupport.h"
#include "VdMemory.h"

namespace VaDed {

using namespace ImageRead;

// The first reader that accepts wins, so order matters. ReadPngImageInMemory comes before
// ReadPngImageLib, which gets the interlaced files the former declines. The null entry ends the
// loop in TryReaders.
const ImageReaderFunc ImageReaderTable[] = {
    ReadBmpImage, ReadJpegImage, ReadPngImageInMemory, ReadPngImageLib, ReadTgaImage,
    ReadDdsImage, ReadTiffImage, ReadBgraImage,        ReadDbimImage,   nullptr,
};

const ImageReaderFunc PlatformImageReaderTable[] = {ReadWicImage, nullptr};

int PlatformReadersEnabled = 0;

int ImageLoadParams_InitReaders(ImageLoadParams* params, int headerOnly) {
  // The library keeps no extra readers of its own, so the list copied in is empty.
  std::memset(params->userReaders, 0, sizeof(params->userReaders));
  params->userReaderCount = 0;
  params->headerOnly = headerOnly;
  return 0;
}

int ImageLoadParams_Init(ImageLoadParams* params, int headerOnly) {
  ImageLoadParams_InitReaders(params, headerOnly);
  params->fileSystem = *GetFileSystemFunctions();
  params->fileStreamOps = *GetFileStreamOps();
  params->memStreamOps = *GetMemStreamOps();
  params->premultiplyOnLoad = 0;
  params->decompressOnLoad = 0;
  params->useTransparentColor = GraphicsState.defaults.imageLoadValue;
  params->transparentColor = GraphicsState.defaults.transparentColor;
  return 0;
}

namespace {

// Rewinding and clearing before each reader keeps a declining reader's leftovers from the next
// one. A reader that fails must leave image->pixels null or pointing to a tracked block, since it
// is freed here. The final clearing drops that freed pointer.
bool TryReaders(const ImageReaderFunc* list, int headerOnly, StreamSource* stream, BASEIMAGE* image) {
  for (; *list; ++list) {
    Seek(stream, 0, 0);
    std::memset(image, 0, sizeof(*image));
    if ((*list)(stream, image, headerOnly) == 0) return true;
    // A reader that failed half-way may have left a buffer behind.
    if (image->pixels) TrackedFree(image->pixels);
  }
  std::memset(image, 0, sizeof(*image));
  return false;
}

// The whole file through the params' file functions; null when it cannot be read.
uint8_t* ReadWholeFile(const ImageLoadParams* params, const wchar_t* path, int64_t* size) {
  const FileSystemFunctions& fs = params->fileSystem;
  if (!path || !fs.open) return nullptr;
  const intptr_t stream = fs.open(path, 0, 1, 0);
  if (!stream) return nullptr;
  fs.seek(stream, 0, 2);
  const int64_t length = fs.tell(stream);
  fs.seek(stream, 0, 0);
  // The file is read whole whatever its size: only memory that cannot be had fails the load (each
  // reader weighs its own picture against an image's 32-bit fields).
  const bool fits = length >= 0 && static_cast<uint64_t>(length) <= SIZE_MAX;
  uint8_t* bytes = fits ? static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(length), kImageSource, __LINE__)) : nullptr;
  // A short read counts as failure, so the caller never decodes a partly filled block.
  if (bytes && length > 0 && fs.read(bytes, 1, static_cast<size_t>(length), stream) != length) {
    TrackedFree(bytes);
    bytes = nullptr;
  }
  fs.close(stream);
  *size = length;
  return bytes;
}

}  // namespace

// Returns 0 with the image filled, or -1 when no reader took the data. User readers come first and
// are not told about headerOnly; PlatformReadersEnabled then decides whether the platform list
// runs before or after the built-in one, never both.
int LoadImageFromStream(const ImageLoadParams* params, StreamSource* stream, BASEIMAGE* image) {
  std::memset(image, 0, sizeof(*image));
  for (int i = 0; i < params->userReaderCount && i < kMaxUserImageReaders; ++i) {
    Seek(stream, 0, 0);
    std::memset(image, 0, sizeof(*image));
    if (params->userReaders[i] && params->userReaders[i](stream, image) == 0) return 0;
  }
  if (!PlatformReadersEnabled && TryReaders(PlatformImageReaderTable, params->headerOnly, stream, image)) return 0;
  if (TryReaders(ImageReaderTable, params->headerOnly, stream, image)) return 0;
  if (PlatformReadersEnabled && TryReaders(PlatformImageReaderTable, params->headerOnly, stream, image)) return 0;
  return -1;
}

// Reads the file if needed, decodes it from a memory stream, then hands out either the image or a
// DIB. Failures return -1 after freeing what was acquired so far, with image and bitmapInfo
// untouched. fileBytes must outlive the decoding, since a reader may work directly on the stream's
// memory. A memory block passed in is not freed here.
int LoadImageWithParams(const ImageLoadParams* params, const wchar_t* path, const void* memory, int memorySize,
                        int fromMemory, int makeDib, int mirror, int /*noColorKey*/, BASEIMAGE* image,
                        tagBITMAPINFO** bitmapInfo, void** bits) {
  uint8_t* fileBytes = nullptr;
  int64_t size = memorySize;
  const void* data = memory;
  if (!fromMemory) {
    fileBytes = ReadWholeFile(params, path, &size);
    if (!fileBytes) return -1;
    data = fileBytes;
  }
  if (!data || size < 0) {
    if (fileBytes) TrackedFree(fileBytes);
    return -1;
  }
  MemStream* memStream = MemStreamOpen(data, static_cast<size_t>(size));
  if (!memStream) {
    if (fileBytes) TrackedFree(fileBytes);
    return -1;
  }
  StreamSource stream{params->memStreamOps, memStream};
  BASEIMAGE loaded;
  const int result = LoadImageFromStream(params, &stream, &loaded);
  MemStreamClose(memStream);
  if (result != 0) {
    if (fileBytes) TrackedFree(fileBytes);
    return -1;
  }
  // A header-only load has no pixels to mirror or convert, so makeDib is ignored and bitmapInfo
  // and bits stay untouched.
  if (params->headerOnly) {
    *image = loaded;
  } else {
    if (mirror == 1) {
      // Compressed blocks are expanded to plain pixels before mirroring; the same call ahead of
      // the DIB conversion then finds a plain image and leaves it alone.
      BaseImage_DecompressDxt(&loaded, 1);
      BaseImage_MirrorX(&loaded);
    }
    if (makeDib) {
      BaseImage_DecompressDxt(&loaded, 1);
      auto* info = static_cast<tagBITMAPINFO*>(Alloc(kDibInfoBytes, __LINE__));
      const int dib = info ? ImageToDib(&loaded, info, bits, 0, 0) : -1;
      if (dib < 0) {
        BaseImage_Release(&loaded);
        if (info) TrackedFree(info);
        if (fileBytes) TrackedFree(fileBytes);
        return -1;
      }
      // With 1 the DIB has a buffer of its own, so the image's is released. With 0 bits points at
      // the image's own pixels, and releasing them here would leave the caller a dangling pointer.
      if (dib == 1) BaseImage_Release(&loaded);
      *bitmapInfo = info;
    } else {
      *image = loaded;
    }
  }
  if (fileBytes) TrackedFree(fileBytes);
  return 0;
}

int LoadImageDefault(const wchar_t* path, const void* memory, int memorySize, int fromMemory, int makeDib,
                     int mirror, int noColorKey, BASEIMAGE* image, tagBITMAPINFO** bitmapInfo, void** bits) {
  ImageLoadParams params;
  ImageLoadParams_Init(&params, 0);
  return LoadImageWithParams(&params, path, memory, memorySize, fromMemory, makeDib, mirror, noColorKey, image,
                             bitmapInfo, bits);
}

// Only the main image decides failure: once it is loaded, a missing or undecodable alpha image
// still gives 1 and the caller keeps the main image. Both loads get the same mirror setting, so
// the two stay aligned.
int LoadImageWithAlphaFile(const ImageLoadParams* params, const wchar_t* path, const void* memory, int memorySize,
                           int fromMemory, const void* alphaMemory, int alphaMemorySize, int alphaSource,
                           BASEIMAGE* image, BASEIMAGE* alphaImage, int mirror, int noColorKey) {
  if (LoadImageWithParams(params, path, memory, memorySize, fromMemory, 0, mirror, noColorKey, image, nullptr,
                          nullptr) != 0)
    return -1;
  if (!alphaImage) return 1;
  int result = -1;
  if (alphaSource == 0) {
    constexpr int kNameBytes = 3072;
    wchar_t alphaName[kNameBytes / sizeof(wchar_t)];
    if (path && MakeAlphaFileName(path, alphaName, kNameBytes) == 0)
      result = LoadImageWithParams(params, alphaName, nullptr, 0, 0, 0, mirror, 0, alphaImage, nullptr, nullptr);
  } else if (alphaSource == 1) {
    result = LoadImageWithParams(params, nullptr, alphaMemory, alphaMemorySize, 1, 0, mirror, 0, alphaImage,
                                 nullptr, nullptr);
  } else {
    return 1;
  }
  return result == 0 ? 0 : 1;
}

// Puts _a before the last dot, or at the end if there is none: pic.png has its dot at 3, so pic,
// _a and .png make pic_a.png. bufferBytes counts bytes, not units. A name too long for the buffer
// is cut, and the result is still 0.
int MakeAlphaFileName(const wchar_t* path, wchar_t* buffer, int bufferBytes) {
  const int capacity = bufferBytes / static_cast<int>(sizeof(wchar_t));
  if (!path || !buffer || capacity <= 0) return -1;
  // Units, not characters: a surrogate pair never holds a '.', so the last dot is found alike.
  int dot = -1, length = 0;
  for (; path[length]; ++length)
    if (path[length] == L'.') dot = length;
  const int stem = dot < 0 ? length : dot;
  int out = 0;
  auto put = [&](wchar_t c) {
    // Keeps the last unit free, so the terminator below always fits.
    if (out < capacity - 1) buffer[out++] = c;
  };
  for (int i = 0; i < stem; ++i) {
    // A pair is never cut in half at the end of the buffer.
    const bool high = path[i] >= 0xD800 && path[i] <= 0xDBFF;
    // With a capacity of 10, nine units can be written; at out = 8 only one is left, so a pair
    // starting there is dropped whole.
    if (high && out >= capacity - 2) break;
    put(path[i]);
  }
  put(L'_');
  put(L'a');
  for (int i = stem; i < length; ++i) put(path[i]);
  buffer[out] = 0;
  return 0;
}

}  // namespace VaDed
