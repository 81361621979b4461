// The public ways to get graphs: loading an image file, loading a blend (transition) image,
// refreshing an existing graph's pixels from a file or an image file held in memory, and making
// empty graphs, also ones the game can draw into. Each fills a creation or load request from the
// current defaults and hands it to the creation core, which honours the asynchronous-load setting.
// Char file names are in the char code page; the W forms take wide names.
#pragma once

namespace VaDed {

// A graph from an image file, or -1. Flag 0 and 1 differ only in the first request option.
int Gfx_LoadGraphFile(const char* fileName, int flag);
// The three options go into the load request: the first is accepted without effect on set-up,
// the second mirrors the image left to right, the third is carried along.
int Gfx_LoadGraphFileWithOptions(const char* fileName, int option1, int option2, int option3);
int Gfx_LoadGraphFileWithOptionsW(const wchar_t* fileName, int option1, int option2, int option3);
// A blend graph (one 8-bit channel) from an image file, or -1. The blend-image default is set only
// for the time of the call.
int Gfx_LoadBlendGraph(const char* fileName);

// Loads the file's pixels into an existing graph of the same size; the handle stays. The flag
// mirrors the image left to right. 0 or -1.
int Gfx_ReloadGraphFile(const char* fileName, int graph, int flag);
int Gfx_ReloadGraphFileW(const wchar_t* fileName, int graph, int flag);
// The same from an image file held in memory (with an optional alpha image file); the two flags
// are the texture flag (no effect) and the mirror flag. 0 or -1.
int Gfx_RecreateGraphFromMemory(const void* image, int size, int graph, const void* alphaImage, int alphaSize,
                                int textureFlag, int mirror);

// An empty graph with the default creation parameters; the flag has no effect.
int Gfx_MakeGraph(int width, int height, int flag);
// An empty graph that can be a draw target. An alpha channel needs a Direct3D device: in software
// mode asking for one answers -1.
int Gfx_MakeScreenGraph(int width, int height, int alphaFlag);

// Draws what is batched. The software path batches nothing. Always 0.
int Gfx_FlushBatch();

}  // namespace VaDed
