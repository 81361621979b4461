/*
 * Keeps the system part of a game's state, such as screen tone, flash, volumes, key settings and
 * text lists, and turns it into a save section and back. Save appends the fields in one fixed
 * order, and Load walks the same order through a SectionReader, using the format version to decide
 * which fields an older save holds. The constructor fills in the screen defaults before either
 * runs. Values owned by the shell are reached through the Linked functions, which fall back on
 * private values while no link is set. One live state is built on first use, and
 * UpdateScreenEffects advances its tone, flash and filters step by step.
 */
#include "SystemState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "BasicGameData.h"
#include "DataWriter.h"
#include "Database.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/TextEscape.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// The data layer's own values, used until the shell links its own.
struct PrivateShellValues {
  // The Linked functions hand out references to these members, so a change made before the shell
  // links its own values lasts between calls.
  RunState runState;
  int frameSkipSetting = 0;
  int runFrameSkipLevel = 0;
  std::string proxy, proxyPort;
};

PrivateShellValues& Private() {
  // A local static is built on the first call, so code running during the start-up of other files
  // can already use it.
  static PrivateShellValues values;
  return values;
}

ShellLinks& Links() {
  static ShellLinks links;
  return links;
}

// Set while the live state is being built: its screen defaults give the speed of the running
// game to itself, as there is no other live state yet.
bool LiveBeingBuilt = false;

// The float goes out as its bit pattern, so 1.0f is written as 0x3F800000. It takes four bytes
// like an int, which lets a reader step over it with an int read.
void AppendFloat(std::vector<uint8_t>& out, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  AppendDataInt(out, bits);
}

// The longest prefix of at most limit bytes that does not end inside a UTF-8 sequence.
size_t Utf8PrefixLength(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // The byte at cut is the first one left out. While it is a continuation byte (10xxxxxx), its
  // character began earlier and must go entirely. With limit 4 and a three-byte character at bytes
  // 2 to 4, cut moves from 4 to 2.
  size_t cut = limit;
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// A text with a 16-bit length. A longer text would overflow its length and make the rest of the
// save unreadable, so it is cut to what the length can count.
void AppendText16(std::vector<uint8_t>& out, const std::string& text) {
  const size_t length = Utf8PrefixLength(text, MaxText16Bytes);
  // The stored length counts the closing zero: "abc" is stored as 4, followed by four bytes.
  AppendDataShort(out, static_cast<int16_t>(length + 1));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  out.push_back(0);
}

// The blocking reads of a save section: each takes one field when it fits and stores it, and
// answers false, leaving the member alone, when the data ran out.
class SectionReader {
 public:
  explicit SectionReader(DataReadBuffer& buffer) : buffer_(buffer) {}

  // The read is an argument, so it is done before Store asks for an overrun; the answer therefore
  // covers this very field.
  bool Int(int32_t& target) { return Store(buffer_.ReadDataInt(), target); }
  bool Short(int16_t& target) { return Store(buffer_.ReadDataShort(), target); }
  bool Byte(uint8_t& target) { return Store(buffer_.ReadDataByte(), target); }
  bool Ints(std::initializer_list<int32_t*> targets) {
    // The list order is the order in the file. A failure stops the loop, and targets before the
    // failing one have already taken their new values.
    for (int32_t* target : targets)
      if (!Int(*target)) return false;
    return true;
  }
  bool Shorts(std::initializer_list<int16_t*> targets) {
    for (int16_t* target : targets)
      if (!Short(*target)) return false;
    return true;
  }
  bool Skip(int32_t bytes) {
    buffer_.ReadDataRawText(bytes);
    return !buffer_.Overrun();
  }
  // Texts of either length form may hold control codes, whose bytes are not characters of the
  // game's code page: they are converted around them.
  bool Text32(std::string& target) {
    const int32_t length = buffer_.ReadDataInt();
    return !buffer_.Overrun() && Text(length, target);
  }
  bool Text16(std::string& target) {
    const int16_t length = buffer_.ReadDataShort();
    return !buffer_.Overrun() && Text(length, target);
  }
  // A count of items that take at least bytesEach bytes each; a count the data cannot hold
  // marks the buffer overrun like any other field that does not fit.
  bool Count(int32_t& count, int64_t bytesEach) {
    int32_t value = 0;
    if (!Int(value)) return false;
    if (!buffer_.CountFits(value, bytesEach)) {
      // Asking for one byte more than the whole buffer holds cannot succeed, which sets the
      // overrun mark. The size is widened to 64 bits first so that adding one cannot overflow.
      buffer_.ReadDataRawText(static_cast<int64_t>(buffer_.Size()) + 1);
      return false;
    }
    count = value;
    return true;
  }

 private:
  template <typename T, typename U>
  bool Store(T value, U& target) {
    if (buffer_.Overrun()) return false;
    target = std::move(value);
    return true;
  }

  bool Text(int32_t length, std::string& target) {
    std::string text = buffer_.ReadDataRawText(length);
    if (buffer_.Overrun()) return false;
    target = buffer_.Utf8() ? std::move(text) : DataTextToUtf8(text, CurrentLocaleName());
    return true;
  }

  DataReadBuffer& buffer_;
};

// Numbers in the last ten entries of the type, or beyond them, are saved as -3. With 50 entries,
// 39 is kept and 40 becomes -3; a negative number such as -1 is kept too. With ten entries or
// fewer, 0 also becomes -3.
int32_t SavedSoundNumber(int32_t number, int32_t type) {
  const int32_t count = SystemDB.Database_GetDataCount(type);
  return number < count - 10 ? number : -3;
}

}  // namespace

