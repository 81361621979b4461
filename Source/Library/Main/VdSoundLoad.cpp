// Loading sounds from memory images and files: whole decoded PCM (hold mode 0), the compressed
// image kept in memory (2) or the file read while playing (3), with the loop areas found in the
// data or in a loop text file beside the sound.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSoftSound.h"
#include "VdSound.h"
#include "VdSoundStream.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

// Compared with whole seconds after an integer division: 180.9 seconds of PCM are still held
// decoded, 181 seconds are streamed. At 176400 bytes a second that is 31928400 bytes.
constexpr int64_t kLongestHeldSeconds = 180;

// Equal start and end mean that no area is set, whatever their value. The order of the two is not
// checked here; the ApplyLoopArea functions refuse a start at or after the end.
bool HasLoopArea(const SoundLoadParams& p) {
  return p.LoopStartTime != p.LoopEndTime || p.LoopStartSample != p.LoopEndSample;
}

// Times win when both kinds of area are given. The results are dropped, so a refused area does not
// make the load fail.
void ApplyParamsLoopArea(const SoundLoadParams& p, int handle, int onWorker) {
  if (p.IgnoreLoopArea) return;
  if (p.LoopStartTime != p.LoopEndTime) ApplyLoopAreaTime(p.LoopStartTime, p.LoopEndTime, handle, onWorker);
  else if (p.LoopStartSample != p.LoopEndSample)
    ApplyLoopAreaSamples(p.LoopStartSample, p.LoopEndSample, handle, onWorker);
}

// The loop text's characters as code units in which ASCII stands for itself: a double-byte
// character of code page 932 becomes one unit above 0x7F, so its trail byte is never taken for a
// letter or digit.
int DecodeLoopText(const uint8_t* bytes, size_t size, char16_t* out, int capacity) {
  // A byte order mark selects UTF-16 in either byte order or UTF-8; text without one is read as
  // code page 932. The result has no terminator, so the helpers below take its length.
  int n = 0;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    for (size_t i = 2; i + 1 < size && n < capacity; i += 2) out[n++] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    for (size_t i = 2; i + 1 < size && n < capacity; i += 2) out[n++] = static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
  } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    // One unit per character, two for one beyond the 16-bit plane, so that the limit on the
    // text read counts characters as the wide conversion does, not bytes.
    for (size_t i = 3; i < size && n < capacity; ++i) {
      const uint8_t b = bytes[i];
      // Continuation bytes add nothing, as the lead byte has already counted the character: E3 81
      // 82 becomes one unit, F0 9F 98 80 becomes two.
      if (b >= 0x80 && b <= 0xBF) continue;
      if (b < 0x80) {
        out[n++] = b;
      } else {
        out[n++] = 0x3000;
        if (b >= 0xF0 && n < capacity) out[n++] = 0x3000;
      }
    }
  } else {
    for (size_t i = 0; i < size && n < capacity; ++i) {
      const uint8_t b = bytes[i];
      // These are the lead bytes of double-byte characters. In the pair 83 4C the second byte
      // equals an ASCII "L" and would be mistaken for the start of a key if it were not skipped.
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        out[n++] = 0x3000;
        ++i;
      } else {
        out[n++] = b;
      }
    }
  }
  return n;
}

int Find(const char16_t* text, int length, int from, char16_t c) {
  for (int i = from; i < length; ++i)
    if (text[i] == c) return i;
  return -1;
}

// The length is tested before the character, so a key cut off by the end of the text does not
// match and nothing past it is read.
bool StartsWith(const char16_t* text, int length, int at, const char* key) {
  for (int i = 0; key[i]; ++i)
    if (at + i >= length || text[at + i] != static_cast<char16_t>(key[i])) return false;
  return true;
}

bool IsNameDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The run of digits from the first digit after the next "=", saturating at the 32-bit limit.
// Gives the index after the run, or -1.
int ReadValueAfterEquals(const char16_t* text, int length, int from, int64_t* value) {
  // Whatever stands between the "=" and the first digit is passed over, a sign or a line break
  // too, so "= -5" reads as 5.
  int at = Find(text, length, from, u'=');
  if (at < 0) return -1;
  while (at < length && !IsNameDigit(text[at])) ++at;
  if (at >= length) return -1;
  int64_t v = 0;
  for (; at < length && IsNameDigit(text[at]); ++at) {
    v = v * 10 + (text[at] - u'0');
    // Clamping at each digit keeps v small enough that the next multiplication by ten cannot
    // overflow 64 bits, however long the run of digits is.
    if (v > INT32_MAX) v = INT32_MAX;
  }
  *value = v;
  return at;
}

