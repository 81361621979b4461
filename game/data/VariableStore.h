// Every value an event command reads or writes is named by one variable ID; the range of the ID
// selects the storage. The store holds the variables that belong to no other object and decodes
// every range for the interpreter, the page and trigger conditions and the test-play watches.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Database;
class SystemState;

// Bounds of the ID ranges; a range runs from its bound up to the next one.
namespace VariableId {
inline constexpr int32_t MapSelf = 1000000;
inline constexpr int32_t OldCommonSelf = 1500000;
inline constexpr int32_t RunningCommonSelf = 1600000;
inline constexpr int32_t NumberSet = 2000000;
inline constexpr int32_t String = 3000000;
inline constexpr int32_t Random = 8000000;
inline constexpr int32_t System = 9000000;
inline constexpr int32_t MapEventAttribute = 9100000;
inline constexpr int32_t PartyAttribute = 9180000;
inline constexpr int32_t RunningEventAttribute = 9190000;
inline constexpr int32_t SystemString = 9900000;
inline constexpr int32_t CommonSelf = 15000000;
inline constexpr int32_t UserDbCell = 1000000000;
inline constexpr int32_t VariantDbCell = 1100000000;
inline constexpr int32_t SystemDbCell = 1300000000;
}  // namespace VariableId

class VariableStore {
 public:
  static constexpr int NumberSetCount = 10;
  static constexpr int CommonSelfNumberCount = 100;
  static constexpr int CommonSelfTextCount = 5;

  // Tied to the live system state, and reset.
  VariableStore();

  SystemState* owner;  // the system state whose system variables this store reads and writes
  // The map whose events' self variables the next access uses; -1 is the current map.
  int32_t VariableMapOverride = -1;
  std::vector<std::vector<std::vector<int32_t>>> mapSelfVariables;  // map, event, 10 values
  // 0 normal, 1-9 spare: the ten sets an ID can name, always present. A save may carry further
  // sets, which the store keeps and saves again.
  std::vector<std::vector<int32_t>> numberSets;
  std::vector<std::string> stringVariables;
  std::vector<std::vector<int32_t>> commonSelfNumbers;   // per common event, 100 slots
  std::vector<std::vector<std::string>> commonSelfTexts;  // per common event, self slots 5-9

  // A database given as variant replaces the Variant DB (the variant database of a saved game).
  // The second number of the reads is not used.
  int32_t ReadVariable(int32_t id, int32_t second = 0, Database* variant = nullptr);
  std::string ReadStringVariable(int32_t id, int32_t second = 0, Database* variant = nullptr);
  void WriteVariable(int32_t id, int32_t value, Database* variant = nullptr);
  void WriteStringVariable(int32_t id, Database* variant, const std::string& text);

  // The number slot an ID names, bound once by the interpreter's precompiled commands; valid until
  // the list it points into is resized. None when the ID has no plain number slot.
  int32_t* ResolveVariableSlot(int32_t id, int runningCommonEvent);

  ~VariableStore() { VariableStore_Destroy(); }
  VariableStore(const VariableStore&) = default;
  VariableStore(VariableStore&&) = default;
  VariableStore& operator=(const VariableStore&) = default;
  VariableStore& operator=(VariableStore&&) = default;

  // Empties everything and sizes the common-event self variables and the number sets from the
  // common events and the System DB now loaded.
  void VariableStore_Reset();
  void Reset() { VariableStore_Reset(); }
  // Frees every list; the store then holds no sets at all, so only its end may follow.
  void VariableStore_Destroy();
  // Grows the common-event self variables and the number sets to the sizes Reset would give now,
  // keeping every value held.
  void GrowToGame();
};

// Whether an ID names a number rather than a text.
bool IsNumericVariableId(int32_t id);

// The "where" line of error messages: the event and line of the interpreter being reported.
std::string FormatErrorLocation();

// The store of the running game. The first call makes it.
VariableStore& LiveVariableStore();

// System variable n of the running game.
inline int32_t LiveSystemVariable(int n) { return LiveVariableStore().ReadVariable(VariableId::System + n); }
