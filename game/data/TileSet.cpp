/*
 * Parses the tile set data file, in any of its four layouts, into records shaped like the newest
 * one. Loading runs from the file path through the whole-file read to the header, version,
 * records, closing byte and checksum. The version byte sets the global TileSetFileVersion before
 * any record is read, since each record takes its layout from it. A failure at any of these steps
 * before the checksum gives 0.
 */
#include "TileSet.h"

#include "DataFileHeader.h"
#include "DataReports.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"

TileSetList TheTileSetList;
int TileSetFileVersion = 4;

namespace {

constexpr uint8_t ClosingByte = 0xCF;
// A record is at least its name, eight image names, the separator, two counts and the marker.
constexpr int64_t MinTileSetBytes = 9 * 4 + 1 + 4 + 1 + 4;

// Returns 0 so that a failing step in the parse can report and leave in one statement.
int ReportUnreadable() {
  ShowDataMessageBoxUtf8(MessageCatalog(L"タイルセットデータの読み込みに失敗しました"),
                         MessageCatalog(L"ファイル読み込みエラー"), 1 /* MB_OKCANCEL */);
  return 0;
}

// Inserts count zeros at position; a shorter row is first padded with zeros up to it.
template <typename T>
void InsertZeros(std::vector<T>& row, size_t position, size_t count) {
  // With position 8, a row of 4 entries becomes 8 before the insertion, as inserting past the end
  // would be undefined.
  if (row.size() < position) row.resize(position, T{});
  row.insert(row.begin() + static_cast<ptrdiff_t>(position), count, T{});
}

}  // namespace

// A new set has 32 chips, each tagged with its own index and with no passability flags.
TileSet::TileSet() : tags(32), passability(32, 0) {
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint8_t>(i);
}

bool TileSet::Read(DataReadBuffer& buffer, int fileVersion) {
  name = buffer.ReadDataText();
  const int readImages = fileVersion >= 4 ? 32 : fileVersion >= 3 ? 16 : 8;
  // Names the older layout lacks are emptied, so a record that is read again keeps none of its
  // former ones.
  for (int i = 0; i < ImageCount; ++i) imageNames[static_cast<size_t>(i)] = i < readImages ? buffer.ReadDataText() : std::string();

  const uint8_t separator = buffer.ReadDataByte();
  if (buffer.Overrun()) return false;
  if (separator != 0xFF)
    ShowDataMessageBoxUtf8(MessageCatalog(L"タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "", 0);

  const int32_t tagCount = buffer.ReadDataInt();
  // Checked before the resize, so a damaged count cannot ask for a huge allocation.
  if (buffer.Overrun() || !buffer.CountFits(tagCount, 1)) return false;
  tags.resize(static_cast<size_t>(tagCount));
  for (uint8_t& tag : tags) tag = buffer.ReadDataByte();

  buffer.ReadDataByte();  // marker
  const int32_t passCount = buffer.ReadDataInt();
  const int entryBytes = fileVersion == 1 ? 1 : 4;
  if (buffer.Overrun() || !buffer.CountFits(passCount, entryBytes)) return false;
  passability.resize(static_cast<size_t>(passCount));
  for (uint32_t& word : passability)
    word = fileVersion == 1 ? buffer.ReadDataByte() : static_cast<uint32_t>(buffer.ReadDataInt());

  // Older files hold fewer chip slots: make room where the newer layouts put their chips.
  if (fileVersion < 3) {
    // The later insertion at 16 builds on this one: an old chip 8 moves to 16 here and to 32
    // there.
    InsertZeros(tags, 8, 8);
    InsertZeros(passability, 8, 8);
    for (uint32_t& word : passability)
      if (word & 0x110) word |= 0x200;
  }
  if (fileVersion < 4) {
    InsertZeros(tags, 16, 16);
    InsertZeros(passability, 16, 16);
  }
  return !buffer.Overrun();
}

int ParseTileSetFile(TileSetList& list, DataReadBuffer& buffer, const std::string& path, ChecksumFailure onFailure) {
  const DataFileHeaderLayout& layout = DataFileHeaders::TileSets;
  if (!BeginDataFileBody(buffer, layout, path)) return ReportUnreadable();

  const uint8_t version = buffer.ReadDataByte();
  if (buffer.Overrun() || version < 0xCF || version > 0xD2) return 0;
  // Byte 0xD1, for example, is version 3.
  TileSetFileVersion = version - 0xCF + 1;

  const int32_t count = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(count, MinTileSetBytes)) return ReportUnreadable();
  if (!ReadRecords(list.sets, count, [&](TileSet& set, int64_t) { return set.Read(buffer, TileSetFileVersion); }))
    return ReportUnreadable();

  const uint8_t closing = buffer.ReadDataByte();
  if (buffer.Overrun() || closing != ClosingByte) return ReportUnreadable();
  CheckDataFileBody(buffer, layout, path, onFailure);
  return 1;
}

int LoadTileSetFileFrom(TileSetList& list, DataReadBuffer& buffer, const std::string& path) {
  if (!buffer.ReadWholeFile(path)) return 0;
  DataBufferRelease release(buffer);
  return ParseTileSetFile(list, buffer, path);
}

int LoadTileSetFile(TileSetList& list) {
  return LoadTileSetFileFrom(list, SharedDataReadBuffer, DataFolderPath + "BasicData/TileSetData.dat");
}
