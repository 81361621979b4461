// Every graph of the running game let go at once, as the title reset and a load do.
#pragma once

// The owners of graphs (the pictures and their caches, the cached graphics, the two windows'
// images) delete their own first and every other holder forgets its handle, so that no handle
// kept anywhere can later delete a graph made under the same number; then the library deletes
// what is left and the run state's two screen graphs are made again. The windows, icons, map
// view and system graphic are loaded again by whoever needs them next.
void DeleteEveryGraph();
