// The library's millisecond counter runs through 2^31 values and then starts again at 0; every
// difference of two readings is taken modulo that range, so timing goes on across the wrap.
#pragma once

inline constexpr int MillisecondCounterMask = 0x7FFFFFFF;

// Milliseconds from since to now, both readings of the counter.
inline int MillisecondsSince(int now, int since) { return (now - since) & MillisecondCounterMask; }
// A reading of the counter moved on by a number of milliseconds.
inline int MillisecondsAfter(int reading, int milliseconds) { return (reading + milliseconds) & MillisecondCounterMask; }
