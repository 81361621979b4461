// The library's millisecond counter runs through 2^31 values and then starts again at 0; every
// difference of two readings is taken modulo that range, so timing goes on across the wrap.
#pragma once
#include "VdSystem.h"


// Milliseconds from since to now, both readings of the counter.
inline constexpr int MillisecondsSince(int now, int since) { return VaDed::MillisecondCountSince(now, since); }
// A reading of the counter moved on by a number of milliseconds.
inline constexpr int MillisecondsAfter(int reading, int milliseconds) { return VaDed::MillisecondCountAfter(reading, milliseconds); }
