#include "game/shell/CommandLine.h"

#include "game/shell/ShellGlobals.h"

namespace {

// The blank characters of the C locale; bytes of multi-byte characters are never among them.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The examined words: the first ones up to the limit, ending early at an empty word.
size_t ExaminedCount(const std::vector<std::string>& words) {
  size_t count = 0;
  while (count < words.size() && count < kExaminedCommandLineWords && !words[count].empty()) ++count;
  return count;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> words;
  if (!text) return words;
  const char* p = text;
  while (words.size() < kMaxCommandLineWords) {
    while (*p && IsBlank(*p)) ++p;
    if (!*p) break;
    const char* begin = p;
    while (*p && !IsBlank(*p)) ++p;
    // The rest of an over-long word is dropped with it rather than starting a word of its own.
    const size_t length = static_cast<size_t>(p - begin);
    words.emplace_back(begin, length < kMaxCommandLineWordBytes ? length : kMaxCommandLineWordBytes);
  }
  return words;
}

CommandLineOptions ExamineCommandLine(const std::vector<std::string>& words) {
  CommandLineOptions options;
  const size_t count = ExaminedCount(words);
  for (size_t i = 0; i < count; ++i) {
    if (words[i] == "Test_Of_Main") {
      options.testPlay = true;
    } else if (words[i] == "-f") {
      // The folder name may be any word of the line, even one past the examined ones.
      options.dataFolderName = (i + 1 < words.size() ? words[i + 1] : std::string()) + "/";
      ++i;
    }
  }
  return options;
}

void ApplyCommandLine(const std::vector<std::string>& words) {
  const CommandLineOptions options = ExamineCommandLine(words);
  if (options.testPlay) TestPlayMode = 1;
  if (options.dataFolderName) DataFolderName = *options.dataFolderName;
}

bool WantsDebugWindow(const std::vector<std::string>& words) {
  const size_t count = ExaminedCount(words);
  for (size_t i = 0; i < count; ++i) {
    if (words[i] == "Use_Debug_Window") return true;
  }
  return false;
}
