// Palette pictures drawn with transparency on both Direct3D back ends and on the software
// renderer. Software mode keys one index of its memory image, the first whose colour is the
// transparent colour, or index 0 when the palette lacks it. The devices convert the picture into
// their textures, which makes every pixel of the transparent colour transparent: a second index
// holding the key goes too, and without the key in the palette nothing does. On both the colours
// beside the key in each channel stay opaque. Each palette is loaded from 8- and 4-bit files, with
// the default transparent colour and with one set before the load. A second screen holds BMPs
// whose colour tables are shorter than their bit depth allows, as many painting programs write
// them: they load and key as a full table does.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "ImageFixtures.h"
#include "RendererComparison.h"
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Bytes;
namespace fx = imagefix;

constexpr int kColumns = 16, kRows = 3;  // a picture shows each of its 16 indices in a column
constexpr int kW = 5 * 20, kH = 4 * 5 * 2;
constexpr uint32_t kBackground = 0x14C828;

struct Key {
  const char* name;
  int red, green, blue;
  uint32_t Rgb() const { return static_cast<uint32_t>(red << 16 | green << 8 | blue); }
};
constexpr Key kKeys[] = {{"the default transparent colour", 255, 0, 255}, {"a set transparent colour", 0x12, 0x80, 0xEE}};

// Index 0 and the indices past the neighbours hold colours far from any key.
std::vector<uint32_t> Palette(uint32_t key, bool withKey) {
  std::vector<uint32_t> table(16);
  for (uint32_t i = 0; i < 16; ++i) table[i] = ((i * 37 + 40) & 0xFF) << 16 | ((i * 91 + 60) & 0xFF) << 8 | 0x40;
  uint32_t next = 1;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (key >> shift) & 0xFF;
    if (v < 255) table[next++] = key + (1u << shift);
    if (v > 0) table[next++] = key - (1u << shift);
  }
  if (withKey) table[9] = table[12] = key;
  return table;
}

// Row y of the picture holds index x at column x.
Bytes Picture(const std::vector<uint32_t>& table, int bits, bool png) {
  Bytes rows;
  for (int y = 0; y < kRows; ++y) {
    if (png) rows.push_back(0);
    const size_t start = rows.size();
    for (int x = 0; x < kColumns; ++x) {
      if (bits == 8) rows.push_back(static_cast<uint8_t>(x));
      else if (x % 2 == 0) rows.push_back(static_cast<uint8_t>(x << 4));
      else rows.back() |= static_cast<uint8_t>(x);
    }
    while (!png && (rows.size() - start) % 4 != 0) rows.push_back(0);
  }
  if (!png) {
    std::vector<uint32_t> full = table;
    full.resize(static_cast<size_t>(1) << bits, 0x808080);
    return fx::Bmp({bits, kColumns, kRows, 0, full, rows});
  }
  Bytes plte;
  for (uint32_t e : table) plte.insert(plte.end(), {static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e)});
  return fx::Png({kColumns, kRows, bits, 3, rows, plte, {}});
}

// A short table: the 16 colours above cut or followed by far colours, the key where it is present
// at the columns 9 and 12 of a table of 16 or more and at the last index of a shorter one.
struct Short {
  int bits, entries;
};
constexpr Short kShorts[] = {{8, 2}, {8, 16}, {8, 100}, {4, 2}, {4, 10}};

// The index column x of a short-table picture shows.
int ShortIndex(int entries, int x) { return entries >= 16 ? x * (entries / 16) : x % entries; }

std::vector<uint32_t> ShortPalette(uint32_t key, bool withKey, int entries) {
  std::vector<uint32_t> table = Palette(key, false);
  table.resize(static_cast<size_t>(entries));
  for (uint32_t i = 16; i < table.size(); ++i) table[i] = ((i * 53 + 20) & 0xFF) << 16 | ((i * 29 + 100) & 0xFF) << 8 | 0xA0;
  if (withKey && entries >= 16) table[ShortIndex(entries, 9)] = table[ShortIndex(entries, 12)] = key;
  if (withKey && entries < 16) table.back() = key;
  return table;
}

int ShortKeyedIndex(bool withKey, int entries) {
  if (!withKey) return 0;
  return entries >= 16 ? ShortIndex(entries, 9) : entries - 1;
}

// The file ends with its last row, as a written picture does.
Bytes ShortBmp(const std::vector<uint32_t>& table, int bits) {
  const int entries = static_cast<int>(table.size());
  Bytes rows;
  for (int y = 0; y < kRows; ++y) {
    const size_t start = rows.size();
    for (int x = 0; x < kColumns; ++x) {
      const int index = ShortIndex(entries, x);
      if (bits == 8) rows.push_back(static_cast<uint8_t>(index));
      else if (x % 2 == 0) rows.push_back(static_cast<uint8_t>(index << 4));
      else rows.back() |= static_cast<uint8_t>(index);
    }
    while ((rows.size() - start) % 4 != 0) rows.push_back(0);
  }
  return fx::Bmp({bits, kColumns, kRows, 0, table, rows});
}

