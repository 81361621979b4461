#include "game/shell/ShellUtil.h"

#include <wincrypt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

namespace {

// ---- Base64 through the system's encoder ---------------------------------------------------

using BinaryToStringFunction = BOOL(WINAPI*)(const BYTE*, DWORD, DWORD, LPSTR, DWORD*);

// Bound once from the system folder's copy of the library, never from a copy beside the game.
BinaryToStringFunction BinaryToString() {
  static const BinaryToStringFunction function = []() -> BinaryToStringFunction {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\crypt32.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return nullptr;
    BinaryToStringFunction found = nullptr;
    const FARPROC proc = GetProcAddress(module, "CryptBinaryToStringA");
    static_assert(sizeof(found) == sizeof(proc), "function pointers differ in size");
    std::memcpy(&found, &proc, sizeof(found));
    return found;
  }();
  return function;
}

// ---- Files and folders ---------------------------------------------------------------------

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};

void ShowWriteError(const char* path) {
  std::string message = MessageCatalog(L"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
  if (const size_t field = message.find("%s"); field != std::string::npos)
    message.replace(field, 2, path != nullptr ? path : "");
  const std::wstring text = Utf8ToWide(message.c_str());
  const std::wstring caption = Utf8ToWide(MessageCatalog(L"書き込みエラー"));
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

FileAttributeReader& AttributeReader() {
  static FileAttributeReader reader;
  return reader;
}

bool IsWidePathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

DWORD AttributesOf(std::wstring path) {
  while (path.size() > 3 && IsWidePathSeparator(path.back())) path.pop_back();
  return AttributeReader() ? AttributeReader()(path) : GetFileAttributesW(path.c_str());
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring SystemCodePageToWide(const char* text) { return CodePageToWideString(CP_ACP, text); }

// The full form of a folder path with one final backslash; empty when the system cannot form it.
std::wstring FullFolderPath(const std::wstring& path) {
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return {};
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
  if (written == 0 || written >= units) return {};
  full.resize(written);
  if (!IsWidePathSeparator(full.back())) full.push_back(L'\\');
  return full;
}

std::wstring FullGameFolder() { return FullFolderPath(Utf8ToWide(GameFolder().c_str())); }

bool InsideGameFolder(const std::wstring& path) { return IsInsideGameFolder(WideToUtf8(path.c_str())); }

bool SameText(const std::wstring& a, size_t aLength, const std::wstring& b, size_t bLength) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(aLength), b.c_str(), static_cast<int>(bLength), TRUE) ==
         CSTR_EQUAL;
}

// Both are full folder paths with a final backslash.
bool IsWithin(const std::wstring& inner, const std::wstring& outer) {
  return inner.size() >= outer.size() && SameText(inner, outer.size(), outer, outer.size());
}

// Whether any folder below root on the way to path (path itself included) is a link or junction.
bool CrossesLink(const std::wstring& path, const std::wstring& root) {
  for (size_t at = root.size(); at < path.size(); ++at) {
    if (path[at] == L'\\' && IsLink(AttributesOf(path.substr(0, at)))) return true;
  }
  return false;
}

struct Entry {
  std::wstring name;
  DWORD attributes;
};

std::vector<Entry> ListFolder(const std::wstring& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW found;
  const HANDLE first = FindFirstFileW((folder + L"*").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return entries;
  const std::unique_ptr<void, FindCloser> list(first);
  do {
    entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (FindNextFileW(list.get(), &found));
  return entries;
}

// Both are full folder paths with a final backslash, already checked to lie in the game folder.
bool MoveTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  for (const Entry& entry : ListFolder(from)) {
    if (entry.name.empty() || entry.name[0] == L'.') continue;
    if (entry.name.find_first_of(L"\\/:") != std::wstring::npos) continue;
    const std::wstring source = from + entry.name;
    const std::wstring target = to + entry.name;
    // A link is left where it is, and nothing is written through a link already in the target.
    if (IsLink(entry.attributes) || IsLink(AttributesOf(source)) || IsLink(AttributesOf(target))) continue;
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!MoveTree(source + L'\\', target + L'\\')) return false;
      RemoveDirectoryW(source.c_str());
    } else {
      if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) return false;
      DeleteFileW(source.c_str());
    }
  }
  return true;
}

}  // namespace

