#include "PictureImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureMovie.h"
#include "game/display/GraphicCache.h"
#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsMake.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/GraphicsCalls.h"
#include "game/shell/ShellGlobals.h"

namespace {

bool EndsWithMovieExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

void ReportLoadError(const wchar_t* key, const std::string& path) {
  ShowPictureError(MessageCatalog(L"【ピクチャ表示】ファイル読み込みエラー"), FormatDataMessage(MessageCatalog(key), path.c_str()),
                   FormatErrorLocation());
}

// Opens and reads the file into a graph; -1 after a reported failure. A name that would leave the
// game folder is a missing file.
int LoadGraphFromFile(const std::string& name) {
  const std::string path = PictureDataFolder() + name;
  const int file = PictureNameLeavesGameFolder(name) ? 0 : VaDed::OpenFileHandle(path.c_str(), 0);
  if (file == 0 || file == -1) {
    if (!name.empty() && name != "<<ERROR>>") ReportLoadError(L"%s が見つかりません", path);
    return -1;
  }
  int graph = -1;
  if (TestPlayMode && !EndsWithMovieExtension(path)) {
    const int64_t size = VaDed::GetFileSizeByName(path.c_str());
    std::vector<char> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (size > 0 && VaDed::ReadFileHandle(bytes.data(), size, file) == size)
      graph = VaDed::Gfx_CreateGraphFromMemory(bytes.data(), static_cast<int>(size), nullptr, 0, 1, 0);
  } else {
    graph = VaDed::Gfx_LoadGraphFile(path.c_str(), 0);
  }
  VaDed::DeleteFileHandle(file);
  if (graph == -1)
    ReportLoadError(L"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。", path);
  return graph;
}

// The division check: more columns or rows than pixels falls back to one pattern.
void CheckDivision(int width, int height, int32_t& columns, int32_t& rows) {
  if (columns > width || rows > height) {
    ShowPictureError(FormatDataMessage(MessageCatalog(L"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                                       columns, rows, width, height),
                     "", FormatErrorLocation());
    columns = rows = 1;
  }
}

std::vector<int> CutPatterns(int graph, int32_t columns, int32_t rows, int pw, int ph) {
  std::vector<int> patterns;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) patterns.push_back(VaDed::Gfx_DeriveGraph(c * pw, r * ph, pw, ph, graph));
  return patterns;
}

int MovieVolume(int32_t percent) {
  const double v = 100 - percent;
  return 10000 - static_cast<int>(v * v * v) / 100;
}

bool LoopingMovieName(const std::string& path) {
  for (size_t at = path.find('_'); at != std::string::npos && at + 5 < path.size() + 0; at = path.find('_', at + 1)) {
    const std::string word = path.substr(at, 6);
    if (word == "_loop." || word == "_LOOP.") return true;
  }
  return false;
}

// The capture graphs belong to the system state: the cache never deletes them.
bool IsScreenshotName(const std::string& name) { return !name.empty() && name[0] == '<'; }

int ScreenshotGraph(int kind) {
  const SystemState& s = LiveSystemState();
  return kind == 1 ? s.mapCapture : s.fullCapture;
}

// Loads a picture's file again: a frame is cut 3 x 3 and keeps its size in divX and divY.
bool LoadPictureSourceAgain(Picture& p) {
  if (!p.isShape) return LoadPictureImage(p, p.divX, p.divY, p.fileName);
  const int32_t w = p.divX, h = p.divY;
  const bool loaded = LoadPictureImage(p, 3, 3, p.fileName);
  p.divX = w;
  p.divY = h;
  return loaded;
}

// A data update: every picture takes its image anew from the reloaded cache.
void AttachReloadedImages() {
  for (Picture& p : LivePictures.pictures) {
    if (!p.fileName.empty() && p.fileName[0] != '<') LoadPictureSourceAgain(p);
    if (p.screenshotKind == 1 || p.screenshotKind == 2) {
      p.graphHandle = ScreenshotGraph(p.screenshotKind);
      p.patternGraphs = CutPatterns(p.graphHandle, std::max(p.divX, 1), std::max(p.divY, 1), p.width, p.height);
    }
    if (!p.filters.empty()) {
      p.filteredGraph = -1;
      const auto filters = p.filters;
      for (const auto& record : filters) ApplyPictureFilters(p, record);
    }
  }
}

}  // namespace

void PictureImageCache::Erase(size_t k) {
  if (k >= names.size()) return;
  for (int g : patternLists[k]) VaDed::Gfx_DeleteGraph(g);
  if (!IsScreenshotName(names[k])) VaDed::Gfx_DeleteGraph(graphs[k]);
  const auto at = static_cast<std::ptrdiff_t>(k);
  names.erase(names.begin() + at);
  graphs.erase(graphs.begin() + at);
  kinds.erase(kinds.begin() + at);
  columns.erase(columns.begin() + at);
  rows.erase(rows.begin() + at);
  patternLists.erase(patternLists.begin() + at);
  patternWidths.erase(patternWidths.begin() + at);
  patternHeights.erase(patternHeights.begin() + at);
}

void PictureImageCache::Clear() {
  for (size_t k = 0; k < names.size(); ++k) {
    if (!IsScreenshotName(names[k])) VaDed::Gfx_DeleteGraph(graphs[k]);
    for (int g : patternLists[k]) VaDed::Gfx_DeleteGraph(g);
  }
  names.clear();
  graphs.clear();
  kinds.clear();
  columns.clear();
  rows.clear();
  patternLists.clear();
  patternWidths.clear();
  patternHeights.clear();
}

void ReleasePictureName(const std::string& name, int32_t number) {
  ThePictureImageCache.pruneCandidates[name] = 1;
  ThePictureImageCache.droppedBy[name] = number;
}

bool LoadPictureImage(Picture& p, int32_t columns, int32_t rows, const std::string& name) {
  PictureImageCache& cache = ThePictureImageCache;
  size_t k = 0;
  for (; k < cache.Size(); ++k)
    if (cache.names[k] == name && cache.columns[k] == columns && cache.rows[k] == rows) break;
  int32_t usedColumns = columns, usedRows = rows;
  if (k == cache.Size()) {
    int graph = -1;
    if (!name.empty() && name[0] == '<') {
      if (name == "<SCREENSHOT>") graph = ScreenshotGraph(2);
      else if (name == "<MAP_SCREENSHOT>") graph = ScreenshotGraph(1);
      else return false;  // other keywords have no graph
      if (graph == -1) {
        // A capture not taken yet: the picture is shown without a graph, and nothing is cached
        // or reported, so that a later show finds the capture once it is taken.
        p.graphHandle = -1;
        p.patternGraphs.assign(1, -1);
        p.fromWidth = p.width;
        p.fromHeight = p.height;
        p.width = p.height = 0;
        p.isMovie = 0;
        p.movieLoop = 0;
        p.shapeKind = -1;
        p.shapeFill = 1;
        p.divX = p.divY = 1;
        return true;
      }
    } else {
      graph = LoadGraphFromFile(name);
      if (graph == -1) return false;
    }
    Gfx_GraphMoviePlay(graph, 1, 0);
    p.movieLoop = -1;
    p.isMovie = 0;
    if (Gfx_GraphCarriesMovie(graph)) {
      p.isMovie = 1;
      Gfx_GraphMovieSeek(graph, 0);
      Gfx_GraphMoviePlay(graph, 1, 0);
      Gfx_GraphMovieSetVolume(MovieVolume(LiveSystemState().bgmMasterVolume), graph);
      p.movieLoop = LoopingMovieName(PictureDataFolder() + name) ? 1 : 0;
      p.moviePosition = 0;
      p.moviePlaying = 1;
      p.movieVolume = 100;
      p.movieSpeed = 100;
    }
    cache.graphs.push_back(graph);
    cache.names.push_back(name);
    cache.columns.push_back(columns);
    cache.rows.push_back(rows);
    cache.patternLists.emplace_back();
    cache.kinds.push_back((p.isMovie == 1 ? 1 : 0) + (p.movieLoop == 1 ? 2 : 0));
    k = cache.Size() - 1;
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(graph, &w, &h);
    CheckDivision(w, h, usedColumns, usedRows);
    const int pw = w / std::max(usedColumns, 1), ph = h / std::max(usedRows, 1);
    cache.patternWidths.push_back(pw);
    cache.patternHeights.push_back(ph);
    cache.patternLists[k] = CutPatterns(graph, usedColumns, usedRows, pw, ph);
  } else {
    // The entry was cut 1 x 1 when its division did not fit the image; a picture that took the
    // requested division would then index patterns the entry never made.
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(cache.graphs[k], &w, &h);
    const bool divisionError = columns > w || rows > h;
    usedColumns = divisionError ? 1 : columns;
    usedRows = divisionError ? 1 : rows;
  }
  p.graphHandle = cache.graphs[k];
  p.patternGraphs = cache.patternLists[k];
  p.fromWidth = p.width;
  p.fromHeight = p.height;
  p.width = cache.patternWidths[k];
  p.height = cache.patternHeights[k];
  p.isMovie = cache.kinds[k] & 1;
  p.movieLoop = (cache.kinds[k] >> 1) & 1;
  p.shapeKind = -1;
  p.shapeFill = 1;
  p.divX = usedColumns;
  p.divY = usedRows;
  return true;
}

bool ReloadPictureImage(Picture& p, int32_t columns, int32_t rows, const std::string& name) {
  const int graph = LoadGraphFromFile(name);
  if (graph == -1) return false;
  int w = 0, h = 0;
  VaDed::Gfx_GetGraphSize(graph, &w, &h);
  CheckDivision(w, h, columns, rows);
  const int pw = w / std::max(columns, 1), ph = h / std::max(rows, 1);
  p.graphHandle = graph;
  p.patternGraphs = CutPatterns(graph, columns, rows, pw, ph);
  p.fromWidth = p.width;
  p.fromHeight = p.height;
  p.width = pw;
  p.height = ph;
  Gfx_GraphMoviePlay(graph, 1, 0);
  p.isMovie = Gfx_GraphCarriesMovie(graph) ? 1 : 0;
  p.shapeKind = -1;
  p.shapeFill = 1;
  p.divX = columns;
  p.divY = rows;
  return true;
}

void ReloadPictureImages(int mode) {
  PictureImageCache& cache = ThePictureImageCache;
  for (size_t k = 0; k < cache.Size(); ++k) {
    if (!cache.names[k].empty() && cache.names[k][0] == '<') continue;
    const std::string path = PictureDataFolder() + cache.names[k];
    if (mode == 0) {
      VaDed::Gfx_ReloadGraphFile(path.c_str(), cache.graphs[k], 0);
      continue;
    }
    for (int g : cache.patternLists[k]) VaDed::Gfx_DeleteGraph(g);
    VaDed::Gfx_DeleteGraph(cache.graphs[k]);
    cache.graphs[k] = VaDed::Gfx_LoadGraphFile(path.c_str(), 0);
    int w = 0, h = 0;
    VaDed::Gfx_GetGraphSize(cache.graphs[k], &w, &h);
    // The file may have changed: its patterns are cut as a first load would cut them (one pattern
    // when the division is larger than the image, reported then), and the pictures that take the
    // entry again get the pattern size of the file as it is now.
    int32_t columns = std::max(cache.columns[k], 1), rows = std::max(cache.rows[k], 1);
    if (columns > w || rows > h) columns = rows = 1;
    cache.patternWidths[k] = w / columns;
    cache.patternHeights[k] = h / rows;
    cache.patternLists[k] = CutPatterns(cache.graphs[k], columns, rows, w / columns, h / rows);
  }
  for (Picture& p : LivePictures.pictures)
    if (p.moviePosition >= 0) p.movieResync = 1;
  SystemState& s = LiveSystemState();
  if (s.mapCaptureSource != -1) s.mapCapture = Gfx_GraphFromSoftImage(s.mapCaptureSource);
  if (s.fullCaptureSource != -1) s.fullCapture = Gfx_GraphFromSoftImage(s.fullCaptureSource);
  if (mode == 1) AttachReloadedImages();
  // A lost device takes the mask screen's pixels with it: it is drawn again from its record.
  MaskGraphicCache_Reload();
}

void PrunePictureNameCache() {
  PictureImageCache& cache = ThePictureImageCache;
  for (const auto& [name, flag] : cache.pruneCandidates) {
    const auto owner = cache.droppedBy.find(name);
    bool inUse = false;
    for (const Picture& p : LivePictures.pictures) {
      // The picture that released the name does not hold it, unless a live copy took its number.
      if (owner != cache.droppedBy.end() && p.number == owner->second && p.erased) continue;
      if (p.fileName == name) {
        inUse = true;
        break;
      }
    }
    if (inUse) continue;
    for (size_t k = 0; k < cache.Size();) {
      if (cache.names[k] == name) cache.Erase(k);
      else ++k;
    }
  }
  cache.pruneCandidates.clear();
  cache.droppedBy.clear();
}

void ReloadPicturesFromPath(const std::string& name) {
  PictureImageCache& cache = ThePictureImageCache;
  // Names compare without regard to letter case, whole: "Picture/a" leaves "Picture/ab.png" alone.
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string key = lower(name);
  auto under = [&key, &lower](const std::string& entry) { return lower(entry) == key; };
  // The screenshot graphs belong to the system state, not to the cache.
  for (size_t k = 0; k < cache.Size();) {
    if (under(cache.names[k])) {
      cache.Erase(k);
    } else {
      ++k;
    }
  }
  for (Picture& p : LivePictures.pictures) {
    if (p.fileName.empty() || !under(p.fileName)) continue;
    const auto filters = p.filters;
    if (p.filteredGraph != -1) {
      for (int g : p.patternGraphs) VaDed::Gfx_DeleteGraph(g);
      VaDed::Gfx_DeleteGraph(p.filteredGraph);
      p.filteredGraph = p.unfilteredGraph = -1;
    }
    LoadPictureSourceAgain(p);
    for (const auto& record : filters) ApplyPictureFilters(p, record);
  }
}

std::string GetPictureFileName(int32_t number) {
  const Picture* p = FindPicture(number);
  if (!p) return "<<NotFound>>";
  return p->isString ? p->text.sourceText : p->fileName;
}