// The links are copied, but what they point to is not: it must live as long as the Linked
// functions are used. Members may be left empty, as each falls back on its own. Private values
// changed earlier are not carried over.
void LinkShellValues(const ShellLinks& links) { Links() = links; }
RunState& LinkedRunState() { return Links().runState ? *Links().runState : Private().runState; }
int& LinkedFrameSkipSetting() { return Links().frameSkipSetting ? *Links().frameSkipSetting : Private().frameSkipSetting; }
int& LinkedRunFrameSkipLevel() { return Links().runFrameSkipLevel ? *Links().runFrameSkipLevel : Private().runFrameSkipLevel; }
std::string& LinkedProxy() { return Links().proxy ? *Links().proxy : Private().proxy; }
std::string& LinkedProxyPort() { return Links().proxyPort ? *Links().proxyPort : Private().proxyPort; }
void LinkedReloadAllGraphics() {
  if (Links().reloadAllGraphics) Links().reloadAllGraphics();
}

void LinkedLoadSystemGraphic(int index, int value, int flag) {
  if (Links().loadSystemGraphic) Links().loadSystemGraphic(index, value, flag);
}

// Level 0 or below gives full speed, level 1 half, and level 2 or above a quarter.
float SpeedFactorForLevel(int level) { return level <= 0 ? 1.0f : level == 1 ? 0.5f : 0.25f; }

SystemState& LiveSystemState() {
  static std::optional<SystemState> state;
  if (!state) {
    // The constructor runs SetScreenDefaults, which asks for the live state. Without the flag that
    // call would come back here while state is still empty, and the building would never end.
    LiveBeingBuilt = true;
    state.emplace();
    LiveBeingBuilt = false;
  }
  return *state;
}

SystemState::SystemState() {
  mainInterpreter.Reset(true);
  SetScreenDefaults();
}

// Puts a new interpreter in place and empties the lists; the plain values stay as they are. The
// destructor calls it too, so it must cope with a state that was already emptied, and clearing an
// empty list does nothing.
void SystemState_Destroy(SystemState& state) {
  state.mainInterpreter = EventInterpreter();
  state.textList.clear();
  state.followerShadows.clear();
  state.imageTileNames.clear();
  state.imageTileX.clear();
  state.imageTileY.clear();
  state.imageTileFrames.clear();
  state.imageTilePeriods.clear();
  state.savedTextList.clear();
  state.unsavedList.clear();
}

