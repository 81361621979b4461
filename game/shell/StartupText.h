// Small text helpers of the start-up: showing catalogue messages.
#pragma once
#include <initializer_list>
#include <string>

#include "ShellUtil.h"

// A message box without owner, text and caption looked up in the catalogue.
void ShowCatalogMessage(const wchar_t* textKey, const wchar_t* captionKey);
// A start-up failure: the wide catalogue text with each "%s" filled in turn, caption "Error!".
void ShowStartupError(const wchar_t* textKey, std::initializer_list<std::string> values);
// Fills each "%s" of a wide format with the next value, in order.
std::wstring FillStringFields(const std::wstring& format, std::initializer_list<std::wstring> values);
