// Appenders for the little-endian forms the data files and saves share: the writers of move
// routes and database values use them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void AppendDataByte(std::vector<uint8_t>& out, uint8_t value);
void AppendDataShort(std::vector<uint8_t>& out, int16_t value);
void AppendDataInt(std::vector<uint8_t>& out, int32_t value);
// The length counts the terminating zero, which is written too.
void AppendDataText(std::vector<uint8_t>& out, const std::string& text);
