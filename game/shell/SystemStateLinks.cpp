#include "SystemStateLinks.h"

#include "DebugLogWindow.h"
#include "ErrorWindow.h"
#include "game/events/DebugWatch.h"
#include "RunState.h"
#include "Settings.h"
#include "TestPlayKeys.h"
#include "game/data/SystemState.h"

void LinkShellToData(int& runFrameSkipLevel) {
  LinkShellValues({&TheRunState, &FrameSkip, &runFrameSkipLevel, &Proxy, &ProxyPort, ReloadAllGraphics});
  InstallErrorWindowHooks();
  DebugLogWindowIsOpen = [] { return DebugWindowOpen == 1; };
}
