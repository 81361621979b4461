// Process-wide values set during start-up and read across the game layer.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

extern int TestPlayMode;
extern std::string CommandLineText;
extern std::string ExeFolder;        // UTF-8, ends with a separator
extern std::string DataFolderName;   // "Data/" unless -f names another
extern std::string DataFolderPath;
extern std::string ArchiveExtension; // ".zirn" unless the key file names another
extern int UseEnglishInterface;
extern int GameLanguageCode;
extern int ScreenScale;
extern int ScreenWidth;
extern int ScreenHeight;
extern int TileSize;
extern int FrameDivisor;
extern int MidiEnabled;
extern HWND MainWindowHandle;
extern int PictureDrawMode;
extern int RunWhenInactive;
extern int PosErrorStop;

extern const char* const LocaleNames[10];
// The locale name of the current game language (empty outside the table).
const char* CurrentLocaleName();
