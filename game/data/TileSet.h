// Tile sets: the chip images of the maps with a tag number and a passability word per chip.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DataFileHeader.h"
#include "DataReadBuffer.h"

class TileSet {
 public:
  static constexpr int ImageCount = 32;

  TileSet();

  std::string name;
  // Image 0 is the base chip image; 1 to 31 hold further chips.
  std::array<std::string, ImageCount> imageNames;
  // The UTF-16 forms, which the loader does not fill.
  std::wstring wideName;
  std::array<std::wstring, ImageCount> wideImageNames;
  std::vector<uint8_t> tags;           // one per chip
  std::vector<uint32_t> passability;   // one flag word per chip

  // Reads one record at the cursor in the layout of the file version. False when the record runs
  // past the end of the buffer or gives a count it cannot hold.
  bool Read(DataReadBuffer& buffer, int fileVersion);
};

class TileSetList {
 public:
  TileSetList() : sets(1) {}
  std::vector<TileSet> sets;
};

extern TileSetList TheTileSetList;
// The version (1 to 4) of the last "TileSetData.dat" read; records are read in its layout.
extern int TileSetFileVersion;

// Reads DataFolderPath + "BasicData/TileSetData.dat" into the list. 1 when loaded, else 0.
int LoadTileSetFile(TileSetList& list);
// The same from a given file, through a given buffer.
int LoadTileSetFileFrom(TileSetList& list, DataReadBuffer& buffer, const std::string& path);
// The parse once the file is in the buffer.
int ParseTileSetFile(TileSetList& list, DataReadBuffer& buffer, const std::string& path,
                     ChecksumFailure onFailure = ChecksumFailure::EndProgram);
