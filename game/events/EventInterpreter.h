// The event interpreter: one object per runner of a command list (the main interpreter of the
// system state, a parallel map-event page, a parallel common event, a called event). Its owner runs
// it once a frame; it runs commands until one waits or the list ends, the deepest called event
// first.
//
// The record is held by value (the system state and every saved game state hold one), so its
// special members live here; the operations are in the events module.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/data/CommonEvent.h"
#include "game/data/EventCommand.h"

struct Game_Character;
class Database;
class VariableStore;
struct NumberCellViews;

// The most commands all interpreters together run in one frame; setting the count to the limit
// stops a running interpreter at once.
inline constexpr int32_t FrameCommandLimit = 5000000;
inline int32_t FrameCommandCount = 0;

// Where the running command stands, for the error texts: map event and common event (-1 when
// none) and line.
struct ExecutionPosition {
  int32_t mapEventId = -1;
  int32_t commonEventId = -1;
  int32_t line = 0;
};
// Aligned alike in every file: the compiler aligns it to 8 where it copies it whole, and files that
// disagree on its alignment give it sections of different sizes.
alignas(8) inline ExecutionPosition CurrentExecutionPosition;

// The map's refresh request: the map events' pages are chosen again before the next event starts
// or at the next frame's map update, whichever comes first. Every command step, every variable
// operation and the move routes' variable codes raise it. It is one flag for both: were the map
// update to wait for a flag of its own, a parallel page that changed its own condition while the
// main interpreter is busy (a message on screen) would end and start again on its old page.
inline bool EventsChanged = false;
// A game was loaded in this frame: every interpreter stops for the rest of the frame, and the frame
// ends after the interpreters without drawing. A return to the title leaves its frame to run on.
inline bool StopFrameFlag = false;
// The common event that the main interpreter starts next when it is idle; -1 none.
inline int32_t ReservedCommonEvent = -1;

class EventInterpreter;

// The interpreter's record, copied member by member; the interpreter mends what a plain copy
// would leave pointing into the original.
struct EventInterpreterRecord {
  bool isMain = false;  // the main interpreter and the events it calls
  int32_t callDepth = 0;
  int32_t programCounter = 0;  // -1 after the end of a list
  bool waitMessage = false;
  bool waitAllRoutes = false;
  bool waitKeyInput = false;
  int32_t mapId = 0;  // the map that was current when the list started
  int32_t eventId = -1;
  int32_t commonEventId = -1;
  int32_t keyInputWait = 0;
  int32_t waitFrames = 0;  // counted in 1/60 seconds
  std::vector<EventInterpreter> children;  // called events; only the first runs
  EventInterpreter* parent = nullptr;
  std::array<int32_t, 500> branchTable{};  // by indent: the branch chosen at that indent
  const std::vector<EventCommand>* commandList = nullptr;  // null while idle
  // The common event whose list commandList runs, found again by its number whenever the list of
  // common events may have been replaced (a data reload, a load, an insertion); -1 for any other
  // list. -1 also after the list ended.
  int32_t commonListIndex = -1;
  std::vector<EventCommand> ownCommands;
  std::vector<CommonEvent> autoCommonEvents;  // the main interpreter's auto-start common events
  int32_t calledCommonEventId = 0;
  std::vector<int32_t> loopIndents;
  std::vector<int32_t> loopCounters;  // may hold more entries than loopIndents; only the last is used
  int32_t lastKeyCode = 0, lastPadCode = 0;
  int32_t textInputBox = 0;
  int32_t textInputTarget = 0;
  std::string textInputPrefix;
  int32_t textInputOption = 0;
  // The open box's colours were read with their misses reported (its first draw).
  bool textColoursReported = false;
  int32_t keyInputMode = 0;
  int32_t downloadWait = 0;
  int32_t routeWaitTarget = -1000;  // the character whose forced route is awaited; -1000 none
  int32_t isParallel = 0;
  const EventCommand* currentCommand = nullptr;
  int32_t returnTarget = 0;  // where a called common event's return value goes; 0 none
  int32_t returnSource = 0;
  bool waitScroll = false;
};

// The message and choice windows keep the interpreter that waits for them: a moved interpreter
// takes its place there, one cleared while it waits closes both windows, and one that goes lets
// go of them (a window still on screen closes as usual, telling no interpreter).
void RetargetWindowHandOver(const EventInterpreter& from, EventInterpreter& to);
void ReleaseWindowHandOver(EventInterpreter& interpreter);
void DetachWindowHandOver(const EventInterpreter& interpreter);

class EventInterpreter : public EventInterpreterRecord {
 public:
  static constexpr int BranchTableSize = 500;
  // Clear and every start zero only the branch entries of indents 0 to 49.
  static constexpr int ClearedBranchEntries = 50;
  // A branch entered, or none that may still be entered, at an indent.
  static constexpr int32_t BranchTaken = -100;
  static constexpr int32_t EndlessLoopCount = 2000000000;
  static constexpr int32_t NoRouteWait = -1000;
  // The deepest caller that may still call.
  static constexpr int32_t MaxCallDepth = 500;

