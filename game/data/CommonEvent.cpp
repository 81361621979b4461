#include "CommonEvent.h"

#include <limits>
#include <new>

#include "CommonEventNameIndex.h"
#include "DataFileHeader.h"
#include "DataReports.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"

std::vector<CommonEvent> CommonEventList(1);

namespace {

// A record is at least its opening byte, ID, trigger fields, name, command and option counts and
// its first marker.
constexpr int64_t MinCommonEventBytes = 29;
constexpr uint32_t CodePageMagic = 0x030C386C;
constexpr uint32_t Utf8Magic = 0x030C386D;

// Looked up in wide form, so the message takes no place in the ring of UTF-8 lookups.
void ShowVersionMessage() {
  ShowDataMessageBox(
      MessageCatalogWide(L"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
      MessageCatalogWide(L"読み込み失敗"), 0 /* MB_OK */);
}

void ReportDamagedFile(const std::string& path) {
  ShowDataMessageBoxUtf8(FormatDataMessage(MessageCatalog(L"コモンイベントファイル \"%s\"が破損しています。"), path.c_str()),
                         "Error", 0x1000 /* MB_SYSTEMMODAL */);
}

}  // namespace

CommonEvent::CommonEvent() : commands(1) { ResetArguments(); }

void CommonEvent::ResetArguments() {
  argumentTexts.assign(11, std::string());
  argumentBytes.resize(10);
  argumentTextLists.assign(10, {});
  argumentNumberLists.assign(10, {});
  argumentNumbers.assign(5, 0);
}

bool CommonEvent::CommonEvent_Read(DataReadBuffer& buffer) {
  ResetArguments();

  // Section 1.
  const uint8_t opening = buffer.ReadDataByte();
  if (buffer.Overrun() || opening == 0) return false;
  id = buffer.ReadDataInt();
  trigger = buffer.ReadDataByte();
  triggerVariable = buffer.ReadDataInt();
  triggerValue = buffer.ReadDataInt();
  settingByte1 = buffer.ReadDataByte();
  settingByte2 = buffer.ReadDataByte();
  name = buffer.ReadDataText();
  const int32_t commandCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !ReadEventCommandList(commands, commandCount, buffer)) return false;
  const int32_t optionCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(optionCount, 1)) return false;
  optionBytes.resize(static_cast<size_t>(optionCount));
  for (uint8_t& byte : optionBytes) byte = buffer.ReadDataByte();
  if (optionCount >= 1) memo = buffer.ReadDataText();
  uint8_t marker = buffer.ReadDataByte();
  if (buffer.Overrun() || marker == 0) return false;
  if (marker == 0x8E) return true;
  if (marker != 0x8F && marker != 0x90) ShowVersionMessage();

  // Section 2.
  const int32_t textCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(textCount, 4)) return false;
  GrowTo(argumentTexts, textCount);
  for (int32_t i = 0; i < textCount; ++i) argumentTexts[static_cast<size_t>(i)] = buffer.ReadDataText();
  const int32_t byteCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(byteCount, 1)) return false;
  argumentBytes.resize(static_cast<size_t>(byteCount));
  for (uint8_t& byte : argumentBytes) byte = buffer.ReadDataByte();
  const int32_t textListCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(textListCount, 4)) return false;
  GrowTo(argumentTextLists, textListCount);
  for (int32_t i = 0; i < textListCount; ++i) {
    const int32_t count = buffer.ReadDataInt();
    if (buffer.Overrun() || !buffer.CountFits(count, 4)) return false;
    ReadRecords(argumentTextLists[static_cast<size_t>(i)], count,
                [&buffer](std::string& text, int64_t) { return text = buffer.ReadDataText(), !buffer.Overrun(); });
  }
  const int32_t numberListCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(numberListCount, 4)) return false;
  GrowTo(argumentNumberLists, numberListCount);
  for (int32_t i = 0; i < numberListCount; ++i) {
    const int32_t count = buffer.ReadDataInt();
    if (buffer.Overrun() || !buffer.CountFits(count, 4)) return false;
    std::vector<int32_t>& list = argumentNumberLists[static_cast<size_t>(i)];
    list.resize(static_cast<size_t>(count));
    for (int32_t& number : list) number = buffer.ReadDataInt();
  }
  const int32_t numberCount = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(numberCount, 4)) return false;
  GrowTo(argumentNumbers, numberCount);
  for (int32_t i = 0; i < numberCount; ++i) argumentNumbers[static_cast<size_t>(i)] = buffer.ReadDataInt();
  marker = buffer.ReadDataByte();
  if (buffer.Overrun() || marker == 0) return false;
  if (marker == 0x8F) return true;
  if (marker != 0x90) {
    ShowVersionMessage();
    return true;
  }

  // Section 3.
  extraNumber1 = buffer.ReadDataInt();
  for (std::string& selfName : selfVariableNames) selfName = buffer.ReadDataText();
  marker = buffer.ReadDataByte();
  if (buffer.Overrun() || marker == 0) return false;
  if (marker == 0x90) return true;
  if (marker != 0x91) {
    ShowVersionMessage();
    return true;
  }

  // Section 4.
  extraText1 = buffer.ReadDataText();
  marker = buffer.ReadDataByte();
  if (buffer.Overrun() || marker == 0) return false;
  if (marker == 0x91) return true;
  if (marker != 0x92) {
    ShowVersionMessage();
    return true;
  }

  // Section 5.
  extraText2 = buffer.ReadDataText();
  extraNumber2 = buffer.ReadDataInt();
  marker = buffer.ReadDataByte();
  if (buffer.Overrun()) return false;
  if (marker != 0x92) ShowVersionMessage();
  return true;
}

