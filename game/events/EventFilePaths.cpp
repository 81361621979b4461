/*
 * Judges file names given by events, almost wholly by their text. The name tests compare in upper
 * case, and those that look at the last component or at folders first drop trailing dots and
 * blanks, so other spellings of one file get the same answer. NamesGameData and TouchesGameFiles
 * combine the smaller tests; only the latter also asks the disk whether a data file exists.
 */
#include "EventFilePaths.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because toupper is undefined for negative values, which the
  // bytes of UTF-8 text above 0x7F can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return out;
}

bool IsSeparator(char ch) { return ch == '/' || ch == '\\'; }

// The last component, with the trailing dots and blanks the file system drops.
std::string LastComponent(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  // A name such as "data/Tool.exe. " ends up as "TOOL.EXE"; one that ends in a separator gives an
  // empty string.
  std::string last(cut == std::string_view::npos ? name : name.substr(cut + 1));
  while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
  return Upper(last);
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string CleanEventFileName(std::string name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch == '\x01' && i + 2 < name.size() && name[i + 1] == '\x02' && name[i + 2] == '\x01') {
      ch = '\\';
      i += 2;
    }
    // Looks at the output, not the input, so a code next to a plain backslash also merges into
    // one. Forward slashes are kept as they are.
    if (ch == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(ch);
  }
  return out;
}

bool IsEventPathSafe(const std::string& name) { return IsSafeDataPath(1, name.c_str()); }

bool LeavesGameFolder(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return true;
  if (!name.empty() && IsSeparator(name.front())) return true;
  size_t start = 0;
  // The "<=" allows a last, empty component after a closing separator; start then passes the size
  // and the loop ends.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    // Only a whole component counts: "a..b" passes here, while "save/../x" is refused although it
    // would lead back inside.
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return !IsInsideGameFolder(name);
}

bool NamesProgramFile(std::string_view name) {
  static constexpr std::array<std::string_view, 11> ProgramExtensions{
      ".EXE", ".DLL", ".COM", ".BAT", ".CMD", ".SCR", ".CPL", ".OCX", ".SYS", ".DRV", ".MSI"};
  const std::string last = LastComponent(name);
  return std::any_of(ProgramExtensions.begin(), ProgramExtensions.end(), [&](std::string_view e) { return EndsWith(last, e); });
}

bool NamesBasicDataFile(std::string_view name) {
  const std::string upper = Upper(name);
  const bool inFolder = upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos;
  return inFolder && (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos);
}

bool NamesCodeFile(std::string_view name) {
  // Holds the list of NamesProgramFile plus ".COMMON". The arrays are separate, so a new program
  // extension has to go into both.
  static constexpr std::array<std::string_view, 12> CodeExtensions{
      ".EXE", ".DLL", ".COM", ".BAT", ".CMD", ".SCR", ".CPL", ".OCX", ".SYS", ".DRV", ".MSI", ".COMMON"};
  const std::string last = LastComponent(name);
  // An alternate data stream or a short name cannot pass the folder test; the extension decides.
  return std::any_of(CodeExtensions.begin(), CodeExtensions.end(), [&](std::string_view e) { return EndsWith(last, e); });
}

namespace {

// Anything inside a BasicData or MapData folder, the packed archives and "Game.ini".
bool NamesDataFile(std::string_view name) {
  const std::string upper = Upper(name);
  size_t start = 0;
  while (start <= upper.size()) {
    size_t end = start;
    while (end < upper.size() && !IsSeparator(upper[end])) ++end;
    std::string part = upper.substr(start, end - start);
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // Only a component followed by a separator is a folder, so a plain file called "BasicData"
    // does not match.
    const bool folder = end < upper.size();
    if (folder && (part == "BASICDATA" || part == "MAPDATA")) return true;
    start = end + 1;
  }
  const std::string last = LastComponent(name);
  if (last == "GAME.INI") return true;
  // The fallback matters: an empty extension would make EndsWith true for every name.
  const std::string archive = Upper(ArchiveExtension.empty() ? std::string(".zirn") : ArchiveExtension);
  return EndsWith(last, archive);
}

}  // namespace

bool NamesGameData(std::string_view name) { return NamesCodeFile(name) || NamesDataFile(name); }

std::string EventGameFolder() {
  // ExeFolder is returned unchanged, so it must already end in a separator; one is added only to
  // the GameFolder() result.
  if (!ExeFolder.empty()) return ExeFolder;
  std::string folder = GameFolder();
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
  return folder;
}

const char* OutsideFolderMessage() {
  return MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
}

bool TouchesGameFiles(std::string_view name) {
  // A program name counts even if no such file exists yet, while a data file counts only once it
  // is on the disk.
  if (NamesProgramFile(name)) return true;
  if (!NamesDataFile(name)) return false;
  return GetFileAttributesW(Utf8ToWideString(EventGameFolder() + std::string(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}
