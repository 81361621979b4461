/*
 * Turns the escapes of a text either into inserted text, such as variable and database values, or
 * into control codes for the renderer. If the options ask for it, the text first loses its "@"
 * line and then gains a prefix and suffix. An Expander then replaces the escapes a scan reports,
 * from the last to the first. Text fetched from the database can bring escapes of its own, so
 * fetching it raises the pass limit, which the outer loop reads again after each pass.
 * ExpandSecondStageCodes stands apart: it converts only a few argument-free escapes and reads no
 * variables.
 */
#include <algorithm>
#include <string>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/VariableStore.h"
#include "game/display/TextEscape.h"
#include "game/display/TextEscapeForms.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// Holds an empty function until SetTextEscapePictureNames fills it, so a caller has to test it
// before calling.
std::function<std::string(int32_t)>& PictureNames() {
  static std::function<std::string(int32_t)> source;
  return source;
}

// The argument of an escape: a C decimal conversion of the bytes from p.
int32_t ReadNumberAt(const std::string& text, size_t p) {
  // An escape cut off right after its bracket has no bytes left to read and counts as 0.
  return p < text.size() ? LeadingNumber(std::string_view(text).substr(p)) : 0;
}

// Variable IDs are formed in 64 bits and cut to 32, as the store takes them; the store reports
// the IDs it does not know.
int32_t IdOf(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

void ReportEscapeError(const wchar_t* message, const std::string& detail, bool withLocation) {
  ShowDataErrorWindow(MessageCatalog(message), detail, withLocation ? FormatErrorLocation() : std::string());
}

// The length byte is 2 because it counts itself and the kind byte, but not the leading 01.
std::string Code(uint8_t kind) { return std::string{'\x01', '\x02', static_cast<char>(kind)}; }

// The length covers the length byte, the kind, two digits and the optional closing 01. Font size
// 24 becomes 01 05 03 0E 26 01, as 24 / 64 + 14 is 14 and 24 % 64 + 14 is 38. v must not be
// negative, or a digit could fall below 14 into the bytes kept out of arguments; callers clamp or
// shift it first.
std::string TwoDigitCode(uint8_t kind, int v, bool trailing) {
  std::string code{'\x01', static_cast<char>(trailing ? 5 : 4), static_cast<char>(kind)};
  AppendTwoDigits(code, v);
  if (trailing) code.push_back('\x01');
  return code;
}

// Same layout with three base-64 digits, for values too large for two. Colour 300 gives the digits
// 0, 4 and 44, written as 14, 18 and 58.
std::string ThreeDigitCode(uint8_t kind, int v, bool trailing) {
  std::string code{'\x01', static_cast<char>(trailing ? 6 : 5), static_cast<char>(kind)};
  AppendThreeDigits(code, v);
  if (trailing) code.push_back('\x01');
  return code;
}

// Replaces the escapes of one text on behalf of one map event, common event and map, whose numbers
// select the self variables. Use a new object for each text, since passLimit is raised during the
// work and not lowered again.
class Expander {
 public:
  Expander(int32_t mapEventId, int32_t commonEventId, int32_t mapId)
      : mapEventId_(mapEventId), commonEventId_(commonEventId), mapId_(mapId) {}

  // Database raises this to 2 and nothing goes higher, so escapes that first appear during the
  // second pass stay as they are.
  int passLimit = 1;

  void Pass(std::string& text, bool variablesOnly) {
    const EscapeList list = FindEscapePositions(text, variablesOnly);
    // Going backwards keeps the earlier positions valid, since a replacement changes the length of
    // the text behind them.
    for (size_t k = list.positions.size(); k-- > 0;) Apply(text, list.positions[k], list.kinds[k], list.digits[k]);
  }

 private:
  void Apply(std::string& text, size_t p, EscapeKind kind, uint8_t digit) {
    using K = EscapeKind;
    switch (kind) {
      case K::CarriageReturn: text.erase(p, 1); return;
      // The backslash becomes a code rather than a plain character, so a second pass cannot take
      // it for the start of an escape.
      case K::LiteralBackslash: text.replace(p, 2, Code(ControlKind::LiteralBackslash)); return;
      // Only the backslash is replaced here and what follows it stays: "\q" becomes the
      // literal-backslash code and then "q".
      case K::Unlisted: text.replace(p, 1, Code(ControlKind::LiteralBackslash)); return;
      case K::AlignLeft: text.replace(p, 3, Code(ControlKind::AlignLeft)); return;
      case K::AlignCentre: text.replace(p, 3, Code(ControlKind::AlignCentre)); return;
      case K::AlignRight: text.replace(p, 3, Code(ControlKind::AlignRight)); return;
      case K::UserDb: Database(text, p, UserDB, 1000); return;
      case K::VariantDb: Database(text, p, VariantDB, 1100); return;
      case K::SystemDb: Database(text, p, SystemDB, 1300); return;
      default: break;
    }
    const EscapeForm& form = EscapeFormOf(kind, digit);
    // A form without a missing-bracket message is one that needs no closing bracket.
    if (!form.missingBracket) {
      // Codes without argument; ruby and images keep their text and "]" for the renderer.
      text.replace(p, form.text.size(), Code(NoArgumentKind(kind)));
      return;
    }
    const int32_t n = ReadNumberAt(text, p + form.text.size());
    const size_t close = text.find(']', p);
    size_t end = close + 1;
    if (close == std::string::npos) {
      ReportEscapeError(form.missingBracket, std::string(), true);
      // Without a "]" the code is still written, but it replaces just two bytes: in "\c[5" the
      // "\c" becomes colour 5 and "[5" stays as text. This also overwrites the end computed from
      // npos.
      end = p + 2;
    }
    text.replace(p, end - p, ArgumentValue(kind, digit, n));
  }

  static uint8_t NoArgumentKind(EscapeKind kind) {
    using K = EscapeKind;
    switch (kind) {
      case K::Pause: return ControlKind::Pause;
      case K::TimedWait: return ControlKind::TimedWait;
      case K::InstantOff: return ControlKind::InstantOff;
      case K::InstantOn: return ControlKind::InstantOn;
      case K::AntialiasOn: return ControlKind::AntialiasOn;
      case K::AntialiasOff: return ControlKind::AntialiasOff;
      case K::EdgeOn: return ControlKind::EdgeOn;
      case K::EdgeOff: return ControlKind::EdgeOff;
      case K::CloseRequest: return ControlKind::CloseRequest;
      case K::ShadowOn: return ControlKind::ShadowOn;
      case K::ShadowOff: return ControlKind::ShadowOff;
      case K::Ruby: return ControlKind::Ruby;
      case K::Image: return ControlKind::Image;
      case K::SecondImage: return ControlKind::SecondImage;
      default: return ControlKind::LiteralBackslash;
    }
  }

  std::string ArgumentValue(EscapeKind kind, uint8_t digit, int32_t n) {
    using K = EscapeKind;
    VariableStore& store = LiveVariableStore();
    // The sums are made in 64 bits because n comes straight from the text and could overflow 32.
    auto number = [&store](int64_t id) { return std::to_string(store.ReadVariable(IdOf(id))); };
    // Shifts -5000 to 5000 onto 0 to 10000, so that the digits are never negative: -20 is stored
    // as 4980.
    auto moved = [](int32_t value) { return std::clamp<int64_t>(int64_t{value} + 5000, 0, 10000); };
    switch (kind) {
      case K::Number: return number(2000000 + int64_t{n});
      // "\v3[12]" reads variable 2300012.
      case K::NumberSet: return number(2000000 + int64_t{digit} * 100000 + n);
      case K::StringVariable: return store.ReadStringVariable(IdOf(3000000 + int64_t{n}));
      case K::MapSelf:
        // Has to be set before the read below. Event 4 with n = 2 then reads variable 1000042.
        store.VariableMapOverride = mapId_;
        return number(1000000 + int64_t{mapEventId_} * 10 + n);
      case K::CommonSelf: {
        const int32_t id = IdOf(15000000 + int64_t{commonEventId_} * 100 + n);
        // Self variables 5 to 9 of a common event hold strings and the others numbers: event 12
        // with n = 7 reads the string 15001207.
        return n >= 5 && n <= 9 ? store.ReadStringVariable(id) : std::to_string(store.ReadVariable(id));
      }
      case K::SystemNumber: return number(9000000 + int64_t{n});
      case K::SystemString: return store.ReadStringVariable(IdOf(9900000 + int64_t{n}));
      case K::Picture: return PictureNames() ? PictureNames()(n) : std::string("<<NotFound>>");
      case K::Colour:
        if (n > 9999) {
          ReportEscapeError(L"エラー：\\cの[]内は9999以下までしか受け付けません",
                 FormatDataMessage(MessageCatalog(L"指定色 > %d"), n), true);
        }
        return ThreeDigitCode(ControlKind::Colour, std::clamp(n, 0, 9999), true);
      case K::FontFace: {
        // A face outside 0-3 is reported and still written: the renderer clamps it. The two values
        // whose byte would be 0 or 1 would end the text or forge a code there; they are written as
        // face 0, which the renderer makes of them anyway.
        if (n < 0 || n > 3) ReportEscapeError(L"エラー：\\fontの[ ]内の値が0～3の範囲を超えています", std::string(), false);
        // The sum is cut to one byte, so 242 gives 0 and -13 gives 1, the two values replaced
        // below.
        const auto byte = static_cast<uint8_t>(static_cast<uint32_t>(n) + 14u);
        return std::string{'\x01', '\x04', static_cast<char>(ControlKind::FontFace),
                           static_cast<char>(byte <= 1 ? 14 : byte), '\x01'};
      }
      case K::FontSize: return TwoDigitCode(ControlKind::FontSize, std::clamp(n, 2, 999), true);
      // The inner max keeps the upper bound from falling below 1, since std::clamp is undefined
      // when its bounds are reversed.
      case K::LineHeight: return TwoDigitCode(ControlKind::LineHeight, std::clamp(n, 1, std::max(1, ScreenWidth)), true);
      case K::LetterAdjust:
        if ((n < -100 || n > 100) && TestPlayMode)
          ReportEscapeError(L"エラー：\\-の数値が-100～100の範囲を超えています", std::to_string(n), true);
        // Adding 120 puts the byte between 20 and 220, clear of 0, 1, 10 and 13.
        return std::string{'\x01', '\x03', static_cast<char>(ControlKind::LetterAdjust),
                           static_cast<char>(std::clamp(n, -100, 100) + 120)};
      case K::TypingSpeed:
        // Zero and below become 65535, which no positive speed can reach because those stop at
        // 60000.
        return ThreeDigitCode(ControlKind::TypingSpeed, n <= 0 ? 65535 : std::min(n, 60000), true);
      case K::LineSpacing: {
        std::string code{'\x01', '\x04', static_cast<char>(ControlKind::LineSpacing)};
        AppendTwoDigits(code, static_cast<int>(std::clamp<int64_t>(int64_t{n} + 1000, 0, 2000)));
        return code;
      }
      case K::Icon: return ThreeDigitCode(ControlKind::Icon, std::clamp(n, 0, 9999), false);
      case K::SecondIcon: return ThreeDigitCode(ControlKind::SecondIcon, std::clamp(n, 0, 9999), false);
      case K::IconSize: return ThreeDigitCode(ControlKind::IconSize, std::clamp(n, 0, 999), false);
      // Shifted by one so that -1 can be stored: it becomes 0, and colour 0 becomes 1.
      case K::EdgeColour: return ThreeDigitCode(ControlKind::EdgeColour, std::clamp(n, -1, 9999) + 1, false);
      case K::ShadowColour: return ThreeDigitCode(ControlKind::ShadowColour, std::clamp(n, -1, 9999) + 1, false);
      case K::EdgeWidth: return TwoDigitCode(ControlKind::EdgeWidth, std::clamp(n, 1, 5), true);
      case K::XMove: return TwoDigitCode(ControlKind::XMove, static_cast<int>(moved(n)), true);
      case K::YMove: return TwoDigitCode(ControlKind::YMove, static_cast<int>(moved(n)), true);
      case K::XPosition: return TwoDigitCode(ControlKind::XPosition, static_cast<int>(moved(n)), true);
      case K::YPosition: return TwoDigitCode(ControlKind::YPosition, static_cast<int>(moved(n)), true);
      case K::LineStart: return TwoDigitCode(ControlKind::LineStart, static_cast<int>(moved(n)), true);
      case K::SizeStep: return TwoDigitCode(ControlKind::SizeStep, static_cast<int>(moved(n)), true);
      default: return std::string();
    }
  }

  // "\udb[", "\cdb[", "\sdb[" with one, two or three numbers separated by colons.
  void Database(std::string& text, size_t p, const class Database& db, int64_t base) {
    const size_t open = p + 5;
    size_t lastField = open;
    int32_t numbers[3] = {0, 0, 0};
    int count = 1;
    const size_t c1 = text.find(':', p);
    if (c1 != std::string::npos) {
      numbers[0] = ReadNumberAt(text, open);
      const size_t c2 = text.find(':', c1 + 1);
      if (c2 == std::string::npos) {
        lastField = c1 + 1;
        count = 2;
      } else {
        numbers[1] = ReadNumberAt(text, c1 + 1);
        lastField = c2 + 1;
        count = 3;
      }
    }
    const size_t close = text.find(']', lastField);
    if (close == std::string::npos) {
      ReportEscapeError(L"エラー：\\?dbの「]」が見つかりません", std::string(), true);
      // The escape stays in the text unchanged.
      return;
    }
    numbers[count - 1] = ReadNumberAt(text, lastField);
    std::string value;
    if (count == 3) {
      const int32_t id = IdOf(((base + numbers[0]) * 10000 + numbers[1]) * 100 + numbers[2]);
      VariableStore& store = LiveVariableStore();
      value = store.ReadStringVariable(id);
      // The field is tried as a string first, and this answer sends it on to be read as a number.
      // A number holds no escapes, so it asks for no second pass.
      if (value == "<<ERROR>>") {
        value = std::to_string(store.ReadVariable(id));
      } else {
        passLimit = 2;
      }
    } else if (count == 2) {
      value = db.GetDataName(numbers[0], numbers[1]);
      passLimit = 2;
    } else {
      value = db.GetTypeName(numbers[0]);
    }
    text.replace(p, close + 1 - p, value);
  }

  int32_t mapEventId_, commonEventId_, mapId_;
};

}  // namespace

