// State of the Ogg Vorbis and Ogg Opus decoder runs. The decoder area of a SoundConvertRecord
// holds a pointer to one of these; the libraries' own records are larger than that area on some
// targets, so they live on the heap.
#pragma once
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>

namespace VaDed {

struct VorbisConvertState {
  int32_t opened;
  OggVorbis_File file;
  int32_t wordSize;
  int64_t loopStart;
  int64_t loopEnd;
};

struct OpusConvertState {
  int32_t opened;
  OggOpusFile* file;
  int32_t bytesPerFrame;
};

// Reads the loop tags of a comment list: LOOPSTART= and LOOPLENGTH=, matched case-sensitively at
// the start of a comment, the later of two equal tags winning. Gives -1 for both when none apply.
void ParseVorbisLoopTags(char* const* comments, const int* lengths, int count, int64_t totalSamples,
                         int64_t* loopStart, int64_t* loopEnd);

}  // namespace VaDed