SystemState::~SystemState() { SystemState_Destroy(*this); }

void SystemState::CopyFrom(const SystemState& other) {
  // The full copy is made before anything here changes, so a copy that runs out of memory leaves
  // this state as it was.
  SystemState copy(other);
  *this = std::move(copy);
}

void SystemState_Assign(SystemState& target, const SystemState& source) {
  if (&target != &source) target.CopyFrom(source);
}

// Besides this state, it changes the linked frame-skip values and the live state's speed. As the
// constructor calls it, building any SystemState has these effects, even one that is only an image
// of a save.
void SystemState::SetScreenDefaults() {
  const int scale = std::max(1, ScreenScale);
  // The width is taken before scaling: 1280 pixels at scale 2 count as 640 and give font size 22.
  // The lower bound of 1 on the scale prevents a division by zero.
  const int width = ScreenWidth / scale;
  defaultFontSize = width < 640 ? 12 : width < 800 ? 22 : 28;
  value5 = static_cast<int16_t>(TileSize * 10);
  // The cast drops the fraction: with tiles of 32, 137.6 becomes 137.
  value6 = static_cast<int16_t>(TileSize * 4.3);
  value40 = static_cast<int16_t>(TileSize * 4.7);
  value41 = static_cast<int16_t>(TileSize * 12.5);
  value28 = 0;
  bgmMasterVolume = bgsMasterVolume = seMasterVolume = 100;
  value49 = 0;
  value42 = 1;
  value50 = 0;
  valueAfter50 = width < 640 ? 5 : 10;
  // From data version 230 on this is a whole-number division, so scale 3 gives 4; older data gets
  // -999.
  value26 = value27 = GameBasicData.basicDataVersion() < 230 ? -999 : 14 / scale;

  speedFactor = 1.0f;
  int& setting = LinkedFrameSkipSetting();
  int& runLevel = LinkedRunFrameSkipLevel();
  frameSkipLevel = setting;
  // Both are references, so the limits are written back into the shell's own values when those are
  // linked.
  setting = std::clamp(setting, 0, 2);
  runLevel = std::clamp(runLevel, 0, 2);
  SystemState& live = LiveBeingBuilt ? *this : LiveSystemState();
  // The run level's speed goes to the live state. A state that is not the live one keeps the 1.0
  // set above.
  live.speedFactor = SpeedFactorForLevel(runLevel);

  effectSwitch = 0;
  filter1Mode = filter2Mode = 0;
  filter1 = filter2 = ScreenFilter();
  savedTextList.assign(5, std::string());
  unsavedList.clear();
  unsavedList.reserve(5);
}

