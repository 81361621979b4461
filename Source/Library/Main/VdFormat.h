// The library's printf-style and scanf-style engines. Both work on any code page the library knows
// and know two string code pages besides the one of the format, so that char and wide strings can
// be mixed in one call: in a char-style call (wide flag 0) "%c" and "%s" take the char code page and
// "%C" and "%S" the wide one; in a wide-style call (wide flag 1) the other way round.
//
// Arguments are taken by their real types: "%d" an int, "%lld" and "%I64d" a 64-bit integer, "%Id"
// a pointer-sized integer, "%p" a pointer, every floating-point conversion a double.
#pragma once
#include <cstdarg>

namespace VaDed {

// Writes the formatted text and its terminator; returns the code units written without the
// terminator, 0 when not even the terminator fits or the output code page is unknown, -1 when a
// block for a long format cannot be had.
int FormatTextCore(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest, int destUnits,
                   const void* format, va_list args);
int FormatTextWithCodePages(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                            int destUnits, const void* format, ...);
int FormatTextWithCodePagesUnbounded(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                                     const void* format, ...);
int FormatTextUnbounded(int outCodePage, int wideFlag, int charCodePage, int wideCodePage, void* dest,
                        const void* format, va_list args);

// Input and format share one code page. Returns the number of fields stored.
int ScanTextCore(int codePage, int wideFlag, int charCodePage, int wideCodePage, const void* input,
                 const void* format, va_list args);
int ScanTextWithCodePages(int codePage, int wideFlag, int charCodePage, int wideCodePage, const void* input,
                          const void* format, ...);

}  // namespace VaDed
