// Base functions the other library modules use instead of the C run-time: byte blocks, the string
// functions and formatter bound to the library's char and wide code pages, 128-bit integer
// arithmetic for exact time conversions, mathematics in float and double precision, and the sine
// table of the graphics front end.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace VaDed {

// Entry i holds sin(i x 2 pi / 65,536); filled by InitSineTable at library start.
extern float SineTable[65536];

// Byte blocks; sizes in bytes.
void CopyBytes(void* dest, const void* source, size_t size);
void MoveBytes(void* dest, const void* source, size_t size);
void FillBytes(void* dest, int value, size_t size);
void FillInts(void* dest, int32_t value, size_t count);
// 0 when equal; at the first differing byte -1 when the first block's byte is the greater, else 1.
int CompareBytes(const void* first, const void* second, size_t size);

// 64-bit values as two 32-bit words and 128-bit values as four, least significant first.
void MulU64To128(const uint32_t* a, const uint32_t* b, uint32_t* result);
// The divisor must not be 0; the quotient's low 64 bits are stored.
void DivU128ByU64(const uint32_t* dividend, const uint32_t* divisor, uint32_t* quotient);
// a x b / c with a 128-bit product; c must not be 0.
int64_t MulDivU64(uint64_t a, uint64_t b, uint64_t c);
uint32_t Mod64By32(const uint64_t* value, uint32_t divisor);
int64_t DoubleToInt64(double value);
// Truncated toward zero; outside the signed 32-bit range, and for NaN, -2147483648.
int32_t DoubleToInt(double value);
void TruncFloat4ToInt4(const float* values, int32_t* result);
void TruncDouble4ToInt4(const double* values, int32_t* result);

float SqrtF(float value);
double SqrtD(double value);
float PowF(float base, float exponent);
float ExpF(float value);
float AcosF(float value);
double Atan2D(double y, double x);
double Log10D(double value);
void SineCosineF(float angle, float* sine, float* cosine);
void SineCosineD(double angle, double* sine, double* cosine);
int InitSineTable();

// Bound to CharCodePage.
int CharStrLen(const char* text);
int CharStrCmp(const char* first, const char* second);
void CharStrCopy(char* dest, const char* source);
void CharStrCopyBounded(char* dest, int destBytes, const char* source);
void CharStrCatBounded(char* dest, int destBytes, const char* source);
int CharSnprintf(char* dest, int destUnits, const char* format, ...);

// Bound to WideCodePage.
void WideStrCopy(wchar_t* dest, const wchar_t* source);
void WideStrCopyBounded(wchar_t* dest, int destBytes, const wchar_t* source);
void WideStrNCopyBounded(wchar_t* dest, int destBytes, const wchar_t* source, int count);
void WideStrCat(wchar_t* dest, const wchar_t* source);
void WideStrCatBounded(wchar_t* dest, int destBytes, const wchar_t* source);
int WideStrCmp(const wchar_t* first, const wchar_t* second);
int WideStrICmp(const wchar_t* first, const wchar_t* second);
wchar_t* WideStrChr(const wchar_t* text, wchar_t code);
wchar_t* WideStrStr(const wchar_t* text, const wchar_t* pattern);
wchar_t* WideStrUpr(wchar_t* text);
wchar_t* WideIntToText(int value, wchar_t* dest, int radix);
int WideSnprintf(wchar_t* dest, int destUnits, const wchar_t* format, ...);
int WideVsnprintf(wchar_t* dest, int destUnits, const wchar_t* format, va_list args);
int WideSprintf(wchar_t* dest, const wchar_t* format, ...);

}  // namespace VaDed
