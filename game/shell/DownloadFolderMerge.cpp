#include "game/shell/DownloadFolderMerge.h"

#include <windows.h>

#include <string>

#include "game/shell/ShellGlobals.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TextConvert.h"

namespace {

// The folder mover takes its paths in the system code page.
std::string ToSystemCodePage(const std::string& utf8) {
  const wchar_t* wide = Utf8ToWide(utf8.c_str());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string text(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), bytes, nullptr, nullptr) <= 0) return {};
  text.resize(static_cast<size_t>(bytes) - 1);
  return text;
}

}  // namespace

void MergeNetDownloadFolder() {
  const std::string data = ToSystemCodePage(DataFolderPath);
  if (data.empty()) return;
  const std::string source = data + "_NetDownloadData";
  // A link in its place is not the game's own folder: it is neither emptied nor removed.
  const DWORD attributes = GetFileAttributesA((source + "\\").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return;
  std::string target = data;
  if (target.back() == '/' || target.back() == '\\') target.pop_back();
  MoveFolderContents(source.c_str(), target.c_str());
  RemoveDirectoryA(source.c_str());
}
