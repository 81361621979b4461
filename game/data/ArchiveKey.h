// The game's side of archive keying: the optional key file beside the game that names the data
// archives' extension and carries the text the start-up takes its key text from, the key texts of
// the two archive kinds, and the kind of an archive as its header gives it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "ArchiveProbe.h"
#include "Source/Library/Main/VdArchive_.h"

// mode 0: the key file is looked for in the executable's folder; mode -1: in baseText (empty
// means the current folder); any other mode: not at all. When a valid key file is found,
// extensionText becomes the extension it names (with its dot) and its text is returned; otherwise
// the result is empty and extensionText stays as it was.
std::string ReadArchiveKeyFile(const std::string& baseText, std::string& extensionText, int mode);

// The key texts the game's archives of kind 10 and 11 are made with, built when asked for; empty
// for any other kind.
std::string BuildArchiveKindKeyText(int kind);

// The kind of an archive as the start-up reports it, from the first bytes of its file: -2 not a
// packed archive, 9 another format version, 10 or 11 the two known kinds, -3 an unknown kind.
int ClassifyArchiveHeader(const VaDed::ArchiveHeader& header);

