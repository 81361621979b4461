/*
 * Holds the message catalogue as plain constant data, with no code of its own. MessageCatalog.cpp
 * copies the rows into maps keyed by the first column, and fills a map again when the interface
 * language has changed since it was last built. For Japanese the key is also the answer, so a text
 * needs a row here even when no translation is wanted; without one the lookup gives its error
 * string in both languages. The rows are pointers to string literals that nothing writes to, so
 * the answers stay the same however often a map is rebuilt.
 */
#include "CatalogRows.h"

// A key is matched whole and exactly, with its line breaks, full-width signs and trailing spaces:
// the square followed by one space is not found when the space is left out. Where a text has
// printf conversions, both columns carry the same ones in the same order, because a caller that
// formats the answer cannot tell which language it got. Row order counts only for a repeated key,
// where the map's emplace keeps the first row. Neighbouring literals join, so a comma lost between
// the columns would make one long key and leave english null, from which no string can be built.
const CatalogRow CatalogTable[] = {
    // Captions shared by several areas.
    {L"エラー", L"Error"},
    {L"ファイル読み込みエラー", L"File Read Error"},
    {L"書き込みエラー", L"Write Error"},
    {L"読み込みエラー", L"Read Error"},
    {L"ｺﾓﾝ%d/", L"Common%d/"},
    {L"%d行]", L"%dline]"},

    // Start-up.
    {L"Main 初期化開始\n", L"Main initialisation started\n"},
    {L"ゲーム基本情報ファイル読み込み完了\n", L"Basic game data file loaded\n"},
    {L"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。",
     L"The game cannot start in window mode\r\nwith a 24-bit colour screen mode.\r\nStarting in full screen."},
    {L"画面モード調整", L"Screen Mode Adjustment"},
    {L"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、\r\n"
     L"　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。",
     L"Startup failed.\r\nGame.exe may already be running.\r\n\r\n* If you cannot see the Game on the taskbar either,\r\n"
     L"  end the Game process from the Task Manager (Ctrl+Alt+Del)."},
    {L"起動中です、初期化処理を行っています", L"Starting up, initialising"},
    {L"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。",
     L"Unable to find [GuruGuruSMF4.dll]. \r\nStarting without MIDI playback."},
    {L"初期化失敗", L"Initialisation Failed"},
    {L"タイトル処理開始\n", L"Title processing started\n"},
    {L"□ ", L"|"},
    {L"■ ", L"/"},
    {L"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n"
     L"-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n"
     L"- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。",
     L"The previous start failed.\r\nIf the start fails again, [after closing the game] try one of the following.\r\n\r\n"
     L"- Run \"Config\" and set \"Graphics Mode\" to \"Software Mode\".\r\n\r\n"
     L"- Or open \"Game.ini\" and change the \"SoftModeFlag\" line to \"SoftModeFlag=1\"."},
    {L"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
     L"The following game data folder could not be found, abort startup.\r\n\r\n %s"},
    {L"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s",
     L"Failed to read the following game data. Abort startup.\r\n\r\n %s"},
    {L"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
     L"The following game data could not be read or recognized as game data due to too old versions. Abort "
     L"startup.\r\n\r\n %s"},
    {L"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n"
     L"起動を中断します。\r\n\r\n %s\r\n\r\n %s",
     L"The following two types of encrypted data are different Data cannot be read unless the encryption versions "
     L"are unified.\r\nStartup has been aborted.\r\n\r\n %s\r\n\r\n %s"},
    {L"以下の暗号化データは、現在の Game.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s",
     L"The following encrypted data is of an unknown version\r\nthat this Game.exe cannot run.\r\nStartup has been "
     L"aborted.\r\n\r\n %s"},
    {L"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
     L"The following encrypted data could not be read\r\nbecause its format is too old.\r\nStartup has been "
     L"aborted.\r\n\r\n %s"},
    {L"<TITLE><TITLE_PLUS> 　　　　 F4:画面変更 / F8:情報変更",
     L"<TITLE><TITLE_PLUS>          F4:Change Display / F8:Change Info"},

    // Game data files.
    {L"新規ゲーム名", L"New Game Name"},
    {L"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n"
     L"・暗号化ファイルとGame.exeのバージョンが異なる。",
     L"Cannot locate basic info data %s.\r\nThe following are possible reasons.\r\n* The file is missing.\r\n* The "
     L"version of the encrypted file and Game.exe are different."},
    {L"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません", L"Basic info data Game.dat is corrupted."},
    {L"編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\n"
     L"その場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeのバージョン:%s",
     L"Game.exe version is older than the game data. \r\nYou should use the new Game.exe.\r\n\r\nGame data version : "
     L"%s\r\nGame.exe version : %s"},
    {L"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。",
     L"The file %s may be corrupted or missing. The file has been renamed."},
    {L"変換しようとしたチップ番号 [%d]", L"Chip Number changed [%d]"},
    {L"チップ番号変換に失敗しました、開発者に連絡してください", L"Failed to convert a chip number, please contact the developer"},
    {L"なし", L"No"},
    {L"マップファイル名が設定されていないマップに移動しようとしました。", L"Tried to move to a map that has no map file name."},
    {L"マップファイル %s がありません", L"Map file name %s not present"},
    {L"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。",
     L"Error: Map Data %s is corrupted\r\nor is not in the correct format."},
    {L"マップ移動エラー", L"Map Move Error"},
    {L"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。",
     L"Failed to read the common event file.\r\nThe data version may differ; load it with the latest tool."},
    {L"読み込み失敗", L"Load Failed"},
    {L"コモンイベントデータの読み込みに失敗しました", L"Failed to read the common event data"},
    {L"コモンイベントファイル \"%s\"が破損しています。", L"Exception : \"%s\" is broken."},
    {L"タイルセットのロードに失敗しました、ファイル破損の可能性があります", L"Failed to load a tile set, the file may be corrupted"},
    {L"タイルセットデータの読み込みに失敗しました", L"Failed to read the tile set data"},
    {L"×NoData", L"X NoData"},
    {L"×LoopError", L"X LoopError"},
    {L"DB初期化:初期化しようとしたタイプ番号%dがありません", L"DB Initialization: Cannot find initialized Type Number %d"},
    {L"DB初期化:初期化しようとしたデータ番号 %d はマイナスです", L"DB Initialization: Cannot initialized Data Number %d"},
    {L"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい",
     L"Type %d cannot be located in this DB. Confirm this is the correct DB."},
    {L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています", L"[%s] ERROR: Non-existant Type Number  %d is being read."},
    {L"ユーザDB", L"User DB"},
    {L"可変DB", L"Variant DB"},
    {L"システムDB", L"System DB"},
    {L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています",
     L"[%s] ERROR: Type %d has no Data Number %d to be read."},
    {L"【%s】タイプ %d データ番号%d 項目%d(Max%d種)", L"[%s]Type  %d Data Number  %d Item  %d(Max %dtype)"},
    {L"エラー：存在しない内容番号を読みに行っています", L"Error: a non-existent item number is being read"},
    {L"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
     L"Failed to read database file. Shutting down.Check for file \n\r\n\r%s\r\n"},
    {L"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。",
     L"Database file \n%s is corrupted ot an older version."},

    // Settings file.
    {L"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。", L"Unable to write to %s\r\nPlease check access permissions."},
    {L"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
     L"FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\n"
     L"ClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n",
     L"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"
     L"FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\n"
     L"ClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"},
    {L"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。",
     L"Unable to write to Game.ini\r\nPlease check access permissions."},

    // Variables, system variables and the error window.
    {L"処理地点:【", L"Process mark:["},
    {L"マップEv %d ", L"MapEv %d "},
    {L"コモンEv %d ", L"CommonEv %d "},
    {L"行 %d 】", L"Live %d] "},
    {L"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません",
     L"The read ID is in 1500000-1600000 [old common event self variables] and cannot be read"},
    {L"「変数」呼び出し時の呼び出しIDが不適切です => ID %d", L"Call ID at the time of the call variables is inappropriate => ID %d"},
    {L"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください",
     L"Error: the following variables are unsecured, please increase the normal variable size by %d"},
    {L"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください",
     L"Error: the following variable has no storage, please increase the size of spare variables %d to %d"},
    {L"整数をコモンセルフの文字列域に代入しようとしました",
     L"Tried to assign a number to the string area of a common event's self variables"},
    {L"格納先 %d", L"Storage loc  %d"},
    {L"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
     L"Tried to assign a [string variable] to a place of the User DB that holds a [variable]"},
    {L"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
     L"Tried to assign a [string variable] to a place of the Variant DB that holds a [variable]"},
    {L"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
     L"Tried to assign a [string variable] to a place of the System DB that holds a [variable]"},
    {L"格納先 %d 代入値 %d  変数処理:エラー、代入できません",
     L"Storage loc %d  Substitute  %d  Variable Process error, unable to replace"},
    {L"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません",
     L"The storage ID is in 1500000-1600000 [old common event self variables] and cannot be stored"},
    {L"文字列をコモンセルフの整数域に代入しようとしました",
     L"Tried to assign a string to the number area of a common event's self variables"},
    {L"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
     L"Tried to assign a [string] to a place of the Variant DB that holds a [variable]"},
    {L"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
     L"Tried to assign a [string] to a place of the User DB that holds a [variable]"},
    {L"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
     L"Tried to assign a [string] to a place of the System DB that holds a [variable]"},
    {L"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました",
     L"Storage loc %d Substitute [%s]  String operation： assigned a variable in place to store the string"},
    {L"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました",
     L"ERROR: a keyboard key setting was given a value out of range (not 100-355)"},
    {L"Meiryo", L"MS Gothic"},
};

// Counted by the compiler, so a row can be added or removed without touching a number: on a 64-bit
// build a row is two 8-byte pointers, and 10 rows would give 160 / 16 = 10. The count has to be
// taken in this file, because the header declares the array without a bound and sizeof does not
// work on it there. A const object at namespace scope is private to its file by default in C++;
// the extern declarations in the included header are what let the lookup link to the table and to
// this count.
const size_t CatalogTableSize = sizeof(CatalogTable) / sizeof(CatalogTable[0]);
