#include <cstdint>
#include "game/shell/TextConvert.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <vector>

#include <windows.h>

#include "game/shell/ShellGlobals.h"

namespace {

// Ten results per function, so a caller may hold a few results of the same kind at once. Each thread
// has its own rings: the download worker converts while the main thread does, and neither may
// overwrite a result the other still reads.
template <class Text>
class ResultRing {
public:
    Text& Next()
    {
        counter_ = (counter_ + 1) % slots_.size();
        return slots_[counter_];
    }

private:
    std::array<Text, 10> slots_{};
    std::size_t counter_ = 0;
};

// The code page is the number after the first "."; a name without one is read whole. A name that
// holds no number gives 0, which the system takes as the current ANSI code page.
UINT CodePageOf(const char* localeName)
{
    if (localeName == nullptr)
        return CP_ACP;
    const char* p = localeName;
    for (const char* q = localeName; *q != '\0'; ++q) {
        if (*q == '.') {
            p = q + 1;
            break;
        }
    }
    return static_cast<UINT>(LeadingNumber(p));
}

// Both helpers leave an empty result when the system cannot convert the text.
void MultiByteToWide(UINT codePage, const char* text, std::wstring& out)
{
    out.clear();
    if (text == nullptr)
        return;
    const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (units <= 0)
        return;
    out.resize(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(codePage, 0, text, -1, out.data(), units) <= 0) {
        out.clear();
        return;
    }
    out.resize(static_cast<std::size_t>(units) - 1);
}

void WideToMultiByte(UINT codePage, const wchar_t* text, std::string& out)
{
    out.clear();
    if (text == nullptr)
        return;
    const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    out.resize(static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(codePage, 0, text, -1, out.data(), bytes, nullptr, nullptr) <= 0) {
        out.clear();
        return;
    }
    out.resize(static_cast<std::size_t>(bytes) - 1);
}

}  // namespace

std::wstring Utf8ToWideString(std::string_view text)
{
    std::wstring out;
    if (text.empty())
        return out;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return out;
    out.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
    return out;
}

std::wstring CodePageToWideString(unsigned codePage, const char* text)
{
    std::wstring out;
    MultiByteToWide(codePage, text, out);
    return out;
}

std::string WideToCodePageString(unsigned codePage, const wchar_t* text)
{
    std::string out;
    WideToMultiByte(codePage, text, out);
    return out;
}

std::string WideToUtf8String(const wchar_t* text)
{
    std::string out;
    WideToMultiByte(CP_UTF8, text, out);
    return out;
}

const wchar_t* Utf8ToWide(const char* text)
{
    thread_local ResultRing<std::wstring> ring;
    std::wstring result;
    MultiByteToWide(CP_UTF8, text, result);
    std::wstring& slot = ring.Next();
    slot = result;
    return slot.c_str();
}

const char* WideToUtf8(const wchar_t* text)
{
    thread_local ResultRing<std::string> ring;
    std::string result;
    WideToMultiByte(CP_UTF8, text, result);
    std::string& slot = ring.Next();
    slot = result;
    return slot.c_str();
}

const char* WideToCodePageText(const wchar_t* text, const char* localeName)
{
    thread_local ResultRing<std::string> ring;
    const UINT codePage = CodePageOf(localeName);
    // A byte-order mark in front of real text is not part of the text.
    if (text != nullptr && (text[0] == 0xFEFF || text[0] == 0xFFFE) && text[1] != 0)
        ++text;
    std::string result;
    WideToMultiByte(codePage, text, result);
    std::string& slot = ring.Next();
    slot = result;
    return slot.c_str();
}

std::string CodePageTextToUtf8(const char* text, int* lengthOut, const char* localeName)
{
    thread_local ResultRing<std::string> ring;
    thread_local std::wstring scratch;
    std::string& slot = ring.Next();
    if (text == nullptr || text[0] == '\0') {
        slot.clear();
    } else {
        MultiByteToWide(CodePageOf(localeName), text, scratch);
        std::string result;
        WideToMultiByte(CP_UTF8, scratch.c_str(), result);
        slot = result;
    }
    if (lengthOut != nullptr)
        *lengthOut = static_cast<int>(slot.size());
    return slot;
}

