#include "game/shell/ControlText.h"

#include <windows.h>

#include "game/shell/TextConvert.h"

namespace {

constexpr char kControlMark = '\x01';
constexpr unsigned char kLiteralBackslash = 1;
constexpr unsigned char kRubyStart = 9;
constexpr unsigned char kImageStart = 23;
constexpr unsigned char kSmallImageStart = 34;

// The bytes the control sequence at p takes: its length byte plus one. The length byte is signed;
// a negative one would leave the walk where it is or send it back, so such a sequence counts as
// the mark alone. A mark at the very end is one byte.
size_t SequenceSize(std::string_view text, size_t p) {
  if (p + 1 >= text.size()) return text.size() - p;
  const int length = static_cast<signed char>(text[p + 1]);
  return length >= 0 ? static_cast<size_t>(length) + 1 : 1;
}

// Position behind the next "]" at or after p, or the end of the text.
size_t BehindClosingBracket(std::string_view text, size_t p) {
  const size_t close = text.find(']', p);
  return close == std::string_view::npos ? text.size() : close + 1;
}

std::wstring FullPathOf(const std::wstring& path) {
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return path;
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
  if (written == 0 || written >= units) return path;
  full.resize(written);
  return full;
}

}  // namespace

int FindInControlText(std::string_view text, std::string_view needle, int start) {
  if (needle.empty() || start < 0) return -1;
  const size_t from = static_cast<size_t>(start);
  if (needle.size() >= 4) {
    const size_t at = text.find(needle, from);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }
  const size_t n = needle.size();
  const bool findsSequences = needle[0] == kControlMark;
  for (size_t p = from; p + (n - 1) < text.size();) {
    if (text[p] == kControlMark && !findsSequences) {
      p += SequenceSize(text, p);
      continue;
    }
    if (text.compare(p, n, needle) == 0) return static_cast<int>(p);
    ++p;
  }
  return -1;
}

std::string StripControlCodes(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] != kControlMark) {
      plain.push_back(text[p++]);
      continue;
    }
    const unsigned char code = p + 2 < text.size() ? static_cast<unsigned char>(text[p + 2]) : 0;
    switch (code) {
      case kLiteralBackslash:
        plain.push_back('\\');
        p += 3;
        break;
      case kRubyStart: {
        // The base text stays, the reading after the comma goes.
        p += SequenceSize(text, p);
        const size_t comma = text.find(',', p);
        if (comma == std::string_view::npos) {
          plain.append(text.substr(p));
          p = text.size();
        } else {
          plain.append(text.substr(p, comma - p));
          p = BehindClosingBracket(text, comma);
        }
        break;
      }
      case kImageStart:
      case kSmallImageStart:
        p = BehindClosingBracket(text, p + SequenceSize(text, p));
        break;
      default:
        p += SequenceSize(text, p);
        break;
    }
  }
  return plain;
}

std::string MakeFolders(std::string_view pathText, std::string_view baseText) {
  std::string path(pathText);
  for (char& c : path)
    if (c == '\\') c = '/';
  for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at)) path.erase(at, 2);
  std::string base(baseText);
  for (size_t at = base.find("//"); at != std::string::npos; at = base.find("//", at + 1)) base.erase(at, 1);

  // The folder text grows from the full form of base, so a relative base is not taken relative
  // to the folders entered on the way.
  const std::wstring baseFolder = FullPathOf(Utf8ToWide(base.c_str()));
  SetCurrentDirectoryW(baseFolder.c_str());

  const size_t lastSlash = path.rfind('/');
  if (path.size() <= 1 || lastSlash == std::string::npos) return path;
  const std::string fileName = path.substr(lastSlash + 1);

  // Every component is made below base: with the ".." gone, a leading "/" or a drive-like
  // component names a folder inside base (or one that cannot be made), never one outside it.
  std::wstring folder = baseFolder;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
  for (size_t i = 0; i <= lastSlash;) {
    const size_t slash = path.find('/', i);
    const std::string component = path.substr(i, slash - i);
    i = slash + 1;
    // A component of dots and blanks alone names the folder it stands in (the system drops them);
    // made as a name of its own it would be a folder that leads back to itself. A device name or a
    // name with a colon (a drive, a stream) is no folder Windows makes; Wine would make one that
    // every walk of the folder then takes for a drive.
    if (component.find_first_not_of(". ") == std::string::npos) continue;
    if (IsWindowsDeviceName(component) || component.find(':') != std::string::npos) break;
    folder += Utf8ToWide(component.c_str());
    folder.push_back(L'\\');
    CreateDirectoryW(folder.c_str(), nullptr);
    SetCurrentDirectoryW(folder.c_str());
  }
  SetCurrentDirectoryW(baseFolder.c_str());
  return fileName;
}

std::string RestoreLiteralBackslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 3, "\x01\x02\x01") == 0) {
      out += '\\';
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}
