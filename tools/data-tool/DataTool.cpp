// data-tool FILE [--all]: prints the header and the records of one of the game's data files.
// The kind is taken from the name: "Game.dat", "CommonEvent.dat", "TileSetData.dat", a map file
// ("*.mps"), a ".common" file, a database ".dat" (its ".project" beside it names the types) or a
// ".project" file alone. Long lists are cut after a few rows unless --all is given.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/data/BasicGameData.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataFileHeader.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/MapData.h"
#include "game/data/TileSet.h"
#include "game/shell/TextConvert.h"

namespace {

// Set by main from the command line before any report starts; Limit and PrintCommonEvents read it
// to decide what to leave out.
bool ShowAll = false;
constexpr size_t ShortList = 8;

// Gives the number of rows to print for a list of count rows: 5 gives 5, 20 gives 8, and 20 with
// --all gives 20.
size_t Limit(size_t count) { return ShowAll ? count : std::min(count, ShortList); }

// Closes a cut list with the number of rows left out: 8 shown of 20 prints 12 more. A list shown
// in full adds no line, so callers need no test of their own.
void More(size_t shown, size_t count, const char* indent) {
  if (shown < count) std::printf("%s... %zu more (--all shows them)\n", indent, count - shown);
}

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for the bytes of non-ASCII names.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test has to come first: with a text shorter than end, the subtraction would wrap
  // round and compare would throw out_of_range. For "game.dat" and ".dat" the comparison starts at
  // offset 4.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string BaseName(const std::string& path) {
  // Whichever kind of slash comes last ends the directory part, so a path that mixes both is still
  // cut at the right place.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Writes line breaks as \n and \r so that a text stays on one output line. Quotes and backslashes
// within the text pass through unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

// The header line every checked kind shares; the check is only known once the body is parsed.
void PrintHeader(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout) {
  const ScrambleSeeds seeds = HeaderSeeds(buffer, layout);
  std::printf("size: %d bytes, header %d bytes\n", buffer.Size(), layout.length);
  std::printf("seeds: 0x%02X 0x%02X 0x%02X (at %d, %d, %d)\n", seeds[0], seeds[1], seeds[2], layout.seedOffsets[0],
              layout.seedOffsets[1], layout.seedOffsets[2]);
  std::printf("body: %s\n", HasPlainFileMarker(buffer, layout) ? "plain (marker present)" : "scrambled");
  std::printf("texts: %s\n", HeaderMarksUtf8(buffer, layout) ? "UTF-8" : "game code page");
}

// Sorts out the cases without a comparison first, in this order: the kind has no check byte
// (negative offset), all three seeds are 0, or the body did not parse. The last matters because a
// parser that gave up leaves the cursor short of the end of the data, and a sum up to there would
// mean nothing.
void PrintCheck(const DataReadBuffer& buffer, const DataFileHeaderLayout& layout, bool parsed) {
  if (layout.checkByteOffset < 0) {
    std::printf("check byte: none for this kind\n");
    return;
  }
  uint8_t stored = 0;
  buffer.ByteAt(layout.checkByteOffset, stored);
  const ScrambleSeeds seeds = HeaderSeeds(buffer, layout);
  if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0) {
    std::printf("check byte: 0x%02X, not checked (all seeds 0)\n", stored);
    return;
  }
  if (!parsed) {
    std::printf("check byte: 0x%02X, BAD (the body could not be parsed)\n", stored);
    return;
  }
  // The sum runs from the end of the header up to the read cursor, not to the end of the file.
  // With a header of 10 bytes and the cursor at 50 it covers bytes 10 to 49, hence the "- 1" in
  // the printed range.
  const uint8_t sum = DataChecksum(buffer.Bytes(), layout.length, buffer.Cursor());
  std::printf("check byte: 0x%02X, sum of bytes %d..%d is 0x%02X: %s\n", stored, layout.length, buffer.Cursor() - 1, sum,
              sum == stored ? "OK" : "BAD");
  if (buffer.Cursor() < buffer.Size()) std::printf("after the last parsed byte: %d bytes\n", buffer.Size() - buffer.Cursor());
}