// Writes the newest layout whatever version the state was loaded from. The order and width of the
// fields are the format: a field added here needs a new format version and a matching test at the
// same place in Load, or everything after it is read out of step.
void SystemState::Save(std::vector<uint8_t>& out) const {
  auto ints = [&out](std::initializer_list<int32_t> values) {
    for (int32_t value : values) AppendDataInt(out, value);
  };
  auto shorts = [&out](std::initializer_list<int16_t> values) {
    for (int16_t value : values) AppendDataShort(out, value);
  };

  AppendDataByte(out, moveDuringEvents);
  AppendDataByte(out, scrollLock);
  // Only the written numbers are adjusted; the state keeps its own sound numbers.
  ints({playTimeSeconds, valueAfterPlayTime, SavedSoundNumber(currentBgm, 1), SavedSoundNumber(currentBgs, 2)});
  AppendFloat(out, speedFactor);
  ints({frameSkipLevel, value0, value1, value2, value3, value4, value17, value18, value19, value7});
  shorts({toneCurrent[0], toneCurrent[1], toneCurrent[2], toneNew[0], toneNew[1], toneNew[2], toneOld[0], toneOld[1],
          toneOld[2], toneRemaining, toneTotal});
  shorts({flashColor[0], flashColor[1], flashColor[2], flashRemaining, flashTotal});
  ints({defaultFontSize, value66, value67, value68, value61, value62, value63, value64, value65});
  AppendDataByte(out, byteAfterSlot);
  AppendDataShort(out, playerShadow);
  ints({keyRepeatDelay, keyRepeatInterval});
  shorts({value5, value6, value40, value41});
  ints({value9, value11, value10});
  AppendDataByte(out, value14);
  ints({afterValue14[0], afterValue14[1], afterValue14[2], afterValue14[3], valueTwenty});
  AppendDataByte(out, followersShown);
  AppendDataInt(out, static_cast<int32_t>(textList.size()));
  for (const std::string& text : textList) AppendDataText(out, text);
  AppendDataInt(out, static_cast<int32_t>(followerShadows.size()));
  for (int32_t value : followerShadows) AppendDataInt(out, value);
  ints({systemGraphicIndex, systemGraphicValue, systemGraphicFlag, value59, value60, keyDecide, padDecide, keyCancel, padCancel,
        keySub, padSub});
  AppendDataShort(out, value37);
  AppendText16(out, textPair[0]);
  AppendText16(out, textPair[1]);
  ints({value28, bgmMasterVolume, bgsMasterVolume, seMasterVolume});
  AppendText16(out, groupTexts[0]);
  ints({groupValues[0], groupValues[1], groupValues[2]});
  AppendText16(out, groupTexts[1]);
  ints({groupValues[3], groupValues[4], groupValues[5]});
  AppendText16(out, fiveTexts[0]);
  AppendText16(out, fiveTexts[1]);
  AppendDataByte(out, mouseCursorVisible);
  AppendDataByte(out, liveMapShown);
  AppendText16(out, fiveTexts[2]);
  // Text 4 goes before text 3, and Load reads them in that order.
  AppendText16(out, fiveTexts[4]);
  AppendText16(out, fiveTexts[3]);
  ints({value49, value42, value50, valueAfter50, tileImageMode});
  ints({value123, value125, value122, value127, value129, value130, viewOffsetX, viewOffsetY});
  AppendDataByte(out, hatAsDirections);
  AppendDataByte(out, stickAsDirections);
  ints({valueAfter135, effectSwitch, filter1Mode, filter2Mode});
  // The current values of both filters come first, then the old values and totals of both. Joining
  // the two loops would change the file's layout.
  for (const ScreenFilter* f : {&filter1, &filter2})
    ints({f->values[0], f->values[1], f->values[2], f->blurStrength, f->remaining, f->blurRemaining});
  for (const ScreenFilter* f : {&filter1, &filter2})
    ints({f->oldValues[0], f->oldValues[1], f->oldValues[2], f->blurOldStrength, f->total, f->blurTotal});
  ints({valueBefore26, value26, value27, languageOverride});
  AppendDataText(out, savedText);
  AppendDataInt(out, static_cast<int32_t>(savedTextList.size()));
  for (const std::string& text : savedTextList) AppendDataText(out, text);
}

