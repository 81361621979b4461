// The main routine: start-up, the title reset, the scene loop and the ordered shutdown.
#pragma once
#include <string>
#include <windows.h>

int GameMain(HINSTANCE instance, const char* commandLine);
[[noreturn]] void ShutdownAndExit();
// The ordered end of a run without ending the process: debug window, download, archives, mask
// screen, graphs, soft images, fonts, sounds, MIDI list, Game.ini, private fonts, library.
void EndRun();
// The lighter end before a restart: the debug window, graphs, sounds and fonts go, the library ends,
// the settings are written and the private fonts removed; the new process does the rest afresh.
void EndRunForRestart();

// Kinds of game data at one path: -1 nothing, 0 a plain folder, -2 not an archive,
// 9 another archive version, 10 and 11 the two archive kinds, -3 an unknown kind.
int ClassifyGameData(const std::string& utf8Path);
// The kind of the last archive of the data folder that could be opened (0 when there is none), or
// -100 when the start is given up after a message.
int ScanDataFolder();
void ShowStartupProgress(int stage);
void RunTitleReset();

// The eleven screen sizes a game may snap to, and the snap itself (first row wins a tie).
struct ScreenSize { int width, height; };
ScreenSize SnapScreenSize(int width, int height);
// 60 divided by the game's frame rate (below 1 counts as 1), and never below 1.
int FrameDivisorForRate(int rate);
// ExeFolder's form: backslashes from the fifth character on become "/".
std::string MakeExeFolder(const std::string& moduleFolder);