void PrintCommands(const std::vector<EventCommand>& commands, const char* indent) {
  const size_t shown = Limit(commands.size());
  for (size_t i = 0; i < shown; ++i) {
    const EventCommand& c = commands[i];
    // The %*s pads an empty string to twice the command's indent, so a command at indent 3 is
    // moved six spaces to the right and nested blocks stand out.
    std::printf("%s%3zu: %*scode %d", indent, i, 2 * c.indent, "", c.Code());
    for (size_t a = 1; a < c.intArguments.size(); ++a) std::printf(" %d", c.intArguments[a]);
    for (const std::string& t : c.textArguments) std::printf(" %s", Quote(t).c_str());
    // Only the first route is mentioned, and by its length; its steps are not listed.
    if (!c.moveRoutes.empty()) std::printf(" [route of %zu steps]", c.moveRoutes[0].commands.size());
    std::printf("\n");
  }
  More(shown, commands.size(), indent);
}

int ShowGameDat(DataReadBuffer& buffer) {
  PrintHeader(buffer, DataFileHeaders::GameDat);
  PrintCheck(buffer, DataFileHeaders::GameDat, true);
  BasicGameData data;
  // Unlike the map and common event reports, which list whatever was read, a failed parse here
  // ends the report before any records are printed.
  if (!ParseBasicData(data, buffer, false)) {
    std::printf("records: damaged (closing byte or a count does not fit)\n");
    return 1;
  }
  std::printf("option bytes (%zu):", data.optionBytes.size());
  // An int8_t passed to printf is promoted to int, so the bytes appear as signed numbers: 0xFF
  // prints as -1.
  for (int8_t b : data.optionBytes) std::printf(" %d", b);
  std::printf("\nnumbers (%zu):", data.numbers.size());
  for (int16_t n : data.numbers) std::printf(" %d", n);
  std::printf("\ntexts (%zu):\n", data.texts.size());
  for (size_t i = 0; i < data.texts.size(); ++i) std::printf("  %2zu: %s\n", i, Quote(data.texts[i]).c_str());
  std::printf("title %s, %d x %d, data version %d\n", Quote(data.Title()).c_str(), data.Width(), data.Height(),
              data.basicDataVersion());
  return 0;
}

void PrintCommonEvents(const std::vector<CommonEvent>& events) {
  std::printf("common events: %zu\n", events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const CommonEvent& e = events[i];
    // Past the first eight, events with no name and at most one command are left out unless --all
    // is given. The index still counts them, so gaps in the printed numbers mark skipped events,
    // and each number shown is the event's real position.
    if (!ShowAll && i >= ShortList && e.name.empty() && e.commands.size() <= 1) continue;
    std::printf("  %zu %s: trigger 0x%02X (kind %d), variable %d, value %d, %zu commands\n", i, Quote(e.name).c_str(),
                e.trigger, e.StartKind(), e.triggerVariable, e.triggerValue, e.commands.size());
    PrintCommands(e.commands, "      ");
  }
}

int ShowCommonEvents(DataReadBuffer& buffer, const std::string& path) {
  PrintHeader(buffer, DataFileHeaders::CommonEvents);
  std::vector<CommonEvent> events;
  // Only a result of 1 counts as parsed. This call has to come before PrintCheck, which sums up to
  // the cursor the parser leaves. The events are listed either way, and the exit code tells a
  // failed parse from a good one.
  const bool parsed = ParseCommonEventFile(events, buffer, path, ChecksumFailure::Ignore) == 1;
  PrintCheck(buffer, DataFileHeaders::CommonEvents, parsed);
  PrintCommonEvents(events);
  return parsed ? 0 : 1;
}

int ShowCommonFile(DataReadBuffer& buffer) {
  const auto magic = static_cast<uint32_t>(buffer.ReadDataInt());
  std::printf("size: %d bytes, magic 0x%08X (%s)\n", buffer.Size(), magic,
              magic == 0x030C386D ? "UTF-8 texts" : magic == 0x030C386C ? "game code page texts" : "not a .common file");
  if (magic != 0x030C386D && magic != 0x030C386C) return 1;
  // The encoding has to be set before the first event is read, since this kind has no shared
  // header to tell it; the magic number alone decides.
  buffer.SetUtf8(magic == 0x030C386D ? 1 : 0);
  const int32_t count = buffer.ReadDataInt();
  // The count comes straight from the file, so it is tested before it sizes the vector: a damaged
  // value could otherwise ask for a huge allocation.
  if (buffer.Overrun() || !buffer.CountFits(count, 29)) {
    std::printf("records: damaged count %d\n", count);
    return 1;
  }
  std::vector<CommonEvent> events(static_cast<size_t>(count));
  for (CommonEvent& e : events) {
    if (!e.CommonEvent_Read(buffer)) {
      std::printf("records: damaged\n");
      return 1;
    }
  }
  PrintCommonEvents(events);
  return 0;
}

