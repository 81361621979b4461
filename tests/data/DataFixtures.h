// Fixture writers for every data file format: they build the bytes of "CommonEvent.dat",
// ".common" files, "TileSetData.dat", map files and the database ".dat" and ".project" files from
// plain descriptions, on their own, without the readers under test. Header-only, so the
// benchmarks can build large games with them too.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/data/DataScramble.h"

namespace fixture {

// Gathers the bytes of a file in the order of the calls. The writers return the object itself, so
// a chain reads like the layout of the record.
class Bytes {
 public:
  std::vector<uint8_t> out;

  Bytes& Byte(uint8_t value) {
    out.push_back(value);
    return *this;
  }
  Bytes& Int(int32_t value) {
    // Converted to unsigned so that the shifts are plain bit moves for negative values too. The
    // low byte goes first: 0x5A becomes 5A 00 00 00, and -1 becomes four times FF.
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  // A data-file text: its length counts the terminating zero, which follows the bytes.
  Bytes& Text(const std::string& bytes) {
    // "Map" is written as length 4, its three letters and a zero; an empty text has length 1 and
    // just the zero.
    Int(static_cast<int32_t>(bytes.size() + 1));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
    return *this;
  }
};

// How a file's header and body are stored.
struct FileForm {
  // Only sets the mark in the header. The texts are written as given, so a test has to supply
  // bytes in the matching encoding.
  bool utf8 = true;
  bool plain = false;                    // plain-file marker instead of a scrambled body
  ScrambleSeeds seeds{0x4B, 0x92, 0x1D};  // kept in the header also when plain
  std::optional<uint8_t> checkByte;      // replaces the right one
  std::vector<uint8_t> trailing;         // bytes after the body, outside the checksum
};

// The header layouts of the files with a check byte: seeds at 0, 3 and 9, the check byte at 2.
struct HeaderPlaces {
  int length;
  // Where the letter 'U' goes when the texts are UTF-8; the byte stays 0 otherwise.
  int utf8At;
  // Places of the five plain-file letters, in the order in which WrapBody writes them. They have
  // to keep clear of the seeds, the check byte and utf8At.
  std::array<int, 5> plainAt;
  // The last of the five letters, and the one thing that tells a common event header from the
  // other ten-byte header.
  char kindLetter;
};
inline constexpr HeaderPlaces TenByteHeader{10, 6, {1, 4, 5, 7, 8}, 'M'};
inline constexpr HeaderPlaces CommonEventHeader{10, 6, {1, 4, 5, 7, 8}, 'C'};
inline constexpr HeaderPlaces MapHeader{20, 16, {10, 11, 12, 13, 14}, 'M'};

// Puts the header in front of a finished body. The order of steps matters: the check byte is
// summed over the unscrambled body, then the body is scrambled, and the trailing bytes come last
// so that neither step touches them.
inline std::vector<uint8_t> WrapBody(const std::vector<uint8_t>& body, const FileForm& form, const HeaderPlaces& places) {
  std::vector<uint8_t> file(static_cast<size_t>(places.length), 0);
  file[0] = form.seeds[0];
  file[3] = form.seeds[1];
  file[9] = form.seeds[2];
  if (form.utf8) file[static_cast<size_t>(places.utf8At)] = 'U';
  if (form.plain) {
    const char letters[5] = {'Z', 'I', 'R', 'N', places.kindLetter};
    for (int i = 0; i < 5; ++i) file[static_cast<size_t>(places.plainAt[static_cast<size_t>(i)])] = static_cast<uint8_t>(letters[i]);
  }
  file.insert(file.end(), body.begin(), body.end());
  // The sum wraps at 256, so a body of FF 02 has the check byte 01.
  uint8_t sum = 0;
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  file[2] = form.checkByte.value_or(sum);
  if (!form.plain) {
    uint8_t unused = 0;
    // Scrambles by running the unscrambling pass over plain bytes, which relies on the pass
    // undoing itself when applied twice. It starts after the header, so seeds and markers stay
    // readable. The sum it hands back is not needed, as the check byte is already in place.
    UnscrambleAndCheck(file, places.length, static_cast<int32_t>(file.size()), 3, form.seeds, 0, unused);
  }
  file.insert(file.end(), form.trailing.begin(), form.trailing.end());
  return file;
}

// ---- Event commands and move routes ----

struct RouteCommand {
  uint8_t code = 0;
  std::vector<int32_t> arguments;
  std::string text;
};

struct Route {
  std::array<uint8_t, 6> settings{0, 3, 3, 3, 3, 2};  // settings 0 to 5
  std::vector<RouteCommand> commands;
  // Written instead of the real number of commands, so that a test can announce more or fewer than
  // follow.
  std::optional<int32_t> countOverride;
};

inline void WriteRoute(Bytes& b, const Route& route) {
  // Setting 0 is stored fourth: the defaults 0, 3, 3, 3, 3, 2 go out as 3, 3, 3, 0, 3, 2.
  for (int index : {1, 2, 3, 0, 4, 5}) b.Byte(route.settings[static_cast<size_t>(index)]);
  b.Int(route.countOverride.value_or(static_cast<int32_t>(route.commands.size())));
  for (const RouteCommand& c : route.commands) {
    // The argument count is a single byte, so a route command can describe at most 255 arguments.
    b.Byte(c.code).Byte(static_cast<uint8_t>(c.arguments.size()));
    for (int32_t a : c.arguments) b.Int(a);
    // Route texts have a one-byte length, not the four bytes of Bytes::Text, so they are written
    // by hand. The length counts the closing zero, which leaves room for 254 bytes of text.
    b.Byte(static_cast<uint8_t>(c.text.size() + 1));
    b.out.insert(b.out.end(), c.text.begin(), c.text.end());
    b.Byte(0);
  }
}

struct Command {
  // Has to be declared because the other constructor suppresses the implicit one; CommandList and
  // Page depend on it.
  Command() = default;
  Command(std::vector<int32_t> intArguments, uint8_t indentDepth = 0, std::vector<std::string> textArguments = {})
      : ints(std::move(intArguments)), indent(indentDepth), texts(std::move(textArguments)) {}

