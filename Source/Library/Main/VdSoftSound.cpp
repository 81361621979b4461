// SoftSound handles: creation at once or on a loading worker, the record's format and storage,
// waves loaded from files or memory images through the sound decoders, and the wave services
// (format and length, float conversions, copy, deletion).
#include "VdSoftSound.h"

#include <algorithm>
#include <cstring>

#include "VdASyncLoad.h"
#include "VdFile.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdSoundConvert.h"
#include "VdSystem.h"
#include "Windows/VdWindow.h"

namespace VaDed {

namespace {

// Values of WAVEFORMATEX's wFormatTag: integer PCM and IEEE float.
constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;

// The cast holds only while Header stays the first member of SoftSoundRecord.
SoftSoundRecord* Record(HandleEntryHeader* entry) { return reinterpret_cast<SoftSoundRecord*>(entry); }

// A live wave (not a player), its pending load run first.
SoftSoundRecord* FindWave(int handle) {
  SoftSoundRecord* s = FindSoftSound(handle, 0);
  return s && !s->IsPlayer ? s : nullptr;
}

// k/256 of the byte rate, modulo 2^32 as unsigned 32-bit arithmetic, raised to whole blocks.
int32_t PlayerSize(uint32_t averageBytes, uint32_t k, uint32_t blockAlign) {
  // At 176400 bytes a second (44100 Hz, 16-bit stereo) and k = 51, the shift gives 35142, which is
  // 2 past a 4-byte block, so the result is 35144. Whole blocks keep a buffer position from
  // falling inside a sample frame.
  uint32_t bytes = (averageBytes * k) >> 8;
  if (blockAlign > 0 && bytes % blockAlign != 0) bytes += blockAlign - bytes % blockAlign;
  return static_cast<int32_t>(bytes);
}

void WaitForSoftSoundQueueing() { WaitHandleAsyncQueueing(HandleType_SoftSound); }

// Worker half of CreateSoftSound. The parameters are read back in exactly the order and types they
// were packed there, so a change to one side must be made on the other.
void RunCreateSoftSoundRequest(AsyncLoadRequest* request) {
  WaitForSoftSoundQueueing();
  int offset = 0;
  const unsigned char* p = request->parameters;
  const int handle = AsyncParamGetInt(p, &offset);
  const int isPlayer = AsyncParamGetInt(p, &offset);
  const int channels = AsyncParamGetInt(p, &offset);
  const int bits = AsyncParamGetInt(p, &offset);
  const int rate = AsyncParamGetInt(p, &offset);
  const int64_t count = AsyncParamGetInt64(p, &offset);
  const int isFloat = AsyncParamGetInt(p, &offset);
  const int templateHandle = AsyncParamGetInt(p, &offset);
  const int result = SetupSoftSound(handle, isPlayer, channels, bits, rate, count, isFloat, templateHandle, 1);
  // The result is stored before the load is marked as ended, because FindSoftSound reads it as
  // soon as its wait is over. A failed handle is deleted last, after the load has been closed on
  // it.
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) entry->asyncLoadResult = result;
  EndHandleAsyncLoad(handle);
  if (result < 0) DeleteHandle(handle);
}

void RunLoadSoftSoundRequest(AsyncLoadRequest* request) {
  WaitForSoftSoundQueueing();
  int offset = 0;
  const unsigned char* p = request->parameters;
  SoundLoadParams params{};
  // Copied out of the packed bytes into a proper struct, so the loader does not depend on how the
  // block is aligned in the request.
  std::memcpy(&params, AsyncParamGetBlock(p, &offset, nullptr), sizeof(params));
  const int handle = AsyncParamGetInt(p, &offset);
  const wchar_t* path = AsyncParamGetString(p, &offset);
  const void* image = reinterpret_cast<const void*>(static_cast<intptr_t>(AsyncParamGetInt64(p, &offset)));
  const int64_t size = AsyncParamGetInt64(p, &offset);
  const int result = LoadSoftSoundData(&params, handle, path, image, size, 1);
  if (HandleEntryHeader* entry = FindHandleEntry(handle)) entry->asyncLoadResult = result;
  EndHandleAsyncLoad(handle);
  if (result < 0) DeleteHandle(handle);
}

int QueueForHandle(int handle, AsyncLoadRequest* request) {
  return QueueHandleAsyncLoad(HandleType_SoftSound, handle, request);
}

// The handle when its set-up worked, else -1 with the handle deleted.
int KeepIfDone(int handle, int result) {
  if (result >= 0) return handle;
  DeleteHandle(handle);
  return -1;
}

// Truncation toward zero kept inside [low, high]; NaN gives low.
int TruncateClamped(float v, int low, int high) {
  // The test is written negated because every comparison with NaN is false, which sends NaN to
  // low. Both bounds are checked before the cast, since converting a float outside int's range is
  // undefined.
  if (!(v > static_cast<float>(low))) return low;
  if (v >= static_cast<float>(high)) return high;
  return static_cast<int>(v);
}

// The sample walk shared by the two float conversions: every sample of every channel.
int64_t SampleTotal(const SoftSoundRecord* s) { return s->SampleCount * s->Format.nChannels; }

}  // namespace

