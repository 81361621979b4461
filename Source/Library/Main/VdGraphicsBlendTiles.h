// A graph and its blend graph as the devices draw them: each texture of the graph bound together
// with the blend graph's texture that lies over it, tile i of the one under tile i of the other.
#pragma once
#include "VdGraphics.h"

namespace VaDed {

// Where the blend graph's textures do not lie so over the graph's (the blend graph is cut into
// textures elsewhere, or cut from a sheet held in several), both are replaced by views of them cut
// wherever either's textures end, each piece of the graph under the blend texture holding the blend
// pixels software mode weighs it by, laid where software mode reads them; the views last until the
// next call. A blend graph smaller than the graph, which software mode does not draw through, is
// left as it is.
void Gfx_PairBlendTiles(GraphEntry*& entry, GraphEntry*& blend);

}  // namespace VaDed
