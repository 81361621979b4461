// The map's music and background sound, and the map after a data update in test play.
#include "MapObject.h"
#include "game/data/CommonEvent.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/SystemState.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/display/SoundManager.h"

namespace {

constexpr int32_t ByFile = -3;
constexpr int32_t NothingToPlay = -10;

struct MapSoundFields {
  int kind;
  int32_t numberField, fileField;
};
constexpr MapSoundFields MapSounds[] = {{0, 1, 5}, {1, 2, 6}};

}  // namespace

void StartMapSound(const MapObject& map) {
  const int32_t fields = SystemDB.GetFieldCount(MapDatabaseType);
  for (const MapSoundFields& sound : MapSounds) {
    int32_t number = SystemDB.ReadInt(MapDatabaseType, map.currentMap, sound.numberField);
    if (number == ByFile) {
      if (fields <= sound.fileField) continue;
      const std::string name = SystemDB.ReadString(MapDatabaseType, map.currentMap, sound.fileField);
      number = TheSoundManager.RegisterSoundFile(sound.kind, 5, 0, 100, 100, 0, name);
      // A file that could not be entered is skipped, as for the music.
      if (number == NothingToPlay) continue;
    } else if (number < -1) {
      continue;
    }
    PlayGameSound(sound.kind, number, 5, -1, -1);
  }
}

void ReloadMapAfterDataUpdate() {
  MapObject& map = TheMapObject;
  const int32_t scrollX = map.scrollX, scrollY = map.scrollY;
  CommonEventNameIndex.clear();
  LoadCommonEventFile("BasicData/CommonEvent.dat");
  RebuildCommonEventNameIndex();
  LiveSystemState().value66 = -1;
  // The running game's Variant DB is its own: only the other two are read again.
  LoadDatabases(true);
  SetupDatabaseAliases();
  PrecompileCommonEvents();
  LoadTileSetFile(TheTileSetList);
  SoundManager_ResizeSlots();
  map.commonEventTriggers.clear();
  LiveSystemState().mainInterpreter.Reset(true);
  LinkDatabases();
  MapObject_Load(map, map.currentMap);
  StartMapSound(map);
  map.scrollX = scrollX;
  map.scrollY = scrollY;
}
