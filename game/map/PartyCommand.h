// The party command (270): members by graphic, and the party-wide switches.
#pragma once

class EventInterpreter;

void RunPartyCommand(EventInterpreter& interpreter);
