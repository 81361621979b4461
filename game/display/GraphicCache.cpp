/*
 * Loads image files as graph handles, optionally cut into a grid of patterns. LoadGraphic
 * registers an image under its name: graphicIndex gives one position that is shared by
 * graphicLists, graphicColumns and graphicRows, so the three must grow together. CachedGraphic
 * looks a name up, ReLoadGraphic renews what is registered from the files, and
 * DeleteCachedGraphics drops it. LoadDividedGraphic bypasses this record, so its caller has to
 * delete the handles.
 */
#include "game/display/GraphicCache.h"

#include <algorithm>
#include <cctype>

#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ShellGlobals.h"

GraphicCacheRecord GraphicCache;

namespace {

bool IsMovieName(const std::string& name) {
  std::string upper = name;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes of non-ASCII names can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* extension : {".MP4", ".OGV", ".MPG", ".AVI"})
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, extension) == 0) return true;
  return false;
}

// Appends the patterns of graph, row by row, to list.
void DerivePatterns(std::vector<int>& list, int graph, int columns, int rows) {
  int width = 0, height = 0;
  VaDed::Gfx_GetGraphSize(graph, &width, &height);
  if (columns < 1 || rows < 1) return;
  // Integer division drops the remainder: 100 pixels in 3 columns give 33 each, and the last pixel
  // column belongs to no pattern.
  const int w = width / columns, h = height / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) list.push_back(VaDed::Gfx_DeriveGraph(c * w, r * h, w, h, graph));
}

int GraphFromMemory(const std::vector<unsigned char>& bytes) {
  return VaDed::Gfx_CreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 1, 0);
}

}  // namespace

// False means that the file could not be opened. An empty file gives true with no bytes, so
// callers notice it only when the graph cannot be made.
bool ReadGameFile(const std::string& path, std::vector<unsigned char>& bytes) {
  const int handle = VaDed::OpenFileHandle(path.c_str(), 0);
  if (handle == 0 || handle == -1) return false;
  const int64_t size = VaDed::GetFileSizeByName(path.c_str());
  bytes.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
  if (!bytes.empty()) {
    const int64_t read = VaDed::ReadFileHandle(bytes.data(), static_cast<int64_t>(bytes.size()), handle);
    // A short read shrinks the buffer to what arrived, and a negative result empties it, so no
    // zero padding passes for file data.
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, static_cast<int64_t>(bytes.size()))));
  }
  VaDed::DeleteFileHandle(handle);
  return true;
}

