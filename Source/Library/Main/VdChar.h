// Character code pages: the code pages of the library's char and wide strings, reading and writing
// one character in any code page the library knows, the conversion tables of the double-byte and
// Western code pages, and the conversion of whole texts between code pages.
//
// Texts are passed as untyped pointers because a code unit is one, two or four bytes by code page.
// Lengths count code units of the text's own code page; buffer sizes are in bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VaDed {

// The only code pages any operation accepts.
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageUhc = 949;
constexpr int kCodePageBig5 = 950;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageWesternEuro = 32764;  // 1252 with the eight ISO-8859-15 letters
constexpr int kCodePageLatin1 = 32765;       // a byte is its own code point
constexpr int kCodePageUtf16Le = 1200;
constexpr int kCodePageUtf16Be = 1201;
constexpr int kCodePageUtf32Le = 32766;
constexpr int kCodePageUtf32Be = 32767;
constexpr int kCodePageUtf8 = 65001;

// No lock: the char code page is set before any worker thread starts.
extern int CharCodePage;
extern int WideCodePage;
extern int CharSetId;

int SetCharCodePage(int codePage);
int ApplyCharCodePage(int codePage);
int InitDefaultCodePage();
int GetCharSetId();
int SetCharSetId(int id);
int SetWideCodePage(int codePage);
// The code pages as every operation reads them: the system default is taken first while unset.
int GetCharCodePage();
int GetWideCodePage();

// One character. The text pointer points at the first byte of a character.
int GetCodePageUnitSize(int codePage);
int GetCharByteCount(int codePage, const void* text);
uint32_t DecodeCharCodeAt(const void* text, int codePage, int* byteLength);
uint32_t DecodeCharCodeCounted(const void* text, int codePage, int* byteLength, int* unitCounter);
int EncodeCharCode(uint32_t code, int codePage, void* dest, int destBytes);
int EncodeCharCodeUnbounded(uint32_t code, int codePage, void* dest);
uint32_t ConvertOneChar(uint32_t code, int fromCodePage, int toCodePage);

// Whole texts.
int CodePageCharCount(const void* text, int codePage);
const void* CharPointerAt(const void* text, int codePage, int index);
int TextToCharCodes(const void* text, int codePage, uint32_t* dest);
// A negative source count means up to the terminator. Returns the bytes written (or needed, with a
// null destination) including the terminator.
int ConvertText(const void* source, int sourceCount, int sourceCodePage, void* dest, int destBytes,
                int destCodePage);

// Builds the conversion tables of a code page now rather than at its first conversion; does
// nothing for a code page without tables.
int BuildCodePageTables(int codePage);

// Windows layer: the system's OEM code page and its own multi-byte conversion (fails on invalid
// input); the number of wide units written including the terminator, 0 on failure.
int Char_GetSystemOemCodePage();
int Char_SystemMultiByteToWide(int codePage, const char* text, wchar_t* dest, int destUnits);

}  // namespace VaDed
