// What the message and choice commands and the two windows hand each other through the run
// state: the pending texts, the waiting interpreters and the requests and flags of both windows.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class EventInterpreter;

struct MessageHandOver {
  std::string messageText;  // the expanded text of a pending message
  std::string choiceText;   // the choices, each followed by a line feed
  std::array<std::string, 10> choiceSlots;  // each choice's text (string system variables 40-49)
  std::string lastMessageText;              // string system variable 25
  std::string secondMessageText;
  int messageOwnerKind = -1;  // 1 while an interpreter waits for the message window
  // One value of the message group and one of the choice group start at 99 with every fresh run
  // state; neither window reads them, and a title reset puts them back.
  int messageReserved = 99;
  EventInterpreter* messageInterpreter = nullptr;
  EventInterpreter* choiceInterpreter = nullptr;
  int choiceCount = 0;
  int choiceCancelValue = -1;  // the selection cancel gives, -1 when cancel is not allowed
  int choiceExitFlags = 0;     // bit 0 left-key exit, bit 1 right-key exit, bit 2 forced result
  int choiceIndent = -1;       // indent of the waiting choice command
  int choiceReserved = 99;
  uint8_t windowActive = 0;
  uint8_t noKeyWait = 0;  // a choice follows the message: the message waits for it
  uint8_t closeNow = 0;   // the choice closed: close the message too
  int messageOpen = 0;
  uint8_t messageAllShown = 0;
  uint8_t messageCloseRequest = 0;
  uint8_t choiceForcedClose = 0;
  int choiceResult = -1;  // the current selection, -1 while no choice is open
  int fontSnap = 0;       // message font sizes snap while it is below 2
};
