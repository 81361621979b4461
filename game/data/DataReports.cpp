/*
 * Holds four replaceable functions and passes a loader's reports through them: one shows the error
 * window, one answers whether that window is ready, one names the current script location and one
 * stands in for the system message box. An unset function has a fallback, so loaders may report
 * before anything has been installed. The formatting half builds message texts in a buffer that
 * grows until the result surely fits.
 */
#include "DataReports.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Source/Library/Main/VdChar.h"
#include "Source/Library/Main/VdFormat.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/shell/TextConvert.h"

namespace {

// Kept inside a function so that it is constructed on first use, whichever file's start-up code
// calls a setter first.
DataErrorWindowFunction& ErrorWindow() {
  static DataErrorWindowFunction function;
  return function;
}

DataMessageBoxFunction& MessageBoxHook() {
  static DataMessageBoxFunction function;
  return function;
}

std::function<bool()>& ErrorWindowReady() {
  static std::function<bool()> function;
  return function;
}

std::function<std::string()>& ErrorLocation() {
  static std::function<std::string()> function;
  return function;
}

}  // namespace

void SetDataErrorWindowReady(std::function<bool()> function) { ErrorWindowReady() = std::move(function); }

// Both functions are tested before the call because calling an empty std::function throws.
bool DataErrorWindowReady() { return ErrorWindow() && ErrorWindowReady() && ErrorWindowReady()(); }

void SetDataErrorLocation(std::function<std::string()> function) { ErrorLocation() = std::move(function); }

std::string DataErrorLocation() { return ErrorLocation() ? ErrorLocation()() : std::string(); }

void ShowDataFinalReport(const std::string& text) { ShowDataErrorWindow(text, "", ""); }

int ShowDataMessageBoxUtf8(const std::string& text, const std::string& caption, unsigned type) {
  const std::wstring wideText = Utf8ToWide(text.c_str());
  const std::wstring wideCaption = Utf8ToWide(caption.c_str());
  return ShowDataMessageBox(wideText, wideCaption, type);
}

void SetDataErrorWindow(DataErrorWindowFunction function) { ErrorWindow() = std::move(function); }

void SetDataMessageBox(DataMessageBoxFunction function) { MessageBoxHook() = std::move(function); }

void ShowDataErrorWindow(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (ErrorWindow()) ErrorWindow()(line1, line2, line3);
}

int ShowDataMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) {
  if (MessageBoxHook()) return MessageBoxHook()(text, caption, type);
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}

std::string FormatDataMessageV(const char* format, va_list args) {
  // The library's formatter writes at most the room it is given: a text that fills the room may
  // have been cut, so it is made again in more room.
  constexpr int LongestCharacter = 4;
  for (int room = 256; room <= (1 << 24); room *= 4) {
    std::vector<char> out(static_cast<size_t>(room));
    // Formatting uses up a va_list, so each round works on a copy and args stays good for the
    // next, larger one.
    va_list copy;
    va_copy(copy, args);
    const int written = VaDed::FormatTextCore(VaDed::kCodePageUtf8, 0, VaDed::kCodePageUtf8, VaDed::kCodePageUtf16Le,
                                              out.data(), room, format, copy);
    va_end(copy);
    if (written <= 0) return {};
    // Four spare bytes are demanded because a cut may fall before a whole UTF-8 character: with
    // room 256, up to 251 bytes are accepted, while 252 go round again with 1024.
    if (written + LongestCharacter < room) return std::string(out.data(), static_cast<size_t>(written));
  }
  return {};
}

std::string FormatDataMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatDataMessageV(format, args);
  va_end(args);
  return text;
}
