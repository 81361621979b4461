// Steps of the title reset that read the game's data into the running game: the player with its
// graphic and movement settings from the basic data, and the map the game starts on.
#pragma once
#include "MapDrawAccess.h"
#include "RunState.h"

// A new game's player: a fresh one that wears the basic data's player graphic.
Game_Player MakeTitlePlayer();

// The player's movement settings from option bytes 7 to 9 of the basic data.
void ApplyBasicPlayerSettings(Game_Player& player);

// Where a new game starts: System DB type 7, data 0, fields 0 (map), 1 (x) and 2 (y), the
// positions in tiles turned into half tiles.
MapChangeTarget StartMapTarget();