void SetTextEscapePictureNames(std::function<std::string(int32_t)> source) { PictureNames() = std::move(source); }

std::string ExpandTextEscapes(std::string text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                              const TextEscapeOptions& options) {
  // Only a text whose very first byte is "@" has such a line. "@3", a line feed and "Hello" stores
  // 3 in the system variable and leaves "Hello".
  if (options.atLine && !text.empty() && text[0] == '@') {
    const size_t feed = text.find('\n');
    if (feed == std::string::npos) {
      text.clear();
    } else {
      int32_t n = 0;
      // At most nine bytes may stand between "@" and the line feed, which keeps the number within
      // 32 bits; a longer line is reported and stores 0.
      if (feed - 1 <= 9) {
        n = ReadNumberAt(text.substr(1, feed - 1), 0);
      } else {
        ReportEscapeError(L"＠後に数字だけでなく、文字が入っている可能性があります", std::string(), false);
      }
      LiveVariableStore().WriteVariable(VariableId::System, n);
      text.erase(0, feed + 1);
    }
  }
  // Done after the "@" test, which a prefix would defeat, and before the passes, so that escapes
  // in prefix and suffix are expanded too.
  if (options.wrap) text = options.prefix.value_or(std::string()) + text + options.suffix.value_or(std::string());
  Expander expander(mapEventId, commonEventId, mapId);
  for (int passes = 0; passes < expander.passLimit; ++passes) expander.Pass(text, options.variablesOnly);
  return text;
}

