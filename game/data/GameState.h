// Everything one save holds, as a value: the game-state snapshot, the save cache that keeps one
// per save file, and the places where the subsystems above the game data plug their parts of a
// save in.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DataReadBuffer.h"
#include "Database.h"
#include "SystemState.h"
#include "VariableStore.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/MapDrawAccess.h"

// What a game state keeps of the picture list. The pictures belong to the game presentation, which
// is built above the game data; until it gives the state its own list, a state keeps each
// picture's saved record as the presentation's writer produced it, in list order.
struct PictureListImage {
  // Each record in the newest form; version is that of the save they were read from, whose
  // later fields the records carry as defaults only.
  std::vector<std::vector<uint8_t>> records;
  int32_t version = 139;
};

class GameState;
// A deep copy of every member into the target.
void GameState_Copy(GameState& target, const GameState& source);
// Assigns the members in order, each by move except the system state, which is copied.
void GameState_MoveAssign(GameState& target, GameState& source);
// Releases the members from the key-input record back to the map object.
void GameState_Destroy(GameState& state);

class GameState {
 public:
  // A fresh game: every member built new, not loaded from a save, the store tied to this state's
  // own system state.
  GameState();
  GameState(const GameState& other);
  GameState(GameState&& other) noexcept;
  GameState& operator=(const GameState& other);
  GameState& operator=(GameState&& other) noexcept;
  ~GameState() { GameState_Destroy(*this); }

  MapObject map;
  SystemState system;
  VariableStore variables;  // reads and writes the system variables of `system`
  Game_Player player;
  PictureListImage pictures;
  Database variantDb;
  InputReplay keyInput;

  // Ties the store to this state's system state again; every copy or move carries the source's tie.
  void Relink() { variables.owner = &system; }
};

// The save cache: the image of every save file read or written since the last title reset, with
// what is known about the file.
class GameStateBundle;
// Releases every image and flag of the bundle and its current path.
void GameStateBundle_Destroy(GameStateBundle& bundle);

class GameStateBundle {
 public:
  GameStateBundle() = default;
  GameStateBundle(const GameStateBundle&) = default;
  GameStateBundle(GameStateBundle&&) = default;
  GameStateBundle& operator=(const GameStateBundle&) = default;
  GameStateBundle& operator=(GameStateBundle&&) = default;
  ~GameStateBundle() { GameStateBundle_Destroy(*this); }

  std::map<std::string, GameState> cache;  // by full save path
  std::map<std::string, bool> knownValid;    // the image holds what the file holds
  std::map<std::string, bool> knownMissing;  // the last attempt to open the file failed
  std::string currentPath;                   // the file most recently opened for reading

  // The image of a path; a path not yet cached gets a fresh game state.
  GameState& Entry(const std::string& path);
  bool IsKnownValid(const std::string& path) const;
  bool IsKnownMissing(const std::string& path) const;
  // Drops every image and flag; the current path stays.
  void GameStateBundle_Clear();
};

// The one save cache of the program. The title reset replaces it by a fresh one
// (AdoptGameState).
GameStateBundle& SaveCache();
// Moves a bundle into the save cache: the cache's images and flags are emptied and exchanged with
// the bundle's, so the bundle is left holding the emptied ones; the current path is moved.
void AdoptGameState(GameStateBundle& bundle);

// Puts an image back to a fresh game state.
void ResetToFreshState(GameState& state);

// Copies the running game into an image (the key-input record excepted).
void TakeSnapshot(GameState& image);

// The parts of a save that belong to the subsystems above the game data: the map, the player and
// the pictures, and what a load does to the running game outside the game data. Each subsystem
// hands in its own part through the hooks below; without hooks (the data layer's own tests) the
// map and player sections are empty, the picture section holds the records kept in the image,
// and of the live steps only the player's shadow number is copied.
//
// A save is read once, into an image; a load then makes the running game from that image, so the
// running game changes only after the whole file has proved sound, and it gets exactly what was
// checked.
struct SaveSectionHooks {
  // Writers append their section; readers read it at the cursor and answer false when it did not
  // fit (the buffer is then overrun).
  std::function<void(MapObject&)> clearMap;
  std::function<void(const MapObject&, std::vector<uint8_t>&)> writeMap;
  std::function<bool(MapObject&, DataReadBuffer&, int formatVersion)> readMap;
  std::function<void(const Game_Player&, std::vector<uint8_t>&)> writePlayer;
  std::function<bool(Game_Player&, DataReadBuffer&, int formatVersion)> readPlayer;
  // The 16-bit picture count and the records.
  std::function<void(const PictureListImage&, std::vector<uint8_t>&)> writePictures;
  std::function<bool(PictureListImage&, DataReadBuffer&, int formatVersion)> readPictures;
  // The running game's pictures into an image.
  std::function<void(PictureListImage&)> copyLivePictures;

  // A load makes the running map: the map loads the saved map's file and reads the map section
  // again over it, at the save's own format, so that what an older save does not hold stays as
  // the map file has it. The section has been read once into the image already, which may be
  // left empty.
  std::function<void(MapObject& live, MapObject& image, DataReadBuffer& section, int formatVersion)> restoreLiveMap;
  // A load fills the running game's picture list from the image, rebuilding the pictures'
  // graphics.
  std::function<void(PictureListImage& image)> restoreLivePictures;

  // A load, first of all: the background music and the background sound end.
  std::function<void()> stopLiveSound;
  // A load, next: every graph of the running game goes and the screen graphs are made again;
  // the frame after the load rebuilds the windows and the map view.
  std::function<void()> releaseLiveGraphics;
  // A load, before anything is read into the running game: the presentation sets its message
  // fonts and icons up again (faces picked again, font tables emptied, icons read again).
  std::function<void()> prepareLiveLoad;
  // A load, before the sections are read: sound effects waiting to play or to be stopped are
  // forgotten.
  std::function<void()> emptySoundQueues;
  // After a test-play load reloaded the common events and their name index: precompile them.
  std::function<void()> commonEventsReloaded;
  // After the sections are in the running game (and the player has taken the shadow number the
  // system state keeps): the presentation gives every font slot its remembered face again.
  std::function<void()> finishLiveLoad;
};

// An empty member keeps the behaviour without that subsystem.
void SetSaveSectionHooks(SaveSectionHooks hooks);
const SaveSectionHooks& CurrentSaveSectionHooks();
