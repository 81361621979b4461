/*
 * Copies, moves, empties and snapshots whole game states, and keeps the cache of states by save
 * path together with the table of hooks for save sections. Every operation that replaces or
 * empties a state's members ends with Relink, after the last member is in place, and a new one
 * must do the same. The hooks begin as data-only defaults, which SetSaveSectionHooks replaces, so
 * code that works on maps, players and pictures can call them without testing for empty ones.
 */
#include "GameState.h"

#include <algorithm>
#include <utility>

namespace {

// Adds no bytes, which matches the default readers for map and player: they return true without
// moving the cursor. A writer and its reader have to be replaced together.
void WriteNoSection(std::vector<uint8_t>&) {}

void WritePictureRecords(const PictureListImage& pictures, std::vector<uint8_t>& out) {
  // The count is 16-bit: a list holds at most 32,767 pictures.
  const size_t count = std::min<size_t>(pictures.records.size(), 32767);
  // Stored low byte first: 300 is 0x012C and goes out as 0x2C, 0x01. The records follow without
  // lengths, so a reader has to work out for itself where each one ends.
  const auto bits = static_cast<uint16_t>(count);
  out.push_back(static_cast<uint8_t>(bits));
  out.push_back(static_cast<uint8_t>(bits >> 8));
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), pictures.records[i].begin(), pictures.records[i].end());
}

// Without the presentation a picture record cannot be measured: a save that holds pictures is one
// this build cannot read.
bool ReadPictureRecords(PictureListImage& pictures, DataReadBuffer& save) {
  const int16_t count = save.ReadDataShort();
  if (save.Overrun()) return false;
  pictures.records.clear();
  // Zero is a valid empty list. A negative count fails at once, without marking the buffer as
  // overrun.
  if (count <= 0) return count == 0;
  // Asks for one byte more than the whole buffer holds, which cannot succeed from any cursor
  // position. The buffer is thereby marked as overrun, and the caller sees a save that ran out
  // instead of reading on from inside the picture records.
  save.ReadDataRawText(static_cast<int64_t>(save.Size()) + 1);
  return false;
}

// Gives a default to each hook that SetSaveSectionHooks takes over. A new hook needs an entry in
// both places, or it may be empty when called.
SaveSectionHooks DataOnlyHooks() {
  SaveSectionHooks hooks;
  hooks.clearMap = [](MapObject& map) { map = MapObject(); };
  hooks.writeMap = [](const MapObject&, std::vector<uint8_t>& out) { WriteNoSection(out); };
  hooks.readMap = [](MapObject&, DataReadBuffer&, int) { return true; };
  hooks.writePlayer = [](const Game_Player&, std::vector<uint8_t>& out) { WriteNoSection(out); };
  hooks.readPlayer = [](Game_Player&, DataReadBuffer&, int) { return true; };
  hooks.writePictures = WritePictureRecords;
  hooks.readPictures = [](PictureListImage& pictures, DataReadBuffer& save, int) { return ReadPictureRecords(pictures, save); };
  hooks.copyLivePictures = [](PictureListImage& pictures) { pictures.records.clear(); };
  // Moves the map out of the image, so the image's map is used up afterwards.
  hooks.restoreLiveMap = [](MapObject& live, MapObject& image, DataReadBuffer&, int) { live = std::move(image); };
  hooks.restoreLivePictures = [](PictureListImage&) {};
  hooks.stopLiveSound = [] {};
  hooks.releaseLiveGraphics = [] {};
  hooks.prepareLiveLoad = [] {};
  hooks.emptySoundQueues = [] {};
  hooks.commonEventsReloaded = [] {};
  hooks.finishLiveLoad = [] {};
  return hooks;
}

SaveSectionHooks& Hooks() {
  // Built on the first call, so hooks can be set during static initialisation in another source
  // file without depending on its order.
  static SaveSectionHooks hooks = DataOnlyHooks();
  return hooks;
}

// An empty hook tests as false and gets a copy of the fallback; a set one is moved out of the
// given table.
template <typename F>
void Take(F& target, F& given, const F& fallback) {
  target = given ? std::move(given) : fallback;
}

}  // namespace

GameState::GameState() {
  system.loadedFromSave = 0;
  Relink();
}

GameState::GameState(const GameState& other)
    : map(other.map),
      system(other.system),
      variables(other.variables),
      player(other.player),
      pictures(other.pictures),
      variantDb(other.variantDb),
      keyInput(other.keyInput) {
  Relink();
}

// The system state is copied, not moved, so the other object keeps its values. Both objects are
// relinked, because the moved-from one may still be used or assigned to.
GameState::GameState(GameState&& other) noexcept
    : map(std::move(other.map)),
      system(other.system),
      variables(std::move(other.variables)),
      player(std::move(other.player)),
      pictures(std::move(other.pictures)),
      variantDb(std::move(other.variantDb)),
      keyInput(std::move(other.keyInput)) {
  Relink();
  other.Relink();
}

GameState& GameState::operator=(const GameState& other) {
  GameState_Copy(*this, other);
  return *this;
}

GameState& GameState::operator=(GameState&& other) noexcept {
  GameState_MoveAssign(*this, other);
  return *this;
}

void GameState_Copy(GameState& target, const GameState& source) {
  if (&target == &source) return;
  target.map = source.map;
  SystemState_Assign(target.system, source.system);
  target.variables = source.variables;
  target.player = source.player;
  target.pictures = source.pictures;
  target.variantDb = source.variantDb;
  target.keyInput = source.keyInput;
  target.Relink();
}

