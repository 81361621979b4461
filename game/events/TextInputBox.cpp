// The text the player types for an event: the box is opened by the string operation command, held
// by the interpreter that waits, drawn each frame with the System DB's colours, and its text is
// written to the target variable when the player confirms or cancels.
#include <algorithm>

#include "EventInterpreter.h"
#include "StringOperationFiles.h"
#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdInputString.h"
#include "game/data/BasicGameData.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/display/MessageFont.h"
#include "game/map/MapObject.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

// The system variable that holds the thickness of the message font.
constexpr int MessageFontThicknessVariable = 125;

// The internal literal backslash (1, 2, 1) and a plain backslash, turned one into the other.
const std::string kLiteralBackslash("\x01\x02\x01", 3);

std::string ReplaceAllOf(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What the box writes: the typed text without byte 1, with its backslashes in the internal form.
std::string StoredForm(std::string typed) {
  typed.erase(std::remove(typed.begin(), typed.end(), '\x01'), typed.end());
  return ReplaceAllOf(typed, "\\", kLiteralBackslash);
}

std::string TypedText(int handle) {
  const int bytes = VaDed::KeyInput_GetString(nullptr, 0, handle);
  if (bytes <= 0) return {};
  std::string text(static_cast<size_t>(bytes), '\0');
  if (VaDed::KeyInput_GetString(text.data(), bytes, handle) != 0) return {};
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

// A component of a System DB text colour. The first draw of a box reads it as every database read
// is, an entry the type lacks giving the field's default and being reported; later draws of the
// same box read it alike without the report, since a report every frame would keep its error
// windows in front of the box and the player could never type into it.
int32_t TextColourComponent(int32_t data, int32_t field, bool report) {
  constexpr int32_t TextColourType = 12;
  if (report) return SystemDB.ReadInt(TextColourType, data, field);
  if (data >= 0 && data < SystemDB.GetDataCount(TextColourType)) {
    const int32_t* slot = SystemDB.NumberSlot(TextColourType, data, field);
    return slot ? *slot : 0;
  }
  return SystemDB.FieldDefault(TextColourType, field);
}

}  // namespace

bool EventInterpreter::OpenTextInput(int32_t target, int32_t control, int32_t maxLengthArgument) {
  if (TextInputOpen) return false;
  TextInputOpen = 1;
  LiveSystemState().textInputResult = 1;
  // The box is drawn with the message font: its face, size, thickness and smoothing.
  const std::string& face = GameBasicData.Text(TextFirstFontFace);
  if (!face.empty()) VaDed::Font_SetDefaultFace(face.c_str(), VaDed::FontDefaults.charSet);
  VaDed::Font_SetDefaultSize(std::max(1, ScreenScale) * LiveSystemState().defaultFontSize);
  VaDed::Font_SetDefaultThickness(LiveSystemVariable(MessageFontThicknessVariable));
  VaDed::Font_SetDefaultType(MessageFontTable.plainType);
  VaDed::KeyInput_SetImeEnable(1);

  int64_t maxLength = ResolveIntArgument(maxLengthArgument);
  if (GameBasicData.basicDataVersion() < 230 || GameBasicData.textsAreUtf8 == 0) maxLength = maxLength * 3 / 2;
  maxLength = std::clamp<int64_t>(maxLength, 4, 5000);
  const bool cancelAllowed = (control & 0x1000) != 0;
  const int handle = VaDed::KeyInput_Make(static_cast<int>(maxLength), cancelAllowed ? 1 : 0, 0, 0, 0, 0);
  VaDed::KeyInput_SetActive(handle);
  const std::string current = ResolveStringArgument(target);
  textInputBox = handle;
  textColoursReported = false;
  textInputOption = cancelAllowed ? 0 : 1;
  textInputTarget = target;
  textInputPrefix = StringOperationKeepsTarget(control) ? current : std::string();
  if (control & 0x2000) VaDed::KeyInput_SetString(ReplaceAllOf(current, kLiteralBackslash, "\\").c_str(), handle);
  return true;
}

bool EventInterpreter::StringOperationTextInput() {
  const EventCommand& c = *currentCommand;
  const int32_t control = Argument(c, 2);
  const int32_t target = (control & 0x10) ? ResolveIntArgument(Argument(c, 1)) : Argument(c, 1);
  if (!OpenTextInput(target, control, Argument(c, 3))) return false;
  // The operation runs on an empty text: the box writes the typed text when the player finishes.
  RunStringOperation(target, std::string(), std::string());
  return true;
}

bool EventInterpreter::HoldByTextInput() {
  if (textInputBox == 0) return false;
  const int state = VaDed::KeyInput_GetState(textInputBox);
  if (state == 0) return true;
  TextInputOpen = 0;
  if (state == 2) {
    VaDed::KeyInput_Delete(textInputBox);
    LiveSystemState().textInputResult = -1;
    WriteStringVariableWatched(textInputTarget, textInputPrefix);
    textInputBox = 0;
    textInputOption = 0;
    return false;
  }
  LiveSystemState().textInputResult = 0;
  const std::string typed = TypedText(textInputBox);
  VaDed::KeyInput_Delete(textInputBox);
  textInputPrefix += StoredForm(typed);
  WriteStringVariableWatched(textInputTarget, textInputPrefix);
  textInputBox = 0;
  return false;
}

void EventInterpreter::CloseTextInput() {
  if (textInputBox == 0) return;
  const int handle = textInputBox;
  textInputBox = 0;
  textInputOption = 0;
  TextInputOpen = 0;
  VaDed::KeyInput_Delete(handle);
  LiveSystemState().textInputResult = -1;
  WriteStringVariableWatched(textInputTarget, textInputPrefix);
}

void EventInterpreter::Destroy() noexcept {
  CloseTextInput();
  DetachWindowHandOver(*this);
}

void EventInterpreter::DrawTextInputBox() {
  EventInterpreter* waiting = this;
  while (!waiting->children.empty()) waiting = &waiting->children.front();
  if (waiting->textInputBox == 0) return;

  const bool report = !waiting->textColoursReported;
  waiting->textColoursReported = true;
  auto colour = [report](int32_t data) {
    int32_t rgb[3];
    for (int32_t field = 0; field < 3; ++field) rgb[field] = std::max(0, TextColourComponent(data, field, report));
    return static_cast<int32_t>(VaDed::MakeColorCode(rgb[0], rgb[1], rgb[2]));
  };
  const int32_t a = colour(10), b = colour(11), c = colour(12);
  int32_t pairs[17][2];
  const int32_t given[10] = {a, a, b, a, c, a, c, 0, 0, 0};
  for (int i = 0; i < 17; ++i) {
    pairs[i][0] = i < 10 ? given[i] : -1;
    pairs[i][1] = i < 10 ? 0 : -1;
  }
  VaDed::KeyInput_SetColors(pairs);
  static constexpr int kFontTypes[4] = {0, 34, 1, 35};
  const int32_t style = LiveSystemState().value42;
  if (style >= 0 && style <= 3) VaDed::Font_SetDefaultType(kFontTypes[style]);
  const int scale = std::max(1, ScreenScale);
  const SystemState& state = LiveSystemState();
  VaDed::KeyInput_Draw(state.value40 * scale, state.value41 * scale, waiting->textInputBox, 1);
}

void DrawTextInputBoxes(std::vector<CommonEventRunner>& runners) {
  LiveSystemState().mainInterpreter.DrawTextInputBox();
  for (Game_Event& event : TheMapObject.events)
    for (EventInterpreter& interpreter : event.parallel) interpreter.DrawTextInputBox();
  for (CommonEventRunner& runner : runners)
    for (EventInterpreter& interpreter : runner.interpreters) interpreter.DrawTextInputBox();
}
