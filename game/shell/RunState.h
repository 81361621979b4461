// The run-time flags of one run of the game, built fresh at every title reset.
#pragma once
#include <cstdint>

#include "EventInterpreterStandIn.h"

struct MapChangeTarget {
  int map = 0, x = 0, y = 0;  // x and y in half tiles
};

struct RunState {
  int Scene = 0;  // 1 running game, 0 title reset, -1 quit
  int RebuildPending = 0;
  int MapChangeRequested = 0;
  MapChangeTarget MapChangeTarget;
  int ScreenFrozen = 0;
  int DrawingSuspended = 0;
  int TileSetRefreshRequested = 0;
  int CharacterGraphicsReloadRequested = 0;
  int TitleInfoMode = -10;
  int FrameWaitAdjustMs = 0;
  int64_t UpdateDurationsUs[5] = {};
  int64_t DrawDurationUs = 0;
  // The interpreter whose position the error texts report; none outside command execution.
  EventInterpreter* ReportedInterpreter = nullptr;
  int MessageWindowValue = 0;  // read as system variable 12
  int ChoiceWindowValue = 0;   // read as system variable 20
  int ClockMode = 0;           // 1: the clock reads universal time
  int ClockOffsetSeconds = 0;
  // The volume of the current music and background sound in percent, which the master volumes scale.
  int BgmVolumePercent = 0, BgsVolumePercent = 0;
};

extern RunState TheRunState;
