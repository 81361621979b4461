// The built-in Ogg Theora player: a decoder that indexes the file once, decodes ahead of the shown
// frame on a thread of its own into a stock of Y and U/V pictures, and hands the shown picture out
// as an X8R8G8B8 image or as a pair of plane graphs.
#pragma once
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdFile.h"
#include "VdThread.h"

namespace VaDed {

struct TheoraPageEntry {
  int32_t offset;       // file offset of the page
  int32_t firstPacket;  // first picture packet completed on the page
  int32_t packetCount;  // picture packets completed on it
};

struct TheoraStockFrame {
  int32_t Valid;
  int32_t Packet;
  uint8_t* Y;
  uint8_t* UV;  // U then V for each pair
  int32_t YWidth, YHeight, YPitch;
  int32_t UVWidth, UVHeight;
  int32_t UVPitch;  // twice the decoder's chroma stride
};

struct TheoraStreamInfo {
  double FramesPerSecond;
  int32_t FrameCount;
  int32_t Width, Height;  // the picture size, not the coded size
};

struct TheoraDecoder {
  LockRecord Lock;
  int32_t ThreadState;  // 0 idle, 1 decoding ahead, 2 seeking, 3 ended, 4 holding
  int32_t HoldRequest;
  int32_t StopRequest;
  int32_t SeekRequest;
  int32_t Started;
  int32_t SeekPacket;
  int32_t EndOfData;
  uint32_t IdleSince;
  ThreadRecord Thread;
  StreamOps Ops;
  void* StreamData;
  ogg_sync_state SyncState;
  ogg_page Page;
  ogg_stream_state StreamState;
  int32_t StreamStateMade;
  ogg_packet Packet;
  th_info Info;
  th_comment Comment;
  th_setup_info* Setup;
  th_dec_ctx* State;
  int32_t SerialNo;
  TheoraPageEntry* Pages;
  int32_t PageCount;
  int32_t* FrameMap;   // entry t: the packet whose picture is frame t
  uint8_t* KeyFrames;  // entry p: 1 when picture packet p is a key frame
  int64_t PacketCount;
  int32_t FrameMapCount;
  int32_t CurrentFrame;
  int32_t CurrentPacket;
  // The packet whose picture the libtheora decoder holds; -1 right after a restart at the
  // beginning of the file, so the next packet read is DecodedPacket + 1.
  int32_t DecodedPacket;
  int32_t HeadersRead;
  TheoraStockFrame* Stock;
  int32_t StockSize;
  BASEIMAGE FrameImage;
  int32_t ImageReady;
  int32_t SurfaceExists;
  int32_t SurfaceLost;
  int32_t SurfaceFormat;
  int32_t SurfaceReady;
  int32_t NoPlaneGraphs;
  int32_t YPlaneGraph;
  int32_t UVPlaneGraph;
  int32_t PlanesReady;
  void** SurfaceSlot;
  void* Surface;
};

// Null when the data is not Ogg Theora or a step fails. The no-plane flag is given twice; only
// the second copy counts.
TheoraDecoder* OpenTheoraDecoder(const StreamOps* ops, void* data, int stockSize, int noPlaneGraphsUnused,
                                 int noPlaneGraphs, int onWorker);
int CloseTheoraDecoder(TheoraDecoder* decoder);
int ReadTheoraStreamInfo(TheoraDecoder* decoder, TheoraStreamInfo* info);
int GetTheoraCurrentFrame(TheoraDecoder* decoder);
int AdvanceTheoraFrame(TheoraDecoder* decoder, int frames);
int SeekTheoraToTime(TheoraDecoder* decoder, int64_t microseconds);
int SeekTheoraFrame(TheoraDecoder* decoder, int frame);
int StartTheoraDecodeThread(TheoraDecoder* decoder);
void TheoraDecodeThreadMain(ThreadRecord* record, void* parameter);
int TheoraDecodeStep(TheoraDecoder* decoder);

// Frame forms.
int PrepareTheoraFrame(TheoraDecoder* decoder, int wantImage, int wantPlanes, int wantSurface, int onWorker);
BASEIMAGE* GetTheoraFrameImage(TheoraDecoder* decoder);
int GetTheoraYPlaneGraph(TheoraDecoder* decoder);
int GetTheoraUVPlaneGraph(TheoraDecoder* decoder);
void* GetTheoraFrameSurface(TheoraDecoder* decoder);
int MarkTheoraSurfaceLost(TheoraDecoder* decoder);
int CreateTheoraSurface(TheoraDecoder* decoder, int onWorker);
int ReleaseTheoraSurface(TheoraDecoder* decoder);
int WriteTheoraSurface(TheoraDecoder* decoder, TheoraStockFrame* frame, int onWorker);
// The Y plane and the interleaved U/V plane into an X8R8G8B8 image: 2 x 2 blocks through the
// integer tables when the chroma is exactly half the luma in both directions, else per pixel.
int ConvertYuvPlanesToXrgb(const uint8_t* y, int yWidth, int yHeight, int yPitch, const uint8_t* uv, int uvWidth,
                           int uvHeight, int uvPitch, BASEIMAGE* dest);
// A one-channel (Y) or two-channel (U/V) 8-bit plane graph of the given size, as the plane forms
// of movies make them; its handle is written to *field, which becomes -1 when the graph goes.
int MakeMoviePlaneGraph(int* field, int width, int height, int channels, int onWorker);
// Transfers an 8-bit plane of one or two channels into a plane graph.
int TransferMoviePlane(int graph, const uint8_t* plane, int width, int height, int pitch, int channels,
                       int onWorker);

}  // namespace VaDed
