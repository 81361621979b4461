// Conversions between the game layer's UTF-8, the platform's UTF-16 and the game's own code page,
// and the checks on texts and paths that come from game data.
#pragma once
#include <string>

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
int CountTextDisplayWidth(const char* text);
