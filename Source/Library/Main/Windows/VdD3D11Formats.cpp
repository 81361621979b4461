// The Direct3D 11 texture-format table and the formats graph textures are made in. The format
// lines of the device set-up are code-page-932 texts: this file is compiled with its narrow
// literals in that code page (see the library's build file).
#include "VdD3D11Formats.h"

#include <initializer_list>

#include "VdD3D11Texture.h"
#include "VdLog.h"

namespace VaDed {

// The format picked for each texture role, indexed by role number.
// Graphics_D3D11_ChooseTextureFormats fills it by probing the device, and
// Graphics_D3D11_GraphFormatOfKind reads it. As a zero-initialised global it holds
// DXGI_FORMAT_UNKNOWN throughout until then.
DXGI_FORMAT D3D11TextureFormats[kD3D11TextureFormatCount];

namespace {

struct D3D11FormatName {
  DXGI_FORMAT format;
  const char* name;
};

// Serves only the log lines. The block-compressed formats are absent because their log texts carry
// the name themselves; a new candidate format needs a row here or it is logged without a name.
constexpr D3D11FormatName kD3D11FormatNames[] = {
    {DXGI_FORMAT_B5G6R5_UNORM, "DXGI_FORMAT_B5G6R5_UNORM"},
    {DXGI_FORMAT_B5G5R5A1_UNORM, "DXGI_FORMAT_B5G5R5A1_UNORM"},
    {DXGI_FORMAT_B4G4R4A4_UNORM, "DXGI_FORMAT_B4G4R4A4_UNORM"},
    {DXGI_FORMAT_R8G8B8A8_UNORM, "DXGI_FORMAT_R8G8B8A8_UNORM"},
    {DXGI_FORMAT_B8G8R8X8_UNORM, "DXGI_FORMAT_B8G8R8X8_UNORM"},
    {DXGI_FORMAT_R16G16B16A16_UNORM, "DXGI_FORMAT_R16G16B16A16_UNORM"},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, "DXGI_FORMAT_R16G16B16A16_FLOAT"},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, "DXGI_FORMAT_R32G32B32A32_FLOAT"},
    {DXGI_FORMAT_R8_UNORM, "DXGI_FORMAT_R8_UNORM"},
    {DXGI_FORMAT_R16_UNORM, "DXGI_FORMAT_R16_UNORM"},
    {DXGI_FORMAT_R16_FLOAT, "DXGI_FORMAT_R16_FLOAT"},
    {DXGI_FORMAT_R32_FLOAT, "DXGI_FORMAT_R32_FLOAT"},
    {DXGI_FORMAT_R8G8_UNORM, "DXGI_FORMAT_R8G8_UNORM"},
    {DXGI_FORMAT_R16G16_UNORM, "DXGI_FORMAT_R16G16_UNORM"},
    {DXGI_FORMAT_R16G16_FLOAT, "DXGI_FORMAT_R16G16_FLOAT"},
    {DXGI_FORMAT_R32G32_FLOAT, "DXGI_FORMAT_R32G32_FLOAT"},
};

// A format not in the list gives an empty text and not null, so the result can go straight to a
// %s.
const char* FormatNameOfD3D11(DXGI_FORMAT format) {
  for (const D3D11FormatName& n : kD3D11FormatNames) {
    if (n.format == format) return n.name;
  }
  return "";
}

// T: a 2-D texture; R: a 2-D texture that can be drawn into; L: the screen-like draw targets,
// taken when the check answers at all.
enum class Test { T, R, L };

constexpr UINT kTexture2D = D3D11_FORMAT_SUPPORT_TEXTURE2D;
// Both bits are needed: Test::R compares against the whole mask, so a format that can be drawn
// into but not used as a 2-D texture fails.
constexpr UINT kTargetBits = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;

// Support starts at 0, so a probe that fails without writing to it counts as no support.
bool PassesD3D11(const D3D11FormatProbe& probe, DXGI_FORMAT format, Test test) {
  UINT support = 0;
  const bool answered = probe(format, &support);
  switch (test) {
    case Test::T:
      return answered && (support & kTexture2D) != 0;
    case Test::R:
      return answered && (support & kTargetBits) == kTargetBits;
    case Test::L:
      // Looser than the other tests: a format the probe answers for with support 0 passes here but
      // fails T and R. Without an answer, one of the two bits is enough.
      return answered || (support & kTargetBits) != 0;
  }
  return false;
}

// A role with candidates and no fallback: the first candidate that passes, else 0 with the
// failure message.
struct ChannelRole {
  // Slot in the format table. Each role writes its own slot and reads no other, so the order of
  // the rows affects only the log.
  int index;
  Test test;
  // In order of preference. The list only refers to its elements: they live as long as the
  // namespace-scope table it is initialised in, so a ChannelRole built as a temporary and copied
  // would be left with a dangling list.
  std::initializer_list<DXGI_FORMAT> candidates;
  // Printf-style text whose one %s takes the format name; the missing text is logged as a plain
  // line and takes no argument.
  const char* found;
  const char* missing;
};

