// Loop tags of Ogg Vorbis comments.
#include "RoRevUVor.h"

#include <cstring>

namespace VaDed {

namespace {

// Leading white space, an optional sign, decimal digits; saturates instead of overflowing.
int64_t TagNumber(const char* text, int length) {
  int i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // The sign is consumed here, so a second sign ends the number and leaves 0.
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // The limit is tested before multiplying, so the product cannot overflow. Once saturated,
    // further digits keep the value at the maximum, whose negative also fits.
    value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

void ParseVorbisLoopTags(char* const* comments, const int* lengths, int count, int64_t totalSamples,
                         int64_t* loopStart, int64_t* loopEnd) {
  // Here -1 means that no tag was seen, and a negative number in a tag is treated the same way.
  int64_t start = -1, length = -1;
  for (int i = 0; i < count; ++i) {
    const char* c = comments[i];
    // Given lengths are preferred, and only without them must each comment end in a zero byte.
    const int n = lengths ? lengths[i] : static_cast<int>(std::strlen(c));
    if (n >= 10 && std::strncmp(c, "LOOPSTART=", 10) == 0) start = TagNumber(c + 10, n - 10);
    else if (n >= 11 && std::strncmp(c, "LOOPLENGTH=", 11) == 0) length = TagNumber(c + 11, n - 11);
  }
  *loopStart = *loopEnd = -1;
  // A start of 1000 with a length of 500 gives 1000 and 1500, and without a length the end is
  // totalSamples.
  if (start >= 0) {
    *loopStart = start;
    *loopEnd = length >= 1 ? (start > INT64_MAX - length ? INT64_MAX : start + length) : totalSamples;
  } else if (length >= 1) {
    *loopStart = 0;
    *loopEnd = length;
  }
}

}  // namespace VaDed
