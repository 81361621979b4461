// The escape forms a scan recognises, in the order they are tried, and what each needs.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "game/display/TextEscape.h"

struct EscapeForm {
  std::string_view text;   // backslash to opening bracket or final sign
  EscapeKind kind;
  bool readsVariables;     // expanded also in the variables-only mode
  bool extraByte;          // needs one byte after the bracket to be recognised
  uint8_t digit;           // the number set of "\v1[" to "\v9["
  const wchar_t* missingBracket;  // the report when no "]" follows, or null for forms without argument
};

std::span<const EscapeForm> EscapeForms();
const EscapeForm& EscapeFormOf(EscapeKind kind, uint8_t digit = 0);
// The form that starts at p, or null; in the variables-only mode only the value forms count.
const EscapeForm* MatchEscapeForm(std::string_view text, size_t p, bool variablesOnly);
