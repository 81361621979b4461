/*
 * Takes the game from its command line to its exit. GameMain finds out how the game data is
 * stored, reads the basic data, makes the library settings that go ahead of InitLibrary, and then
 * brings in fonts, archives, MIDI and databases. RunTitleReset builds a new game from those, and
 * the loop in GameMain then pumps messages and calls the handler for TheRunState.Scene. That field
 * steers the loop: 0 asks for another title reset, which sets it to 1, and -1 ends the loop.
 * EndRun and EndRunForRestart release what the start-up acquired, relying on the font and archive
 * lists filled here.
 */
#include "GameMain.h"

#include "GameScene.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/events/NetDownload.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "DebugLogWindow.h"
#include "DownloadFolderMerge.h"
#include "ErrorWindow.h"
#include "GameContext.h"
#include "GameInput.h"
#include "GraphRelease.h"
#include "KeyReplay.h"
#include "MapDrawAccess.h"
#include "game/display/Picture.h"
#include "SystemStateLinks.h"
#include "game/display/MidiPlayer.h"
#include "game/display/SoundManager.h"
#include "RunState.h"
#include "RunStateScreen.h"
#include "Settings.h"
#include "ShellGlobals.h"
#include "StartupText.h"
#include "TestPlayKeys.h"
#include "TextConvert.h"
#include "TitleResetSteps.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/ArchiveKey.h"
#include "game/data/BasicGameData.h"
#include "game/data/CommonEvent.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/GameState.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/data/TileSet.h"
#include "game/data/VariableStore.h"
#include "Source/Library/Main/VdArchive_.h"
#include "Source/Library/Main/VdChar.h"
#include "Source/Library/Main/VdFile.h"
#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdLog.h"
#include "Source/Library/Main/VdSound.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdSoftImage.h"
#include "Source/Library/Main/VdMask.h"
#include "Source/Library/Main/VdSystem.h"
#include "Source/Library/Main/Windows/VdWindow.h"
#include "game/display/GraphicCache.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageIcon.h"

RunState TheRunState;

namespace {

HINSTANCE Instance = nullptr;
// Kept after ApplyCommandLine has used them, because WantsDebugWindow reads them again once the
// main window exists.
std::vector<std::string> CommandWords;
// Names as seen from the program folder, not from the folder a font was added in. The teardown
// functions switch to the program folder before they remove the fonts by these names.
std::vector<std::wstring> PrivateFontFiles;
// Holds just the paths whose preload succeeded, so that EndRun releases those and no others.
std::vector<std::string> PreloadedArchives;
// Read before the data is located; ApplyArchiveSettings uses it for kinds other than 10 and 11.
std::string ArchiveKeyText;
std::unique_ptr<GameContext> Context;
bool FirstTitleReset = true;
// The frame skip level in force: FrameSkip after RunTitleReset has limited it to 0-2. Both
// teardown functions hand it to WriteGameIni.
int RunFrameSkipLevel = 0;

// The row order matters to SnapScreenSize: of two rows equally near, the earlier one wins.
constexpr ScreenSize ScreenSizeTable[11] = {{320, 240},  {640, 480},  {800, 600}, {848, 480},
                                            {854, 480},  {960, 720},  {960, 540}, {1024, 768},
                                            {1024, 576}, {1280, 960}, {1280, 720}};

// An index outside the option bytes is ignored. The value is narrowed to a signed byte, so it has
// to lie in -128 to 127 to be kept as given.
void SetBasicOption(int index, int value) {
  if (index >= 0 && index < static_cast<int>(GameBasicData.optionBytes.size()))
    GameBasicData.optionBytes[index] = static_cast<int8_t>(value);
}

// Keeps the two language globals in step. Passing UseEnglishInterface itself, as is done after
// Game.dat is loaded, brings InterfaceLanguage in line with the flag.
void SetInterfaceLanguage(int english) {
  UseEnglishInterface = english;
  InterfaceLanguage = english ? 1 : 0;
}

// Colour planes times bits per pixel, so 1 plane of 32 bits gives 32. The screen's device context
// is borrowed and has to be released.
int DesktopColorDepth() {
  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  return depth;
}

// Keeps the trailing separator, so names can be appended directly: C:\Games\Game.exe gives the
// part up to and including the second backslash. A path without a separator gives an empty string.
std::string ModuleFolder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring full(path, n);
  size_t cut = full.find_last_of(L"\\/");
  return WideToUtf8(full.substr(0, cut == std::wstring::npos ? 0 : cut + 1).c_str());
}

