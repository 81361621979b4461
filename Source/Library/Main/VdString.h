// String functions for texts of any code page the library knows. The code page comes first; lengths
// and counts are in code units of that code page, destination sizes in bytes. The code-unit
// operations never decode; the character operations (search for a character, case-insensitive
// comparison, case changes) walk whole characters, so a double-byte character's second byte is
// never taken for an ASCII letter or separator.
#pragma once
#include <cstdint>

namespace VaDed {

int CodePageStrLen(int codePage, const void* text);
void CodePageStrCopy(int codePage, void* dest, const void* source);
void CodePageStrCopyBounded(int codePage, void* dest, int destBytes, const void* source);
void CodePageStrCat(int codePage, void* dest, const void* source);
void CodePageStrCatBounded(int codePage, void* dest, int destBytes, const void* source);
void CodePageStrNCopy(int codePage, void* dest, const void* source, int count);
void CodePageStrNCopyBounded(int codePage, void* dest, int destBytes, const void* source, int count);
int CodePageStrCmp(int codePage, const void* first, const void* second);
int CodePageStrNCmp(int codePage, const void* first, const void* second, int count);
int CodePageStrCmpNarrow(int codePage, const void* text, const char* narrow);
void* CodePageStrStr(int codePage, const void* text, const void* pattern);

void* CodePageStrChr(int codePage, const void* text, uint32_t code);
int CodePageStrICmp(int codePage, const void* first, const void* second);
void* CodePageStrUpr(int codePage, void* text);
void* CodePageStrLwr(int codePage, void* text);

// Decimal texts: the 32-bit form saturates, the 64-bit one wraps.
int CodePageTextToInt(int codePage, const void* text);
int64_t CodePageTextToInt64(int codePage, const void* text);
// The destination needs room for 33 characters and the terminator. A radix outside 2 to 36 is
// taken as 10; the smallest 32-bit value is written with its full magnitude.
void* CodePageIntToText(int codePage, int value, void* dest, int radix);

}  // namespace VaDed
