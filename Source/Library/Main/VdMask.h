// Masks: a byte per screen pixel that lets drawing through where it is 0. Mask handles hold byte
// images combined into the mask screen with AND, OR or copy. While masking is on, each draw goes
// into a work copy of the target area and only pixels whose mask byte is 0 are copied back.
#pragma once
#include <cstdint>

#include "VdHandle.h"
#include "VdMemImg.h"

namespace VaDed {

struct BASEIMAGE;

struct MaskStateRecord {
  int started;
  int width, height;
  uint8_t* memory;
  int pitch;
  int deferredEnd;
  int screenMade;
  int requested;
  int active;
  int nesting;
  int workMade;
  MEMIMG work;
};

extern MaskStateRecord MaskState;

struct MaskEntry {
  HandleEntryHeader header;
  uint8_t* bytes;
  int pitch, width, height, owned;
};

int Mask_InitSystem();
int Mask_EndSystem();
int Mask_CreateScreen();
int Mask_DeleteScreen();
int Mask_SetEnable(int flag);
int Mask_GetEnable();
int Mask_FillScreen(int flag);
int Mask_DrawMask(int x, int y, int mask, int mode);
int Mask_GetSize(int* width, int* height, int mask);
int Mask_LoadFile(const char* fileName);
int Mask_LoadFileW(const wchar_t* fileName, int async);
int Mask_LoadImage(int mask, const wchar_t* fileName);
// A new mask handle holding the blue channel of the image; -1 on failure.
int Mask_MakeFromImage(const BASEIMAGE* image);
int Mask_SetFromImage(const BASEIMAGE* image, int x, int y, int mask);
int Mask_DeleteAll();
int Mask_EntryDelete(HandleEntryHeader* entry);
int Mask_CreateSurfaces(int flag, int width, int height);
int Mask_RecreateSurfaces();
int Mask_ReleaseSurfaces();
int Mask_AllocBuffer(uint8_t** buffer, int* pitch, int width, int height, int* owned);
int Mask_BeginDraw(int left, int top, int right, int bottom);
// A masked draw left open (a model's, combined once for all models of a frame) is combined now over
// the draw area; the clear, the present, a draw-area change and the next masked draw call this first.
int Mask_CompleteDeferredEnd();
int Mask_EndDraw(int left, int top, int right, int bottom);
// The draw target changed: the mask screen grows to its size and masked drawing follows it.
int Mask_OnDrawTargetChanged(int width, int height);
int DeleteAnyHandle(int handle);

// The hardware halves: the body of the back end in use; in software mode each does nothing and
// returns 0.
int GfxBackend_MaskKeepOldTextures();
int GfxBackend_MaskCreateTextures(int width, int height);
int GfxBackend_MaskFinishCreate(int oldWidth, int oldHeight);
int GfxBackend_MaskBeginDraw(int left, int top, int right, int bottom);
int GfxBackend_MaskEndDraw(int left, int top, int right, int bottom);
int GfxBackend_MaskFill(int flag);
int GfxBackend_MaskReleaseTextures();
int GfxBackend_MaskSetEnable();
int GfxBackend_MaskUpdateTexture(int left, int top, int right, int bottom);

}  // namespace VaDed