// In the messages of 24 to 34 the closing "\n" is written out as two characters.
const ChannelRole kChannelRoles[] = {
    {24, Test::T, {DXGI_FORMAT_R16G16B16A16_UNORM}, "ABGR 整数 16 ビット型カラーフォーマットは %s です",
     "使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {25, Test::T, {DXGI_FORMAT_R16G16B16A16_FLOAT}, "ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {26, Test::T, {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {27, Test::T, {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     "１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     "使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {28, Test::T, {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     "１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     "使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {29, Test::T,
     {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     "１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {30, Test::T,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {31, Test::T, {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     "２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     "使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {32, Test::T, {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     "２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     "使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {33, Test::T, {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     "２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {34, Test::T, {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {35, Test::L, {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     "描画用 16bit カラーフォーマットは %s です", "使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {36, Test::L, {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM}, "描画用 32bit カラーフォーマットは %s です",
     "使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {37, Test::L, {DXGI_FORMAT_R8G8B8A8_UNORM}, "描画用アルファ付き 32bit カラーフォーマットは %s です",
     "使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {38, Test::R, {DXGI_FORMAT_R16G16B16A16_UNORM}, "描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {39, Test::R, {DXGI_FORMAT_R16G16B16A16_FLOAT}, "描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {40, Test::R, {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {41, Test::R, {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     "描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {42, Test::R, {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     "描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {43, Test::R,
     {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     "描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {44, Test::R,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {45, Test::R, {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     "描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {46, Test::R, {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     "描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {47, Test::R, {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     "描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {48, Test::R, {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     "描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     "使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
};

}  // namespace

// Fills the table from the lowest slot up, and that order matters: slot 7 falls back on slot 6,
// slot 12 on slot 10, slots 13 to 18 on slot 9, and slot 49 copies 35 or 36. The slots nothing
// assigns, 19 to 23 among them, stay DXGI_FORMAT_UNKNOWN from the first loop. The device is
// reached only through the probe.
void Graphics_D3D11_BuildTextureFormatTable(const D3D11FormatProbe& probe, int screenBits,
                                            DXGI_FORMAT table[kD3D11TextureFormatCount]) {
  for (int i = 0; i < kD3D11TextureFormatCount; ++i) table[i] = DXGI_FORMAT_UNKNOWN;
  // Returns the first candidate that passes, so the order in the list is the preference. An empty
  // list goes straight to the fallback without probing.
  const auto first = [&](std::initializer_list<DXGI_FORMAT> candidates, Test test, DXGI_FORMAT fallback) {
    for (DXGI_FORMAT f : candidates) {
      if (PassesD3D11(probe, f, test)) return f;
    }
    return fallback;
  };
  // For the colour roles, which always end with a usable entry because the fallback is a real
  // format; the log names the format finally stored, whether candidate or fallback.
  const auto colour = [&](int index, std::initializer_list<DXGI_FORMAT> candidates, DXGI_FORMAT fallback,
                          const char* found) {
    table[index] = first(candidates, Test::T, fallback);
    LogFormatSjis(found, FormatNameOfD3D11(table[index]));
  };
  for (int i = 0; i <= 5; ++i) table[i] = DXGI_FORMAT_R8G8B8A8_UNORM;
  colour(6, {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM}, DXGI_FORMAT_R8G8B8A8_UNORM,
         "16bit カラーフォーマットは %s です");
  // The fallback is read at the time of the call, so slot 6 must already be set. If B8G8R8X8 is
  // refused and slot 6 took B5G6R5, the 32-bit role also gets the 16-bit B5G6R5.
  colour(7, {DXGI_FORMAT_B8G8R8X8_UNORM}, table[6], "32bit カラーフォーマットは %s です");
  colour(8, {DXGI_FORMAT_B4G4R4A4_UNORM}, DXGI_FORMAT_R8G8B8A8_UNORM, "アルファ付き 16bit カラーフォーマットは %s です");
  // No candidates: R8G8B8A8 is stored unprobed, and the call serves to log it like the others.
  colour(9, {}, DXGI_FORMAT_R8G8B8A8_UNORM, "アルファ付き 32bit カラーフォーマットは %s です");
  colour(10, {DXGI_FORMAT_B5G5R5A1_UNORM}, DXGI_FORMAT_R8G8B8A8_UNORM,
         "アルファテスト用 16bit カラーフォーマットは %s です");
  colour(11, {}, DXGI_FORMAT_R8G8B8A8_UNORM, "アルファテスト用 32bit カラーフォーマットは %s です");
  struct Compressed {
    int index;
    DXGI_FORMAT format;  // 0: the kind has no Direct3D 11 format
    // A slot number in the table, not a format; it has to lie among the slots already filled.
    int fallback;
    const char* line;
    // Fills the %s of the line when the format is usable. Null is allowed only where the format is
    // unknown, since that path never reads it.
    const char* found;
  };
  const Compressed compressed[] = {
      {12, DXGI_FORMAT_BC1_UNORM, 10, "ＤＸＴ１テクスチャフォーマットは%s", " DXGI_FORMAT_BC1_UNORM です"},
      {13, DXGI_FORMAT_UNKNOWN, 9, "ＤＸＴ２テクスチャフォーマットは使えません", nullptr},
      {14, DXGI_FORMAT_BC2_UNORM, 9, "ＤＸＴ３テクスチャフォーマットは%s", " DXGI_FORMAT_BC2_UNORM です"},
      {15, DXGI_FORMAT_UNKNOWN, 9, "ＤＸＴ４テクスチャフォーマットは使えません", nullptr},
      {16, DXGI_FORMAT_BC3_UNORM, 9, "ＤＸＴ５テクスチャフォーマットは%s", " DXGI_FORMAT_BC3_UNORM です"},
      {17, DXGI_FORMAT_BC7_UNORM, 9, "BC7_UNORM テクスチャフォーマットは%s", " DXGI_FORMAT_BC7_UNORM です"},
      {18, DXGI_FORMAT_BC7_UNORM_SRGB, 9, "BC7_UNORM_SRGB テクスチャフォーマットは%s",
       " DXGI_FORMAT_BC7_UNORM_SRGB です"},
  };
  for (const Compressed& c : compressed) {
    // These lines have no %s, so they are logged as they stand and the slot simply copies its
    // fallback.
    if (c.format == DXGI_FORMAT_UNKNOWN) {
      table[c.index] = table[c.fallback];
      LogAddLineSjis(c.line);
      continue;
    }
    const bool usable = PassesD3D11(probe, c.format, Test::T);
    // With BC1 refused, slot 12 takes the alpha-test format of slot 10; the other compressed kinds
    // take slot 9, R8G8B8A8.
    table[c.index] = usable ? c.format : table[c.fallback];
    LogFormatSjis(c.line, usable ? c.found : "使えません");
  }
  // Unlike the colour roles these have no substitute: when every candidate fails, the slot holds
  // DXGI_FORMAT_UNKNOWN and readers of the table have to expect it.
  for (const ChannelRole& role : kChannelRoles) {
    table[role.index] = first(role.candidates, role.test, DXGI_FORMAT_UNKNOWN);
    if (table[role.index] != DXGI_FORMAT_UNKNOWN) {
      LogFormatSjis(role.found, FormatNameOfD3D11(table[role.index]));
    } else {
      LogAddLineSjis(role.missing);
    }
  }
  // Any depth other than 32 takes the 16-bit target. If the chosen slot found no format, the
  // unknown value is copied along.
  table[49] = screenBits == 32 ? table[36] : table[35];
  // Fixed, without a probe or a log line.
  table[50] = DXGI_FORMAT_R8_UNORM;
}

// Logs a constant name; nothing is asked of the device or the table.
void Graphics_D3D11_LogScreenFormat() { LogFormatSjis("画面のフォーマットは %s です", "DXGI_FORMAT_R8G8B8A8_UNORM"); }

// The bit count only selects the text: 16 and 24 have their own, and any other value is reported
// as 32 bit.
void Graphics_D3D11_LogDepthFormat(int bits, const char* name) {
  switch (bits) {
    case 16:
      LogFormatSjis("16bit Zバッファフォーマットは %s です", name);
      break;
    case 24:
      LogFormatSjis("24bit Zバッファフォーマットは %s です", name);
      break;
    default:
      LogFormatSjis("32bit Zバッファフォーマットは %s です", name);
      break;
  }
}

// GraphicsState.colorBits must be settled before this call, as slot 49 depends on it. A repeated
// call rebuilds the whole table. Any non-negative HRESULT counts as an answer, whatever support
// bits come with it.
void Graphics_D3D11_ChooseTextureFormats() {
  Graphics_D3D11_BuildTextureFormatTable(
      [](DXGI_FORMAT format, UINT* support) { return D3D11Api_Device_CheckFormatSupport(format, support) >= 0; },
      GraphicsState.colorBits, D3D11TextureFormats);
}

// A kind outside the table gives DXGI_FORMAT_UNKNOWN, the same value as a slot for which no format
// was found, so callers cannot tell the two apart.
DXGI_FORMAT Graphics_D3D11_GraphFormatOfKind(int kind) {
  if (kind < 0 || kind >= kD3D11TextureFormatCount) return DXGI_FORMAT_UNKNOWN;
  return D3D11TextureFormats[kind];
}

// Image kinds 1 to 7 run parallel to table slots 12 to 18, and kinds 2 and 4 have no format here
// just as slots 13 and 15 have none of their own. The answer is the format of the data itself: it
// does not consult the table, so it says nothing about whether the device accepted that format.
DXGI_FORMAT Graphics_D3D11_BlockFormatOfImageKind(int kind) {
  switch (kind) {
    case 1:
      return DXGI_FORMAT_BC1_UNORM;
    case 3:
      return DXGI_FORMAT_BC2_UNORM;
    case 5:
      return DXGI_FORMAT_BC3_UNORM;
    case 6:
      return DXGI_FORMAT_BC7_UNORM;
    case 7:
      return DXGI_FORMAT_BC7_UNORM_SRGB;
    default:
      return DXGI_FORMAT_UNKNOWN;
  }
}

}  // namespace VaDed
