/*
 * Carries out the call command for common events and for pages of map events. The called number
 * decides which: from 500000 up it is a common event, below that a map event. Either way the
 * callee becomes a new child interpreter of this one, and nothing of it runs here; the caller's
 * Run steps its first child until that child has no list. A common event gets its arguments
 * through its own self variables, and the place for its return value is worked out at call time
 * into returnTarget and returnSource, which EndFirstChild reads.
 */
#include <algorithm>

#include "EventInterpreter.h"
#include "EventMapAccess.h"
#include "game/display/TextEscape.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ShellGlobals.h"
#include "game/events/CommandArgument.h"

namespace {

// The self variable of a common event that holds its return value; -1 when it returns nothing.
int32_t ReturnField(const CommonEvent& event) { return event.extraNumber1; }

// Stands in for an empty page, so the child has a command at index 0, where Start puts the program
// counter. The list is built once and shared.
const std::vector<EventCommand>& SingleEndCommand() {
  static const std::vector<EventCommand> list = [] {
    std::vector<EventCommand> commands(1);
    commands[0].SetCode(EventCommand::EndCode);
    return commands;
  }();
  return list;
}

void ReportCallTooDeep(const std::string& detail) {
  ShowDataErrorWindow(
      MessageCatalog(L"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"), detail, "");
}

}  // namespace

bool EventInterpreter::CommonEventCallCommand() {
  const EventCommand& c = *currentCommand;
  const int32_t called = ResolveIntArgument(Argument(c, 1));
  if (called < 500000) {
    StartMapEventCall(called, Argument(c, 2));
    return true;
  }
  const auto count = static_cast<int64_t>(CommonEventList.size());
  int64_t number = called - 500000;
  // From 600000 up the number counts from the running common event and is clamped to the list: in
  // common event 12, 600003 calls 15. The sum is made in 64 bits so a huge number cannot wrap.
  // With an empty list the result is 0, which the next test refuses.
  if (called >= 600000) number = std::max<int64_t>(0, std::min(int64_t{commonEventId} + called - 600000, count - 1));
  if (number >= count) {
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"【テストプレイ専用エラー】"),
                          FormatDataMessage(MessageCatalog(L"存在しないコモンEv%dを呼び出そうとしました"), called % 500000), "");
    return true;
  }
  if (callDepth > MaxCallDepth) {
    const CommonEvent& event = CommonEventList[static_cast<size_t>(number)];
    ReportCallTooDeep(FormatDataMessage(MessageCatalog(L"コモンイベント %d [%s]"), static_cast<int>(number), event.name.c_str()));
    return true;
  }
  StartCommonEventCall(static_cast<int32_t>(number), Argument(c, 2));
  return true;
}

// The word packs the call's layout: bits 0-3 count the numbers, bits 4-7 the texts, bit 12 + i
// marks text i as literal, and bit 24 asks for the return value. With 0x1001021 there is one
// number in argument 3, two texts in 4 and 5, and the destination in 6. A literal text still takes
// up its argument slot.
void EventInterpreter::StartCommonEventCall(int32_t number, int32_t word) {
  const EventCommand& c = *currentCommand;
  VariableStore& store = LiveVariableStore();
  const int32_t numbers = word & 0xF, texts = (word >> 4) & 0xF;
  const int64_t self = VariableId::CommonSelf + int64_t{number} * 100;
  for (int32_t i = 0; i < numbers; ++i)
    store.WriteVariable(static_cast<int32_t>(self + i), ResolveIntArgument(Argument(c, static_cast<size_t>(3 + i))));
  for (int32_t i = 0; i < texts; ++i) {
    std::string text;
    if (((word >> (12 + i)) & 1) != 0)
      text = ExpandTextEscapes(static_cast<size_t>(i) < c.textArguments.size() ? c.textArguments[static_cast<size_t>(i)] : std::string(),
                               eventId, commonEventId, mapId, TextEscapeForm::Plain);
    else
      text = ResolveStringArgument(Argument(c, static_cast<size_t>(3 + numbers + i)));
    store.WriteStringVariable(static_cast<int32_t>(self + 5 + i), nullptr, text);
  }

  calledCommonEventId = number;
  const int32_t callerEvent = eventId;
  const std::vector<EventCommand>* list = &CommonEventList[static_cast<size_t>(number)].commands;
  EventInterpreter& child = children.emplace_back();
  // The list passed is the common event's own, not a copy, so Start records its index and
  // FollowCommonList can find it again.
  child.Start(list, EventMap().CurrentMapId(), callerEvent, number);
  child.parent = this;
  child.isParallel = isParallel;
  child.callDepth = callDepth + 1;
  // A child of the main interpreter is main too, but its callDepth above 0 keeps it from picking
  // new events in Run.
  child.isMain = isMain;

  returnTarget = 0;
  const int32_t field = ReturnField(CommonEventList[static_cast<size_t>(number)]);
  if ((word & (1 << 24)) == 0 || field == -1) return;
  int32_t destination = Argument(c, static_cast<size_t>(3 + numbers + texts));
  if (InClosedRange(destination, VariableId::RunningCommonSelf, 1699999)) {
    destination = static_cast<int32_t>(VariableId::CommonSelf + int64_t{commonEventId} * 100 + destination % 100);
  } else if (InClosedRange(destination, 1100000, 1199999)) {
    // The child is already queued, so the called event still runs; returnTarget stays 0 and its
    // value is dropped.
    if (eventId == -1) {
      ShowDataErrorWindow(
          FormatDataMessage(MessageCatalog(L"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                            destination),
          FormatErrorLocation(), "");
      return;
    }
    destination = static_cast<int32_t>(VariableId::MapSelf + int64_t{eventId} * 10 + destination % 10);
  } else if (InClosedRange(destination, VariableId::RunningEventAttribute, 9199999)) {
    destination = static_cast<int32_t>(VariableId::MapEventAttribute + int64_t{eventId} * 10 + destination % 10);
  }
  returnTarget = destination;
  returnSource = static_cast<int32_t>(self + field);
}

void EventInterpreter::StartMapEventCall(int32_t eventArgument, int32_t pageArgument) {
  EventMapAccess& map = EventMap();
  const int32_t id = eventArgument == -1 ? eventId : eventArgument;
  const int32_t page = ResolveIntArgument(pageArgument);
  const int index = map.FindEvent(id);
  if (index < 0 || page >= map.PageCount(index)) {
    if (TestPlayMode)
      ShowDataErrorWindow(MessageCatalog(L"【テストプレイ専用エラー】"),
                          FormatDataMessage(MessageCatalog(L"存在しないマップEv%d,ページ%dを呼び出そうとしました"), eventArgument,
                                            page + 1),
                          "");
    return;
  }
  // Page calls count toward the call limit too, so a page that calls itself ends at the limit.
  if (callDepth > MaxCallDepth) {
    // The catalogue has no row for this detail, which only the limit on page calls needs.
    ReportCallTooDeep(FormatDataMessage("マップイベント %d ページ %d", id, page + 1));
    return;
  }
  const std::vector<EventCommand>& commands = page < 0 ? map.Commands(index) : map.PageCommands(index, page);
  EventInterpreter& child = children.emplace_back();
  // The copy must be in place before Start, which keeps a pointer to it. Clear, called by Start,
  // leaves ownCommands alone.
  child.ownCommands = commands.empty() ? SingleEndCommand() : commands;
  child.Start(&child.ownCommands, map.CurrentMapId(), id, -1);
  child.parent = this;
  child.isParallel = isParallel;
  child.callDepth = callDepth + 1;
}