int ParseCommonEventFile(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path,
                         ChecksumFailure onFailure) {
  const DataFileHeaderLayout& layout = DataFileHeaders::CommonEvents;
  if (!BeginDataFileBody(buffer, layout, path)) {
    ReportDamagedFile(path);
    return 0;
  }
  // A file of another version, and below one whose closing byte is not the editor's, is refused
  // without a message.
  const uint8_t version = buffer.ReadDataByte();
  if (buffer.Overrun()) {
    ReportDamagedFile(path);
    return 0;
  }
  if (version != 0x8F && version != 0x90 && version != 0xC9) return 0;
  const int32_t count = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(count, MinCommonEventBytes)) {
    ReportDamagedFile(path);
    return 0;
  }
  // The list is made as long as the file says (the bytes left can hold that many records), and
  // each record is read over the entry already at its place: a damaged record leaves the entries
  // behind it as they were, and a record that ends early keeps what its missing sections held.
  // A list the memory cannot hold is the loader's failure, as a damaged file is.
  try {
    if (!MemoryCanHold(count, sizeof(CommonEvent))) throw std::bad_alloc();
    list.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    ReportDamagedFile(path);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    CommonEvent& event = list[static_cast<size_t>(i)];
    event.id = i;
    if (!event.CommonEvent_Read(buffer)) {
      ReportDamagedFile(path);
      return 0;
    }
    event.id = i;
  }
  const uint8_t closing = buffer.ReadDataByte();
  if (buffer.Overrun()) {
    ReportDamagedFile(path);
    return 0;
  }
  if (closing != 0x8F && closing != 0x90) return 0;
  CheckDataFileBody(buffer, layout, path, onFailure);
  return 1;
}

int LoadCommonEventFileInto(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path) {
  if (!buffer.ReadWholeFile(path)) {
    ShowDataMessageBoxUtf8(MessageCatalog(L"コモンイベントデータの読み込みに失敗しました"), MessageCatalog(L"読み込みエラー"),
                           0 /* MB_OK */);
    return 0;
  }
  DataBufferRelease release(buffer);
  return ParseCommonEventFile(list, buffer, path);
}

int LoadCommonEventFile(const std::string& fileName) {
  // The events that ".common" files added are not in the list read afresh.
  InsertedCommonFileIndex.clear();
  return LoadCommonEventFileInto(CommonEventList, SharedDataReadBuffer, DataFolderName + fileName);
}

int InsertCommonEventFileInto(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path, int index) {
  if (index < 0 || !buffer.ReadWholeFile(path)) return -1;
  DataBufferRelease release(buffer);
  const auto magic = static_cast<uint32_t>(buffer.ReadDataInt());
  if (buffer.Overrun() || (magic != CodePageMagic && magic != Utf8Magic)) return -1;
  buffer.SetUtf8(magic == Utf8Magic ? 1 : 0);
  const int32_t count = buffer.ReadDataInt();
  if (buffer.Overrun() || !buffer.CountFits(count, MinCommonEventBytes) ||
      int64_t{index} + count > std::numeric_limits<int32_t>::max()) {
    ReportDamagedFile(path);
    return -1;
  }
  GrowTo(list, index + count);
  // Each record is read over the event at its place, as the common-event file's are: a record that
  // ends early keeps what its missing sections held there.
  for (int32_t i = 0; i < count; ++i) {
    CommonEvent& event = list[static_cast<size_t>(index + i)];
    if (!event.CommonEvent_Read(buffer)) {
      ReportDamagedFile(path);
      return -1;
    }
    event.id = index + i;
  }
  return count;
}

int InsertCommonEventFile(const std::string& path, int index) {
  return InsertCommonEventFileInto(CommonEventList, SharedDataReadBuffer, path, index);
}

bool CommonEventTriggerHolds(const CommonEvent& event, int index, const VariableReader& readVariable) {
  switch (event.StartKind()) {
    case 3:
      return true;
    case 2: {
      int32_t variable = event.triggerVariable;
      if (variable >= 1600000 && variable <= 1699999)
        variable = static_cast<int32_t>(15000000 + int64_t{index} * 100 + variable % 100);
      return NumberComparisonHolds(event.trigger >> 4, readVariable(variable), event.triggerValue);
    }
    default:
      return false;
  }
}
