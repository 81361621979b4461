// JPEG through libjpeg's classic interface, reading from the loader's stream through a source
// manager of its own. libjpeg leaves on errors by a long jump into the reader, so nothing with a
// destructor lives across its calls.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "VdImageJpegError.h"
#include "VdImageLoad.h"
#include "VdImageReaderSupport.h"

namespace VaDed {

using namespace ImageRead;

// The cast back to JpegErrorRecord works only because base is its first member, so the err pointer
// libjpeg holds is also the record's address. libjpeg relies on this handler not returning.
void Jpeg_ErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegErrorRecord*>(info->err)->recovery, 1);
}

namespace {

constexpr size_t kJpegInputBytes = 4096;
constexpr int kJpegEmptyInput = 43;       // libjpeg's "Empty input file"
constexpr int kJpegPrematureEnd = 123;    // libjpeg's "Premature end of JPEG file"

// libjpeg sees only base, through info->src, and the callbacks cast that pointer back, so base
// must stay the first member. dataSize is the end of the data counted from the stream's start, not
// the bytes left.
struct JpegSourceRecord {
  jpeg_source_mgr base;
  JOCTET* buffer;
  int startOfFile;
  StreamSource* stream;
  int64_t dataSize;
};

void JpegSrc_Init(j_decompress_ptr info) { reinterpret_cast<JpegSourceRecord*>(info->src)->startOfFile = 1; }

// When the data runs out or a read fails, this warns and supplies a made-up end-of-image marker,
// so a cut file still decodes. With 5000 bytes of data the calls deliver 4096, then 904, then the
// two marker bytes. Only a source that yields nothing on its first fill is an error, and
// error_exit then jumps away.
boolean JpegSrc_FillBuffer(j_decompress_ptr info) {
  auto* src = reinterpret_cast<JpegSourceRecord*>(info->src);
  const int64_t left = src->dataSize - Tell(src->stream);
  size_t count = 0;
  if (left > 0) {
    const size_t want = left >= static_cast<int64_t>(kJpegInputBytes) ? kJpegInputBytes : static_cast<size_t>(left);
    const int64_t got = src->stream->ops.read(src->buffer, 1, want, src->stream->data);
    count = got > 0 ? static_cast<size_t>(got) : 0;
  }
  if (count == 0) {
    if (src->startOfFile) {
      info->err->msg_code = kJpegEmptyInput;
      (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    info->err->msg_code = kJpegPrematureEnd;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->base.next_input_byte = src->buffer;
  src->base.bytes_in_buffer = count;
  src->startOfFile = 0;
  return TRUE;
}

// Uses up the buffered bytes and refills until the rest of the skip lies inside the buffer. With
// 100 bytes buffered, a skip of 5000 leaves 4900, then 804 after one full refill, and the pointer
// moves 804 into the second. A skip past the end still finishes, because each refill yields bytes.
void JpegSrc_Skip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<JpegSourceRecord*>(info->src);
  while (count > static_cast<long>(src->base.bytes_in_buffer)) {
    count -= static_cast<long>(src->base.bytes_in_buffer);
    JpegSrc_FillBuffer(info);
  }
  src->base.next_input_byte += count;
  src->base.bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegSrc_Term(j_decompress_ptr) {}

void JpegSrc_Install(j_decompress_ptr info, StreamSource* stream) {
  if (!info->src) {
    auto* src = static_cast<JpegSourceRecord*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSourceRecord)));
    src->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJpegInputBytes));
    info->src = &src->base;
  }
  auto* src = reinterpret_cast<JpegSourceRecord*>(info->src);
  src->base.init_source = JpegSrc_Init;
  src->base.fill_input_buffer = JpegSrc_FillBuffer;
  src->base.skip_input_data = JpegSrc_Skip;
  src->base.resync_to_restart = jpeg_resync_to_restart;
  src->base.term_source = JpegSrc_Term;
  src->stream = stream;
  src->dataSize = Remaining(stream) + Tell(stream);
  // An empty buffer makes libjpeg's first read call JpegSrc_FillBuffer.
  src->base.bytes_in_buffer = 0;
  src->base.next_input_byte = nullptr;
}

}  // namespace

