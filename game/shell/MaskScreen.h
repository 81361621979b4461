// The mask screen as the game calls it: the library's masks.
#pragma once
#include "Source/Library/Main/VdMask.h"

using VaDed::Mask_CreateScreen;
using VaDed::Mask_DeleteAll;
using VaDed::Mask_DeleteScreen;
using VaDed::Mask_DrawMask;
using VaDed::Mask_FillScreen;
using VaDed::Mask_GetSize;
using VaDed::Mask_LoadFile;
using VaDed::Mask_SetEnable;
