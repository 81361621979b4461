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

// Whether the name leaves the game folder: a drive or stream (":"), a root or share (a leading
// separator), a ".." component, or a device or a component of dots and blanks. Every other name
// inside the folder, "%" and "./" included, stays in it.
bool LeavesGameFolder(std::string_view name);

// Programs and libraries: a file of this kind written into the game folder would run as the
// player's own code.
bool NamesProgramFile(std::string_view name);

// Whether writing, replacing or removing the file would touch the player's program or libraries or
// one of the game's own data files that exists now (a new file beside them is no harm).
bool TouchesGameFiles(std::string_view name);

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
