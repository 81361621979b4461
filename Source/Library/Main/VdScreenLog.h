// The on-screen log: lines the flip draws over the finished screen while it is switched on. This
// player writes its log to the file only, so nothing switches it on outside the tests.
#pragma once

namespace VaDed {

int IsScreenLogOn();
int DrawScreenLog();

// For tests only: switches the on-screen log on or off and gives the routine that draws its lines
// (null draws none). Not for use by the library or the game.
int SetScreenLogForTesting(int on, int (*drawLines)());

}  // namespace VaDed
