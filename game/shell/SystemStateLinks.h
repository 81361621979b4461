// The game data layer sits below the shell and cannot name the shell's globals; the main routine
// hands them in once at start, before the system state takes its screen defaults.
#pragma once

// Links the run state, the FrameSkip setting, the run-time frame-skip level, the proxy settings
// and the error window (with its gate and the error location) to the data layer.
void LinkShellToData(int& runFrameSkipLevel);