  std::vector<int32_t> ints{0};  // ints[0] is the command code
  uint8_t indent = 0;
  std::vector<std::string> texts;
  // When set, the route follows the command's texts, announced by a flag byte of 1.
  std::optional<Route> route;
};

inline void WriteCommand(Bytes& b, const Command& c) {
  // The count includes the command code: {121, 1, 2} is written as 3 and then three numbers. It is
  // cut to one byte, so more than 255 numbers would no longer match what follows.
  b.Byte(static_cast<uint8_t>(c.ints.size()));
  for (int32_t v : c.ints) b.Int(v);
  b.Byte(c.indent).Byte(static_cast<uint8_t>(c.texts.size()));
  for (const std::string& t : c.texts) b.Text(t);
  b.Byte(c.route ? 1 : 0);
  if (c.route) WriteRoute(b, *c.route);
}

// A command list as the editor writes it: the commands, then its end command (code 0).
inline std::vector<Command> CommandList(std::vector<Command> commands) {
  // A default Command carries the single number 0, which is the end command. The list is therefore
  // never empty, and its count is one more than the commands passed in.
  commands.push_back(Command{});
  return commands;
}

// ---- Map files ----

struct Page {
  int32_t graphicNumber = -1;
  std::string graphicName;
  uint8_t direction = 2, pattern = 1, opacity = 255, displayValue = 0, startKind = 0;
  std::array<uint8_t, 4> conditionFlags{0x20, 0x20, 0x20, 0x20};
  std::array<int32_t, 4> conditionVariables{};
  std::array<int32_t, 4> conditionValues{};
  Route route;
  std::vector<Command> commands = CommandList({});
  std::vector<uint8_t> options{0, 0, 0};
};

struct Event {
  int32_t id = 0;
  std::string name;
  int32_t x = 0, y = 0;
  std::vector<uint8_t> options;
  // An event starts out with one default page, so a test that only sets a name or a place still
  // writes a page.
  std::vector<Page> pages{Page{}};
};

struct Map {
  uint8_t version = 'f';
  std::string name = "Map";
  int32_t tileSet = 0, width = 4, height = 3;
  // When false, a single -1 is stored where the first cell would be and no cells follow.
  bool withLayers = true;
  // Chip of layer l at x, y when withLayers; the default gives every cell its own number.
  std::vector<int32_t> cells;  // layer-major, then x, then y; empty: 1000 * l + 100 * x + y
  std::vector<Event> events;
  // Written as the event count in place of the real one, while the events themselves are still
  // written in full.
  std::optional<int32_t> eventCountOverride;
  FileForm form;
};

// Writes one page between its opening byte 0x79 and its closing byte 0x7A. The three condition
// rows go out one after another, not grouped by condition: four flags, then four variables, then
// four values.
inline void WritePage(Bytes& b, const Page& p) {
  b.Byte(0x79).Int(p.graphicNumber).Text(p.graphicName);
  b.Byte(p.direction).Byte(p.pattern).Byte(p.opacity).Byte(p.displayValue).Byte(p.startKind);
  for (uint8_t f : p.conditionFlags) b.Byte(f);
  for (int32_t v : p.conditionVariables) b.Int(v);
  for (int32_t v : p.conditionValues) b.Int(v);
  WriteRoute(b, p.route);
  b.Int(static_cast<int32_t>(p.commands.size()));
  for (const Command& c : p.commands) WriteCommand(b, c);
  b.Int(static_cast<int32_t>(p.options.size()));
  for (uint8_t o : p.options) b.Byte(o);
  b.Byte(0x7A);
}

// Writes the unscrambled body: the map's own fields with the event count, then the layers, then
// the events. The count stands before the layers, well ahead of the events it counts.
inline std::vector<uint8_t> MapBody(const Map& m) {
  Bytes b;
  b.Int(0x5A).Byte(m.version).Text(m.name).Int(m.tileSet).Int(m.width).Int(m.height);
  b.Int(m.eventCountOverride.value_or(static_cast<int32_t>(m.events.size())));
  if (!m.withLayers) {
    b.Int(-1);
  } else if (!m.cells.empty()) {
    // Taken as they are, without a count in the file, so cells has to hold 3 * width * height
    // numbers for the events to start where a reader expects them.
    for (int32_t c : m.cells) b.Int(c);
  } else {
    // Column by column within each layer: layer 2 at x 1, y 2 gets 2102. The numbers stay distinct
    // up to a width of 10 and a height of 100, so a mix-up of x and y or of layers is visible in
    // the value.
    for (int l = 0; l < 3; ++l)
      for (int32_t x = 0; x < m.width; ++x)
        for (int32_t y = 0; y < m.height; ++y) b.Int(1000 * l + 100 * x + y);
  }
  for (const Event& e : m.events) {
    b.Byte(0x6F).Int(0x3039).Int(e.id).Text(e.name).Int(e.x).Int(e.y).Int(static_cast<int32_t>(e.pages.size()));
    // The option count follows the page count, and the option bytes come before the pages.
    b.Int(static_cast<int32_t>(e.options.size()));
    for (uint8_t o : e.options) b.Byte(o);
    for (const Page& p : e.pages) WritePage(b, p);
    b.Byte(0x70);
  }
  b.Byte(0x66);
  return b.out;
}

inline std::vector<uint8_t> BuildMapFile(const Map& m) { return WrapBody(MapBody(m), m.form, MapHeader); }

// ---- Common events ----

struct CommonEventRecord {
  uint8_t opening = 0x8E;
  int32_t id = 0;
  uint8_t trigger = 0x20;
  int32_t triggerVariable = 2000000, triggerValue = 0;
  uint8_t setting1 = 0, setting2 = 0;
  std::string name;
  std::vector<Command> commands = CommandList({});
  std::vector<uint8_t> options{0};
  std::string memo;
  int sections = 5;  // 1 to 5
  // The marker after each section; empty: the ones that end the record after `sections`.
  std::vector<uint8_t> markers;
  std::vector<std::string> argumentTexts;
  std::vector<uint8_t> argumentBytes;
  std::vector<std::vector<std::string>> argumentTextLists;
  std::vector<std::vector<int32_t>> argumentNumberLists;
  std::vector<int32_t> argumentNumbers;
  int32_t extraNumber1 = 0;
  // The file has exactly 100 names and no count for them, so a shorter row is padded with empty
  // texts and further names are left out.
  std::vector<std::string> selfVariableNames = std::vector<std::string>(100);
  std::string extraText1;
  std::string extraText2;
  int32_t extraNumber2 = 0;
};

inline std::vector<uint8_t> DefaultMarkers(int sections) {
  // After section k: the end marker of k when the record ends there, else the one that goes on.
  static constexpr uint8_t Ends[5] = {0x8E, 0x8F, 0x90, 0x91, 0x92};
  static constexpr uint8_t GoesOn[4] = {0x90, 0x90, 0x91, 0x92};
  std::vector<uint8_t> markers;
  // One section gives 8E, three give 90 90 90 and five give 90 90 91 92 92. The same byte can mean
  // different things: 0x90 goes on after sections 1 and 2 but ends the record after section 3. The
  // tables cover 1 to 5 sections.
  for (int k = 1; k <= sections; ++k) markers.push_back(k == sections ? Ends[k - 1] : GoesOn[k - 1]);
  return markers;
}

// Writes the record up to e.sections, with a marker after each section. The markers do not steer
// the writer, so a test can pair a marker with content that contradicts it.
inline void WriteCommonEvent(Bytes& b, const CommonEventRecord& e) {
  const std::vector<uint8_t> markers = e.markers.empty() ? DefaultMarkers(e.sections) : e.markers;
  size_t next = 0;
  // When a test lists fewer markers than there are sections, 0x92 fills the remaining places.
  auto marker = [&]() { b.Byte(next < markers.size() ? markers[next++] : 0x92); };
  b.Byte(e.opening).Int(e.id).Byte(e.trigger).Int(e.triggerVariable).Int(e.triggerValue);
  b.Byte(e.setting1).Byte(e.setting2).Text(e.name);
  b.Int(static_cast<int32_t>(e.commands.size()));
  for (const Command& c : e.commands) WriteCommand(b, c);
  b.Int(static_cast<int32_t>(e.options.size()));
  for (uint8_t o : e.options) b.Byte(o);
  // The memo is present only when there is at least one option byte, so without options the memo
  // field is silently dropped.
  if (!e.options.empty()) b.Text(e.memo);
  marker();
  if (e.sections < 2) return;
  // Section 2 is five rows, each with its own count in front. In the two rows of lists each inner
  // list has a count as well.
  b.Int(static_cast<int32_t>(e.argumentTexts.size()));
  for (const std::string& t : e.argumentTexts) b.Text(t);
  b.Int(static_cast<int32_t>(e.argumentBytes.size()));
  for (uint8_t v : e.argumentBytes) b.Byte(v);
  b.Int(static_cast<int32_t>(e.argumentTextLists.size()));
  for (const auto& list : e.argumentTextLists) {
    b.Int(static_cast<int32_t>(list.size()));
    for (const std::string& t : list) b.Text(t);
  }
  b.Int(static_cast<int32_t>(e.argumentNumberLists.size()));
  for (const auto& list : e.argumentNumberLists) {
    b.Int(static_cast<int32_t>(list.size()));
    for (int32_t v : list) b.Int(v);
  }
  b.Int(static_cast<int32_t>(e.argumentNumbers.size()));
  for (int32_t v : e.argumentNumbers) b.Int(v);
  marker();
  if (e.sections < 3) return;
  b.Int(e.extraNumber1);
  for (size_t i = 0; i < 100; ++i) b.Text(i < e.selfVariableNames.size() ? e.selfVariableNames[i] : std::string());
  marker();
  if (e.sections < 4) return;
  b.Text(e.extraText1);
  marker();
  if (e.sections < 5) return;
  b.Text(e.extraText2).Int(e.extraNumber2);
  marker();
}

struct CommonEventFile {
  uint8_t version = 0x90;
  // Not derived from version, so a test that changes one has to set the other to keep the pair
  // valid.
  uint8_t closing = 0x90;
  std::vector<CommonEventRecord> events;
  std::optional<int32_t> countOverride;
  FileForm form;
};

inline std::vector<uint8_t> BuildCommonEventFile(const CommonEventFile& f) {
  Bytes b;
  b.Byte(f.version).Int(f.countOverride.value_or(static_cast<int32_t>(f.events.size())));
  for (const CommonEventRecord& e : f.events) WriteCommonEvent(b, e);
  b.Byte(f.closing);
  return WrapBody(b.out, f.form, CommonEventHeader);
}

// A ".common" file: no header, never scrambled.
inline std::vector<uint8_t> BuildCommonFile(const std::vector<CommonEventRecord>& events, bool utf8) {
  Bytes b;
  // The first number tells the text encoding by its lowest bit. No closing byte follows the last
  // event, unlike in "CommonEvent.dat".
  b.Int(utf8 ? 0x030C386D : 0x030C386C).Int(static_cast<int32_t>(events.size()));
  for (const CommonEventRecord& e : events) WriteCommonEvent(b, e);
  return b.out;
}

// ---- Tile sets ----

struct TileSetRecord {
  std::string name;
  std::vector<std::string> images;  // as many as the version holds: 8, 16 or 32
  uint8_t separator = 0xFF;
  std::vector<uint8_t> tags;
  std::vector<uint32_t> passability;
};

struct TileSetFile {
  int version = 4;  // 1 to 4
  std::vector<TileSetRecord> sets;
  // The default stays 0xCF for each version, while the opening byte changes with it.
  uint8_t closing = 0xCF;
  std::optional<int32_t> countOverride;
  FileForm form;
};

inline std::vector<uint8_t> BuildTileSetFile(const TileSetFile& f) {
  Bytes b;
  // Versions 1 to 4 open with 0xCF to 0xD2.
  b.Byte(static_cast<uint8_t>(0xCE + f.version)).Int(f.countOverride.value_or(static_cast<int32_t>(f.sets.size())));
  const size_t imageCount = f.version >= 4 ? 32 : f.version >= 3 ? 16 : 8;
  for (const TileSetRecord& s : f.sets) {
    b.Text(s.name);
    // The file has no count for the images, so missing ones are written as empty texts up to the
    // 8, 16 or 32 of the version.
    for (size_t i = 0; i < imageCount; ++i) b.Text(i < s.images.size() ? s.images[i] : std::string());
    b.Byte(s.separator).Int(static_cast<int32_t>(s.tags.size()));
    for (uint8_t t : s.tags) b.Byte(t);
    b.Byte(0x55).Int(static_cast<int32_t>(s.passability.size()));
    for (uint32_t p : s.passability) {
      // Version 1 stores one byte per tile and loses the bits above it; later versions store all
      // 32 bits.
      if (f.version == 1) b.Byte(static_cast<uint8_t>(p));
      else b.Int(static_cast<int32_t>(p));
    }
  }
  b.Byte(f.closing);
  return WrapBody(b.out, f.form, TenByteHeader);
}

// ---- Databases ----

struct DatabaseType {
  std::string name, memo;
  int recordForm = -2;  // 0: the field count first; -1: marker without naming mode; -2: with it
  int32_t namingMode = 0;
  std::vector<std::string> fieldNames;
  // One per field: the thousands tell numbers (1000 on) from texts (2000 on), and the rest is the
  // field's place among the values of its own kind.
  std::vector<int32_t> codes;
  std::vector<int32_t> defaults;
  std::vector<std::string> dataNames;
  std::vector<std::vector<int32_t>> numbers;     // per entry
  std::vector<std::vector<std::string>> texts;   // per entry
  std::vector<uint8_t> settingBytes;
  std::vector<std::string> fieldTexts;
  std::vector<std::vector<std::string>> fieldTextLists;
  std::vector<std::vector<int32_t>> fieldNumberLists;

