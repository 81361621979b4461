/*
 * Answers the string operation command's questions about the running game and does its file work:
 * reading and writing texts, listing folders and encoding files. A special source is first matched
 * against the query keywords and, failing that, taken as the name of a text file. An empty
 * optional tells the command to stop without storing anything, while ordinary failures come back
 * as texts such as "-1", "0" or "<NoFile>" that the game's events can test. File names are checked
 * against the game folder before anything is opened.
 */
#include "StringOperationFiles.h"

#include <windows.h>

#include <cstdio>
#include <map>

#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "game/display/Picture.h"
#include "game/display/TextEscape.h"
#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdSound.h"
#include "Source/Library/Main/VdSoundStream.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/data/DataReadBuffer.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/map/MapObject.h"
#include "game/shell/ControlText.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TextConvert.h"

namespace {

const char* const NoFile = "<NoFile>";
const char Utf8Mark[] = "\xEF\xBB\xBF";


bool GameTextIsUtf8() { return GameBasicData.textsAreUtf8 != 0; }

// The refusal of a read or write name holding ":" or "..", or otherwise leaving the game folder
// (a root or a share); only test play names it.
bool RefuseName(const std::string& name) {
  // The test is on plain substrings, so a name like "a..b.txt" is refused too. The return value is
  // the same in and out of test play; only the window differs.
  const bool climbs = name.find(':') != std::string::npos || name.find("..") != std::string::npos;
  if (!climbs && !LeavesGameFolder(name)) return false;
  if (TestPlayMode)
    ShowDataErrorWindow(MessageCatalog(L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                        OutsideFolderMessage(), FormatErrorLocation());
  return true;
}


std::string SoundTime(const std::string& name) {
  if (LeavesGameFolder(name)) return "-1";
  const int handle = VaDed::LoadStreamingSoundFileWide(Utf8ToWideString(name).c_str());
  if (handle == -1) return "-1";
  const int64_t length = VaDed::GetSoundHandleTotalTime(handle);
  // The handle is needed for the length alone and is released before returning.
  VaDed::DeleteSoundHandle(handle);
  return std::to_string(length);
}

std::string FileExists(const std::string& name) {
  if (name.empty() || LeavesGameFolder(name)) return "0";
  VaDed::FileInfoChar info{};
  // Existence is asked by a search, whose handle must be closed once something is found.
  const intptr_t find = VaDed::FileStreamFindFirst(name.c_str(), &info);
  if (find == -1) return "0";
  VaDed::FileStreamFindClose(find);
  return "1";
}

std::string MapEventIdFromName(const std::string& name) {
  const auto at = TheMapObject.eventNames.find(name);
  return at == TheMapObject.eventNames.end() ? "-1" : std::to_string(at->second);
}

std::string MapEventNameFromId(const std::string& operand) {
  const int32_t id = LeadingNumber(operand);
  const std::string* name = nullptr;
  // The loop does not stop at a match, so with duplicate IDs the last event's name is returned.
  for (const Game_Event& event : TheMapObject.events)
    if (event.data.id == id) name = &event.data.name;
  return name ? *name : NotFoundText;
}

std::string CommonEventIdFromName(const std::string& name) {
  const auto at = CommonEventNameIndex.find(name);
  return at == CommonEventNameIndex.end() ? "-1" : std::to_string(at->second);
}

std::string PictureFileName(const std::string& operand) {
  const Picture* picture = FindPicture(LeadingNumber(operand));
  if (!picture) return NotFoundText;
  return picture->isString ? picture->text.sourceText : picture->fileName;
}

std::string TileFileName(const std::string& operand) {
  const int32_t index = LeadingNumber(operand);
  // Guards the index below: 0 to 31 are the image names that can be asked for.
  if (index < 0 || index > 31) return NotFoundText;
  return TheMapObject.tileSet.imageNames[static_cast<size_t>(index)];
}

std::string MapEventFileName(const std::string& operand) {
  // This is a position in the event list, not an event ID as in MapEventNameFromId.
  const int32_t position = LeadingNumber(operand);
  if (position < 0 || position >= static_cast<int32_t>(TheMapObject.events.size())) return NotFoundText;
  const Game_Event& event = TheMapObject.events[static_cast<size_t>(position)];
  // A tile graphic of 5 gives "<TILE>37"; the sum is made in 64 bits so that it cannot overflow.
  // Otherwise the graphic name comes first and each overlay follows on its own line.
  if (event.tileGraphic >= 0) return "<TILE>" + std::to_string(int64_t{event.tileGraphic} + 32);
  std::string text = event.graphicName;
  for (const std::string& overlay : event.overlays) text += "\n" + overlay;
  return text;
}

std::string StringWidth(EventInterpreter& interpreter, std::string text) {
  // These replacements come before expansion and stripping, so that each such sequence or
  // backslash counts as one X. Line breaks go last, which makes the width that of all lines joined
  // together.
  text = ReplaceAll(std::move(text), "\x01\x02\x01", "X");
  text = ReplaceAll(std::move(text), "\\", "X");
  text = StripControlCodes(ExpandTextEscapes(text, interpreter.eventId, interpreter.commonEventId, interpreter.mapId,
                                             TextEscapeForm::Plain));
  text = ReplaceAll(ReplaceAll(std::move(text), "\r\n", ""), "\n", "");
  return std::to_string(CountTextDisplayWidth(text.c_str()));
}

std::optional<std::string> ReadTextFile(const std::string& name, int32_t encoding) {
  if (RefuseName(name)) return std::nullopt;
  std::optional<std::string> bytes = ReadEventFile(name);
  if (!bytes) return std::string(NoFile);
  // The text ends at the first zero byte, if there is one.
  std::string text = bytes->substr(0, bytes->find('\0'));
  const bool marked = text.starts_with(Utf8Mark);
  // A game whose texts are not UTF-8 converts every file. Otherwise a marked file is never
  // converted, encoding 2 forces conversion, 0 converts only what is not valid UTF-8, and other
  // values take the bytes as they are.
  const bool convert = !GameTextIsUtf8() || (!marked && (encoding == 2 || (encoding == 0 && !IsValidUtf8(text.c_str()))));
  if (convert) text = CodePageTextToUtf8(text.c_str(), nullptr, CurrentLocaleName());
  if (text.starts_with(Utf8Mark)) text.erase(0, 3);
  return text;
}

}  // namespace

// Gives the raw bytes, zero bytes included; an unreadable file gives no value, which callers turn
// into "<NoFile>".
std::optional<std::string> ReadEventFile(const std::string& name) {
  DataReadBuffer buffer;
  if (!buffer.ReadWholeFile(name)) return std::nullopt;
  const std::vector<uint8_t>& bytes = buffer.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> StringOperationSpecialOrFile(EventInterpreter& interpreter, const std::string& text,
                                                        int32_t encoding) {
  using Query = std::string (*)(const std::string&);
  // Each keyword is matched as a prefix and the remainder is the operand: "<<GET_TILE_FILENAME>>5"
  // asks TileFileName for "5". No keyword is the start of another, so their order does not matter.
  static const std::pair<std::string_view, Query> Queries[] = {
      {"<<GET_SOUNDTIME>>", SoundTime},
      {"<<GET_FILE_EXIST>>", FileExists},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>", MapEventIdFromName},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>", MapEventNameFromId},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>", CommonEventIdFromName},
      {"<<GET_FILENAME_FROM_PICTURE>>", PictureFileName},
      {"<<GET_TILE_FILENAME>>", TileFileName},
      {"<<GET_MAPEV_FILENAME>>", MapEventFileName},
  };
  // The keywords and their operands are looked at with the text's second-stage codes made; a file
  // name takes its escapes back as written.
  const std::string special = ExpandSecondStageCodes(text);
  if (special.starts_with("<<")) {
    for (const auto& [keyword, query] : Queries)
      if (special.starts_with(keyword)) return query(special.substr(keyword.size()));
    // Kept out of the table because it needs the interpreter for its expansion. Text that starts
    // with "<<" but matches no keyword is still tried as a file name.
    static constexpr std::string_view Width = "<<GET_STRING_WIDTH_COUNT>>";
    if (special.starts_with(Width)) return StringWidth(interpreter, special.substr(Width.size()));
  }
  return ReadTextFile(ControlCodesToEscapes(text), encoding);
}

void WriteStringOperationFile(const std::string& rawName, const std::string& text, bool byteOrderMark) {
  // Outside test play an empty name goes on, and fails where the file is made.
  if (rawName.empty() && TestPlayMode) {
    ShowDataErrorWindow(MessageCatalog(L"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"), "",
                        FormatErrorLocation());
    return;
  }
  if (rawName.find(':') != std::string::npos || rawName.find("..") != std::string::npos) {
    // Called for its test-play window only; the write is dropped whatever it returns.
    RefuseName(rawName);
    return;
  }
  const std::string name = ControlCodesToEscapes(rawName);
  // Nor may a text replace the player's program, a library or the game's own data.
  if (!IsEventPathSafe(name) || TouchesGameFiles(name)) {
    ShowDataErrorWindow(OutsideFolderMessage(), name, FormatErrorLocation());
    return;
  }
  MakeFolders(name, EventGameFolder());
  if (NamesBasicDataFile(name)) {
    ShowDataErrorWindow(MessageCatalog(L"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                        name, FormatErrorLocation());
    return;
  }
  // The text goes out as the game holds it, its control codes included.
  std::string body = ExpandSecondStageCodes(text);
  if (!GameTextIsUtf8()) body = WideToCodePageText(Utf8ToWide(body.c_str()), CurrentLocaleName());
  std::string bytes;
  // The mark is not doubled when the body already begins with it.
  if (byteOrderMark && !body.starts_with(Utf8Mark)) bytes = Utf8Mark;
  for (char ch : body) {
    // Line feeds become CR LF here, and the file is opened in binary mode so that the C library
    // does not add a second carriage return.
    if (ch == '\n') bytes += '\r';
    bytes += ch;
  }
  FILE* file = _wfopen(Utf8ToWideString(EventGameFolder() + name).c_str(), L"wb");
  const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may fail to reach the disk until the close, so a failed close is reported like
  // a failed open or a short write.
  if (file && std::fclose(file) != 0) file = nullptr;
  if (!file || !written) {
    ShowDataErrorWindow(MessageCatalog(L"【テキスト出力】 ファイルを出力できませんでした。"),
                        MessageCatalog(L"フォルダが存在しないか、アクセス制限されている可能性があります"), name);
  }
}

std::optional<std::string> ListEventFolder(const std::string& name) {
  if (!name.empty() && !IsEventPathSafe(name)) {
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), name, "");
    return std::nullopt;
  }
  std::string relative = CleanEventFileName(name);
  // Any byte 1 still in the cleaned name is turned into a path separator before the folder is
  // looked up.
  std::replace(relative.begin(), relative.end(), '\x01', '\\');
  if (!name.empty() && GetFileAttributesW(Utf8ToWideString(EventGameFolder() + relative).c_str()) == INVALID_FILE_ATTRIBUTES) {
    ShowDataErrorWindow(MessageCatalog(L"【文字列操作】指定されたフォルダが存在しません。"), name, FormatErrorLocation());
    return std::nullopt;
  }
  // The list is of a folder below the game folder; without the game folder's text the name would
  // start at the root of the drive, so the name itself is the answer.
  if (ExeFolder.empty()) {
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"),
                          MessageCatalog(L"先頭に「/」を入れても機能しません。"), FormatErrorLocation());
    return name;
  }
  const std::wstring folder = Utf8ToWideString(ExeFolder + relative);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // A name that exists but is a file, not a folder, gives "<<ERROR>>" as the result, and the
  // command goes on to store it.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::string("<<ERROR>>");
  std::string list;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return list;
  do {
    const std::wstring entry = found.cFileName;
    // Apart from these two, every entry is listed, subfolders as well, in the order the system
    // returns them.
    if (entry == L"." || entry == L"..") continue;
    // Line feeds stand between names only, so the first-line cut can take the list apart entry by
    // entry.
    if (!list.empty()) list += '\n';
    list += WideToUtf8String(entry.c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return list;
}

std::optional<std::string> EventFileAsBase64(const std::string& name) {
  if (RefuseName(name)) return std::nullopt;
  const std::optional<std::string> bytes = ReadEventFile(name);
  if (!bytes) return std::string(NoFile);
  // Unlike ReadTextFile, this takes the whole content: nothing is cut at a zero byte or converted.
  return EncodeBase64(bytes->data(), bytes->size());
}
