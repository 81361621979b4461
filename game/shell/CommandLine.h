// The words of the command line and the options the start-up takes from them.
#pragma once
#include <optional>
#include <string>
#include <vector>

constexpr size_t kMaxCommandLineWords = 50;
constexpr size_t kExaminedCommandLineWords = 40;
constexpr size_t kMaxCommandLineWordBytes = 255;

// Blank-separated words, no quoting, at most kMaxCommandLineWords; a longer word keeps its first
// kMaxCommandLineWordBytes bytes. A null or blank text gives no words.
std::vector<std::string> SplitCommandLine(const char* text);

struct CommandLineOptions {
  bool testPlay = false;                      // "Test_Of_Main" was given
  std::optional<std::string> dataFolderName;  // "-f" named a data folder; ends with "/"
};

// Looks at the first kExaminedCommandLineWords words, up to the first empty one.
CommandLineOptions ExamineCommandLine(const std::vector<std::string>& words);

// Sets TestPlayMode and DataFolderName from the options the words give; leaves both as they are
// where the words say nothing.
void ApplyCommandLine(const std::vector<std::string>& words);

// Whether "Use_Debug_Window" stands among the examined words.
bool WantsDebugWindow(const std::vector<std::string>& words);
