/*
 * Joins the layers at start by handing pointers and callbacks down to the data, event and text
 * code, which can then reach settings, windows, graphics and sound without naming the shell. The
 * callbacks for saving and loading are gathered in one set first and handed over together.
 */
#include "SystemStateLinks.h"

#include "DebugLogWindow.h"
#include "ErrorWindow.h"
#include "GameRestart.h"
#include "GraphRelease.h"
#include "game/events/ExtendedSystemCommand.h"
#include "game/events/DebugWatch.h"
#include "RunState.h"
#include "RunStateScreen.h"
#include "Settings.h"
#include "TestPlayKeys.h"
#include "game/data/GameState.h"
#include "game/data/SystemState.h"
#include "game/display/MessageFont.h"
#include "game/display/MessageIcon.h"
#include "game/display/PictureImage.h"
#include "game/display/PictureSave.h"
#include "game/display/SoundManager.h"
#include "game/display/TextEscape.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/events/MessageCommand.h"
#include "ControlText.h"
#include "ShellUtil.h"
#include "game/map/LiveMapAccess.h"

void LinkShellToData(int& runFrameSkipLevel) {
  LinkShellValues({&TheRunState, &FrameSkip, &runFrameSkipLevel, &Proxy, &ProxyPort, ReloadAllGraphics,
                   [](int index, int value, int flag) { RunState_LoadSystemGraphic(TheRunState, index, value, flag); }});
  InstallErrorWindowHooks();
  SetEventMap(&TheLiveMapAccess());
  SaveSectionHooks hooks;
  hooks.commonEventsReloaded = [] { PrecompileCommonEvents(); };
  hooks.writeMap = MapObject_WriteSave;
  hooks.readMap = [](MapObject& map, DataReadBuffer& save, int version) { return MapObject_RestoreFromSave(map, save, version, false); };
  hooks.writePlayer = Game_Player_WriteSave;
  hooks.readPlayer = Game_Player_ReadSave;
  // The second map stays unused, as the section is read straight into the live map.
  hooks.restoreLiveMap = [](MapObject& live, MapObject&, DataReadBuffer& section, int version) {
    MapObject_RestoreLive(live, section, version);
  };
  InstallPictureSaveHooks(hooks);
  hooks.stopLiveSound = [] {
    PlayGameSound(0, -1, 0, 0, -1);
    PlayGameSound(1, -1, 0, 0, -1);
  };
  hooks.releaseLiveGraphics = DeleteEveryGraph;
  hooks.prepareLiveLoad = [] {
    SelectFontNames();
    ResetFontSizeTables();
    LoadMessageIcons();
  };
  hooks.emptySoundQueues = [] { TheSoundManager.EmptyPendingLists(); };
  hooks.finishLiveLoad = ReapplyRememberedFaceNames;
  // The set is moved away here, so whatever fills it, InstallPictureSaveHooks included, has to run
  // before this line; a hook assigned later would not be handed over.
  SetSaveSectionHooks(std::move(hooks));
  DebugLogWindowIsOpen = [] { return DebugWindowOpen == 1; };
  RestartGameHook = RestartGame;
  SetTextEscapePictureNames(GetPictureFileName);
  // Both settings are read at each call rather than at linking, so a later change to either takes
  // effect with the next message.
  SetMessageClipboardCopier([](const std::string& text) {
    if (MainText_to_ClipBoard >= 1 && ClipBoard_Use >= 1) CopyTextToClipboard(StripControlCodes(text));
  });
}