SoftSoundRecord* FindSoftSound(int handle, int onWorker) {
  // The type bits are checked first, so a handle of another type is never read as a
  // SoftSoundRecord.
  if (handle < 0 || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_SoftSound) return nullptr;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry) return nullptr;
  // A worker passes onWorker as 1 because the pending load is the one it is running; waiting for
  // it here would never end.
  if (!onWorker && entry->asyncLoadCount > 0) {
    // The load is run now on the dedicated thread instead of waiting for a worker to reach it.
    if (entry->asyncLoadRequest >= 0) RunAsyncLoadNow(entry->asyncLoadRequest);
    if (WaitHandleAsyncLoad(handle) < 0) return nullptr;
    // A failed load deletes its handle, so the old pointer cannot be kept. The stored result is
    // tested too, for the moment when the load has ended with an error but the handle still
    // exists.
    entry = FindHandleEntry(handle);
    if (!entry || entry->asyncLoadResult < 0) return nullptr;
  }
  return Record(entry);
}

bool FindWavePairToResize(int source, int destination, SoftSoundRecord** a, SoftSoundRecord** b) {
  *a = FindSoftSound(source, 1);
  *b = FindSoftSound(destination, 1);
  // Equal lengths are refused because there is nothing to resize, which also rules out passing one
  // wave as both operands. The two output pointers are written even when the answer is false.
  if (!*a || !*b || (*a)->IsPlayer || (*b)->IsPlayer || (*a)->SampleCount == (*b)->SampleCount) return false;
  const WAVEFORMATEX &fa = (*a)->Format, &fb = (*b)->Format;
  return fa.wFormatTag == fb.wFormatTag && fa.nChannels == fb.nChannels && fa.nSamplesPerSec == fb.nSamplesPerSec &&
         fa.wBitsPerSample == fb.wBitsPerSample;
}

int CreateSoftSound(int isPlayer, int channels, int bits, int rate, int64_t sampleCount, int isFloat, int templateHandle,
                    int async) {
  if (!SoundModule.Initialised) return -1;
  Win_WaitWhileInactive();
  const int handle = NewHandle(HandleType_SoftSound, 0, -1);
  if (handle == -1) return -1;
  if (async) {
    // First pass: with a null buffer the calls only add up the size. The sequence of types must
    // match the second pass below; the four zeros hold the places of isPlayer, channels, bits and
    // rate.
    int size = 0;
    AsyncParamPutInt(nullptr, &size, handle);
    for (int i = 0; i < 4; ++i) AsyncParamPutInt(nullptr, &size, 0);
    AsyncParamPutInt64(nullptr, &size, sampleCount);
    AsyncParamPutInt(nullptr, &size, isFloat);
    AsyncParamPutInt(nullptr, &size, templateHandle);
    AsyncLoadRequest* request = AllocAsyncLoadRequest(size);
    if (!request) {
      DeleteHandle(handle);
      return -1;
    }
    request->function = RunCreateSoftSoundRequest;
    int offset = 0;
    unsigned char* p = request->parameters;
    AsyncParamPutInt(p, &offset, handle);
    AsyncParamPutInt(p, &offset, isPlayer);
    AsyncParamPutInt(p, &offset, channels);
    AsyncParamPutInt(p, &offset, bits);
    AsyncParamPutInt(p, &offset, rate);
    AsyncParamPutInt64(p, &offset, sampleCount);
    AsyncParamPutInt(p, &offset, isFloat);
    AsyncParamPutInt(p, &offset, templateHandle);
    // Nothing has been set up yet at this point. If the set-up fails later,
    // RunCreateSoftSoundRequest deletes the handle, and lookups of it then give null.
    return QueueForHandle(handle, request);
  }
  return KeepIfDone(handle, SetupSoftSound(handle, isPlayer, channels, bits, rate, sampleCount, isFloat, templateHandle, 0));
}

