// Event commands and move routes: the command lists of map-event pages and common events, and the
// custom movement that commands and pages carry.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DataReadBuffer.h"

// The number comparisons of conditions and start triggers: 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=,
// 6 every bit of right is set in left; any other operator never holds.
inline bool NumberComparisonHolds(int op, int32_t left, int32_t right) {
  switch (op) {
    case 0: return left > right;
    case 1: return left >= right;
    case 2: return left == right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left != right;
    case 6: return (left & right) == right;
    default: return false;
  }
}


struct MoveRouteCommand {
  uint8_t code = 0;
  std::vector<int32_t> arguments;  // at most 255
  // Kept in the form the file had: UTF-8 or the game's code page. At most 254 bytes survive a save.
  std::string text;
};

class MoveRoute {
 public:
  // The most commands a route may hold.
  static constexpr int32_t MaxCommands = 65536;

  // Settings 0 to 5: 0, 3, 3 (move speed), 3, 3 (character option bits), 2 (route option bits).
  std::array<uint8_t, 6> settings{0, 3, 3, 3, 3, 2};
  std::vector<MoveRouteCommand> commands;

  // Reads a route at the cursor (the same bytes in data files and saves). False when its command
  // count is above MaxCommands, leaving the list as it was and the cursor after the count, and
  // when a field runs past the end of the buffer, which the buffer then marks as overrun.
  bool MoveRoute_Read(DataReadBuffer& buffer);
  // Appends the route in the same form. Counts and text lengths are stored in one byte each, so a
  // text of 255 bytes or more does not survive.
  void MoveRoute_Save(std::vector<uint8_t>& out) const;
};

class EventCommand {
 public:
  // The end mark of a command list.
  static constexpr int32_t EndCode = -1;

  std::vector<int32_t> intArguments{0};  // argument 0 is the command code
  uint8_t indent = 0;
  std::vector<std::string> textArguments;
  std::vector<std::string> extraTexts;  // kept for the interpreter; never in a file
  std::vector<MoveRoute> moveRoutes;    // empty, or the one route of a moving command
  std::vector<int32_t> jumpTargets;     // filled after loading by the common-event precompiler
  // Filled with them: the variable cells the command reads and writes, each named by four numbers
  // (its kind, two numbers that locate it, the variable ID), never by its address, so a cell that
  // moves with its storage is found again at every access.
  std::vector<int32_t> variableReferences;

  int32_t Code() const { return intArguments.empty() ? 0 : intArguments[0]; }
  void SetCode(int32_t code);

  // Reads one command at the cursor. False when the command is damaged: a count byte of 0x80 or
  // more, a route over the command limit, or a field past the end of the buffer.
  bool EventCommand_Read(DataReadBuffer& buffer);
};

// Reads a command list of count commands and marks its end: the last command's code becomes the
// end mark (an empty list gets one end command). False when the list is damaged.
bool ReadEventCommandList(std::vector<EventCommand>& commands, int32_t count, DataReadBuffer& buffer);
