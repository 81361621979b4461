// Data files crafted to claim far more than they hold: each is refused, and its reading holds
// memory in proportion to the file's size, never to what its counts claim.
#include <functional>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "DataFixtures.h"
#include "DataTestSupport.h"
#include "game/data/CommonEvent.h"
#include "game/data/Database.h"
#include "game/data/MapData.h"
#include "game/data/TileSet.h"

namespace VD_UNITY_ID {

// Bytes that cannot start a record: as a text length they read as -1.
constexpr uint8_t Filler = 0xFF;
constexpr size_t FillerBytes = 300000;

// A database ".dat" whose types have no fields, each claiming as entries every byte left after
// it: the same bytes would back every type's list again.
std::vector<uint8_t> FieldlessDatabase(int32_t typeCount) {
  constexpr int64_t HeaderBytes = 10, TypeBytes = 8;
  const int64_t total = HeaderBytes + 1 + 4 + typeCount * TypeBytes + 1;
  fixture::Bytes b;
  b.Byte(0xC2).Int(typeCount);
  for (int32_t t = 0; t < typeCount; ++t) {
    const int64_t cursor = HeaderBytes + 1 + 4 + (t + 1) * TypeBytes;
    b.Int(0).Int(static_cast<int32_t>(total - cursor));
  }
  b.Byte(0xC2);
  fixture::FileForm form;
  form.plain = true;
  return fixture::WrapBody(b.out, form, fixture::TenByteHeader);
}

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  std::function<bool(DataReadBuffer&)> load;  // true when the file was taken
  // Bytes the reading may hold for each byte of the file. Entries of a table without fields take
  // no bytes in the file; a file may name up to its size and 65,536 of them in all.
  int64_t bytesPerFileByte = 4;
  int64_t extraFileBytes = 0;
};

class HostileFileTest : public DataReportTest {};

TEST_F(HostileFileTest, ClaimsBeyondTheFileAreRefusedWithinMemoryInProportionToIt) {
  fixture::FileForm padded;
  padded.plain = true;
  padded.trailing.assign(FillerBytes, Filler);
  const HostileCase cases[] = {
      {"database types without fields",
       [] { return FieldlessDatabase(1500); },
       [](DataReadBuffer& buffer) { return Database().ParseValues(buffer, "hostile.dat") == 1; }, 128, 65536},
      {"common events claimed by count",
       [&] {
         fixture::CommonEventFile f;
         f.countOverride = static_cast<int32_t>(FillerBytes / 29);
         f.form = padded;
         return fixture::BuildCommonEventFile(f);
       },
       [](DataReadBuffer& buffer) {
         std::vector<CommonEvent> list;
         return ParseCommonEventFile(list, buffer, "hostile.dat") == 1;
       }},
      {"tile sets claimed by count",
       [&] {
         fixture::TileSetFile f;
         f.countOverride = static_cast<int32_t>(FillerBytes / 46);
         f.form = padded;
         return fixture::BuildTileSetFile(f);
       },
       [](DataReadBuffer& buffer) {
         TileSetList list;
         return ParseTileSetFile(list, buffer, "hostile.dat") == 1;
       }},
      {"map events claimed by count",
       [&] {
         fixture::Map m;
         m.withLayers = false;
         m.eventCountOverride = static_cast<int32_t>(FillerBytes / 30);
         m.form = padded;
         return fixture::BuildMapFile(m);
       },
       [](DataReadBuffer& buffer) {
         MapData map;
         return ParseMapFile(map, buffer, "hostile.mps", "hostile.mps");
       }},
  };
  for (const HostileCase& c : cases) {
    DataReadBuffer buffer;
    buffer.Assign(c.build());
    const int64_t fileBytes = buffer.Size();
    const int64_t before = counting::BytesHeld();
    counting::ResetPeak();
    EXPECT_FALSE(c.load(buffer)) << c.name;
    const int64_t used = counting::PeakBytes() - before;
    EXPECT_LE(used, c.bytesPerFileByte * (fileBytes + c.extraFileBytes) + (256 << 10)) << c.name << ": " << used << " bytes for a file of " << fileBytes;
  }
}

}  // namespace
