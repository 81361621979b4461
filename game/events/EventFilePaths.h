// The checks every file name from an event passes before a command reads, writes or moves a file:
// the game-folder test, and the names of the game's own data and code that no event may
// overwrite, rename or create.
#pragma once
#include <string>
#include <string_view>

// Literal-backslash codes (bytes 1, 2, 1) turned back into backslashes, then every run of
// backslashes made one.
std::string CleanEventFileName(std::string name);

// Whether the name, relative to the game folder, stays inside it (no drive, share, device, "..",
// rooted path or the other forms the folder test refuses).
bool IsEventPathSafe(const std::string& name);

// A ".dat" or ".project" file in a folder named BasicData (any letter case): the game's database
// and setting files, which text output must not replace.
bool NamesBasicDataFile(std::string_view name);

// Files that a later start of the game or an event would run as code: programs, libraries and
// ".common" event files.
bool NamesCodeFile(std::string_view name);

// The game's own data: anything inside a BasicData or MapData folder, the packed archives,
// "Game.ini", and every code file above.
bool NamesGameData(std::string_view name);

// The message of a refused file name that leaves the game folder, in the player's language.
const char* OutsideFolderMessage();

// The game folder with its closing separator.
std::string EventGameFolder();
