// The message command's copy of each message to the clipboard, which the shell hands in (it
// knows the clipboard settings); nothing is copied until then.
#pragma once
#include <functional>
#include <string>

void SetMessageClipboardCopier(std::function<void(const std::string& text)> copier);