  DatabaseType& NumberField(const std::string& field, int32_t fieldDefault = 0) {
    int32_t n = 0;
    // Counts the number fields so far to find the next free place. A number, a text and another
    // number get the codes 1000, 2000 and 1001.
    for (int32_t c : codes) n += c >= 1000 && c <= 1999;
    fieldNames.push_back(field);
    codes.push_back(1000 + n);
    defaults.push_back(fieldDefault);
    return *this;
  }
  DatabaseType& TextField(const std::string& field) {
    int32_t n = 0;
    for (int32_t c : codes) n += c >= 2000 && c <= 2999;
    fieldNames.push_back(field);
    codes.push_back(2000 + n);
    // Text fields have no default of their own, but the 0 keeps defaults in step with codes.
    defaults.push_back(0);
    return *this;
  }
  // The values are listed by kind, each in field order. They are stored without a count, so there
  // have to be as many numbers and texts as the type has fields of each kind.
  DatabaseType& Entry(const std::string& dataName, std::vector<int32_t> entryNumbers, std::vector<std::string> entryTexts) {
    dataNames.push_back(dataName);
    numbers.push_back(std::move(entryNumbers));
    texts.push_back(std::move(entryTexts));
    return *this;
  }
};

struct DatabaseFiles {
  uint8_t version = 0xC2;
  uint8_t trailing = 0xC2;
  std::vector<DatabaseType> types;
  FileForm form;
};

inline std::vector<uint8_t> BuildDatabaseDat(const DatabaseFiles& db) {
  Bytes b;
  b.Byte(db.version).Int(static_cast<int32_t>(db.types.size()));
  for (const DatabaseType& t : db.types) {
    // The first number is either the field count itself or a negative marker in front of it. A
    // type with two fields starts with 2, with -1 2, or with -2, the naming mode and 2. Any
    // recordForm other than 0 and -1 takes the last form.
    if (t.recordForm == 0) {
      b.Int(static_cast<int32_t>(t.codes.size()));
    } else if (t.recordForm == -1) {
      b.Int(-1).Int(static_cast<int32_t>(t.codes.size()));
    } else {
      b.Int(-2).Int(t.namingMode).Int(static_cast<int32_t>(t.codes.size()));
    }
    for (int32_t c : t.codes) b.Int(c);
    // The entries are counted by numbers, so a type without number fields still needs an empty row
    // there for each entry, as Entry adds it.
    b.Int(static_cast<int32_t>(t.numbers.size()));
    for (size_t e = 0; e < t.numbers.size(); ++e) {
      for (int32_t v : t.numbers[e]) b.Int(v);
      for (const std::string& s : t.texts[e]) b.Text(s);
    }
  }
  b.Byte(db.trailing);
  return WrapBody(b.out, db.form, TenByteHeader);
}

// Writes the descriptions of the types without a header, check byte or scrambling, so db.form has
// no effect here. The types have to be in the same order as in the ".dat" file, since neither file
// numbers them.
inline std::vector<uint8_t> BuildDatabaseProject(const DatabaseFiles& db) {
  Bytes b;
  b.Int(static_cast<int32_t>(db.types.size()));
  for (const DatabaseType& t : db.types) {
    b.Text(t.name).Int(static_cast<int32_t>(t.fieldNames.size()));
    for (const std::string& s : t.fieldNames) b.Text(s);
    b.Int(static_cast<int32_t>(t.dataNames.size()));
    for (const std::string& s : t.dataNames) b.Text(s);
    b.Text(t.memo);
    // In this version a type ends with its memo; the others go on with settings, field texts,
    // lists and defaults.
    if (db.version == 0xC0) continue;
    b.Int(static_cast<int32_t>(t.settingBytes.size()));
    for (uint8_t v : t.settingBytes) b.Byte(v);
    b.Int(static_cast<int32_t>(t.fieldTexts.size()));
    for (const std::string& s : t.fieldTexts) b.Text(s);
    b.Int(static_cast<int32_t>(t.fieldTextLists.size()));
    for (const auto& list : t.fieldTextLists) {
      b.Int(static_cast<int32_t>(list.size()));
      for (const std::string& s : list) b.Text(s);
    }
    b.Int(static_cast<int32_t>(t.fieldNumberLists.size()));
    for (const auto& list : t.fieldNumberLists) {
      b.Int(static_cast<int32_t>(list.size()));
      for (int32_t v : list) b.Int(v);
    }
    b.Int(static_cast<int32_t>(t.defaults.size()));
    for (int32_t v : t.defaults) b.Int(v);
  }
  return b.out;
}

}  // namespace fixture
