/*
 * Carries out the picture event command. The control word in argument 1 is split into operation,
 * kind, blend, base point and flags, which decide how the remaining arguments are read. Colour,
 * delay, zoom and the range of picture numbers are settled first, then a line goes to the watch
 * log, then the operation runs. A show hands the whole range to one call, while move, erase and
 * delay reset walk the existing entries of LivePictures one by one.
 */
#include <algorithm>

#include "DebugWatch.h"
#include "EventInterpreter.h"
#include "EventMapAccess.h"
#include "game/display/Picture.h"
#include "game/display/TextEscape.h"
#include "game/shell/ControlText.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"

namespace {

// The low four bits of the control word. The values also index the log words in PictureCommand, so
// both must keep the same order.
enum PictureOperation { Show = 0, Move = 1, Erase = 2, DelayReset = 3 };

// The value a picture keeps.
constexpr int32_t Keep = -1000000;
// 100 in each of the three colour bytes.
constexpr int32_t DefaultColour = 0x646464;
// Lies one bit above the three colour bytes, so no packed colour can equal it.
constexpr int32_t KeepColour = 0x1000000;
constexpr int32_t ColourFromArguments = 0x2000000;

// Applies f to every picture numbered lo to hi, in number order; a picture the operation removes
// does not upset the walk.
template <typename F>
void ForEachPicture(int32_t lo, int32_t hi, F f) {
  std::vector<Picture>& list = LivePictures.pictures;
  for (auto at = static_cast<size_t>(PictureList_Find(lo)); at < list.size() && list[at].number <= hi;) {
    // The number is copied first because f may remove the picture, after which the reference is no
    // longer valid.
    const int32_t number = list[at].number;
    f(list[at]);
    // Stops before number + 1 would overflow.
    if (number == INT32_MAX) break;
    // The position is looked up afresh by number, since an index kept across f would skip a
    // picture after a removal.
    at = static_cast<size_t>(PictureList_Find(number + 1));
  }
}

void StampMove(Picture& picture, int32_t mapNumber, const ExecutionPosition& origin) {
  picture.movedMap = mapNumber;
  picture.movedEvent = origin.mapEventId;
  picture.movedCommon = origin.commonEventId;
  picture.movedLine = origin.line;
}

}  // namespace

