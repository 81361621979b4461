// The library log: "Log.txt" in the log folder, one stamped and indented line per call.
#pragma once

namespace VaDed {

int LogWriteLine(int errorCode, const wchar_t* text);
int LogAddLineChar(const char* text);
int LogAddLineCharFail(const char* text);
int LogAddLineSjis(const char* text);
int LogAddLineUtf16(const char16_t* text);
int LogAddLineWide(const wchar_t* text);
int LogAddLineUtf16WithError(int errorCode, const char16_t* text);
int LogFormatSjis(const char* format, ...);
int LogFormatUtf16(const char16_t* format, ...);
int LogFormatWide(const wchar_t* format, ...);
int LogFormatUtf16WithError(int errorCode, const char16_t* format, ...);
int LogIndentIn();
int LogIndentOut();
int SetLogEnable(int flag);
int OpenLogFile();
int CloseLogFile();
int GetLogFilePath(wchar_t* buffer, int sizeBytes);

// For tests only: closes the log and forgets the log folder, so that the next line re-creates the
// file in the current directory of that moment. The enable flag and the indent level are untouched
// (opening resets the indent anyway). Not for use by the library or the game.
int ResetLogForTesting();

// Windows layer.
int CreateLogFile(const wchar_t* path);
int AppendLogFileLine(const wchar_t* path, const wchar_t* line);

}  // namespace VaDed
