#include "EventCommand.h"

#include "DataWriter.h"

bool MoveRoute::MoveRoute_Read(DataReadBuffer& buffer) {
  // The file keeps setting 0 in fourth place.
  static constexpr int FileOrder[6] = {1, 2, 3, 0, 4, 5};
  std::array<uint8_t, 6> read{};
  for (int index : FileOrder) read[index] = buffer.ReadDataByte();
  if (buffer.Overrun()) return false;
  settings = read;

  const int32_t count = buffer.ReadDataInt();
  if (buffer.Overrun() || count > MaxCommands) return false;
  // A command is at least its code, its count and its text length. A count the rest cannot hold is
  // a route that ran out: a save reader must see that, not read on from inside the route.
  if (!buffer.CountFits(count, 3)) {
    buffer.MarkOverrun();
    return false;
  }
  return ReadRecords(commands, count, [&buffer](MoveRouteCommand& command, int64_t) {
    command.code = buffer.ReadDataByte();
    const uint8_t argumentCount = buffer.ReadDataByte();
    if (!buffer.CountFits(argumentCount, 4)) {
      buffer.MarkOverrun();
      return false;
    }
    command.arguments.resize(argumentCount);
    for (int32_t& argument : command.arguments) argument = buffer.ReadDataInt();
    const uint8_t length = buffer.ReadDataByte();
    command.text = buffer.ReadDataRawText(length);
    return !buffer.Overrun();
  });
}

void MoveRoute::MoveRoute_Save(std::vector<uint8_t>& out) const {
  static constexpr int FileOrder[6] = {1, 2, 3, 0, 4, 5};
  for (int index : FileOrder) AppendDataByte(out, settings[index]);
  AppendDataInt(out, static_cast<int32_t>(commands.size()));
  for (const MoveRouteCommand& command : commands) {
    AppendDataByte(out, command.code);
    const auto argumentCount = static_cast<uint8_t>(command.arguments.size() % 256);
    AppendDataByte(out, argumentCount);
    for (size_t i = 0; i < argumentCount; ++i) AppendDataInt(out, command.arguments[i]);
    const auto length = static_cast<uint8_t>((command.text.size() + 1) % 256);
    AppendDataByte(out, length);
    const std::string terminated = command.text + '\0';
    out.insert(out.end(), terminated.begin(), terminated.begin() + length);
  }
}

void EventCommand::SetCode(int32_t code) {
  if (intArguments.empty()) intArguments.resize(1);
  intArguments[0] = code;
}

bool EventCommand::EventCommand_Read(DataReadBuffer& buffer) {
  const auto argumentCount = static_cast<int8_t>(buffer.ReadDataByte());
  if (buffer.Overrun() || argumentCount < 0 || !buffer.CountFits(argumentCount, 4)) return false;
  intArguments.resize(static_cast<size_t>(argumentCount));
  for (int32_t& argument : intArguments) argument = buffer.ReadDataInt();
  indent = buffer.ReadDataByte();

  const auto textCount = static_cast<int8_t>(buffer.ReadDataByte());
  if (buffer.Overrun() || textCount < 0 || !buffer.CountFits(textCount, 4)) return false;
  textArguments.resize(static_cast<size_t>(textCount));
  for (std::string& text : textArguments) text = buffer.ReadDataText();

  const auto routeFlag = static_cast<int8_t>(buffer.ReadDataByte());
  if (buffer.Overrun()) return false;
  if (routeFlag >= 1) {
    moveRoutes.resize(1);
    if (!moveRoutes[0].MoveRoute_Read(buffer)) return false;
  }
  return !buffer.Overrun();
}

bool ReadEventCommandList(std::vector<EventCommand>& commands, int32_t count, DataReadBuffer& buffer) {
  // A command takes at least its two count bytes, its indent and its route flag.
  if (!buffer.CountFits(count, 4)) return false;
  if (!ReadRecords(commands, count, [&buffer](EventCommand& command, int64_t) { return command.EventCommand_Read(buffer); }))
    return false;
  // The editor always ends a list with its end command; a list without one still gets an end.
  if (commands.empty()) commands.emplace_back();
  commands.back().SetCode(EventCommand::EndCode);
  return true;
}
