// The Direct3D 9 device capabilities recorded into the front end and the back end's flags, and
// the choice of the screen, depth and texture formats, each logged.
#include <initializer_list>
#include <string>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdGraphics.h"
#include "VdLog.h"

namespace VaDed {

namespace {

// Fills the Direct3D 9 back end's tables of screen, depth and texture formats by asking the driver
// about candidates in order of preference, and copies the device's limits into the shared graphics
// state. Graphics_D3D9_ChooseFormats first stores the back buffer's format, because each later
// check asks what works alongside that screen format. It then settles the depth formats and walks
// the role table, where later slots borrow from earlier ones, so the order of the rows matters.
// Its closing log lines print values that Graphics_D3D9_RecordCaps stores, so the caps have to be
// recorded first.
struct D3D9FormatName {
  int format;
  const char16_t* name;
};

// A format added to the role table or the depth lists needs a row here too, or its log line has no
// name to print. The DXT formats have no row because LogCompressed builds their names itself.
constexpr D3D9FormatName kD3D9FormatNames[] = {
    {D3DFMT_X8R8G8B8, u"D3DFMT_X8R8G8B8"},   {D3DFMT_R5G6B5, u"D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, u"D3DFMT_X1R5G5B5"},   {D3DFMT_A4R4G4B4, u"D3DFMT_A4R4G4B4"},
    {D3DFMT_A8R8G8B8, u"D3DFMT_A8R8G8B8"},   {D3DFMT_A1R5G5B5, u"D3DFMT_A1R5G5B5"},
    {D3DFMT_A16B16G16R16, u"D3DFMT_A16B16G16R16"}, {D3DFMT_A16B16G16R16F, u"D3DFMT_A16B16G16R16F"},
    {D3DFMT_A32B32G32R32F, u"D3DFMT_A32B32G32R32F"}, {D3DFMT_G16R16, u"D3DFMT_G16R16"},
    {D3DFMT_R16F, u"D3DFMT_R16F"},           {D3DFMT_G16R16F, u"D3DFMT_G16R16F"},
    {D3DFMT_R32F, u"D3DFMT_R32F"},           {D3DFMT_G32R32F, u"D3DFMT_G32R32F"},
    {D3DFMT_L8, u"D3DFMT_L8"},               {D3DFMT_A8L8, u"D3DFMT_A8L8"},
    {D3DFMT_L16, u"D3DFMT_L16"},             {D3DFMT_D16, u"D3DFMT_D16"},
    {D3DFMT_D24X8, u"D3DFMT_D24X8"},         {D3DFMT_D32, u"D3DFMT_D32"},
};

// A linear search, run only while log lines are being made.
const char16_t* FormatNameOfD3D9(int format) {
  for (const D3D9FormatName& n : kD3D9FormatNames)
    if (n.format == format) return n.name;
  return u"";
}

// The adapter asked in the texture and depth checks: the chosen display's index, or 0, the default
// adapter, when no display was chosen.
UINT FullScreenAdapter() {
  return GraphicsState.displayChosen ? static_cast<UINT>(GraphicsState.useDisplayIndex) : 0;
}

// Asks whether the hardware device can use the format as a texture for this usage while the screen
// runs in D3D9Backend.screenFormat, so that field must be set before the first call. Usage 0 asks
// for plain sampling; any answer but D3D_OK counts as no.
bool PassesD3D9(int format, DWORD usage) {
  return D3D9Api_Direct3D_CheckDeviceFormat(FullScreenAdapter(), D3DDEVTYPE_HAL,
                                            static_cast<D3DFORMAT>(D3D9Backend.screenFormat), usage,
                                            D3DRTYPE_TEXTURE, static_cast<D3DFORMAT>(format)) == D3D_OK;
}

// One texture role: its candidates in order (0 ends the list), the name logged for a candidate
// when it differs from the format's own, the found line and the missing line.
struct Role {
  // The slot of D3D9Backend.textureFormats that receives the result. The values 8, 24 and 35 also
  // trigger special steps in the code below, so renumbering a row means changing those tests.
  int index;
  int target;  // 1: draw-target usage
  // When set, finding no format makes ChooseRole answer -1, which ends the whole choice; otherwise
  // the slot just stays 0.
  int required;
  // At most four candidates count: ChooseRole replaces the fifth entry with 0 so that its loop has
  // an end.
  int candidates[5];
  // 0 means no renaming, since the name is looked up only for a non-zero chosen format.
  int renamedFormat;
  const char16_t* renamed;
  const char16_t* found;
  const char16_t* missing;
};

// Rows are handled from top to bottom. Row 6 must come before row 8, whose step fills slot 7 from
// slot 6 if need be, and rows 8 to 11 must come before row 24, whose step copies them into the
// palette and compressed slots. Row 35 has an empty list because its candidates depend on the
// screen format.
const Role kRoles[] = {
    {6, 0, 1, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, 0, nullptr, u"16bit カラーフォーマットは %s です",
     u"使用できる 16bit カラーフォーマットが見つかりませんでした\n"},
    {8, 0, 1, {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, 0, nullptr, u"アルファ付き 16bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n"},
    {9, 0, 1, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, 0, nullptr, u"アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n"},
    {10, 0, 1, {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, 0, nullptr,
     u"アルファテスト用 16bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n"},
    {11, 0, 1, {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}, 0, nullptr,
     u"アルファテスト用 32bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n"},
    {24, 0, 0, {D3DFMT_A16B16G16R16}, 0, nullptr, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n"},
    {25, 0, 0, {D3DFMT_A16B16G16R16F}, 0, nullptr, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {26, 0, 0, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
    {27, 0, 0, {D3DFMT_A8R8G8B8}, 0, nullptr, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
    {28, 0, 0, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, 0, nullptr,
     u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
    {29, 0, 0, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}, 0, nullptr,
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {30, 0, 0, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
    {31, 0, 0, {D3DFMT_A8R8G8B8}, D3DFMT_A8R8G8B8, u"D3DFMT_A8B8G8R8",
     u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
    {32, 0, 0, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, 0, nullptr,
     u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
    {33, 0, 0, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}, 0, nullptr,
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {34, 0, 0, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
    {35, 1, 0, {0}, D3DFMT_X1R5G5B5, u"D3DFMT_R5G5B5", u"描画用 16bit カラーフォーマットは %s です",
     u"使用できる描画用 16bit カラーフォーマットがありませんでした\n"},
    {36, 1, 0, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, D3DFMT_X1R5G5B5, u"D3DFMT_R5G5B5",
     u"描画用 32bit カラーフォーマットは %s です", u"使用できる描画用 32bit カラーフォーマットがありませんでした\n"},
    {37, 1, 0, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, 0, nullptr, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n"},
    {38, 1, 0, {D3DFMT_A16B16G16R16}, 0, nullptr, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n"},
    {39, 1, 0, {D3DFMT_A16B16G16R16F}, 0, nullptr, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {40, 1, 0, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
    {41, 1, 0, {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8R8G8B8}, 0, nullptr,
     u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
    {42, 1, 0, {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16}, 0, nullptr,
     u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
    {43, 1, 0, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}, 0, nullptr,
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {44, 1, 0, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
    {45, 1, 0, {D3DFMT_A8L8, D3DFMT_A8R8G8B8}, D3DFMT_A8R8G8B8, u"D3DFMT_A8B8G8R8",
     u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
    {46, 1, 0, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, 0, nullptr,
     u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
    {47, 1, 0, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}, 0, nullptr,
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
    {48, 1, 0, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, 0, nullptr,
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
};

// 0 when the role has a format (or is optional), -1 when a required one has none.
int ChooseRole(const Role& role) {
  int candidates[5] = {role.candidates[0], role.candidates[1], role.candidates[2], role.candidates[3], 0};
  // The 16-bit draw target prefers the screen's own 16-bit layout. On an R5G6B5 screen the order
  // is R5G6B5, X1R5G5B5, X8R8G8B8; on any other screen the first two change places. The fourth
  // entry is still the table's 0 and ends the list.
  if (role.index == 35) {
    const bool screen565 = D3D9Backend.screenFormat == D3DFMT_R5G6B5;
    candidates[0] = screen565 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    candidates[1] = screen565 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    candidates[2] = D3DFMT_X8R8G8B8;
  }
  int chosen = 0;
  for (int c : candidates) {
    if (c == 0) break;
    // A draw target must pass with the render-target usage, which can rule out a format that is
    // fine for sampling, so roles 9 and 37 may end up with different formats.
    if (PassesD3D9(c, role.target ? D3DUSAGE_RENDERTARGET : 0)) {
      chosen = c;
      break;
    }
  }
  // Stored even when nothing passed, so 0 in a slot means that the role has no format.
  D3D9Backend.textureFormats[role.index] = chosen;
  if (chosen == 0) {
    LogAddLineUtf16(role.missing);
    return role.required ? -1 : 0;
  }
  // The other name is used only when the renamed format itself won. Role 45 logs A8L8 under its
  // own name, but A8R8G8B8 as D3DFMT_A8B8G8R8.
  LogFormatUtf16(role.found, chosen == role.renamedFormat && role.renamed ? role.renamed : FormatNameOfD3D9(chosen));
  return 0;
}

// Fills one compressed slot. The fallback is a slot number, not a format, and that slot must
// already be chosen when this is called.
void LogCompressed(int index, int format, int fallback, const char16_t* label, const char16_t* digit) {
  std::u16string line = label;
  if (PassesD3D9(format, 0)) {
    D3D9Backend.textureFormats[index] = format;
    line += u"D3DFMT_DXT";
    line += digit;
    line += u" です\n";
  } else {
    // Without the compressed format the slot takes an uncompressed one, so code reading the slot
    // still finds a usable format, though the log says the compressed one is unavailable.
    D3D9Backend.textureFormats[index] = D3D9Backend.textureFormats[fallback];
    line += u"使えません\n";
  }
  LogAddLineUtf16(line.c_str());
}

void ChooseDepth() {
  // Gives the first depth format that works with the screen format as both display and draw
  // target, or 0 when none does.
  auto first = [](std::initializer_list<int> list) {
    for (int f : list)
      if (Graphics_D3D9_CheckDepthFormat(FullScreenAdapter(), D3DDEVTYPE_HAL, D3D9Backend.screenFormat,
                                         D3D9Backend.screenFormat, f) == 0)
        return f;
    return 0;
  };
  // The 16-bit slot takes D16 without asking the device.
  D3D9Backend.depthFormats[0] = D3DFMT_D16;
  LogFormatUtf16(u"16bit Zバッファフォーマットは %s です", u"D3DFMT_D16");
  // The 24-bit slot tries D24X8, then D32, and settles for D16 when neither passes.
  int f24 = first({D3DFMT_D24X8, D3DFMT_D32});
  if (f24 == 0) f24 = D3DFMT_D16;
  D3D9Backend.depthFormats[1] = f24;
  LogFormatUtf16(u"24bit Zバッファフォーマットは %s です", FormatNameOfD3D9(f24));
  // The 32-bit slot tries the deeper format first. A device with D24X8 but no D32 ends up with
  // D24X8 in both this slot and the 24-bit one.
  const int f32 = first({D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16});
  if (f32 != 0) D3D9Backend.depthFormats[2] = f32;
  LogFormatUtf16(u"32bit Zバッファフォーマットは %s です", FormatNameOfD3D9(f32 != 0 ? f32 : f24));
}

}  // namespace

int Graphics_D3D9_CheckDepthFormat(unsigned adapter, int deviceType, int displayFormat, int targetFormat,
                                   int depthFormat) {
  const auto type = static_cast<D3DDEVTYPE>(deviceType);
  const auto display = static_cast<D3DFORMAT>(displayFormat);
  const auto depth = static_cast<D3DFORMAT>(depthFormat);
  // Two separate questions: whether the format can be a depth surface at all, and then whether it
  // can be paired with this draw-target format. Passing the first does not imply the second, so
  // both must succeed for the answer 0.
  if (D3D9Api_Direct3D_CheckDeviceFormat(adapter, type, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth) !=
      D3D_OK)
    return -1;
  return D3D9Api_Direct3D_CheckDepthStencilMatch(adapter, type, display, static_cast<D3DFORMAT>(targetFormat),
                                                 depth) == D3D_OK
             ? 0
             : -1;
}

void Graphics_D3D9_RecordCaps() {
  // Zeroed first, so a field the query does not fill reads as 0 and takes the fallbacks below.
  D3DCAPS9 caps{};
  D3D9Api_Device_GetDeviceCaps(&caps);
  GraphicsStateRecord& g = GraphicsState;
  // Capped at 8 while still unsigned, before the cast to int.
  g.renderTargetCount = caps.NumSimultaneousRTs > 8 ? 8 : static_cast<int>(caps.NumSimultaneousRTs);
  g.bgraVertexColors = 1;
  // Direct3D 9 puts pixel centres on whole coordinates, so lining texels up with pixels takes a
  // half-pixel shift.
  g.noHalfPixelShift = 0;
  g.blendOpSupport = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) ? 1 : 0;
  g.separateAlphaBlend = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) ? 1 : 0;
  g.pow2Required = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
  g.squareTexturesOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
  // Together with the power-of-two flag this means other sizes are allowed under restrictions,
  // such as no mipmaps and clamped addressing.
  g.nonPow2Conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
  // A reported limit of 0 is replaced by 256, so later size checks do not refuse every texture.
  g.maxTextureWidth = caps.MaxTextureWidth ? static_cast<int>(caps.MaxTextureWidth) : 256;
  g.maxTextureHeight = caps.MaxTextureHeight ? static_cast<int>(caps.MaxTextureHeight) : 256;
  // The smaller side, so a square of this size always fits: limits of 4096 by 2048 give 2048.
  g.maxTextureSize = g.maxTextureWidth < g.maxTextureHeight ? g.maxTextureWidth : g.maxTextureHeight;
  g.maxPrimitiveCount = static_cast<int>(caps.MaxPrimitiveCount);
  g.maxVertexIndex = static_cast<int>(caps.MaxVertexIndex);
  D3D9Backend.textureStages = static_cast<int>(caps.MaxTextureBlendStages);
  D3D9Backend.tssArgTemp = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) ? 1 : 0;
  D3D9Backend.blendOp = g.blendOpSupport;
  // The low word holds the version as major and minor bytes, and the high word a shader-type tag.
  // 0xFFFE0200 masks to 0x200, version 2.0; without the mask the tag would make any version pass.
  D3D9Backend.vertexShader20 = (caps.VertexShaderVersion & 0xFFFF) >= 0x200;
  D3D9Backend.pixelShader20 = (caps.PixelShaderVersion & 0xFFFF) >= 0x200;
  // Needs both shader kinds at 3.0, since Direct3D 9 does not allow a 3.0 shader to be paired with
  // an older one.
  D3D9Backend.shader30 = (caps.VertexShaderVersion & 0xFFFF) >= 0x300 && (caps.PixelShaderVersion & 0xFFFF) >= 0x300;
  D3D9Backend.deviceVertexShaderVersion = caps.VertexShaderVersion;
  D3D9Backend.pixelShaderVersion = caps.PixelShaderVersion;
  // Kept at 1 or more, 1 meaning no anisotropy.
  D3D9Backend.maxAnisotropy = caps.MaxAnisotropy ? static_cast<int>(caps.MaxAnisotropy) : 1;
  D3D9Backend.stretchRectFilterCaps = caps.StretchRectFilterCaps;
  D3D9Backend.stretchFromTextures = (caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) ? 1 : 0;
}

// Returns -1 as soon as a required role has no format, leaving the later slots at 0, and otherwise
// 0. The back buffer should be in place before the call.
int Graphics_D3D9_ChooseFormats() {
  D3DSURFACE_DESC desc{};
  if (D3D9Backend.backBuffer) D3D9Api_Surface_GetDesc(D3D9Backend.backBuffer, &desc);
  // Without a back buffer the zeroed description gives format 0, D3DFMT_UNKNOWN. An unexpected
  // format is only logged, and the choice goes on with it.
  D3D9Backend.screenFormat = desc.Format;
  if (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_R5G6B5 || desc.Format == D3DFMT_X1R5G5B5) {
    LogFormatUtf16(u"画面のフォーマットは %s です", FormatNameOfD3D9(desc.Format));
  } else {
    LogFormatUtf16(u"バックバッファが対応していないフォーマット %d です", static_cast<int>(desc.Format));
  }
  ChooseDepth();
  int* t = D3D9Backend.textureFormats;
  // Cleared first so that a repeated call keeps nothing from the previous device or screen mode.
  for (int i = 0; i < kD3D9TextureFormatCount; ++i) t[i] = 0;
  for (const Role& role : kRoles) {
    // Slot 7 has no row of its own; it is filled here, when role 6 is done and before the steps
    // for row 24 read it.
    if (role.index == 8) {
      // The 32-bit colour falls back on the 16-bit one, and is logged after it.
      t[7] = PassesD3D9(D3DFMT_X8R8G8B8, 0) ? D3DFMT_X8R8G8B8 : t[6];
      LogFormatUtf16(u"32bit カラーフォーマットは %s です", FormatNameOfD3D9(t[7]));
    }
    if (role.index == 24) {
      // The palette and compressed roles lean on the required ones.
      const bool screen16 = GraphicsState.colorBits == 16;
      // Slots 0 to 5 follow the screen's colour depth. At 16 bits they copy the 16-bit roles 6, 8
      // and 10; otherwise they copy the 32-bit roles 7, 9 and 11.
      t[0] = t[1] = screen16 ? t[6] : t[7];
      t[2] = t[3] = screen16 ? t[8] : t[9];
      t[4] = t[5] = screen16 ? t[10] : t[11];
      // DXT1 falls back on the 16-bit alpha-test format, whose first candidate has a one-bit alpha
      // like DXT1 itself. The other four fall back on the 32-bit alpha format.
      LogCompressed(12, D3DFMT_DXT1, 10, u"ＤＸＴ１テクスチャフォーマットは", u"1");
      LogCompressed(13, D3DFMT_DXT2, 9, u"ＤＸＴ２テクスチャフォーマットは", u"2");
      LogCompressed(14, D3DFMT_DXT3, 9, u"ＤＸＴ３テクスチャフォーマットは", u"3");
      LogCompressed(15, D3DFMT_DXT4, 9, u"ＤＸＴ４テクスチャフォーマットは", u"4");
      LogCompressed(16, D3DFMT_DXT5, 9, u"ＤＸＴ５テクスチャフォーマットは", u"5");
      t[17] = t[18] = t[9];
    }
    if (ChooseRole(role) != 0) return -1;
  }
  // Done after the loop because slots 35 and 36 come from its later rows. Both roles are optional,
  // so slot 49 can be 0.
  t[49] = GraphicsState.colorBits == 32 ? t[36] : t[35];
  t[50] = GraphicsState.colorBits == 32 ? t[11] : t[10];

  // The vertex-texture answers are only written to the log; nothing is stored from them.
  struct VertexTexture {
    int format;
    const char16_t* yes;
    const char16_t* no;
  } const checks[] = {
      {D3DFMT_A8R8G8B8, u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_X8R8G8B8, u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_R5G6B5, u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_A1R5G5B5, u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
      {D3DFMT_X1R5G5B5, u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
       u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
  };
  for (const VertexTexture& c : checks)
    LogAddLineUtf16(PassesD3D9(c.format, D3DUSAGE_QUERY_VERTEXTEXTURE) ? c.yes : c.no);

  const GraphicsStateRecord& g = GraphicsState;
  LogFormatUtf16(u"一度に描画できるプリミティブの最大数:%d", g.maxPrimitiveCount);
  LogFormatUtf16(u"対応している最大頂点インデックス:%d", g.maxVertexIndex);
  LogFormatUtf16(u"同時にレンダリングできるバッファの数:%d", g.renderTargetCount);
  LogFormatUtf16(u"最大テクスチャサイズ　幅:%d 高さ:%d", g.maxTextureWidth, g.maxTextureHeight);
  LogAddLineUtf16(D3D9Backend.tssArgTemp ? u"テクスチャステージテンポラリレジスタ：使用可\n"
                                         : u"テクスチャステージテンポラリレジスタ：使用不可\n");
  LogAddLineUtf16(D3D9Backend.blendOp ? u"減算合成のハードウェア対応：ネイティブ\n"
                                      : u"減算合成のハードウェア対応：エミュレート\n");
  // With mixed processing the device's own version is logged as the hardware one and no emulated
  // version is given. Otherwise the hardware line takes the version held in D3D9Api, and the
  // device's version is logged as the emulated one.
  if (D3D9Api.mixedProcessing) {
    LogFormatUtf16(u"ハードウェア頂点シェーダーバージョンコード：%x", D3D9Backend.deviceVertexShaderVersion);
    LogFormatUtf16(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し");
  } else {
    LogFormatUtf16(u"ハードウェア頂点シェーダーバージョンコード：%x", D3D9Api.vertexShaderVersion);
    LogFormatUtf16(u"エミュレーション頂点シェーダーバージョンコード：%x", D3D9Backend.deviceVertexShaderVersion);
  }
  LogFormatUtf16(u"ピクセルシェーダーバージョンコード：%x", D3D9Backend.pixelShaderVersion);
  return 0;
}

}  // namespace VaDed
