// Times of the start-up's steps, kept only when the environment variable VD_STARTUP_TIMES names a
// file: the start-up benchmark reads them to tell where the time before the first frame goes.
#pragma once

namespace VaDed {

// True when the times are kept for this run.
bool StartupStepsEnabled();
// Notes that the step of this name has ended now; the name must outlive the run (a literal).
void StartupStep(const char* name);
// Writes one line per step, "name<TAB>milliseconds since the process was created", to the file;
// later calls do nothing. Returns false when the times are not kept or the file cannot be written.
bool StartupStepsWrite();

}  // namespace VaDed
