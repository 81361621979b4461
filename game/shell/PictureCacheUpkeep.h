// Upkeep of the picture image cache, which keeps one loaded image per file name so that pictures
// showing the same file share it.
#pragma once
#include <cstdint>
#include <string>

// Drops the cached images that pictures stopped showing and no other picture shows; run by the
// per-frame update of all pictures.
void PrunePictureNameCache();

// Forgets the cached image of a file (letter case aside) and makes every picture that shows the
// file load it again, with its colour filters applied again. Run when a screen capture used as a
// picture source was taken anew.
void ReloadPicturesFromPath(const std::string& fileName);

// The source of a picture by its number: the text of a string picture, else its file name;
// "<<NotFound>>" when no picture has that number.
std::string GetPictureFileName(int32_t number);
