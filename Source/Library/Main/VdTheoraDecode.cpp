// The Theora decoder: the file is indexed once at open (pages, key frames, which packet shows which
// frame); a thread of its own then keeps a stock of decoded pictures ahead of the shown frame,
// restarting at the beginning of the file on a seek and when it runs past the last packet.
#include <cstdio>
#include <cstring>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdTheora.h"

namespace VaDed {

namespace {

constexpr char kTheoraDecodeSource[] = "VdTheoraDecode.cpp";
constexpr int kReadBlock = 4096;
constexpr int kTableStep = 1000;

void LockDecoder(TheoraDecoder* d) { EnterLock(&d->Lock, kTheoraDecodeSource, __LINE__); }
void UnlockDecoder(TheoraDecoder* d) { LeaveLock(&d->Lock); }

// Reads the next block of the file into the sync state; false at the end of the data.
bool FeedSync(TheoraDecoder* d) {
  char* buffer = ogg_sync_buffer(&d->SyncState, kReadBlock);
  if (!buffer) return false;
  const int64_t got = d->Ops.read(buffer, 1, kReadBlock, d->StreamData);
  if (got <= 0) return false;
  ogg_sync_wrote(&d->SyncState, static_cast<long>(got));
  return true;
}

// The next packet of the Theora stream, pulling pages and reading as needed; false at the end of
// the data.
bool NextPacket(TheoraDecoder* d) {
  while (ogg_stream_packetout(&d->StreamState, &d->Packet) != 1) {
    while (ogg_sync_pageout(&d->SyncState, &d->Page) != 1) {
      if (!FeedSync(d)) return false;
    }
    ogg_stream_pagein(&d->StreamState, &d->Page);
  }
  return true;
}

// Reading starts again at the first page (offset 0: the headers are read again and skipped).
void RestartReading(TheoraDecoder* d) {
  ogg_sync_reset(&d->SyncState);
  ogg_stream_reset(&d->StreamState);
  d->Ops.seek(d->StreamData, d->Pages ? d->Pages[0].offset : 0, SEEK_SET);
  d->DecodedPacket = -1;
}

template <class T>
bool GrowTable(T*& table, int64_t used, const char16_t* failure) {
  if (used % kTableStep != 0) return true;
  T* grown = static_cast<T*>(TrackedAlloc(sizeof(T) * static_cast<size_t>(used + kTableStep), kTheoraDecodeSource, __LINE__));
  if (!grown) {
    LogAddLineUtf16(failure);
    return false;
  }
  if (table) {
    std::memcpy(grown, table, sizeof(T) * static_cast<size_t>(used));
    TrackedFree(table);
  }
  table = grown;
  return true;
}

int ReadTheoraHeaders(TheoraDecoder* d) {
  // Find the beginning page of the Theora stream.
  bool decided = false;
  while (!decided) {
    if (ogg_sync_pageout(&d->SyncState, &d->Page) != 1) {
      if (!FeedSync(d)) break;
      continue;
    }
    if (!ogg_page_bos(&d->Page)) {
      if (d->StreamStateMade) ogg_stream_pagein(&d->StreamState, &d->Page);
      break;
    }
    ogg_stream_state candidate;
    ogg_stream_init(&candidate, ogg_page_serialno(&d->Page));
    ogg_stream_pagein(&candidate, &d->Page);
    ogg_packet packet;
    if (ogg_stream_packetout(&candidate, &packet) == 1 &&
        th_decode_headerin(&d->Info, &d->Comment, &d->Setup, &packet) > 0 && !d->StreamStateMade) {
      d->SerialNo = ogg_page_serialno(&d->Page);
      d->HeadersRead = 1;
      d->StreamState = candidate;
      d->StreamStateMade = 1;
      decided = true;
    } else {
      ogg_stream_clear(&candidate);
    }
  }
  if (!d->StreamStateMade) return -1;
  while (d->HeadersRead < 3) {
    const int got = ogg_stream_packetout(&d->StreamState, &d->Packet);
    if (got < 0) return -1;
    if (got == 1) {
      if (th_decode_headerin(&d->Info, &d->Comment, &d->Setup, &d->Packet) < 0) return -1;
      ++d->HeadersRead;
      continue;
    }
    while (ogg_sync_pageout(&d->SyncState, &d->Page) != 1) {
      if (!FeedSync(d)) return -1;
    }
    ogg_stream_pagein(&d->StreamState, &d->Page);
  }
  return 0;
}

// A packet's picture fills the frames up to its own frame number, so a packet several frames
// ahead also shows in the frames it skipped, however many. Frame numbers are 32-bit: a jump past
// that range moves the later frame numbers down with it, so the pictures after it still get a
// frame each.

// The frame map grows by whole table steps, doubling once it is large, so that long stills do not
// copy the map over and over.
bool ReserveFrames(TheoraDecoder* d, int64_t* capacity, int64_t needed) {
  if (needed <= *capacity) return true;
  int64_t grown = (needed + kTableStep - 1) / kTableStep * kTableStep;
  if (grown < *capacity * 2) grown = *capacity * 2;
  if (grown > INT32_MAX) grown = needed;
  // A map whose byte size does not fit the address space cannot be allocated either.
  const bool fits = static_cast<uint64_t>(grown) <= SIZE_MAX / sizeof(int32_t);
  auto* map = fits ? static_cast<int32_t*>(TrackedAlloc(sizeof(int32_t) * static_cast<size_t>(grown), kTheoraDecodeSource, __LINE__))
                   : nullptr;
  if (!map) {
    LogAddLineUtf16(u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n");
    return false;
  }
  if (d->FrameMap) {
    std::memcpy(map, d->FrameMap, sizeof(int32_t) * static_cast<size_t>(d->FrameMapCount));
    TrackedFree(d->FrameMap);
  }
  d->FrameMap = map;
  *capacity = grown;
  return true;
}

// Reads the whole file once: where the pages begin, which packets are key frames, and which
// packet shows which frame (from its granule position, or following the previous packet's).
int IndexTheoraFile(TheoraDecoder* d) {
  int64_t t = 0, r = 0, pageStart = 0;
  int64_t shift = 0;  // frames the 32-bit range took out of the granule frame numbers so far
  int64_t mapCapacity = 0;
  bool newPage = false;
  for (;;) {
    bool end = false;
    while (ogg_stream_packetout(&d->StreamState, &d->Packet) != 1) {
      while (ogg_sync_pageout(&d->SyncState, &d->Page) != 1) {
        if (!FeedSync(d)) {
          end = true;
          break;
        }
      }
      if (end) break;
      pageStart = r;
      r += d->Page.header_len + d->Page.body_len;
      newPage = true;
      ogg_stream_pagein(&d->StreamState, &d->Page);
    }
    if (end) break;
    const int key = th_packet_iskeyframe(&d->Packet);
    if (key < 0) continue;
    if (d->Packet.granulepos >= 0) {
      // The frame index itself: the granule's time is the end of the frame, one frame late, and
      // its division by the frame time truncates some whole frames one lower.
      const int64_t frame = th_granule_frame(d->State, d->Packet.granulepos);
      t = frame < 0 ? 0 : frame - shift;
    }
    if (newPage) {
      if (!GrowTable(d->Pages, d->PageCount, u"Theora ページ情報格納用メモリの確保に失敗しました\n")) return -1;
      d->Pages[d->PageCount++] = {static_cast<int32_t>(pageStart), static_cast<int32_t>(d->PacketCount), 0};
      newPage = false;
    }
    if (!GrowTable(d->KeyFrames, d->PacketCount, u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n")) return -1;
    d->KeyFrames[d->PacketCount] = key ? 1 : 0;
    if (t >= d->FrameMapCount) {
      int64_t fill = t - d->FrameMapCount + 1;
      int64_t allowed = fill;
      if (d->FrameMapCount + allowed > INT32_MAX) allowed = INT32_MAX - d->FrameMapCount;
      shift += fill - allowed;
      t -= fill - allowed;
      if (!ReserveFrames(d, &mapCapacity, d->FrameMapCount + allowed)) return -1;
      for (; allowed > 0; --allowed) d->FrameMap[d->FrameMapCount++] = static_cast<int32_t>(d->PacketCount);
    }
    ++t;
    ++d->PacketCount;
    ++d->Pages[d->PageCount - 1].packetCount;
  }
  return 0;
}

// Stores the decoder's current picture in the first free stock entry. Runs without the lock.
void StorePicture(TheoraDecoder* d, TheoraStockFrame* entry) {
  th_ycbcr_buffer planes;
  th_decode_ycbcr_out(d->State, planes);
  const th_img_plane& y = planes[0];
  const th_img_plane& u = planes[1];
  const th_img_plane& v = planes[2];
  if (entry->Y && (entry->YWidth != y.width || entry->YHeight != y.height || entry->YPitch != y.stride)) {
    TrackedFree(entry->Y);
    entry->Y = nullptr;
  }
  if (entry->UV && (entry->UVWidth != u.width || entry->UVHeight != u.height || entry->UVPitch != u.stride * 2)) {
    TrackedFree(entry->UV);
    entry->UV = nullptr;
  }
  entry->YWidth = y.width;
  entry->YHeight = y.height;
  entry->YPitch = y.stride;
  entry->UVWidth = u.width;
  entry->UVHeight = u.height;
  entry->UVPitch = u.stride * 2;
  if (!entry->Y) entry->Y = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(y.stride) * y.height, kTheoraDecodeSource, __LINE__));
  if (!entry->UV)
    entry->UV = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(entry->UVPitch) * u.height, kTheoraDecodeSource, __LINE__));
  // Without buffers the entry stays free and the thread tries again at its next step.
  if (!entry->Y || !entry->UV) return;
  std::memcpy(entry->Y, y.data, static_cast<size_t>(y.stride) * y.height);
  for (int row = 0; row < u.height; ++row) {
    const uint8_t* us = u.data + static_cast<ptrdiff_t>(row) * u.stride;
    const uint8_t* vs = v.data + static_cast<ptrdiff_t>(row) * v.stride;
    uint8_t* out = entry->UV + static_cast<ptrdiff_t>(row) * entry->UVPitch;
    for (int x = 0; x < u.width; ++x) {
      out[x * 2] = us[x];
      out[x * 2 + 1] = vs[x];
    }
  }
  LockDecoder(d);
  entry->Valid = 1;
  entry->Packet = d->DecodedPacket;
  UnlockDecoder(d);
}

// Reads the next n picture packets; only those from the last key frame among them on reach the
// decoder. -1 at the end of the data, else 1 when the last one is a key frame, 0 when not.
int DecodeTheoraPackets(TheoraDecoder* d, int n) {
  int lastKey = -1;
  for (int i = 1; i <= n; ++i) {
    const int64_t p = int64_t{d->DecodedPacket} + i;
    if (p < d->PacketCount && d->KeyFrames[p]) lastKey = static_cast<int>(p);
  }
  int key = 0;
  for (int i = 0; i < n;) {
    if (!NextPacket(d)) return -1;
    if (th_packet_iskeyframe(&d->Packet) < 0) continue;
    const int p = d->DecodedPacket + 1;
    if (lastKey < 0 || p >= lastKey) th_decode_packetin(d->State, &d->Packet, nullptr);
    if (d->Packet.granulepos >= 0) {
      ogg_int64_t granule = d->Packet.granulepos;
      th_decode_ctl(d->State, TH_DECCTL_SET_GRANPOS, &granule, sizeof(granule));
    }
    key = p < d->PacketCount && d->KeyFrames[p] ? 1 : 0;
    d->DecodedPacket = p;
    ++i;
  }
  return key;
}

bool StockHolds(const TheoraDecoder* d, int packet) {
  for (int i = 0; i < d->StockSize; ++i)
    if (d->Stock[i].Valid && d->Stock[i].Packet == packet) return true;
  return false;
}

// Called with the lock held; returns with it held.
void DecodeAhead(TheoraDecoder* d) {
  const int c = d->CurrentPacket;
  const int k = d->StockSize;
  const int64_t total = d->PacketCount;
  if (!d->EndOfData) {
    for (int i = 0; i < k; ++i) {
      TheoraStockFrame& e = d->Stock[i];
      if (!e.Valid) continue;
      if (e.Packet < c && !(c + k >= total && e.Packet <= c + k - total)) e.Valid = 0;
      else if (e.Packet > d->DecodedPacket && e.Packet > c + k) e.Valid = 0;
    }
  }
  TheoraStockFrame* free = nullptr;
  for (int i = 0; i < k && !free; ++i)
    if (!d->Stock[i].Valid) free = &d->Stock[i];
  if (!free) {
    if (!StockHolds(d, c)) {
      for (int i = 0; i < k; ++i) d->Stock[i].Valid = 0;
    } else if (d->ThreadState != 0) {
      d->ThreadState = 0;
      d->IdleSince = static_cast<uint32_t>(GetMillisecondCount());
    }
    return;
  }
  if (d->EndOfData) return;
  d->ThreadState = 1;
  const int decoded = d->DecodedPacket;
  if (decoded < 0 || StockHolds(d, decoded) || decoded < c) {
    const int n = (decoded < c && !StockHolds(d, c)) ? c - decoded : 1;
    if (int64_t{decoded} + n < total) {
      UnlockDecoder(d);
      const int result = DecodeTheoraPackets(d, n);
      LockDecoder(d);
      if (result < 0) {
        d->EndOfData = 1;
        return;
      }
    } else {
      const int target = static_cast<int>(int64_t{decoded} + n - total);
      UnlockDecoder(d);
      RestartReading(d);
      const int result = DecodeTheoraPackets(d, target + 1);
      LockDecoder(d);
      if (result < 0) {
        d->EndOfData = 1;
        return;
      }
    }
  }
  UnlockDecoder(d);
  StorePicture(d, free);
  LockDecoder(d);
}

// The thread's side of a seek; called with the lock held, returns with it released.
int ThreadSeek(TheoraDecoder* d) {
  d->ThreadState = 2;
  const int target = d->SeekPacket;
  UnlockDecoder(d);
  bool reachable = false;
  for (int i = 0; i < d->PageCount && !reachable; ++i)
    reachable = d->Pages[i].firstPacket + d->Pages[i].packetCount > target;
  if (!reachable) return -1;
  RestartReading(d);
  const int result = DecodeTheoraPackets(d, target + 1);
  LockDecoder(d);
  for (int i = 0; i < d->StockSize; ++i) d->Stock[i].Valid = 0;
  d->DecodedPacket = target;
  d->SeekRequest = 0;
  d->EndOfData = result < 0 ? 1 : 0;
  UnlockDecoder(d);
  return 0;
}

void FreeTheoraTables(TheoraDecoder* d) {
  TrackedFree(d->Pages);
  TrackedFree(d->KeyFrames);
  TrackedFree(d->FrameMap);
  d->Pages = nullptr;
  d->KeyFrames = nullptr;
  d->FrameMap = nullptr;
}

}  // namespace

