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

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  std::function<bool(DataReadBuffer&)> load;  // true when the file was taken
  // Bytes the reading may hold for each byte of the file.
  int64_t bytesPerFileByte = 4;
};

class HostileFileTest : public DataReportTest {};

TEST_F(HostileFileTest, ClaimsBeyondTheFileAreRefusedWithinMemoryInProportionToIt) {
  fixture::FileForm padded;
  padded.plain = true;
  padded.trailing.assign(FillerBytes, Filler);
  const HostileCase cases[] = {
      {"database entries claimed by count",
       [&] {
         // One type of one number field whose entries would take four times the bytes left.
         fixture::Bytes b;
         b.Byte(0xC2).Int(1).Int(1).Int(1000).Int(static_cast<int32_t>(FillerBytes));
         return fixture::WrapBody(b.out, padded, fixture::TenByteHeader);
       },
       [](DataReadBuffer& buffer) { return Database().ParseValues(buffer, "hostile.dat") == 1; }},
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
       },
       // The list is made as long as the count before the records are read; the count is one the
       // bytes could fill, 29 bytes a record, so the events made are in proportion to the file.
       [] {
         const int64_t before = counting::BytesHeld();
         const std::vector<CommonEvent> one(1);
         const int64_t eventBytes = counting::BytesHeld() - before;
         return eventBytes / 29 + 1 + 4;
       }()},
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
    EXPECT_LE(used, c.bytesPerFileByte * fileBytes + (256 << 10)) << c.name << ": " << used << " bytes for a file of " << fileBytes;
  }
}

}  // namespace