struct File {
  int bits;
  bool png;
};
constexpr File kFiles[] = {{4, false}, {8, false}, {8, true}, {4, true}};

// For every key, with and without the key in the palette, `files` files side by side (made by
// `make` from the key, whether the palette holds it and the file's number) drawn with
// transparency over a plain background.
template <class Make>
std::vector<uint32_t> DrawKeyed(int files, Make make) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackground >> 16, (kBackground >> 8) & 0xFF, kBackground & 0xFF));
  int row = 0;
  std::vector<int> graphs;
  for (const Key& key : kKeys) {
    Gfx_SetTransparentColor(key.red, key.green, key.blue);
    for (bool withKey : {true, false}) {
      for (int f = 0; f < files; ++f) {
        const Bytes file = make(key, withKey, f);
        const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 1, 0);
        Gfx_DrawGraphAt(f * 20, row * 5, graph, 1);
        graphs.push_back(graph);
      }
      ++row;
    }
  }
  Gfx_SetTransparentColor(255, 0, 255);
  std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  for (int graph : graphs) Gfx_DeleteGraph(graph);
  return screen;
}

// Every key, palette and file.
std::vector<uint32_t> DrawAll() {
  return DrawKeyed(4, [](const Key& key, bool withKey, int f) {
    return Picture(Palette(key.Rgb(), withKey), kFiles[f].bits, kFiles[f].png);
  });
}

std::vector<uint32_t> DrawShortTables() {
  return DrawKeyed(5, [](const Key& key, bool withKey, int f) {
    return ShortBmp(ShortPalette(key.Rgb(), withKey, kShorts[f].entries), kShorts[f].bits);
  });
}

// Whether a renderer keys the index of a palette: software mode the one index it picked, the
// devices every index of the key colour.
bool Keyed(bool device, int index, int softwareIndex, const std::vector<uint32_t>& table, uint32_t key) {
  return device ? table[static_cast<size_t>(index)] == key : index == softwareIndex;
}

// The index column x of a picture shows on the screen at (left + x, top): its colour, or the
// background where the renderer keys it.
void ExpectKeyed(const std::vector<uint32_t>& screen, bool device) {
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
  int row = 0;
  for (const Key& key : kKeys) {
    for (bool withKey : {true, false}) {
      const std::vector<uint32_t> table = Palette(key.Rgb(), withKey);
      const int keyed = withKey ? 9 : 0;
      for (int f = 0; f < 4; ++f)
        for (int x = 0; x < kColumns; ++x)
          EXPECT_EQ(screen[static_cast<size_t>(row * 5) * kW + f * 20 + x] & 0xFFFFFF,
                    Keyed(device, x, keyed, table, key.Rgb()) ? kBackground : table[x])
              << key.name << (withKey ? ", key at 9 and 12" : ", no key") << ", " << kFiles[f].bits << "-bit "
              << (kFiles[f].png ? "PNG" : "BMP") << ", index " << x;
      ++row;
    }
  }
}

void ExpectShortTablesKeyed(const std::vector<uint32_t>& screen, bool device) {
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
  int row = 0;
  for (const Key& key : kKeys) {
    for (bool withKey : {true, false}) {
      for (int f = 0; f < 5; ++f) {
        const int entries = kShorts[f].entries;
        const std::vector<uint32_t> table = ShortPalette(key.Rgb(), withKey, entries);
        const int keyed = ShortKeyedIndex(withKey, entries);
        for (int x = 0; x < kColumns; ++x) {
          const int index = ShortIndex(entries, x);
          EXPECT_EQ(screen[static_cast<size_t>(row * 5) * kW + f * 20 + x] & 0xFFFFFF,
                    Keyed(device, index, keyed, table, key.Rgb()) ? kBackground : table[static_cast<size_t>(index)])
              << key.name << (withKey ? ", key present" : ", no key") << ", " << kShorts[f].bits << "-bit BMP of "
              << entries << " colours, index " << index;
        }
      }
      ++row;
    }
  }
}

class PaletteKeyRenderers : public RendererComparison {
 protected:
  void CompareOn(int backend) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdPaletteKey", kW, kH, [] { return RendererScreens{DrawAll(), DrawShortTables()}; }, &software, &device));
    {
      SCOPED_TRACE("software");
      ExpectKeyed(software[0], false);
      ExpectShortTablesKeyed(software[1], false);
    }
    SCOPED_TRACE("device");
    ExpectKeyed(device[0], true);
    ExpectShortTablesKeyed(device[1], true);
  }
};

TEST_F(PaletteKeyRenderers, Direct3D11KeysEveryEntryOfTheKeyColour) { CompareOn(kBackendD3D11); }

TEST_F(PaletteKeyRenderers, Direct3D9KeysEveryEntryOfTheKeyColour) { CompareOn(kBackendD3D9); }

}  // namespace
