// Texts that carry the game's internal control sequences (byte 01, a length byte L, then a code
// byte and further bytes, L + 1 bytes in all), and the folder maker used before a file is written.
#pragma once
#include <string>
#include <string_view>

// The byte position of the first match of needle at or after start, or -1. Needles of one to
// three bytes never match inside a control sequence (unless the needle itself starts with byte
// 01); longer needles are plain byte searches. An empty needle or a negative start gives -1.
int FindInControlText(std::string_view text, std::string_view needle, int start);

// The text a reader sees: literal backslashes restored, ruby readings and inline-image arguments
// dropped, every other control sequence removed.
std::string StripControlCodes(std::string_view text);

// Game text keeps a literal backslash as the three bytes 01 02 01 so that the message escapes
// pass it through; a reader of the text, or a file name, wants the backslash itself.
std::string RestoreLiteralBackslashes(std::string_view text);

// Creates the folders of the relative UTF-8 path below base (a folder ending with "/") and
// returns the path's last component. Base is the current folder afterwards. Paths that name a
// drive, a device, a share or a rooted folder create nothing.
std::string MakeFolders(std::string_view path, std::string_view base);
