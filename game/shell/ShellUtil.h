// Small operations the game layer shares: Base64 and URL encoding, number texts, text
// replacement, the executable's folder, the clipboard, text files and moving a folder tree.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The Base64 form on one line; empty when the system's encoder is missing or fails.
std::string EncodeBase64(const void* bytes, size_t count);

// Letters, digits and & * - . = _ stay, a blank becomes "+", every other byte "%XX".
std::string UrlEncode(std::string_view text);

// Decimal text from a ring of ten buffers: valid for the next nine calls.
const char* IntToText(int32_t value);

// Every occurrence replaced, searching on behind each replacement; an empty search changes nothing.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// The executable's drive and folder with the final backslash.
std::wstring GetExeFolder();
std::string GetExeFolderUtf8();

// Puts the UTF-8 text on the clipboard as Unicode text; false for an empty text or when the
// clipboard cannot be set.
bool CopyTextToClipboard(std::string_view text);

// Writes the text in text mode (each line feed as CR LF) to the UTF-8 path, which must lie inside
// the game folder. When the file cannot be written the player is told in a message box and the
// answer is false.
bool WriteTextFile(const std::string& text, const char* path);

// Moves every entry of source (files and folders whose names do not begin with ".") into target,
// recursively, overwriting files; the source folder stays. Paths in the system code page.
// 1 on success, 0 on failure. Both folders must lie inside the game folder; links and junctions
// are neither followed nor moved, and nothing is written through one.
int MoveFolderContents(const char* source, const char* target);

// How the folder mover reads a path's attributes (besides what the folder listing reports).
// Tests hand in their own reader to stand for links the test system cannot make; an empty
// function restores the system's.
using FileAttributeReader = std::function<DWORD(const std::wstring& path)>;
void SetFolderMoveAttributeReader(FileAttributeReader reader);
