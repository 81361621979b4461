// The movie renderer's class, for the renderer's own files and its tests; the movie uses the
// functions of VdMovieRenderer.h.
#pragma once
#include "VdDirectShowBase.h"
#include "VdMovieRenderer.h"

namespace VaDed {

class D_CMovieRender : public D_CBaseVideoRenderer, public MovieRenderFrame {
 public:
  D_CMovieRender(IUnknown* outer, HRESULT* result);
  ~D_CMovieRender() override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  // One override for the filter, movie-setup, quality-property and quality-control tables.
  STDMETHODIMP_(ULONG) Release() override;
  void PrepareBuffers();
  void FreeBuffers();
  // Bytes a sample must hold for one whole frame of the connected format.
  int64_t FrameBytes() const;
};

// {71771540-2017-11CF-AE26-0020AFD79767}
extern const CLSID CLSID_D_MovieRender;

}  // namespace VaDed
