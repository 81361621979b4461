/*
 * Holds the game's basic settings and fills them from a data file. LoadBasicDataInto reads the
 * file into a buffer and ParseBasicData takes option bytes, texts and numbers from it in that
 * order, writing over the defaults the constructor set. The language is set as soon as the option
 * bytes are in; ApplyLimits comes last, since it weighs numbers against option bytes and the text
 * encoding.
 */
#include "BasicGameData.h"

#include <algorithm>

#include "DataFileHeader.h"
#include "DataReports.h"
#include "game/shell/TextConvert.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"

// Constructed during static initialisation, where its constructor already calls MessageCatalog for
// the title, so the catalogue has to work before main starts.
BasicGameData GameBasicData;

namespace {

bool ReportBasicDataDamaged() {
  ShowDataErrorWindow(
      MessageCatalog(L"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"), "", "");
  return false;
}

// 311 gives "3.11" and 305 gives "3.05".
std::string VersionText(int value) { return FormatDataMessage("%d.%02d", value / 100, value % 100); }

// The warning is made in wide text from the wide rows, so it takes no place in the ring of UTF-8
// lookups that the caller's texts may still stand in.
void WarnNewerData(int requiredVersion) {
  std::wstring text = MessageCatalogWide(
      L"編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeのバージョン:%s");
  size_t at = 0;
  for (const std::string& version : {VersionText(requiredVersion), VersionText(PlayerVersion)}) {
    // The search resumes behind the text just inserted, so the second version lands in the second
    // placeholder; a translation with fewer placeholders ends the loop early.
    at = text.find(L"%s", at);
    if (at == std::wstring::npos) break;
    const std::wstring wide(version.begin(), version.end());  // digits and a full stop
    text.replace(at, 2, wide);
    at += wide.size();
  }
  ShowDataMessageBox(text, MessageCatalogWide(L"エラー"), 0 /* MB_OK */);
}

void ReportBasicDataMissing(const std::string& path) {
  const std::string text = FormatDataMessage(
      MessageCatalog(L"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとGame.exeのバージョンが異なる。"),
      path.c_str());
  ShowDataMessageBox(std::wstring(Utf8ToWide(text.c_str())), std::wstring(Utf8ToWide(MessageCatalog(L"読み込みエラー"))), 1 /* MB_OKCANCEL */);
}

void SetGameLanguage(int languageOption, int englishOption) {
  GameLanguageCode = languageOption >= 1 ? languageOption : 1;
  // A language option of 2 or more forces English; at 1 or below the separate English option
  // decides.
  UseEnglishInterface = languageOption >= 2 ? 1 : englishOption;
  // The catalogue knows only Japanese (0) and English; any other switch value means English.
  InterfaceLanguage = UseEnglishInterface != 0 ? 1 : 0;
}

void ApplyLimits(BasicGameData& data) {
  for (int i = NumberFirstMoveStep; i <= NumberLastMoveStep; ++i) data.numbers[i] = std::max<int16_t>(data.numbers[i], 1);
  int16_t& width = data.numbers[NumberScreenWidth];
  int16_t& height = data.numbers[NumberScreenHeight];
  width = std::clamp<int16_t>(width, 100, 1920);
  height = std::clamp<int16_t>(height, 100, 1440);
  if (data.optionBytes[OptionScreenSizeFromNumbers] == 0) {
    // Replaces the clamped size with 20 by 15 tiles: a tile size of 32 gives 640 by 480.
    width = static_cast<int16_t>(data.optionBytes[OptionTileSize] * 20);
    height = static_cast<int16_t>(data.optionBytes[OptionTileSize] * 15);
  }
  // A file without UTF-8 texts that stores no version still has the default 10000 here; 229 puts
  // it just below the 230 that UsesOldChipNumbers tests.
  if (data.textsAreUtf8 == 0 && data.numbers[NumberVersion] >= 10000) data.numbers[NumberVersion] = 229;
}

}  // namespace

