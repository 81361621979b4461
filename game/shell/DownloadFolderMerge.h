// Files that downloads left beside the game data while the game ran are taken into the data
// folder at the next start.
#pragma once

// Moves the contents of the data folder's "_NetDownloadData" folder into the data folder and
// removes the emptied folder; nothing happens when there is no such folder.
void MergeNetDownloadFolder();
