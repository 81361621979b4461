#include "ShellGlobals.h"

int TestPlayMode = 0;
std::string CommandLineText;
std::string ExeFolder;
std::string DataFolderName = "Data/";
std::string DataFolderPath;
std::string ArchiveExtension = ".zirn";
int UseEnglishInterface = 1;
int GameLanguageCode = 0;
int ScreenScale = 1;
int ScreenWidth = 640;
int ScreenHeight = 480;
int TileSize = 32;
int FrameDivisor = 1;
int MidiEnabled = 0;
// Kept here, beside the other process-wide values, because the sound manager below the shell reads it.
int SEandBGM = 3;
// Likewise the drawing setting, which the message window reads for its cursor's blend.
int SoftModeFlag = 0;
HWND MainWindowHandle = nullptr;
int PictureDrawMode = 0;
int RunWhenInactive = 0;
int PosErrorStop = 0;

const char* const LocaleNames[10] = {"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
                                     "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};

// A language code outside the table (the data can hold one) reads as the first row's language.
// The empty rows name no code page: their texts are in the system's own (code page 0).
const char* CurrentLocaleName() {
  if (GameLanguageCode < 0 || GameLanguageCode >= 10) return LocaleNames[0];
  return LocaleNames[GameLanguageCode];
}
