// The extended system command (code 10001): restart, make a folder, save the screen, copy a file,
// and the image-tile list of the map.
#include "ExtendedSystemCommand.h"

#include <windows.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "game/display/TextEscape.h"
#include "Source/Library/Main/VdGraphicsSave.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"
#include "game/events/CommandArgument.h"

namespace {

enum SubCommand : int32_t { Restart = 14, MakeFolder = 16, SaveScreen = 17, CopyAFile = 18, ImageTile = 20 };

std::wstring GamePath(const std::string& name) { return Utf8ToWideString(EventGameFolder() + name); }

void ReportOutside(const std::string& name) {
  ShowDataErrorWindow(MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
                      FormatErrorLocation());
}

// The destination goes first, so a copy from a missing source (an empty source name among them)
// leaves no destination behind: the game reads the file's absence. A failed copy goes unreported,
// as the game expects. Neither file may lie outside the game folder, and the destination may not
// be the player's program, a library or the game's own data, which the delete would lose.
void CopyEventFile(const std::string& text) {
  const size_t mark = text.find(">>");
  if (mark == std::string::npos) {
    ShowDataErrorWindow("[Copy Error] Not found \">>\"", FormatErrorLocation(), "");
    return;
  }
  const std::string source = text.substr(0, mark), destination = text.substr(mark + 2);
  for (const std::string* name : {&source, &destination}) {
    if (LeavesGameFolder(*name)) {
      ReportOutside(*name);
      return;
    }
  }
  if (TouchesGameFiles(destination)) {
    ReportOutside(destination);
    return;
  }
  // No destination names nothing to delete, and a copy to it fails.
  if (destination.empty()) return;
  const std::wstring from = GamePath(source), to = GamePath(destination);
  // A file is already its own copy; deleting the destination first would lose it.
  std::error_code error;
  if (!source.empty() && std::filesystem::equivalent(from, to, error)) return;
  DeleteFileW(to.c_str());
  // An empty source names no file (the bare game folder would be what its path reaches).
  if (!source.empty()) CopyFileW(from.c_str(), to.c_str(), FALSE);
}

// The text up to the next separator (the rest of the text when there is none), and the position
// after the separator (unchanged when there is none, or the end when past it).
std::string Field(const std::string& text, size_t& at, char separator, bool endWithoutSeparator) {
  const size_t found = text.find(separator, at);
  std::string field = text.substr(std::min(at, text.size()), found == std::string::npos ? std::string::npos : found - at);
  if (found != std::string::npos) at = found + 1;
  else if (endWithoutSeparator) at = text.size();
  return field;
}

void SetImageTile(const std::string& text) {
  SystemState& state = LiveSystemState();
  if (text == "RESET") {
    state.imageTileNames.clear();
    state.imageTileX.clear();
    state.imageTileY.clear();
    state.imageTileFrames.clear();
    state.imageTilePeriods.clear();
    return;
  }
  const size_t arrow = text.find("=>");
  if (arrow == std::string::npos) {
    ShowDataErrorWindow("[MapSetting Error] Not found \"=>\"", FormatErrorLocation(), "");
    return;
  }
  const std::string name = text.substr(0, arrow), rest = text.substr(arrow + 2);
  size_t at = 0;
  const int32_t slot = LeadingNumber(Field(rest, at, ',', false));
  const int32_t x = LeadingNumber(Field(rest, at, ',', false));
  const int32_t y = LeadingNumber(Field(rest, at, '/', true));
  const int32_t frames = LeadingNumber(Field(rest, at, ',', true));
  const int32_t period = LeadingNumber(Field(rest, at, ',', true));
  if (slot <= 0) return;
  const auto index = static_cast<size_t>(slot) + 1;
  if (state.imageTileNames.size() <= index) {
    // The five lists stay of one length: room for all of them is made before any grows, and a slot
    // whose lists memory cannot hold stores nothing.
    const std::array<std::vector<int32_t>*, 4> numbers{&state.imageTileX, &state.imageTileY, &state.imageTileFrames,
                                                       &state.imageTilePeriods};
    try {
      state.imageTileNames.reserve(index + 1);
      for (std::vector<int32_t>* list : numbers) list->reserve(index + 1);
    } catch (const std::exception&) {
      return;
    }
    state.imageTileNames.resize(index + 1);
    for (std::vector<int32_t>* list : numbers) list->resize(index + 1, 0);
  }
  state.imageTileNames[index] = name;
  state.imageTileX[index] = x;
  state.imageTileY[index] = y;
  state.imageTileFrames[index] = std::max(frames, 1);
  state.imageTilePeriods[index] = std::max(period, 1);
  LinkedRunState().TileSetRefreshRequested = 1;
}

}  // namespace

void EventInterpreter::ExtendedSystemCommand() {
  const EventCommand& c = *currentCommand;
  const std::string operand = c.textArguments.empty() ? std::string() : c.textArguments[0];
  const auto expanded = [&] { return ExpandTextEscapes(operand, eventId, commonEventId, mapId, TextEscapeForm::FileName); };
  switch (Argument(c, 1)) {
    case Restart:
      if (RestartGameHook) RestartGameHook();
      std::exit(0);
    case MakeFolder:
      // An empty name makes nothing, as the system's own call would.
      if (LeavesGameFolder(operand)) ReportOutside(operand);
      else if (!operand.empty()) CreateDirectoryW(GamePath(operand).c_str(), nullptr);
      return;
    case SaveScreen: {
      const std::string name = expanded();
      if (LeavesGameFolder(name) || TouchesGameFiles(name)) {
        ReportOutside(name);
        return;
      }
      if (name.empty()) return;
      // A save that fails is not reported: the game goes on.
      VaDed::Gfx_SaveScreenRectW(0, 0, ScreenWidth, ScreenHeight, GamePath(name).c_str(), 1, 95, 1, -1);
      return;
    }
    case CopyAFile: CopyEventFile(expanded()); return;
    case ImageTile: SetImageTile(expanded()); return;
    default: return;
  }
}
