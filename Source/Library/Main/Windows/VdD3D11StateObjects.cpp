// Blend, depth-stencil, rasterizer and sampler objects built from the cached descriptions just
// before a draw. A description of a common shape gets a shared object, made once per device and
// found by arithmetic on its values; any other gets a private object, released when replaced. An
// object the device refuses leaves its group clean and unbound: the next change of the group tries
// again, not every draw after it.
#include <cfloat>

#include "VdD3D11StateCache.h"
#include "VdGraphicsBlendTable.h"
#include "VdLog.h"

namespace VaDed {

// Table behind Graphics_D3D11_SamplerSlot: the index is the slot number, and a null entry means
// that shape has not been asked for yet or was refused. BuildSamplerStates fills it on demand, and
// ReleaseSamplerStates empties it. The table owns its objects, while the cache's boundSampler
// entries only borrow them.
ID3D11SamplerState* D3D11SharedSamplers[kD3D11SamplerObjectSlots];

namespace {

// Turns a sparse D3D11_FILTER value into a dense index from 0 to 17, so that the slot arithmetic
// has no gaps. D3D11_FILTER_MIN_MAG_MIP_LINEAR, for example, is 21 and gives 7. A filter outside
// the list gives -1, which sends its sampler to a private object. The order of the list fixes the
// slot numbers.
int FilterClass(D3D11_FILTER filter) {
  static const int kFilters[18] = {0, 1, 4, 5, 16, 17, 20, 21, 85, 128, 129, 132, 133, 144, 145, 148, 149, 213};
  for (int i = 0; i < 18; ++i) {
    if (kFilters[i] == filter) return i;
  }
  return -1;
}

// One build for the depth-stencil and the rasterizer groups.
template <typename Desc, typename Object>
int BuildGroup(int& dirty, Object*& bound, int& isPrivate, Object** shared, const Desc& desc, int slot,
               HRESULT (*create)(const Desc*, Object**), ULONG (*release)(Object*), void (*bind)(Object*),
               const char16_t* privateFailure, const char16_t* sharedFailure) {
  if (!dirty && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // Cleared before the object is made, not after, so a refused description is not sent to the
  // device again on the next draw.
  dirty = 0;
  // Only a private object is released here. A shared one still belongs to its table, and releasing
  // it would leave the table with a dead pointer.
  if (bound != nullptr && isPrivate) release(bound);
  bound = nullptr;
  isPrivate = 0;
  Object* object = nullptr;
  // A slot of 0 or more indexes the shared table, so the table must be longer than the highest
  // slot its function can return.
  if (slot >= 0) {
    if (shared[slot] == nullptr && create(&desc, &shared[slot]) != S_OK) {
      // The entry is put back to null so that a later build tries to create it again and does not
      // take a failed result for an object.
      shared[slot] = nullptr;
      LogAddLineUtf16(sharedFailure);
      return -1;
    }
    object = shared[slot];
  } else {
    if (create(&desc, &object) != S_OK) {
      LogAddLineUtf16(privateFailure);
      return -1;
    }
    // Set only once the object exists. From here on the group holds the only reference the cache
    // has to it, and the next rebuild or release must give it up.
    isPrivate = 1;
  }
  bound = object;
  bind(object);
  return 0;
}

// Adapter for BuildGroup, whose bind function takes just the object. The stencil reference is
// fixed at 0.
void BindDepth(ID3D11DepthStencilState* state) { D3D11Api_Context_OMSetDepthStencilState(state, 0); }

}  // namespace

// Numbers the 32 common depth states, or returns -1. DepthFunc runs from 1 to 8, so the steps of 9
// and 18 keep the sums apart: the results lie between 1 and 35. Depth test on, writes on and
// LESS_EQUAL (4) give 18 + 9 + 4 = 31. Any stencil use, or a stencil field away from its default,
// makes the state private, because the slot number could not tell such states apart.
int Graphics_D3D11_DepthStencilSlot(const D3D11_DEPTH_STENCIL_DESC& d) {
  const auto common = [](const D3D11_DEPTH_STENCILOP_DESC& f) {
    return f.StencilFailOp == D3D11_STENCIL_OP_KEEP && f.StencilDepthFailOp == D3D11_STENCIL_OP_KEEP &&
           f.StencilPassOp == D3D11_STENCIL_OP_KEEP && f.StencilFunc == D3D11_COMPARISON_ALWAYS;
  };
  if (d.StencilEnable || d.StencilReadMask != 0xFF || d.StencilWriteMask != 0xFF || !common(d.FrontFace) ||
      !common(d.BackFace) || d.DepthFunc < 1 || d.DepthFunc > 8) {
    return -1;
  }
  return (d.DepthEnable ? 18 : 0) + (d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? 9 : 0) + d.DepthFunc;
}

// Cull mode (1 to 3) and fill mode (2 or 3) take the upper digits, and depth clip and
// multisampling the two low bits, so slots run from 24 to 63. Back culling (3), solid fill (3),
// clip on and multisampling off give 48 + 12 + 2 = 62. Bias, scissor, line smoothing and
// counter-clockwise fronts have no digit and must be off, or the result is -1.
int Graphics_D3D11_RasterizerSlot(const D3D11_RASTERIZER_DESC& d) {
  if (d.FrontCounterClockwise || d.DepthBias != 0 || d.DepthBiasClamp != 0.0f || d.SlopeScaledDepthBias != 0.0f ||
      d.ScissorEnable || d.AntialiasedLineEnable || d.CullMode < 1 || d.CullMode > 3 || d.FillMode < 2 ||
      d.FillMode > 3) {
    return -1;
  }
  return d.CullMode * 16 + d.FillMode * 4 + (d.DepthClipEnable ? 2 : 0) + (d.MultisampleEnable ? 1 : 0);
}

int Graphics_D3D11_SamplerSlot(const D3D11_SAMPLER_DESC& d) {
  const int filter = FilterClass(d.Filter);
  // Only 1, 2 and 16 have a digit (0, 1 and 2). Another value, such as 4, makes the sampler
  // private.
  const int anisotropy = d.MaxAnisotropy == 1 ? 0 : d.MaxAnisotropy == 2 ? 1 : d.MaxAnisotropy == 16 ? 2 : -1;
  const bool border = d.BorderColor[0] == 0 && d.BorderColor[1] == 0 && d.BorderColor[2] == 0 && d.BorderColor[3] == 0;
  auto address = [](D3D11_TEXTURE_ADDRESS_MODE m) { return m >= 1 && m <= 5; };
  if (filter < 0 || anisotropy < 0 || d.MipLODBias != 0.0f || d.ComparisonFunc != D3D11_COMPARISON_ALWAYS ||
      !border || d.MinLOD != -FLT_MAX || d.MaxLOD != FLT_MAX || !address(d.AddressU) || !address(d.AddressV) ||
      !address(d.AddressW)) {
    return -1;
  }
  // Mixed-radix number: 3 anisotropies, then 6 places for each address mode (3, 18, 108), then the
  // filter at 648. Filter 21 (index 7), clamp (3) on all axes and anisotropy 1 give 4536 + 324 +
  // 54 + 9 + 0 = 4923. The highest result is 17 * 648 + 647 = 11663, so D3D11SharedSamplers needs
  // at least 11664 entries.
  return filter * 648 + d.AddressU * 108 + d.AddressV * 18 + d.AddressW * 3 + anisotropy;
}

// The slot is worked out as an argument, so it is computed on each call, even when BuildGroup then
// finds the group clean.
int Graphics_D3D11_StateCache_BuildDepthStencilState() {
  return BuildGroup(Graphics_D3D11_StateCache.depthDirty, Graphics_D3D11_StateCache.boundDepth, Graphics_D3D11_StateCache.depthPrivate, Graphics_D3D11_StateCache.sharedDepth, Graphics_D3D11_StateCache.depthDesc,
                    Graphics_D3D11_DepthStencilSlot(Graphics_D3D11_StateCache.depthDesc), D3D11Api_Device_CreateDepthStencilState,
                    D3D11Api_DepthStencilState_Release, BindDepth,
                    u"ID3D11DepthStencilState の作成に失敗しました　箇所１\n",
                    u"ID3D11DepthStencilState の作成に失敗しました　箇所２\n");
}

int Graphics_D3D11_StateCache_BuildRasterizerState() {
  return BuildGroup(Graphics_D3D11_StateCache.rasterizerDirty, Graphics_D3D11_StateCache.boundRasterizer, Graphics_D3D11_StateCache.rasterizerPrivate, Graphics_D3D11_StateCache.sharedRasterizer, Graphics_D3D11_StateCache.rasterizerDesc,
                    Graphics_D3D11_RasterizerSlot(Graphics_D3D11_StateCache.rasterizerDesc), D3D11Api_Device_CreateRasterizerState,
                    D3D11Api_RasterizerState_Release, D3D11Api_Context_RSSetState,
                    u"ID3D11RasterizerState の作成に失敗しました　箇所１\n",
                    u"ID3D11RasterizerState の作成に失敗しました　箇所２\n");
}

int Graphics_D3D11_StateCache_BuildBlendState() {
  if (!Graphics_D3D11_StateCache.blendDirty && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  Graphics_D3D11_StateCache.blendDirty = 0;
  if (Graphics_D3D11_StateCache.boundBlend != nullptr && Graphics_D3D11_StateCache.blendPrivate) D3D11Api_BlendState_Release(Graphics_D3D11_StateCache.boundBlend);
  Graphics_D3D11_StateCache.boundBlend = nullptr;
  Graphics_D3D11_StateCache.blendPrivate = 0;
  D3D11_BLEND_DESC desc{};
  // Writes one row into all the targets of the description. IndependentBlendEnable stays 0 from
  // the zeroed description, so the device applies target 0 to every bound render target.
  auto fill = [&desc](const GraphicsBlendRow& row) {
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
      target = {row.enable, static_cast<D3D11_BLEND>(row.source), static_cast<D3D11_BLEND>(row.dest),
                static_cast<D3D11_BLEND_OP>(row.op), static_cast<D3D11_BLEND>(row.sourceAlpha),
                static_cast<D3D11_BLEND>(row.destAlpha), static_cast<D3D11_BLEND_OP>(row.opAlpha),
                static_cast<UINT8>(row.writeMask)};
    }
  };
  ID3D11BlendState* object = nullptr;
  const int mode = Graphics_D3D11_StateCache.blendMode;
  // Two cases get a private object: a negative mode, which takes the row of mode 0 with blending
  // switched off, and a custom mode, whose factors come from blendCustom and so have no fixed
  // slot.
  if (mode < 0 || mode >= kBlendModeCustom) {
    GraphicsBlendRow row = Graphics_BlendRowFor(mode < 0 ? 0 : kBlendModeCustom, Graphics_D3D11_StateCache.blendCustom);
    if (mode < 0) row.enable = 0;
    fill(row);
    if (D3D11Api_Device_CreateBlendState(&desc, &object) != S_OK) {
      LogAddLineUtf16(mode < 0 ? u"ID3D11BlendState の作成に失敗しました　箇所１\n"
                               : u"ID3D11BlendState の作成に失敗しました　箇所３\n");
      return -1;
    }
    Graphics_D3D11_StateCache.blendPrivate = 1;
  } else {
    // Each mode has two neighbouring slots, the odd one for keeping the target's alpha: mode 3
    // uses 6 or 7.
    const int slot = mode * 2 + (Graphics_D3D11_StateCache.keepDestAlpha ? 1 : 0);
    if (Graphics_D3D11_StateCache.sharedBlend[slot] == nullptr) {
      GraphicsBlendRow row = Graphics_BlendRowFor(mode, nullptr);
      // Source alpha times zero plus target alpha times one: where the row blends, the target's
      // alpha comes out unchanged while the colours blend as usual.
      if (Graphics_D3D11_StateCache.keepDestAlpha) {
        row.sourceAlpha = D3D11_BLEND_ZERO;
        row.destAlpha = D3D11_BLEND_ONE;
        row.opAlpha = D3D11_BLEND_OP_ADD;
      }
      fill(row);
      if (D3D11Api_Device_CreateBlendState(&desc, &Graphics_D3D11_StateCache.sharedBlend[slot]) != S_OK) {
        Graphics_D3D11_StateCache.sharedBlend[slot] = nullptr;
        LogAddLineUtf16(u"ID3D11BlendState の作成に失敗しました　箇所２\n");
          return -1;
      }
    }
    object = Graphics_D3D11_StateCache.sharedBlend[slot];
  }
  Graphics_D3D11_StateCache.boundBlend = object;
  // The blend factor is not part of the object and travels with this call, so a new factor gets
  // past the early return only with the dirty flag or forceRefresh. The mask leaves all samples
  // writable.
  D3D11Api_Context_OMSetBlendState(object, Graphics_D3D11_StateCache.blendFactor, 0xFFFFFFFF);
  return 0;
}

int Graphics_D3D11_StateCache_BuildSamplerStates() {
  if (!Graphics_D3D11_StateCache.samplersDirty && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  Graphics_D3D11_StateCache.samplersDirty = 0;
  int run = 0;
  // Binds the rebuilt slots that end just before the given one in a single call. With slots 2 to 4
  // rebuilt and 5 clean, it is called with 5 while run is 3, and sets three samplers from slot 2.
  auto bindRun = [&](int end) {
    if (run > 0) D3D11Api_Context_PSSetSamplers(end - run, run, &Graphics_D3D11_StateCache.boundSampler[end - run]);
    run = 0;
  };
  for (int i = 0; i < kD3D11SamplerSlots; ++i) {
    if (!Graphics_D3D11_StateCache.samplerDirty[i] && !Graphics_D3D11_StateCache.forceRefresh) {
      bindRun(i);
      continue;
    }
    Graphics_D3D11_StateCache.samplerDirty[i] = 0;
    // One shared sampler can sit in several slots at once, so a slot releases only an object it
    // made for itself.
    if (Graphics_D3D11_StateCache.boundSampler[i] != nullptr && Graphics_D3D11_StateCache.samplerPrivate[i]) D3D11Api_SamplerState_Release(Graphics_D3D11_StateCache.boundSampler[i]);
    Graphics_D3D11_StateCache.boundSampler[i] = nullptr;
    Graphics_D3D11_StateCache.samplerPrivate[i] = 0;
    const int slot = Graphics_D3D11_SamplerSlot(Graphics_D3D11_StateCache.samplerDesc[i]);
    if (slot >= 0) {
      if (D3D11SharedSamplers[slot] == nullptr &&
          D3D11Api_Device_CreateSamplerState(&Graphics_D3D11_StateCache.samplerDesc[i], &D3D11SharedSamplers[slot]) != S_OK) {
        D3D11SharedSamplers[slot] = nullptr;
        LogAddLineUtf16(u"ID3D11SamplerState の作成に失敗しました　箇所２\n");
        return -1;
      }
      Graphics_D3D11_StateCache.boundSampler[i] = D3D11SharedSamplers[slot];
    } else {
      if (D3D11Api_Device_CreateSamplerState(&Graphics_D3D11_StateCache.samplerDesc[i], &Graphics_D3D11_StateCache.boundSampler[i]) != S_OK) {
        Graphics_D3D11_StateCache.boundSampler[i] = nullptr;
        LogAddLineUtf16(u"ID3D11SamplerState の作成に失敗しました　箇所１\n");
        return -1;
      }
      Graphics_D3D11_StateCache.samplerPrivate[i] = 1;
    }
    ++run;
  }
  // A run that reaches the last slot has no clean slot after it to end it, so it is bound here.
  bindRun(kD3D11SamplerSlots);
  return 0;
}

namespace {

template <typename Object, size_t N>
void ReleaseShared(Object* (&shared)[N], Object*& bound, int& isPrivate, ULONG (*release)(Object*)) {
  if (bound != nullptr && isPrivate) release(bound);
  bound = nullptr;
  isPrivate = 0;
  for (Object*& object : shared) D3D11Api_ReleaseAndClear(object, release);
}

}  // namespace

int Graphics_D3D11_StateCache_ReleaseBlendStates() {
  // With the flag down, the next BuildBlendState does nothing until the flag is raised again or
  // forceRefresh is set. The other release functions do the same for their groups.
  Graphics_D3D11_StateCache.blendDirty = 0;
  ReleaseShared(Graphics_D3D11_StateCache.sharedBlend, Graphics_D3D11_StateCache.boundBlend, Graphics_D3D11_StateCache.blendPrivate, D3D11Api_BlendState_Release);
  return 0;
}

int Graphics_D3D11_StateCache_ReleaseDepthStencilStates() {
  Graphics_D3D11_StateCache.depthDirty = 0;
  ReleaseShared(Graphics_D3D11_StateCache.sharedDepth, Graphics_D3D11_StateCache.boundDepth, Graphics_D3D11_StateCache.depthPrivate, D3D11Api_DepthStencilState_Release);
  return 0;
}

int Graphics_D3D11_StateCache_ReleaseRasterizerStates() {
  Graphics_D3D11_StateCache.rasterizerDirty = 0;
  ReleaseShared(Graphics_D3D11_StateCache.sharedRasterizer, Graphics_D3D11_StateCache.boundRasterizer, Graphics_D3D11_StateCache.rasterizerPrivate, D3D11Api_RasterizerState_Release);
  return 0;
}

int Graphics_D3D11_StateCache_ReleaseSamplerStates() {
  Graphics_D3D11_StateCache.samplersDirty = 0;
  // The private samplers go slot by slot before the table is emptied; slots that borrow from the
  // table are only set to null.
  for (int i = 0; i < kD3D11SamplerSlots; ++i) {
    Graphics_D3D11_StateCache.samplerDirty[i] = 0;
    if (Graphics_D3D11_StateCache.boundSampler[i] != nullptr && Graphics_D3D11_StateCache.samplerPrivate[i]) D3D11Api_SamplerState_Release(Graphics_D3D11_StateCache.boundSampler[i]);
    Graphics_D3D11_StateCache.boundSampler[i] = nullptr;
    Graphics_D3D11_StateCache.samplerPrivate[i] = 0;
  }
  for (ID3D11SamplerState*& object : D3D11SharedSamplers) D3D11Api_ReleaseAndClear(object, D3D11Api_SamplerState_Release);
  return 0;
}

}  // namespace VaDed
