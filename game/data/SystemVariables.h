// System variables: the numbered values through which event commands read and change the
// player program itself. Number n is variable ID 9,000,000 + n, string n is 9,900,000 + n; most
// numbers are members of the system state of the store they are read through, so a save slot
// answers with its own, while others are read from the running program.
#pragma once
#include <cstdint>
#include <string>

class SystemState;

int32_t ReadSystemVariable(SystemState& state, int32_t number);
void WriteSystemVariable(SystemState& state, int32_t number, int32_t value);
std::string ReadSystemString(SystemState& state, int32_t number);
// Hands back an empty text.
std::string WriteSystemString(SystemState& state, int32_t number, const std::string& text);

// Why the game last went back to the title: 1 the title-reset key, 2 the interpreter's reset
// command (system variable 120). It outlives the reset it describes.
inline int32_t ResetCause = 0;

// A graphic file name as a script gives it: every internal slash code and every doubled slash
// becomes one "/".
std::string CleanGraphicFileName(std::string name);
