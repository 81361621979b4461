// The player's settings of one game, kept in "Game.ini" beside the executable.
#pragma once
#include <string>

// Each starts with the value a missing key gets, so a game without Game.ini runs with them.
extern int SoftModeFlag;  // 1 software drawing; -1 makes the writer take it from the file first
extern int WindowModeFlag;
extern int SEandBGM;      // 0 silent, 1 sound effects only, 2 music only, 3 both
extern int FrameSkip;
extern std::string Proxy;
extern std::string ProxyPort;
extern int ScreenShotFlag;
extern int F12_Reset;
extern int Display_Number;
extern int Old_DirectX_Use;
extern int ClipBoard_Use;
extern int MainText_to_ClipBoard;
extern int SelectedText_to_ClipBoard_F2;

// ExeFolder + "Game.ini"; tests point ExeFolder at a folder of their own.
std::string GameIniPath();

// Reads Game.ini and stores the first five values where asked (a null place is skipped);
// the other settings are always set. A missing or empty file gives every key its missing value.
void ReadGameIni(int* start, int* softMode, int* windowMode, int* seAndBgm, int* frameSkip);

// Writes the whole file; false, after telling the player, when it cannot be created.
bool WriteGameIni(int start, int frameSkip);

// The text-level halves of the two above, without any file access.
void ApplyGameIniText(const std::string& text, int* start, int* softMode, int* windowMode,
                      int* seAndBgm, int* frameSkip);
// The file's text with "\n" line ends, in the interface language.
std::string FormatGameIniText(int start, int frameSkip);
