/*
 * Turns a map file into a MapData and decides whether an event page's conditions hold. LoadMapFile
 * fills the shared read buffer and hands it to ParseMapFile, which clears the target, reads the
 * header, the tile layers and then the events, each of which reads its own pages. Every count from
 * the file is tested against the bytes left before memory is sized by it, and a failed step passes
 * false upwards until one message box reports the damage. A map whose parse failed may be partly
 * filled. Condition tests read variables only through the reader the caller passes in.
 */
#include "MapData.h"

#include <algorithm>
#include <limits>
#include <new>
#include <windows.h>

#include "DataFileHeader.h"
#include "DataReports.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"

namespace {

// The least bytes an event and a page take in a file, for the test of their counts.
constexpr int64_t MinEventBytes = 30;
// A page's fixed fields alone take 55 bytes, 11 single bytes and 11 four-byte integers, before its
// graphic name and move route are counted.
constexpr int64_t MinPageBytes = 60;

// The result is false in every case, so that a failing parse step can report and give up in one
// return statement.
bool ReportMapDamaged(const std::string& fileName) {
  ShowDataMessageBoxUtf8(
      FormatDataMessage(MessageCatalog(L"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
                        fileName.c_str()),
      MessageCatalog(L"マップ移動エラー"), 0 /* MB_OK */);
  return false;
}

// Whether three layers of the given cells can be made: their bytes must fit the address space and
// the memory the system can still commit. A size given without layer data is bounded by nothing
// else in the file.
bool EmptyLayersCanBeMade(int64_t cells) {
  // Three layers of four-byte cells make 12 bytes a cell: a 20 x 15 map has 300 cells and needs
  // 3600 bytes.
  constexpr int64_t CellBytes = MapData::LayerCount * static_cast<int64_t>(sizeof(int32_t));
  // Tested by division, since the product itself could overflow.
  if (cells > std::numeric_limits<int64_t>::max() / CellBytes) return false;
  const uint64_t bytes = static_cast<uint64_t>(cells * CellBytes);
  // Each layer is a vector of its own, so a single layer's bytes must fit size_t; this matters
  // where size_t has 32 bits.
  if (bytes / MapData::LayerCount > std::numeric_limits<size_t>::max()) return false;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // When the system cannot tell its memory, the attempt is allowed; ParseMapFile still catches a
  // failing allocation.
  if (!GlobalMemoryStatusEx(&status)) return true;
  return bytes <= status.ullAvailVirtual && bytes <= status.ullAvailPageFile;
}

void ReportMapMissing(const std::string& fileName, const std::string& path) {
  const std::string text =
      fileName.empty() ? std::string(MessageCatalog(L"マップファイル名が設定されていないマップに移動しようとしました。"))
                       : FormatDataMessage(MessageCatalog(L"マップファイル %s がありません"), path.c_str());
  ShowDataMessageBoxUtf8(text, MessageCatalog(L"読み込みエラー"), 1 /* MB_OKCANCEL */);
}

// Reads one event in file order. A new event already owns one default page, so page 0 is read into
// that one and only later pages are appended; an event with a page count of 0 keeps the default
// page.
bool ReadEvent(MapEventData& event, DataReadBuffer& buffer) {
  buffer.ReadDataByte();  // opening byte
  buffer.ReadDataInt();   // marker
  event.id = buffer.ReadDataInt();
  event.name = buffer.ReadDataText();
  event.x = buffer.ReadDataInt();
  event.y = buffer.ReadDataInt();
  event.pageCount = buffer.ReadDataInt();
  const int32_t optionCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(optionCount, 1)) return false;
  event.optionBytes.resize(static_cast<size_t>(optionCount));
  for (uint8_t& byte : event.optionBytes) byte = buffer.ReadDataByte();
  if (!buffer.CountFits(event.pageCount, MinPageBytes)) return false;
  for (int32_t i = 0; i < event.pageCount; ++i) {
    if (i > 0) event.pages.emplace_back();
    if (!event.pages[static_cast<size_t>(i)].Read(buffer)) return false;
  }
  buffer.ReadDataByte();  // closing byte
  return !buffer.Overrun();
}

// Keeps the last digit of value and puts the given event's ID before it: 1100003 for event 7
// becomes 1000000 + 70 + 3 = 1000073.
int32_t MapSelfForm(int32_t value, int32_t eventId) {
  return static_cast<int32_t>(1000000 + int64_t{eventId} * 10 + value % 10);
}

// Only 9190000 to 9199999 is rewritten to the given event: 9190004 for event 7 becomes 9100074.
// Other values pass unchanged.
int32_t MapAttributeForm(int32_t value, int32_t eventId) {
  if (value >= 9190000 && value <= 9199999) return static_cast<int32_t>(9100000 + int64_t{eventId} * 10 + value % 10);
  return value;
}

}  // namespace

