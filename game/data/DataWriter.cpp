/*
 * Appends numbers and texts to a byte vector, low byte first, in the form DataReadBuffer's reads
 * take apart.
 */
#include "DataWriter.h"

void AppendDataByte(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

void AppendDataShort(std::vector<uint8_t>& out, int16_t value) {
  // Shifting the unsigned copy keeps the bits as they stand: -2 becomes FE FF.
  const auto v = static_cast<uint16_t>(value);
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendDataInt(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

void AppendDataText(std::vector<uint8_t>& out, const std::string& text) {
  // The text "ab" becomes 03 00 00 00 61 62 00.
  AppendDataInt(out, static_cast<int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}