  EventInterpreter() = default;
  // A copy is deep: it gets its own called interpreters, and a list that ran from the original's
  // own commands runs on from the copy's. An open text-input box has one owner: a copy (the
  // interpreter inside a saved game state) does not own the original's box, a move hands it on.
  EventInterpreter(const EventInterpreter& other) : EventInterpreterRecord(other) {
    Mend(other);
    textInputBox = 0;
  }
  EventInterpreter(EventInterpreter&& other) noexcept : EventInterpreterRecord(std::move(other)) {
    Mend(other);
    RetargetWindowHandOver(other, *this);
    other.textInputBox = 0;
  }
  EventInterpreter& operator=(const EventInterpreter& other) {
    if (this != &other) {
      Destroy();
      EventInterpreterRecord::operator=(other);
      Mend(other);
      textInputBox = 0;
    }
    return *this;
  }
  EventInterpreter& operator=(EventInterpreter&& other) noexcept {
    if (this != &other) {
      Destroy();
      EventInterpreterRecord::operator=(std::move(other));
      Mend(other);
      RetargetWindowHandOver(other, *this);
      other.textInputBox = 0;
    }
    return *this;
  }
  // An interpreter that goes (a parallel page replaced, a parallel common event whose trigger
  // failed, a called event removed, a title reset or a load) ends what it holds first.
  ~EventInterpreter() { Destroy(); }

  // Drops all run state and called events; with main set, also takes fresh copies of the
  // common events that start by themselves.
  void Reset(bool main);
  void Clear();
  // How every owner starts a list: cleared, then the list runs from its first command.
  void Start(const std::vector<EventCommand>* list, int32_t mapNumber, int32_t mapEvent, int32_t commonEvent);
  // The frame's run.
  void Run();
  // The main interpreter's choice of new work while idle.
  void PickNext();
  void EndList();
  // Runs commands from the program counter on within the frame. False: the command at the
  // program counter runs again next frame.
  bool ExecuteCommands();
  // Moves to the next command at the current command's indent (the dispatcher's step then lands
  // on it); a list without one ends.
  bool SkipToIndentEnd();
  // -1 this map event, -2 the player, -3 and below the followers, else a map event ID.
  Game_Character* ResolveCharacterTarget(int32_t argument);

  // Arguments and variables, with this interpreter's self forms turned into plain IDs.
  int32_t ResolveIntArgument(int32_t argument);
  std::string ResolveStringArgument(int32_t argument);
  void WriteIntVariableWatched(int32_t id, int32_t value);
  void WriteStringVariableWatched(int32_t id, const std::string& value);

  // Command handlers: each acts on currentCommand.
  bool ConditionNumberCommand();
  bool ConditionStringCommand();
  void VariableOperationCommand();
  bool PictureCommand();
  bool SoundCommand();
  bool ShowMessageCommand();
  bool ChoicesCommand();
  bool SetupChoices(const EventCommand& command);
  bool CommonEventCallCommand();
  void LoopBreakCommand();
  void JumpToLabelCommand();
  void DatabaseCommand();
  void MapTileCommand();
  void VariableOperationPlusCommand();
  bool ColorToneCommand();
  // Starts a transition from a picture of the screen; waits while one runs.
  bool TransitionCommand();
  void SystemGraphicCommand();
  bool TransitionCaptureCommand();
  void FreezeScreenCommand(bool freeze);
  void DatabaseCsvCommand();
  void DatabaseEntryCommand();
  void SaveLoadCommand();
  void ReadSaveVariableCommand();
  void WriteSaveVariableCommand();
  bool StringOperationCommand();
  void InsertCommonFileCommand();
  void DebugCommentCommand();
  void ExtendedSystemCommand();
  void DownloadCommand();
  bool KeyInputCommand();
  bool VirtualKeyInputCommand();
  bool KeyGroupEnableCommand();
  // The text-input source of the string operation command; false while another box is open.
  bool StringOperationTextInput();
  // Opens the text-input box for a target; false while another box is open.
  bool OpenTextInput(int32_t target, int32_t control, int32_t maxLengthArgument);

  // The key-input command's reading, once for read-now and every frame while it waits.
  void WaitKeyInput();
  // Draws the open text-input box of this interpreter's deepest called event, if any.
  void DrawTextInputBox();
  // This interpreter's open text-input box ends as if cancelled: its prefix goes to its target.
  void CloseTextInput();