bool LoadGraphic(int a, int b, int bySize, const std::string& name) {
  // A name already registered keeps its first division; other values for a and b have no effect on
  // it.
  if (name.empty() || GraphicCache.graphicIndex.count(name)) return true;
  const std::string path = DataFolderPath + name;
  std::vector<unsigned char> bytes;
  if (!ReadGameFile(path, bytes)) {
    ShowDataErrorWindow(MessageCatalog(L"■LoadGraphic error:以下のファイルが見つかりません"),
           FormatDataMessage(MessageCatalog(L"■エラー:「%s」が見つかりません\n"), path.c_str()),
           MessageCatalog(L"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int graph = GraphFromMemory(bytes);
  if (graph == -1) {
    // Only the message differs for a movie. Neither case registers anything, so a later call tries
    // the file again.
    if (IsMovieName(name)) {
      ShowDataErrorWindow(MessageCatalog(L"■LoadGraphic error:動画ファイルは読み込めません"), name, std::string());
    } else {
      ShowDataErrorWindow(MessageCatalog(L"【アクセスエラー】ファイルにアクセスできませんでした。 "),
             MessageCatalog(L"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"), name);
    }
    return false;
  }
  int width = 0, height = 0;
  VaDed::Gfx_GetGraphSize(graph, &width, &height);
  int columns = a, rows = b;
  // Here a and b are the size of a pattern instead of a count: a width of 320 with a = 32 gives 10
  // columns.
  if (bySize == 1) {
    // Only a size of 0 cannot divide; a negative one gives a negative count, which cuts nothing.
    columns = a != 0 ? width / a : 0;
    rows = b != 0 ? height / b : 0;
  }
  // The position is taken before the list is appended, so the size is the index the new entry will
  // have.
  GraphicCache.graphicIndex[name] = static_cast<int>(GraphicCache.graphicLists.size());
  GraphicCache.graphicColumns.push_back(columns);
  GraphicCache.graphicRows.push_back(rows);
  // Entry 0 is the whole image and the patterns follow: in a 4 by 4 division, row 1, column 2 is
  // entry 1 + 4 + 2 = 7.
  std::vector<int>& list = GraphicCache.graphicLists.emplace_back(1, graph);
  DerivePatterns(list, graph, columns, rows);
  return true;
}

bool ReLoadGraphic(int mode) {
  for (const auto& [name, entry] : GraphicCache.graphicIndex) {
    if (name.empty()) continue;
    const std::string path = DataFolderPath + name;
    std::vector<unsigned char> bytes;
    if (!ReadGameFile(path, bytes)) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"), path.c_str(),
                               name.c_str()),
             MessageCatalog(L"ファイル読み込みエラー"), std::string());
      // A file that is gone keeps its present graphs, and the others are still renewed.
      continue;
    }
    std::vector<int>& list = GraphicCache.graphicLists[static_cast<size_t>(entry)];
    if (mode == 1) {
      // Mode 1 replaces the handles, so ones fetched earlier through CachedGraphic are no longer
      // valid. The stored columns and rows repeat the first division.
      for (int graph : list) VaDed::Gfx_DeleteGraph(graph);
      list.clear();
      const int graph = GraphFromMemory(bytes);
      list.push_back(graph);
      DerivePatterns(list, graph, GraphicCache.graphicColumns[static_cast<size_t>(entry)],
                     GraphicCache.graphicRows[static_cast<size_t>(entry)]);
    } else if (mode == 0 && !list.empty()) {
      // Mode 0 loads the picture into the existing handle, so entry 0 keeps its number.
      VaDed::Gfx_RecreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), list[0], nullptr, 0, 1, 0);
    }
  }
  return true;
}

int DeleteCachedGraphics() {
  for (const std::vector<int>& list : GraphicCache.graphicLists)
    for (int graph : list) VaDed::Gfx_DeleteGraph(graph);
  // Resetting the whole record keeps the index from pointing at deleted graphs; names must be
  // loaded anew.
  GraphicCache = GraphicCacheRecord();
  return 1;
}

// Gives the whole image, or -1 for a name not registered; it does not load anything itself.
int CachedGraphic(const std::string& name) {
  const auto found = GraphicCache.graphicIndex.find(name);
  if (found == GraphicCache.graphicIndex.end()) return -1;
  const std::vector<int>& list = GraphicCache.graphicLists[static_cast<size_t>(found->second)];
  return list.empty() ? -1 : list[0];
}

int LoadDividedGraphic(int columns, int rows, std::vector<int>* patterns, bool quiet, const std::string& name) {
  if (name.empty()) return -1;
  const std::string path = DataFolderPath + name;
  auto missing = [&] {
    // The quiet flag suppresses just this message; a file that exists but cannot be read as an
    // image is still reported.
    if (!quiet)
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"■ファイル %s (分割 %d,%d)が見つかりません\n"), path.c_str(), columns, rows),
             MessageCatalog(L"ファイル読み込みエラー"), std::string());
    return -1;
  };
  std::vector<unsigned char> bytes;
  int graph = -1;
  if (TestPlayMode) {
    if (!ReadGameFile(path, bytes)) return missing();
    graph = GraphFromMemory(bytes);
  } else {
    // Outside test play the file is opened merely to see whether it exists, and the image is then
    // loaded by its path.
    const int handle = VaDed::OpenFileHandle(path.c_str(), 0);
    if (handle == 0 || handle == -1) return missing();
    graph = VaDed::Gfx_LoadGraphFile(path.c_str(), 0);
    VaDed::DeleteFileHandle(handle);
  }
  if (graph == -1)
    ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name.c_str()),
           std::string(), FormatErrorLocation());
  // A division of 1 by 1 leaves the caller's list untouched. Otherwise it is replaced: 3 by 3
  // gives 10 entries, the number ChoiceWindow_LoadImage checks for.
  if (patterns && (columns > 1 || rows > 1)) {
    *patterns = {graph};
    DerivePatterns(*patterns, graph, columns, rows);
  }
  return graph;
}