int DecodeJpegImage(StreamSource* stream, BASEIMAGE* image, int headerOnly, int mode, void* buffer, int bufferSize) {
  uint8_t first = 0;
  const int64_t dataBytes = Remaining(stream);
  if (!ReadExact(stream, &first, 1)) return -1;
  Seek(stream, 0, 0);
  if (first != 0xFF) return -1;

  jpeg_decompress_struct info;
  JpegErrorRecord error;
  std::memset(&info, 0, sizeof(info));
  // Set after setjmp and read after a long jump, so it must be volatile to have a defined value in
  // the recovery branch.
  uint8_t* volatile pixels = nullptr;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = Jpeg_ErrorExit;
  // Every libjpeg error below lands here. image->pixels ends null so that TryReaders does not free
  // the buffer a second time.
  if (setjmp(error.recovery)) {
    jpeg_destroy_decompress(&info);
    if (pixels) TrackedFree(pixels);
    image->pixels = nullptr;
    return -1;
  }
  jpeg_create_decompress(&info);
  JpegSrc_Install(&info, stream);
  // Must precede jpeg_read_header, which collects the markers. A segment's data is always shorter
  // than 0xFFFF bytes, so the block is not cut.
  if (mode == 1) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);

  if (mode == 1) {
    int result = -1;
    const jpeg_saved_marker_ptr marker = info.marker_list;
    if (marker && marker->marker == JPEG_APP0 + 1 && marker->data_length > 5 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      const int length = static_cast<int>(marker->data_length);
      // Without a buffer the caller learns the size to allocate; a block larger than bufferSize
      // gives -1 and copies nothing.
      if (!buffer) {
        result = length;
      } else if (length <= bufferSize) {
        std::memcpy(buffer, marker->data, static_cast<size_t>(length));
        result = length;
      }
    }
    jpeg_destroy_decompress(&info);
    return result;
  }
  if (headerOnly) {
    image->width = static_cast<int>(info.image_width);
    image->height = static_cast<int>(info.image_height);
    image->pitch = 0;
    jpeg_destroy_decompress(&info);
    return 0;
  }
  // Only the component counts that have a conversion are read. A cut file decodes whole, its
  // tail filled by the codec; but a file that could not code its picture even whole (every 8 x 8
  // block takes at least a bit) is no picture: a few hundred bytes claiming 32768 x 21845 would
  // make the library take 2 GiB and fill it all.
  if ((info.num_components != 1 && info.num_components != 3 && info.num_components != 4) ||
      !DataCanFill(info.image_width, info.image_height, dataBytes, kJpegPixelsPerByte)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_start_decompress(&info);
  const int n = info.output_components;
  const int64_t width = info.output_width, height = info.output_height;
  const int pixelBytes = n == 4 ? 3 : n;
  if ((n != 1 && n != 3 && n != 4) || width <= 0 || height <= 0 || !BytesFit(CheckedProduct(width * pixelBytes, height))) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width * n), 1);
  pixels = static_cast<uint8_t*>(Alloc(width * height * pixelBytes, __LINE__));
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  while (info.output_scanline < info.output_height) {
    const int64_t y = info.output_scanline;
    jpeg_read_scanlines(&info, line, 1);
    const JSAMPLE* in = line[0];
    uint8_t* out = pixels + y * width * pixelBytes;
    if (n == 1) {
      std::memcpy(out, in, static_cast<size_t>(width));
    } else if (n == 3) {
      for (int64_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    } else {
      // The fourth sample scales the other three: 255 leaves them as they are and 0 gives black. A
      // sample of 200 with a fourth of 128 becomes 128 * 200 / 255 = 100.
      for (int64_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = static_cast<uint8_t>(in[3] * in[2] / 255);
        out[1] = static_cast<uint8_t>(in[3] * in[1] / 255);
        out[2] = static_cast<uint8_t>(in[3] * in[0] / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width * pixelBytes);
  if (n == 1) {
    ColorFormat_SetGray8(&image->colorFormat);
  } else {
    ColorFormat_SetRgb8(&image->colorFormat);
  }
  // Handed over only after jpeg_finish_decompress, the last call here that can long-jump, so until
  // now the buffer belongs to the recovery branch alone.
  image->pixels = pixels;
  jpeg_destroy_decompress(&info);
  return 0;
}

int ReadJpegImage(StreamSource* stream, BASEIMAGE* image, int headerOnly) {
  return DecodeJpegImage(stream, image, headerOnly, 0, nullptr, 0);
}

}  // namespace VaDed