// Frees the block on every way out of the scope. It must not be copied, since both copies would
// free the same pointer.
struct LoadedBlock {
  void* data = nullptr;
  ~LoadedBlock() { TrackedFree(data); }
};

}  // namespace

int SetSoundHoldMode(int mode) {
  // The unsigned cast turns negative modes into large numbers, so one comparison refuses both ends
  // of the range. Mode 1 is accepted but stored as 0.
  if (static_cast<unsigned>(mode) > 3) return -1;
  SoundModule.LoadDefaults.HoldMode = mode == 1 ? 0 : mode;
  return 0;
}

int SetLoadIgnoresLoopArea(int flag) {
  SoundModule.LoadDefaults.IgnoreLoopArea = flag;
  return 0;
}

void InitSoundLoadParams(SoundLoadParams* params) {
  *params = SoundModule.LoadDefaults;
  // A default loop area moves fully decoded sounds to the streamed image, the same switch that
  // LoadSoundFileIntoHandle makes when it finds a loop text file.
  if (params->HoldMode == 0 && HasLoopArea(*params) && !params->IgnoreLoopArea) params->HoldMode = 2;
}

int LoadSoundHandleFromImage(const void* image, int64_t size, int bufferCount, int unionHandle) {
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  return StartLoadSoundFromImage(&params, 1, -1, image, size, bufferCount, unionHandle, 0, 0);
}