void LogStartup(const wchar_t* key) {
  if (TestPlayMode) VaDed::LogAddLineChar(MessageCatalog(key));
}

// Registers the folder's TTF and TTC fonts for this process alone. It leaves the current directory
// at the given folder, so the caller has to set it back. The prefix turns each bare file name into
// one that can be found from the program folder later.
void AddPrivateFonts(const std::wstring& folder, const std::wstring& rememberPrefix) {
  SetCurrentDirectoryW(folder.c_str());
  for (const wchar_t* pattern : {L"*.ttf", L"*.ttc"}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    // A folder without files of this pattern is no error, and there is no search handle to close.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      AddFontResourceExW(found.cFileName, FR_PRIVATE, nullptr);
      PrivateFontFiles.push_back(rememberPrefix + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
}

}  // namespace

// Checks the archives inside the data folder when the folder itself is not packed as one. Returns
// the kind of the last archive that could be opened, 0 when there was none, or -100 after showing
// an error. The current directory is moved to the data folder, so the bare names found can be
// opened, and is moved back before returning.
int ScanDataFolder() {
  ReadArchiveKeyFile("", ArchiveExtension, 0);
  std::wstring exeFolder = Utf8ToWide(ExeFolder.c_str());
  SetCurrentDirectoryW(Utf8ToWide(DataFolderPath.c_str()));
  int acceptedKind = 0, lastKind = 0;
  std::string acceptedName, lastName;
  // A failure sets this and breaks out of the loop instead of returning, so that the search handle
  // is closed and the current directory restored first.
  bool givenUp = false;
  WIN32_FIND_DATAW found;
  std::wstring pattern = std::wstring(L"*") + Utf8ToWide(ArchiveExtension.c_str());
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = WideToUtf8(found.cFileName);
      int kind = ClassifyGameData(name);
      // The file was found, so a kind of a path without a file is one that cannot be opened.
      if (kind == 0 || kind == -1) continue;
      lastKind = kind;
      lastName = name;
      // Kinds 10 and 11 may not be mixed. The first one found sets the accepted kind; if a file of
      // kind 10 is followed by one of kind 11, both names are shown and the start ends.
      if (kind == 10 || kind == 11) {
        if (acceptedKind != 0 && acceptedKind != kind) {
          ShowStartupError(L"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n"
                           L"起動を中断します。\r\n\r\n %s\r\n\r\n %s",
                           {acceptedName, name});
          givenUp = true;
          break;
        }
        acceptedKind = kind;
        acceptedName = name;
      } else if (kind == -3) {
        ShowStartupError(L"以下の暗号化データは、現在の Game.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s",
                         {name});
        givenUp = true;
        break;
      } else if (kind == 9) {
        ShowStartupError(L"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
                         {name});
        givenUp = true;
        break;
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  SetCurrentDirectoryW(exeFolder.c_str());
  if (givenUp) return -100;
  if (lastKind == -2) {
    ShowStartupError(L"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
                     {DataFolderName + lastName});
    return -100;
  }
  return lastKind;
}

namespace {

// Locates the game data: the archive kind (10 or 11), 0 for a plain folder, -100 when the start
// is given up.
int LocateGameData() {
  // The last character of DataFolderName is its slash and is dropped: "Data/" leads to "Data" plus
  // the archive extension, beside the program.
  std::string archive = ExeFolder + DataFolderName.substr(0, DataFolderName.size() - 1) + ArchiveExtension;
  int kind = ClassifyGameData(archive);
  switch (kind) {
    case -1:
      ShowStartupError(L"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
                       {ExeFolder + DataFolderName});
      return -100;
    case -3:
      ShowStartupError(L"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", {archive});
      return -100;
    case -2:
    case 9:
      ShowStartupError(L"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
                       {archive});
      return -100;
    // No archive header could be read, but the plain folder exists, so the archives inside it
    // decide.
    case 0:
      return ScanDataFolder();
    default:
      return kind;
  }
}

// Has to run after ArchiveKeyText is read and the kind is known, and before LoadBasicData, whose
// file may lie in an archive. The suffix is passed without its leading dot.
void ApplyArchiveSettings(int kind) {
  std::string key = (kind == 10 || kind == 11) ? BuildArchiveKindKeyText(kind) : ArchiveKeyText;
  VaDed::SetArchiveSuffix(ArchiveExtension.substr(1).c_str());
  VaDed::SetArchiveKeyText(key.c_str());
  VaDed::SetDiskFileFirst(0);
}

// Returns -1 when the attributes cannot be read, which sets a missing file apart from an empty one
// (0). The size comes in two 32-bit halves: high 1 and low 0 make 4 GiB.
int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Archives are read into memory within 60 percent of the free physical memory, so later reads do
// not touch the disk; an archive of 128 MiB or more is never preloaded.
void PreloadArchives() {
  constexpr int64_t kLargestArchive = 134217728;
  PreloadedArchives.clear();
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatusEx(&memory);
  // The budget is also capped at 3000 MiB. With 4000 MiB free it is 2400 MiB; from 5000 MiB free
  // upwards the cap applies.
  int64_t budget = std::min<int64_t>(static_cast<int64_t>(memory.ullAvailPhys * 0.6), 3145728000LL);
  std::string named = ExeFolder + ReplaceAll(DataFolderName, "/", ".zirn");
  int64_t size = FileSize(Utf8ToWide(named.c_str()));
  // When the data folder is packed as one archive, the search below is skipped, even if that
  // archive is empty, too large or fails to load.
  if (size >= 0) {
    if (size > 0 && size < kLargestArchive && size < budget && VaDed::PreloadArchiveFile(named.c_str(), 0) == 0)
      PreloadedArchives.push_back(named);
    return;
  }
  std::wstring pattern = std::wstring(Utf8ToWide(DataFolderPath.c_str())) + L"*.zirn";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    int64_t fileSize = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (fileSize > 0 && fileSize < kLargestArchive && fileSize < budget) {
      // The size is taken off before the load, so a failed load still counts. With a budget of 200
      // MiB, a first file of 100 MiB leaves 100; a second of 100 is skipped because it is not
      // smaller, while a later one of 50 still fits.
      budget -= fileSize;
      std::string path = DataFolderPath + WideToUtf8(found.cFileName);
      if (VaDed::PreloadArchiveFile(path.c_str(), 0) == 0) PreloadedArchives.push_back(path);
      // Reading can take long; pumping messages between files keeps the window responding.
      VaDed::PumpMessages();
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Derives the tile size, screen size and frame divisor from the basic data. Called before
// InitLibrary, so the graph mode is already chosen when the library starts.
void ApplyScreenSettings(int desktopDepth) {
  const BasicGameData& data = GameBasicData;
  int colorBits = desktopDepth == 16 ? 16 : 32;
  int tile = data.Option(0);
  // Other values leave TileSize as it was.
  if (tile == 48 || tile == 40 || tile == 32 || tile == 16) TileSize = tile;
  // A 320x240 game runs on a 640x480 screen at scale 2; other sizes keep scale 1.
  ScreenScale = (data.Width() == 320 && data.Height() == 240) ? 2 : 1;
  ScreenWidth = data.Width() * ScreenScale;
  ScreenHeight = data.Height() * ScreenScale;
  // With option 21 set, the size is replaced by the nearest table row: 800x608 becomes 800x600.
  // The scale is worked out again, since the row may be 320x240 when the original size was not.
  if (data.Option(21) >= 1) {
    ScreenSize snapped = SnapScreenSize(data.Width(), data.Height());
    ScreenScale = (snapped.width == 320 && snapped.height == 240) ? 2 : 1;
    ScreenWidth = snapped.width * ScreenScale;
    ScreenHeight = snapped.height * ScreenScale;
  }
  for (int i = 22; i <= 31; ++i) SetBasicOption(i, 1);
  VaDed::Gfx_SetGraphMode(ScreenWidth, ScreenHeight, colorBits, 60);
  VaDed::Win_SetResizable(1, 1);
  VaDed::Gfx_SetFullScreenScaling(data.Option(18) == 1 ? 0 : 1, 0);
  FrameDivisor = FrameDivisorForRate(data.Option(4));
}

// A library that fails to load does not stop the start: after the message MidiEnabled is cleared,
// and EndRun then leaves the MIDI list alone.
void StartMidiLibrary() {
  if (GameBasicData.Option(3) != 1) return;
  if (!LoadMidiLibrary(Utf8ToWide(ExeFolder.c_str()))) {
    std::wstring text = Utf8ToWide(MessageCatalog(
        L"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"));
    std::wstring caption = Utf8ToWide(MessageCatalog(L"初期化失敗"));
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OKCANCEL);
    MidiEnabled = 0;
    return;
  }
  CreateMidiPlayer();
  CallMidiOpenDevice(GameBasicData.Option(6) == 0 ? -1 : -1100);
}

// The interpreters of the game that ends go while its variables are still there and the library
// still runs: a text-input box still open gives its handle back and writes its text into that game.
void EndGameInterpreters() {
  TheMapObject = MapObject();
  LiveSystemState().mainInterpreter = EventInterpreter();
}

}  // namespace

// Nearest means the smallest sum of width and height differences. For 1000x700, 960x720 is 40 + 20
// = 60 away and 1024x768 is 24 + 68 = 92, so 960x720 is returned.
ScreenSize SnapScreenSize(int width, int height) {
  ScreenSize best = ScreenSizeTable[0];
  int bestDistance = 99999;
  for (const ScreenSize& row : ScreenSizeTable) {
    int distance = std::abs(row.width - width) + std::abs(row.height - height);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = row;
    }
  }
  return best;
}

// Whole-number division: 60 gives 1, 30 gives 2, 45 gives 1. A rate of 0 or less counts as 1 and
// gives 60.
int FrameDivisorForRate(int rate) {
  // A rate above 60 would give a divisor of 0: a frame time of 0, and key repeats divided by it.
  return std::max(1, 60 / std::max(1, rate));
}

std::string MakeExeFolder(const std::string& moduleFolder) {
  std::string folder = moduleFolder;
  for (size_t i = 4; i < folder.size(); ++i)
    if (folder[i] == '\\') folder[i] = '/';
  return folder;
}

// Returns the kind read from the archive header. If no header can be read, the path without its
// extension is looked up: 0 when something exists there, -1 when not. The callers accept 10 and
// 11, and refuse 9 and -2 as too old and -3 as unreadable or unknown.
int ClassifyGameData(const std::string& utf8Path) {
  ArchiveProbe probe;
  if (probe.ReadHeader(utf8Path) == 0) {
    int kind = ClassifyArchiveHeader(probe.Header());
    probe.Close();
    return kind;
  }
  std::string folder = utf8Path.substr(0, utf8Path.find_last_of('.'));
  DWORD attributes = GetFileAttributesW(Utf8ToWide(folder.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES ? 0 : -1;
}

// Stage -1 puts the game's own title in the window; 0 to 4 show a gauge of four squares, so stage
// 2 shows two filled and two empty. Messages are pumped after a gauge change because the start-up
// has no running loop yet to do it.
void ShowStartupProgress(int stage) {
  if (stage == -1) {
    std::string title = MessageCatalog(L"<TITLE><TITLE_PLUS> 　　　　 F4:画面変更 / F8:情報変更");
    title = ReplaceAll(ReplaceAll(title, "<TITLE>", GameBasicData.Title()), "<TITLE_PLUS>", GameBasicData.TitleSuffix());
    VaDed::Win_SetTitle(title.c_str());
    return;
  }
  std::string gauge;
  for (int i = 0; i < stage; ++i) gauge += MessageCatalog(L"■ ");
  for (int i = stage; i < 4; ++i) gauge += MessageCatalog(L"□ ");
  std::string title = std::string(MessageCatalog(L"起動中です、初期化処理を行っています")) + " <GUAGE>";
  VaDed::Win_SetTitle(ReplaceAll(title, "<GUAGE>", gauge).c_str());
  VaDed::PumpMessages();
}

int GameMain(HINSTANCE instance, const char* commandLine) {
  Instance = instance;
  CommandLineText = commandLine ? commandLine : "";
  CommandWords = SplitCommandLine(CommandLineText.c_str());
  ApplyCommandLine(CommandWords);

  VaDed::SetLogEnable(TestPlayMode);
  VaDed::SetCharCodePage(65001);
  // English holds unless Windows names the user's language "Japanese"; if the query fails, the
  // zeroed buffer keeps English. This serves the messages shown before Game.dat is read.
  SetInterfaceLanguage(1);
  char language[128] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, language, sizeof(language));
  if (std::string(language) == "Japanese") SetInterfaceLanguage(0);
  int desktopDepth = DesktopColorDepth();
  LogStartup(L"Main 初期化開始\n");
  VaDed::Win_SetIconId(100);
  VaDed::Input_SetUseDirectInput(1);
  VaDed::Gfx_SetNoHardware(1);

  ExeFolder = MakeExeFolder(ModuleFolder());
  DataFolderPath = ExeFolder + DataFolderName;
  if (TestPlayMode && GetFileAttributesW(Utf8ToWide((ExeFolder + "Game_PosErrorStop.txt").c_str())) !=
                          INVALID_FILE_ATTRIBUTES)
    PosErrorStop = 1;
  SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));

  VaDed::EnableArchiveLookup(1);
  InitNetDownloadState();
  MergeNetDownloadFolder();
  ArchiveKeyText = ReadArchiveKeyFile("", ArchiveExtension, -1);
  int dataKind = LocateGameData();
  if (dataKind == -100) return -1;
  ApplyArchiveSettings(dataKind);

  LoadBasicData(ExeFolder + DataFolderName + "BasicData/Game.dat", true);
  SetInterfaceLanguage(UseEnglishInterface);
  VaDed::Gfx_SetLoadDefaultA(0);
  // Games made for the older players were mixed by ear on the gentler volume curve.
  VaDed::SetSoundVolumeCurve(GameBasicData.basicDataVersion() <= 210 ? 1 : 0);
  VaDed::Win_SetRunWhenInactive(1);
  MidiEnabled = 1;
  // Raises options 15 and 16 to at least 4: a 0 becomes 4, a 9 stays 9.
  for (int i : {15, 16})
    if (GameBasicData.Option(i) < 4) SetBasicOption(i, 4);
  LogStartup(L"ゲーム基本情報ファイル読み込み完了\n");
  ApplyScreenSettings(desktopDepth);

  LinkShellToData(RunFrameSkipLevel);
  InstallErrorWindowHooks();
  LiveSystemState().SetScreenDefaults();
  int start = 0;
  ReadGameIni(&start, &SoftModeFlag, &WindowModeFlag, &SEandBGM, &FrameSkip);

  if (desktopDepth == 24 && WindowModeFlag == 1) {
    WindowModeFlag = 0;
    ShowCatalogMessage(L"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。",
                       L"画面モード調整");
  }
  VaDed::Gfx_GetDisplayCount();
  // Display_Number counts from 1 and the library from 0, so 2 becomes 1; 0 or less is passed as
  // -1.
  VaDed::Gfx_SetUseDisplay(Display_Number > 0 ? Display_Number - 1 : -1);
  VaDed::ChangeWindowMode(WindowModeFlag == 1 ? 1 : 0);
  if (Old_DirectX_Use == 1) VaDed::Gfx_SetGraphicsApiType(1);

  // A Start of 1 left in the file means the previous start never finished.
  if (start == 1) {
    WindowModeFlag = 1;
    VaDed::ChangeWindowMode(1);
    ShowCatalogMessage(L"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n"
                       L"-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n"
                       L"- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。",
                       L"起動中です、初期化処理を行っています");
  }
  // Sets the start mark. It is cleared after StartMidiLibrary, so a crash anywhere between leaves
  // the 1 that the next start detects.
  WriteGameIni(1, 0);
  if (start == 1 || SoftModeFlag == 1) {
    SoftModeFlag = 1;
    VaDed::Gfx_SetNoHardware(0);
    VaDed::Gfx_SetUseDirect3D11(0);
    VaDed::Gfx_SetLoadDefaultB(0);
  }

  VaDed::Win_SetStyleMode(7);
  ShowStartupProgress(-1);
  VaDed::Win_SetExtendRate(1.0, -1.0);
  // This failure clears the start mark before leaving, so the next start is not forced into
  // software mode by it.
  if (VaDed::InitLibrary() == -1) {
    ShowCatalogMessage(L"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、\r\n"
                       L"　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。",
                       L"エラー");
    WriteGameIni(0, 0);
    return -1;
  }
  ShowStartupProgress(0);
  for (int i = 0; i < 11; ++i) VaDed::WaitMilliseconds(16);

  PrivateFontFiles.clear();
  std::wstring exeFolderWide = Utf8ToWide(ExeFolder.c_str());
  // Both calls move the current directory, which is why it is set back right after them. Fonts
  // from the data folder are remembered with the folder name in front.
  AddPrivateFonts(exeFolderWide, L"");
  AddPrivateFonts(Utf8ToWide(DataFolderPath.c_str()), Utf8ToWide(DataFolderName.c_str()));
  SetCurrentDirectoryW(exeFolderWide.c_str());
  PreloadArchives();

  MainWindowHandle = VaDed::Win_GetMainWindow();
  VaDed::Win_SetUserWindowProcHook(WindowMaximizeHook);
  VaDed::Win_SetHookHandled(0);
  VaDed::Gfx_SetLoadDefaultC(0);
  DeleteFileW(L"Game_ErrorLog.txt");
  ShowStartupProgress(1);
  if (WantsDebugWindow(CommandWords) && WindowModeFlag != 0) DebugLogWindow(GetModuleHandleW(nullptr));

  StartMidiLibrary();
  WriteGameIni(0, 0);
  LoadDatabases(false);
  SetupDatabaseAliases();
  SoundManager_SizeSlots();

  // Created before the first RunTitleReset, which resets the windows of the context.
  Context = std::make_unique<GameContext>();
  VaDed::Gfx_SetRestoreCallback(RestoreGraphicsCallback);
  LogStartup(L"タイトル処理開始\n");
  RunTitleReset();

  while (VaDed::PumpMessages() == 0) {
    // Scene is read again after the handler, since the handler may have changed it. A reset leaves
    // it at 1, so the next pass calls the handler for 1. Values without a handler just pump
    // messages.
    int scene = TheRunState.Scene;
    if (scene == 0 || scene == 1) Context->SceneHandlers[scene](*Context);
    if (TheRunState.Scene == 0) {
      TheRunState.RebuildPending = 1;
      RunTitleReset();
    } else if (TheRunState.Scene == -1) {
      break;
    }
  }
  // The context is destroyed while the library still runs, ahead of EndRun, which ends it.
  Context.reset();
  // ShutdownAndExit does not come back, so the return below is reached only without a close state,
  // with the library still running.
  if (VaDed::Win_GetCloseState(0)) ShutdownAndExit();
  return 0;
}

// Discards the game that ends and builds a new one from the files. Interpreters and graphs go
// first, then basic data, common events and databases are read, and only then is the live state
// replaced, because later steps draw on the loaded data. It finishes with Scene at 1 and a start
// map requested.
void RunTitleReset() {
  EndGameInterpreters();
  DeleteEveryGraph();
  VaDed::SoftImage_DeleteAll();
  MaskGraphicCache_Clear();
  if (Context) Context->ResetWindows();
  // If the Game.dat in the data folder cannot be loaded, the one beside the program is tried.
  if (!LoadBasicData(ExeFolder + DataFolderName + "BasicData/Game.dat", false))
    LoadBasicData(ExeFolder + "Game.dat", true);
  SetInterfaceLanguage(UseEnglishInterface);
  PictureDrawMode = GameBasicData.Option(18);
  RunWhenInactive = GameBasicData.Option(19);
  VaDed::Win_SetRunWhenInactive(RunWhenInactive);
  VaDed::Win_SetMouseCursorVisible(LiveSystemState().mouseCursorVisible);

  CommonEventNameIndex.clear();
  // The list starts with one blank event before the file is read. If the file fails to load, the
  // program ends here, so the name index below is built from a loaded list.
  CommonEventList.assign(1, CommonEvent());
  if (!LoadCommonEventFile("BasicData/CommonEvent.dat")) ShutdownAndExit();
  RebuildCommonEventNameIndex();
  ShowStartupProgress(2);
  ResetSoundManagerForTitle();

  RestartInputReplayForTitle();

  // The first reset outside test play reuses the databases the start-up has just read.
  if (!FirstTitleReset || TestPlayMode) LoadDatabases(false);
  FirstTitleReset = false;
  SelectFontNames();
  LoadMessageIcons();

  // The fresh record takes over the screen graphs, so that none is left without an owner.
  RunState_MakeScreenGraphs(TheRunState);
  RunState fresh;
  fresh.TransitionGraph = TheRunState.TransitionGraph;
  fresh.StillScreenGraph = TheRunState.StillScreenGraph;
  RunState_Assign(TheRunState, fresh);
  for (int kind = 0; kind < 3; ++kind) {
    // The limit is the entry count less 10: 30 entries give 20 and 10 give 0. An empty kind gives
    // -11. The system database has to be loaded by now.
    const int count = SystemDB.GetDataCount(kind + 1);
    TheRunState.SoundIdLimits[kind] = count > 0 ? count - 10 : -11;
  }
  // A new object is loaded from the file, so values changed in the game that ends do not carry
  // over.
  VariantDB = Database(VariantDatabaseKind);
  VariantDB.Database_Load("BasicData/CDataBase");
  LiveVariableStore() = VariableStore();
  LiveSystemState() = SystemState();
  TheMapLayerSettings = MapLayerSettings();
  TheMapObject = MapObject();
  ThePlayer = MakeTitlePlayer();
  // Forced presses and inputs switched off by the last game's events would otherwise reach the new
  // one.
  ResetGameInput(TheGameInput);
  // The store was replaced just above, so its link to the system state is set again.
  LiveVariableStore().owner = &LiveSystemState();
  for (int n = 1; n <= 4; ++n) WriteSystemVariable(LiveSystemState(), n, -1);
  ApplyBasicPlayerSettings(ThePlayer);
  // Limits the configured level to 0-2: -1 becomes 0 and 5 becomes 2. The speed factor has to
  // follow the new SystemState, whose assignment would overwrite it.
  if (FrameSkip < 0) FrameSkip = 0;
  if (FrameSkip > 2) FrameSkip = 2;
  RunFrameSkipLevel = FrameSkip;
  LiveSystemState().speedFactor = SpeedFactorForLevel(RunFrameSkipLevel);
  GameStateBundle freshBundle;
  AdoptGameState(freshBundle);
  // Set after RunState_Assign, which replaced the whole record and would have wiped these
  // requests.
  TheRunState.Scene = 1;
  TheMapObject.currentMap = -1;
  TheRunState.MapChangeRequested = 0;
  TheRunState.MapChangeTarget = StartMapTarget();
  RunState_MakeScreenGraphs(TheRunState);
  LoadTileSetFile(TheTileSetList);
  if (TestPlayMode) SetupDatabaseAliases();
  TheRunState.TitleInfoMode = TestPlayMode ? 1 : -10;
  ShowStartupProgress(3);
  PrecompileCommonEvents();
  ShowStartupProgress(4);
  LiveSystemState().mainInterpreter.Reset(true);
  ReservedCommonEvent = -1;
  StopFrameFlag = false;
  EventsChanged = true;
  // Made anew because the common event list was reloaded above.
  CommonEventRunners = MakeCommonEventRunners();
  LinkDatabases();
}

// ExitProcess ends the program at once, so nothing after a call to this runs, including
// destructors of the caller's locals.
void ShutdownAndExit() {
  EndRun();
  ExitProcess(0);
}

// A shorter teardown than EndRun: it leaves the interpreters, network downloads, preloaded
// archives and MIDI list as they are.
void EndRunForRestart() {
  if (DebugWindowOpen) DebugLogWindow_Close();
  VaDed::Gfx_DeleteAllGraphs(0);
  VaDed::DeleteAllSoundHandles();
  VaDed::Font_ResetAll();
  VaDed::EndLibrary();
  WriteGameIni(0, RunFrameSkipLevel);
  SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  for (const std::wstring& font : PrivateFontFiles) RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
}

// The interpreters go first, while the library can still take back their handles, and EndLibrary
// comes last because the releases before it go through the library.
void EndRun() {
  EndGameInterpreters();
  if (DebugWindowOpen) DebugLogWindow_Close();
  AbortNetDownload();
  DestroyNetDownloadState();
  for (const std::string& archive : PreloadedArchives) VaDed::ReleasePreloadedArchive(archive.c_str());
  VaDed::Mask_DeleteScreen();
  VaDed::Gfx_DeleteAllGraphs(0);
  VaDed::SoftImage_DeleteAll();
  VaDed::Font_ResetAll();
  VaDed::DeleteAllSoundHandles();
  if (MidiEnabled == 1) CallMidiClearList();
  WriteGameIni(0, RunFrameSkipLevel);
  Sleep(100);
  // The remembered font names are relative to the program folder, so it has to be current here.
  // Removal needs the same FR_PRIVATE flag the fonts were added with.
  SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  for (const std::wstring& font : PrivateFontFiles) RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
  VaDed::EndLibrary();
}