int MakeSoftSound(int channels, int bits, int rate, int64_t sampleCount, int isFloat) {
  // The -1 means no template wave, so the format comes from the arguments; whether the set-up is
  // queued follows the current load setting.
  return CreateSoftSound(0, channels, bits, rate, sampleCount, isFloat, -1, GetLoadAsync());
}

int SetupSoftSound(int handle, int isPlayer, int channels, int bits, int rate, int64_t sampleCount, int isFloat,
                   int templateHandle, int onWorker) {
  if (!IsSoundOutputOpen() || !FindSoftSound(handle, onWorker)) return -1;
  // A template replaces all four format values, so callers may pass zeros for them. It has to be a
  // wave, and its own pending load is finished first, even when this runs on a worker.
  if (templateHandle >= 0 && GetSoftSoundFormat(templateHandle, &channels, &bits, &rate, &isFloat) < 0) return -1;
  return AddSoftSoundData(handle, isPlayer, channels, bits, rate, isFloat, sampleCount);
}

// Fills in the record of an existing handle, as a wave with zeroed storage or as a player with its
// buffer and queue. The lookup passes 1 because the handle's own load may still be counted as
// pending.
int AddSoftSoundData(int handle, int isPlayer, int channels, int bits, int rate, int isFloat, int64_t sampleCount) {
  if (!SoundModule.Initialised) return -1;
  SoftSoundRecord* s = FindSoftSound(handle, 1);
  if (!s) return -1;
  // Set before anything can fail, because TermSoftSoundEntry decides by it which half of the
  // record to release.
  s->IsPlayer = isPlayer;
  WAVEFORMATEX& f = s->Format;
  f.wFormatTag = isFloat ? kFormatFloat : kFormatPcm;
  f.nChannels = static_cast<WORD>(channels);
  // Float samples are 32-bit whatever bits says. Stereo at 44100 Hz gives 4-byte blocks and 176400
  // bytes a second for 16-bit PCM, and 8-byte blocks and 352800 for float.
  f.wBitsPerSample = static_cast<WORD>(isFloat ? 32 : bits);
  f.nBlockAlign = static_cast<WORD>(channels * (f.wBitsPerSample / 8));
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.nAvgBytesPerSec = static_cast<DWORD>(rate) * f.nBlockAlign;
  f.cbSize = 0;
  if (!isPlayer) {
    s->SampleCount = sampleCount;
    // A byte size past 32 bits is refused rather than cut to its low 32 bits, and the samples
    // start as silence, so a wave nobody fills never plays memory's leftovers.
    const bool countFits = sampleCount >= 0 && sampleCount <= 0xFFFFFFFF;
    // Limiting the count first keeps this product within 64 bits. A count of 0xFFFFFFFF passes
    // that limit, but with 4-byte blocks it comes to about 17 billion bytes and is refused by the
    // next test.
    const int64_t bytes = countFits ? sampleCount * f.nBlockAlign : -1;
    void* data = nullptr;
    if (countFits && bytes <= 0xFFFFFFFF)
      data = TrackedAllocZeroed(static_cast<size_t>(std::max<int64_t>(bytes, 1)), __FILE__, __LINE__);
    if (!data) {
      LogAddLineUtf16(u"ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in AddSoftSoundData");
      return -1;
    }
    s->Data = data;
    return 0;
  }
  RingBufferInit(&s->Queue);
  s->QueuedSamples = 0;
  // k = 256 is the whole byte rate, so the buffer holds one second.
  const int32_t bufferBytes = PlayerSize(f.nAvgBytesPerSec, 256, f.nBlockAlign);
  if (CreateBuffer(&s->Buffer, static_cast<uint32_t>(bufferBytes), &f, nullptr, 1, 1, 0) < 0) {
    LogAddLineUtf16(u"ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました");
    return -1;
  }
  s->BufferBytes = bufferBytes;
  s->WritePos = 0;
  // -1 cannot be a position in the buffer, so it stands for no end set yet.
  s->EndPos = -1;
  s->LastCursor = 0;
  s->PlayedOut = 0;
  s->Playing = 0;
  // The low-water mark is about a fifth of a second (51/256) and the lead 1/32 of a second: 35144
  // and 5512 bytes for 44100 Hz, 16-bit stereo.
  s->LowWaterBytes = PlayerSize(f.nAvgBytesPerSec, 51, f.nBlockAlign);
  s->LeadBytes = PlayerSize(f.nAvgBytesPerSec, 8, f.nBlockAlign);
  {
    // The player joins the shared list last, under the type's lock, so that code walking the list
    // does not meet one that is half set up. PlayerLinked tells TermSoftSoundEntry that there is a
    // link to undo.
    SoundLockGuard guard(&HandleTables[HandleType_SoftSound].lock);
    s->PlayerLink.handle = -1;
    s->PlayerLink.entry = s;
    HandleListInsertAfter(&SoundModule.SoftSoundPlayerListHead, &s->PlayerLink);
    s->PlayerLinked = 1;
  }
  return 0;
}

