// The run-time values of one run of the game that are never saved: the scene code first, then the
// requests and flags that the frame body, the interpreter, the map and the windows pass to each
// other. The title reset replaces the one global record by a fresh one.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "game/events/EventInterpreter.h"
#include "game/data/BasicGameData.h"
#include "game/display/MessageHandOver.h"
#include "Source/Library/Main/VdGraphics.h"

struct MapChangeTarget {
  int map = 0, x = 0, y = 0;  // x and y in half tiles
  int direction = 0;          // the player's facing after the transfer
};

// The values of the record; RunState below adds what owning its two screen graphs takes.
struct RunStateValues {
  RunStateValues() {
    WindowsVersion.dwOSVersionInfoSize = sizeof(WindowsVersion);
    GetVersionExA(&WindowsVersion);
    if (GameBasicData.basicDataVersion() <= 202) MessageWindowStyle = {1, -1};
  }

  int Scene = 0;  // 1 running game, 0 title reset, -1 quit
  std::array<std::string, 5> InterpreterTexts;
  // What the message and choice commands and windows hand each other.
  MessageHandOver Windows;
  int MapChangeRequested = 0;
  MapChangeTarget MapChangeTarget;
  int DrawingSuspended = 0;
  // The transition settings: the kind (1 plain fade, 0 through the system graphic as a blend graph),
  // the first countdown and its length.
  int TransitionKind = 1;
  int TransitionCountdown = 20, TransitionLength = 20;
  int TransitionGraph = -1;  // screen-size graph for transitions
  int ScreenFrozen = 0;
  int RebuildPending = 0;
  int StillScreenGraph = -1;  // drawn instead of the map while the map is hidden
  // 1: the frame rate in the window title, 0 the normal title, -10 the normal title once.
  int TitleInfoMode = 0;
  int TileSetRefreshRequested = 0;
  int64_t UpdateDurationsUs[5] = {};
  int64_t DrawDurationUs = 0;
  OSVERSIONINFOA WindowsVersion{};
  std::array<std::string, 3> VersionTexts;
  int CharacterGraphicsReloadRequested = 0;
  std::array<std::string, 10> GroupTexts;
  int SoundValue = -1;
  int SoundFlag = 0;
  // BGM, BGS, SE: the System DB type's data count minus 10, set by the title reset.
  std::array<int, 3> SoundIdLimits{};
  std::array<int, 3> SoundIdCounters{};  // sounds entered by the data reload
  std::array<int, 3> FileSlotCursors{};  // the next file slot of each sound kind, 0 to 9
  int RegisteredSoundVolume = 0;  // the volume of the last sound registered by file name
  bool MidiPausedSilent = false;  // the MIDI music was paused at volume 0
  int MessageWindowValue = 0;  // read as system variable 12
  std::array<int, 2> MessageWindowStyle{};  // read by the message window
  int ChoiceWindowValue = 0;  // read as system variable 20
  int CursorLockMode = 1, CursorLockState = 0;
  int MapTilesFromFile = 0;
  // The interpreter whose position the error texts report; none outside command execution.
  EventInterpreter* ReportedInterpreter = nullptr;
  int FrameWaitAdjustMs = 0;
  std::array<int, 6> TileDrawBounds{-99999, -99999, -99999, -99999, -99999, -99999};
  // The transfer commands' values, which describe the running transition: its plain-fade mode
  // (-1 none, 0 blend graph, else plain fade), the blend graph in use, the second transition
  // countdown and its length. The accessors below name them.
  std::array<int, 4> TransferValues{-1, -1, -1, -1};
  int& RunningTransitionKind() { return TransferValues[0]; }
  int& RunningBlendGraph() { return TransferValues[1]; }
  int& SecondTransitionCountdown() { return TransferValues[2]; }
  int& SecondTransitionLength() { return TransferValues[3]; }
  int TransitionRunning = 0;  // set while a transition is drawn, cleared when it ends
  // The screen was captured for the next transition (command 161, or the transition command when
  // nothing had captured it); the next start uses that picture.
  int TransitionCaptured = 0;
  // While a transition runs and either hold is set the interpreters wait; the transfer command
  // sets the first. Both end with the transition.
  std::array<int, 2> TransitionHolds{};
  // Set by the message and choice windows while they open, show or close: no screen capture then.
  int WindowBusy = 0;
  // The system graphic: the blend graph loaded for transitions (-1 none), its file name (kept so
  // that it can be loaded again) and the value and flag given with it.
  int SystemGraphic = -1;
  std::string SystemGraphicName;
  int SystemGraphicValue = 0;
  int SystemGraphicFlag = 0;
  int FlipRequest = 0;  // one cleared and flipped screen after a data reload
  int SecondStartMs = 0;  // the start of the current whole second of the frame-rate measurement
  int ZoomScrollValue = 0;
  int ClockMode = 0;  // 1: the clock reads universal time
  int ClockOffsetSeconds = 0;
  // The volume of the current music and background sound in percent, which the master volumes scale.
  int BgmVolumePercent = 0, BgsVolumePercent = 0;
};

struct RunState;
void RunState_Destroy(RunState& state);

// The record owns its transition graph and its still-screen graph: they go with it, and a move hands
// them over. A record is never copied, so no two records delete the same graphs.
struct RunState : RunStateValues {
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  RunState(RunState&& other) noexcept : RunStateValues(std::move(other)) { other.ForgetScreenGraphs(); }
  RunState& operator=(RunState&& other) noexcept {
    if (this == &other) return *this;
    // Graphs of this record that the incoming one does not carry on would be left without an owner.
    if (TransitionGraph != other.TransitionGraph && TransitionGraph != other.StillScreenGraph) DeleteOwnGraph(TransitionGraph);
    if (StillScreenGraph != other.TransitionGraph && StillScreenGraph != other.StillScreenGraph) DeleteOwnGraph(StillScreenGraph);
    RunStateValues::operator=(std::move(other));
    other.ForgetScreenGraphs();
    return *this;
  }
  ~RunState() { RunState_Destroy(*this); }

  void ForgetScreenGraphs() { TransitionGraph = StillScreenGraph = -1; }
  static void DeleteOwnGraph(int& graph) {
    if (graph != -1) VaDed::Gfx_DeleteGraph(graph);
    graph = -1;
  }
};

// Deletes the record's transition graph and still-screen graph.
inline void RunState_Destroy(RunState& state) {
  RunState::DeleteOwnGraph(state.TransitionGraph);
  RunState::DeleteOwnGraph(state.StillScreenGraph);
}

extern RunState TheRunState;

// Member-wise assignment of a whole record; texts are moved, and so are the screen graphs.
inline void RunState_Assign(RunState& target, RunState& source) {
  if (&target != &source) target = std::move(source);
}