// Takes one of three ways: pitch or stretch through a SoftSound wave, mode 0 decoded to PCM here,
// and the rest as a stream source. Mode 0 can still end up as a stream when the sound has its own
// loop, is too long or gets no buffers. Too high a buffer count is refused here, while
// LoadSoundFileIntoHandle lowers it to the limit.
int LoadSoundImageIntoHandle(const SoundLoadParams* given, int handle, const void* image, int64_t size,
                             int bufferCount, int unionHandle, int onWorker) {
  if (bufferCount > kMaxSoundBuffers) return -1;
  SoundLoadParams p = *given;
  // Pitch and stretch build the sound from a SoftSound wave of the image; the loop area is not
  // applied on this path.
  if (p.PitchEnabled || p.StretchEnabled) {
    // The wave is loaded with the module defaults, not with the caller's parameters; those are
    // handed to ApplyPitchAndStretch. The wave is only an intermediate and is deleted whether that
    // step succeeds or not.
    SoundLoadParams fresh;
    InitSoundLoadParams(&fresh);
    const int wave = LoadSoftSound(&fresh, nullptr, image, size, GetLoadAsync());
    if (wave < 0) {
      LogFormatUtf16(u"LoadSoundMemByMemImageBase Error 1");
      return -1;
    }
    const int result = ApplyPitchAndStretch(handle, &p, wave, bufferCount, onWorker);
    if (result < 0) LogFormatUtf16(u"LoadSoundMemByMemImageBase Error %d", -result);
    DeleteSoftSoundData(wave);
    return result < 0 ? -1 : 0;
  }

  if (p.HoldMode == 0) {
    MemStream* stream = MemStreamOpen(image, static_cast<size_t>(size));
    if (!stream) {
      LogFormatUtf16(u"音声ファイルのＰＣＭへの変換に失敗しました");
      return -1;
    }
    const StreamSource source{*GetMemStreamOps(), stream};
    SoundConvertRecord convert{};
    if (OpenSoundConvert(&convert, &source, p.DecoderFlags, p.OggBytesPerSample, p.OggReadMode) < 0) {
      MemStreamClose(stream);
      LogFormatUtf16(u"音声ファイルのＰＣＭへの変換に失敗しました");
      return -1;
    }
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int64_t pcmSize = 0;
    if (DecodeWholeSound(&convert, &format, &pcm, &pcmSize) < 0) {
      // The converter reads through the memory stream, so it is closed first and the stream after
      // it, here and on the successful way below.
      CloseSoundConvert(&convert);
      MemStreamClose(stream);
      LogFormatUtf16(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
      return -1;
    }
    int64_t loopStart = -1, loopEnd = -1;
    const bool askLoop = !HasLoopArea(p) && !p.IgnoreLoopArea;
    // Has to happen before the converter is closed, because the loop values are read through its
    // record. An area given by the caller takes precedence and the data is not asked.
    if (askLoop) ReadConvertLoopArea(&convert, &loopStart, &loopEnd);
    CloseSoundConvert(&convert);
    MemStreamClose(stream);

    SoundHandleRecord* h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
    // The tests below run in a fixed order. A loop found in the data decides for streaming at
    // once; then a zero byte rate is ruled out before it is used as a divisor; buffers are created
    // last, and a failure there falls back to streaming instead of failing the load.
    bool toStream = false;
    if (askLoop && loopStart >= 0 && loopEnd >= 0) {
      p.LoopStartSample = loopStart;
      p.LoopEndSample = loopEnd;
      toStream = true;
    } else if (format.nAvgBytesPerSec == 0 || pcmSize / format.nAvgBytesPerSec > kLongestHeldSeconds ||
               CreateSoundHandleBuffers(&format, static_cast<int>(pcmSize), 0, bufferCount, handle, -1, onWorker) < 0) {
      toStream = true;
    }
    if (toStream) {
      // No handle has taken the decoded block at this point, so it is freed here, and the image
      // itself is streamed below.
      TrackedFree(pcm);
      p.HoldMode = 2;
    } else {
      h = reinterpret_cast<SoundHandleRecord*>(FindHandleEntry(handle));
      h->Frequency = static_cast<int32_t>(format.nSamplesPerSec);
      // The count of users of the PCM block starts at 1 for this handle. If it cannot be
      // allocated, the block is freed here because h->Data does not point to it yet.
      h->DataRefCount = static_cast<int32_t*>(TrackedAlloc(sizeof(int32_t), __FILE__, __LINE__));
      if (!h->DataRefCount) {
        TrackedFree(pcm);
        LogFormatUtf16(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
        return -1;
      }
      *h->DataRefCount = 1;
      h->Format = format;
      // From here the handle holds the block, which is why a failed copy below returns without
      // freeing it.
      h->Data = pcm;
      h->DataSize = static_cast<int32_t>(pcmSize);
      for (int i = 0; i < h->BufferCount; ++i)
        if (CopyPcmIntoBuffer(&h->Buffers[i], pcm, static_cast<uint32_t>(pcmSize)) < 0) return -1;
      ApplyParamsLoopArea(p, handle, onWorker);
      return 0;
    }
  }

  // Mode 3 reads from a file while playing, and an image has none, so it is handled as mode 2.
  if (AddStreamSourceFromImage(&p, image, size, 0, handle, p.HoldMode == 3 ? 2 : p.HoldMode, unionHandle, onWorker) < 0)
    return -1;
  PrepareStream(handle, onWorker);
  ApplyParamsLoopArea(p, handle, onWorker);
  return 0;
}

int LoadSoundFileIntoHandle(const SoundLoadParams* given, int handle, const wchar_t* path, int bufferCount,
                            int unionHandle, int onWorker) {
  SoundLoadParams p = *given;
  if (bufferCount > kMaxSoundBuffers) bufferCount = kMaxSoundBuffers;
  // The loop text file is looked for only when the caller gave no area. Once found, its values
  // count as a given area, so they also win over a loop stored in the sound data.
  if (!HasLoopArea(p) && !p.IgnoreLoopArea) {
    wchar_t name[1536];
    int64_t start = 0, end = 0;
    if (MakeLoopTextFileName(path, name, sizeof name) == 0 && ReadLoopTextFile(name, &start, &end) == 0) {
      p.LoopStartSample = start;
      p.LoopEndSample = end;
      if (p.HoldMode == 0) p.HoldMode = 2;
    }
  }
  if (p.PitchEnabled || p.StretchEnabled) {
    SoundLoadParams fresh;
    InitSoundLoadParams(&fresh);
    const int wave = LoadSoftSound(&fresh, path, nullptr, 0, GetLoadAsync());
    if (wave < 0) {
      LogFormatWide(L"Sound File Load Error 2 : %s", path);
      return -1;
    }
    const int result = ApplyPitchAndStretch(handle, &p, wave, bufferCount, onWorker);
    DeleteSoftSoundData(wave);
    if (result < 0) {
      LogFormatWide(L"Sound File Setup Error %d : %s", -result, path);
      return -1;
    }
    // Unlike the image path, the file path applies the loop area to a sound with changed pitch or
    // stretch too.
    ApplyParamsLoopArea(p, handle, onWorker);
    return 0;
  }
  if (p.HoldMode == 0) {
    LoadedBlock block;
    int64_t size = 0;
    if (ReadFileWhole(path, &block.data, &size, 1) < 0) {
      LogFormatWide(L"Sound File Load Error : %s", path);
      return -1;
    }
    const int result = LoadSoundImageIntoHandle(&p, handle, block.data, size, bufferCount, -1, onWorker);
    if (result < 0) LogFormatWide(L"Sound File Setup Error : %s", path);
    return result;
  }
  if (AddStreamSourceFromFile(&p, path, 0, handle, p.HoldMode, unionHandle, onWorker) < 0) return -1;
  PrepareStream(handle, onWorker);
  ApplyParamsLoopArea(p, handle, onWorker);
  return 0;
}

int MakeLoopTextFileName(const wchar_t* soundPath, wchar_t* out, size_t outBytes) {
  const size_t capacity = outBytes / sizeof(wchar_t);
  static const wchar_t kSuffix[] = L"_loop.txt";
  const wchar_t* dot = std::wcsrchr(soundPath, L'.');
  const size_t stem = dot ? static_cast<size_t>(dot - soundPath) : std::wcslen(soundPath);
  if (capacity == 0) return -1;
  // The suffix has 9 characters and the terminator needs one more: "bgm.ogg" keeps the stem "bgm"
  // and needs 13 for "bgm_loop.txt". If the buffer is too short it is left as an empty string.
  if (stem + 9 + 1 > capacity) {
    out[0] = 0;
    return -1;
  }
  std::wmemcpy(out, soundPath, stem);
  std::wmemcpy(out + stem, kSuffix, 10);
  return 0;
}

// Accepts a start followed by an end or a length: "LOOPSTART=1000 LOOPLENGTH=500" gives 1000 and
// 1500, the same as "LOOPSTART=1000 LOOPEND=1500". The outputs are written only on success, and
// only the first 240 decoded units are looked at.
int ParseLoopText(const uint8_t* bytes, size_t size, int64_t* loopStart, int64_t* loopEnd) {
  if (size < 3) return -1;
  char16_t text[240];
  const int length = DecodeLoopText(bytes, size, text, 240);
  const int l = Find(text, length, 0, u'L');
  // The first capital "L" of the text has to begin this key; an earlier one in a title or remark
  // makes the whole text count as having no area.
  if (l < 0 || !StartsWith(text, length, l, "LOOPSTART")) return -1;
  int64_t start = 0, value = 0;
  int at = ReadValueAfterEquals(text, length, l + 9, &start);
  if (at < 0 || at >= length) return -1;
  // Likewise, the next capital "L" after the start's digits has to begin the second key.
  const int key = Find(text, length, at, u'L');
  if (key < 0) return -1;
  int64_t end;
  if (StartsWith(text, length, key, "LOOPEND")) {
    if (ReadValueAfterEquals(text, length, key + 7, &value) < 0) return -1;
    end = value;
  } else if (StartsWith(text, length, key, "LOOPLENGTH")) {
    if (ReadValueAfterEquals(text, length, key + 10, &value) < 0) return -1;
    // Both values are at most INT32_MAX, so the 64-bit sum cannot overflow before it is tested.
    end = start + value;
    // The loop's end is a 32-bit sample count: a start and length past that give no area.
    if (end > INT32_MAX) return -1;
  } else {
    return -1;
  }
  if (start >= end) return -1;
  *loopStart = start;
  *loopEnd = end;
  return 0;
}

int ReadLoopTextFile(const wchar_t* path, int64_t* loopStart, int64_t* loopEnd) {
  LoadedBlock block;
  int64_t size = 0;
  // Logging of a failed open is off, as this is asked for sounds that may well have no loop text
  // beside them.
  if (ReadFileWhole(path, &block.data, &size, 0) < 0) return -1;
  return ParseLoopText(static_cast<const uint8_t*>(block.data), static_cast<size_t>(size), loopStart, loopEnd);
}

// The start goes to the setter named LoopPoint and the end to the one named LoopStart. Pairing
// them by name would reverse the area; ApplyLoopAreaTime follows the same rule.
int ApplyLoopAreaSamples(int64_t start, int64_t end, int handle, int onWorker) {
  if (start >= end) return -1;
  if (SetSoundLoopPointSampleOnWorker(start, handle, onWorker) < 0) return -1;
  return SetSoundLoopStartSampleOnWorker(end, handle, onWorker);
}

int ApplyLoopAreaTime(int64_t start, int64_t end, int handle, int onWorker) {
  if (start >= end) return -1;
  if (SetSoundLoopPointTimeOnWorker(start, handle, onWorker) < 0) return -1;
  return SetSoundLoopStartTime(end, handle, onWorker);
}

namespace {
// Expects a length that is not negative, which both callers check first, since the cast would turn
// a negative one into a huge number. With a 32-bit size_t, a length of 5 GiB is refused instead of
// being cut to its low bits.
bool FitsAddressSpace(int64_t length) {
  if constexpr (sizeof(size_t) >= sizeof(int64_t)) return true;
  else return static_cast<uint64_t>(length) <= SIZE_MAX;
}
}  // namespace

// On success the caller owns the block and frees it with TrackedFree. The logFailure flag covers
// only a failed open; a failed allocation is logged regardless.
int ReadFileWhole(const wchar_t* path, void** block, int64_t* size, int logFailure) {
  const intptr_t file = FileStreamOpen(path, 0, 1, 0);
  if (!file) {
    if (logFailure) LogFormatWide(L"File Open Error : %s", path);
    return -1;
  }
  FileStreamSeek(file, 0, SEEK_END);
  const int64_t length = FileStreamTell(file);
  FileStreamSeek(file, 0, SEEK_SET);
  if (length < 0) {
    FileStreamClose(file);
    return -1;
  }
  // A length the address space cannot hold is an allocation that cannot be made.
  void* data = FitsAddressSpace(length) ? TrackedAlloc(length > 0 ? static_cast<size_t>(length) : 1, __FILE__, __LINE__)
                                        : nullptr;
  if (!data) {
    FileStreamClose(file);
    LogFormatWide(L"File Load : Memory Alloc Error : %s", path);
    return -1;
  }
  // The size handed back is what was really read, which may be less than the length. A read error
  // gives size 0 and still counts as success, with a block to free.
  const int64_t got = FileStreamRead(data, 1, static_cast<size_t>(length), file);
  FileStreamClose(file);
  *block = data;
  *size = got < 0 ? 0 : got;
  return 0;
}

// Works as ReadFileWhole does, but on a stream that stays open. It reads from the beginning
// wherever the stream stood, and does not put it back there.
int ReadStreamWhole(const StreamSource* input, void** block, int64_t* size) {
  input->ops.seek(input->data, 0, SEEK_END);
  const int64_t length = input->ops.tell(input->data);
  input->ops.seek(input->data, 0, SEEK_SET);
  if (length < 0) return -1;
  void* data = FitsAddressSpace(length) ? TrackedAlloc(length > 0 ? static_cast<size_t>(length) : 1, __FILE__, __LINE__)
                                        : nullptr;
  if (!data) {
    LogFormatUtf16(u"ストリームの読み込みに必要なメモリの確保に失敗しました");
    return -1;
  }
  const int64_t got = input->ops.read(data, 1, static_cast<size_t>(length), input->data);
  *block = data;
  *size = got < 0 ? 0 : got;
  return 0;
}

int MakeWaveImage(void** block, int64_t* size, const void* format, int formatSize, const void* pcm, int64_t pcmSize) {
  // Must come before the sum, where a negative size would turn into a huge unsigned one.
  if (formatSize < 0 || pcmSize < 0) return -1;
  // The 28 bytes are the RIFF header (12), the format chunk's header (8) and the data chunk's
  // header (8). An 18-byte format with 1000 bytes of PCM gives 1046 in all and a RIFF size of
  // 1038, with the samples starting at offset 46.
  const uint64_t total = static_cast<uint64_t>(formatSize) + static_cast<uint64_t>(pcmSize) + 28;
  // The RIFF size and the data size are 32-bit fields: an image they cannot describe would play
  // its sound cut to the sizes' low bits, so it is not made.
  if (total - 8 > 0xFFFFFFFFull) return -1;
  // Where size_t is 32 bits the few largest images cannot even be asked for.
  auto* out = total <= SIZE_MAX ? static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(total), __FILE__, __LINE__))
                                : nullptr;
  if (!out) {
    LogFormatUtf16(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  // Writes the lowest byte first whatever the machine's byte order, and works at offsets that are
  // not aligned, as those after the format can be.
  auto put32 = [](uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  };
  std::memcpy(out, "RIFF", 4);
  put32(out + 4, static_cast<uint32_t>(total - 8));
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, static_cast<uint32_t>(formatSize));
  std::memcpy(out + 20, format, static_cast<size_t>(formatSize));
  std::memcpy(out + 20 + formatSize, "data", 4);
  put32(out + 24 + formatSize, static_cast<uint32_t>(pcmSize));
  std::memcpy(out + 28 + formatSize, pcm, static_cast<size_t>(pcmSize));
  *block = out;
  *size = static_cast<int64_t>(total);
  return 0;
}

}  // namespace VaDed
