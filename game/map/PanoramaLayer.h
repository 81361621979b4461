// The panorama under the map and the fog over it: one layer record each, rebuilt from its setting
// id or setting text, scrolled by its own speed and by a fraction of the map scroll, and drawn
// wrapped in four parts.
#pragma once
#include <cstdint>

struct PanoramaLayer {
  bool fog = false;
  int32_t settingId = -1;
  int32_t index = -1;
  int32_t width = 2, height = 2;
  // Eighths of a pixel.
  int32_t offsetX = 0, offsetY = 0, accumulatorX = 0, accumulatorY = 0;
};

PanoramaLayer PanoramaLayer_Make(bool fog);
void SetPanoramaImage(PanoramaLayer& layer);
void LoadPanoramaImage(PanoramaLayer& layer);
void UpdatePanoramaScroll(PanoramaLayer& layer);
void DrawPanorama(PanoramaLayer& layer);

inline void SetFogImage(PanoramaLayer& layer) { SetPanoramaImage(layer); }
inline void LoadFogImage(PanoramaLayer& layer) { LoadPanoramaImage(layer); }
inline void UpdateFogScroll(PanoramaLayer& layer) { UpdatePanoramaScroll(layer); }
inline void DrawFog(PanoramaLayer& layer) { DrawPanorama(layer); }

// The layers the map view holds, for the system-variable writes that rebuild them at once.
inline PanoramaLayer* ThePanoramaLayer = nullptr;
inline PanoramaLayer* TheFogLayer = nullptr;
