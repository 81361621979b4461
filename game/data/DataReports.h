// How the data loaders tell the player that something is wrong. The error window belongs to the
// game shell, which sits above the game data, so the shell hands it in at start; message boxes
// go to the system. Both can be replaced, which lets tests watch what a loader reports.
#pragma once
#include <cstdarg>
#include <functional>
#include <string>

using DataErrorWindowFunction =
    std::function<void(const std::string& line1, const std::string& line2, const std::string& line3)>;
using DataMessageBoxFunction =
    std::function<int(const std::wstring& text, const std::wstring& caption, unsigned type)>;

// Until one is set, error-window reports are dropped.
void SetDataErrorWindow(DataErrorWindowFunction function);
// An empty function restores the system message box without owner window.
void SetDataMessageBox(DataMessageBoxFunction function);

void ShowDataErrorWindow(const std::string& line1, const std::string& line2, const std::string& line3);
int ShowDataMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type);

// Whether the error window would show a report at this moment: it stays closed during start-up
// and the title reset. Until the shell hands in its answer, the window counts as closed.
void SetDataErrorWindowReady(std::function<bool()> function);
bool DataErrorWindowReady();

// The location text of the script whose command caused a report; empty until the interpreter
// hands in its function.
void SetDataErrorLocation(std::function<std::string()> function);
std::string DataErrorLocation();

// A report that comes right before the program ends (a damaged data file): the error window's
// first line, with its gate. While the window stays closed (start-up, a title reset, a reload
// waiting for its rebuild) the report is neither shown nor logged, and the program still ends.
void ShowDataFinalReport(const std::string& text);

// A message box with UTF-8 text and caption.
int ShowDataMessageBoxUtf8(const std::string& text, const std::string& caption, unsigned type);

// printf-style formatting of a catalogue text with its values.
std::string FormatDataMessage(const char* format, ...);
// The same with the arguments already gathered.
std::string FormatDataMessageV(const char* format, va_list args);
