/*
 * Carries out the commands that show pictures, for a range of picture numbers at once. The command
 * functions wrap one set-up call in a lambda and hand it to ShowRange, which finds or inserts a
 * picture per number in LivePictures, runs the set-up on it and stamps it with the map and event
 * position in force. The watch functions compose and write debug lines for watched numbers; the
 * two steps are apart, so a line can wait with a delayed command and be written when that runs.
 */
#include "Picture.h"
#include "PictureMath.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/events/DebugWatch.h"
#include "game/events/EventInterpreter.h"
#include "game/events/EventMapAccess.h"
#include "game/shell/ShellGlobals.h"
#include "PictureEnvironment.h"

namespace {

// Sets up every number of the range with one set-up, inserting the numbers that have no picture.
template <typename Setup>
void ShowRange(int32_t first, int32_t last, Setup setup) {
  // The span is taken in 64 bits, so that far-apart ends cannot overflow. The range 1 to 10000 has
  // a span of 9999 and passes without a report.
  if (int64_t{last} - first > 9999)
    ShowPictureError(MessageCatalog(L"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                     std::to_string(first) + " - " + std::to_string(last), FormatErrorLocation());
  PictureList& list = LivePictures;
  // One search serves the whole range: as missing numbers are inserted on the way, number first +
  // i ends up at position p + i. With 5 and 7 present and 5 at position 2, position 3 holds 7
  // instead of 6, so 6 goes in there and 7 is found at position 4.
  const int32_t p = PictureList_Find(first);
  for (int64_t i = 0; i <= int64_t{last} - first; ++i) {
    list.count = static_cast<int32_t>(list.pictures.size());
    const auto at = static_cast<int32_t>(p + i);
    const auto number = static_cast<int32_t>(first + i);
    // Fetched anew for each number, since an insertion can move the vector's storage.
    Picture* picture = nullptr;
    if (at >= list.count || list.pictures[static_cast<size_t>(at)].number != number)
      picture = &PictureList_InsertAt(list, at, number);
    else
      picture = &list.pictures[static_cast<size_t>(at)];
    setup(*picture);
    picture->shownMap = EventMap().CurrentMapId();
    picture->shownEvent = CurrentExecutionPosition.mapEventId;
    picture->shownCommon = CurrentExecutionPosition.commonEventId;
    picture->shownLine = CurrentExecutionPosition.line;
  }
  PictureList_Reindex(list);
}

}  // namespace

bool PictureWatchActive() { return TestPlayMode && DebugLogOpen(); }

void WritePictureWatchLine(const std::string& line) {
  if (!line.empty() && PictureWatchActive()) AppendDebugLogLine(line);
}

// Returns an empty string when the log is closed or the number is not watched;
// WritePictureWatchLine drops empty lines, so callers need no test of their own.
std::string LogPictureWatch(const Picture& picture, int kind) {
  if (!DebugLogOpen() || PictureWatchList.empty() || PictureWatchList.count(picture.number) == 0) return {};
  static const wchar_t* const Words[] = {L"New", L"Move", L"Delete"};
  std::string word = kind >= 0 && kind <= 2 ? MessageCatalog(Words[kind]) : "";
  word += "/" + std::string(MessageCatalog(L"D"));
  return FormatDataMessage(MessageCatalog(L"# PictureWatch=> %d <%s>"), picture.number, word.c_str()) + "\r\n    " +
         WatchLocationSuffix();
}

void ShowPictureCommand(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY, int32_t x,
                        int32_t y, int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                        int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay, int32_t relative,
                        int32_t shape) {
  ShowRange(first, last, [&](Picture& p) {
    // The shape becomes kind 0 or 4, the two codes that a replayed command also passes to
    // SetupPicture.
    SetupPicture(p, divX, divY, x, y, pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor, colour, delay,
                 relative, shape ? 4 : 0, name);
  });
}

void ShowPictureCommandExtended(int32_t first, int32_t last, const std::string& name, int32_t divX, int32_t divY,
                                int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                                int32_t y4, int32_t pattern, int32_t opacity, int32_t placement, int32_t frames,
                                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour,
                                int32_t delay, int32_t relative) {
  const std::array<int32_t, 8> corners{x1, y1, x2, y2, x3, y3, x4, y4};
  ShowRange(first, last, [&](Picture& p) {
    SetupPictureExtended(p, divX, divY, corners, pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor,
                         colour, delay, relative, name);
  });
}

void ShowStringPictureCommand(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y,
                              int32_t pattern, int32_t opacity, int32_t placement, int32_t frames, int32_t zoomX,
                              int32_t zoomY, int32_t angle, int32_t anchor, int32_t colour, int32_t delay,
                              int32_t relative) {
  ShowRange(first, last, [&](Picture& p) {
    SetupStringPicture(p, x, y, pattern, opacity, placement, frames, zoomX, zoomY, angle, anchor, colour, delay,
                       relative, text);
  });
}
