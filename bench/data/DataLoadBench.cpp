// Load time of a large generated game: 500 maps with events, a thousand common events, databases
// with thousands of entries, the way the start-up, the title reset and map changes read them.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Bench.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/MapData.h"
#include "game/data/TileSet.h"
#include "game/shell/ShellGlobals.h"
#include "tests/data/DataFixtures.h"

namespace {

// Both the generator and the map case loop over this count, so file names Map0 to Map499 match on
// both sides. The case titles spell the counts out as plain text and have to be changed by hand
// with it.
constexpr int MapCount = 500;
constexpr int CommonEventCount = 1000;

// The byte counts become the cases' units per round, so the rate column reads as megabytes of file
// data loaded a second.
struct GeneratedGame {
  std::string folder;
  uint64_t databaseBytes = 0, commonEventBytes = 0, mapBytes = 0, tileSetBytes = 0;
};

// The stream is a temporary that closes at the end of its statement, so the data is flushed before
// a loader opens the file.
uint64_t WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes.size();
}

// Every third command is a message with its own text, the others carry only numbers, and one
// command with a move route ends the script. Script(15) gives 5 messages, 10 number commands and
// the route: 16 before CommandList takes them.
std::vector<fixture::Command> Script(int length) {
  std::vector<fixture::Command> commands;
  for (int i = 0; i < length; ++i) {
    if (i % 3 == 0) commands.push_back({{101}, 0, {"A line of the message number " + std::to_string(i)}});
    else commands.push_back({{121, 2000000 + i, 0, i, 0}, static_cast<uint8_t>(i % 4)});
  }
  fixture::Command moving({201, -1, 0});
  moving.route = fixture::Route{};
  moving.route->commands = {{1, {}, ""}, {2, {}, ""}, {20, {5}, ""}};
  commands.push_back(moving);
  return fixture::CommandList(commands);
}

// Each type has eight fields, Name, six numbers and Note; an entry passes its six numbers and two
// texts as separate lists, each in field order.
fixture::DatabaseFiles Databases(int types, int entries) {
  fixture::DatabaseFiles db;
  for (int t = 0; t < types; ++t) {
    fixture::DatabaseType type;
    type.name = "Type " + std::to_string(t);
    type.TextField("Name");
    for (int f = 0; f < 6; ++f) type.NumberField("Value " + std::to_string(f), f);
    type.TextField("Note");
    for (int e = 0; e < entries; ++e)
      type.Entry("Entry " + std::to_string(e), {e, e + 1, e + 2, e + 3, e + 4, e + 5},
                 {"Name of entry " + std::to_string(e), "A longer note that an entry carries along"});
    db.types.push_back(type);
  }
  return db;
}

const GeneratedGame& Game() {
  static GeneratedGame game = [] {
    GeneratedGame g;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "vd-data-bench";
    // Clears an earlier run's files, so a lowered count leaves no old maps behind.
    std::filesystem::remove_all(root);
    const std::filesystem::path basic = root / "BasicData";
    const struct {
      const char* base;
      int types, entries;
    } databases[] = {{"SysDataBase", 30, 500}, {"DataBase", 20, 3000}, {"CDataBase", 10, 2000}};
    for (const auto& d : databases) {
      const fixture::DatabaseFiles files = Databases(d.types, d.entries);
      g.databaseBytes += WriteFile(basic / (std::string(d.base) + ".dat"), fixture::BuildDatabaseDat(files));
      g.databaseBytes += WriteFile(basic / (std::string(d.base) + ".project"), fixture::BuildDatabaseProject(files));
    }

    fixture::CommonEventFile common;
    for (int i = 0; i < CommonEventCount; ++i) {
      fixture::CommonEventRecord e;
      e.name = "Common " + std::to_string(i);
      e.commands = Script(40);
      common.events.push_back(e);
    }
    g.commonEventBytes = WriteFile(basic / "CommonEvent.dat", fixture::BuildCommonEventFile(common));

    fixture::TileSetFile tiles;
    for (int i = 0; i < 50; ++i) {
      fixture::TileSetRecord set;
      set.name = "Tiles " + std::to_string(i);
      set.images = {"MapChip/Base.png"};
      set.tags.assign(2000, 1);
      set.passability.assign(2000, 0x0F);
      tiles.sets.push_back(set);
    }
    g.tileSetBytes = WriteFile(basic / "TileSetData.dat", fixture::BuildTileSetFile(tiles));

    for (int m = 0; m < MapCount; ++m) {
      fixture::Map map;
      map.name = "Map " + std::to_string(m);
      map.width = 60;
      map.height = 45;
      for (int e = 0; e < 30; ++e) {
        fixture::Event event;
        // Ids run against the file order, 29 down to 0, so no event's id equals its position in
        // the file.
        event.id = 29 - e;
        event.name = "Event " + std::to_string(e);
        fixture::Page page;
        page.commands = Script(15);
        event.pages = {page, page};
        map.events.push_back(event);
      }
      g.mapBytes += WriteFile(root / "MapData" / ("Map" + std::to_string(m) + ".mps"), fixture::BuildMapFile(map));
    }
    // A u8string does not convert to std::string in C++20, hence the copy by iterators. The
    // closing slash lets a relative name be appended directly.
    const std::u8string text = root.generic_u8string();
    g.folder = std::string(text.begin(), text.end()) + "/";
    // The handler only prints a line and returns, so the printed timings do not show that a load
    // had a problem.
    SetDataMessageBox([](const std::wstring&, const std::wstring&, unsigned) {
      std::fprintf(stderr, "a loader reported a problem with the generated game\n");
      return 1;
    });
    return g;
  }();
  // Set on every call, not only the first, so calling Game() points the globals back here after
  // other code has changed them.
  DataFolderName = game.folder;
  DataFolderPath = game.folder;
  return game;
}

// Initialising this generates the whole game during static initialisation, outside the timed
// rounds, whichever cases the filter picks.
const uint64_t DatabaseBytes = Game().databaseBytes;

}  // namespace

BENCHMARK_CASE("databases: 60 types, 110,000 entries", 5, DatabaseBytes) {
  LoadDatabases(false);
  SetupDatabaseAliases();
  bench::Keep(VariantDB.types.size());
}

BENCHMARK_CASE("common events: 1,000 events", 10, Game().commonEventBytes) {
  bench::Keep(LoadCommonEventFile("BasicData/CommonEvent.dat"));
}

// The list is new each round, so building and destroying it is timed too.
BENCHMARK_CASE("tile sets: 50 sets", 20, Game().tileSetBytes) {
  TileSetList list;
  bench::Keep(LoadTileSetFile(list));
}

// One round loads all 500 maps into the same MapData, matching mapBytes, their total size; divide
// the time per round by 500 for one map.
BENCHMARK_CASE("maps: 500 maps of 60 x 45 with 30 events", 3, Game().mapBytes) {
  MapData map;
  for (int m = 0; m < MapCount; ++m) bench::Keep(LoadMapFile(map, "MapData/Map" + std::to_string(m) + ".mps"));
}
