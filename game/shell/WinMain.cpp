/*
 * Runs GameMain with the instance and the command line, then ShutdownAndExit.
 */
#include <windows.h>

#include "GameMain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  GameMain(instance, commandLine);
  ShutdownAndExit();
}