// The rows reach index 34 and 21, beyond the highest named option and number. The parser and
// ApplyLimits index them directly by those names, so shortening a row here would break them for
// files with few entries.
BasicGameData::BasicGameData()
    : optionBytes{32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0,
                  1,  1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 0},
      numbers{0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, PlayerVersion, 0, 0, 0},
      texts(13) {
  texts[TextTitle] = MessageCatalog(L"新規ゲーム名");
}

const std::string& BasicGameData::Text(int index) const {
  static const std::string empty;
  return index >= 0 && index < static_cast<int>(texts.size()) ? texts[index] : empty;
}

bool ParseBasicData(BasicGameData& data, DataReadBuffer& buffer, bool messagesOn) {
  const DataFileHeaderLayout& layout = DataFileHeaders::GameDat;
  // No checksum guards this file, so the path that only the damaged-file handling would use is not needed.
  if (!BeginDataFileBody(buffer, layout, std::string())) return ReportBasicDataDamaged();
  data.textsAreUtf8 = buffer.Utf8();

  const int32_t optionCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.HasRemaining(optionCount)) return ReportBasicDataDamaged();
  GrowTo(data.optionBytes, optionCount);
  for (int32_t i = 0; i < optionCount; ++i) data.optionBytes[i] = static_cast<int8_t>(buffer.ReadDataByte());

  SetGameLanguage(data.optionBytes[OptionLanguage], data.optionBytes[OptionEnglishInterface]);

  const int32_t textCount = buffer.ReadDataInt();
  // Each text is counted as at least four bytes. The product is taken in 64 bits because a count
  // of 0x40000000 would wrap to 0 in 32.
  if (buffer.Overrun() || textCount < 0 || !buffer.HasRemaining(int64_t{textCount} * 4)) return ReportBasicDataDamaged();
  GrowTo(data.texts, textCount);
  for (int32_t i = 0; i < textCount; ++i) {
    // Read into a local first, so a text cut off by the end of the buffer does not replace the
    // entry already there.
    std::string text = buffer.ReadDataText();
    if (buffer.Overrun()) return ReportBasicDataDamaged();
    data.texts[i] = std::move(text);
  }

  const int32_t closingOffset = buffer.ReadDataInt();
  buffer.ReadDataInt();  // length of the two tables, which the player does not use
  const int32_t numberCount = buffer.ReadDataInt();
  if (buffer.Overrun() || numberCount < 0 || !buffer.HasRemaining(int64_t{numberCount} * 2)) return ReportBasicDataDamaged();
  GrowTo(data.numbers, numberCount);
  for (int32_t i = 0; i < numberCount; ++i) data.numbers[i] = buffer.ReadDataShort();

  // Only a warning: loading goes on. A file too short to hold this number leaves the default,
  // PlayerVersion itself, which does not trigger it.
  if (messagesOn && data.numbers[NumberRequiredPlayerVersion] > PlayerVersion)
    WarnNewerData(data.numbers[NumberRequiredPlayerVersion]);

  const int32_t tableOffset1 = buffer.ReadDataInt();
  const int32_t tableOffset2 = buffer.ReadDataInt();
  uint8_t closingByte = 0;
  // The table offsets are only checked to lie inside the file. The closing byte is looked up at
  // its stored offset, not at the cursor, and must be 0xC2 or 0xC3.
  if (buffer.Overrun() || tableOffset1 < 0 || tableOffset1 >= buffer.Size() || tableOffset2 < 0 ||
      tableOffset2 >= buffer.Size() || !buffer.ByteAt(closingOffset, closingByte) ||
      (closingByte != 0xC2 && closingByte != 0xC3))
    return ReportBasicDataDamaged();

  ApplyLimits(data);
  return true;
}

bool LoadBasicDataInto(BasicGameData& data, DataReadBuffer& buffer, const std::string& path, bool messagesOn) {
  if (!buffer.ReadWholeFile(path)) {
    if (messagesOn) ReportBasicDataMissing(path);
    return false;
  }
  DataBufferRelease release(buffer);
  return ParseBasicData(data, buffer, messagesOn);
}

bool LoadBasicData(const std::string& path, bool messagesOn) {
  return LoadBasicDataInto(GameBasicData, SharedDataReadBuffer, path, messagesOn);
}
