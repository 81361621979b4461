// The Direct3D 9 shader-constant manager: use areas, their sorted range lists and the provider of
// every register.
#include "VdD3D9ShaderConstant.h"

#include <cstring>

#include "VdD3D9Api.h"
#include "VdGraphics.h"

namespace VaDed {

// Keeps what four independent areas have written for six kinds of shader constant, tracks which
// area supplies each register, and forwards changes to the device. Set and Unset update an area's
// values, range list and providers, then go through Upload when the device is affected.
// SelectAreas rebuilds the providers from the range lists of the active areas and sends the
// registers that moved. Each path writes the device copy before sending, so SendDeviceCopy can
// refill a new device from it. Reset must come first, because zeroed memory names area 0 as the
// provider of every register.
D3D9ShaderConstantManager Graphics_D3D9_ShaderConstantManager;
D3D9ConstSendHook Graphics_D3D9_ShaderConstant_SendHookForTesting = nullptr;

namespace {

constexpr int kCounts[kD3D9ConstKinds] = {256, 16, 16, 224, 16, 16};
// Bytes per register: four 32-bit components for float and int, one BOOL for bool, so register 5
// starts at byte 80 or byte 20.
constexpr int kSizes[kD3D9ConstKinds] = {16, 16, 4, 16, 16, 4};

bool HasDeviceOrHook() { return Graphics_D3D9_ShaderConstant_SendHookForTesting || D3D9Api.device; }

void Send(int kind, int first, const void* values, int count) {
  if (Graphics_D3D9_ShaderConstant_SendHookForTesting) {
    Graphics_D3D9_ShaderConstant_SendHookForTesting(kind, first, values, count);
    return;
  }
  // Nothing goes out without shaders, but the callers have already updated the device copy, so a
  // later SendDeviceCopy still delivers the values.
  if (!GraphicsState.shadersAvailable || !D3D9Api.device) return;
  const auto* f = static_cast<const float*>(values);
  const auto* i = static_cast<const int*>(values);
  const auto* b = static_cast<const BOOL*>(values);
  switch (kind) {
    case 0: D3D9Api_Device_SetVertexShaderConstantF(first, f, count); break;
    case 1: D3D9Api_Device_SetVertexShaderConstantI(first, i, count); break;
    case 2: D3D9Api_Device_SetVertexShaderConstantB(first, b, count); break;
    case 3: D3D9Api_Device_SetPixelShaderConstantF(first, f, count); break;
    case 4: D3D9Api_Device_SetPixelShaderConstantI(first, i, count); break;
    default: D3D9Api_Device_SetPixelShaderConstantB(first, b, count); break;
  }
}

// Gathers registers [first, first + count) from their providers into the device copy and sends them.
void SendGathered(D3D9ShaderConstantManager* m, int kind, int first, int count) {
  const int size = kSizes[kind];
  uint8_t* out = m->device[kind] + first * size;
  for (int r = first; r < first + count; ++r) {
    // The provider must be current before this runs, since it alone decides which area's bytes are
    // copied.
    const uint8_t p = m->provider[kind][r];
    uint8_t* dest = m->device[kind] + r * size;
    if (p == kD3D9NoProvider) {
      // A register nobody provides is sent as zero, so that one contiguous block can cover the
      // whole run.
      std::memset(dest, 0, size);
    } else {
      std::memcpy(dest, m->values[kind][p] + r * size, size);
    }
  }
  Send(kind, first, out, count);
}

// Cuts a run at the end of its register file: for kind 4 with 16 registers, first 14 and count 5
// become count 2. A negative first is refused rather than trimmed, so the caller's values still
// line up with first.
bool Clip(int kind, int* first, int* count) {
  if (kind < 0 || kind >= kD3D9ConstKinds || *count <= 0 || *first < 0) return false;
  if (*first >= kCounts[kind]) return false;
  if (*first + *count > kCounts[kind]) *count = kCounts[kind] - *first;
  return true;
}

}  // namespace

int D3D9ConstRegisterCount(int kind) { return kCounts[kind]; }
int D3D9ConstRegisterSize(int kind) { return kSizes[kind]; }

int Graphics_D3D9_ShaderConstant_SendDeviceCopy(D3D9ShaderConstantManager* m) {
  if (!HasDeviceOrHook()) return -1;
  for (int kind = 0; kind < kD3D9ConstKinds; ++kind) Send(kind, 0, m->device[kind], kCounts[kind]);
  return 0;
}

void Graphics_D3D9_ShaderConstant_Reset(D3D9ShaderConstantManager* m) {
  std::memset(m, 0, sizeof(*m));
  // 255 marks "no provider"; the zero left by the line above would mean area 0. The mask and
  // active flags stay zero, so Set only stores values until SelectAreas turns an area on.
  std::memset(m->provider, kD3D9NoProvider, sizeof(m->provider));
}

// Keeps the list sorted, with gaps between neighbours. Adding 4 to 7 to [0,4) [8,12) gives the
// single range [0,12); removing 3 and 4 from [0,10) gives [0,3) [5,10).
void Graphics_D3D9_ShaderConstant_UpdateRanges(D3D9ConstRangeList* list, int add, int first, int count) {
  if (count <= 0) return;
  const int s = first, e = first + count;
  D3D9ConstRange* r = list->ranges;
  int& n = list->count;
  if (add) {
    // Ranges that touch or overlap [s, e) merge with it.
    int lo = 0;
    while (lo < n && r[lo].end < s) ++lo;
    int hi = lo;
    int start = s, end = e;
    while (hi < n && r[hi].start <= e) {
      if (r[hi].start < start) start = r[hi].start;
      if (r[hi].end > end) end = r[hi].end;
      ++hi;
    }
    if (hi > lo) {
      r[lo] = {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
      std::memmove(&r[lo + 1], &r[hi], static_cast<size_t>(n - hi) * sizeof(D3D9ConstRange));
      // Ranges lo to hi - 1 became one, so the count drops by one less than their number.
      n -= hi - lo - 1;
      return;
    }
    // Mend: a full list never writes past its end; the new range widens its nearest neighbour.
    if (n >= kD3D9ConstMaxRanges) {
      // Past the last range, its end is stretched to e, which also takes in the gap between them.
      if (lo >= n) {
        r[n - 1].end = static_cast<uint16_t>(e);
      } else {
        r[lo].start = static_cast<uint16_t>(s);
        if (lo > 0 && r[lo - 1].end >= r[lo].start) {
          r[lo - 1].end = r[lo].end;
          std::memmove(&r[lo], &r[lo + 1], static_cast<size_t>(n - lo - 1) * sizeof(D3D9ConstRange));
          --n;
        }
      }
      return;
    }
    std::memmove(&r[lo + 1], &r[lo], static_cast<size_t>(n - lo) * sizeof(D3D9ConstRange));
    r[lo] = {static_cast<uint16_t>(s), static_cast<uint16_t>(e)};
    ++n;
    return;
  }
  // The index moves on only when the range at i stays; after a deletion the next range has slid
  // into the same place.
  for (int i = 0; i < n;) {
    D3D9ConstRange& x = r[i];
    if (x.end <= s || x.start >= e) {
      ++i;
      continue;
    }
    if (x.start < s && x.end > e) {
      if (n >= kD3D9ConstMaxRanges) {
        // No room to split: the cut leaves the right part in place of the whole.
        x.start = static_cast<uint16_t>(e);
        return;
      }
      // The move also leaves a copy of the range at i, so both halves start as the whole and each
      // then has one end cut. No other range can overlap the hole, hence the return.
      std::memmove(&r[i + 1], &r[i], static_cast<size_t>(n - i) * sizeof(D3D9ConstRange));
      r[i].end = static_cast<uint16_t>(s);
      r[i + 1].start = static_cast<uint16_t>(e);
      ++n;
      return;
    }
    if (x.start >= s && x.end <= e) {
      std::memmove(&r[i], &r[i + 1], static_cast<size_t>(n - i - 1) * sizeof(D3D9ConstRange));
      --n;
      continue;
    }
    // Only one side overlaps here, since splitting and full cover were handled above.
    if (x.start < s) {
      x.end = static_cast<uint16_t>(s);
    } else {
      x.start = static_cast<uint16_t>(e);
    }
    ++i;
  }
}

// Values of an inactive area are stored and marked but not sent; SelectAreas brings them in later
// if track was set, as it reads the range lists only.
void Graphics_D3D9_ShaderConstant_Set(D3D9ShaderConstantManager* m, int kind, int area, int first,
                                      const void* values, int count, int track) {
  if (area < 0 || area >= kD3D9ConstAreas || !Clip(kind, &first, &count)) return;
  if (track) Graphics_D3D9_ShaderConstant_UpdateRanges(&m->ranges[kind][area], 1, first, count);
  const int size = kSizes[kind];
  std::memcpy(m->values[kind][area] + first * size, values, static_cast<size_t>(count) * size);
  bool shadowed = false;
  for (int r = first; r < first + count; ++r) {
    m->provided[kind][area][r] = 1;
    if (!m->active[area]) continue;
    uint8_t& p = m->provider[kind][r];
    // An equal or lower provider gives way; a higher one keeps the register. If area 2 holds
    // register 7, a write by area 1 is remembered but does not reach the device.
    if (p == kD3D9NoProvider || p <= area) {
      p = static_cast<uint8_t>(area);
    } else {
      shadowed = true;
    }
  }
  if (!m->active[area]) return;
  // With a shadowed register in the run the caller's block would overwrite the higher area's
  // value, so null makes Upload gather each register from its provider.
  Graphics_D3D9_ShaderConstant_Upload(m, kind, first, shadowed ? nullptr : values, count);
}

void Graphics_D3D9_ShaderConstant_Unset(D3D9ShaderConstantManager* m, int kind, int area, int first, int count) {
  if (area < 0 || area >= kD3D9ConstAreas || !Clip(kind, &first, &count)) return;
  Graphics_D3D9_ShaderConstant_UpdateRanges(&m->ranges[kind][area], 0, first, count);
  bool reupload = false;
  for (int r = first; r < first + count; ++r) {
    m->provided[kind][area][r] = 0;
    uint8_t& p = m->provider[kind][r];
    // Registers supplied by another area are unaffected, because this area's value was not the one
    // in use.
    if (p != area) continue;
    p = kD3D9NoProvider;
    for (int below = area - 1; below >= 0; --below) {
      if (m->provided[kind][below][r]) {
        p = static_cast<uint8_t>(below);
        reupload = true;
        break;
      }
    }
  }
  // Sent only if some register found a lower area. Otherwise the device and its copy keep the old
  // values; in a mixed run, the registers left without a provider are sent as zero.
  if (reupload) Graphics_D3D9_ShaderConstant_Upload(m, kind, first, nullptr, count);
}

int Graphics_D3D9_ShaderConstant_SelectAreas(D3D9ShaderConstantManager* m, int mask) {
  if (!HasDeviceOrHook()) return -1;
  if (mask == m->mask) return 0;
  m->mask = mask;
  for (int a = 0; a < kD3D9ConstAreas; ++a) m->active[a] = (mask >> a) & 1;
  uint8_t next[kD3D9ConstKinds][kD3D9ConstMaxRegisters];
  std::memset(next, kD3D9NoProvider, sizeof(next));
  // Areas go in rising order, so a higher area overwrites the lower one's claim on a register.
  for (int a = 0; a < kD3D9ConstAreas; ++a) {
    if (!m->active[a]) continue;
    for (int k = 0; k < kD3D9ConstKinds; ++k) {
      const D3D9ConstRangeList& list = m->ranges[k][a];
      for (int i = 0; i < list.count; ++i)
        for (int r = list.ranges[i].start; r < list.ranges[i].end && r < kCounts[k]; ++r) next[k][r] = a;
    }
  }
  for (int k = 0; k < kD3D9ConstKinds; ++k) {
    bool changed[kD3D9ConstMaxRegisters] = {};
    // A register that loses its last provider does not count as changed, so the device keeps its
    // old value.
    for (int r = 0; r < kCounts[k]; ++r) changed[r] = next[k][r] != kD3D9NoProvider && next[k][r] != m->provider[k][r];
    // The new providers must be stored before the loop below, because SendGathered reads them.
    std::memcpy(m->provider[k], next[k], sizeof(next[k]));
    for (int r = 0; r < kCounts[k];) {
      if (!changed[r]) {
        ++r;
        continue;
      }
      // Neighbouring changed registers share one call: changes at 3, 4, 5 and 9 make two sends.
      int end = r;
      while (end < kCounts[k] && changed[end]) ++end;
      SendGathered(m, k, r, end - r);
      r = end;
    }
  }
  return 0;
}

int Graphics_D3D9_ShaderConstant_Upload(D3D9ShaderConstantManager* m, int kind, int first, const void* values,
                                        int count) {
  if (!HasDeviceOrHook()) return -1;
  if (!Clip(kind, &first, &count)) return 0;
  if (!values) {
    SendGathered(m, kind, first, count);
    return 0;
  }
  // Direct values reach the device copy only; the areas' own values and the providers are not
  // touched.
  std::memcpy(m->device[kind] + first * kSizes[kind], values, static_cast<size_t>(count) * kSizes[kind]);
  Send(kind, first, values, count);
  return 0;
}

}  // namespace VaDed
