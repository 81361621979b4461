// The download command (code 260): the request is put together from the command's texts and
// options, and the transfer starts on the download worker.
#include <string>

#include "EventFilePaths.h"
#include "EventInterpreter.h"
#include "NetDownload.h"
#include "game/display/TextEscape.h"
#include "SelfVariableIds.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/BasicGameData.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/ShellUtil.h"
#include "game/shell/TextConvert.h"
#include "game/events/CommandArgument.h"

namespace {

namespace OptionA {
constexpr int32_t TextOnly = 0x1, Wait = 0x2;
}
namespace OptionB {
constexpr int32_t UrlUtf8 = 0x2, EncodeQuery = 0x4, Post = 0x10, PostUtf8 = 0x20, EncodePost = 0x40, ReceivedUtf8 = 0x100;
}

std::string ToCodePage(const std::string& text) { return Utf8ToCodePageText(text.c_str(), CurrentLocaleName()); }

}  // namespace

void EventInterpreter::DownloadCommand() {
  const EventCommand& c = *currentCommand;
  const auto text = [&](size_t k) { return k < c.textArguments.size() ? c.textArguments[k] : std::string(); };
  const auto expand = [&](const std::string& t) {
    return ExpandTextEscapes(t, eventId, commonEventId, mapId, TextEscapeForm::Plain);
  };
  const int32_t a = Argument(c, 1), b = c.intArguments.size() >= 4 ? Argument(c, 3) : 0;
  const bool utf8Data = GameBasicData.textsAreUtf8 != 0;
  NetDownloadRequest request;
  request.url = expand(text(0));
  request.folder = ControlCodesToEscapes(expand(text(1)));
  if (!((b & OptionB::UrlUtf8) && utf8Data)) request.url = ToCodePage(request.url);
  if (b & OptionB::EncodeQuery) {
    const size_t query = request.url.find('?');
    if (query != std::string::npos) request.url = request.url.substr(0, query + 1) + UrlEncode(request.url.substr(query + 1));
  }
  if ((b & OptionB::Post) && c.textArguments.size() >= 3) {
    request.post = true;
    // The body is text, not a file name: its second-stage codes are made as for any text the game
    // writes, and a literal backslash goes as the backslash it stands for, not as its inner bytes.
    request.postText = RestoreLiteralBackslashes(ExpandSecondStageCodes(expand(text(2))));
    if (!((b & OptionB::PostUtf8) && utf8Data)) request.postText = ToCodePage(request.postText);
    if (b & OptionB::EncodePost) request.postText = UrlEncode(request.postText);
  }
  request.convertReceived = !((b & OptionB::ReceivedUtf8) && utf8Data);
  int32_t receiving = Argument(c, 2);
  if (receiving == -4) return;
  if (receiving >= 1600000 && receiving <= 1699999) receiving = CommonSelfId(receiving, commonEventId);
  request.receivingVariable = receiving;
  request.textOnly = (a & OptionA::TextOnly) != 0;
  if (!IsEventPathSafe(request.folder)) {
    ShowDataErrorWindow(MessageCatalog(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), request.folder,
                        FormatErrorLocation());
    return;
  }
  const bool wait = (a & OptionA::Wait) != 0;
  if (wait) request.waitSerial = NextDownloadSerial();
  if (!StartNetDownload(request)) {
    ShowDataErrorWindow(MessageCatalog(L"前のインターネット接続が未終了です、以下のURLに接続できませんでした"), text(0), "");
    return;
  }
  if (wait && NetDownloadHolds(request.waitSerial)) downloadWait = request.waitSerial;
}