std::string EncodeBase64(const void* bytes, size_t count) {
  const BinaryToStringFunction encode = BinaryToString();
  if (encode == nullptr || bytes == nullptr || count == 0 || count > 0xFFFFFFFFu) return {};
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR | CRYPT_STRING_NOCRLF;
  const auto* data = static_cast<const BYTE*>(bytes);
  DWORD length = 0;
  if (!encode(data, static_cast<DWORD>(count), flags, nullptr, &length) || length == 0) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  DWORD size = length + 1;
  if (!encode(data, static_cast<DWORD>(count), flags, text.data(), &size)) return {};
  // Some versions of the system encoder still end the lines when both line-end flags are given;
  // line ends are never part of the one-line form.
  std::string base64;
  for (const char* c = text.data(); *c != '\0'; ++c)
    if (*c != '\r' && *c != '\n') base64.push_back(*c);
  return base64;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    if (alphanumeric || (c != '\0' && std::strchr("&*-.=_", c) != nullptr)) {
      encoded.push_back(c);
    } else if (c == ' ') {
      encoded.push_back('+');
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

const char* IntToText(int32_t value) {
  thread_local std::array<std::array<char, 256>, 10> buffers{};
  thread_local size_t index = 0;
  index = (index + 1) % buffers.size();
  std::snprintf(buffers[index].data(), buffers[index].size(), "%d", static_cast<int>(value));
  return buffers[index].data();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::wstring GetExeFolder() {
  wchar_t path[1024];
  const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  if (length == 0) return {};
  const std::wstring full(path, length < 1024 ? length : 1023);
  const size_t driveLength = full.size() >= 2 && full[1] == L':' ? 2 : 0;
  const size_t lastSeparator = full.find_last_of(L"\\/");
  const std::wstring drive = full.substr(0, driveLength);
  const std::wstring folder = lastSeparator == std::wstring::npos || lastSeparator < driveLength
                                  ? std::wstring()
                                  : full.substr(driveLength, lastSeparator + 1 - driveLength);
  return drive + folder;
}

std::string GetExeFolderUtf8() { return WideToUtf8(GetExeFolder().c_str()); }

bool CopyTextToClipboard(std::string_view text) {
  if (text.empty()) return false;
  if (!OpenClipboard(nullptr)) return false;
  bool set = false;
  // A UTF-16 form never takes more code units than the UTF-8 form has bytes.
  if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, text.size() * 4 + 4)) {
    const std::wstring wide = Utf8ToWide(std::string(text).c_str());
    std::memcpy(block, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    EmptyClipboard();
    set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    // The clipboard owns the block only once it took it.
    if (!set) GlobalFree(block);
  }
  CloseClipboard();
  return set;
}

bool WriteTextFile(const std::string& text, const char* path) {
  const bool inside = path != nullptr && IsInsideGameFolder(path);
  std::unique_ptr<FILE, FileCloser> file(inside ? _wfopen(Utf8ToWide(path), L"wt") : nullptr);
  if (!file) {
    ShowWriteError(path);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // A full disk shows only when the buffered rest is flushed at the close.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    ShowWriteError(path);
    return false;
  }
  return true;
}

int MoveFolderContents(const char* source, const char* target) {
  // An empty text would name the root of the current drive.
  if (source == nullptr || target == nullptr || *source == '\0' || *target == '\0') return 0;
  std::wstring from = SystemCodePageToWide(source);
  std::wstring to = SystemCodePageToWide(target);
  if (from.empty() || to.empty()) return 0;
  if (!IsWidePathSeparator(from.back())) from.push_back(L'\\');
  if (!IsWidePathSeparator(to.back())) to.push_back(L'\\');
  if (AttributesOf(from) == INVALID_FILE_ATTRIBUTES) return 0;
  if (SameText(from, from.size(), to, to.size())) return 0;

  // Only folders of the game may be emptied or filled, and never through a link; a target inside
  // the source would be moved into itself without end.
  const std::wstring root = FullGameFolder();
  const std::wstring fullFrom = FullFolderPath(from);
  const std::wstring fullTo = FullFolderPath(to);
  if (root.empty() || fullFrom.empty() || fullTo.empty()) return 0;
  if (!InsideGameFolder(fullFrom) || !InsideGameFolder(fullTo)) return 0;
  if (IsWithin(fullTo, fullFrom)) return 0;
  if (CrossesLink(fullFrom, root) || CrossesLink(fullTo, root)) return 0;
  return MoveTree(fullFrom, fullTo) ? 1 : 0;
}

void SetFolderMoveAttributeReader(FileAttributeReader reader) { AttributeReader() = std::move(reader); }
