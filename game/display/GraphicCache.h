// Graphics loaded by file name (relative to the data folder): the name cache of the map graphics
// and the images of message text, single graphics cut into patterns for their owners, and the
// mask images drawn onto the mask screen with a record that rebuilds it after a lost device.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct GraphicCacheRecord {
  std::map<std::string, int> graphicIndex;      // file name -> entry number
  std::vector<int> graphicColumns, graphicRows;  // per entry
  std::vector<std::vector<int>> graphicLists;   // per entry: the whole graph, then the patterns by rows
};
extern GraphicCacheRecord GraphicCache;

// With bySize 0, a and b are the column and row counts; with 1 the size of one pattern. True when
// the name is cached afterwards (or empty); false after a reported failure.
bool LoadGraphic(int a, int b, int bySize, const std::string& name);
// Mode 0 refills every cached graph in place (lost device); mode 1 loads them anew (files changed).
bool ReLoadGraphic(int mode);
int DeleteCachedGraphics();
// The whole graph of a cached name, or -1.
int CachedGraphic(const std::string& name);

// The graph of name, or -1; with patterns given and more than one column or row, patterns gets
// the whole graph followed by the pattern graphs. Quiet drops the missing-file report.
int LoadDividedGraphic(int columns, int rows, std::vector<int>* patterns, bool quiet, const std::string& name);

// The file's bytes through the library's file functions (archives first, then the disk); false
// when it does not open.
bool ReadGameFile(const std::string& path, std::vector<unsigned char>& bytes);

struct MaskGraphicCacheRecord {
  int maskScreenActive = 0;
  std::map<std::string, int> maskHandles;
  std::vector<std::vector<int>> maskOperations;  // a fill is (-9999, 0, value); a draw (x, y, mode)
  std::vector<std::string> maskOperationNames;
  int recording = 1;
};
extern MaskGraphicCacheRecord MaskGraphicCache;

void MaskGraphicCache_Load(int x, int y, int mode, int centred, const std::string& name);
void MaskGraphicCache_Clear();
// Fills the mask screen with a value, making it first when there is none.
void MaskGraphicCache_Fill(int value);
void MaskGraphicCache_Reload();
void MaskGraphicCache_Record(const std::vector<int>& operation, const std::string& name);

// The mask screen of the graphics front end, replaceable for tests.
struct MaskScreenFunctions {
  std::function<void()> createScreen, deleteScreen, deleteAll;
  std::function<void(int)> fillScreen, deleteMask;
  std::function<int(const std::string&)> loadFile;
  std::function<void(int, int*, int*)> getSize;
  std::function<void(int, int, int, int)> drawMask;
};
// An empty member keeps the front end's function.
void SetMaskScreenFunctions(MaskScreenFunctions functions);
