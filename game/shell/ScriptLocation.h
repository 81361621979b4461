// Where an interpreter stands in the event scripts, as the error texts and a string system
// variable name it. Header-only, as the data layer below the shell reads it too.
#pragma once
#include <string>

#include "game/events/EventInterpreter.h"

// One entry per interpreter of the call chain: towards the callers from the given interpreter, or
// from the outermost one down the interpreters each has called.
inline std::string FormatScriptLocation(const EventInterpreter* interpreter, bool towardsCallers) {
  if (!interpreter) return {};
  auto entry = [](const EventInterpreter& i) {
    std::string text;
    if (i.eventId != -1) text += "Ev" + std::to_string(i.eventId) + " ";
    if (i.commonEventId != -1) text += "Common" + std::to_string(i.commonEventId);
    return text + " line" + std::to_string(i.children.empty() ? i.programCounter : i.programCounter - 1);
  };
  std::string text;
  if (towardsCallers) {
    for (const EventInterpreter* i = interpreter; i; i = i->parent) text += (text.empty() ? "" : " <- \r\n") + entry(*i);
    return text;
  }
  const EventInterpreter* i = interpreter;
  while (i->parent) i = i->parent;
  for (;;) {
    text += (text.empty() ? "" : " -> \r\n") + entry(*i);
    if (i->children.empty()) break;
    i = &i->children.front();
  }
  return text;
}
