/*
 * Loads images by name once and keeps them as lists of graph handles, the whole image first and
 * its pieces after it. LoadGraphic reads the file into memory, makes the graph, cuts it and
 * records the name's index, which GraphicListIndex and GraphicList turn back into handles. The
 * index, column, row and list containers must grow together, because one index serves them.
 * ReLoadGraphic makes the images anew under the same indexes, and DeleteCachedGraphics frees the
 * handles and empties the cache.
 */
#include "MapDrawGraphicLoader.h"

#include <algorithm>
#include <cctype>

#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/shell/ShellGlobals.h"

namespace {

// False means that the file could not be opened. An empty file or a failed read still gives true
// with no bytes, and it is then up to the caller's graph creation to fail.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
  const int file = VaDed::OpenFileHandle(path.c_str(), 0);
  if (file == 0 || file == -1) return false;
  const int64_t size = VaDed::GetFileSizeByName(path.c_str());
  bytes.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
  const int64_t read = size > 0 ? VaDed::ReadFileHandle(bytes.data(), size, file) : 0;
  VaDed::DeleteFileHandle(file);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  return true;
}

// Needs the whole graph in list[0]; the piece at row r and column c lands at 1 + r * columns + c.
// Sizes divide without remainder: 100 pixels in 3 columns give pieces of 33, and the last pixel is
// in none.
void DerivePieces(std::vector<int>& list, int columns, int rows) {
  int w = 0, h = 0;
  VaDed::Gfx_GetGraphSize(list[0], &w, &h);
  if (columns <= 0 || rows <= 0) return;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      list.push_back(VaDed::Gfx_DeriveGraph(c * (w / columns), r * (h / rows), w / columns, h / rows, list[0]));
}

bool EndsWithMovie(std::string name) {
  // The name is a copy, so the caller's spelling survives. The unsigned cast matters for non-ASCII
  // bytes, since toupper is undefined for negative values.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* ext : {".MP4", ".OGV", ".MPG", ".AVI"})
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
  return false;
}

}  // namespace

bool LoadGraphic(int a, int b, int bySize, const std::string& name) {
  GraphicCache& cache = TheGraphicCache;
  // A cached name keeps the cut of its first load, even if a and b differ this time.
  if (name.empty() || cache.graphicIndex.count(name)) return true;
  const std::string path = DataFolderPath + name;
  std::vector<char> bytes;
  if (!ReadWholeFile(path, bytes)) {
    ShowDataErrorWindow(MessageCatalog(L"■LoadGraphic error:以下のファイルが見つかりません"),
                        FormatDataMessage(MessageCatalog(L"■エラー:「%s」が見つかりません\n"), path.c_str()),
                        MessageCatalog(L"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int graph = VaDed::Gfx_CreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 1, 0);
  if (graph == -1) {
    if (EndsWithMovie(name))
      ShowDataErrorWindow(MessageCatalog(L"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    else
      ShowDataErrorWindow(MessageCatalog(L"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                          MessageCatalog(L"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"), name);
    return false;
  }
  int w = 0, h = 0;
  VaDed::Gfx_GetGraphSize(graph, &w, &h);
  // With bySize 1 a 128 x 96 image cut at 32 x 32 has 4 columns and 3 rows, so 13 entries. A piece
  // size of 0 or less gives a count of 0, and the list holds just the whole graph.
  const int columns = bySize == 1 ? (a > 0 ? w / a : 0) : a;
  const int rows = bySize == 1 ? (b > 0 ? h / b : 0) : b;
  // The list's size before the push is the index the new list will have. Failed loads return
  // earlier and record nothing, so the next call tries the file again.
  cache.graphicIndex[name] = static_cast<int>(cache.graphicLists.size());
  cache.graphicColumns.push_back(columns);
  cache.graphicRows.push_back(rows);
  cache.graphicLists.push_back({graph});
  DerivePieces(cache.graphicLists.back(), columns, rows);
  return true;
}

int GraphicListIndex(const std::string& name) {
  const auto found = TheGraphicCache.graphicIndex.find(name);
  return found == TheGraphicCache.graphicIndex.end() ? -1 : found->second;
}

// The reference points into the cache: a later LoadGraphic may move the lists and
// DeleteCachedGraphics drops them, so fetch it again after either.
const std::vector<int>& GraphicList(int index) {
  static const std::vector<int> empty;
  const auto& lists = TheGraphicCache.graphicLists;
  return index < 0 || static_cast<size_t>(index) >= lists.size() ? empty : lists[static_cast<size_t>(index)];
}

// Mode 0 refills the existing graph and keeps its handles valid. Other modes delete the handles
// and make new ones, so handles copied from a list go stale while indexes still hold. A file that
// cannot be opened is reported and its entry left as it was.
bool ReLoadGraphic(int mode) {
  GraphicCache& cache = TheGraphicCache;
  for (const auto& [name, index] : cache.graphicIndex) {
    if (name.empty()) continue;
    const std::string path = DataFolderPath + name;
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes)) {
      ShowDataErrorWindow(FormatDataMessage(MessageCatalog(L"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                                            path.c_str(), name.c_str()),
                          MessageCatalog(L"ファイル読み込みエラー"), "");
      continue;
    }
    std::vector<int>& list = cache.graphicLists[static_cast<size_t>(index)];
    if (mode == 0) {
      if (!list.empty())
        VaDed::Gfx_RecreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), list[0], nullptr, 0, 1, 0);
      continue;
    }
    for (int graph : list) VaDed::Gfx_DeleteGraph(graph);
    list.clear();
    list.push_back(VaDed::Gfx_CreateGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 1, 0));
    // The stored counts repeat the first cut, so the piece numbers keep their meaning.
    DerivePieces(list, cache.graphicColumns[static_cast<size_t>(index)], cache.graphicRows[static_cast<size_t>(index)]);
  }
  return true;
}

int DeleteCachedGraphics() {
  for (const auto& list : TheGraphicCache.graphicLists)
    for (int graph : list) VaDed::Gfx_DeleteGraph(graph);
  // Emptying the cache with the graphs keeps a name from leading to a deleted handle.
  TheGraphicCache = GraphicCache();
  return 1;
}
