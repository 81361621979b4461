// The codes of the event commands the dispatcher and the precompiler name.
#pragma once
#include <cstdint>

namespace CommandCode {
// Handled like EndOfList; a list without either ends after its last command.
inline constexpr int32_t End = -1;
inline constexpr int32_t Message = 101;
inline constexpr int32_t Choices = 102;
inline constexpr int32_t Comment = 103;
inline constexpr int32_t ChoiceCloseRequest = 104;
inline constexpr int32_t MessageCloseRequest = 105;
inline constexpr int32_t DebugComment = 106;
inline constexpr int32_t ClearDebugText = 107;
// Leaves the number of the first condition that holds, or 0, in the branch table at its indent,
// where the case entries look for it.
inline constexpr int32_t NumberCondition = 111;
inline constexpr int32_t StringCondition = 112;
inline constexpr int32_t VariableOperationPlus = 124;
inline constexpr int32_t VariableOperation = 121;
inline constexpr int32_t StringOperation = 122;
inline constexpr int32_t KeyInput = 123;
inline constexpr int32_t VirtualKeyInput = 125;
inline constexpr int32_t KeyGroupEnable = 126;
inline constexpr int32_t Sound = 140;
inline constexpr int32_t SynthesisedVoice = 141;
inline constexpr int32_t Picture = 150;
inline constexpr int32_t ColorTone = 151;
inline constexpr int32_t SystemGraphic = 160;
inline constexpr int32_t TransitionCapture = 161;
inline constexpr int32_t Transition = 162;
inline constexpr int32_t EndlessLoop = 170;
inline constexpr int32_t LoopBreak = 171;
inline constexpr int32_t EndOfList = 172;
inline constexpr int32_t BackToTitle = 174;
inline constexpr int32_t Quit = 175;
inline constexpr int32_t LoopContinue = 176;
inline constexpr int32_t FreezeScreen = 177;
inline constexpr int32_t UnfreezeScreen = 178;
// The counter starts at the count minus one, since the first pass is entered directly: 3 gives 2
// jumps back. A count of 0 or less leaves the loop at once.
inline constexpr int32_t CountedLoop = 179;
inline constexpr int32_t Wait = 180;
inline constexpr int32_t WaitForRoutes = 202;
inline constexpr int32_t CallEvent = 210;
// From 600,000 up the ID is relative to the running common event: 600,103 in event 20 reserves
// event 23, limited to the list's range.
inline constexpr int32_t ReserveEvent = 211;
inline constexpr int32_t Label = 212;
inline constexpr int32_t LabelJump = 213;
inline constexpr int32_t SaveLoad = 220;
inline constexpr int32_t ReadSaveVariable = 221;
inline constexpr int32_t WriteSaveVariable = 222;
inline constexpr int32_t MapTile = 242;
inline constexpr int32_t Database = 250;
inline constexpr int32_t DatabaseCsv = 251;
inline constexpr int32_t DatabaseEntries = 252;
inline constexpr int32_t Download = 260;
inline constexpr int32_t InsertCommonFile = 300;
// Entered when its argument 1 equals the branch number at its indent, which is then marked as
// taken so that later entries are skipped.
inline constexpr int32_t Case = 401;
inline constexpr int32_t Else = 402;
inline constexpr int32_t SecondCase = 420;
inline constexpr int32_t SecondElse = 421;
inline constexpr int32_t LoopEnd = 498;
inline constexpr int32_t BranchEnd = 499;
// Returns from the dispatcher at once, without ending the list.
inline constexpr int32_t EndStep = 1002;
inline constexpr int32_t ExtendedSystem = 10001;
}  // namespace CommandCode
