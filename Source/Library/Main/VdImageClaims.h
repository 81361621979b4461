// What an image file's header claims, weighed against the bytes that follow it before any
// decoder (the library's own, a codec library or the platform's) sizes a buffer by it.
#pragma once
#include "VdFile.h"

namespace VaDed::ImageRead {

// A PNG whose chunks all lie within the data and whose picture its IDAT bytes could inflate to.
// The stream's position is kept.
bool PngClaimsFit(StreamSource* stream);

// A TIFF whose first directory names strips or tiles inside the data that could fill its picture.
// Offsets count from the start of the stream; its position is kept.
bool TiffClaimsFit(StreamSource* stream);

// Data the platform imaging reader may be given: anything but a PNG, icon or cursor, BMP, JPEG,
// GIF, TIFF, TGA or DDS whose header is damaged or claims a picture its data could not fill, or a
// WebP or JPEG XR file whose header is damaged. The platform's codecs take their buffers (and some
// their crashes and hangs) from such headers alone. The stream's position is kept.
bool PlatformClaimsFit(StreamSource* stream);

}  // namespace VaDed::ImageRead
