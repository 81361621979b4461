// Conversions between the game layer's UTF-8, the platform's UTF-16 and the game's own code page,
// and the checks on texts and paths that come from game data.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 and UTF-16 forms of a text, as owned strings; the platform's conversion, once.
std::wstring Utf8ToWideString(std::string_view text);
std::string WideToUtf8String(const wchar_t* text);
// The same between UTF-16 and a system code page (CP_ACP the system's own); empty when the system
// cannot convert the text.
std::wstring CodePageToWideString(unsigned codePage, const char* text);
std::string WideToCodePageString(unsigned codePage, const wchar_t* text);

// Each returns its result from a ring of ten, valid for the next nine calls of the same function.
const wchar_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const wchar_t* text);
const char* WideToCodePageText(const wchar_t* text, const char* localeName);
std::string CodePageTextToUtf8(const char* text, int* lengthOut, const char* localeName);
const char* Utf8ToCodePageText(const char* text, const char* localeName);
std::string DataTextToUtf8(const std::string& data, const char* localeName);

bool IsValidUtf8(const char* text);
// True when a path named by game data or a script may be used: it must stay inside the game folder.
bool IsSafeDataPath(int mode, const char* path);
// The game folder: the executable's folder once known, else the current folder; UTF-8.
std::string GameFolder();
// The one test of every path the game writes or moves: whether the UTF-8 path, full (with its
// drive) or relative to the game folder, names the game folder or a place inside it once its "."
// and ".." steps are taken. Device names and names of only dots and blanks are refused, rooted
// paths and shares too; names compare as the file system compares them.
bool IsInsideGameFolder(std::string_view path);
// Whether a path component names a device (CON, NUL, COM1 and the others, with any extension),
// which Windows opens in every folder.
bool IsWindowsDeviceName(std::string_view component);
int CountTextDisplayWidth(const char* text);
// The decimal number a text starts with, read as the C library reads one (blanks, a sign, digits);
// 0 when there is none, the nearest 32-bit limit when it is too large.
int32_t LeadingNumber(std::string_view text);