void GameState_MoveAssign(GameState& target, GameState& source) {
  // Without this check, moving a state onto itself could empty its containers.
  if (&target == &source) return;
  target.map = std::move(source.map);
  SystemState_Assign(target.system, source.system);
  target.variables = std::move(source.variables);
  target.player = std::move(source.player);
  target.pictures = std::move(source.pictures);
  target.variantDb = std::move(source.variantDb);
  target.keyInput = std::move(source.keyInput);
  target.Relink();
  source.Relink();
}

namespace {

// Hands a member's storage to a temporary that goes at once, leaving the member empty.
template <class T>
void ReleaseMember(T& member) {
  // Clearing a vector or string may keep its capacity; destroying the temporary frees the storage.
  T gone(std::move(member));
}

}  // namespace

// Empties the members from last to first, the reverse of the order in which the constructors list
// them. The object itself lives on, so it is relinked at the end and its destructor can still run.
void GameState_Destroy(GameState& state) {
  ReleaseMember(state.keyInput);
  // Moving a whole database out would build a new one, which puts the database version back.
  ReleaseMember(state.variantDb.types);
  ReleaseMember(state.variantDb.schemas);
  ReleaseMember(state.pictures);
  ReleaseMember(state.player);
  ReleaseMember(state.variables);
  SystemState_Destroy(state.system);
  ReleaseMember(state.map);
  state.Relink();
}

// Unlike GameStateBundle_Clear, this gives up currentPath as well.
void GameStateBundle_Destroy(GameStateBundle& bundle) {
  ReleaseMember(bundle.cache);
  ReleaseMember(bundle.knownValid);
  ReleaseMember(bundle.knownMissing);
  ReleaseMember(bundle.currentPath);
}

// Creates a default state for a path not seen before and returns an existing one untouched. It
// does not mark the path as valid or missing.
GameState& GameStateBundle::Entry(const std::string& path) { return cache.try_emplace(path).first->second; }

// A path without an entry and one stored as false both give false. If IsKnownMissing is false too,
// nothing is known about the path yet. Looking up with find adds no entry.
bool GameStateBundle::IsKnownValid(const std::string& path) const {
  const auto found = knownValid.find(path);
  return found != knownValid.end() && found->second;
}

bool GameStateBundle::IsKnownMissing(const std::string& path) const {
  const auto found = knownMissing.find(path);
  return found != knownMissing.end() && found->second;
}

// Leaves currentPath as it is.
void GameStateBundle::GameStateBundle_Clear() {
  cache.clear();
  knownValid.clear();
  knownMissing.clear();
}

GameStateBundle& SaveCache() {
  static GameStateBundle bundle;
  return bundle;
}

void ResetToFreshState(GameState& state) {
  GameState fresh;
  // Moving a complete new state in replaces each member, so nothing of the old state remains.
  GameState_MoveAssign(state, fresh);
}

// Copies the live state and leaves it unchanged. Key input is not part of the snapshot:
// image.keyInput keeps what it held. Pictures go through a hook, whose default leaves the list
// empty.
void TakeSnapshot(GameState& image) {
  image.variables = LiveVariableStore();
  image.system = LiveSystemState();
  image.map = TheMapObject;
  image.player = ThePlayer;
  Hooks().copyLivePictures(image.pictures);
  image.variantDb = VariantDB;
  image.Relink();
}

// Sets the whole table at once: a hook left empty goes back to its data-only default, not to the
// one set before. A caller that wants to change a single hook must pass the others again. The
// table is taken by value, so its hooks can be moved out.
void SetSaveSectionHooks(SaveSectionHooks hooks) {
  const SaveSectionHooks fallback = DataOnlyHooks();
  SaveSectionHooks& current = Hooks();
  Take(current.clearMap, hooks.clearMap, fallback.clearMap);
  Take(current.writeMap, hooks.writeMap, fallback.writeMap);
  Take(current.readMap, hooks.readMap, fallback.readMap);
  Take(current.writePlayer, hooks.writePlayer, fallback.writePlayer);
  Take(current.readPlayer, hooks.readPlayer, fallback.readPlayer);
  Take(current.writePictures, hooks.writePictures, fallback.writePictures);
  Take(current.readPictures, hooks.readPictures, fallback.readPictures);
  Take(current.copyLivePictures, hooks.copyLivePictures, fallback.copyLivePictures);
  Take(current.restoreLiveMap, hooks.restoreLiveMap, fallback.restoreLiveMap);
  Take(current.restoreLivePictures, hooks.restoreLivePictures, fallback.restoreLivePictures);
  Take(current.stopLiveSound, hooks.stopLiveSound, fallback.stopLiveSound);
  Take(current.releaseLiveGraphics, hooks.releaseLiveGraphics, fallback.releaseLiveGraphics);
  Take(current.prepareLiveLoad, hooks.prepareLiveLoad, fallback.prepareLiveLoad);
  Take(current.emptySoundQueues, hooks.emptySoundQueues, fallback.emptySoundQueues);
  Take(current.commonEventsReloaded, hooks.commonEventsReloaded, fallback.commonEventsReloaded);
  Take(current.finishLiveLoad, hooks.finishLiveLoad, fallback.finishLiveLoad);
}

const SaveSectionHooks& CurrentSaveSectionHooks() { return Hooks(); }

void AdoptGameState(GameStateBundle& bundle) {
  GameStateBundle& cache = SaveCache();
  // Adopting the cache into itself would clear it before the swaps and lose every entry.
  if (&bundle == &cache) return;
  // Emptied first so that the swaps leave the bundle with empty maps instead of the old cache.
  // Swapping hands over the entries without copying any game state.
  cache.cache.clear();
  cache.knownValid.clear();
  cache.knownMissing.clear();
  cache.cache.swap(bundle.cache);
  cache.knownValid.swap(bundle.knownValid);
  cache.knownMissing.swap(bundle.knownMissing);
  cache.currentPath = std::move(bundle.currentPath);
}
