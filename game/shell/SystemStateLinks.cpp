#include "SystemStateLinks.h"

#include "ErrorWindow.h"
#include "RunState.h"
#include "Settings.h"
#include "game/data/SystemState.h"

void LinkShellToData(int& runFrameSkipLevel) {
  LinkShellValues({&TheRunState, &FrameSkip, &runFrameSkipLevel, &Proxy, &ProxyPort});
  InstallErrorWindowHooks();
}