// Stops with false at the first field that does not fit, and the fields before it have then
// already been replaced, so the target must be one that can be thrown away. Fields that the save's
// version lacks keep the values they had before the call.
bool SystemState::Load(DataReadBuffer& buffer, int formatVersion) {
  SectionReader r(buffer);
  const int v = formatVersion;
  int32_t ignored = 0;

  if (!r.Byte(moveDuringEvents) || !r.Byte(scrollLock)) return false;
  if (!r.Ints({&playTimeSeconds, &valueAfterPlayTime, &currentBgm, &currentBgs})) return false;
  // The running game keeps its own speed and frame-skip level.
  if (!r.Ints({&ignored, &ignored})) return false;
  if (!r.Ints({&value0, &value1, &value2, &value3, &value4, &value17, &value18, &value19, &value7})) return false;
  if (!r.Shorts({&toneCurrent[0], &toneCurrent[1], &toneCurrent[2], &toneNew[0], &toneNew[1], &toneNew[2],
                 &toneOld[0], &toneOld[1], &toneOld[2], &toneRemaining, &toneTotal}))
    return false;
  if (!r.Shorts({&flashColor[0], &flashColor[1], &flashColor[2], &flashRemaining, &flashTotal})) return false;
  if (!r.Ints({&defaultFontSize, &value66, &value67, &value68, &value61, &value62, &value63, &value64, &value65}))
    return false;
  if (!r.Byte(byteAfterSlot) || !r.Short(playerShadow)) return false;
  if (!r.Ints({&keyRepeatDelay, &keyRepeatInterval})) return false;
  if (!r.Shorts({&value5, &value6, &value40, &value41})) return false;
  if (!r.Ints({&value9, &value11, &value10}) || !r.Byte(value14)) return false;
  // Versions up to 96 hold four more bytes here. Version 97 has neither these nor the two values
  // added in 98, so it reads afterValue14[0] alone.
  if (v <= 96 && !r.Skip(4)) return false;
  if (!r.Int(afterValue14[0])) return false;
  if (v >= 98 && !r.Ints({&afterValue14[1], &afterValue14[2]})) return false;
  if (v >= 100) {
    if (!r.Ints({&afterValue14[3], &valueTwenty}) || !r.Byte(followersShown)) return false;
    int32_t count = 0;
    // Each text takes at least the four bytes of its length, so a damaged count is turned away
    // before it can ask for a huge list.
    if (!r.Count(count, 4)) return false;
    if (textList.size() < static_cast<size_t>(count)) textList.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      if (!r.Text32(textList[static_cast<size_t>(i)])) return false;
    if (!r.Count(count, 4)) return false;
    if (followerShadows.size() < static_cast<size_t>(count)) followerShadows.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      if (!r.Int(followerShadows[static_cast<size_t>(i)])) return false;
    if (!r.Ints({&systemGraphicIndex, &systemGraphicValue, &systemGraphicFlag, &value59, &value60})) return false;
  }
  if (v >= 101 && !r.Ints({&keyDecide, &padDecide, &keyCancel, &padCancel, &keySub, &padSub})) return false;
  if (v >= 102 && !r.Short(value37)) return false;
  if (v >= 103 && (!r.Text16(textPair[0]) || !r.Text16(textPair[1]))) return false;
  if (v >= 104 && !r.Int(value28)) return false;
  if (v >= 106 && !r.Ints({&bgmMasterVolume, &bgsMasterVolume, &seMasterVolume})) return false;
  if (v >= 108) {
    if (!r.Text16(groupTexts[0]) || !r.Ints({&groupValues[0], &groupValues[1], &groupValues[2]})) return false;
    if (!r.Text16(groupTexts[1]) || !r.Ints({&groupValues[3], &groupValues[4], &groupValues[5]})) return false;
  }
  if (v >= 109 && (!r.Text16(fiveTexts[0]) || !r.Text16(fiveTexts[1]) || !r.Byte(mouseCursorVisible))) return false;
  if (v >= 110 && !r.Byte(liveMapShown)) return false;
  if (v >= 119 && (!r.Text16(fiveTexts[2]) || !r.Text16(fiveTexts[4]) || !r.Text16(fiveTexts[3]))) return false;
  // Must come after the last read of these texts, so that all those the save holds are converted.
  // Saves from version 125 on are taken as they are.
  if (v < 125)
    for (std::string& text : fiveTexts) text = ReplaceControlCodePairs(text);
  if (v >= 121 && !r.Int(value49)) return false;
  if (v >= 122 && !r.Int(value42)) return false;
  if (v >= 124 && !r.Int(value50)) return false;
  if (v >= 126 && !r.Int(valueAfter50)) return false;
  if (v >= 128 && !r.Int(tileImageMode)) return false;
  if (v >= 129 && !r.Ints({&value123, &value125})) return false;
  if (v >= 130 && !r.Int(value122)) return false;
  if (v >= 131 && !r.Int(value127)) return false;
  if (v >= 132 && !r.Ints({&value129, &value130, &viewOffsetX, &viewOffsetY})) return false;
  if (v >= 134 && !r.Byte(hatAsDirections)) return false;
  // The two direction switches came in different versions: a save of version 135 holds the first
  // but not this one.
  if (v >= 136 && !r.Byte(stickAsDirections)) return false;
  if (v >= 137) {
    if (!r.Ints({&valueAfter135, &effectSwitch, &filter1Mode, &filter2Mode})) return false;
    for (ScreenFilter* f : {&filter1, &filter2})
      if (!r.Ints({&f->values[0], &f->values[1], &f->values[2], &f->blurStrength, &f->remaining, &f->blurRemaining}))
        return false;
    for (ScreenFilter* f : {&filter1, &filter2})
      if (!r.Ints({&f->oldValues[0], &f->oldValues[1], &f->oldValues[2], &f->blurOldStrength, &f->total, &f->blurTotal}))
        return false;
  }
  if (v >= 138) {
    if (!r.Ints({&valueBefore26, &value26, &value27, &languageOverride})) return false;
    // -1 leaves the interface language alone. Other values are limited to 0 or 1 and set both
    // globals, so 5 acts as 1.
    if (languageOverride != -1) {
      UseEnglishInterface = std::clamp(languageOverride, 0, 1);
      InterfaceLanguage = UseEnglishInterface;
    }
    if (!r.Text32(savedText)) return false;
    int32_t count = 0;
    if (!r.Count(count, 4)) return false;
    // The list grows but does not shrink: with the five default texts and a count of 2, the first
    // two are replaced and the other three stay.
    if (savedTextList.size() < static_cast<size_t>(count)) savedTextList.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      if (!r.Text32(savedTextList[static_cast<size_t>(i)])) return false;
  }
  return true;
}

