// libjpeg's way out of an error, shared by the JPEG reader and writer: the library formats and
// emits its message, then the call jumps back to the recovery point its caller set.
#pragma once
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace VaDed {

struct JpegErrorRecord {
  jpeg_error_mgr base;
  std::jmp_buf recovery;
};

// Does not return: long-jumps to the record's recovery point with the value 1.
void Jpeg_ErrorExit(j_common_ptr info);

}  // namespace VaDed
