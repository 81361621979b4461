// Stand-in for the mask screen until the graphics front end has it.
#pragma once

// The mask screen stands in until the graphics front end has it: nothing is drawn, every mask
// loads as an empty 0 x 0 mask.
inline void Mask_CreateScreen() {}
inline void Mask_SetEnable(int) {}
inline void Mask_DeleteScreen() {}
inline void Mask_FillScreen(int) {}
inline int Mask_LoadFile(const char*) { return 0; }
inline void Mask_GetSize(int* width, int* height, int) { *width = *height = 0; }
inline void Mask_DrawMask(int, int, int, int) {}
inline void Mask_DeleteAll() {}