MapInfo::MapInfo() : name(MessageCatalog(L"なし")) {}

MapEventPage::MapEventPage() : commands(1) {}

MapEventData::MapEventData() : pages(1) {}

void MapEventPage_Assign(MapEventPage& target, const MapEventPage& source) {
  if (&target != &source) target = source;
}

void MapEventData_Copy(MapEventData& target, const MapEventData& source) {
  if (&target != &source) target = source;
}

MapData::MapData() : workArea(WorkAreaSize, 0) { ResetLayers(header.width, header.height); }

// Negative sizes count as 0. The old cells are all overwritten, so chips must be set after this
// call.
void MapData::ResetLayers(int32_t width, int32_t height) {
  layerWidth_ = std::max(width, 0);
  layerHeight_ = std::max(height, 0);
  const auto cells = static_cast<size_t>(int64_t{layerWidth_} * layerHeight_);
  for (std::vector<int32_t>& layer : layers_) layer.assign(cells, EmptyChip);
}

int32_t MapData::Chip(int layer, int32_t x, int32_t y) const {
  if (layer < 0 || layer >= LayerCount || x < 0 || x >= layerWidth_ || y < 0 || y >= layerHeight_) return EmptyChip;
  // A column's cells lie together: with a height of 15, the cell x = 2, y = 3 has index 2 * 15 + 3
  // = 33.
  return layers_[static_cast<size_t>(layer)][static_cast<size_t>(int64_t{x} * layerHeight_ + y)];
}

void MapData::SetChip(int layer, int32_t x, int32_t y, int32_t chip) {
  if (layer < 0 || layer >= LayerCount || x < 0 || x >= layerWidth_ || y < 0 || y >= layerHeight_) return;
  layers_[static_cast<size_t>(layer)][static_cast<size_t>(int64_t{x} * layerHeight_ + y)] = chip;
}

// A loaded map keeps equal IDs in file order, so the one found is the earliest in the file.
int MapData::FindEvent(int32_t id) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == id) return static_cast<int>(i);
  return -1;
}

bool MapEventPage::Read(DataReadBuffer& buffer) {
  buffer.ReadDataByte();  // opening byte
  graphicNumber = buffer.ReadDataInt();
  graphicName = buffer.ReadDataText();
  direction = buffer.ReadDataByte();
  pattern = buffer.ReadDataByte();
  opacity = buffer.ReadDataByte();
  displayValue = buffer.ReadDataByte();
  startKind = buffer.ReadDataByte();
  for (uint8_t& flag : conditionFlags) flag = buffer.ReadDataByte();
  for (int32_t& variable : conditionVariables) variable = buffer.ReadDataInt();
  for (int32_t& value : conditionValues) value = buffer.ReadDataInt();
  // The overrun test comes first so that the move route is not read from a buffer that has already
  // run out.
  if (buffer.Overrun() || !moveRoute.MoveRoute_Read(buffer)) return false;
  commandCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !ReadEventCommandList(commands, commandCount, buffer)) return false;
  const int32_t optionCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(optionCount, 1)) return false;
  optionBytes.resize(static_cast<size_t>(optionCount));
  for (uint8_t& byte : optionBytes) byte = buffer.ReadDataByte();
  buffer.ReadDataByte();  // closing byte
  return !buffer.Overrun();
}

