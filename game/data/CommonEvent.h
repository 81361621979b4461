// Common events: the game's shared scripts, read from "CommonEvent.dat" and from ".common" files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DataReadBuffer.h"
#include "EventCommand.h"
#include "MapData.h"

class CommonEvent {
 public:
  static constexpr int SelfVariableCount = 100;

  CommonEvent();

  int32_t id = 0;  // the event's position in the list once loaded
  std::string name;
  // Bits 0-3 the start kind (2 while the condition holds, 3 always), bits 4-7 the operator.
  uint8_t trigger = 0x20;
  int32_t triggerVariable = 2000000;
  int32_t triggerValue = 0;
  uint8_t settingByte1 = 0;
  uint8_t settingByte2 = 0;
  std::vector<EventCommand> commands;
  std::vector<uint8_t> optionBytes{0};
  std::string memo;
  std::vector<std::string> argumentTexts;             // at least 11
  std::vector<uint8_t> argumentBytes;                 // 10
  std::vector<std::vector<std::string>> argumentTextLists;  // 10
  std::vector<std::vector<int32_t>> argumentNumberLists;    // 10
  std::vector<int32_t> argumentNumbers;               // at least 5
  std::array<std::string, SelfVariableCount> selfVariableNames;
  int32_t extraNumber1 = 0;
  std::string extraText1;
  int32_t extraNumber2 = 0;
  std::string extraText2;
  // The texts' UTF-16 forms. The loaders leave them empty; they are the event's own for whoever
  // fills them.
  std::wstring wideName;
  std::wstring wideMemo;
  std::vector<std::wstring> wideArgumentTexts = std::vector<std::wstring>(11);
  std::vector<std::vector<std::wstring>> wideArgumentTextLists = std::vector<std::vector<std::wstring>>(10);
  std::array<std::wstring, SelfVariableCount> wideSelfVariableNames;
  std::wstring wideExtraText1;
  std::wstring wideExtraText2;

  int StartKind() const { return trigger & 0x0F; }

  // Reads one record at the cursor, in place. False when the record is damaged (a 0 where the
  // format forbids it, a count it cannot hold, a field past the end of the buffer).
  bool CommonEvent_Read(DataReadBuffer& buffer);

 private:
  void ResetArguments();
};

// The game's common events in number order.
extern std::vector<CommonEvent> CommonEventList;

// Reads DataFolderName + fileName ("BasicData/CommonEvent.dat") into the global list. 1 when
// loaded; 0 after a message when the file is missing or damaged.
int LoadCommonEventFile(const std::string& fileName);
// The same into any list, from a path as it stands, through any buffer.
int LoadCommonEventFileInto(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path);
int ParseCommonEventFile(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path,
                         ChecksumFailure onFailure = ChecksumFailure::EndProgram);

// Reads a ".common" file into the global list from position index on. The number of events read;
// -1 when the file cannot be opened, has no valid magic or is damaged (reported).
int InsertCommonEventFile(const std::string& path, int index);
int InsertCommonEventFileInto(std::vector<CommonEvent>& list, DataReadBuffer& buffer, const std::string& path, int index);

// Whether the start condition of the common event at this index holds now; an automatically
// started event runs while it does.
bool CommonEventTriggerHolds(const CommonEvent& event, int index, const VariableReader& readVariable);