const char* Utf8ToCodePageText(const char* text, const char* localeName)
{
    thread_local ResultRing<std::string> ring;
    const UINT codePage = CodePageOf(localeName);
    std::wstring wide;
    MultiByteToWide(CP_UTF8, text, wide);
    std::string result;
    WideToMultiByte(codePage, wide.c_str(), result);
    std::string& slot = ring.Next();
    slot = result;
    return slot.c_str();
}

std::string DataTextToUtf8(const std::string& data, const char* localeName)
{
    thread_local ResultRing<std::string> ring;
    constexpr char kControlMark = 0x01;
    if (data.empty() || data.find(kControlMark) == std::string::npos)
        return CodePageTextToUtf8(data.c_str(), nullptr, localeName);

    // The control sequences are binary; only the text between them goes through the code page, one
    // stretch at a time, so a sequence's bytes are never read as part of a character.
    std::string output;
    output.reserve(4 * data.size() + 2);
    std::string pending;
    std::size_t i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c != kControlMark) {
            pending.push_back(c);
            ++i;
            continue;
        }
        if (!pending.empty()) {
            output += CodePageTextToUtf8(pending.c_str(), nullptr, localeName);
            pending.clear();
        }
        const unsigned n = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0u;
        if (n >= 16)
            return CodePageTextToUtf8(data.c_str(), nullptr, localeName);
        const std::size_t end = std::min(data.size(), i + n + 1);
        output.append(data, i, end - i);
        i = end;
    }
    if (!pending.empty())
        output += CodePageTextToUtf8(pending.c_str(), nullptr, localeName);

    std::string& slot = ring.Next();
    slot = output;
    return slot;
}

bool IsValidUtf8(const char* text)
{
    if (text == nullptr)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char lead = *p;
        int trail;
        if (lead < 0x80)
            trail = 0;
        else if ((lead & 0xE0) == 0xC0)
            trail = 1;
        else if ((lead & 0xF0) == 0xE0)
            trail = 2;
        else if ((lead & 0xF8) == 0xF0)
            trail = 3;
        else
            return false;
        ++p;
        // The terminator is not a continuation byte, so a cut-off character stops here too.
        for (int k = 0; k < trail; ++k, ++p) {
            if (*p < 0x80 || *p > 0xBF)
                return false;
        }
    }
    return true;
}

namespace {

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsPathSeparator(path[i])) {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

// Windows opens a device for these names in any folder, whatever extension follows and with trailing
// blanks; the superscript digits (UTF-8 C2 B9, C2 B2, C2 B3) count as well.
bool IsDeviceName(std::string_view component)
{
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
        if (EqualsAsciiNoCase(base, name))
            return true;
    }
    if (base.size() < 4)
        return false;
    const std::string_view stem = base.substr(0, 3);
    if (!EqualsAsciiNoCase(stem, "COM") && !EqualsAsciiNoCase(stem, "LPT"))
        return false;
    const std::string_view digit = base.substr(3);
    if (digit.size() == 1)
        return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// A component of full stops and blanks alone, with a full stop in it, other than "." and "..":
// Windows trims trailing full stops and blanks, so ".. " may name the folder above. Blanks alone
// name at most the folder the component stands in, which is no way out.
bool IsDotsAndBlanks(std::string_view component)
{
    return component.find('.') != std::string_view::npos && component.find_first_not_of(". ") == std::string_view::npos;
}

bool SameComponent(std::string_view a, std::string_view b)
{
    // File names compare as the file system does: ordinal, letter case ignored.
    const std::wstring wa = Utf8ToWideString(a);
    const std::wstring wb = Utf8ToWideString(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE)
           == CSTR_EQUAL;
}

}  // namespace

bool IsWindowsDeviceName(std::string_view component) { return IsDeviceName(component); }