void SystemState::UpdateScreenEffects() {
  // Above zero the tone is still changing, 0 is the last step, which lands exactly on the new
  // tone, and -1 means nothing is left to do. From 100 to 200 with 5 of 10 remaining, step is 5 *
  // (100 - 200) / 10 = -50, so 150 is shown.
  if (toneRemaining >= 0) {
    const int r = toneRemaining;
    for (size_t c = 0; c < 3; ++c) {
      // A change of no length shows the new tone at once.
      const int step = toneTotal != 0 ? r * (toneOld[c] - toneNew[c]) / toneTotal : 0;
      toneCurrent[c] = static_cast<int16_t>(toneNew[c] + step);
    }
    // The bound at 0 keeps a FrameDivisor above 1 from jumping past the last step: with 1
    // remaining and a divisor of 2 the count becomes 0, and the next call sets the final tone.
    toneRemaining = static_cast<int16_t>(r > 0 ? std::max(0, r - FrameDivisor) : -1);
  }
  // This may end below zero, which FlashAlpha treats like zero.
  if (flashRemaining > 0) flashRemaining = static_cast<int16_t>(flashRemaining - FrameDivisor);
  // While effectSwitch is not 1 the filter countdowns stand still and go on later from where they
  // stopped.
  if (effectSwitch == 1) {
    for (int32_t* countdown : {&filter1.remaining, &filter1.blurRemaining, &filter2.remaining, &filter2.blurRemaining})
      if (*countdown > 0) --*countdown;
  }
  // Both marks are cleared on every call, even when no effect is running.
  mapCaptureDone = 0;
  fullCaptureDone = 0;
}

int SystemState::FlashAlpha() const {
  // The test of flashTotal also prevents a division by zero.
  if (flashRemaining <= 0 || flashTotal <= 0) return 0;
  // Fades in proportion to the time left: 5 of 10 gives 1275 / 10 = 127. The multiplication comes
  // first, as dividing first would give 0 for every part of the flash but its start.
  return flashRemaining * 255 / flashTotal;
}
