// Direct3D 9 bodies the front end reaches after a change of draw target, add colour or movie
// frame: the draw-target alpha flag (the rule both back ends share), the additive colour of the
// pixel shaders, and a movie frame held in a device surface copied into its graph.
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphicsApiObject.h"
#include "VdGraphicsBackend.h"
#include "VdModel.h"
#include "VdMovie.h"
#include "VdTheora.h"

namespace VaDed {

int Graphics_D3D9_RefreshDrawTargetKind() {
  const int kind = Gfx_DrawTargetHasAlpha();
  if (kind != GraphicsState.draw.drawTargetKind) {
    GraphicsState.draw.drawTargetKind = kind;
    Graphics_D3D9_DrawState.reselect = 1;
    GraphicsState.settingsChanged = 1;
  }
  return 0;
}

int Graphics_D3D9_SetDrawAddColor() {
  if (!D3D9Api.device) return -1;
  if (!Graphics_D3D9_DrawState.force) FlushVertexBatch(0);
  const float* add = GraphicsState.draw.addColorF;
  const float constants[4] = {0.0f, add[0], add[1], add[2]};
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 22, constants, 1, 1);
  return 0;
}

int Graphics_D3D9_UpdateMovieTexture(void* movie, GraphEntry* entry) {
  if (!D3D9Api.device) return -1;
  const auto* record = static_cast<const MovieHandleRecord*>(movie);
  // The Theora decoder keeps its frames in memory planes here: a frame surface exists only when
  // a decoder made one.
  auto* surface = record && record->IsTheora && record->Decoder
                      ? static_cast<IDirect3DSurface9*>(GetTheoraFrameSurface(record->Decoder))
                      : nullptr;
  if (!surface || !entry || entry->drawTileCount < 1) return 0;
  IDirect3DTexture9* texture = Graphics_D3D9_TileTexture(entry->drawTiles[0].tile);
  IDirect3DSurface9* level0 = nullptr;
  if (!texture || D3D9Api_Texture_GetSurfaceLevel(texture, 0, &level0) < 0 || !level0) return 0;
  D3D9Api_Device_StretchRect(surface, nullptr, level0, nullptr, D3DTEXF_NONE);
  GraphicsApi_ReleaseObject(level0);
  return 0;
}

}  // namespace VaDed
