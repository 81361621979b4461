#include "game/display/MessageIcon.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "Source/Library/Main/VdGraphics.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageFont.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

constexpr int kIconCount = 10000;
constexpr const char* kIconFolder = "BasicData/";
constexpr const char* kIconListName = "EncodedIconList.xxxxx";

// Whether a file name is "icon" + 1 to `wildcards` characters + ".png", letter case aside. The
// folder search of the platform lets a wildcard match nothing at the end of the name part, which is
// what this matches without changing the process's current folder.
bool MatchesIconPattern(const std::wstring& name, size_t wildcards) {
  if (name.size() < 8 || name.size() > 8 + wildcards) return false;
  auto lower = [](std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  };
  const std::wstring low = lower(name);
  return low.compare(0, 4, L"icon") == 0 && low.compare(low.size() - 4, 4, L".png") == 0;
}

// The decimal value of up to `count` characters after "icon", as the C library reads a number.
int NumberAfterIcon(const std::wstring& name, size_t count) {
  const std::string digits = WideToUtf8(name.substr(4, std::min(count, name.size() - 4)).c_str());
  return LeadingNumber(digits);
}

}  // namespace

std::vector<IconSource> ParseIconList(const std::string& raw) {
  std::string text = raw.substr(0, raw.find('\0'));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  std::vector<IconSource> sources;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < 4) continue;
    sources.push_back({kIconFolder + line, LeadingNumber(std::string_view(line).substr(4, 4))});
  }
  return sources;
}

std::vector<IconSource> SearchIconFolder(const std::string& folder) {
  std::vector<IconSource> sources;
  // The search runs in the icon folder and leaves the executable's folder current, as the other
  // loaders expect it. The pattern keeps the folder, so a folder that is missing finds nothing
  // rather than the icons of the folder that happened to be current.
  SetCurrentDirectoryW(Utf8ToWide(folder.c_str()));
  for (const size_t wildcards : {size_t{3}, size_t{4}}) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = std::wstring(Utf8ToWide(folder.c_str())) + L"icon*.png";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    std::vector<std::wstring> names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names) {
      if (!MatchesIconPattern(name, wildcards)) continue;
      const int number = NumberAfterIcon(name, wildcards);
      if (wildcards == 4 && number < 1000) continue;
      sources.push_back({kIconFolder + std::string(WideToUtf8(name.c_str())), number});
    }
  }
  SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  return sources;
}

void LoadMessageIcons() {
  ResetFontSizeTables();
  MessageFontTableRecord& table = MessageFontTable;
  for (int handle : table.iconHandles)
    if (handle > 0) VaDed::Gfx_DeleteGraph(handle);
  table.iconHandles.clear();
  table.iconWidths.assign(kIconCount, 0);
  table.iconHeights.assign(kIconCount, 0);

  // The list and the folder are those the icons load from: the data folder's BasicData.
  std::vector<unsigned char> bytes;
  const std::vector<IconSource> sources =
      ReadGameFile(DataFolderPath + kIconFolder + kIconListName, bytes)
          ? ParseIconList(std::string(bytes.begin(), bytes.end()))
          : SearchIconFolder(DataFolderPath + kIconFolder);
  for (const IconSource& source : sources) {
    if (source.number < 0 || source.number >= kIconCount) continue;
    // A name that leads out of the game folder counts as missing.
    if (!IsInsideGameFolder(DataFolderName + source.name)) continue;
    const int graph = LoadDividedGraphic(1, 1, nullptr, true, source.name);
    if (graph == -1) continue;
    if (table.iconHandles.size() <= static_cast<size_t>(source.number))
      table.iconHandles.resize(static_cast<size_t>(source.number) + 1, 0);
    int& slot = table.iconHandles[static_cast<size_t>(source.number)];
    if (slot > 0) VaDed::Gfx_DeleteGraph(slot);  // a second file of the same number replaces the first
    slot = graph;
    VaDed::Gfx_GetGraphSize(graph, &table.iconWidths[static_cast<size_t>(source.number)],
                            &table.iconHeights[static_cast<size_t>(source.number)]);
  }
}
