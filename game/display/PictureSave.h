// The picture section of saves: one record per picture, written in the newest form and read back
// from every older form, and the hooks through which the game state saves and loads the pictures.
#pragma once
#include <cstdint>
#include <vector>

#include "Picture.h"
#include "game/data/DataReadBuffer.h"

struct SaveSectionHooks;

inline constexpr int PictureSaveVersion = 139;

// Appends the record of one picture (texts are UTF-8).
void WritePictureToSave(const Picture& p, std::vector<uint8_t>& out);
// Reads one record of the given save version at the cursor; false after an overrun, which is
// then marked on the buffer.
bool BuildPictureFromSave(Picture& p, DataReadBuffer& save, int version, bool loadImages);
// Reads a whole picture section into the list; false when the count cannot be read or is
// negative (the overrun flag tells a damaged section).
bool PictureList_Restore(PictureList& list, DataReadBuffer& save, int version, bool loadImages);

// Plugs the picture section into the save hooks.
void InstallPictureSaveHooks(SaveSectionHooks& hooks);