std::string GameFolder()
{
    if (!ExeFolder.empty())
        return ExeFolder;
    const DWORD units = GetCurrentDirectoryW(0, nullptr);
    if (units == 0)
        return {};
    std::wstring wide(units, L'\0');
    const DWORD written = GetCurrentDirectoryW(units, wide.data());
    if (written == 0 || written >= units)
        return {};
    wide.resize(written);
    std::string folder;
    WideToMultiByte(CP_UTF8, wide.c_str(), folder);
    return folder;
}

bool IsInsideGameFolder(std::string_view path)
{
    const std::string folder = GameFolder();
    if (folder.empty())
        return false;
    // A full path starts at its drive; a rooted one or a share names no place of the game.
    const bool full = path.size() >= 2 && path[1] == ':';
    if (!full && !path.empty() && IsPathSeparator(path[0]))
        return false;

    std::vector<std::string_view> base;
    for (std::string_view part : SplitPath(folder)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!base.empty())
                base.pop_back();
            continue;
        }
        base.push_back(part);
    }

    std::vector<std::string_view> resolved;
    if (!full)
        resolved = base;
    for (std::string_view part : SplitPath(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (resolved.empty())
                return false;
            resolved.pop_back();
            continue;
        }
        if (IsDotsAndBlanks(part) || IsDeviceName(part))
            return false;
        resolved.push_back(part);
    }

    if (resolved.size() < base.size())
        return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (!SameComponent(resolved[i], base[i]))
            return false;
    }
    return true;
}

bool IsSafeDataPath(int mode, const char* path)
{
    if (path == nullptr)
        return false;
    const std::string_view p(path);
    if (p.starts_with("//") || p.starts_with("\\\\"))
        return false;
    if (p.size() > 1 && p.find("..", 1) != std::string_view::npos)
        return false;
    if (p.find(':') != std::string_view::npos || p.find('%') != std::string_view::npos)
        return false;
    if (p.find(".\\") != std::string_view::npos || p.find("./") != std::string_view::npos)
        return false;
    if (mode >= 1 && (p.find("../") != std::string_view::npos || p.find("..\\") != std::string_view::npos))
        return false;

    // Every file a game or its scripts name must lie inside the game folder, whatever the text above
    // let through.
    if (!p.empty() && IsPathSeparator(p[0]))
        return false;
    return IsInsideGameFolder(p);
}

int32_t LeadingNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr int64_t Limit = int64_t{INT32_MAX} + 1;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), Limit);
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min(value, Limit - 1));
}

int CountTextDisplayWidth(const char* text)
{
    if (text == nullptr)
        return 0;
    static constexpr auto kLengths = [] {
        std::array<unsigned char, 256> table{};
        for (int b = 0x20; b <= 0x7E; ++b)
            table[b] = 1;
        for (int b = 0xC2; b <= 0xDF; ++b)
            table[b] = 2;
        for (int b = 0xE0; b <= 0xEF; ++b)
            table[b] = 3;
        for (int b = 0xF0; b <= 0xF4; ++b)
            table[b] = 4;
        return table;
    }();

    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int width = 0;
    while (*p != 0) {
        const int length = kLengths[*p];
        if (length == 0) {
            ++p;
            continue;
        }
        if (length == 1) {
            ++width;
            ++p;
            continue;
        }
        for (int k = 1; k < length; ++k) {
            if (p[k] == 0)
                return width + 2;
        }
        // Half-width katakana and the half-width forms after them, U+FF66 to U+FFDF.
        const bool halfWidth = p[0] == 0xEF
                               && ((p[1] == 0xBD && p[2] >= 0xA6 && p[2] <= 0xBF)
                                   || (p[1] == 0xBE && p[2] >= 0x80 && p[2] <= 0xBF)
                                   || (p[1] == 0xBF && p[2] >= 0x80 && p[2] <= 0x9F));
        width += halfWidth ? 1 : 2;
        p += length;
    }
    return width;
}
