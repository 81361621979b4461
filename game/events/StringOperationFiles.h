// The file side of the string operation command: special values, file reads, text output, folder
// lists and Base64. Every name is tested against the game folder before anything is opened.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class EventInterpreter;

// What a special value that names nothing reads as.
inline constexpr const char* NotFoundText = "<<NotFound>>";

// Whether the string operation of a control word builds on the target's current text (append,
// text output, remove, replace, before and after).
bool StringOperationKeepsTarget(int32_t word);

// The byte length of the character at a position: one UTF-8 sequence or one control sequence.
size_t TextCharacterLength(std::string_view text, size_t at);

// A special value ("<<GET_...>>") or, for any other text, the file of that name read as text.
// None when the name was refused: the command then stores nothing.
std::optional<std::string> StringOperationSpecialOrFile(EventInterpreter& interpreter, const std::string& text,
                                                        int32_t encoding);
// Writes the text, control codes and all, to the file name in text mode; errors go to the error
// window.
void WriteStringOperationFile(const std::string& name, const std::string& text, bool byteOrderMark);
// The entries of a folder below the game folder, one per line; "<<ERROR>>" for a name that is
// not a folder; none after a refusal.
std::optional<std::string> ListEventFolder(const std::string& name);
// The file's bytes in Base64, "<NoFile>" when it cannot be read; none after a refusal.
std::optional<std::string> EventFileAsBase64(const std::string& name);
// The whole file through the library's file functions (packed archives first); none when it
// cannot be opened.
std::optional<std::string> ReadEventFile(const std::string& name);