 private:
  // Ends what the interpreter holds outside itself: its text-input box and its place in the
  // message and choice windows. Called interpreters end with the children list.
  void Destroy() noexcept;
  // After a copy or move from other: the own list, the command in it and the children's parent.
  void Mend(const EventInterpreter& other) {
    if (other.commandList == &other.ownCommands) {
      if (currentCommand && !ownCommands.empty() && other.currentCommand >= other.ownCommands.data() &&
          other.currentCommand < other.ownCommands.data() + other.ownCommands.size() &&
          other.ownCommands.data() != ownCommands.data())
        currentCommand = ownCommands.data() + (other.currentCommand - other.ownCommands.data());
      commandList = &ownCommands;
    }
    for (EventInterpreter& child : children) child.parent = this;
  }

  // Points commandList and currentCommand at the running common event's list as the list of
  // common events holds it now; a list that is gone ends.
  void FollowCommonList();
  // Whether FollowCommonList has nothing to do: the dispatcher asks before every command, so the
  // common answer costs no call.
  bool CommonListCurrent() const {
    return commonListIndex < 0 || !commandList ||
           (static_cast<size_t>(commonListIndex) < CommonEventList.size() &&
            &CommonEventList[static_cast<size_t>(commonListIndex)].commands == commandList);
  }
  // Runs commands from the program counter on, in a loop of their own, while each one only reads
  // and writes number cells that exist and moves within the list (see the definition): precompiled
  // forms, and plain ones whose operands are literals and number variables.
  // False when the first command is not such a command: nothing ran. True when at least one ran:
  // the program counter, the frame's command count and the current command stand as the
  // dispatcher leaves them after its last command.
  // Plain: the loop also takes the plain forms, which a list bound by the precompiler seldom holds;
  // its own loop keeps to the bound forms, compiled without them.
  template <bool Plain>
  bool RunCellCommands(const std::vector<EventCommand>& list, VariableStore& store);
  // One command of that loop; false, changing nothing, when it is not such a command.
  template <bool Plain>
  bool RunCellCommand(const EventCommand& c, NumberCellViews& views, int32_t& pc);
  bool PlainBranchEntry(const EventCommand& c, const NumberCellViews& views, int32_t& pc);
  bool HoldByWaits();
  // An open text-input box holds the interpreter until it ends, then writes its text.
  bool HoldByTextInput();
  void ReportFrameGuard();
  void EndFirstChild();
  void ReserveEvent();
  void DatabaseFastForm(bool read);
  bool ResolveDatabaseNames(int32_t selector, int32_t& type, int32_t& data, int32_t& item);
  bool DatabaseIndexesValid(int32_t type, int32_t data, int32_t item, bool write);
  void DatabaseWrite(int32_t selector, int32_t type, int32_t data, int32_t item);
  void DatabaseRead(const Database& db, int32_t selector, int32_t type, int32_t data, int32_t item);
  // Text operators: 0 replaces, 1 appends, any other stores nothing.
  void AssignText(int32_t target, int32_t op, const std::string& current, const std::string& text);
  // The type and data of the entry commands (251, 252), read from their arguments before the
  // database is checked: names looked up, negative numbers reported; false after a report.
  bool ResolveEntryCommandTarget(int32_t selector, int32_t& type, int32_t& data);
  // Base and slot of the save commands, read from their argument.
  void SaveSlotOf(int32_t argument, bool textFirst, std::string& base, int32_t& slot);
  // Whether a save file base may be used; the refusal is reported.
  static bool SaveBaseAllowed(const std::string& base);
  // Base, slot and variable ID of the slot-variable commands (221, 222); false after a refusal.
  bool SaveVariableSlot(std::string& base, int32_t& slot, int32_t& id);
  void VariableOperationText();
  // The string operation on its source text s and prefix p (the target's current text for the
  // operations that keep it): the result goes to the target, or to a file.
  void RunStringOperation(int32_t target, std::string s, std::string p);
  void StartCommonEventCall(int32_t number, int32_t word);
  void StartMapEventCall(int32_t eventArgument, int32_t pageArgument);
  void PushLoop(int32_t indent, int32_t count);
  void PopLoop();
  // Counts a pass of the innermost loop; false, counting nothing, once its counter has run out or
  // when no loop is open.
  bool TakeLoopPass();
};

// The parallel common events of the running game: one runner per common event of a parallel
// start kind; while its trigger holds it owns one interpreter.
struct CommonEventRunner {
  int32_t index = 0;
  std::vector<EventInterpreter> interpreters;  // zero or one
};

// 1 while a text-input box of the string operation command is open.
inline int32_t TextInputOpen = 0;

// The frame's drawing of every open text-input box: the main interpreter's, the parallel map
// events' and the parallel common events'.
void DrawTextInputBoxes(std::vector<CommonEventRunner>& runners);

// The map update's trigger test of a runner, every frame: while the common event's condition
// holds the runner has an interpreter; the frame the condition fails it loses it, mid-list.
void TestCommonEventTrigger(CommonEventRunner& runner);
// The frame's run of a runner that has an interpreter; an idle one starts its common event's
// list again.
void RunCommonEventRunner(CommonEventRunner& runner);
// One runner for each common event of start kind 2 or 3, in number order.
std::vector<CommonEventRunner> MakeCommonEventRunners();