int ShowTileSets(DataReadBuffer& buffer, const std::string& path) {
  PrintHeader(buffer, DataFileHeaders::TileSets);
  TileSetList list;
  const bool parsed = ParseTileSetFile(list, buffer, path, ChecksumFailure::Ignore) == 1;
  PrintCheck(buffer, DataFileHeaders::TileSets, parsed);
  std::printf("version: %d\ntile sets: %zu\n", TileSetFileVersion, list.sets.size());
  for (size_t i = 0; i < list.sets.size(); ++i) {
    const TileSet& set = list.sets[i];
    std::printf("  %zu %s: %zu tags, %zu passability words\n", i, Quote(set.name).c_str(), set.tags.size(),
                set.passability.size());
    // Empty image slots are skipped, but k keeps counting them, so the number printed is the
    // slot's own index in the tile set.
    for (size_t k = 0; k < set.imageNames.size(); ++k)
      if (!set.imageNames[k].empty()) std::printf("      image %zu: %s\n", k, Quote(set.imageNames[k]).c_str());
  }
  return parsed ? 0 : 1;
}

int ShowMap(DataReadBuffer& buffer, const std::string& path) {
  PrintHeader(buffer, DataFileHeaders::MapFile);
  MapData map;
  // The parser gets the bare file name as well as the full path. Events and pages are all listed
  // below, with or without --all; only the command lists are cut.
  const bool parsed = ParseMapFile(map, buffer, BaseName(path), path, ChecksumFailure::Ignore);
  PrintCheck(buffer, DataFileHeaders::MapFile, parsed);
  const MapInfo& h = map.header;
  std::printf("map %s: tile set %d, %d x %d, %d events\n", Quote(h.name).c_str(), h.tileSet, h.width, h.height, h.eventCount);
  for (const MapEventData& e : map.events) {
    std::printf("  event %d %s at %d, %d: %zu pages\n", e.id, Quote(e.name).c_str(), e.x, e.y, e.pages.size());
    for (size_t p = 0; p < e.pages.size(); ++p) {
      const MapEventPage& page = e.pages[p];
      // Pages are numbered from 1 in the output, although p counts from 0.
      std::printf("    page %zu: graphic %s, start kind %d, conditions 0x%02X 0x%02X 0x%02X 0x%02X, %zu commands\n", p + 1,
                  Quote(page.graphicName).c_str(), page.startKind, page.conditionFlags[0], page.conditionFlags[1],
                  page.conditionFlags[2], page.conditionFlags[3], page.commands.size());
      PrintCommands(page.commands, "        ");
    }
  }
  return parsed ? 0 : 1;
}

void PrintSchemas(const Database& db) {
  std::printf("type definitions: %zu\n", db.schemas.size());
  for (size_t t = 0; t < Limit(db.schemas.size()); ++t) {
    const DatabaseTypeSchema& s = db.schemas[t];
    std::printf("  type %zu %s: %zu fields, %zu data names\n", t, Quote(s.name).c_str(), s.fieldNames.size(), s.dataNames.size());
  }
  More(Limit(db.schemas.size()), db.schemas.size(), "  ");
}

