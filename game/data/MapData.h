// Map files: the map header, three tile layers and the map events with their pages.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DataFileHeader.h"
#include "DataReadBuffer.h"
#include "EventCommand.h"

struct MapInfo {
  MapInfo();
  std::string name;  // starts as the catalogue's "なし"
  std::wstring wideName;  // not filled by the loader
  int32_t tileSet = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;
};

class MapEventPage {
 public:
  MapEventPage();

  int32_t graphicNumber = -1;
  std::string graphicName;
  std::wstring wideGraphicName;  // not filled by the loader
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t displayValue = 0;
  uint8_t startKind = 0;
  // Per condition: bit 0 in use, bits 4-7 the operator.
  std::array<uint8_t, 4> conditionFlags{0x20, 0x20, 0x20, 0x20};
  std::array<int32_t, 4> conditionVariables{};
  std::array<int32_t, 4> conditionValues{};
  MoveRoute moveRoute;
  int32_t commandCount = 0;  // as the file gave it
  std::vector<EventCommand> commands;
  std::vector<uint8_t> optionBytes{0, 0, 0};

  // Reads one page at the cursor; false when it is damaged.
  bool Read(DataReadBuffer& buffer);
};

class MapEventData {
 public:
  MapEventData();

  int32_t id = -1;
  std::string name;
  std::wstring wideName;  // not filled by the loader
  int32_t x = 0;
  int32_t y = 0;
  int32_t pageCount = 1;
  std::vector<uint8_t> optionBytes;
  std::vector<MapEventPage> pages;
};

// Copy the page and event records whole: every field, the texts, lists and the move route.
void MapEventPage_Assign(MapEventPage& target, const MapEventPage& source);
void MapEventData_Copy(MapEventData& target, const MapEventData& source);

// The chip number of a cell that holds no tile.
inline constexpr int32_t EmptyChip = 100000;

class MapData {
 public:
  static constexpr size_t WorkAreaSize = 5120;
  static constexpr int LayerCount = 3;

  MapData();

  std::vector<uint8_t> workArea;
  MapInfo header;
  std::vector<MapEventData> events;  // sorted by ID

  // Chip numbers by layer, x and y; cells are kept column by column, as the file stores them.
  int32_t Chip(int layer, int32_t x, int32_t y) const;
  void SetChip(int layer, int32_t x, int32_t y, int32_t chip);
  int32_t LayerWidth() const { return layerWidth_; }
  int32_t LayerHeight() const { return layerHeight_; }
  // Three layers of width x height cells, every cell empty.
  void ResetLayers(int32_t width, int32_t height);
  std::vector<int32_t>& LayerCells(int layer) { return layers_[static_cast<size_t>(layer)]; }
  const std::vector<int32_t>& LayerCells(int layer) const { return layers_[static_cast<size_t>(layer)]; }

  // Index of the first event with this ID, -1 when none.
  int FindEvent(int32_t id) const;

 private:
  std::array<std::vector<int32_t>, LayerCount> layers_;
  int32_t layerWidth_ = 0;
  int32_t layerHeight_ = 0;
};

// The most cells the three layers of a saved map may have when the save gives their size but
// takes the layers from the map file.
inline constexpr int64_t MaxEmptyLayerCells = int64_t{1} << 22;

// Reads a map file (its name relative to the data folder) into map. False, after a message box,
// when the file is missing, its name is empty, or it is damaged; a checksum mismatch ends the
// program.
bool LoadMapFile(MapData& map, const std::string& fileName);
// The parse once the file is in the buffer; fileName only names it in messages.
bool ParseMapFile(MapData& map, DataReadBuffer& buffer, const std::string& fileName, const std::string& path,
                  ChecksumFailure onFailure = ChecksumFailure::EndProgram);

// Reads a variable by its ID, as the variable store does.
using VariableReader = std::function<int32_t(int32_t id)>;

// Whether the conditions of a page hold for the event with this ID.
bool EvaluatePageConditions(const MapEventPage& page, int32_t eventId, const VariableReader& readVariable);
