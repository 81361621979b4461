// Movie graphs: a graph loaded from a movie file shows the movie's current frame. The graph keeps
// the movie handle in its shared image; the movie's frame callback moves each new frame into the
// graph; the play controls and queries of the graph forward to the movie.
#include "VdGraphicsBackend.h"
#include "VdGraphFilter.h"
#include "VdGraphFilterHardware.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdMovie.h"
#include "VdTheora.h"

namespace VaDed {

namespace {

// The movie handle of a live graph (negative when it shows none), or false for a bad graph.
bool MovieOfGraph(int graph, int* movie) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry || !entry->origImage) return false;
  *movie = entry->origImage->movie;
  return true;
}

// Plane graphs are used when a shader converts them: hardware drawing with shader model 2.0 or
// higher and the movie not barred from them.
bool ShaderConvertsPlanes(const MovieHandleRecord* m) {
  return GraphicsState.hardware && ShadersAvailable && !m->Params.NoPlaneGraphs && Gfx_QueryShaderModel() > 199;
}

// The picture-size part of the frame image (the left half of an alpha movie) and, for an alpha
// movie, its right half as the alpha image.
int TransferFrameImage(int graph, const MovieHandleRecord* m, const BASEIMAGE* frame) {
  const int width = m->Params.RightHalfAlpha ? m->Width / 2 : m->Width;
  const PixelRect picture{0, 0, width, m->Height};
  if (!m->Params.RightHalfAlpha)
    return Gfx_BuildGraphFromImage(&picture, 0, 0, graph, frame, nullptr, 0, 0, 1, nullptr);
  BASEIMAGE alpha = *frame;
  alpha.pixels = static_cast<uint8_t*>(frame->pixels) + static_cast<ptrdiff_t>(width) * frame->colorFormat.bytesPerPixel;
  return Gfx_BuildGraphFromImage(&picture, 0, 0, graph, frame, &alpha, 0, 0, 1, nullptr);
}

// The picture converted from its Y and U/V plane graphs by the YUV filter in its full range (the
// alpha form reads the right half as alpha).
void TransferFramePlanes(int graph, const MovieHandleRecord* m, int y, int uv) {
  if (m->Params.RightHalfAlpha) {
    int w = 0, h = 0;
    Gfx_GetGraphSize(y, &w, &h);
    ApplyGraphFilterRect(y, graph, 0, 0, w / 2, h, 0, 0, 16, uv);
  } else {
    ApplyGraphFilterTo(y, graph, 14, uv);
  }
}

}  // namespace

int Gfx_MovieFrameToGraph(MovieHandleRecord* m, int graph) {
  if (m->IsTheora) {
    // A decoder that keeps its frames in a device surface hands that surface to the graph's
    // texture; otherwise the planes or the frame image carry the picture.
    const bool surface = GraphicsState.hardware && GetTheoraFrameSurface(m->Decoder) != nullptr;
    const bool planes = !surface && ShaderConvertsPlanes(m);
    const int fresh = PrepareTheoraFrame(m->Decoder, planes || surface ? 0 : 1, planes ? 1 : 0, surface ? 1 : 0, 0);
    if (!fresh && m->FrameShown) return 0;
    if (surface) {
      if (GraphEntry* entry = Gfx_FindGraphEntry(graph, 1)) GfxBackend_UpdateMovieTexture(m, entry);
    } else if (planes) {
      TransferFramePlanes(graph, m, GetTheoraYPlaneGraph(m->Decoder), GetTheoraUVPlaneGraph(m->Decoder));
    } else {
      TransferFrameImage(graph, m, GetTheoraFrameImage(m->Decoder));
    }
  } else if (m->YPlaneGraph != -1 && m->UVPlaneGraph != -1) {
    // A platform player that makes plane graphs refreshes them on every new frame and leaves its
    // frame image alone, so the planes hold the picture.
    TransferFramePlanes(graph, m, m->YPlaneGraph, m->UVPlaneGraph);
  } else {
    // The platform player changes its picture in place: it is copied on every update.
    if (m->FrameMode != 2 && m->CurrentImage && m->CurrentImage->pixels) TransferFrameImage(graph, m, m->CurrentImage);
  }
  m->FrameShown = 1;
  return 0;
}

namespace {
int FrameCallback(MovieHandleRecord* m, int graph) { return Gfx_MovieFrameToGraph(m, graph); }
}  // namespace

int Gfx_SetupMovieGraph(GraphLoadRequest* request, void* asyncData) {
  GraphLoadParams& params = request->params;
  int width = 0, height = 0;
  const int movie = OpenMovieHandle(request->graph, &params.movie, request->fileName,
                                    request->fileName ? nullptr : request->fileImage, request->fileImageSize, &width,
                                    &height, 0, 0, asyncData ? 1 : 0);
  if (movie < 0) {
    LogFormatUtf16(u"Image File Load Error : %ls \n", request->fileName ? request->fileName : L"");
    return -1;
  }
  MovieHandleRecord* m = GetMovieRecord(movie);
  GraphCreateParams create = params.create;
  create.colorBits = GraphicsState.colorBits ? GraphicsState.colorBits : 16;
  create.alphaChannel = params.movie.RightHalfAlpha || params.movie.UseAlpha ? 1 : 0;
  if (ShaderConvertsPlanes(m)) create.drawable = 1;
  const int graphWidth = params.movie.RightHalfAlpha ? width / 2 : width;
  GraphEntry* entry = Gfx_FindGraphEntry(request->graph, asyncData ? 1 : 0);
  if (!entry || Gfx_SetupGraphTiles(&create, request->graph, graphWidth, height, 0, create.alphaChannel, 0, 0, 0, 0,
                                    asyncData) < 0) {
    LogFormatUtf16(u"Graph Handle Setup Error : %ls", request->fileName ? request->fileName : L"");
    DeleteHandle(movie);
    return -1;
  }
  entry = Gfx_FindGraphEntry(request->graph, asyncData ? 1 : 0);
  entry->origImage->movie = movie;
  SetMovieFrameCallback(movie, FrameCallback, request->graph);
  return 0;
}

int Gfx_UpdateGraphMovie(const GraphEntry* entry) {
  if (!entry->origImage || entry->origImage->movie < 0) return 0;
  return UpdateMovieFrame(entry->origImage->movie, 0);
}

// ---- play controls and queries by graph ----------------------------------------------------------

int Gfx_GraphMoviePlay(int graph, int playType, int flag) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : PlayMovieHandle(movie, playType, flag);
}

int Gfx_GraphMoviePause(int graph, int flag) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : PauseMovieHandle(movie, flag);
}

int Gfx_GraphMovieSeek(int graph, int milliseconds) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : SeekMovieHandle(movie, milliseconds);
}

int Gfx_GraphMovieSetVolume(int volume, int graph) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : SetMovieHandleVolume(volume, movie);
}

int Gfx_GraphMovieSetRate(int graph, double rate) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : SetMoviePlayRate(movie, rate);
}

int Gfx_GraphMovieTell(int graph) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : TellMovieHandle(movie);
}

int Gfx_GraphMovieIsPlaying(int graph) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : GetMoviePlayState(movie);
}

int Gfx_GraphMovieFrameCount(int graph) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : CountMovieFrames(movie);
}

int64_t Gfx_GraphMovieFrameTime(int graph) {
  int movie = -1;
  if (!MovieOfGraph(graph, &movie)) return -1;
  return movie < 0 ? 0 : GetMovieFrameTime(movie);
}

}  // namespace VaDed