int ShowDatabase(DataReadBuffer& buffer, const std::string& path) {
  PrintHeader(buffer, DataFileHeaders::DatabaseValues);
  Database db;
  // Three outcomes are told apart: 0 means the version was not recognised and ends the report, 1
  // is a full parse, and with any other value the tables are still printed but the exit code is 1.
  const int values = db.ParseValues(buffer, path, ChecksumFailure::Ignore);
  PrintCheck(buffer, DataFileHeaders::DatabaseValues, values == 1);
  if (values == 0) {
    std::printf("version: not a database version (0xC0 to 0xC2)\n");
    return 1;
  }
  std::printf("version: 0x%02X\n", DatabaseVersion);
  // The definitions beside it name the types, fields and entries.
  const std::string projectPath = path.substr(0, path.size() - 4) + ".project";
  DataReadBuffer project;
  if (project.ReadWholeFile(projectPath)) {
    // The definitions have no header that marks their encoding, so they take over that of the
    // values file. This must be set before ParseProject reads the first name.
    project.SetUtf8(buffer.Utf8());
    if (!db.ParseProject(project)) std::printf("%s: damaged\n", projectPath.c_str());
  } else {
    std::printf("%s: not found, types shown without names\n", projectPath.c_str());
  }
  std::printf("types: %zu\n", db.types.size());
  for (size_t t = 0; t < db.types.size(); ++t) {
    const DatabaseTypeTable& table = db.types[t];
    const auto type = static_cast<int32_t>(t);
    // The definitions may be missing or hold fewer types than the values, so each name is looked
    // up only after its index is checked. The temporary string from Quote lives until the printf
    // call is finished, which keeps the c_str pointer valid.
    std::printf("  type %zu %s: %zu fields, %zu entries, naming mode %d\n", t,
                t < db.schemas.size() ? Quote(db.schemas[t].name).c_str() : "", table.valueCodes.size(), table.entries.size(),
                table.namingMode);
    for (size_t f = 0; f < table.valueCodes.size(); ++f)
      std::printf("      field %zu %s: code %d\n", f,
                  t < db.schemas.size() && f < db.schemas[t].fieldNames.size() ? Quote(db.schemas[t].fieldNames[f]).c_str() : "",
                  table.valueCodes[f]);
    // Only the entries are cut to the short list; types and their fields are printed in full.
    const size_t shown = Limit(table.entries.size());
    for (size_t d = 0; d < shown; ++d) {
      const DatabaseEntry& entry = table.entries[d];
      std::printf("      data %zu %s:", d, Quote(db.GetDataName(type, static_cast<int32_t>(d))).c_str());
      for (int32_t n : entry.numbers) std::printf(" %d", n);
      for (const std::string& text : entry.texts) std::printf(" %s", Quote(text).c_str());
      std::printf("\n");
    }
    More(shown, table.entries.size(), "      ");
  }
  return values == 1 ? 0 : 1;
}

int ShowProject(DataReadBuffer& buffer) {
  std::printf("size: %d bytes, no header, never scrambled; texts read as UTF-8\n", buffer.Size());
  buffer.SetUtf8(1);
  Database db;
  const bool parsed = db.ParseProject(buffer);
  PrintSchemas(db);
  if (!parsed) std::printf("records: damaged\n");
  return parsed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::string path;
  // The option may stand before or after the file name. If several names are given, the last one
  // is used.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--all") ShowAll = true;
    else path = word;
  }
  if (path.empty()) {
    std::printf("usage: data-tool FILE [--all]\n"
                "  FILE: Game.dat, CommonEvent.dat, TileSetData.dat, a map (*.mps), a .common file,\n"
                "        a database .dat (its .project beside it) or a .project file\n");
    return 2;
  }
  // Reports the loaders would show go to the console instead.
  SetDataMessageBox([](const std::wstring& text, const std::wstring&, unsigned) {
    std::printf("message: %s\n", WideToUtf8(text.c_str()));
    // Answers as if OK had been pressed, so the calling loader goes on without waiting for anyone.
    return IDOK;
  });
  SetDataErrorWindow([](const std::string& l1, const std::string& l2, const std::string& l3) {
    std::printf("error: %s %s %s\n", l1.c_str(), l2.c_str(), l3.c_str());
  });

  DataReadBuffer buffer;
  if (!buffer.ReadWholeFile(path)) {
    std::printf("%s: cannot be opened\n", path.c_str());
    return 1;
  }
  const std::string name = Lower(BaseName(path));
  std::printf("%s\n", path.c_str());
  // The three fixed names must be tested before the ".dat" ending, which they share; otherwise
  // Game.dat would be read as a database. The name is in lower case by now, so "GAME.DAT" matches
  // too.
  if (name == "game.dat") return ShowGameDat(buffer);
  if (name == "commonevent.dat") return ShowCommonEvents(buffer, path);
  if (name == "tilesetdata.dat") return ShowTileSets(buffer, path);
  if (EndsWith(name, ".common")) return ShowCommonFile(buffer);
  if (EndsWith(name, ".project")) return ShowProject(buffer);
  if (EndsWith(name, ".dat")) return ShowDatabase(buffer, path);
  // Any name not matched above is read as a map, whatever its ending.
  return ShowMap(buffer, path);
}