std::string ExpandSecondStageCodes(std::string text) {
  const EscapeList list = FindEscapePositions(text, false);
  for (size_t k = list.positions.size(); k-- > 0;) {
    using K = EscapeKind;
    const EscapeKind kind = list.kinds[k];
    uint8_t code = 0;
    switch (kind) {
      case K::AlignLeft: code = ControlKind::AlignLeft; break;
      case K::AlignCentre: code = ControlKind::AlignCentre; break;
      case K::AlignRight: code = ControlKind::AlignRight; break;
      case K::Image: code = ControlKind::Image; break;
      case K::SecondImage: code = ControlKind::SecondImage; break;
      case K::ShadowOn: code = ControlKind::ShadowOn; break;
      case K::ShadowOff: code = ControlKind::ShadowOff; break;
      case K::Ruby: code = ControlKind::Ruby; break;
      // Other escapes are left for a different stage and keep their text.
      default: continue;
    }
    const bool tag = kind == K::AlignLeft || kind == K::AlignCentre || kind == K::AlignRight;
    // Ruby and images keep their text and "]" for the renderer.
    text.replace(list.positions[k], tag ? 3 : EscapeFormOf(kind).text.size(), Code(code));
  }
  return text;
}

std::string ExpandTextEscapes(const std::string& text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                              TextEscapeForm form) {
  TextEscapeOptions options;
  // File names get variable and database values but no display codes.
  if (form == TextEscapeForm::FileName) options.variablesOnly = true;
  if (form == TextEscapeForm::Message) {
    VariableStore& store = LiveVariableStore();
    options.wrap = options.atLine = true;
    options.prefix = store.ReadStringVariable(VariableId::SystemString + 26);
    options.suffix = store.ReadStringVariable(VariableId::SystemString + 27);
  }
  return ExpandTextEscapes(text, mapEventId, commonEventId, mapId, options);
}