TheoraDecoder* OpenTheoraDecoder(const StreamOps* ops, void* data, int stockSize, int, int noPlaneGraphs,
                                 int onWorker) {
  char magic[4] = {};
  if (ops->read(magic, 1, 4, data) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
  ops->seek(data, 0, SEEK_SET);
  auto* d = static_cast<TheoraDecoder*>(TrackedAllocZeroed(sizeof(TheoraDecoder), kTheoraDecodeSource, __LINE__));
  if (!d) {
    LogAddLineUtf16(u"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  d->SurfaceSlot = &d->Surface;
  InitializeLock(&d->Lock);
  d->CurrentPacket = -1;
  d->CurrentFrame = -1;
  d->YPlaneGraph = -1;
  d->UVPlaneGraph = -1;
  d->NoPlaneGraphs = noPlaneGraphs;
  ogg_sync_init(&d->SyncState);
  th_info_init(&d->Info);
  th_comment_init(&d->Comment);
  d->Ops = *ops;
  d->StreamData = data;
  if (ReadTheoraHeaders(d) < 0) {
    CloseTheoraDecoder(d);
    return nullptr;
  }
  LockDecoder(d);
  d->State = th_decode_alloc(&d->Info, d->Setup);
  if (!d->State) {
    UnlockDecoder(d);
    CloseTheoraDecoder(d);
    return nullptr;
  }
  ogg_sync_reset(&d->SyncState);
  ogg_stream_reset(&d->StreamState);
  d->Ops.seek(d->StreamData, 0, SEEK_SET);
  // A file with no picture packet has no frame to show: it is refused here.
  if (IndexTheoraFile(d) < 0 || d->FrameMapCount == 0) {
    UnlockDecoder(d);
    CloseTheoraDecoder(d);
    return nullptr;
  }
  d->Pages[0].offset = 0;
  UnlockDecoder(d);
  CreateTheoraSurface(d, onWorker);
  LockDecoder(d);
  if (BaseImage_CreateXrgb8(static_cast<int>(d->Info.frame_width), static_cast<int>(d->Info.frame_height),
                            &d->FrameImage) < 0) {
    LogAddLineUtf16(u"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    UnlockDecoder(d);
    CloseTheoraDecoder(d);
    return nullptr;
  }
  d->StockSize = stockSize;
  d->Stock = static_cast<TheoraStockFrame*>(
      TrackedAllocZeroed(sizeof(TheoraStockFrame) * static_cast<size_t>(stockSize), kTheoraDecodeSource, __LINE__));
  if (!d->Stock) {
    LogAddLineUtf16(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    UnlockDecoder(d);
    CloseTheoraDecoder(d);
    return nullptr;
  }
  RestartReading(d);
  if (StartTheoraDecodeThread(d) < 0) {
    UnlockDecoder(d);
    CloseTheoraDecoder(d);
    return nullptr;
  }
  UnlockDecoder(d);
  SeekTheoraFrame(d, 0);
  LockDecoder(d);
  d->Started = 1;
  UnlockDecoder(d);
  PrepareTheoraFrame(d, 1, 1, 1, onWorker);
  return d;
}

int StartTheoraDecodeThread(TheoraDecoder* d) {
  d->HoldRequest = 1;
  d->ThreadState = 0;
  d->IdleSince = static_cast<uint32_t>(GetMillisecondCount());
  if (StartThread(&d->Thread, TheoraDecodeThreadMain, d) < 0 || !IsThreadValid(&d->Thread)) {
    LogAddLineUtf16(u"Theora ムービーデコード用スレッドの作成に失敗しました\n");
    return -1;
  }
  while (ResumeThreadRecord(&d->Thread) == 0) SleepMs(0);
  return 0;
}

void TheoraDecodeThreadMain(ThreadRecord*, void* parameter) {
  auto* d = static_cast<TheoraDecoder*>(parameter);
  while (TheoraDecodeStep(d) != 2) {
  }
}

int TheoraDecodeStep(TheoraDecoder* d) {
  LockDecoder(d);
  if (d->StopRequest) {
    d->ThreadState = 3;
    UnlockDecoder(d);
    return 2;
  }
  if (d->HoldRequest) {
    d->ThreadState = 4;
    UnlockDecoder(d);
    SleepMs(1);
    return 0;
  }
  if (d->SeekRequest) {
    if (ThreadSeek(d) < 0) {
      SleepMs(1);
      return -1;
    }
    return 0;
  }
  if (d->Started) DecodeAhead(d);
  const int idle = d->ThreadState == 0 || d->EndOfData;
  UnlockDecoder(d);
  SleepMs(idle ? 1 : 0);
  return 0;
}

int ReadTheoraStreamInfo(TheoraDecoder* d, TheoraStreamInfo* info) {
  const double den = static_cast<double>(static_cast<uint32_t>(d->Info.fps_denominator));
  info->FramesPerSecond = den > 0 ? static_cast<double>(static_cast<uint32_t>(d->Info.fps_numerator)) / den : 0;
  info->FrameCount = d->FrameMapCount;
  info->Width = static_cast<int32_t>(d->Info.pic_width);
  info->Height = static_cast<int32_t>(d->Info.pic_height);
  return 0;
}

int GetTheoraCurrentFrame(TheoraDecoder* d) { return d->CurrentFrame; }

int SeekTheoraToTime(TheoraDecoder* d, int64_t microseconds) {
  TheoraStreamInfo info;
  ReadTheoraStreamInfo(d, &info);
  if (info.FramesPerSecond <= 0) return SeekTheoraFrame(d, 0);
  return SeekTheoraFrame(d, static_cast<int>(static_cast<double>(microseconds) / (1000000.0 / info.FramesPerSecond)));
}

int SeekTheoraFrame(TheoraDecoder* d, int frame) {
  LockDecoder(d);
  if (frame >= d->FrameMapCount) frame = d->FrameMapCount - 1;
  if (frame < 0) frame = 0;
  const int packet = d->FrameMap[frame];
  if (packet == d->CurrentPacket) {
    UnlockDecoder(d);
    return 0;
  }
  d->ImageReady = d->SurfaceReady = d->PlanesReady = 0;
  d->HoldRequest = 1;
  UnlockDecoder(d);
  for (;;) {
    LockDecoder(d);
    const int state = d->ThreadState;
    UnlockDecoder(d);
    if (state == 4) break;
    SleepMs(0);
  }
  LockDecoder(d);
  d->CurrentPacket = packet;
  d->CurrentFrame = frame;
  d->SeekPacket = packet;
  d->SeekRequest = 1;
  d->HoldRequest = 0;
  UnlockDecoder(d);
  return 0;
}

int AdvanceTheoraFrame(TheoraDecoder* d, int frames) {
  if (frames <= 0) return 0;
  LockDecoder(d);
  int64_t frame = int64_t{d->CurrentFrame} + frames;
  if (frame >= d->FrameMapCount) frame -= d->FrameMapCount;
  // A step of more than a whole movie wraps once and then holds the last frame.
  if (frame >= d->FrameMapCount) frame = d->FrameMapCount - 1;
  d->CurrentFrame = static_cast<int>(frame);
  d->CurrentPacket = d->FrameMap[d->CurrentFrame];
  d->ImageReady = d->SurfaceReady = d->PlanesReady = 0;
  UnlockDecoder(d);
  return 0;
}

int CloseTheoraDecoder(TheoraDecoder* d) {
  if (!d) return 0;
  if (IsThreadValid(&d->Thread)) {
    LockDecoder(d);
    d->StopRequest = 1;
    UnlockDecoder(d);
    for (;;) {
      LockDecoder(d);
      const int state = d->ThreadState;
      UnlockDecoder(d);
      if (state == 3) break;
      SleepMs(1);
    }
    CloseThreadHandle(&d->Thread);
  }
  if (d->Stock) {
    for (int i = 0; i < d->StockSize; ++i) {
      TrackedFree(d->Stock[i].Y);
      TrackedFree(d->Stock[i].UV);
    }
    TrackedFree(d->Stock);
  }
  ReleaseTheoraSurface(d);
  FreeTheoraTables(d);
  if (d->FrameImage.pixels) BaseImage_Release(&d->FrameImage);
  if (d->YPlaneGraph != -1) DeleteHandle(d->YPlaneGraph);
  if (d->UVPlaneGraph != -1) DeleteHandle(d->UVPlaneGraph);
  if (d->StreamStateMade) ogg_stream_clear(&d->StreamState);
  if (d->State) th_decode_free(d->State);
  if (d->Setup) th_setup_free(d->Setup);
  th_comment_clear(&d->Comment);
  th_info_clear(&d->Info);
  ogg_sync_clear(&d->SyncState);
  DeleteLock(&d->Lock);
  TrackedFree(d);
  return 0;
}

}  // namespace VaDed
