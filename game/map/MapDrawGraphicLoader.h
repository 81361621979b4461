// Stand-in for the game presentation's graphic name cache (LoadGraphic, ReLoadGraphic,
// DeleteCachedGraphics): the map drawing loads its images by name through it. It goes when the
// presentation's cache lands; the names and lists are the ones that cache keeps.
#pragma once
#include <map>
#include <string>
#include <vector>

struct GraphicCache {
  std::map<std::string, int> graphicIndex;
  std::vector<int> graphicColumns, graphicRows;
  std::vector<std::vector<int>> graphicLists;
};

inline GraphicCache TheGraphicCache;

// Ensures that name is cached: entry 0 the whole graph, then the pieces row by row. With bySize 1,
// a and b are the piece width and height; else the column and row counts. True when the name is
// cached afterwards or empty.
bool LoadGraphic(int a, int b, int bySize, const std::string& name);
// The graph list index of a cached name, -1 when it is not cached.
int GraphicListIndex(const std::string& name);
// The list of a cached index; an empty list for -1 or an index past the lists.
const std::vector<int>& GraphicList(int index);
bool ReLoadGraphic(int mode);
int DeleteCachedGraphics();