int LoadSoftSound(const SoundLoadParams* params, const wchar_t* path, const void* image, int64_t size, int async) {
  if (!SoundModule.Initialised) return -1;
  Win_WaitWhileInactive();
  const int handle = NewHandle(HandleType_SoftSound, 0, -1);
  if (handle == -1) return -1;
  if (async) {
    wchar_t full[2048];
    const wchar_t* name = nullptr;
    if (path) {
      // The path is made full now and not on the worker, since the current directory may have
      // changed by the time the request runs. For a memory image the name stays null, which is how
      // LoadSoftSoundData tells the two sources apart.
      BuildFullPath(path, full, sizeof(full), nullptr);
      name = full;
    }
    int bytes = 0;
    AsyncParamPutBlock(nullptr, &bytes, params, sizeof(*params));
    AsyncParamPutInt(nullptr, &bytes, handle);
    AsyncParamPutString(nullptr, &bytes, name);
    // Holds the place of the image address; only its width matters in this pass.
    AsyncParamPutInt64(nullptr, &bytes, 0);
    AsyncParamPutInt64(nullptr, &bytes, size);
    AsyncLoadRequest* request = AllocAsyncLoadRequest(bytes);
    if (!request) {
      DeleteHandle(handle);
      return -1;
    }
    request->function = RunLoadSoftSoundRequest;
    int offset = 0;
    unsigned char* p = request->parameters;
    AsyncParamPutBlock(p, &offset, params, sizeof(*params));
    AsyncParamPutInt(p, &offset, handle);
    AsyncParamPutString(p, &offset, name);
    // Only the address travels with the request, not the bytes, so the caller's image has to stay
    // in memory until the load has run.
    AsyncParamPutInt64(p, &offset, static_cast<int64_t>(reinterpret_cast<intptr_t>(image)));
    AsyncParamPutInt64(p, &offset, size);
    return QueueForHandle(handle, request);
  }
  return KeepIfDone(handle, LoadSoftSoundData(params, handle, path, image, size, 0));
}

