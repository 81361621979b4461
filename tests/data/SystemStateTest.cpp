/*
 * Checks how a SystemState gets its starting values, is written to and read back from a save
 * section, and runs its screen effects. SectionLayout is a second description of the section, kept
 * apart from the code under test: DistinctState fills a state through it, SectionOfVersion writes
 * the bytes an older or the newest format would hold, and ExpectedAfterLoad works out what a load
 * should leave. Building a SystemState reads and changes global settings, so a test sets those
 * globals before it makes a state. The fixture puts back the globals it copies after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DataFixtures.h"
#include "VariableTestSupport.h"
#include "game/data/BasicGameData.h"
#include "game/data/CommonEvent.h"
#include "game/data/GameState.h"

namespace VD_UNITY_ID {

std::vector<uint8_t> Saved(const SystemState& s) {
  std::vector<uint8_t> out;
  s.Save(out);
  return out;
}

// Where two sections first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // When one section is the start of the other, the position reported is the shorter length; for
  // equal sections it is their common size.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

class SystemStateTest : public VariableTest {
 protected:
  void SetUp() override {
    VariableTest::SetUp();
    // Merely constructing a SystemState can change the live state's speed, so the live state is
    // kept even for tests that never name it.
    savedLive = LiveSystemState();
    // The order here must match the std::tie in TearDown. All six are ints, so a swapped pair
    // would compile and restore the wrong globals.
    saved = {ScreenWidth, ScreenHeight, ScreenScale, TileSize, FrameDivisor, InterfaceLanguage};
    savedBasic = GameBasicData;
  }
  // The fixture's own values go back before the base class tears down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    LiveSystemState() = savedLive;
    std::tie(ScreenWidth, ScreenHeight, ScreenScale, TileSize, FrameDivisor, InterfaceLanguage) = saved;
    GameBasicData = savedBasic;
    VariableTest::TearDown();
  }
  SystemState savedLive;
  std::tuple<int, int, int, int, int, int> saved;
  BasicGameData savedBasic;
};

// The expected values are written out as literals because other tests use a new state as their
// baseline for fields a load leaves alone; a wrong default would go unnoticed there.
TEST_F(SystemStateTest, ANewGameStartsWithTheRecordsValues) {
  const SystemState s;
  EXPECT_EQ(s.speedFactor, 1.0f);
  EXPECT_EQ((std::vector<int32_t>{s.value0, s.value1, s.value2, s.value3, s.value4, s.value17, s.value18, s.value19, s.value7}),
            (std::vector<int32_t>{0, -1, -1, -1, -1, -1, -1, -1, 0}));
  EXPECT_EQ(s.toneRemaining, -1);
  EXPECT_EQ(s.flashTotal, -1);
  EXPECT_EQ(s.currentBgm, -1);
  EXPECT_EQ((std::vector<int32_t>{s.value66, s.value61, s.value65, s.keyRepeatDelay, s.keyRepeatInterval, s.lastSaveSlot}),
            (std::vector<int32_t>{-1, -1, 255, 16, 5, -1}));
  EXPECT_EQ((std::vector<int32_t>{s.value9, s.value11, s.value10, s.value14, s.valueTwenty}),
            (std::vector<int32_t>{120, 1000000, 1, 1, 20}));
  EXPECT_EQ(s.afterValue14, (std::array<int32_t, 4>{0, 0, 0, -1}));
  EXPECT_EQ(s.followerShadows, std::vector<int32_t>(5, -1));
  EXPECT_EQ((std::vector<int32_t>{s.keyDecide, s.keyCancel, s.keySub, s.padDecide, s.padCancel, s.padSub}),
            (std::vector<int32_t>{144, 145, 146, 16, 32, 64}));
  EXPECT_EQ((std::vector<int32_t>{s.value125, s.value129, s.value130, s.hatAsDirections, s.stickAsDirections,
                                  s.mouseCursorVisible, s.value42, s.languageOverride}),
            (std::vector<int32_t>{5, 100, 100, 1, 1, 1, 1, -1}));
  // This list starts with five empty texts while textList starts with none, so code may index the
  // first five entries here but must size textList first.
  EXPECT_EQ(s.savedTextList, std::vector<std::string>(5));
  EXPECT_TRUE(s.textList.empty());
  EXPECT_EQ(s.effectScreen, -1);
  // The values only the running game keeps start at 0 like the record's other unlisted values.
  EXPECT_EQ((std::vector<int32_t>{s.value21, s.value22, s.value23}), (std::vector<int32_t>{0, 0, 0}));
}

// Every system state, a save's as much as the running game's, is built with a main interpreter
// that picks the game's auto-start common events.
TEST_F(SystemStateTest, ANewStatesMainInterpreterListsTheAutoStartCommonEvents) {
  // The list is global and the constructor reads it, so it must be filled before either state
  // below is built.
  const std::vector<CommonEvent> savedEvents = CommonEventList;
  CommonEventList.assign(4, CommonEvent());
  // 0x21 and 0x31 differ in their high four bits and both must be listed, so comparing the whole
  // byte with a single value would lose event 3.
  const uint8_t triggers[] = {0x20, 0x21, 0x23, 0x31};  // none, auto start, parallel, auto start
  for (size_t i = 0; i < 4; ++i) {
    CommonEventList[i].id = static_cast<int32_t>(i);
    CommonEventList[i].trigger = triggers[i];
  }
  const SystemState own;
  const GameState save;
  for (const SystemState* s : {&own, &save.system}) {
    const EventInterpreter& main = s->mainInterpreter;
    EXPECT_TRUE(main.isMain);
    EXPECT_EQ(main.callDepth, 0);
    EXPECT_EQ(main.commandList, nullptr);
    std::vector<int32_t> listed;
    for (const CommonEvent& event : main.autoCommonEvents) listed.push_back(event.id);
    EXPECT_EQ(listed, (std::vector<int32_t>{1, 3}));
  }
  // The fixture does not keep this list, so it is put back by hand. The checks above are all
  // EXPECTs, which do not leave the test early, so a failed one still reaches this line.
  CommonEventList = savedEvents;
}

// The font sizes fit the width divided by the scale: 1600 / 2 and 800 / 1 both give 28, 799 gives
// 22 and 640 / 2 = 320 gives 12. The v5 column is ten tiles in each row (16 gives 160, 48 gives
// 480) and v41 is 1.25 times v5.
TEST_F(SystemStateTest, ScreenDefaultsFollowTheScreenTileSizeAndVersion) {
  struct Row {
    int width, scale, tile, version;
    int fontSize, afterFifty, v5, v6, v40, v41, v26;
  };
  // Versions 229 and 230 lie on the two sides of a change: 229 expects -999 in the last column,
  // while from 230 on it is 14 at scale 1 and 7 at scale 2. Widths 799 and 800 bracket the step in
  // font size in the same way.
  const Row rows[] = {
      {640, 2, 16, 229, 12, 5, 160, 68, 75, 200, -999},
      {640, 1, 32, 230, 22, 10, 320, 137, 150, 400, 14},
      {800, 1, 48, 300, 28, 10, 480, 206, 225, 600, 14},
      {1600, 2, 40, 230, 28, 10, 400, 172, 188, 500, 7},
      {799, 1, 32, 230, 22, 10, 320, 137, 150, 400, 14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    ScreenWidth = row.width;
    ScreenScale = row.scale;
    TileSize = row.tile;
    GameBasicData.numbers[NumberVersion] = static_cast<int16_t>(row.version);
    // The globals are read during construction, so each row needs a new state made after they are
    // set.
    const SystemState s;
    EXPECT_EQ(s.defaultFontSize, row.fontSize);
    EXPECT_EQ(s.valueAfter50, row.afterFifty);
    EXPECT_EQ((std::vector<int>{s.value5, s.value6, s.value40, s.value41, s.value26, s.value27}),
              (std::vector<int>{row.v5, row.v6, row.v40, row.v41, row.v26, row.v26}));
  }
}

TEST_F(SystemStateTest, ScreenDefaultsTakeTheFrameSkipSetting) {
  frameSkipSetting = 5;
  runFrameSkipLevel = 1;
  // Construction acts outside the object too: the new state takes 5 as its level, the global
  // setting ends at 2, and the live state's speed becomes 0.5 while this state's own speed stays
  // 1.
  SystemState s;
  EXPECT_EQ(s.frameSkipLevel, 5) << "the level takes the setting as it stood";
  EXPECT_EQ(frameSkipSetting, 2);
  EXPECT_EQ(runFrameSkipLevel, 1);
  EXPECT_EQ(s.speedFactor, 1.0f);
  EXPECT_EQ(LiveSystemState().speedFactor, 0.5f) << "the running game's speed follows the level in force";
  // These members are moved off their defaults first, so that the checks show the effect of
  // calling SetScreenDefaults on a used state and not just that of the constructor.
  s.effectSwitch = 1;
  s.filter1.remaining = 3;
  s.savedTextList.clear();
  s.SetScreenDefaults();
  EXPECT_EQ(s.effectSwitch, 0);
  EXPECT_EQ(s.filter1.remaining, 0);
  EXPECT_EQ(s.savedTextList, std::vector<std::string>(5));
}

// One field of the section, as a save of some format version holds it.
struct Piece {
  // Float and Kept are written but not read back: the running game keeps its own.
  enum Kind { Int, Short, Byte, Text16, Text32, Skip, TextList, IntList, Float, Kept } kind;
  int since = 0;  // the first format version that has it
  // Gives the address of the field inside whichever state is passed, so one layout serves the
  // source, the target and the expected state. The kind decides the type the pointer is cast back
  // to, and the two must agree because void* carries no type. It is empty for Skip, which has no
  // field.
  std::function<void*(SystemState&)> member;
  // Both bounds are inclusive. The default of 1000 lies above every version tested here, so a
  // piece without its own limit stays in the format.
  int until = 1000;  // the last format version that has it
};

// The member pointer is captured by value, since the function outlives this call. The result must
// be cast back to exactly T*.
template <typename T>
std::function<void*(SystemState&)> At(T SystemState::*member) {
  return [member](SystemState& s) -> void* { return &(s.*member); };
}
// The index is not checked, so it must be below N.
template <typename T, size_t N>
std::function<void*(SystemState&)> At(std::array<T, N> SystemState::*member, size_t i) {
  return [member, i](SystemState& s) -> void* { return &(s.*member)[i]; };
}
std::function<void*(SystemState&)> AtFilter(ScreenFilter SystemState::*filter, int32_t ScreenFilter::*member) {
  return [filter, member](SystemState& s) -> void* { return &(s.*filter.*member); };
}
std::function<void*(SystemState&)> AtFilterValue(ScreenFilter SystemState::*filter, std::array<int32_t, 3> ScreenFilter::*member,
                                                 size_t i) {
  return [filter, member, i](SystemState& s) -> void* { return &(s.*filter.*member)[i]; };
}

// The section's layout, field by field, with the format version each field came with.
std::vector<Piece> SectionLayout() {
  using P = Piece;
  using S = SystemState;
  // The order of the entries is the byte order of the section. Two bytes come first, so
  // playTimeSeconds is at byte 2, valueAfterPlayTime at 6, currentBgm at 10 and currentBgs at 14;
  // the sound test reads the last two by these offsets.
  std::vector<Piece> p = {
      {P::Byte, 0, At(&S::moveDuringEvents)}, {P::Byte, 0, At(&S::scrollLock)},
      {P::Int, 0, At(&S::playTimeSeconds)}, {P::Int, 0, At(&S::valueAfterPlayTime)},
      {P::Int, 0, At(&S::currentBgm)}, {P::Int, 0, At(&S::currentBgs)},
      {P::Float, 0, At(&S::speedFactor)}, {P::Kept, 0, At(&S::frameSkipLevel)},
  };
  // The members are listed in stored order, not by number: value17 to value19 stand between value4
  // and value7.
  for (auto m : {&S::value0, &S::value1, &S::value2, &S::value3, &S::value4, &S::value17, &S::value18, &S::value19, &S::value7})
    p.push_back({P::Int, 0, At(m)});
  for (auto m : {&S::toneCurrent, &S::toneNew, &S::toneOld})
    for (size_t c = 0; c < 3; ++c) p.push_back({P::Short, 0, At(m, c)});
  p.push_back({P::Short, 0, At(&S::toneRemaining)});
  p.push_back({P::Short, 0, At(&S::toneTotal)});
  for (size_t c = 0; c < 3; ++c) p.push_back({P::Short, 0, At(&S::flashColor, c)});
  p.push_back({P::Short, 0, At(&S::flashRemaining)});
  p.push_back({P::Short, 0, At(&S::flashTotal)});
  for (auto m : {&S::defaultFontSize, &S::value66, &S::value67, &S::value68, &S::value61, &S::value62, &S::value63,
                 &S::value64, &S::value65})
    p.push_back({P::Int, 0, At(m)});
  p.push_back({P::Byte, 0, At(&S::byteAfterSlot)});
  p.push_back({P::Short, 0, At(&S::playerShadow)});
  p.push_back({P::Int, 0, At(&S::keyRepeatDelay)});
  p.push_back({P::Int, 0, At(&S::keyRepeatInterval)});
  for (auto m : {&S::value5, &S::value6, &S::value40, &S::value41}) p.push_back({P::Short, 0, At(m)});
  for (auto m : {&S::value9, &S::value11, &S::value10}) p.push_back({P::Int, 0, At(m)});
  p.push_back({P::Byte, 0, At(&S::value14)});
  // An integer that only versions up to 96 hold. It has no member, but a load of such a version
  // must still step over its four bytes or all later fields would be read from the wrong place.
  p.push_back({P::Skip, 0, nullptr, 96});
  p.push_back({P::Int, 0, At(&S::afterValue14, 0)});
  // The array came into the format in parts: element 0 is in every version, 1 and 2 from 98, and 3
  // from 100. A version 99 save therefore leaves element 3 at its default of -1.
  p.push_back({P::Int, 98, At(&S::afterValue14, 1)});
  p.push_back({P::Int, 98, At(&S::afterValue14, 2)});
  p.push_back({P::Int, 100, At(&S::afterValue14, 3)});
  p.push_back({P::Int, 100, At(&S::valueTwenty)});
  p.push_back({P::Byte, 100, At(&S::followersShown)});
  p.push_back({P::TextList, 100, At(&S::textList)});
  p.push_back({P::IntList, 100, At(&S::followerShadows)});
  for (auto m : {&S::systemGraphicIndex, &S::systemGraphicValue, &S::systemGraphicFlag}) p.push_back({P::Int, 100, At(m)});
  p.push_back({P::Int, 100, At(&S::value59)});
  p.push_back({P::Int, 100, At(&S::value60)});
  // Key and pad alternate here for each action. Grouping the keys before the pads would shift
  // values between members without changing the section's size.
  for (auto m : {&S::keyDecide, &S::padDecide, &S::keyCancel, &S::padCancel, &S::keySub, &S::padSub})
    p.push_back({P::Int, 101, At(m)});
  p.push_back({P::Short, 102, At(&S::value37)});
  p.push_back({P::Text16, 103, At(&S::textPair, 0)});
  p.push_back({P::Text16, 103, At(&S::textPair, 1)});
  p.push_back({P::Int, 104, At(&S::value28)});
  for (auto m : {&S::bgmMasterVolume, &S::bgsMasterVolume, &S::seMasterVolume}) p.push_back({P::Int, 106, At(m)});
  p.push_back({P::Text16, 108, At(&S::groupTexts, 0)});
  for (size_t i = 0; i < 3; ++i) p.push_back({P::Int, 108, At(&S::groupValues, i)});
  p.push_back({P::Text16, 108, At(&S::groupTexts, 1)});
  for (size_t i = 3; i < 6; ++i) p.push_back({P::Int, 108, At(&S::groupValues, i)});
  p.push_back({P::Text16, 109, At(&S::fiveTexts, 0)});
  p.push_back({P::Text16, 109, At(&S::fiveTexts, 1)});
  p.push_back({P::Byte, 109, At(&S::mouseCursorVisible)});
  p.push_back({P::Byte, 110, At(&S::liveMapShown)});
  // Element 4 is stored before element 3. The distinct texts of DistinctState make a load that
  // takes them in index order fail.
  for (size_t i : {2, 4, 3}) p.push_back({P::Text16, 119, At(&S::fiveTexts, i)});
  p.push_back({P::Int, 121, At(&S::value49)});
  p.push_back({P::Int, 122, At(&S::value42)});
  p.push_back({P::Int, 124, At(&S::value50)});
  p.push_back({P::Int, 126, At(&S::valueAfter50)});
  p.push_back({P::Int, 128, At(&S::tileImageMode)});
  p.push_back({P::Int, 129, At(&S::value123)});
  p.push_back({P::Int, 129, At(&S::value125)});
  p.push_back({P::Int, 130, At(&S::value122)});
  p.push_back({P::Int, 131, At(&S::value127)});
  for (auto m : {&S::value129, &S::value130, &S::viewOffsetX, &S::viewOffsetY}) p.push_back({P::Int, 132, At(m)});
  p.push_back({P::Byte, 134, At(&S::hatAsDirections)});
  p.push_back({P::Byte, 136, At(&S::stickAsDirections)});
  for (auto m : {&S::valueAfter135, &S::effectSwitch, &S::filter1Mode, &S::filter2Mode}) p.push_back({P::Int, 137, At(m)});
  // The filters are stored in two rounds: current values and remaining counts of filter1 then
  // filter2, and after both of them the old values and totals in the same order. Joining the loops
  // would change the layout.
  for (auto f : {&S::filter1, &S::filter2}) {
    for (size_t i = 0; i < 3; ++i) p.push_back({P::Int, 137, AtFilterValue(f, &ScreenFilter::values, i)});
    for (auto m : {&ScreenFilter::blurStrength, &ScreenFilter::remaining, &ScreenFilter::blurRemaining})
      p.push_back({P::Int, 137, AtFilter(f, m)});
  }
  for (auto f : {&S::filter1, &S::filter2}) {
    for (size_t i = 0; i < 3; ++i) p.push_back({P::Int, 137, AtFilterValue(f, &ScreenFilter::oldValues, i)});
    for (auto m : {&ScreenFilter::blurOldStrength, &ScreenFilter::total, &ScreenFilter::blurTotal})
      p.push_back({P::Int, 137, AtFilter(f, m)});
  }
  // The last fields to join the format came with 138, so versions 138 and 139 have the same layout
  // here.
  for (auto m : {&S::valueBefore26, &S::value26, &S::value27, &S::languageOverride}) p.push_back({P::Int, 138, At(m)});
  p.push_back({P::Text32, 138, At(&S::savedText)});
  p.push_back({P::TextList, 138, At(&S::savedTextList)});
  return p;
}

// A state whose every saved member differs from a new one's.
SystemState DistinctState(const std::vector<Piece>& layout) {
  SystemState s;
  // One counter runs through all pieces, so two fields of the same kind get different values and a
  // swap shows. The highest byte value is stickAsDirections with 100 + 108 = 208, which still fits
  // a byte.
  int next = 1;
  for (const Piece& piece : layout) {
    void* m = piece.member ? piece.member(s) : nullptr;
    switch (piece.kind) {
      case Piece::Int: *static_cast<int32_t*>(m) = 1000 + next++; break;
      // Negative values put something in both bytes and show whether the sign survives the 16-bit
      // form.
      case Piece::Short: *static_cast<int16_t*>(m) = static_cast<int16_t>(-500 - next++); break;
      case Piece::Byte: *static_cast<uint8_t*>(m) = static_cast<uint8_t>(100 + next++); break;
      case Piece::Text16:
      case Piece::Text32: *static_cast<std::string*>(m) = "text " + std::to_string(next++) + " ü"; break;
      // Seven entries, more than the five that savedTextList starts with, so the load has to grow
      // the list; the empty entry checks a text that is only its closing zero.
      case Piece::TextList: *static_cast<std::vector<std::string>*>(m) = {"a" + std::to_string(next++), "", "b", "c", "d", "e", "f"};
        break;
      case Piece::IntList: *static_cast<std::vector<int32_t>*>(m) = {next++, 2, 3, 4, 5, 6, 7}; break;
      default: break;
    }
  }
  s.currentBgm = -5;  // below the System DB's music count - 10, so saved as it is
  s.currentBgs = -20;  // the System DB has no background sounds here
  // A load with an override of 0 or more could switch the global interface language, which would
  // reach beyond the state under test.
  s.languageOverride = -1;
  return s;
}

// The section as a save of this format version holds it.
std::vector<uint8_t> SectionOfVersion(const std::vector<Piece>& layout, SystemState& s, int version) {
  fixture::Bytes b;
  // Low byte first: -500 is 0xFE0C in 16 bits and is written as 0C FE.
  auto shortBytes = [&b](int32_t v) { b.Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8)); };
  for (const Piece& piece : layout) {
    if (version < piece.since || version > piece.until) continue;
    void* m = piece.member ? piece.member(s) : nullptr;
    switch (piece.kind) {
      case Piece::Int: b.Int(*static_cast<int32_t*>(m)); break;
      case Piece::Short: shortBytes(*static_cast<int16_t*>(m)); break;
      case Piece::Byte: b.Byte(*static_cast<uint8_t*>(m)); break;
      // An arbitrary filler that must not turn up in any member after the load.
      case Piece::Skip: b.Int(-77); break;
      case Piece::Kept: b.Int(*static_cast<int32_t*>(m)); break;
      // The bits are copied rather than the value converted: 0.5 has to be written as 0x3F000000,
      // whereas a cast to an integer would write 0.
      case Piece::Float: {
        int32_t bits = 0;
        std::memcpy(&bits, m, 4);
        b.Int(bits);
        break;
      }
      case Piece::Text32: b.Text(*static_cast<std::string*>(m)); break;
      case Piece::Text16: {
        const std::string& text = *static_cast<std::string*>(m);
        // The stored length counts the closing zero. "text 73 ü" is 10 bytes in UTF-8, as ü takes
        // two, so the length written is 11.
        shortBytes(static_cast<int32_t>(text.size() + 1));
        b.out.insert(b.out.end(), text.begin(), text.end());
        b.Byte(0);
        break;
      }
      case Piece::TextList: {
        const auto& list = *static_cast<std::vector<std::string>*>(m);
        b.Int(static_cast<int32_t>(list.size()));
        for (const std::string& text : list) b.Text(text);
        break;
      }
      case Piece::IntList: {
        const auto& list = *static_cast<std::vector<int32_t>*>(m);
        b.Int(static_cast<int32_t>(list.size()));
        for (int32_t v : list) b.Int(v);
        break;
      }
    }
  }
  return b.out;
}

// A new state with the members a save of this version holds taken from s.
SystemState ExpectedAfterLoad(const std::vector<Piece>& layout, SystemState& s, int version) {
  SystemState e;
  for (const Piece& piece : layout) {
    // A field outside the version keeps the value of a new state, which is what a load must leave
    // there.
    if (version < piece.since || version > piece.until || !piece.member) continue;
    void* from = piece.member(s);
    void* to = piece.member(e);
    switch (piece.kind) {
      case Piece::Int: *static_cast<int32_t*>(to) = *static_cast<int32_t*>(from); break;
      case Piece::Short: *static_cast<int16_t*>(to) = *static_cast<int16_t*>(from); break;
      case Piece::Byte: *static_cast<uint8_t*>(to) = *static_cast<uint8_t*>(from); break;
      case Piece::Text16:
      case Piece::Text32: *static_cast<std::string*>(to) = *static_cast<std::string*>(from); break;
      case Piece::TextList: {
        auto& target = *static_cast<std::vector<std::string>*>(to);
        const auto& source = *static_cast<std::vector<std::string>*>(from);
        // The target grows but never shrinks: seven saved texts over five give seven, while three
        // over five would replace the first three and keep the other two.
        if (target.size() < source.size()) target.resize(source.size());
        std::copy(source.begin(), source.end(), target.begin());
        break;
      }
      case Piece::IntList: {
        auto& target = *static_cast<std::vector<int32_t>*>(to);
        const auto& source = *static_cast<std::vector<int32_t>*>(from);
        if (target.size() < source.size()) target.resize(source.size());
        std::copy(source.begin(), source.end(), target.begin());
        break;
      }
      // Float, Kept and Skip end here, so the expected state keeps its own speed and frame skip
      // level although the section holds both.
      default: break;
    }
  }
  return e;
}

TEST_F(SystemStateTest, TheNewestSectionRoundTrips) {
  const std::vector<Piece> layout = SectionLayout();
  SystemState s = DistinctState(layout);
  // DistinctState leaves these two untouched. They get values unlike the defaults so that the
  // bytes show they are written and the loaded state shows they are not taken.
  s.speedFactor = 0.5f;
  s.frameSkipLevel = 1;
  const std::vector<uint8_t> bytes = Saved(s);
  EXPECT_EQ(bytes, SectionOfVersion(layout, s, 139)) << FirstDifference(bytes, SectionOfVersion(layout, s, 139));

  DataReadBuffer buffer;
  buffer.Assign(bytes);
  buffer.SetUtf8(1);
  SystemState t;
  t.playTimeMilliseconds = 321;
  ASSERT_TRUE(t.Load(buffer, 139));
  // Ending exactly at the end proves that no field was read too short or left over.
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  EXPECT_EQ(t.speedFactor, 1.0f) << "the running game keeps its speed";
  EXPECT_EQ(t.frameSkipLevel, SystemState().frameSkipLevel);
  EXPECT_EQ(t.playTimeMilliseconds, 321) << "not saved";
  // Both fields are written but not read back, so they are copied over before the two sections can
  // be compared byte for byte.
  t.speedFactor = s.speedFactor;
  t.frameSkipLevel = s.frameSkipLevel;
  EXPECT_EQ(Saved(t), bytes) << FirstDifference(Saved(t), bytes);
  EXPECT_EQ(t.fiveTexts, s.fiveTexts);
  EXPECT_EQ(t.filter2.blurTotal, s.filter2.blurTotal);
}

TEST_F(SystemStateTest, OlderFormatsLeaveTheFieldsTheyLackAlone) {
  const std::vector<Piece> layout = SectionLayout();
  SystemState s = DistinctState(layout);
  // The range starts below the last version with the skipped integer (96) and goes one past the
  // last change (138), so each step of the layout is crossed.
  for (int version = 90; version <= 139; ++version) {
    SCOPED_TRACE(version);
    DataReadBuffer buffer;
    buffer.Assign(SectionOfVersion(layout, s, version));
    buffer.SetUtf8(1);
    SystemState t;
    ASSERT_TRUE(t.Load(buffer, version));
    EXPECT_EQ(buffer.Cursor(), buffer.Size());
    // Both states are compared in their saved form, which the round trip test checks against the
    // layout.
    const std::vector<uint8_t> expected = Saved(ExpectedAfterLoad(layout, s, version));
    EXPECT_EQ(Saved(t), expected) << FirstDifference(Saved(t), expected);
  }
}

TEST_F(SystemStateTest, ASectionThatEndsInsideAFieldFails) {
  const std::vector<Piece> layout = SectionLayout();
  SystemState s = DistinctState(layout);
  const std::vector<uint8_t> bytes = Saved(s);
  // Every cut short of the full length is tried, including 0, so each field is at some point the
  // one that ends early.
  for (size_t length = 0; length < bytes.size(); ++length) {
    DataReadBuffer buffer;
    buffer.Assign(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    buffer.SetUtf8(1);
    SystemState t;
    ASSERT_FALSE(t.Load(buffer, 139)) << length;
    EXPECT_TRUE(buffer.Overrun()) << length;
    // playTimeSeconds fills bytes 2 to 5 and valueAfterPlayTime bytes 6 to 9, so 9 bytes hold the
    // first whole and lack the last byte of the second.
    if (length == 9) {
      EXPECT_EQ(t.playTimeSeconds, s.playTimeSeconds) << "the fields read so far stay";
      EXPECT_EQ(t.valueAfterPlayTime, SystemState().valueAfterPlayTime);
    }
  }

  std::vector<uint8_t> huge = SectionOfVersion(layout, s, 100);
  // The sizes of the pieces before the text list in version 100, which no longer has the skipped
  // integer: 26 bytes up to the frame skip level, then nine integers, sixteen shorts, nine
  // integers and so on, 183 in all.
  const size_t countAt = 2 + 4 * 6 + 36 + 32 + 36 + 1 + 2 + 8 + 8 + 12 + 1 + 16 + 4 + 1;
  ASSERT_EQ(huge[countAt], 7) << "the text list's count";
  // Setting the high byte turns the count of 7 into 0x7F000007, over two billion yet still
  // positive, so a check for negative counts alone would let it through.
  huge[countAt + 3] = 0x7F;
  DataReadBuffer buffer;
  buffer.Assign(huge);
  SystemState t;
  EXPECT_FALSE(t.Load(buffer, 100)) << "a count the data cannot hold";
  EXPECT_TRUE(buffer.Overrun());
  EXPECT_TRUE(t.textList.empty());
}

TEST_F(SystemStateTest, SoundNumbersBeyondTheRegisteredOnesAreSavedAsUnknown) {
  // Type 1 of the System DB has 10 entries here, so only numbers below 0 are saved as they are.
  SystemState s;
  for (int32_t bgm : {-1, 0, 5, 100}) {
    s.currentBgm = bgm;
    const std::vector<uint8_t> bytes = Saved(s);
    int32_t written = 0;
    // Byte 10 follows two single bytes and two integers.
    std::memcpy(&written, bytes.data() + 10, 4);
    EXPECT_EQ(written, bgm < 0 ? bgm : -3) << bgm;
  }
  AddCellType(SystemDB, 2, 30);
  // 19 is the last number below 30 - 10, the highest that the bound used for the music would keep.
  s.currentBgs = 19;
  int32_t written = 0;
  const std::vector<uint8_t> bytes = Saved(s);
  std::memcpy(&written, bytes.data() + 14, 4);
  EXPECT_EQ(written, 19);
  // Only type 0 remains, so the lookup of the sound type must cope with an index past the end of
  // the types.
  SystemDB.types.resize(1);
  // The temporary section lives until the end of this statement, so its bytes are still valid
  // while they are copied.
  std::memcpy(&written, Saved(s).data() + 14, 4);
  EXPECT_EQ(written, -3) << "no sound type";
}

TEST_F(SystemStateTest, ALongShortTextIsCutWhereItsLengthStillFits) {
  SystemState s;
  s.textPair[0] = std::string(40000, 'a');
  // The single-byte start shifts the three-byte characters off multiples of three. The longest
  // text whose length plus closing zero fits a signed 16-bit number is 32766 bytes, which is 3 *
  // 10922, so kana alone would happen to end on a character boundary.
  std::string wide = "a";
  for (int i = 0; i < 11000; ++i) wide += "あ";
  s.textPair[1] = wide;
  DataReadBuffer buffer;
  buffer.Assign(Saved(s));
  buffer.SetUtf8(1);
  SystemState t;
  ASSERT_TRUE(t.Load(buffer, 139));
  EXPECT_EQ(t.textPair[0], std::string(MaxText16Bytes, 'a'));
  // 1 + 10921 * 3 = 32764. One more kana would make 32767 bytes and, with the closing zero, a
  // length of 32768, too large for the signed 16-bit field; cutting inside the kana would leave a
  // broken character.
  EXPECT_EQ(t.textPair[1].size(), 32764u);
  EXPECT_EQ(t.textPair[1], wide.substr(0, 32764));
}

TEST_F(SystemStateTest, SavedTextsAndTheLanguageOverride) {
  SystemState s;
  s.languageOverride = 5;
  s.textPair[0] = "\x82\xa0";  // a kana in the game's code page
  s.savedText = "\x82\xa2";
  DataReadBuffer buffer;
  buffer.Assign(Saved(s));
  buffer.SetUtf8(0);
  GameLanguageCode = 0;
  UseEnglishInterface = 0;
  InterfaceLanguage = 0;
  SystemState t;
  ASSERT_TRUE(t.Load(buffer, 139));
  EXPECT_EQ(t.textPair[0], "あ");
  EXPECT_EQ(t.savedText, "い");
  // Any override of this kind ends as 1 in both globals; the 5 itself is not copied into them.
  EXPECT_EQ(UseEnglishInterface, 1);
  EXPECT_EQ(InterfaceLanguage, 1);

  s.languageOverride = -1;
  buffer.Assign(Saved(s));
  // The load before set this to 1, so it is cleared to show that an override of -1 leaves it
  // alone.
  UseEnglishInterface = 0;
  ASSERT_TRUE(t.Load(buffer, 139));
  EXPECT_EQ(UseEnglishInterface, 0);
}

// A code-page save's texts of both length forms keep their control codes whole: a letter-adjust
// code of +20 carries the byte 0x8C, a lead byte of the code page, which converted with the text
// would swallow the character after it.
TEST_F(SystemStateTest, ControlCodesInACodePageSavesTextsStayWhole) {
  const std::string saved = "\x82\xa0\x01\x03\x07\x8c\x82\xa2";  // a kana, the code, a kana
  // Each two-byte kana becomes three bytes of UTF-8 while the four bytes of the code pass through
  // unchanged, so 8 bytes become 10.
  const std::string loaded = "\xe3\x81\x82\x01\x03\x07\x8c\xe3\x81\x84";
  struct Field {
    const char* name;
    std::string& (*of)(SystemState&);
  };
  const Field fields[] = {
      {"a text16 of the pair", [](SystemState& s) -> std::string& { return s.textPair[0]; }},
      {"a text16 of the five", [](SystemState& s) -> std::string& { return s.fiveTexts[4]; }},
      {"a text32 of the text list", [](SystemState& s) -> std::string& { return s.textList[1]; }},
      {"the saved text32", [](SystemState& s) -> std::string& { return s.savedText; }},
      {"a text32 of the saved list", [](SystemState& s) -> std::string& { return s.savedTextList[2]; }},
  };
  GameLanguageCode = 0;
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    SystemState s;
    // The list starts empty and one of the fields below refers to its entry 1, so it needs its
    // size before any field is written.
    s.textList.resize(3);
    field.of(s) = saved;
    DataReadBuffer buffer;
    buffer.Assign(Saved(s));
    buffer.SetUtf8(0);
    SystemState t;
    ASSERT_TRUE(t.Load(buffer, 139));
    EXPECT_EQ(field.of(t), loaded);
  }
}

TEST_F(SystemStateTest, ToneChangesRunFromTheOldToneToTheNew) {
  FrameDivisor = 1;
  SystemState s;
  s.toneNew = {-255, -255, -255};
  s.toneRemaining = s.toneTotal = 30;
  s.UpdateScreenEffects();
  // The tone is worked out before the count goes down, so the first update still shows the old
  // tone.
  EXPECT_EQ(s.toneCurrent, (std::array<int16_t, 3>{0, 0, 0})) << "it starts at the old tone";
  int frames = 1;
  while (s.toneRemaining > 0) {
    s.UpdateScreenEffects();
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  // The 30th update runs with one frame left, 29 of 30 parts of the way: 255 * 29 / 30 is 246.5,
  // which comes out as -247. The new tone itself is reached by the next update, which also ends
  // the change with -1.
  EXPECT_EQ(s.toneCurrent[0], -247);
  s.UpdateScreenEffects();
  EXPECT_EQ(s.toneCurrent, (std::array<int16_t, 3>{-255, -255, -255}));
  EXPECT_EQ(s.toneRemaining, -1);
  // A new target alone starts nothing; a change runs only once toneRemaining has been set to 0 or
  // more.
  s.toneNew = {0, 0, 0};
  s.UpdateScreenEffects();
  EXPECT_EQ(s.toneCurrent[2], -255) << "no change runs";

  // With a divisor of 2 each update takes two frames off the count, so 30 frames pass in 15
  // updates.
  FrameDivisor = 2;
  s.toneOld = {0, 0, 0};
  s.toneNew = {100, 50, -20};
  s.toneRemaining = s.toneTotal = 30;
  frames = 0;
  while (s.toneRemaining > 0) {
    s.UpdateScreenEffects();
    ++frames;
  }
  EXPECT_EQ(frames, 15);

  s.toneNew = {10, 20, 30};
  // With a total of 0 there is nothing to divide by, so the new tone must be taken at once.
  s.toneRemaining = 0;
  s.toneTotal = 0;
  s.UpdateScreenEffects();
  EXPECT_EQ(s.toneCurrent, (std::array<int16_t, 3>{10, 20, 30})) << "a change of no length";
}

TEST_F(SystemStateTest, FlashesAndFilterCountdowns) {
  FrameDivisor = 2;
  SystemState s;
  // Each update takes 2 off, so the count goes 5, 3, 1, -1 and then stays at -1. The alpha is the
  // share left of 255: 3 / 5 gives 153.
  s.flashRemaining = s.flashTotal = 5;
  EXPECT_EQ(s.FlashAlpha(), 255);
  s.UpdateScreenEffects();
  EXPECT_EQ(s.flashRemaining, 3);
  EXPECT_EQ(s.FlashAlpha(), 153);
  s.UpdateScreenEffects();
  s.UpdateScreenEffects();
  EXPECT_EQ(s.flashRemaining, -1);
  EXPECT_EQ(s.FlashAlpha(), 0);
  s.UpdateScreenEffects();
  EXPECT_EQ(s.flashRemaining, -1);

  s.filter1.remaining = 2;
  s.filter2.blurRemaining = 1;
  // The two capture marks are cleared by an update even while the effects are off, unlike the
  // filter counts, which then stand still.
  s.mapCaptureDone = s.fullCaptureDone = 1;
  s.UpdateScreenEffects();
  EXPECT_EQ(s.filter1.remaining, 2) << "the effects are off";
  EXPECT_EQ(s.mapCaptureDone + s.fullCaptureDone, 0);
  s.effectSwitch = 1;
  // The blur count of 1 is less than one step of 2, yet it must stop at 0; unlike the flash, a
  // filter count does not go on to -1.
  for (int i = 0; i < 3; ++i) s.UpdateScreenEffects();
  EXPECT_EQ(s.filter1.remaining, 0);
  EXPECT_EQ(s.filter2.blurRemaining, 0);
}

}  // namespace
