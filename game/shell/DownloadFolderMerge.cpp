#include "game/shell/DownloadFolderMerge.h"

#include <windows.h>

#include <string>

#include "game/shell/ShellGlobals.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TextConvert.h"

namespace {

// The folder mover takes its paths in the system code page.
std::string ToSystemCodePage(const std::string& utf8) { return WideToCodePageString(CP_ACP, Utf8ToWide(utf8.c_str())); }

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