bool ParseMapFile(MapData& map, DataReadBuffer& buffer, const std::string& fileName, const std::string& path,
                  ChecksumFailure onFailure) {
  const DataFileHeaderLayout& layout = DataFileHeaders::MapFile;
  // Clears the bytes already there; the resize then restores the full length if it had changed.
  std::fill(map.workArea.begin(), map.workArea.end(), uint8_t{0});
  map.workArea.resize(MapData::WorkAreaSize, 0);
  map.header = MapInfo();
  map.ResetLayers(0, 0);
  map.events.clear();
  if (!BeginDataFileBody(buffer, layout, path)) return ReportMapDamaged(fileName);

  buffer.ReadDataInt();  // not used
  const uint8_t version = buffer.ReadDataByte();
  if (buffer.Overrun() || (version != 'e' && version != 'f')) return ReportMapDamaged(fileName);

  MapInfo& header = map.header;
  header.name = buffer.ReadDataText();
  header.tileSet = buffer.ReadDataInt();
  header.width = buffer.ReadDataInt();
  header.height = buffer.ReadDataInt();
  header.eventCount = buffer.ReadDataInt();
  if (buffer.Overrun() || header.width < 0 || header.height < 0) return ReportMapDamaged(fileName);
  // Both factors are known to be non-negative here, and the 64-bit product of two 32-bit sizes
  // cannot overflow.
  const int64_t cells = int64_t{header.width} * header.height;

  const int32_t layerMarker = buffer.ReadDataInt();
  if (buffer.Overrun()) return ReportMapDamaged(fileName);
  // With -1 the file gives a size but no chips, so every cell stays EmptyChip and the events
  // follow directly.
  if (layerMarker == -1) {
    // Layers that cannot be made are the loader's failure, as a damaged file is.
    if (!EmptyLayersCanBeMade(cells)) return ReportMapDamaged(fileName);
    // The memory test above is only a momentary reading, so the allocation can still fail.
    try {
      map.ResetLayers(header.width, header.height);
    } catch (const std::bad_alloc&) {
      // ResetLayers sets the width and height before it allocates. Without going back to 0 x 0,
      // Chip would accept coordinates for cells that were never made.
      map.ResetLayers(0, 0);
      return ReportMapDamaged(fileName);
    }
  } else {
    // Any other value is already the first chip of layer 0.
    buffer.SetCursor(buffer.Cursor() - 4);
    // The division test runs first, so cells * 3 cannot overflow when it is compared with the
    // bytes left.
    if (cells > std::numeric_limits<int32_t>::max() / MapData::LayerCount ||
        !buffer.CountFits(cells * MapData::LayerCount, 4))
      return ReportMapDamaged(fileName);
    map.ResetLayers(header.width, header.height);
    for (int layer = 0; layer < MapData::LayerCount; ++layer)
      for (int32_t& cell : map.LayerCells(layer)) cell = buffer.ReadDataInt();
  }

  if (!buffer.CountFits(header.eventCount, MinEventBytes)) return ReportMapDamaged(fileName);
  if (!ReadRecords(map.events, header.eventCount, [&buffer](MapEventData& event, int64_t) { return ReadEvent(event, buffer); }))
    return ReportMapDamaged(fileName);
  // In ID order; equal IDs keep the order of the file.
  std::stable_sort(map.events.begin(), map.events.end(),
                   [](const MapEventData& a, const MapEventData& b) { return a.id < b.id; });

  buffer.ReadDataByte();  // closing byte
  if (buffer.Overrun()) return ReportMapDamaged(fileName);
  // The checksum comes last, once the structure has been read whole; if this call returns, the map
  // counts as read.
  CheckDataFileBody(buffer, layout, path, onFailure);
  return true;
}

bool LoadMapFile(MapData& map, const std::string& fileName) {
  const std::string path = DataFolderPath + fileName;
  DataReadBuffer& buffer = SharedDataReadBuffer;
  if (!buffer.ReadWholeFile(path)) {
    ReportMapMissing(fileName, path);
    return false;
  }
  // Taken only after a successful read, and held through the parse, its early failures included.
  DataBufferRelease release(buffer);
  return ParseMapFile(map, buffer, fileName, path);
}

bool EvaluatePageConditions(const MapEventPage& page, int32_t eventId, const VariableReader& readVariable) {
  for (size_t k = 0; k < page.conditionFlags.size(); ++k) {
    const uint8_t flag = page.conditionFlags[k];
    if ((flag & 1) == 0) return true;
    int32_t left = page.conditionVariables[k];
    // On the left both ranges mean the event being tested, even where the number names another
    // one: for event 7, 1000052 is read as 1000072.
    if (left >= 1000000 && left <= 1199999) left = MapSelfForm(left, eventId);
    left = MapAttributeForm(left, eventId);
    int32_t right = page.conditionValues[k];
    // Values from 1,000,000 to 1,099,999 on the right name another event's self variable as they stand.
    if (right >= 1100000 && right <= 1199999) right = MapSelfForm(right, eventId);
    right = MapAttributeForm(right, eventId);
    const int32_t leftValue = readVariable(left);
    const int32_t rightValue = readVariable(right);
    bool holds = false;
    // The upper four bits choose the comparison: flag 0x21 is in use and tests for equality.
    // Operators 7 to 15 never hold.
    switch (flag >> 4) {
      case 0: holds = leftValue > rightValue; break;
      case 1: holds = leftValue >= rightValue; break;
      case 2: holds = leftValue == rightValue; break;
      case 3: holds = leftValue <= rightValue; break;
      case 4: holds = leftValue < rightValue; break;
      case 5: holds = leftValue != rightValue; break;
      case 6: holds = (leftValue & rightValue) == page.conditionValues[k]; break;
      default: holds = false; break;
    }
    if (!holds) return false;
  }
  return true;
}