// Decodes the whole sound into a temporary block, sizes the wave from what came out, then copies
// the samples in. The wave cannot be allocated earlier because its format and length are known
// only after decoding.
int LoadSoftSoundData(const SoundLoadParams* params, int handle, const wchar_t* path, const void* image, int64_t size,
                      int onWorker) {
  if (!IsSoundOutputOpen() || !FindSoftSound(handle, onWorker)) return -1;
  intptr_t file = 0;
  MemStream* memory = nullptr;
  StreamSource source{};
  if (path) {
    file = FileStreamOpen(path, 0, 1, 0);
    if (!file) return -1;
    source = {*GetFileStreamOps(), reinterpret_cast<void*>(file)};
  } else {
    memory = MemStreamOpen(image, static_cast<size_t>(size));
    if (!memory) return -1;
    source = {*GetMemStreamOps(), memory};
  }
  // One closer for both kinds of source; clearing the two variables makes a second call do
  // nothing.
  const auto closeStream = [&] {
    if (file) FileStreamClose(file);
    if (memory) MemStreamClose(memory);
    file = 0;
    memory = nullptr;
  };
  SoundConvertRecord convert{};
  if (OpenSoundConvert(&convert, &source, params->DecoderFlags, params->OggBytesPerSample, params->OggReadMode) < 0) {
    LogFormatUtf16(u"ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
    closeStream();
    return -1;
  }
  WAVEFORMATEX format{};
  void* pcm = nullptr;
  int64_t pcmBytes = 0;
  if (DecodeWholeSound(&convert, &format, &pcm, &pcmBytes) < 0) {
    LogFormatUtf16(u"ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました");
    // The converter reads through the stream, so it is closed before the stream here and on the
    // normal path below.
    CloseSoundConvert(&convert);
    closeStream();
    return -1;
  }
  CloseSoundConvert(&convert);
  closeStream();
  // A block size of 0 would divide by zero below. The division drops an incomplete last block:
  // 1003 bytes in 4-byte blocks make 250 samples.
  const int blockAlign = format.nBlockAlign > 0 ? format.nBlockAlign : 1;
  const int64_t count = pcmBytes / blockAlign;
  if (AddSoftSoundData(handle, 0, format.nChannels, format.wBitsPerSample, static_cast<int>(format.nSamplesPerSec),
                       format.wFormatTag == kFormatFloat, count) < 0) {
    TrackedFree(pcm);
    return -1;
  }
  // Data exists only once AddSoftSoundData has succeeded, so it is fetched afterwards. The 1 skips
  // the wait, because on a worker this load is still pending.
  SoftSoundRecord* s = FindSoftSound(handle, 1);
  std::memcpy(s->Data, pcm, static_cast<size_t>(count * blockAlign));
  TrackedFree(pcm);
  return 0;
}

int TermSoftSoundEntry(HandleEntryHeader* entry) {
  SoftSoundRecord* s = Record(entry);
  // A record is either a player or a wave, and only the matching half is released. The flag and
  // the pointer are cleared afterwards, so neither the link nor the samples would be released
  // twice.
  if (s->IsPlayer) {
    RingBufferRelease(&s->Queue);
    DestroyBuffer(&s->Buffer);
    // A player whose set-up failed was never linked.
    if (s->PlayerLinked) {
      HandleListUnlink(&s->PlayerLink);
      s->PlayerLinked = 0;
    }
  } else if (s->Data) {
    TrackedFree(s->Data);
    s->Data = nullptr;
  }
  return 0;
}

// Answers for waves only, after their pending load. Each output may be null when the caller does
// not want it.
int GetSoftSoundFormat(int handle, int* channels, int* bits, int* rate, int* isFloat) {
  SoftSoundRecord* s = FindWave(handle);
  if (!s) return -1;
  if (channels) *channels = s->Format.nChannels;
  if (bits) *bits = s->Format.wBitsPerSample;
  if (rate) *rate = static_cast<int>(s->Format.nSamplesPerSec);
  if (isFloat) *isFloat = s->Format.wFormatTag == kFormatFloat ? 1 : 0;
  return 0;
}

int64_t GetSoftSoundSampleCount(int handle) {
  SoftSoundRecord* s = FindWave(handle);
  // -1 marks a bad handle or a player, while 0 is a valid empty wave.
  return s ? s->SampleCount : -1;
}

// Source and destination must agree in length and channels, and go from PCM to float; the sample
// rates are not compared.
int ConvertSoftSoundToFloat(int source, int destination) {
  SoftSoundRecord* a = FindWave(source);
  SoftSoundRecord* b = FindWave(destination);
  if (!a || !b || a->SampleCount != b->SampleCount || a->Format.nChannels != b->Format.nChannels ||
      a->Format.wFormatTag == kFormatFloat || b->Format.wFormatTag != kFormatFloat)
    return -1;
  // Every channel is converted, whatever the channel count.
  const int64_t total = SampleTotal(a);
  float* out = static_cast<float*>(b->Data);
  // Byte 127 becomes 0.0, 255 becomes 1.0 and 0 becomes about -0.992. The way back uses the same
  // 127 and 128, so a byte returns unchanged.
  if (a->Format.wBitsPerSample == 8) {
    const uint8_t* in = static_cast<const uint8_t*>(a->Data);
    for (int64_t i = 0; i < total; ++i) out[i] = static_cast<float>(static_cast<int>(in[i]) - 127) / 128.0f;
  } else if (a->Format.wBitsPerSample == 16) {
    const int16_t* in = static_cast<const int16_t*>(a->Data);
    // -32768 becomes exactly -1.0, and 32767 stays just below 1.0.
    for (int64_t i = 0; i < total; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  }
  return 0;
}

int ConvertSoftSoundFromFloat(int source, int destination) {
  SoftSoundRecord* a = FindWave(source);
  SoftSoundRecord* b = FindWave(destination);
  if (!a || !b || a->SampleCount != b->SampleCount || a->Format.nChannels != b->Format.nChannels ||
      a->Format.wFormatTag == kFormatPcm || b->Format.wFormatTag != kFormatPcm)
    return -1;
  const int64_t total = SampleTotal(a);
  const float* in = static_cast<const float*>(a->Data);
  // The clamp matters at full scale: 1.0 gives exactly 255 in 8 bits, but 32768 in 16 bits, one
  // more than fits, so it is held at 32767. A value of 0.5 gives 191 and 16384.
  if (b->Format.wBitsPerSample == 8) {
    uint8_t* out = static_cast<uint8_t*>(b->Data);
    for (int64_t i = 0; i < total; ++i)
      out[i] = static_cast<uint8_t>(TruncateClamped(in[i] * 128.0f + 127.0f, 0, 255));
  } else if (b->Format.wBitsPerSample == 16) {
    int16_t* out = static_cast<int16_t*>(b->Data);
    for (int64_t i = 0; i < total; ++i)
      out[i] = static_cast<int16_t>(TruncateClamped(in[i] * 32768.0f, -32768, 32767));
  }
  return 0;
}

int CopySoftSoundData(int source, int destination) {
  SoftSoundRecord* a = FindWave(source);
  SoftSoundRecord* b = FindWave(destination);
  // The bytes are copied as they are, so length, channels, sample width and tag must all match.
  // The rate is not compared, and the destination keeps its own.
  if (!a || !b || a->SampleCount != b->SampleCount || a->Format.nChannels != b->Format.nChannels ||
      a->Format.wBitsPerSample != b->Format.wBitsPerSample || a->Format.wFormatTag != b->Format.wFormatTag)
    return -1;
  std::memcpy(b->Data, a->Data, static_cast<size_t>(a->SampleCount * a->Format.nBlockAlign));
  return 0;
}

int DeleteSoftSoundData(int handle) {
  // The lookup refuses players and finishes a pending load before the deletion. If that load
  // fails, the answer is -1 and the worker does the deleting.
  if (!FindWave(handle)) return -1;
  return DeleteHandle(handle);
}

}  // namespace VaDed
