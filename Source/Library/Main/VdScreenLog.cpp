/*
 * Keeps a flag and a drawing routine in one record; drawing looks at the routine alone, so the
 * flag is the caller's to test.
 */
#include "VdScreenLog.h"

namespace VaDed {

namespace {

struct ScreenLogRecord {
  int on;
  int (*drawLines)();
};

ScreenLogRecord ScreenLog{};

}  // namespace

int IsScreenLogOn() { return ScreenLog.on; }

int DrawScreenLog() {
  if (!ScreenLog.drawLines) return 0;
  return ScreenLog.drawLines();
}

int SetScreenLogForTesting(int on, int (*drawLines)()) {
  ScreenLog.on = on;
  ScreenLog.drawLines = drawLines;
  return 0;
}

}  // namespace VaDed