bool EventInterpreter::PictureCommand() {
  const EventCommand& c = *currentCommand;
  const size_t count = c.intArguments.size();
  // Arguments a command is too short to hold count as 0.
  auto raw = [&c, count](size_t k) { return k < count ? c.intArguments[k] : 0; };
  // Reads an argument through ResolveIntArgument, where raw gives the stored number unchanged.
  auto arg = [this, &raw](size_t k) { return ResolveIntArgument(raw(k)); };
  // For example 0x01300111 is operation 1 (Move), kind 1, blend 1, base point 0, not relative,
  // zoom form 3, with the range flag set.
  const auto control = static_cast<uint32_t>(raw(1));
  const int32_t operation = control & 0xF;
  const int32_t kind = (control >> 4) & 0xF;
  const int32_t blendIndex = (control >> 8) & 0xF;
  const int32_t basePoint = (control >> 12) & 0xF;
  const int32_t relative = ((control >> 16) & 0xF) == 1 ? 1 : 0;
  const int32_t zoomForm = (control >> 20) & 0xF;
  const bool range = (control & (1u << 24)) != 0;
  const bool scrolls = (control & (1u << 25)) != 0;
  const bool extended = (control & (1u << 26)) != 0;
  const bool edgeRepeat = (control & (1u << 27)) != 0;

  // These values stand when the command is too short or its zoom form names no argument for an
  // axis.
  int32_t colour = DefaultColour, delay = 0, zoomX = 100, zoomY = 100;
  if (operation == Show || operation == Move) {
    if (count >= 14) {
      // The colour word is read as it stands: its packed percentages and its flag lie above
      // 1,000,000, where a variable ID would begin.
      colour = raw(13);
      // Each part is held to 0 to 200 so that it fits its byte: 100, 50 and 200 give 0x6432C8. The
      // result replaces the flagged word, so the flag is not passed on.
      if ((colour & ColourFromArguments) != 0)
        colour = std::clamp(arg(16), 0, 200) * 65536 + std::clamp(arg(17), 0, 200) * 256 + std::clamp(arg(18), 0, 200);
    }
    if (count >= 15) delay = arg(14);
    switch (zoomForm) {
      case 0: zoomX = zoomY = arg(10); break;
      case 1: zoomY = arg(10); break;
      case 2: zoomX = arg(10); break;
      case 3:
        zoomX = arg(10);
        zoomY = arg(19);
        break;
      case 4: zoomX = zoomY = Keep; break;
      default: break;
    }
  } else if (operation == Erase) {
    if (count >= 5) delay = arg(4);
    colour = KeepColour;
  }

  int32_t lo = arg(2), hi = lo;
  // The index of the argument holding the range's other end; 0 means a single picture, also when
  // the flag is set but the command is too short.
  size_t rangeEnd = 0;
  if (range) {
    if ((operation == Show || operation == Move) && count >= 16) rangeEnd = 15;
    else if (operation == Erase && count > 6) rangeEnd = 6;
    else if (operation == DelayReset && count > 3) rangeEnd = 3;
  }
  if (rangeEnd != 0) {
    const int32_t end = arg(rangeEnd);
    // The ends may come in either order: 10 and 3 become 3 to 10, as the ascending walk needs.
    hi = std::max(lo, end);
    lo = std::min(lo, end);
  }

  if (DebugLogOpen() && !PictureWatchList.empty()) {
    // An operation the player does not know still leaves its line, with no kind word.
    static const wchar_t* const Words[] = {L"New", L"Move", L"Delete", L"Delay Reset"};
    std::string word = operation <= DelayReset ? MessageCatalog(Words[operation]) : std::string();
    if (operation < DelayReset && delay >= 1) word += "(" + std::string(MessageCatalog(L"D")) + std::to_string(delay) + ")";
    LogPictureWatch(lo, hi, word);
  }

  switch (operation) {
    case Show: {
      if (kind > 4) break;
      std::string name;
      const std::string firstText = c.textArguments.empty() ? std::string() : c.textArguments[0];
      if (kind == 0 || kind == 3) {
        name = firstText;
      } else if (kind == 1 || kind == 4) {
        // The string argument is passed raw, because ResolveStringArgument does its own lookup.
        name = ControlCodesToEscapes(ResolveStringArgument(raw(12)));
        if (kind == 1)
          for (size_t at; (at = name.find('\n')) != std::string::npos;) name.replace(at, 1, "\\n");
      } else {
        name = ExpandTextEscapes(firstText, eventId, commonEventId, mapId, TextEscapeForm::Plain);
      }
      // A tiled frame never follows the map.
      const int32_t blend = blendIndex + (edgeRepeat ? 0x200 : scrolls ? 0x100 : 0);
      // String pictures are tested first, so the extended flag has no effect on them. They take no
      // columns or rows.
      if (kind == 2) {
        ShowStringPictureCommand(lo, hi, name, arg(8), arg(9), arg(6), arg(7), blend, arg(3), zoomX, zoomY, arg(11),
                                 basePoint, colour, delay, relative);
      } else if (extended && kind <= 1) {
        // The shape comes from four corners, the first in arguments 8 and 9 and the others in 20
        // to 25, so both zooms and the angle are passed as Keep.
        ShowPictureCommandExtended(lo, hi, name, arg(4), arg(5), arg(8), arg(9), arg(20), arg(21), arg(22), arg(23),
                                   arg(24), arg(25), arg(6), arg(7), blend, arg(3), Keep, Keep, Keep, basePoint, colour,
                                   delay, relative);
      } else {
        ShowPictureCommand(lo, hi, name, arg(4), arg(5), arg(8), arg(9), arg(6), arg(7), blend, arg(3), zoomX, zoomY,
                           arg(11), basePoint, colour, delay, relative, kind >= 3 ? 1 : 0);
      }
      break;
    }
    case Move: {
      // The arguments are resolved once before the walk, so every picture of the range gets the
      // same values.
      const int32_t pattern = arg(6), opacity = arg(7), time = arg(3);
      const int32_t x = arg(8), y = arg(9);
      const int32_t mapNumber = EventMap().CurrentMapId();
      const ExecutionPosition origin = CurrentExecutionPosition;
      if (extended) {
        const int32_t x2 = arg(20), y2 = arg(21), x3 = arg(22), y3 = arg(23), x4 = arg(24), y4 = arg(25);
        ForEachPicture(lo, hi, [&](Picture& picture) {
          MovePictureExtended(picture, {x, y, x2, y2, x3, y3, x4, y4}, pattern, opacity, blendIndex, time, Keep, Keep,
                              Keep, colour, delay, relative);
          StampMove(picture, mapNumber, origin);
        });
      } else {
        const int32_t angle = arg(11);
        ForEachPicture(lo, hi, [&](Picture& picture) {
          // A move passes the bare blend index; the tiling and scrolling bits are added only for a
          // show.
          MovePicture(picture, x, y, pattern, opacity, blendIndex, time, zoomX, zoomY, angle, colour, delay, relative);
          StampMove(picture, mapNumber, origin);
        });
      }
      break;
    }
    case Erase: {
      const int32_t time = arg(3);
      ForEachPicture(lo, hi, [&](Picture& picture) { ErasePicture(picture, time, delay, colour); });
      break;
    }
    case DelayReset:
      // Both queues are emptied together, and nothing else in the picture is changed.
      ForEachPicture(lo, hi, [](Picture& picture) {
        picture.delayedCommands.clear();
        picture.delayedTexts.clear();
      });
      break;
  }
  return true;
}
